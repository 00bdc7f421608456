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

    QLabel* Label_title = nullptr;
    QLabel* Label_subtitle = nullptr;
    QLabel* Label_release = nullptr;
    QLabel* Label_version = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Image3 = nullptr;
    QPushButton* Button_forum = nullptr;
    QPushButton* Button_homepage = nullptr;
    QPushButton* Button_close = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace pc
