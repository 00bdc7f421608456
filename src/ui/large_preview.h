#pragma once
// The wizard's mosaic preview in a window of its own, as large as the user
// makes it: the same preview, drawn at the window's size from a crop of the
// source picture rendered at the size Make Mosaic matches from, so that each
// cell takes more pixels than in the wizard's column.

#include <QWidget>

class QLabel;

namespace pc {

class TMosaicPreview;

class TFLargePreview : public QWidget {
    Q_OBJECT
public:
    explicit TFLargePreview(QWidget* owner);

    // The size the window opens with, made smaller to fit its screen.
    static constexpr int kOpenWidth = 900;
    static constexpr int kOpenHeight = 700;

    TMosaicPreview* Preview() const { return preview_; }
    QLabel* Status() const { return status_; }

    // Shows the window (fitted to its screen the first time) in front.
    void Open();

private:
    TMosaicPreview* preview_ = nullptr;
    QLabel* status_ = nullptr;
    bool placed_ = false;
};

} // namespace pc
