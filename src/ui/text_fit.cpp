#include "ui/text_fit.h"

#include "ui/display_texts.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QRect>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace pc {

namespace {

// The place a control was given when it was made, remembered the first time.
QRect DesignRect(QWidget* w)
{
    const QVariant stored = w->property("pcDesignRect");
    if (stored.isValid())
        return stored.toRect();
    w->setProperty("pcDesignRect", w->geometry());
    return w->geometry();
}

// The width the control's caption needs, less what its English caption
// already lacked at the designed width: a caption that fits as well as the
// English one did keeps the design.
int NeededWidth(QWidget* w, int designWidth)
{
    const int hint = w->sizeHint().width();
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button)
        return hint;
    const QString key = KeyText(button);
    const QString english = key.isEmpty() ? GivenText(button, "text", button->text()) : EnglishDisplayText(key);
    const QFontMetrics metrics(button->font());
    // Measured as the buttons measure their captions.
    const auto advance = [&metrics](const QString& t) { return metrics.size(Qt::TextShowMnemonic, t).width(); };
    const int englishHint = hint - advance(button->text()) + advance(english);
    return hint - std::max(0, englishHint - designWidth);
}

} // namespace

void FitRowToTexts(const QList<QWidget*>& row, int gap)
{
    QList<QWidget*> sorted = row;
    sorted.removeAll(nullptr);
    for (QWidget* w : sorted)
        DesignRect(w);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](QWidget* a, QWidget* b) { return DesignRect(a).x() < DesignRect(b).x(); });
    int right = -gap; // where the control before ends
    for (QWidget* w : sorted) {
        QRect r = DesignRect(w);
        r.setWidth(std::max(r.width(), NeededWidth(w, r.width())));
        r.moveLeft(std::max(r.x(), right + gap));
        w->setGeometry(r);
        if (!w->isHidden())
            right = r.right() + 1;
    }
}

void FitLeftwardToText(QWidget* control, QWidget* leftNeighbour, int gap)
{
    if (!control)
        return;
    QRect r = DesignRect(control);
    const int right = r.right();
    r.setWidth(std::max(r.width(), NeededWidth(control, r.width())));
    r.moveRight(right);
    control->setGeometry(r);
    if (!leftNeighbour)
        return;
    QRect n = DesignRect(leftNeighbour);
    n.setRight(std::min(n.right(), r.left() - gap));
    if (n.width() < 0)
        n.setWidth(0);
    leftNeighbour->setGeometry(n);
}

} // namespace pc
