#pragma once
// What the library windows share: a fixed-size tool window owned by the main
// window and centred on it when first shown, the message box for errors (a
// replaceable hook, so a caller can catch the text instead of a modal box),
// and small factories for named controls whose captions are display-text keys.

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace pc {

class TNumberBox;
class TPictureView;
struct TTileLibHeader;

class TToolWindow : public QWidget {
    Q_OBJECT
public:
    TToolWindow(const char* objectName, const QString& caption, int clientWidth, int clientHeight,
                QWidget* owner = nullptr);

    // Places the window centred on its owner's window.
    void CenterOnOwner();
    // Shows the window above its owner and gives it the focus.
    void ShowAndRaise();

    // Shows an error text to the user; by default a critical message box.
    std::function<void(const QString& text)> ShowError;
    // Asks the user a yes/no question; by default a question box whose
    // default answer is No. True for Yes.
    std::function<bool(const QString& question)> AskYesNo;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool shownOnce_ = false;
};

// Named controls, placed at fixed client positions.
QPushButton* MakeKeyButton(QWidget* parent, const char* name, const QString& key, int x, int y, int w, int h);
// A label showing a key; name may be null for a plain heading.
QLabel* MakeKeyLabel(QWidget* parent, const char* name, const QString& key, int x, int y, int w, int h = 20);
TPictureView* MakePictureView(QWidget* parent, const char* name, bool fitted, int x, int y, int w, int h);
// A vertical scroll box holding an unscaled picture view that takes its
// picture's size (a library overview); the view is returned in view.
QScrollArea* MakeOverviewBox(QWidget* parent, const char* boxName, int x, int y, int w, int h, TPictureView*& view);
// The library panel of the wizard and the manager: the information lines, the
// picker map, the sample photograph (or the built-in "no sample" picture) and
// the shape preview drawn at shapeScale. Stops at the first picture that
// cannot be read and returns false with the reason; what was shown before it
// stays.
struct LibraryPanel {
    QPlainTextEdit* Info;
    TPictureView* Overview;
    TPictureView* Sample;
    TPictureView* Shape;
};
bool ShowLibraryPanel(const LibraryPanel& panel, const TTileLibHeader& header, const QString& folder,
                      const QString& builtinFolder, float shapeScale, QString* error);
// Empties the library panel: no library is chosen.
void ClearLibraryPanel(const LibraryPanel& panel);
TNumberBox* MakeRangeBox(QWidget* parent, const char* name, int x, int y, int w, int h, double minimum,
                         double maximum, double start);

} // namespace pc
