#pragma once
// The wizard's live mosaic preview: each cell in its tile's colour, the gaps
// in the gap colour, at the view's size, made again whenever the picture,
// the adjustments, the size, the pattern, the gap, the library, the
// matching choices or the layout (grid or flowing, with its flow detail and
// guide lines) change. A flowing preview shows the laid tiles in their
// tiles' colours at their angles. Changes that arrive close together are gathered
// into one refresh; the preview is computed on a worker thread from copies of
// the inputs (the library's tiles are read there too), and a refresh asked
// for meanwhile runs once after it with the newest inputs. The view keeps the
// last preview until a new one is ready; while it is hidden nothing is
// computed, and it catches up when shown.

#include "common/status.h"
#include "engine/colour_matching.h"
#include "engine/flowing_guides.h"
#include "engine/project.h"
#include "tilelib/merge.h"
#include "tilelib/tilelib.h"
#include "ui/picture_view.h"

#include <QFutureWatcher>
#include <QImage>
#include <QRectF>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace pc {

class Workspace;

// What a preview is made of, read from the wizard when a refresh starts.
struct MosaicPreviewInputs {
    QImage Crop;                                         // the crop before the adjustments
    // Instead of Crop, a crop rendered on the worker: the part SourceCrop
    // (source-picture pixels) of Source, at most CropSide x CropSide.
    QImage Source;
    QRectF SourceCrop;
    int CropSide = 0;
    float Brightness = 0, Contrast = 0, Saturation = 1, Exposure = 0; // AdjustPicture's arguments
    TMosaicProject Project{};                            // sizes computed; gap colour as chosen
    MatchSettings Matching;
    // A flowing layout instead of the grid: its flow detail and guide lines;
    // Coarse lays larger tiles, fast enough to follow a slider being dragged.
    bool Flowing = false;
    int FlowDetail = 50;
    FlowingGuides Guides;
    bool Coarse = false;
};

class TMosaicPreview : public TPictureView {
    Q_OBJECT
public:
    explicit TMosaicPreview(QWidget* parent = nullptr);
    ~TMosaicPreview() override;

    // Delay that gathers changes into one refresh.
    static constexpr int kGatherMs = 5;

    // Reads the inputs of a refresh (on the window thread).
    std::function<MosaicPreviewInputs()> Inputs;
    // Where a refusal is written (its message; emptied by a grid preview
    // made, the number of tiles a flowing preview laid).
    void SetStatusLabel(QLabel* label) { status_ = label; }

    // The tiles the preview matches with: those of the working library the
    // choice would make (the selected library, or the checked ones merged).
    // They are read on the worker with the next preview made, and only when
    // the choice or a chosen library file (its size or time) changed since
    // the tiles were last read. A library that cannot be read leaves no
    // tiles, and the preview says why.
    void ChooseLibrary(const Workspace& ws, const LibraryChoice& choice);

    // The tiles the last flowing preview laid; -1 when the last preview was
    // a grid's or was refused.
    int LaidTiles() const { return laidTiles_; }

    // Whether a refresh is waiting or running.
    bool Busy() const { return gather_.isActive() || computing_; }

public slots:
    // Asks for a refresh with the inputs as they are when it starts.
    void Refresh();

signals:
    // A new preview is shown, or a refusal (the view then keeps nothing).
    void previewUpdated();

protected:
    void showEvent(QShowEvent* event) override;
    // A view of another size makes its preview again at its new size.
    void resizeEvent(QResizeEvent* event) override;
    // On a screen of another device pixel ratio the preview is made again at its pixels.
    bool event(QEvent* event) override;

private:
    // A library choice whose tiles are still to be read, with what the
    // worker needs to read them.
    struct LibraryRequest {
        std::vector<TTileLibHeader> List;
        QStringList Folders;
        LibraryChoice Choice;
        QByteArray Key;
    };
    struct Tiles {
        std::shared_ptr<const TTileLib> Lib; // null until a choice was read
        Status Outcome;
        QByteArray Key; // what Lib was read from
    };
    struct Result {
        Status Outcome;
        QImage Picture;
        int LaidTiles = -1; // a flowing preview's tiles (-1 for a grid's)
        std::optional<Tiles> Read; // the tiles read for this preview
    };
    // On the worker.
    static Tiles ReadTiles(const LibraryRequest& request);
    void Start();
    void Finished();

    Tiles tiles_;
    std::optional<LibraryRequest> pending_;
    QTimer gather_;
    QFutureWatcher<Result> watcher_;
    bool computing_ = false; // started, its result not yet taken
    bool again_ = false;
    bool stale_ = false; // a refresh was asked for while the view was hidden
    QLabel* status_ = nullptr;
    int laidTiles_ = -1;
};

} // namespace pc
