#include "ui/mosaic_preview.h"

#include "engine/crop.h"
#include "engine/flowing_preview.h"
#include "engine/preview.h"
#include "engine/workspace.h"
#include "imaging/adjust.h"
#include "ui/display_texts.h"
#include "ui/window_placement.h"

#include <QDataStream>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QResizeEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace pc {

TMosaicPreview::TMosaicPreview(QWidget* parent) : TPictureView(TPictureView::Mode::Fit, parent)
{
    gather_.setSingleShot(true);
    gather_.setInterval(kGatherMs);
    connect(&gather_, &QTimer::timeout, this, &TMosaicPreview::Start);
    connect(&watcher_, &QFutureWatcher<Result>::finished, this, &TMosaicPreview::Finished);
}

TMosaicPreview::~TMosaicPreview()
{
    // The worker reads only its own copies; waiting keeps it from outliving
    // the window's thread pool use by much.
    watcher_.waitForFinished();
}

namespace {

// What the tiles of a library choice come from: the choice, and for each
// library it takes, its list entry, its folder and its library file's size
// and time. Two equal keys give the same tiles without reading the files.
QByteArray LibraryChoiceKey(std::span<const TTileLibHeader> list, const QStringList& folders,
                            const LibraryChoice& choice)
{
    QList<int> positions = choice.Checked;
    std::sort(positions.begin(), positions.end());
    const int selected = positions.isEmpty() ? choice.Selected : -1;
    if (positions.isEmpty())
        positions.append(selected);
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    out << choice.Checked.isEmpty() << positions;
    for (int p : positions) {
        if (p < 0 || size_t(p) >= list.size())
            continue;
        out << QByteArray::fromRawData(reinterpret_cast<const char*>(&list[size_t(p)]), sizeof(TTileLibHeader));
        const QString folder = ListedFolder(list, folders, p);
        const QFileInfo file(TileLibFileName(folder));
        out << folder << file.exists() << file.size() << file.lastModified().toMSecsSinceEpoch();
    }
    return key;
}

} // namespace

TMosaicPreview::Tiles TMosaicPreview::ReadTiles(const LibraryRequest& request)
{
    auto lib = std::make_shared<TTileLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof(TTileLib));
    Status outcome = ChooseLibraryTiles(request.List, request.Folders, request.Choice, *lib);
    if (!outcome)
        lib->TileCount = 0;
    return {std::move(lib), std::move(outcome), request.Key};
}

void TMosaicPreview::ChooseLibrary(const Workspace& ws, const LibraryChoice& choice)
{
    const std::span<const TTileLibHeader> list{ws.LibraryList.get(), size_t(ws.LibraryCount())};
    QByteArray key = LibraryChoiceKey(list, ws.LibraryFolders, choice);
    // The same libraries as the tiles at hand, unchanged on disk: nothing to read.
    if (tiles_.Lib && key == tiles_.Key) {
        pending_.reset();
        return;
    }
    if (pending_ && key == pending_->Key)
        return;
    pending_ = LibraryRequest{{list.begin(), list.end()}, ws.LibraryFolders, choice, std::move(key)};
}

void TMosaicPreview::Refresh() { gather_.start(); }

void TMosaicPreview::Start()
{
    if (computing_) {
        again_ = true;
        return;
    }
    again_ = false;
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    if (!Inputs)
        return;
    MosaicPreviewInputs in = Inputs();
    // The view's device pixels, so that the preview stays sharp on dense screens.
    const qreal ratio = devicePixelRatioF();
    const QSize size(int(std::floor(width() * ratio)), int(std::floor(height() * ratio)));
    computing_ = true;
    watcher_.setFuture(QtConcurrent::run([in = std::move(in), current = tiles_, request = pending_, size]() -> Result {
        Result result;
        if (request)
            result.Read = ReadTiles(*request);
        const Tiles& chosen = result.Read ? *result.Read : current;
        const TTileLib* tiles = chosen.Lib.get();
        if (!chosen.Outcome) {
            result.Outcome = chosen.Outcome;
            return result;
        }
        if (!tiles) {
            result.Outcome = Status::Error(QStringLiteral("No library is chosen for the preview"));
            return result;
        }
        QImage crop = in.Crop;
        if (!in.Source.isNull() && !in.SourceCrop.isEmpty())
            RenderCrop(in.Source, in.SourceCrop, crop, in.CropSide, in.CropSide);
        if (crop.isNull()) {
            result.Outcome = Status::Error(QStringLiteral("Load a picture to see the mosaic preview"));
            return result;
        }
        QImage adjusted = crop;
        AdjustPicture(crop, adjusted, false, in.Brightness, in.Contrast, in.Saturation, in.Exposure);
        result.Outcome = in.Flowing ? RenderFlowingPreview(adjusted, in.Project, *tiles, in.Matching, in.FlowDetail,
                                                           in.Guides, in.Coarse, size, result.Picture,
                                                           in.Coarse ? nullptr : &result.LaidTiles)
                                    : RenderMosaicPreview(adjusted, in.Project, *tiles, in.Matching, size, result.Picture);
        return result;
    }));
}

void TMosaicPreview::showEvent(QShowEvent* event)
{
    TPictureView::showEvent(event);
    if (stale_) {
        stale_ = false;
        Refresh();
    }
}

void TMosaicPreview::resizeEvent(QResizeEvent* event)
{
    TPictureView::resizeEvent(event);
    if (event->size() != event->oldSize() && Inputs)
        Refresh();
}

bool TMosaicPreview::event(QEvent* event)
{
    const bool handled = TPictureView::event(event);
    if (IsScreenChange(event) && !Picture().isNull() && Picture().devicePixelRatio() != devicePixelRatioF())
        Refresh();
    return handled;
}

void TMosaicPreview::Finished()
{
    computing_ = false;
    const Result result = watcher_.result();
    // The tiles read are kept for the next previews while their choice is
    // still the one wanted; after another choice meanwhile (again_ is set
    // then) the next preview reads or takes that one.
    if (result.Read && pending_ && pending_->Key == result.Read->Key) {
        tiles_ = *result.Read;
        pending_.reset();
    }
    if (result.Outcome) {
        QImage picture = result.Picture;
        picture.setDevicePixelRatio(devicePixelRatioF());
        SetPicture(picture);
    } else {
        SetPicture(QImage());
    }
    laidTiles_ = result.Outcome ? result.LaidTiles : -1;
    if (status_)
        status_->setText(!result.Outcome ? result.Outcome.message()
                         : result.LaidTiles >= 0
                             ? DisplayText(QStringLiteral("About %1 tiles laid")).arg(DisplayLocale().toString(result.LaidTiles))
                             : QString());
    emit previewUpdated();
    // Changes that came in meanwhile: one more refresh with the newest inputs.
    if (again_)
        Start();
}

} // namespace pc
