#pragma once
// The thumb view: the whole mosaic at a small, chosen size beside the main
// window, which shows a part of it at full size. "+" and "-" step the size
// through a fixed table.

#include "engine/workspace.h"
#include "session/session.h"

#include <QWidget>

class QPushButton;

namespace pc {

class TPictureView;

class TFThumbView : public QWidget {
    Q_OBJECT
public:
    // Shows the session's mosaic; it changes nothing in it.
    TFThumbView(Session& session, QWidget* parent = nullptr);

    static QString DesignCaption() { return QStringLiteral("Thumb View"); }
    static constexpr int kClientSize = 320;
    static constexpr int kStripHeight = 33;
    // Distance of the first position from the owner's right and bottom edges.
    static constexpr int kFirstShowInset = 50;

    // The thumbnail edge after "+" and after "-".
    static int32_t NextThumbnailSize(int32_t current);
    static int32_t PreviousThumbnailSize(int32_t current);

    // The edge of the thumb picture: 320 at the start, changed by "+" and "-".
    int32_t ThumbnailSize() const { return thumbnailSize_; }
    void SetThumbnailSize(int32_t size) { thumbnailSize_ = size; }

    // Redraws the thumb picture from MosaicThumbnail at ThumbnailSize x
    // ThumbnailSize; nothing while there is no mosaic picture.
    void RefreshThumbView();

    // The thumb picture shown (ThumbnailSize square once refreshed).
    const QImage& ThumbPicture() const;

    // The part of the mosaic picture the main view shows (in mosaic picture
    // pixels), framed on the thumb picture.
    void SetVisibleArea(const QRectF& area);
    // A point of the thumb picture's widget in mosaic picture pixels
    // (clamped to the mosaic; null when there is no mosaic picture).
    QPointF ToMosaic(QPointF widgetPos) const;

    // True until the window is shown for the first time.
    bool NeverShown() const { return firstShow_; }

signals:
    // A click or a drag in the thumb picture: the main view centres there.
    void NavigateTo(QPointF mosaicPoint);

public slots:
    void Button_incClick();
    void Button_decClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    // Where the mosaic lies in the thumb picture (the thumbnail fits it
    // into a square with white margins).
    QRectF MosaicRectInThumb() const;
    void UpdateMark();
    void ResizeToThumbnail();

    const Workspace& ws_;
    int32_t thumbnailSize_ = kClientSize;
    bool firstShow_ = true;

    QPushButton* Button_inc = nullptr;
    QPushButton* Button_dec = nullptr;
    TPictureView* Image_thumbview = nullptr;
    QRectF visibleArea_;
};

} // namespace pc
