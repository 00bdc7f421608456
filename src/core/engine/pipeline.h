#pragma once
// Making a mosaic from the wizard's choices, and rendering it again after
// tiles were switched on or off. These are the steps that need no window:
// the working library, the project settings, the tile slots, the picture to
// match, matching, drawing and the thumbnail. Progress texts
// and values go to a ProgressSink, which also lets pending window events run.
//
// What belongs to the windows is left to the caller: setting the picker
// picture from PickerMap (when "Lib selection done" arrives, at 20), and
// after a successful return showing the mosaic, redrawing the picker view,
// the thumb view and the brush preview, and writing the brief.

#include "common/progress.h"
#include "common/status.h"
#include "engine/project.h"
#include "engine/workspace.h"
#include "tilelib/merge.h"

#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace pc {

// The wizard's choices at the moment "Make Mosaic" is pressed.
struct MakeMosaicSettings {
    LibraryChoice Library;      // checked libraries and the selected one, as list positions
    TMosaicProject Project{};   // the wizard's project (its pattern comes along)
    double Width = 2000;        // the wizard's width, height and gap boxes
    double Height = 1600;
    double Gap = 1;
    uint32_t GapColor = 0xFFFFFFFF;
    QRectF Crop;                // the crop frame in SourcePicture pixels
    double Brightness = 0;      // slider positions: -50..50, -50..50, 50..200, -100..100
    double Contrast = 0;
    double Saturation = 100;
    double Exposure = 0;
    MatchSettings Matching;     // distance, diffusion, stock and colour budget
    // A flowing mosaic's: lines its tiles follow besides the picture's
    // outlines (polylines in the mosaic's units, as FlowingLayoutSettings
    // has them), and whether those outlines are followed at all.
    std::vector<QPolygonF> GuideLines;
    bool AutomaticEdges = true;
};

struct MakeMosaicResult {
    QStringList Warnings; // things the user should know (for example tiles left out of a merge)
    MatchReport Match;    // the quality figure and the colour budget's tiles
};

// Edge length of the picture matching reads.
constexpr int kReadyPictureMaxSize = 1000;
// Edge length of MosaicThumbnail.
constexpr int kMosaicThumbnailSize = 800;

// The project the settings give with a library header: the wizard's project
// with UpdateSizeInfo applied.
TMosaicProject ProjectForSettings(const MakeMosaicSettings& settings, const TTileLibHeader& header);

// ReadyPicture := the crop of SourcePicture fitted into 1000 x 1000, with
// the four adjustments applied (slider values x 0.01).
void MakeFinalMainImage(Workspace& ws, const MakeMosaicSettings& settings);

// MosaicThumbnail := MosaicPicture fitted into 800 x 800 on opaque white.
void RefreshMosaicThumbnail(Workspace& ws);

// The whole pipeline, with the progress values 0, 20, 25, 30, 40, 80 and 100
// and the texts "Lib selection done", "updatesizeinfo done",
// "rebuildtilemap done", "MakeFinalMainImage_FAS done" and
// "Mosaic done, finalizing" (plus the fast-map builder's own texts).
// Refused with a message before anything changes: no source picture, no
// library checked or selected (or none with tiles), libraries that cannot be
// merged, an empty crop, or a project with 0 or more than 1000 columns or rows (or
// otherwise not drawable). A library that cannot be read also stops it with
// nothing changed. Should the library actually loaded have no tiles or give
// a project that cannot be matched, the pipeline stops before the project is
// taken over.
Status MakeMosaic(Workspace& ws, const MakeMosaicSettings& settings, ProgressSink& progress = NullProgress(),
                  MakeMosaicResult* result = nullptr);

// The flowing mosaic (engine/flowing_layout.h) from the same choices: the
// checks, the library and the project as MakeMosaic, the picture to match,
// then the tiles laid over the project's real size, matched and drawn into
// MosaicPicture (the grid's picture size) with its thumbnail. The grid's
// cells are left as they are and the mosaic is not ready to paint on. Also
// refused: tiles the layout cannot lay (CheckFlowingSettings). A colour
// budget's tiles are reported in ws.LastMatch.BudgetTiles.
struct FlowingMosaic;
Status MakeFlowingMosaic(Workspace& ws, const MakeMosaicSettings& settings, int flowDetail, FlowingMosaic& mosaic,
                         ProgressSink& progress = NullProgress(), MakeMosaicResult* result = nullptr);

// One row of the tile selector: a tile and whether it is checked.
struct TileEnabledFlag {
    int32_t Tile;
    bool Enabled;
};

// What Render Again did with the cells painted by hand.
struct RenderAgainReport {
    int KeptPainted = 0;      // painted cells that keep their tile
    int RematchedPainted = 0; // painted with a tile now switched off: matched anew
    // "3 cells painted with tiles now switched off were matched anew." or empty.
    QString Notice() const;
};

// Sets the tiles' Enabled flags from the rows (rows naming no tile of the
// library are skipped), matches the current project again on ReadyPicture
// with the workspace's matching choices (the report in ws.LastMatch) and
// redraws the mosaic with the tiles' photographs and its thumbnail. Cells
// painted by hand keep their tile while it stays switched on; the others are
// matched anew and counted in the report. The use counts follow the cells.
// Refused with a message, before any flag changes, when there is no picture
// to match, the current project cannot be matched or the rows would switch
// every tile off.
// The progress sink is told between matching and drawing (no texts).
Status RenderAgain(Workspace& ws, const QList<TileEnabledFlag>& flags, ProgressSink& progress = NullProgress(),
                   RenderAgainReport* report = nullptr);

} // namespace pc
