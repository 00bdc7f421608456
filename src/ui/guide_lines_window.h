#pragma once
// The guide lines of a flowing mosaic, drawn over the cropped picture: a
// stroke of the left mouse button draws a line the tiles will follow; the
// eraser (or the right button) takes away the line clicked or dragged over;
// Clear takes them all. A check box switches off following the outlines
// found in the picture, so that only the lines drawn and the border are
// followed. Every change is a named edit of the session (Session::SetGuides),
// one undo step each; the window shows the session's lines as they are.

#include "session/session.h"

#include <QImage>
#include <QPolygonF>
#include <QSizeF>
#include <QWidget>

class QCheckBox;
class QPushButton;
class QToolButton;

namespace pc {

class TGuideCanvas;

class TGuideLinesWindow : public QWidget {
    Q_OBJECT
public:
    explicit TGuideLinesWindow(Session& session, QWidget* parent = nullptr);

    // The picture the lines are drawn over (the crop as the mosaic will show
    // it) and the mosaic's size in its units, which the lines are kept in.
    void SetPicture(const QImage& picture, QSizeF mosaicSize);
    QSizeF MosaicSize() const { return mosaicSize_; }

    // Where a point of the mosaic lies on the drawing area, and back.
    QPointF ToCanvas(QPointF mosaicPoint) const;
    QPointF FromCanvas(QPointF canvasPoint) const;
    QWidget* Canvas() const;

private:
    friend class TGuideCanvas;
    void Follow();
    // The line with a point within a few pixels of canvasPoint; -1 for none.
    int LineAt(QPointF canvasPoint) const;
    void EraseAt(QPointF canvasPoint);
    void FinishStroke(const QPolygonF& canvasStroke);
    // The picture's place on the drawing area (fitted, proportions kept).
    QRectF PictureRect() const;

    Session& session_;
    QImage picture_;
    QSizeF mosaicSize_{1, 1};
    TGuideCanvas* canvas_ = nullptr;
    QToolButton* draw_ = nullptr;
    QToolButton* erase_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* redo_ = nullptr;
    QCheckBox* automatic_ = nullptr;
};

} // namespace pc
