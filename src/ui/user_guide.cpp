/*
 * Shows the guide page from the program's resources in a tool window, with a search row above it
 * and a contents and a close button below. The constructor builds the controls and connects them.
 * Enter in the search field and both search buttons end in FindText, which works from the
 * browser's text cursor. That cursor is the only search state, so each search goes on from where
 * the last one stopped.
 */
#include "ui/user_guide.h"

#include "ui/accessible_names.h"
#include "ui/window_placement.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace pc {

TFUserGuide::TFUserGuide(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FUserGuide"));
    setWindowTitle(DesignCaption());
    resize(720, 640);
    // This window has a layout, so at each showing it is only made smaller where the screen needs
    // it; its controls are not moved into a scroll area.
    FitToScreenOnShow(this);
    NameControlsOnShow(this);

    auto* layout = new QVBoxLayout(this);
    auto* find = new QHBoxLayout;
    auto* findLabel = new QLabel(QStringLiteral("&Find:"), this);
    Edit_find = Named(new QLineEdit(this), "Edit_find");
    Edit_find->setPlaceholderText(QStringLiteral("a word of the guide"));
    Edit_find->setClearButtonEnabled(true);
    Edit_find->setAccessibleName(QStringLiteral("Find in the guide"));
    // The buddy makes the label's Alt+F put the focus in the field.
    findLabel->setBuddy(Edit_find);
    Button_findnext = Named(new QPushButton(QStringLiteral("&Next"), this), "Button_findnext");
    Button_findprevious = Named(new QPushButton(QStringLiteral("&Previous"), this), "Button_findprevious");
    Label_found = Named(new QLabel(this), "Label_found");
    find->addWidget(findLabel);
    find->addWidget(Edit_find, 1);
    find->addWidget(Button_findprevious);
    find->addWidget(Button_findnext);
    find->addWidget(Label_found);
    layout->addLayout(find);

    Browser_guide = Named(new QTextBrowser(this), "Browser_guide");
    Browser_guide->setOpenLinks(true);
    // Links are followed inside the browser, but external ones are not handed to the desktop.
    Browser_guide->setOpenExternalLinks(false);
    Browser_guide->setAccessibleName(QStringLiteral("User guide"));
    Browser_guide->setSource(QUrl(GuideUrl()));
    layout->addWidget(Browser_guide, 1);

    auto* buttons = new QHBoxLayout;
    Button_contents = Named(new QPushButton(QStringLiteral("&Contents"), this), "Button_contents");
    Button_close = Named(new QPushButton(QStringLiteral("Close"), this), "Button_close");
    buttons->addWidget(Button_contents);
    buttons->addStretch(1);
    buttons->addWidget(Button_close);
    layout->addLayout(buttons);

    connect(Edit_find, &QLineEdit::returnPressed, this, [this] { FindText(); });
    // clicked carries a checked flag; the lambdas drop it so that it can't arrive as the backwards
    // argument.
    connect(Button_findnext, &QPushButton::clicked, this, [this] { FindText(); });
    connect(Button_findprevious, &QPushButton::clicked, this, [this] { FindText(true); });
    connect(Button_contents, &QPushButton::clicked, this,
            [this] { Browser_guide->setSource(QUrl(GuideUrl() + QStringLiteral("#contents"))); });
    connect(Button_close, &QPushButton::clicked, this, &QWidget::close);
}

// A match is selected by the browser, which moves the cursor, so repeated calls step through the
// guide. Letter case is ignored, as no flag asks for it. With a single occurrence already
// selected, the first search fails, the second starts from the other end and selects the same
// place again, and the result is still true.
bool TFUserGuide::FindText(bool backwards)
{
    const QString text = Edit_find->text();
    if (text.isEmpty()) {
        // Takes away a "Not found" left by an earlier search.
        Label_found->clear();
        return false;
    }
    const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    bool found = Browser_guide->find(text, flags);
    if (!found) {
        // Once more from the other end of the guide.
        QTextCursor cursor = Browser_guide->textCursor();
        cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        Browser_guide->setTextCursor(cursor);
        found = Browser_guide->find(text, flags);
    }
    Label_found->setText(found ? QString() : QStringLiteral("Not found"));
    return found;
}

void TFUserGuide::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        Edit_find->setFocus();
        // With the old text selected, typing replaces it.
        Edit_find->selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace pc
