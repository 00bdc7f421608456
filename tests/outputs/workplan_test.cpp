// Workplan sheets: geometry, file names and order, picture sizes, badges and legend.
#include "outputs/workplan.h"

#include "common/parallel.h"
#include "engine/drawing.h"
#include "imaging/fitting.h"
#include "mosaic_fixtures.h"
#include "test_support.h"

#include <QDir>
#include <QImageReader>
#include <QLocale>
#include <gtest/gtest.h>

using namespace pc;

namespace {

// A made mosaic of cols x rows cells whose cells show tile (c + r) mod tiles.
struct PlanFixture {
    testsupport::LocaleGuard locale; // the texts below use the C locale's decimal point
    std::unique_ptr<Workspace> ws = testsupport::NewWorkspace();

    PlanFixture(int cols, int rows, int tiles, int cw = 32, int ch = 32)
    {
        QLocale::setDefault(QLocale::c());
        std::vector<testsupport::Rgb> colours;
        for (int i = 0; i < tiles; ++i)
            colours.push_back({(i * 37) % 256, (i * 91) % 256, (i * 53) % 256});
        testsupport::SetSolidTiles(ws->WorkingLib, colours, cw, ch);
        ws->WorkingLib.Header.LibName.Assign("demo10");
        ws->CurrentProject() = testsupport::PlainProject(cols, rows, cw, ch);
        ws->CurrentProject().RealWidth = 1991.0f;
        ws->CurrentProject().RealHeight = 1595.0f;
        TRenderState& s = *ws->RenderState;
        s.GridCols = cols;
        s.GridRows = rows;
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r)
                s.Cell(c, r).Tile = (c + r) % std::max(1, tiles);
        ws->PickerMap = QImage(160, 48 * ((tiles + 4) / 5), QImage::Format_ARGB32);
        ws->PickerMap.fill(0xFFFFFFFF);
        for (int i = 0; i < tiles; ++i)
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    ws->PickerMap.setPixel(32 * (i % 5) + x, 48 * (i / 5) + y, ColorFromPixel(ws->WorkingLib.Tiles[i].AvgColor));
        ws->MosaicThumbnail = testsupport::solidImage(800, 800, 0xFF336699);
    }

    WorkplanInputs In() const
    {
        return WorkplanInputs{*ws->RenderState, ws->CurrentProject(), ws->WorkingLib, ws->PickerMap,
                              ws->MosaicThumbnail};
    }

    TWorkplanSettings Settings(int perCol, int perRow, bool extra) const
    {
        return MakeWorkplanSettings(In(), perCol, perRow, 12, true, extra);
    }
};

} // namespace

TEST(Workplan, SheetsOfTheExampleMosaic)
{
    PlanFixture f(181, 145, 100);
    const WorkplanInputs in = f.In();
    TWorkplanSettings s = f.Settings(30, 30, false);
    EXPECT_EQ(s.SheetCols, 7);
    EXPECT_EQ(s.SheetRows, 5);
    EXPECT_EQ(WorkplanSheetCountText(s), "7x5=35 Sheets");
    EXPECT_EQ(WorkplanCellCountText(*f.ws->RenderState), "Count 181x145=26245");
    EXPECT_EQ(WorkplanSizeText(f.ws->CurrentProject()), "Size 1991.00x1595.00mm");

    const SheetSize max = MaxSheetSize(in, s);
    EXPECT_EQ(max.MaxW, 960);
    EXPECT_EQ(max.MaxH, 960);
    const TRectI last = SheetRect(in, s, 180, 120);
    EXPECT_EQ(std::vector<int>({last.Left, last.Top, last.Right, last.Bottom}),
              std::vector<int>({5760, 3840, 5792, 4640}))
        << "one column, 25 rows";
    EXPECT_EQ(WorkplanPictureSize(in, s, max), QSize(1060, 1060));
    s.ExtraInfo = true;
    EXPECT_EQ(WorkplanPictureSize(in, s, max), QSize(1910, 1060)) << "Ceil(100 / 28) = 4 legend columns";
    s.ExtraInfo = false;

    testsupport::TempFolder dir;
    QStringList written;
    std::vector<int> progress;
    QString error;
    ASSERT_TRUE(GenerateSheets(in, s, dir.path(), &written,
                               [&](int n, int total, const QImage& sheet) {
                                   EXPECT_EQ(total, 35);
                                   EXPECT_EQ(sheet.size(), QSize(1060, 1060));
                                   progress.push_back(n);
                               }).ToError(&error))
        << error.toStdString();
    ASSERT_EQ(written.size(), 36);
    EXPECT_EQ(QFileInfo(written[0]).fileName(), "Sheet_Covermap.jpg");
    EXPECT_EQ(QFileInfo(written[1]).fileName(), "Sheet_X0 Y0.jpg");
    EXPECT_EQ(QFileInfo(written[2]).fileName(), "Sheet_X0 Y1.jpg");
    EXPECT_EQ(QFileInfo(written[6]).fileName(), "Sheet_X1 Y0.jpg");
    EXPECT_EQ(QFileInfo(written[35]).fileName(), "Sheet_X6 Y4.jpg");
    EXPECT_EQ(progress.size(), 35u);
    EXPECT_EQ(progress.back(), 35);
    for (const QString& file : written)
        EXPECT_EQ(QImageReader(file).size(), QSize(1060, 1060)) << file.toStdString();
    EXPECT_EQ(SheetTitle(2, 3), "Sheet_X2_Y3");
    EXPECT_EQ(SheetFileName(2, 3), "Sheet_X2 Y3.jpg");
}

// Sheets are drawn and encoded a few at a time on all cores: the files and
// their order are those of one thread.
TEST(Workplan, SameFilesInTheSameOrderOnAnyNumberOfThreads)
{
    PlanFixture f(20, 15, 12);
    const TWorkplanSettings s = f.Settings(7, 6, true);
    QList<QByteArray> one;
    for (int threads : {1, 2, 5}) {
        const WorkerThreadsFor use(threads);
        testsupport::TempFolder dir;
        QStringList written;
        std::vector<int> progress;
        QString error;
        ASSERT_TRUE(GenerateSheets(f.In(), s, dir.path(), &written,
                                   [&](int n, int, const QImage&) { progress.push_back(n); }).ToError(&error))
            << error.toStdString();
        EXPECT_EQ(progress, std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9})) << threads << " threads";
        QList<QByteArray> files;
        for (const QString& file : written)
            files.append(QFileInfo(file).fileName().toUtf8() + ":" + testsupport::readAll(file));
        if (threads == 1)
            one = files;
        else
            EXPECT_TRUE(files == one) << threads << " threads";
    }
    EXPECT_EQ(one.size(), 10);
}

TEST(Workplan, PageSizesTooSmallAreRefused)
{
    PlanFixture f(10, 10, 4);
    testsupport::TempFolder dir;
    for (auto [cols, rows] : {std::pair{0, 30}, std::pair{30, 2}, std::pair{-1, 5}}) {
        QString error;
        EXPECT_FALSE(GenerateSheets(f.In(), f.Settings(cols, rows, true), dir.path(), nullptr, {}).ToError(&error));
        EXPECT_TRUE(error.contains(QString::number(rows))) << error.toStdString();
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
    EXPECT_TRUE(CheckWorkplanSettings(f.Settings(1, 3, true)));
    EXPECT_EQ(f.Settings(1, 3, true).SheetRows, 4);
}

TEST(Workplan, BadgeNumbersAndLegendEntries)
{
    // Tiles: 0 grey 128, 1 grey 129, 2 used three times, 3 never used.
    PlanFixture f(4, 3, 4, 40, 40);
    TTileLib& lib = f.ws->WorkingLib;
    lib.Tiles[0].AvgColor = MakePixel(128, 128, 128, 255);
    lib.Tiles[1].AvgColor = MakePixel(129, 129, 129, 255);
    TRenderState& s = *f.ws->RenderState;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            s.Cell(c, r).Tile = (c + r) % 2;
    s.Cell(0, 0).Tile = s.Cell(1, 2).Tile = s.Cell(3, 1).Tile = 2;
    TWorkplanSettings settings = MakeWorkplanSettings(f.In(), 4, 3, 30, true, true);
    const SheetSize max = MaxSheetSize(f.In(), settings);
    QImage sheet;
    DrawSheet(f.In(), settings, max, sheet, 0, 0);
    ASSERT_EQ(sheet.size(), WorkplanPictureSize(f.In(), settings, max));

    // Cell (1, 0) shows tile 1 (grey 129: black number), cell (0, 1) tile 1 as well,
    // cell (2, 0) tile 0 (grey 128: white number).
    auto inner = [&](int c, int r) { return sheet.copy(50 + c * 40 + 12, 50 + r * 40 + 8, 16, 24); };
    auto has = [](const QImage& img, auto pred) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (pred(qGray(img.pixel(x, y))))
                    return true;
        return false;
    };
    EXPECT_TRUE(has(inner(2, 0), [](int g) { return g > 200; })) << "white number on grey 128";
    EXPECT_FALSE(has(inner(2, 0), [](int g) { return g < 60; }));
    EXPECT_TRUE(has(inner(1, 0), [](int g) { return g < 60; })) << "black number on grey 129";
    EXPECT_FALSE(has(inner(1, 0), [](int g) { return g > 200; }));

    // Legend: one slot per tile, RowsPerSheet - 2 = 1 row per legend column.
    const int u3 = max.MaxW + 100 + 200 * 3, top = 50 + 2 * 40;
    // (The first legend row starts on the header box's lower border line.)
    const QImage unused = sheet.copy(u3, top + 1, 198, 39);
    EXPECT_FALSE(has(unused, [](int g) { return g < 200; })) << "an unused tile shows only its band";
    EXPECT_NEAR(qGray(unused.pixel(100, 20)), 230, 1) << "odd tiles: black at 10 percent";
    EXPECT_NEAR(qGray(sheet.pixel(max.MaxW + 100 + 200 * 2 + 190, top + 20)), 242, 1) << "even tiles: 5 percent";
    const int u2 = max.MaxW + 100 + 200 * 2;
    EXPECT_EQ(sheet.pixel(u2 + 20, top + 20), ColorFromPixel(lib.Tiles[2].AvgColor)) << "swatch of a used tile";
    EXPECT_TRUE(has(sheet.copy(u2 + 80, top, 118, 40), [](int g) { return g < 100; })) << "its count and name";
}

TEST(Workplan, CoverMapShowsTheSheetGridOverTheMosaic)
{
    // 181 x 145 cells at 30 x 30 a sheet: 7 sheet columns, the last one cell
    // wide. The mosaic (5792 x 4640 pixels) fills the 800-wide thumbnail
    // between white bands above and below; the cover shows it 1.2 times
    // larger in its 960 x 960 frame.
    PlanFixture f(181, 145, 100);
    // The thumbnail as Make Mosaic makes it, from a picture of the mosaic's proportions.
    FitIntoBox(testsupport::solidImage(724, 580, 0xFF336699), f.ws->MosaicThumbnail, 800, 800, 0xFFFFFFFF);
    const WorkplanInputs in = f.In();
    const TWorkplanSettings s = f.Settings(30, 30, false);
    const SheetSize max = MaxSheetSize(in, s);
    EXPECT_EQ(MosaicAreaOfThumbnail(f.ws->MosaicThumbnail, f.ws->CurrentProject()), QRectF(0, 80, 800, 640));
    QImage cover;
    DrawCoverMap(in, s, max, cover);

    // A line across the first sheet row, clear of the sheet names in the
    // blocks' middles, crosses the 8 edges between and around the 7 blocks.
    const int y = int(50 + 1.2 * (80 + 7.5 * 640.0 / 145));
    int edges = 0;
    bool inEdge = false;
    for (int x = 40; x < 50 + 960 + 10; ++x) {
        const QColor c = cover.pixelColor(x, y);
        const bool red = c.red() > 150 && c.green() < 110 && c.blue() < 110;
        edges += red && !inEdge;
        inEdge = red;
    }
    EXPECT_EQ(edges, 8);
    // Outside the mosaic (the thumbnail's white band) nothing is drawn.
    EXPECT_EQ(cover.pixelColor(500, int(50 + 1.2 * 40)), QColor(255, 255, 255));
}

TEST(Workplan, LegendTextsStayBesideTheirSwatchesAndOnTheSheet)
{
    // Names far longer than a legend column, in large type, on the sheet and
    // on the cover; 5 tiles, one legend row per column: the last column is
    // the sheet's right edge.
    PlanFixture f(4, 3, 5, 40, 40);
    TTileLib& lib = f.ws->WorkingLib;
    for (int i = 0; i < 5; ++i)
        lib.Tiles[i].ShortName.Assign(QStringLiteral("DG%1 Very Long Pale Greyish Orange Name").arg(i));
    for (const std::optional<IdStyle> ids : {std::optional<IdStyle>(), std::optional<IdStyle>(IdStyle::Code)}) {
        WorkplanInputs in = f.In();
        in.Choices.Ids = ids;
        const TWorkplanSettings settings = MakeWorkplanSettings(in, 4, 3, 30, true, true);
        const SheetSize max = MaxSheetSize(in, settings);
        QImage sheet, cover;
        DrawSheet(in, settings, max, sheet, 0, 0);
        DrawCoverMap(in, settings, max, cover);
        for (const QImage* picture : {&sheet, &cover}) {
            const std::string what = (picture == &sheet ? "sheet" : "cover") + std::string(ids ? " with codes" : "");
            const int top = 50 + 2 * 40, u0 = max.MaxW + 100;
            ASSERT_EQ(picture->width(), u0 + 5 * 200 + 50) << what;
            for (int i = 0; i < 5; ++i) {
                const int u = u0 + 200 * i;
                // The swatch is the tile's colour only.
                for (int y = top + 2; y < top + 38; ++y)
                    for (int x = u + 1; x < u + 39; ++x)
                        ASSERT_EQ(picture->pixel(x, y), ColorFromPixel(lib.Tiles[i].AvgColor))
                            << what << ": text over swatch " << i << " at " << x << "," << y;
                // Between the columns and after the last one the sheet stays white.
                for (int y = top + 1; y < top + 39; ++y)
                    for (int x = u + 198; x < (i == 4 ? picture->width() : u + 200); ++x)
                        ASSERT_GT(qGray(picture->pixel(x, y)), 250) << what << ": column " << i << " runs over at " << x;
                // The name is there, cut short.
                bool ink = false;
                for (int x = u + 100; x < u + 196; ++x)
                    ink = ink || qGray(picture->pixel(x, top + 20)) < 100;
                EXPECT_TRUE(ink) << what << ": name of tile " << i;
            }
        }
    }
}

TEST(Workplan, BadgesAndLegendPrintTheChosenIdsAndTheCoverSaysItIsNotMirrored)
{
    // Tiles named by codes that are other tiles' numbers: with codes, tile 0
    // prints "1" and tile 1 prints "0". White badges, so that a badge shows
    // its text only.
    PlanFixture f(4, 3, 2, 40, 40);
    f.ws->WorkingLib.Tiles[0].ShortName.Assign(QStringLiteral("1 Red"));
    f.ws->WorkingLib.Tiles[1].ShortName.Assign(QStringLiteral("0 Blue"));
    auto draw = [&](std::optional<IdStyle> ids, QImage& sheet, QImage& cover) {
        WorkplanInputs in = f.In();
        in.Choices.Ids = ids;
        const TWorkplanSettings settings = MakeWorkplanSettings(in, 4, 3, 20, false, true);
        const SheetSize max = MaxSheetSize(in, settings);
        DrawSheet(in, settings, max, sheet, 0, 0);
        DrawCoverMap(in, settings, max, cover);
    };
    QImage plainSheet, plainCover, slotSheet, slotCover, codeSheet, codeCover;
    draw(std::nullopt, plainSheet, plainCover);
    draw(IdStyle::Slot, slotSheet, slotCover);
    draw(IdStyle::Code, codeSheet, codeCover);
    EXPECT_EQ(slotSheet, plainSheet) << "slot IDs as chosen print as the default does";

    // Cell (0, 0) shows tile 0, cell (1, 0) tile 1 (inside the frame's line).
    auto badge = [](const QImage& sheet, int c) { return sheet.copy(50 + 40 * c + 2, 52, 36, 36); };
    EXPECT_EQ(badge(codeSheet, 0), badge(plainSheet, 1));
    EXPECT_EQ(badge(codeSheet, 1), badge(plainSheet, 0));
    EXPECT_NE(badge(codeSheet, 0), badge(plainSheet, 0));
    // The legend's key column of tile 0 (one legend row per column).
    const int keyLeft = 160 + 100 + 42, top = 50 + 2 * 40;
    EXPECT_NE(codeSheet.copy(keyLeft, top, 30, 40), plainSheet.copy(keyLeft, top, 30, 40));

    // Only the sheets of a run with chosen IDs say they are seen from the
    // front, on the cover's header, right of the sheet count.
    auto headerInk = [](const QImage& cover) {
        int ink = 0;
        for (int y = 50 + 41; y < 50 + 79; ++y)
            for (int x = cover.width() - 200; x < cover.width() - 55; ++x)
                ink += qGray(cover.pixel(x, y)) < 128;
        return ink;
    };
    EXPECT_EQ(headerInk(plainCover), 0);
    EXPECT_EQ(headerInk(slotCover), headerInk(codeCover));
    EXPECT_GT(headerInk(codeCover), 20);
    EXPECT_EQ(slotCover.size(), plainCover.size());
}
