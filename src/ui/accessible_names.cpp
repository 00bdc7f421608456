/*
 * Derives a spoken name for each control from the texts around it, trying the sources in a fixed
 * order and falling back to the kind of control. What was derived is also stored in dynamic
 * properties of the widget, and a name counts as derived only while it still equals that stored
 * copy. This lets a later renaming replace derived names and keep those set by other code. An
 * event filter owned by the window starts the naming whenever the window is shown.
 */
#include "ui/accessible_names.h"

#include "ui/display_texts.h"
#include "ui/picture_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <limits>

namespace pc {

namespace {

// Visible text as read: without the mnemonic marks, markup and trailing colon.
QString Readable(QString text)
{
    // Markup goes first, so that the entities and tags of rich text are resolved before the
    // ampersands are read as mnemonic marks.
    if (Qt::mightBeRichText(text)) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A doubled ampersand stands for a real one, and a single one is dropped: "Save &&
        // &Close:" becomes "Save & Close:" here and "Save & Close" once the colon is cut.
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                out += text[++i];
            continue;
        }
        out += text[i];
    }
    out = out.simplified();
    while (out.endsWith(QLatin1Char(':')))
        out.chop(1);
    // Trims again, since cutting the colon of "Size :" leaves a space at the end.
    return out.trimmed();
}

// Labels and group boxes are left out, as they serve as sources of names. Scroll bars pass as
// sliders and header views as item views, through their base classes.
bool IsControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const TPictureView*>(w);
}

// What kind of control it is, in words.
QString KindOfInEnglish(const QWidget* w)
{
    // Derived classes must be tested before their bases: a header view is also an item view, and a
    // scroll bar is also a slider. Of the widgets IsControl accepts, only buttons reach the last
    // line.
    if (auto* header = qobject_cast<const QHeaderView*>(w))
        return header->orientation() == Qt::Horizontal ? QStringLiteral("Column headers")
                                                       : QStringLiteral("Row headers");
    if (auto* bar = qobject_cast<const QScrollBar*>(w))
        return bar->orientation() == Qt::Horizontal ? QStringLiteral("Horizontal scroll bar")
                                                    : QStringLiteral("Vertical scroll bar");
    if (qobject_cast<const QAbstractSlider*>(w))
        return QStringLiteral("Slider");
    if (qobject_cast<const QAbstractSpinBox*>(w))
        return QStringLiteral("Number");
    if (qobject_cast<const QComboBox*>(w))
        return QStringLiteral("Choice");
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
        return QStringLiteral("Text");
    if (qobject_cast<const QAbstractItemView*>(w))
        return QStringLiteral("List");
    if (qobject_cast<const TPictureView*>(w))
        return QStringLiteral("Picture");
    return QStringLiteral("Button");
}

QString KindOf(const QWidget* w) { return DisplayText(KindOfInEnglish(w)); }

// The object name in words: "Button_savelist" -> "savelist".
QString FromObjectName(const QWidget* w)
{
    // Only the part up to the first underscore is cut, so "F1_Image_picker" gives "Image picker".
    // A name without an underscore, or with its only one at the end, is kept whole.
    QString name = w->objectName();
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    if (underscore >= 0 && underscore + 1 < name.size())
        name = name.mid(underscore + 1);
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return name.startsWith(QLatin1String("qt ")) ? QString() : name.trimmed();
}

// The label whose buddy the control is.
QString BuddyText(const QWidget* w)
{
    // The whole window is searched, because a buddy label need not be a sibling of its control. A
    // buddy without readable text is passed over and the search goes on.
    const QWidget* window = w->window();
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() == w) {
            const QString text = Readable(label->text());
            if (!text.isEmpty())
                return text;
        }
    return {};
}

// A label that names rather than shows a value: a number or a size is not a name.
bool NamesSomething(const QString& text)
{
    // A number followed by at most two small letters counts as a value: "225" and "10 x 12 mm"
    // match, while "3 tiles" does not and can serve as a name.
    static const QRegularExpression value(QStringLiteral("^[-+]?[0-9][0-9.,:x%\\s]*[a-z]{0,2}$"));
    return !text.isEmpty() && !value.match(text).hasMatch();
}

// A label beside (left of) the control or just above it, among its siblings.
QString NearbyLabelText(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return {};
    // Only siblings are compared, since their geometries share the parent's coordinates. isHidden
    // asks whether the label itself was hidden, so the search also works while the window is not
    // on screen yet.
    const QRect g = w->geometry();
    const QLabel* best = nullptr;
    int bestDistance = std::numeric_limits<int>::max();
    for (QObject* child : parent->children()) {
        auto* label = qobject_cast<QLabel*>(child);
        if (!label || label->isHidden() || !NamesSomething(Readable(label->text())))
            continue;
        const QRect l = label->geometry();
        // The smallest distance wins, and the first child wins a tie. A label ending 10 pixels to
        // the left scores 10 and one ending 6 pixels above scores 12, so the left one is taken.
        // With the limit of 60, a label above must be less than 30 pixels away.
        int distance = std::numeric_limits<int>::max();
        if (l.right() <= g.left() + 4 && l.center().y() >= g.top() - 2 && l.center().y() <= g.bottom() + 2)
            distance = g.left() - l.right();
        else if (l.bottom() <= g.top() + 4 && l.left() < g.right() && l.right() > g.left())
            distance = (g.top() - l.bottom()) * 2; // beside reads before above
        if (distance >= 0 && distance < 60 && distance < bestDistance) {
            best = label;
            bestDistance = distance;
        }
    }
    return best ? Readable(best->text()) : QString();
}

// The innermost group box with a title wins; the walk up stops at the window, so a group around a
// separate window's owner does not count.
QString GroupTitle(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* group = qobject_cast<const QGroupBox*>(p)) {
            const QString title = Readable(group->title());
            if (!title.isEmpty())
                return title;
        }
    return {};
}

QString FirstSentence(const QString& text)
{
    const QString plain = Readable(text);
    // A match at position 0 is ignored, as it would leave nothing. "Undo the last step (Ctrl+Z)"
    // gives "Undo the last step".
    const qsizetype end = plain.indexOf(QRegularExpression(QStringLiteral("[.;(]")));
    return (end > 0 ? plain.left(end) : plain).trimmed();
}

} // namespace

QString AccessibleNameFor(const QWidget* w)
{
    // A name already set always wins, so a caller who wants a fresh one must clear the old one
    // first, as RenameControls does.
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    // The line edit inside a spin box or a combo box speaks for its owner.
    if (auto* owner = w->parentWidget();
        owner && qobject_cast<const QLineEdit*>(w) &&
        (qobject_cast<const QAbstractSpinBox*>(owner) || qobject_cast<const QComboBox*>(owner)))
        return AccessibleNameFor(owner);
    // These return before the label search, which could otherwise give them the name of some label
    // that happens to lie nearby.
    if (qobject_cast<const QScrollBar*>(w) || qobject_cast<const QHeaderView*>(w))
        return KindOf(w);
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
        QString text = Readable(button->text());
        if (text.isEmpty())
            if (auto* tool = qobject_cast<const QToolButton*>(w); tool && tool->defaultAction())
                text = Readable(tool->defaultAction()->text());
        if (!text.isEmpty())
            return text;
    }
    if (QString text = BuddyText(w); !text.isEmpty())
        return text;
    if (QString text = NearbyLabelText(w); !text.isEmpty())
        return text;
    if (QString tip = FirstSentence(w->toolTip()); !tip.isEmpty())
        return tip;
    if (auto* edit = qobject_cast<const QLineEdit*>(w); edit && !edit->placeholderText().isEmpty())
        return Readable(edit->placeholderText());
    // A combo box in the group "Size" becomes "Size choice". The pattern goes through DisplayText
    // too, so a translation can change the order, and both values are filled in by one call, so a
    // "%2" inside a title is not replaced.
    if (QString title = GroupTitle(w); !title.isEmpty())
        return DisplayText(QStringLiteral("%1 %2")).arg(title, KindOf(w).toLower());
    const QString name = FromObjectName(w);
    return name.isEmpty() ? KindOf(w) : KindOf(w) + QLatin1Char(' ') + name;
}

namespace {

constexpr char kDerivedName[] = "pcDerivedName";
constexpr char kDerivedDescription[] = "pcDerivedDescription";

// The control must have no name yet; otherwise the name set by other code would be recorded as
// derived and lost at the next renaming.
void NameOne(QWidget* w)
{
    const QString name = AccessibleNameFor(w);
    w->setAccessibleName(name);
    w->setProperty(kDerivedName, name);
    const QString tip = Readable(w->toolTip());
    // The full tooltip is compared, so one whose first sentence became the name is still kept
    // whole as the description.
    if (w->accessibleDescription().isEmpty() && !tip.isEmpty() && tip != name) {
        w->setAccessibleDescription(tip);
        w->setProperty(kDerivedDescription, tip);
    }
}

} // namespace

bool IsDerivedAccessibleName(const QWidget* control)
{
    const QVariant derived = control->property(kDerivedName);
    return derived.isValid() && derived.toString() == control->accessibleName();
}

void NameControls(QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren does not return the root itself. It does return the line edits inside spin
    // boxes, which receive their owner's name.
    widgets.prepend(root);
    for (QWidget* w : widgets)
        if (IsControl(w) && w->accessibleName().isEmpty())
            NameOne(w);
}

void RenameControls(QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    // All derived names are cleared first: a spin box's line edit speaks
    // for its owner, which must not answer with its old name.
    QList<QWidget*> derived;
    for (QWidget* w : widgets)
        if (IsDerivedAccessibleName(w)) {
            w->setAccessibleName(QString());
            const QVariant description = w->property(kDerivedDescription);
            // A description changed since then belongs to someone else and stays.
            if (description.isValid() && description.toString() == w->accessibleDescription())
                w->setAccessibleDescription(QString());
            derived << w;
        }
    // The order does not matter here: a line edit reached before its owner has the owner's name
    // worked out afresh, because that name is still empty.
    for (QWidget* w : derived)
        NameOne(w);
}

namespace {

// The window is the parent, so the namer lives exactly as long as the window it watches. The event
// is passed on after the naming, and the window still handles its own showing.
class TControlNamer : public QObject {
public:
    explicit TControlNamer(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent())
            NameControls(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void NameControlsOnShow(QWidget* window)
{
    // A second call for the same window does no harm: the second namer finds the controls already
    // named and skips them.
    if (window)
        new TControlNamer(window);
}

} // namespace pc
