#pragma once
// The start screen: shown at start above the main window with a picture of
// a tile mosaic and the program's name; "OK" or Escape closes it, and "Show
// at start" (remembered) decides whether it comes up the next time.

#include <QImage>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace pc {

class TFStartScreen : public QWidget {
    Q_OBJECT
public:
    explicit TFStartScreen(QWidget* owner = nullptr);

    // The 320 x 320 picture: a built-in sample picture laid as square tiles
    // of its cells' mean colours with grout lines between them.
    static QImage MakeMosaicPicture(int edge = 320, int cells = 16);

    // Places the window centred on its owner (or on the screen without one).
    void CenterOnOwner();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCheckBox* CheckBox_showatstart = nullptr;
    QLabel* Image_mosaic = nullptr;
    QLabel* Label_title = nullptr;
    QPushButton* Button_OK = nullptr;
};

} // namespace pc
