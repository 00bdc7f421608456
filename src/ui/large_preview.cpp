/*
 * Puts a mosaic preview and its status line into a window of its own. The first opening fits and
 * centres it; later ones leave the size and place the user gave it.
 */
#include "ui/large_preview.h"

#include "ui/mosaic_preview.h"
#include "ui/window_placement.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace pc {

TFLargePreview::TFLargePreview(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("FLargePreview"));
    setWindowTitle(QStringLiteral("Mosaic Preview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    preview_ = new TMosaicPreview(this);
    preview_->setObjectName(QStringLiteral("Img_largepreview"));
    preview_->setMinimumSize(200, 150);
    layout->addWidget(preview_, 1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Label_largepreviewstatus"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    preview_->SetStatusLabel(status_);
    resize(kOpenWidth, kOpenHeight);
    CloseOnEscape(this);
}

void TFLargePreview::Open()
{
    if (!placed_) {
        const QSize room = AvailableClientSize(this);
        // The window is only made smaller, each side by itself: with room for 1280 x 650, the 900
        // x 700 window becomes 900 x 650.
        if (room.isValid())
            resize(std::min(width(), room.width()), std::min(height(), room.height()));
        CenterOnOwner(this);
        placed_ = true;
    }
    show();
    raise();
    activateWindow();
}

} // namespace pc
