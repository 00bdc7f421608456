#pragma once
// The user guide shipped with the program (a page in the program's
// resources, the same page the package installs under /usr/share/doc): the
// path from a photo to a printed plan, the matching choices, stock and the
// colour budget, plans, ordering and the keyboard shortcuts, with its links
// followed inside the window and a search field.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace pc {

class TFUserGuide : public QWidget {
    Q_OBJECT
public:
    explicit TFUserGuide(QWidget* parent = nullptr);

    static QString DesignCaption() { return QStringLiteral("Pebblecraft User Guide"); }
    // Where the guide lies among the program's resources.
    static QString GuideUrl() { return QStringLiteral("qrc:/guide/user-guide.html"); }

    // Finds the next (or previous) place of the search text, from the
    // cursor, wrapping round at the end; false when the text is nowhere.
    bool FindText(bool backwards = false);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTextBrowser* Browser_guide = nullptr;
    QLineEdit* Edit_find = nullptr;
    QPushButton* Button_findnext = nullptr;
    QPushButton* Button_findprevious = nullptr;
    QLabel* Label_found = nullptr;
    QPushButton* Button_contents = nullptr;
    QPushButton* Button_close = nullptr;
};

} // namespace pc
