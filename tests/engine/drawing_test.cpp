// Mosaic drawing: cell rectangles and the cell under a point, photo and ID
// drawing, and repainting one cell.
#include "engine/drawing.h"

#include "common/parallel.h"
#include "engine/workspace.h"
#include "mosaic_fixtures.h"
#include "test_support.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace pc;

namespace {

// Every cell of the grid shows tile (c + r) mod tiles.
void FillGrid(TRenderState& s, int cols, int rows, int tiles)
{
    s.GridCols = cols;
    s.GridRows = rows;
    // With four tiles, cell (2, 1) gets tile 3 and cell (3, 1) wraps round to tile 0. Neighbours
    // in a row or column differ, so a tile drawn one cell off changes the picture.
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            s.Cell(c, r).Tile = s.Cell(c, r).MatchedTile = (c + r) % tiles;
}

// Photo drawing done the plain way: fill, then one scaled, blended draw per cell.
QImage PlainPhotoDrawing(const Workspace& ws, const TMosaicProject& p)
{
    // QImage's comparison fails on different formats as well as different pixels, so this
    // reference needs the same format as the mosaic it is compared with.
    QImage img(p.PictureWidth, p.PictureHeight, QImage::Format_ARGB32);
    img.fill(p.GapColor);
    QPainter painter(&img);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Row by row, then left to right: where a pattern makes cells overlap, the later cell covers
    // or blends over the earlier one, so this order is part of the expected result.
    for (int r = 0; r < p.Rows; ++r)
        for (int c = 0; c < p.Cols; ++c) {
            const TRectF32 rect = CellRect(c, r, p);
            const int t = ws.RenderState->Cell(c, r).Tile;
            // A tile number outside the library draws nothing, which leaves the gap colour from
            // the fill, or an overlapping neighbour, in that cell.
            if (t < 0 || t >= ws.WorkingLib.TileCount)
                continue;
            // MapCol and MapRow count slots of one cell size in the fast map: with 9 x 8 cells,
            // slot column 1 starts at x = 9. The target may lie on fractions of a pixel, the
            // source does not.
            const TTileRec& tile = ws.WorkingLib.Tiles[t];
            painter.drawImage(QRectF(QPointF(rect.Left, rect.Top), QPointF(rect.Right, rect.Bottom)), ws.FastMap,
                              QRectF(tile.MapCol * p.CellWidthPx, tile.MapRow * p.CellHeightPx, p.CellWidthPx,
                                     p.CellHeightPx));
        }
    return img;
}

// A workspace and the project that tests pass to the drawing calls. The workspace gets its own
// copy in Reset, so a later change to project does not reach it until it is assigned again, as
// SetUpCase does.
struct MosaicFixture {
    std::unique_ptr<Workspace> ws = testsupport::NewWorkspace();
    TMosaicProject project;

    MosaicFixture(int cols, int rows, int cw, int ch, int inset = 0) { Reset(cols, rows, cw, ch, inset); }

    // Builds the library before the fast map, which is made from it. The mosaic picture is not
    // cleared here, so a drawing after a second Reset can start from the earlier picture.
    void Reset(int cols, int rows, int cw, int ch, int inset = 0)
    {
        project = testsupport::PlainProject(cols, rows, cw, ch);
        // The level 200 is 0xC8, which is why the tests look for 0xFFC80000 for tile 0 and
        // 0xFF00C800 for tile 1.
        testsupport::SetSolidTiles(ws->WorkingLib, {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {90, 90, 90}}, cw, ch);
        ws->FastMap = testsupport::SolidFastMap(ws->WorkingLib, cw, ch, inset);
        FillGrid(*ws->RenderState, cols, rows, 4);
        ws->CurrentProject() = project;
    }
};

} // namespace

TEST(CellRect, DefaultAndOffsetPatterns)
{
    TMosaicProject p = testsupport::PlainProject(10, 10, 20, 20);
    EXPECT_EQ(CellRect(3, 2, p), (TRectF32{60, 40, 80, 60}));
    EXPECT_EQ(CellRect(0, 0, p), (TRectF32{0, 0, 20, 20}));

    p.Pattern = testsupport::HalfOffsetPattern();
    p.CellWidthPx = 30;
    EXPECT_EQ(CellRect(0, 1, p), (TRectF32{15, 20, 45, 40}));
    EXPECT_EQ(CellRect(0, 2, p), (TRectF32{0, 40, 30, 60}));
    // Odd rows move right by half a cell: 4 * 30 + 15 = 135, while even rows such as row 2 stay at
    // 0.
    EXPECT_EQ(CellRect(4, 3, p), (TRectF32{135, 60, 165, 80}));

    // Rows overlapping by a quarter: step factor and scale 0.75.
    p.Pattern = pc::DefaultPattern();
    // The row step shrinks to 0.75 * 20 = 15, so row 4 starts at 60, yet its rectangle keeps the
    // full height of 20 and reaches 5 pixels into the next row.
    p.Pattern.Cells[0][0].ScaleY = 0.75;
    EXPECT_EQ(CellRect(2, 4, p), (TRectF32{60, 60, 90, 80}));
}

TEST(CellAtPoint, FindsTheNearestCentreWithinReach)
{
    MosaicFixture f(10, 8, 20, 20);
    const TRenderState& s = *f.ws->RenderState;
    EXPECT_EQ(CellAtPoint(s, 70, 50), (TCellPos{0, 0})) << "before any drawing every centre is (0, 0)";
    // Drawing is what fills in the centres, so a lookup by point means something only after it.
    // Cell (3, 2) gets 3 * 20 + 10 = 70 and 2 * 20 + 10 = 50.
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
    EXPECT_EQ(s.Cell(3, 2).Center.X, 70.0f);
    EXPECT_EQ(s.Cell(3, 2).Center.Y, 50.0f);
    struct Case {
        float x, y;
        TCellPos expected;
    };
    // (0, 0) is also the answer when no centre is within reach, so a caller cannot tell a miss
    // from the first cell. The last column's centre is at x = 190, 410 pixels from 600; the first
    // row's is at y = 10, 410 pixels from -400.
    const Case cases[] = {
        {70, 50, {3, 2}},  {71, 59, {3, 2}},   {199, 159, {9, 7}},  {20, 10, {0, 0}}, // between (0,0) and (1,0)
        {30, 20, {1, 0}},  // equally far from (1, 0) and (1, 1): the lower row wins
        {600, 50, {0, 0}}, // more than 200 pixels right of every centre
        {50, -400, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellAtPoint(s, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(DrawMosaicAsPhoto, GapColourShowsAroundInsetTilesAndCellsOutsideTheLibraryStayEmpty)
{
    MosaicFixture f(6, 4, 10, 10, /*inset=*/2);
    f.project.GapColor = 0xFFFF0000;
    TRenderState& s = *f.ws->RenderState;
    s.Cell(1, 1).Tile = 4;         // one past the library
    s.Cell(2, 1).Tile = -1;
    s.Cell(3, 1).Tile = 1000;      // inside the record, outside the library
    s.Cell(4, 1).Tile = INT32_MAX;
    // Multiplied by the cell width of 10, this column passes the range of a 32-bit int, so the
    // case covers the arithmetic of the slot's position as well as a slot beyond the map.
    f.ws->WorkingLib.Tiles[3].MapCol = 1 << 30; // a slot far outside the fast map
    s.Cell(5, 1).Tile = 3;
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
    const QImage& m = f.ws->MosaicPicture;
    ASSERT_EQ(m.size(), QSize(60, 40));
    EXPECT_EQ(m.pixel(0, 0), 0xFFFF0000u) << "gap";
    EXPECT_EQ(m.pixel(5, 5), 0xFFC80000u) << "tile 0 inside its inset";
    // Cell (1, 0) spans x 10 to 19 and its inset of 2 leaves the tile 12 to 17, so x = 11 still
    // shows the gap.
    EXPECT_EQ(m.pixel(11, 1), 0xFFFF0000u) << "gap of tile 1";
    EXPECT_EQ(m.pixel(15, 5), 0xFF00C800u);
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(m.pixel(c * 10 + 5, 15), 0xFFFF0000u) << "cell " << c << " shows only the gap colour";
    EXPECT_EQ(s.Cell(1, 1).Center.X, 15.0f) << "centres are set for every cell";
}

TEST(DrawMosaicAsPhoto, SameAsOneScaledDrawPerCell)
{
    struct Case {
        const char* what;
        bool offset;
        int inset;
        quint32 gap;
        bool softEdges;
        int widen = 0, heighten = 0; // picture size beyond (or short of) the grid's
    };
    // Consecutive cases of one picture size draw over the previous mosaic.
    const Case cases[] = {{"default pattern, opaque tiles", false, 0, 0xFFFFFFFF, false},
                          {"default pattern, inset tiles", false, 2, 0xFF102030, false},
                          {"offset rows of odd width", true, 1, 0xFF000000, false},
                          {"translucent gap colour", false, 2, 0x80FF0000, false},
                          {"tile with soft edges", false, 1, 0xFFFFFFFF, true},
                          {"picture larger than the grid", false, 1, 0xFF405060, true, 5, 3},
                          {"picture cutting the last cells", false, 1, 0xFF405060, false, -4, -3},
                          {"offset rows, picture cutting cells", true, 1, 0xFF405060, false, -4, -3}};
    MosaicFixture f(7, 5, 9, 8);
    for (const Case& c : cases) {
        f.Reset(7, 5, 9, 8, c.inset);
        // Half of the 9-pixel width is 4.5, so the shifted rows begin in the middle of a pixel.
        if (c.offset)
            f.project.Pattern = testsupport::HalfOffsetPattern();
        f.project.GapColor = c.gap;
        // Only the fixture's project changes, not the workspace's copy, so a match also shows that
        // the drawing follows the project it is given. The grid is 7 * 9 = 63 pixels wide; a widen
        // of -4 gives 59 and cuts the last column, which starts at 54, after 5 pixels.
        f.project.PictureWidth += c.widen;
        f.project.PictureHeight += c.heighten;
        if (c.softEdges)
            f.ws->FastMap.setPixel(9 + 3, 0, 0x80123456); // tile 1's slot
        ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
        EXPECT_EQ(f.ws->MosaicPicture, PlainPhotoDrawing(*f.ws, f.project)) << c.what;
    }
}

// The picture is drawn in bands on several threads: whatever the number of
// threads, the same bytes and the same centres, also where the pattern lets
// cells overlap across bands at fractional places and the painter blends.
namespace {

// Drawings whose bands, threads and copies must all give the same bytes:
// plain grids (copied cells) and overlapping, fractional cells (drawn by the
// painter), opaque and translucent gaps, hard and soft tile edges.
struct DrawingCase {
    const char* what;
    TPatternRec pattern;
    int inset;
    quint32 gap;
    bool softEdges;
};

std::vector<DrawingCase> DrawingCases()
{
    TPatternRec overlapping = DefaultPattern();
    overlapping.PeriodCols = 3;
    overlapping.PeriodRows = 2;
    // Offsets are fractions of a cell: 0.37 of 8 pixels is 2.96 down, and 0.5 of 9 pixels below is
    // 4.5 across. The first index is the row, the second the column.
    overlapping.Cells[0][1].OffsetY = 0.37;
    overlapping.Cells[1][0].OffsetX = 0.5;
    overlapping.Cells[1][2].ScaleY = 0.83;
    overlapping.Cells[1][1].ScaleX = 1.21;
    // Every second row half a pixel down (a sixteenth of the 8-pixel cell):
    // cell edges on half pixels, where rounding must not depend on the band.
    TPatternRec halfPixel = DefaultPattern();
    halfPixel.PeriodRows = 2;
    halfPixel.Cells[1][0].OffsetY = 0.0625;
    halfPixel.Cells[1][0].OffsetX = 0.5;
    return {{"plain grid, inset tiles", DefaultPattern(), 2, 0xFF102030, false},
            {"plain grid, soft edges", DefaultPattern(), 1, 0xFFFFFFFF, true},
            {"plain grid, translucent gap", DefaultPattern(), 1, 0x40FF0000, true},
            {"offset rows", testsupport::HalfOffsetPattern(), 1, 0xFF000000, false},
            {"overlapping fractional cells, soft edges", overlapping, 1, 0xFF405060, true},
            {"overlapping fractional cells, translucent gap", overlapping, 0, 0x80000000, true},
            {"rows on half pixels, soft edges", halfPixel, 1, 0xFFFFFFFF, true}};
}

// The 23 x 19-cell fixture of a drawing case, with rows below the grid.
void SetUpCase(MosaicFixture& f, const DrawingCase& c)
{
    f.Reset(23, 19, 9, 8, c.inset);
    f.project.Pattern = c.pattern;
    f.project.GapColor = c.gap;
    // The grid is 19 * 8 = 152 pixels high and the picture 157, so the last five rows hold no cell
    // and must still get the gap colour.
    f.project.PictureHeight += 5;
    // MosaicPictureBands takes no project, only the workspace, so this copy has to follow the last
    // change above or the bands would miss the case's pattern, gap and height.
    f.ws->CurrentProject() = f.project;
    if (c.softEdges)
        f.ws->FastMap.setPixel(9 + 3, 0, 0x80123456);
}

} // namespace

TEST(DrawMosaicAsPhoto, SameBytesOnAnyNumberOfThreads)
{
    for (const DrawingCase& c : DrawingCases()) {
        MosaicFixture f(23, 19, 9, 8, c.inset);
        SetUpCase(f, c);
        QImage one;
        std::vector<float> centres;
        // One thread has to come first: that pass is checked against the plain drawing and then
        // serves as the reference for the others.
        for (int threads : {1, 2, 3, 7}) {
            const WorkerThreadsFor use(threads);
            // Clearing the picture and the centres makes sure the comparison sees this pass's
            // results and not those left by the previous thread count. No real centre is at -1.
            f.ws->MosaicPicture = QImage();
            for (int r = 0; r < 19; ++r)
                for (int cc = 0; cc < 23; ++cc)
                    f.ws->RenderState->Cell(cc, r).Center = {-1, -1};
            ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
            std::vector<float> now;
            for (int r = 0; r < 19; ++r)
                for (int cc = 0; cc < 23; ++cc)
                    now.insert(now.end(), {f.ws->RenderState->Cell(cc, r).Center.X,
                                           f.ws->RenderState->Cell(cc, r).Center.Y});
            if (threads == 1) {
                one = f.ws->MosaicPicture;
                centres = now;
                EXPECT_EQ(one, PlainPhotoDrawing(*f.ws, f.project)) << c.what;
                continue;
            }
            EXPECT_EQ(f.ws->MosaicPicture, one) << c.what << ", " << threads << " threads";
            EXPECT_TRUE(now == centres) << c.what << ", " << threads << " threads";
        }
    }
}

TEST(MosaicRowDrawer, BandsHoldExactlyTheWholePicturesRows)
{
    for (const DrawingCase& c : DrawingCases()) {
        MosaicFixture f(23, 19, 9, 8, c.inset);
        SetUpCase(f, c);
        ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
        const QImage whole = f.ws->MosaicPicture;
        const PictureBands bands = MosaicPictureBands(*f.ws);
        ASSERT_EQ(bands.Width, whole.width());
        ASSERT_EQ(bands.Height, whole.height());
        // Bands of one row, of less than a cell, across cell edges, past the
        // grid's last row, and the whole picture at once.
        for (int height : {1, 5, 8, 13, whole.height()})
            for (int top = 0; top < whole.height(); top += height) {
                // The last band may be shorter: 157 rows in bands of 13 end with a single row at
                // 156, and in bands of 8 with five rows.
                const int rows = std::min(height, whole.height() - top);
                QImage band(whole.width(), rows, QImage::Format_ARGB32);
                band.fill(0x12345678); // every pixel must be written
                // The first argument is the picture row that lands in the band's row 0; the band's
                // own height sets how many rows are drawn.
                bands.Draw(top, band);
                EXPECT_EQ(band, whole.copy(0, top, whole.width(), rows))
                    << c.what << ", rows " << top << " to " << top + rows;
            }
    }
}

TEST(DrawMosaicAsPhoto, PictureOnDemandOnlyPlacesTheCells)
{
    MosaicFixture f(6, 5, 9, 8);
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
    std::vector<TPointF32> centres;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 6; ++c) {
            centres.push_back(f.ws->RenderState->Cell(c, r).Center);
            f.ws->RenderState->Cell(c, r).Center = {-1, -1};
        }
    f.ws->PictureOnDemand = true;
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
    // The picture from the first drawing must be gone, so that no outdated one remains in use.
    EXPECT_TRUE(f.ws->MosaicPicture.isNull());
    for (int r = 0, i = 0; r < 5; ++r)
        for (int c = 0; c < 6; ++c, ++i)
            EXPECT_TRUE(f.ws->RenderState->Cell(c, r).Center.X == centres[size_t(i)].X &&
                        f.ws->RenderState->Cell(c, r).Center.Y == centres[size_t(i)].Y)
                << c << ", " << r;
    // The size is still checked when no picture is to be made.
    f.project.PictureWidth = -1;
    EXPECT_FALSE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
}

TEST(DrawMosaicAsPhoto, RefusesAnUnboundedPicture)
{
    MosaicFixture f(3, 3, 10, 10);
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
    const QImage before = f.ws->MosaicPicture;
    // The second size is 10 billion pixels, about 40 GB at four bytes each; the first has a
    // negative side. Both must report an error and keep the earlier picture.
    for (auto [w, h] : {std::pair{-1, 10}, std::pair{100000, 100000}}) {
        f.project.PictureWidth = w;
        f.project.PictureHeight = h;
        QString error;
        EXPECT_FALSE(DrawMosaicAsPhoto(*f.ws, f.project).ToError(&error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(f.ws->MosaicPicture, before);
    }
}

TEST(DrawMosaicAsID, NumberedWhiteCellsOverThePhotoForTilesOfTheLibrary)
{
    MosaicFixture f(4, 3, 24, 24);
    TRenderState& s = *f.ws->RenderState;
    s.Cell(0, 0).Tile = 3;
    s.Cell(2, 2).Tile = 3;
    s.Cell(3, 0).Tile = 9; // outside the library: keeps the photo
    // The badges go over an existing photo, so it is drawn first; cell (3, 0) with tile 9 shows
    // the gap colour there and must keep it.
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
    const TPointF32 centre = s.Cell(1, 1).Center;
    const QImage photo = f.ws->MosaicPicture;
    s.IDFontSize = 16;
    DrawMosaicAsID(*f.ws, f.project);
    const QImage& m = f.ws->MosaicPicture;
    ASSERT_EQ(m.size(), photo.size());

    auto cell = [&](int c, int r) { return m.copy(c * 24, r * 24, 24, 24); };
    EXPECT_EQ(cell(0, 0), cell(2, 2)) << "the same tile gives the same badge";
    EXPECT_NE(cell(0, 0), cell(1, 0)) << "another number";
    EXPECT_EQ(cell(0, 0).pixel(0, 0), 0xFFFFFFFFu) << "white outside the circle";
    bool dark = false;
    // Only the middle 12 x 12 pixels are searched, and one dark pixel is enough, since the exact
    // shape of the digits depends on the font.
    for (int y = 6; y < 18; ++y)
        for (int x = 6; x < 18; ++x)
            dark = dark || qGray(cell(0, 0).pixel(x, y)) < 80;
    EXPECT_TRUE(dark) << "the number is drawn in black";
    EXPECT_EQ(cell(3, 0), photo.copy(72, 0, 24, 24)) << "a tile outside the library keeps the photo";
    EXPECT_EQ(s.Cell(1, 1).Center.X, centre.X);
    EXPECT_EQ(s.Cell(1, 1).Center.Y, centre.Y);
}

// With keys the badges print them instead of the numbers, in one size that
// fits the widest key inside the circle; a cell repainted alone gets the same badge.
TEST(DrawMosaicAsID, KeysReplaceTheNumbersAndFitInsideTheirCircles)
{
    // Short keys keep the ID size: tile 1 printed "3" looks as tile 3 does
    // without keys; a tile without a key keeps its number.
    MosaicFixture f(4, 3, 24, 24);
    TRenderState& s = *f.ws->RenderState;
    s.IDFontSize = 16;
    auto cellOf = [&](int tile) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                if (s.Cell(c, r).Tile == tile)
                    return QPoint(c * f.project.CellWidthPx, r * f.project.CellHeightPx);
        ADD_FAILURE() << "no cell shows tile " << tile;
        return QPoint();
    };
    auto badgeAt = [](const QImage& m, QPoint at, int size) { return m.copy(at.x(), at.y(), size, size); };
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
    DrawMosaicAsID(*f.ws, f.project);
    const QImage numbers = f.ws->MosaicPicture;
    const std::vector<QString> swapped = {QString(), QStringLiteral("3"), QString(), QStringLiteral("1")};
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
    DrawMosaicAsID(*f.ws, f.project, &swapped);
    const QImage keyed = f.ws->MosaicPicture;
    EXPECT_EQ(badgeAt(keyed, cellOf(1), 24), badgeAt(numbers, cellOf(3), 24));
    EXPECT_EQ(badgeAt(keyed, cellOf(3), 24), badgeAt(numbers, cellOf(1), 24));
    EXPECT_EQ(badgeAt(keyed, cellOf(0), 24), badgeAt(numbers, cellOf(0), 24)) << "no key: the number";

    // Supplier codes at a type size far too large for the 48-pixel cells:
    // the text stays clear of the circle's ring and still fills the cell.
    f.Reset(4, 3, 48, 48);
    s.IDFontSize = 40;
    const std::vector<QString> codes = {"DG094", "DG001", "DG112", "WW888"};
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
    DrawMosaicAsID(*f.ws, f.project, &codes);
    const QImage& m = f.ws->MosaicPicture;
    for (int tile = 0; tile < 4; ++tile) {
        const QImage badge = badgeAt(m, cellOf(tile), 48);
        int ringInk = 0, left = 48, right = -1;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const double d = std::hypot(x + 0.5 - 24, y + 0.5 - 24);
                const bool dark = qGray(badge.pixel(x, y)) < 100;
                if (d > 19.5 && d < 21.5)
                    ringInk += dark; // between the text and the circle's line
                if (dark && d < 19.5) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        EXPECT_EQ(ringInk, 0) << codes[size_t(tile)].toStdString() << " touches its circle";
        EXPECT_GE(right - left, 20) << codes[size_t(tile)].toStdString() << " is legible";
    }
    QImage single = m;
    single.fill(0xFF000000);
    const QPoint at = cellOf(2);
    DrawCellID(s, f.ws->WorkingLib, single, at.x() / 48, at.y() / 48, f.project, &codes);
    EXPECT_EQ(badgeAt(single, at, 48), badgeAt(m, at, 48));
}

TEST(RepaintCell, RedrawsOneCellOverWhatThePictureHolds)
{
    MosaicFixture f(5, 4, 10, 10, /*inset=*/2);
    TRenderState& s = *f.ws->RenderState;
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(*f.ws, f.project)));
    const QImage before = f.ws->MosaicPicture;
    // The cell must start with another tile than 0, or the repaint below would change nothing: (2
    // + 1) mod 4 is 3, the grey one.
    ASSERT_EQ(s.Cell(2, 1).Tile, 3);
    s.Cell(2, 1).Tile = 0;
    RepaintCell(*f.ws, 2, 1, f.project);
    QImage expected = before;
    // Cell (2, 1) covers x 20 to 29 and y 10 to 19; the inset of 2 leaves 22 to 27 and 12 to 17.
    // Tile 3 had the same shape, so none of its grey remains.
    for (int y = 12; y < 18; ++y)
        for (int x = 22; x < 28; ++x)
            expected.setPixel(x, y, 0xFFC80000);
    EXPECT_EQ(f.ws->MosaicPicture, expected) << "only the tile's shape inside the cell changes";

    const QImage painted = f.ws->MosaicPicture;
    // Unlike a full drawing, which leaves the gap colour for such a tile, a repaint keeps the old
    // pixels. Columns outside the grid are ignored too.
    s.Cell(3, 1).Tile = 77; // not a tile of the library
    RepaintCell(*f.ws, 3, 1, f.project);
    RepaintCell(*f.ws, -1, 0, f.project);
    RepaintCell(*f.ws, 1000, 0, f.project);
    EXPECT_EQ(f.ws->MosaicPicture, painted);
}
