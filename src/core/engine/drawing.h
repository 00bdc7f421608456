#pragma once
// Mosaic drawing: where every cell lies in the mosaic picture (the project's
// pattern decides), drawing every cell with its tile's photograph from the
// fast map or with its tile's number, redrawing one cell after hand painting,
// and finding the cell under a point.

#include "common/picture_bands.h"
#include "common/status.h"
#include "engine/project.h"
#include "engine/render_state.h"
#include "tilelib/tilelib.h"

#include <QFont>
#include <QFuture>
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

namespace pc {

class Workspace;

// Rectangle in mosaic-picture pixels, float32 edges (right and bottom exclusive).
struct TRectF32 {
    float Left;
    float Top;
    float Right;
    float Bottom;

    bool operator==(const TRectF32&) const = default;
};

struct TCellPos {
    int32_t Col;
    int32_t Row;

    bool operator==(const TCellPos&) const = default;
};

// Pixel rectangle of cell (c, r): placed by the pattern entry of the cell,
// always one cell pixel size in extent.
TRectF32 CellRect(int c, int r, const TMosaicProject& project);

// The fast-map slot of a tile: (MapCol x CW, MapRow x CH) sized CW x CH.
// False for a tile index outside the library.
bool TileSlotRect(const TTileLib& lib, int tile, int cellW, int cellH, QRect& slot);

// Gives the mosaic picture the project's picture size: a picture of that size
// that nothing else shares is kept as it is; otherwise the old one is let go
// and a new one made, its pixels not yet written. A size that is negative or
// beyond the picture budget, or memory that cannot be had, is refused with a
// message.
//
// With `ahead`, a new picture is backed with memory by another thread while
// the caller goes on (and drawing may already write into it): the first touch
// of a new picture of gigabytes costs seconds on some machines (virtual ones
// that hand unused memory back to their host), so it overlaps with the work
// done before and during the drawing.
class PictureMemoryAhead;
Status PrepareMosaicPicture(QImage& mosaic, const TMosaicProject& project, PictureMemoryAhead* ahead = nullptr);

// The thread that backs a new mosaic picture with memory; waits for it when
// it goes out of scope, so that the picture cannot be let go under it, also
// when the work around it is cancelled.
class PictureMemoryAhead {
public:
    PictureMemoryAhead() = default;
    ~PictureMemoryAhead() { Wait(); }
    PictureMemoryAhead(const PictureMemoryAhead&) = delete;
    PictureMemoryAhead& operator=(const PictureMemoryAhead&) = delete;
    void Start(QImage& picture);
    void Wait() { future_.waitForFinished(); }

private:
    QFuture<void> future_;
};

// Refuses a picture size that is negative or beyond the picture budget, with a message.
Status CheckMosaicPictureSize(const TMosaicProject& project);

// Sets every cell's Center: the middle of its rectangle.
void SetCellCentres(TRenderState& state, const TMosaicProject& project);

// Draws the mosaic picture with the tiles' photographs (as DrawMosaicAsPhoto
// does), either whole or band by band: a band holds exactly the pixels the
// whole picture has in those rows. Bands let a picture that is only written
// to a file be encoded without ever being held whole. The state, library and
// fast map must stay unchanged while the drawer is used; several threads may
// draw bands at once.
class MosaicRowDrawer {
public:
    MosaicRowDrawer(const TRenderState& state, const TTileLib& lib, const QImage& fastMap,
                    const TMosaicProject& project);
    ~MosaicRowDrawer();
    MosaicRowDrawer(const MosaicRowDrawer&) = delete;
    MosaicRowDrawer& operator=(const MosaicRowDrawer&) = delete;

    // The picture's size (the project's picture size).
    int Width() const;
    int Height() const;
    // Rows [top, top + band.height()) of the picture into the band (32-bit
    // ARGB, the picture's width).
    void DrawRows(int top, QImage& band) const;
    // The whole picture (32-bit ARGB of the picture's size), on all cores.
    void DrawPicture(QImage& picture) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Resizes the mosaic picture to the project's picture size, fills it with the
// gap colour and draws every cell's fast-map slot at its rectangle, row by
// row; sets every cell's Center. A cell whose tile lies outside the library
// is drawn as nothing. A picture size that is negative or beyond the picture
// budget is refused with a message and nothing changes.
Status DrawMosaicAsPhoto(TRenderState& state, const TTileLib& lib, const QImage& fastMap, QImage& mosaic,
                         const TMosaicProject& project);
// The workspace form; with PictureOnDemand it only places the cells (Center).
Status DrawMosaicAsPhoto(Workspace& ws, const TMosaicProject& project);

// The workspace's mosaic, drawn with the tiles' photographs band by band as a
// writer asks for them (for a mosaic whose picture is drawn on demand). The
// workspace must stay unchanged while the bands are drawn.
PictureBands MosaicPictureBands(const Workspace& ws);

// The font made smaller, where needed, so that the widest of the texts fits
// inside a cw x ch circle (its text box well inside), for badges that print
// keys of any length in one size.
QFont FitTextsInCircle(QFont font, const std::vector<QString>& texts, int cw, int ch);
// Draws every cell whose tile lies in the library as a white square with the
// tile's number in a circle, over what the picture holds (bold, IDFontSize
// pixels, black). Cells with other tiles keep their pixels; Center is not changed.
// With keys (per slot: what a plan prints for the tile, such as the
// PlanKeys' Keys; empty: the number), the badges show those instead, all in
// one size, the ID size made smaller where the widest key would not fit
// inside the cell's circle.
void DrawMosaicAsID(const TRenderState& state, const TTileLib& lib, QImage& mosaic, const TMosaicProject& project,
                    const std::vector<QString>* keys = nullptr);
void DrawMosaicAsID(Workspace& ws, const TMosaicProject& project, const std::vector<QString>* keys = nullptr);
// The badge of cell (c, r)'s tile over what the picture holds at the cell's
// rectangle, as DrawMosaicAsID draws it with the same keys; nothing for a
// tile outside the library.
void DrawCellID(const TRenderState& state, const TTileLib& lib, QImage& mosaic, int c, int r,
                const TMosaicProject& project, const std::vector<QString>* keys = nullptr);
// The whole mosaic drawn again as the picture shows it now (photographs, and
// the numbers over them when it shows numbers).
Status RedrawMosaic(Workspace& ws);

// Draws the slot of cell (c, r)'s tile at the cell's rectangle over what the
// picture holds. Nothing happens for a cell outside the grid or a tile
// outside the library. The workspace form draws the cell's number over it
// when the picture shows numbers.
void RepaintCell(const TRenderState& state, const TTileLib& lib, const QImage& fastMap, QImage& mosaic, int c,
                 int r, const TMosaicProject& project);
void RepaintCell(Workspace& ws, int c, int r, const TMosaicProject& project);

// The cell whose Center is nearest to (x, y) among the centres closer than
// 200 pixels in both directions; (0, 0) when there is none. Single precision;
// on equal distances the lower column, then the lower row wins.
TCellPos CellAtPoint(const TRenderState& state, float x, float y);

} // namespace pc
