#pragma once
// Before and after: the picture the mosaic was matched to and the mosaic, in
// one frame split by a slider (left of the split the picture, right of it
// the mosaic), so the two can be compared at the same place.

#include "engine/workspace.h"

#include <QImage>
#include <QWidget>

class QSlider;

namespace pc {

class TCompareView : public QWidget {
    Q_OBJECT
public:
    explicit TCompareView(QWidget* parent = nullptr);
    void SetPictures(const QImage& before, const QImage& after);
    // Where the split lies, 0 (all mosaic) to 100 (all picture).
    void SetSplit(int percent);
    int Split() const { return split_; }
    // The rectangle the pictures are drawn into.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage before_, after_;
    int split_ = 50;
};

class TFCompare : public QWidget {
    Q_OBJECT
public:
    TFCompare(const Workspace& ws, QWidget* owner);
    // Takes the pictures of the mosaic as it is now.
    void Refresh();
    TCompareView* View() const { return view_; }

private:
    const Workspace& ws_;
    TCompareView* view_ = nullptr;
    QSlider* split_ = nullptr;
};

} // namespace pc
