/*
 * Shows a picture with the session's guide lines over it and turns mouse strokes into edits of
 * those lines. The canvas collects a stroke in its own pixels; the window converts it to mosaic
 * units, copies the session's guides, changes the copy and hands it back with SetGuides(). The
 * session then signals guidesChanged, and Follow() updates the controls and repaints, so the
 * window keeps no lines of its own. While the session is busy the controls and the canvas are
 * disabled.
 */
#include "ui/guide_lines_window.h"

#include "ui/display_texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace pc {

namespace {

// How near (in pixels of the drawing area) a click must come to a line to take it away.
constexpr double kEraseReach = 6;
// Points of a stroke closer than this (pixels) to the previous one are not kept.
constexpr double kStrokeStep = 2;

// The point is projected onto the line through a and b, and t is clamped so that the foot stays
// between them. For p (3,4), a (0,0), b (10,0): t = 30 / 100 = 0.3, the foot is (3,0) and the
// distance 4. Where a equals b, t is 0 and the distance is the one to a.
double SegmentDistance(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + ab * t);
    return std::hypot(d.x(), d.y());
}

} // namespace

// The drawing area, a friend of the window. It holds just the gesture in progress, either a stroke
// or erasing, and leaves every change of the lines to its owner.
class TGuideCanvas : public QWidget {
public:
    explicit TGuideCanvas(TGuideLinesWindow* owner) : QWidget(owner), owner_(owner)
    {
        setObjectName(QStringLiteral("GuideCanvas"));
        setMinimumSize(320, 320);
        // Without tracking, move events arrive only while a button is held, so the move handler
        // sees drags and not plain hovering.
        setMouseTracking(false);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const QRectF place = owner_->PictureRect();
        if (!owner_->picture_.isNull())
            p.drawImage(place, owner_->picture_);
        p.setRenderHint(QPainter::Antialiasing);
        // Each line is drawn twice, a wide dark one under a narrower coloured one, so that it
        // stands out on bright and dark pictures alike.
        const auto drawLine = [&p](const QPolygonF& line, const QColor& colour) {
            p.setPen(QPen(QColor(0, 0, 0, 160), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(line);
            p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(line);
        };
        // The kept lines are in mosaic units and are mapped anew at each paint, so they follow a
        // resized window. The stroke being drawn is already in canvas pixels.
        for (const QPolygonF& line : owner_->session_.Guides().Lines) {
            QPolygonF shown;
            for (QPointF q : line)
                shown << owner_->ToCanvas(q);
            drawLine(shown, QColor(255, 220, 0));
        }
        if (stroke_.size() > 1)
            drawLine(stroke_, QColor(0, 200, 255));
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::RightButton || (e->button() == Qt::LeftButton && owner_->erase_->isChecked())) {
            erasing_ = true;
            owner_->EraseAt(e->position());
        } else if (e->button() == Qt::LeftButton) {
            stroke_ = QPolygonF{e->position()};
        }
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (erasing_) {
            owner_->EraseAt(e->position());
        } else if (!stroke_.isEmpty()) {
            const QPointF d = e->position() - stroke_.back();
            // The distance is measured from the last point kept, not the last event, so slow
            // movement adds up: a step of (1,1) is 1.41 pixels and is skipped, the next one makes
            // 2.83 and is kept.
            if (std::hypot(d.x(), d.y()) >= kStrokeStep) {
                stroke_ << e->position();
                update();
            }
        }
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (erasing_) {
            erasing_ = false;
            return;
        }
        if (stroke_.isEmpty())
            return;
        // The step filter may have skipped the last movement, so the place of release is added to
        // let the line end where the button was let go.
        if (stroke_.back() != e->position())
            stroke_ << e->position();
        // The stroke is emptied before the owner changes the session, so a repaint that follows
        // from that change no longer shows it as pending.
        const QPolygonF done = stroke_;
        stroke_.clear();
        owner_->FinishStroke(done);
        update();
    }

private:
    TGuideLinesWindow* owner_;
    QPolygonF stroke_;
    bool erasing_ = false;
};

TGuideLinesWindow::TGuideLinesWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Tool), session_(session)
{
    setObjectName(QStringLiteral("FGuideLines"));
    setWindowTitle(QStringLiteral("Guide Lines"));
    canvas_ = new TGuideCanvas(this);

    draw_ = new QToolButton(this);
    draw_->setObjectName(QStringLiteral("Button_guidedraw"));
    SetKeyText(draw_, QStringLiteral("Draw"));
    draw_->setToolTip(QStringLiteral("Drag over the picture to draw a line the tiles follow"));
    erase_ = new QToolButton(this);
    erase_->setObjectName(QStringLiteral("Button_guideerase"));
    SetKeyText(erase_, QStringLiteral("Eraser"));
    erase_->setToolTip(QStringLiteral("Click or drag over a line to take it away (the right button erases too)"));
    for (QToolButton* b : {draw_, erase_}) {
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    // The group keeps exactly one of the two tools checked, which is why the canvas needs to look
    // at the eraser alone.
    auto* tools = new QButtonGroup(this);
    tools->setExclusive(true);
    tools->addButton(draw_);
    tools->addButton(erase_);
    draw_->setChecked(true);

    clear_ = new QPushButton(this);
    clear_->setObjectName(QStringLiteral("Button_guideclear"));
    SetKeyText(clear_, QStringLiteral("Clear"));
    undo_ = new QPushButton(this);
    undo_->setObjectName(QStringLiteral("Button_guideundo"));
    SetKeyText(undo_, QStringLiteral("Undo"));
    undo_->setShortcut(QKeySequence::Undo);
    redo_ = new QPushButton(this);
    redo_->setObjectName(QStringLiteral("Button_guideredo"));
    SetKeyText(redo_, QStringLiteral("Redo"));
    redo_->setShortcut(QKeySequence::Redo);
    automatic_ = new QCheckBox(this);
    automatic_->setObjectName(QStringLiteral("CheckBox_automaticedges"));
    SetKeyText(automatic_, QStringLiteral("Follow the picture's outlines too"));
    automatic_->setToolTip(QStringLiteral("Off: the tiles follow only the lines drawn here and the border"));

    auto* row = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(draw_), static_cast<QWidget*>(erase_), static_cast<QWidget*>(clear_),
                       static_cast<QWidget*>(undo_), static_cast<QWidget*>(redo_)})
        row->addWidget(w);
    row->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(canvas_, 1);
    column->addWidget(automatic_);
    resize(560, 600);

    connect(clear_, &QPushButton::clicked, this, [this] {
        FlowingGuides g = session_.Guides();
        g.Lines.clear();
        session_.SetGuides(g);
    });
    connect(undo_, &QPushButton::clicked, this, [this] { session_.UndoGuides(); });
    connect(redo_, &QPushButton::clicked, this, [this] { session_.RedoGuides(); });
    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) {
        FlowingGuides g = session_.Guides();
        g.AutomaticEdges = on;
        session_.SetGuides(g);
    });
    connect(&session_, &Session::guidesChanged, this, &TGuideLinesWindow::Follow);
    connect(&session_, &Session::busyChanged, this, &TGuideLinesWindow::Follow);
    Follow();
}

QWidget* TGuideLinesWindow::Canvas() const { return canvas_; }

void TGuideLinesWindow::SetPicture(const QImage& picture, QSizeF mosaicSize)
{
    picture_ = picture;
    // An empty size is ignored and the former one stays (1 x 1 at the start), since PictureRect()
    // and ToCanvas() divide by it.
    if (mosaicSize.width() > 0 && mosaicSize.height() > 0)
        mosaicSize_ = mosaicSize;
    canvas_->update();
}

QRectF TGuideLinesWindow::PictureRect() const
{
    const QSizeF room = canvas_->size();
    // The smaller ratio lets the whole mosaic fit. A mosaic of 300 x 100 on a canvas of 600 x 400
    // gives min(2, 4) = 2, so it is shown 600 x 200 with its corner at (0,100).
    const double s = std::min(room.width() / mosaicSize_.width(), room.height() / mosaicSize_.height());
    const QSizeF shown = mosaicSize_ * s;
    return QRectF(QPointF((room.width() - shown.width()) / 2, (room.height() - shown.height()) / 2), shown);
}

QPointF TGuideLinesWindow::ToCanvas(QPointF mosaicPoint) const
{
    const QRectF place = PictureRect();
    return place.topLeft() + QPointF(mosaicPoint.x() / mosaicSize_.width() * place.width(),
                                     mosaicPoint.y() / mosaicSize_.height() * place.height());
}

QPointF TGuideLinesWindow::FromCanvas(QPointF canvasPoint) const
{
    const QRectF place = PictureRect();
    const QPointF d = canvasPoint - place.topLeft();
    // Points beside the picture are pulled to its edge, so a stroke that leaves the picture runs
    // on along the border instead of outside the mosaic.
    return QPointF(std::clamp(d.x() / place.width(), 0.0, 1.0) * mosaicSize_.width(),
                   std::clamp(d.y() / place.height(), 0.0, 1.0) * mosaicSize_.height());
}

int TGuideLinesWindow::LineAt(QPointF canvasPoint) const
{
    const std::vector<QPolygonF>& lines = session_.Guides().Lines;
    int best = -1;
    double nearest = kEraseReach;
    for (int i = 0; i < int(lines.size()); ++i) {
        const QPolygonF& line = lines[size_t(i)];
        for (int k = 0; k < line.size(); ++k) {
            // Distances are taken on the canvas, so the reach is the same number of pixels at each
            // window size. The last point is paired with itself, which also covers a line of one
            // point.
            const double d = SegmentDistance(canvasPoint, ToCanvas(line[k]),
                                             ToCanvas(line[std::min(k + 1, int(line.size()) - 1)]));
            // With equal distances the later line wins, the one painted on top.
            if (d <= nearest) {
                nearest = d;
                best = i;
            }
        }
    }
    return best;
}

void TGuideLinesWindow::EraseAt(QPointF canvasPoint)
{
    const int i = LineAt(canvasPoint);
    if (i < 0)
        return;
    FlowingGuides g = session_.Guides();
    g.Lines.erase(g.Lines.begin() + i);
    session_.SetGuides(g);
}

void TGuideLinesWindow::FinishStroke(const QPolygonF& canvasStroke)
{
    QPolygonF line;
    for (QPointF p : canvasStroke)
        line << FromCanvas(p);
    // A click without a drag draws nothing.
    const QRectF extent = line.boundingRect();
    // The test comes after the conversion, so a stroke that lies wholly beyond one corner shrinks
    // to a single point and is dropped. A level line has no height but some width, and is kept.
    if (line.size() < 2 || (extent.width() <= 0 && extent.height() <= 0))
        return;
    FlowingGuides g = session_.Guides();
    g.Lines.push_back(line);
    session_.SetGuides(g);
}

void TGuideLinesWindow::Follow()
{
    const FlowingGuides& g = session_.Guides();
    const bool idle = !session_.IsBusy();
    {
        // Without the blocker, setChecked() would emit toggled, whose handler calls SetGuides()
        // and so makes an edit out of a mere update.
        const QSignalBlocker quiet(automatic_);
        automatic_->setChecked(g.AutomaticEdges);
    }
    automatic_->setEnabled(idle);
    clear_->setEnabled(idle && !g.Lines.empty());
    undo_->setEnabled(idle && session_.CanUndoGuides());
    redo_->setEnabled(idle && session_.CanRedoGuides());
    canvas_->setEnabled(idle);
    canvas_->update();
}

} // namespace pc
