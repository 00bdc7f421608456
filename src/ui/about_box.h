#pragma once
// The about box: the program's name and release, its version number, three
// pictures and a "Close" button that hides the box.

#include <QWidget>

class QLabel;
class QPushButton;

namespace pc {

class TFAbout : public QWidget {
    Q_OBJECT
public:
    explicit TFAbout(QWidget* owner = nullptr);

    // Places the box centred on its owner.
    void CenterOnOwner();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* Label_title = nullptr;
    QLabel* Label_subtitle = nullptr;
    QLabel* Label_release = nullptr;
    QLabel* Label_version = nullptr;
    QLabel* Image_mosaic = nullptr;  // objectName "Image1"
    QLabel* Image_desktop = nullptr; // objectName "Image2"
    QLabel* Image_info = nullptr;    // objectName "Image3"
    QPushButton* Button_forum = nullptr;
    QPushButton* Button_homepage = nullptr;
    QPushButton* Button_close = nullptr;
};

} // namespace pc
