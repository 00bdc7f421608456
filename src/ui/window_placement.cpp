#include "ui/window_placement.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QKeySequence>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace pc {

namespace {

const QLatin1String kFitAreaName("ScrollArea_screenfit");
const char* const kFitTextProperty = "pcFitText"; // controls whose font shrinks to fit their text

// The frame tests have the windows fitted with.
std::optional<QMargins> simulatedFrame;

QMargins ToldFrameMargins(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Keeps a window fitted into its screen each time it is shown.
class TScreenFitter : public QObject {
public:
    explicit TScreenFitter(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Show) {
            // Texts may have changed since (another display language).
            for (QWidget* control : window_->findChildren<QWidget*>())
                if (control->property(kFitTextProperty).toBool())
                    ShrinkFontToFit(control);
            FitIntoArea(window_, AvailableClientSize(window_));
            // The window's own placement (centred on its owner) runs after
            // this; it is pulled back inside the screen afterwards, and again
            // once the window manager has put its frame around it.
            QTimer::singleShot(0, this, [this] { KeepOnScreen(); });
            QTimer::singleShot(kFrameToldDelayMs, this, [this] { KeepOnScreen(); });
        }
        return false;
    }

private:
    static constexpr int kFrameToldDelayMs = 400;

    void KeepOnScreen()
    {
        QScreen* screen = window_->screen();
        if (!screen || !window_->isVisible() || (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            return;
        FitFrameIntoArea(window_, screen->availableGeometry(), FrameMargins(window_));
    }

    QWidget* window_;
};

// Widens a widget by the width of a scroll area's vertical bar while the bar is needed.
class TBarWidener : public QObject {
public:
    TBarWidener(QScrollArea* area, QWidget* widen)
        : QObject(area), area_(area), widen_(widen), baseWidth_(widen->minimumWidth())
    {
        area->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == area_ && event->type() == QEvent::Resize && widen_) {
            const bool needsBar = area_->widget() && area_->widget()->minimumHeight() > area_->height();
            const int bar = area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                        area_->verticalScrollBar());
            widen_->setFixedWidth(baseWidth_ + (needsBar ? bar : 0));
        }
        return false;
    }

private:
    QScrollArea* area_;
    QPointer<QWidget> widen_;
    int baseWidth_;
};

// A control's single-line text as shown (mnemonic marks removed).
QString ShownText(const QWidget* control)
{
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(control))
        text = label->text();
    else if (auto* box = qobject_cast<const QGroupBox*>(control))
        text = box->title();
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

} // namespace

void CenterOnOwner(QWidget* window)
{
    QWidget* owner = window ? window->parentWidget() : nullptr;
    if (!owner)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    window->move(frame.topLeft());
}

QScrollArea* FitScrollArea(const QWidget* window)
{
    return window->findChild<QScrollArea*>(kFitAreaName, Qt::FindDirectChildrenOnly);
}

void FitIntoArea(QWidget* window, QSize area)
{
    if (!window || area.isEmpty())
        return;
    if (window->layout()) {
        const QSize fitted = window->size().boundedTo(area).expandedTo(window->minimumSizeHint());
        if (fitted != window->size())
            window->resize(fitted);
        return;
    }
    QScrollArea* scroll = FitScrollArea(window);
    const QSize design = scroll ? scroll->widget()->size() : window->size();
    const QSize fitted = design.boundedTo(area);
    if (!scroll) {
        if (fitted == design)
            return;
        // The controls keep their places and sizes on a content widget of
        // the design size; the window shows what fits of it.
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("Content_screenfit"));
        content->resize(design);
        const QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* child : children) {
            if (child->isWindow())
                continue;
            const bool shown = !child->isHidden();
            const QRect geometry = child->geometry();
            child->setParent(content);
            child->setGeometry(geometry);
            child->setVisible(shown);
        }
        scroll = new QScrollArea(window);
        scroll->setObjectName(kFitAreaName);
        scroll->setFrameShape(QFrame::NoFrame);
        // No stop of the Tab key: it still scrolls to the control given the focus.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidgetResizable(false);
        scroll->setWidget(content);
        scroll->show();
    }
    const bool fixed = window->minimumSize() == window->maximumSize();
    if (fixed)
        window->setFixedSize(fitted);
    else
        window->resize(fitted);
    scroll->setGeometry(0, 0, fitted.width(), fitted.height());
}

void FitToScreenOnShow(QWidget* window)
{
    if (!window)
        return;
    new TScreenFitter(window);
    if (!window->inherits("QMainWindow"))
        CloseOnEscape(window);
}

void CloseOnEscape(QWidget* window)
{
    if (!window || window->findChild<QShortcut*>(QStringLiteral("Shortcut_escape"), Qt::FindDirectChildrenOnly))
        return;
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setObjectName(QStringLiteral("Shortcut_escape"));
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

void SimulateFrameMargins(std::optional<QMargins> frame) { simulatedFrame = frame; }

QMargins FrameMargins(const QWidget* window)
{
    if (simulatedFrame)
        return *simulatedFrame;
    const QMargins told = ToldFrameMargins(window);
    // A title bar and thin borders, as desktops draw them, until the window
    // manager tells.
    return told.isNull() ? QMargins(4, 36, 4, 4) : told;
}

QRect FitFrameIntoArea(QWidget* window, const QRect& area, const QMargins& frame)
{
    FitIntoArea(window, area.size().shrunkBy(frame));
    const QRect client = window->geometry();
    QRect outer = client.marginsAdded(frame);
    // Too big still (a minimum size): the title bar stays on the screen.
    if (outer.right() > area.right())
        outer.moveRight(area.right());
    if (outer.bottom() > area.bottom())
        outer.moveBottom(area.bottom());
    if (outer.left() < area.left())
        outer.moveLeft(area.left());
    if (outer.top() < area.top())
        outer.moveTop(area.top());
    const QPoint clientAt = outer.topLeft() + QPoint(frame.left(), frame.top());
    if (clientAt != client.topLeft()) {
        // move() places the frame the window system knows of.
        const QMargins told = ToldFrameMargins(window);
        window->move(clientAt - QPoint(told.left(), told.top()));
    }
    return outer;
}

QSize FirstOpeningSize(const QWidget* window)
{
    constexpr int kLowScreenHeight = 800;
    const QSize room = AvailableClientSize(window);
    if (room.isEmpty())
        return window->size();
    // Nine tenths of the room: most of the screen, with the desktop showing
    // around it; all of its height on a low screen, where every line counts.
    const QSize most(room.width() * 9 / 10, room.height() < kLowScreenHeight ? room.height() : room.height() * 9 / 10);
    return most.expandedTo(window->minimumSizeHint()).boundedTo(room);
}

QSize AvailableClientSize(const QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize();
    return screen->availableGeometry().size().shrunkBy(FrameMargins(window));
}

QScrollArea* VerticallyScrolled(QWidget* page, QWidget* widen)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(page->objectName() + QStringLiteral("_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page is as tall as its lowest control plus a margin, and as wide
    // as the room it is given.
    page->setMinimumHeight(page->childrenRect().bottom() + 1 + 8);
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    if (widen)
        new TBarWidener(scroll, widen);
    return scroll;
}

int TextRoom(const QWidget* control)
{
    const QStyle* style = control->style();
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        int room = button->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) -
                   2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        if (!button->icon().isNull())
            room -= button->iconSize().width() + 4;
        return room;
    }
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
    if (qobject_cast<const QGroupBox*>(control))
        return control->width() - 4; // the title starts at the frame's left edge
    return control->width();
}

bool TextFits(const QWidget* control)
{
    // A few per cent to spare: at a display scale the glyphs are hinted at
    // other pixel sizes and come out a little wider than measured here.
    const int advance = QFontMetrics(control->font()).horizontalAdvance(ShownText(control));
    return advance + advance / 25 + 1 <= TextRoom(control);
}

void ShrinkFontToFit(QWidget* control)
{
    control->setProperty(kFitTextProperty, true);
    if (TextFits(control))
        return;
    // The controls inside (a group box's) keep their font.
    for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->testAttribute(Qt::WA_SetFont))
            child->setFont(child->font());
    QFont font = control->font();
    if (font.pointSizeF() <= 0) { // a font given in pixels
        while (!TextFits(control) && font.pixelSize() > 8) {
            font.setPixelSize(font.pixelSize() - 1);
            control->setFont(font);
        }
        return;
    }
    while (!TextFits(control) && font.pointSizeF() > 6) {
        font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
        control->setFont(font);
    }
}

bool IsScreenChange(const QEvent* event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    if (event->type() == QEvent::DevicePixelRatioChange)
        return true;
#endif
    return event->type() == QEvent::ScreenChangeInternal;
}

} // namespace pc
