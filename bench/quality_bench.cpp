// Picture quality of the matching choices, as the mosaic is seen from a few
// metres away: every sample photograph on the cell grid of a built-in
// library, matched with each choice and measured by the blurred colour
// errors (MeasureBlurredError), beside ImageMagick's Floyd-Steinberg remap to
// the same tiles' colours on the same cells where ImageMagick is installed.
// Also the colour budget against the N most used tiles, and the time the
// diffusion spaces take.
#include "bench_registry.h"
#include "bench_support.h"

#include "common/file_io.h"
#include "engine/colour_matching.h"
#include "engine/matching.h"
#include "imaging/fitting.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pcbench {

namespace {

// Label starts the name of a table row and, once GridLabel has added the library, also becomes a
// picture's file name. It can itself hold a slash, from the prefix of the second folder.
struct Photo {
    QString Label;
    QImage Picture;
};

// The sample photographs of the program and of the shared folder, each
// picture once (a copy with the same pixels is left out).
const std::vector<Photo>& Photos()
{
    // Built on the first call and kept for the run. Later calls return the same vector, so an
    // index into it stays valid for GridLabel and Grids.
    static const std::vector<Photo> photos = [] {
        std::vector<Photo> out;
        QSet<QByteArray> seen;
        // The order decides which label a duplicate keeps: the program's own folder is read first,
        // so a picture found in both appears without the prefix. A folder that does not exist
        // simply lists no files.
        const QList<QPair<QString, QString>> folders = {
            {QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/resources/samples"), QString()},
            {QStringLiteral("/work/shared/samples"), QStringLiteral("shared/")}};
        for (const auto& [folder, prefix] : folders)
            for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
                QImage picture;
                if (!pc::LoadImageFile(f.filePath(), picture))
                    continue;
                // The hash is taken over the decoded pixel buffer rather than the file, so two PNG
                // files with different names or compression still count as one picture when their
                // decoded bytes agree.
                const QByteArray hash = QCryptographicHash::hash(
                    QByteArrayView(picture.constBits(), picture.sizeInBytes()), QCryptographicHash::Sha1);
                if (seen.contains(hash))
                    continue;
                seen.insert(hash);
                out.push_back({prefix + f.completeBaseName(), picture});
                // And a close-up: the middle half each way, finer detail on the same cells.
                const QRect middle(picture.width() / 4, picture.height() / 4, picture.width() / 2,
                                   picture.height() / 2);
                // A 640 x 480 picture gives a 320 x 240 close-up starting at (160, 120). Since
                // Grid stretches either one over the same number of cells, a cell of the close-up
                // covers a quarter of the area. The close-up is not entered in the set of seen
                // hashes.
                out.push_back({prefix + f.completeBaseName() + QStringLiteral("-mid"), picture.copy(middle)});
            }
        return out;
    }();
    return photos;
}

const QStringList& LibraryNames()
{
    // The order and the number of names are part of the grid numbering: Grids puts the libraries
    // in its inner loop, GridLabel divides by their count, and WriteQualityPictures steps by it
    // and so draws the first library alone.
    static const QStringList names = {QStringLiteral("demo10"), QStringLiteral("terra20")};
    return names;
}

// A photograph sampled on a library's cell grid (its default pattern,
// 2000 x 1600 nominal, gap 1), and room to match it again and again.
class Grid {
public:
    // Does the costly part once: the library is copied, the project laid out and the photograph
    // sampled. Match and Shown then start from these stored samples instead of sampling again.
    Grid(const QImage& photo, const QString& libName)
    {
        // A private copy, because matching changes the use counts in the library and Restore
        // clears them; the built-in library shared with other benchmarks is left as it was.
        lib_ = std::make_unique<pc::TTileLib>(*BuiltinLibrary(libName).Lib);
        pc::TPatternRec pattern;
        if (!pc::LoadPattern(pc::JoinPath(BuiltinLibraryFolder(libName), QStringLiteral("default.pat")), pattern))
            pattern = pc::DefaultPattern();
        // The project works out how many columns and rows fit the nominal size. The grid size must
        // be taken from it before the stretch below, which depends on both numbers.
        sampled_->CurrentProject = MakeProject(lib_->Header, pattern, 2000, 1600, 1.0);
        sampled_->GridCols = sampled_->CurrentProject.Cols;
        sampled_->GridRows = sampled_->CurrentProject.Rows;
        QImage work;
        // The work picture gets kSamplePixelsPerCell pixels a cell in both directions, so on a 181
        // x 145 grid it is 181 and 145 times that constant. The photograph's own proportions play
        // no part in this size.
        pc::StretchToSize(photo, work, sampled_->GridCols * pc::kSamplePixelsPerCell,
                          sampled_->GridRows * pc::kSamplePixelsPerCell);
        pc::SampleCells(*sampled_, work);
        // Only the project is set here. The grid size and the cells of work_ are filled in by
        // Restore, which Match and Shown call before they touch them.
        work_->CurrentProject = sampled_->CurrentProject;
    }
    int Cols() const { return sampled_->GridCols; }
    int Rows() const { return sampled_->GridRows; }
    const pc::TTileLib& Lib() const { return *lib_; }
    // The cells as first sampled. Matching is done on work_, so the samples read here do not
    // depend on which choices have been tried before.
    const pc::TRenderState& Sampled() const { return *sampled_; }

    // The cells matched with the settings (the budget chosen first), and
    // measured when there is a report; with `allowed` only those tiles.
    const pc::TRenderState& Match(const pc::MatchSettings& settings, pc::BlurredError* report,
                                  const std::vector<uint8_t>* allowed = nullptr)
    {
        // Matching writes into the cells and the use counts, so without this a result would depend
        // on the matching done before it.
        Restore();
        // The list holds one flag per tile number, nonzero for a tile that may be used. This
        // branch calls the matching pass directly, with the caller's list in place of a budget
        // chosen by MatchWithSettings.
        if (allowed)
            pc::MatchCellsWith(*work_, *lib_, settings, allowed);
        else if (!pc::MatchWithSettings(*work_, *lib_, settings, nullptr))
            Fail(QStringLiteral("the matching was refused"));
        if (report)
            *report = pc::MeasureBlurredError(*work_, *lib_);
        // The reference is to the shared work state: the next Match or Shown on this grid
        // overwrites it, so read the cells before calling either again.
        return *work_;
    }
    // The cells showing the given tiles (row by row).
    pc::BlurredError Shown(const std::vector<int>& tiles)
    {
        // Goes through the same samples and the same measure as Match, which makes an outside
        // result comparable with the engine's. The list needs Cols() x Rows() entries: on 181
        // columns, the cell at column 3, row 2 reads entry 2 * 181 + 3 = 365.
        Restore();
        for (int r = 0; r < Rows(); ++r)
            for (int c = 0; c < Cols(); ++c)
                work_->Cell(c, r).Tile = tiles[size_t(r) * Cols() + c];
        return pc::MeasureBlurredError(*work_, *lib_);
    }

private:
    void Restore()
    {
        // The copy below goes column by column, relying on the cells of one column lying next to
        // each other in memory, so that Rows() records from row 0 cover it. It copies raw bytes,
        // so TCellRec has to stay a plain record without owning members.
        work_->GridCols = sampled_->GridCols;
        work_->GridRows = sampled_->GridRows;
        for (int c = 0; c < Cols(); ++c)
            std::memcpy(static_cast<void*>(&work_->Cell(c, 0)), &sampled_->Cell(c, 0),
                        sizeof(pc::TCellRec) * size_t(Rows()));
        // The counts live in the library, not in the cells, so they need their own reset.
        // PrintBudgetTable relies on it: the counts it reads after a Match belong to that matching
        // alone.
        pc::ResetUseCounts(*lib_);
    }

    std::unique_ptr<pc::TTileLib> lib_;
    // Both states are created by their initialisers before the constructor body runs, which is why
    // the body can use them at once, while lib_ has to be made there first.
    std::unique_ptr<pc::TRenderState> sampled_ = std::make_unique<pc::TRenderState>();
    std::unique_ptr<pc::TRenderState> work_ = std::make_unique<pc::TRenderState>();
};

// Every photograph on every library's grid, made once.
std::vector<std::unique_ptr<Grid>>& Grids()
{
    // Photographs are the outer loop and libraries the inner one, so grid i belongs to photograph
    // i / libraries and library i % libraries. GridLabel reverses exactly this order; change both
    // together.
    static std::vector<std::unique_ptr<Grid>> grids = [] {
        std::vector<std::unique_ptr<Grid>> out;
        for (const Photo& p : Photos())
            for (const QString& lib : LibraryNames())
                out.push_back(std::make_unique<Grid>(p.Picture, lib));
        return out;
    }();
    return grids;
}
QString GridLabel(size_t i)
{
    // With two libraries, grid 5 is photograph 5 / 2 = 2 and library 5 % 2 = 1, the second name in
    // the list.
    return Photos()[i / size_t(LibraryNames().size())].Label + QLatin1Char('/') +
           LibraryNames()[qsizetype(i % size_t(LibraryNames().size()))];
}

// ImageMagick's convert, when one is on the path (a program of that name
// that is not ImageMagick is passed over).
QString ImageMagick()
{
    // The search runs once and its answer is kept, so the test in PrintQualityTable and the later
    // calls of ImageMagickRemap agree. An empty string means that none was found.
    static const QString found = [] {
        for (const QString& dir : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QString exe = QDir(dir).filePath(QStringLiteral("convert"));
            if (!QFileInfo(exe).isExecutable())
                continue;
            QProcess p;
            p.start(exe, {QStringLiteral("-version")});
            // A program that does not start, or does not finish within 10 seconds, is passed over
            // like one that names something else, and the search goes on with the next folder.
            if (p.waitForFinished(10000) && p.readAllStandardOutput().contains("ImageMagick"))
                return exe;
        }
        return QString();
    }();
    return found;
}

// ImageMagick's remap of the cells' sampled colours (one pixel a cell) to
// the enabled tiles' colours (one pixel a tile), Floyd-Steinberg dithered;
// each pixel of its result is then shown as the tile of that colour.
std::optional<pc::BlurredError> ImageMagickRemap(Grid& grid)
{
    // An empty result means only that there is no ImageMagick to run; the failures further down
    // are reported through Fail.
    const QString convert = ImageMagick();
    if (convert.isEmpty())
        return std::nullopt;
    // The folder and the three pictures in it are removed when this object goes out of scope.
    QTemporaryDir dir;
    const pc::TTileLib& lib = grid.Lib();
    // Maps a palette position back to the tile's number in the library, since disabled tiles leave
    // gaps in the numbering.
    std::vector<int> tiles;
    for (int t = 0; t < pc::UsedTileCount(lib); ++t)
        if (lib.Tiles[t].Enabled != 0)
            tiles.push_back(t);
    QImage palette(int(tiles.size()), 1, QImage::Format_RGB32);
    std::map<QRgb, int> tileOf;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const pc::TPixelRec& c = lib.Tiles[tiles[i]].AvgColor;
        palette.setPixel(int(i), 0, qRgb(c.R, c.G, c.B));
        // emplace keeps the first entry, so when two tiles share the same average colour the one
        // with the lower number is shown for it.
        tileOf.emplace(qRgb(c.R, c.G, c.B), tiles[i]);
    }
    QImage cells(grid.Cols(), grid.Rows(), QImage::Format_RGB32);
    for (int r = 0; r < grid.Rows(); ++r)
        for (int c = 0; c < grid.Cols(); ++c) {
            const pc::TPixelRec& s = grid.Sampled().Cell(c, r).Sample;
            cells.setPixel(c, r, qRgb(s.R, s.G, s.B));
        }
    const QString paletteFile = dir.filePath(QStringLiteral("palette.png")),
                  cellsFile = dir.filePath(QStringLiteral("cells.png")),
                  outFile = dir.filePath(QStringLiteral("out.png"));
    if (!palette.save(paletteFile) || !cells.save(cellsFile))
        Fail(QStringLiteral("cannot write the pictures for ImageMagick"));
    QProcess p;
    // The dither setting has to come before -remap, because ImageMagick applies settings to the
    // operators that follow them. The PNG24 prefix asks for plain RGB output rather than a palette
    // picture.
    p.start(convert, {cellsFile, QStringLiteral("-dither"), QStringLiteral("FloydSteinberg"), QStringLiteral("-remap"),
                      paletteFile, QStringLiteral("PNG24:") + outFile});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        Fail(QStringLiteral("ImageMagick failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
    QImage out(outFile);
    if (out.size() != cells.size())
        Fail(QStringLiteral("ImageMagick's remap has the wrong size"));
    out = out.convertToFormat(QImage::Format_RGB32);
    std::vector<int> shown(size_t(grid.Cols()) * grid.Rows());
    for (int r = 0; r < grid.Rows(); ++r)
        for (int c = 0; c < grid.Cols(); ++c) {
            // The keys were made by qRgb, which sets the alpha byte to 255, so the pixel gets the
            // same byte before the lookup. The match is exact: a colour one step off in one
            // channel counts as no tile's.
            const auto it = tileOf.find(out.pixel(c, r) | 0xFF000000u);
            if (it == tileOf.end())
                Fail(QStringLiteral("ImageMagick's remap holds a colour that is no tile's"));
            shown[size_t(r) * grid.Cols() + c] = it->second;
        }
    return grid.Shown(shown);
}

struct Choice {
    QString Name;
    pc::MatchSettings Settings;
};

// Starts from the default settings and lets the preset change them, so whatever the preset does
// not touch keeps its default.
pc::MatchSettings Preset(const QString& name)
{
    pc::MatchSettings s;
    pc::ApplyMatchingPreset(name, s);
    return s;
}

// The choices of the table: the default, the recommended one and the
// nearest alternatives to it (one choice changed at a time).
std::vector<Choice> TableChoices()
{
    // These two must stay first and in this order: PrintQualityTable compares columns 0 and 1, and
    // WriteQualityPictures paints them as its second and third panels.
    std::vector<Choice> out = {{QStringLiteral("default"), Preset(QStringLiteral("default"))},
                               {QStringLiteral("recommended"), Preset(QStringLiteral("recommended"))}};
    // Takes a fresh copy of the recommended preset each time, so the changes do not add up from
    // one variation to the next.
    auto vary = [&](const QString& name, auto change) {
        pc::MatchSettings s = Preset(QStringLiteral("recommended"));
        change(s);
        out.push_back({name, s});
    };
    vary(QStringLiteral("rec,srgb"), [](pc::MatchSettings& s) { s.DiffuseIn = pc::DiffusionSpace::Srgb; });
    vary(QStringLiteral("rec,lab"), [](pc::MatchSettings& s) { s.DiffuseIn = pc::DiffusionSpace::Lab; });
    vary(QStringLiteral("rec,rgb"), [](pc::MatchSettings& s) { s.Distance = pc::ColourDistance::Rgb; });
    vary(QStringLiteral("rec,oklab"), [](pc::MatchSettings& s) { s.Distance = pc::ColourDistance::Oklab; });
    vary(QStringLiteral("rec,noserp"), [](pc::MatchSettings& s) { s.Serpentine = false; });
    vary(QStringLiteral("rec,jjn"), [](pc::MatchSettings& s) { s.Dither = pc::Diffusion::JarvisJudiceNinke; });
    vary(QStringLiteral("rec,80%"), [](pc::MatchSettings& s) { s.Strength = 80; });
    return out;
}

// The widths, 26 for the label and 11 for a value after a space, match those of the header line in
// PrintQualityTable; change them together or the columns drift apart.
void PrintRow(const QString& label, const std::vector<double>& values)
{
    std::printf("%-26s", qPrintable(label));
    for (double v : values)
        std::printf(" %11.3f", v);
    std::printf("\n");
}

} // namespace

void PrintQualityTable()
{
    const std::vector<Choice> choices = TableChoices();
    const bool withMagick = !ImageMagick().isEmpty();
    // One row a grid and one column a choice, in the order of TableChoices, with ImageMagick's
    // value last when there is one. Both tables are filled from the same matching.
    std::vector<std::vector<double>> linear, lab;
    for (size_t g = 0; g < Grids().size(); ++g) {
        Grid& grid = *Grids()[g];
        std::vector<double> l, b;
        for (const Choice& c : choices) {
            pc::BlurredError report;
            grid.Match(c.Settings, &report);
            l.push_back(report.Linear);
            b.push_back(report.Lab);
        }
        if (withMagick) {
            // Dereferenced without a test because withMagick came from the same kept lookup that
            // decides whether the remap returns a value.
            const pc::BlurredError e = *ImageMagickRemap(grid);
            l.push_back(e.Linear);
            b.push_back(e.Lab);
        }
        linear.push_back(l);
        lab.push_back(b);
    }
    auto print = [&](const char* title, const std::vector<std::vector<double>>& table) {
        std::printf("\n%s\n%-26s", title, "photo/library");
        for (const Choice& c : choices)
            std::printf(" %11s", qPrintable(c.Name));
        if (withMagick)
            std::printf(" %11s", "magick");
        std::printf("\n");
        // The first row's length serves for the whole table: the choices and withMagick are fixed
        // before the loop, so the rows are equally long.
        std::vector<double> mean(table.front().size(), 0.0);
        for (size_t g = 0; g < table.size(); ++g) {
            PrintRow(GridLabel(g) + QStringLiteral(" %1x%2").arg(Grids()[g]->Cols()).arg(Grids()[g]->Rows()),
                     table[g]);
            for (size_t k = 0; k < mean.size(); ++k)
                mean[k] += table[g][k] / double(table.size());
        }
        PrintRow(QStringLiteral("mean"), mean);
    };
    print("Quality: blur_linear_de2000 (sigma 1.5 cells, linear light; lower is better)", linear);
    print("Quality: blur1_de2000 (sigma 1 cell, CIELAB)", lab);
    // The recommended choice against the default and ImageMagick, photo by photo.
    int better = 0, withinMagick = 0;
    // Column 1 is the recommended choice and column 0 the default; a tie does not count as better.
    // The last column is ImageMagick's only if withMagick is set, hence the test before it is
    // used. With 5.00 there, a recommended value up to 5.10 counts as within.
    for (const std::vector<double>& row : linear) {
        better += row[1] < row[0] ? 1 : 0;
        withinMagick += withMagick && row[1] <= row.back() * 1.02 ? 1 : 0;
    }
    std::printf("recommended below default on %d of %zu; ", better, linear.size());
    if (withMagick)
        std::printf("within 2 %% of ImageMagick's remap (or below) on %d of %zu\n", withinMagick, linear.size());
    else
        std::printf("ImageMagick's convert is not on the path: its column is left out\n");
}

// An empty distance tries all three distances, 3 x 3 x 4 x 2 x 2 = 144 combinations; a name limits
// it to the 48 of that distance. Each one is matched on every grid, so the time grows with the
// number of photographs.
void PrintQualitySearch(const QString& distance)
{
    // Every combination, by its mean over the table's photographs.
    struct Result {
        QString Name;
        double Mean = 0;
        int Better = 0;
    };
    std::vector<Result> results;
    // The default's error for each grid, in the order of Grids(), so that defaults[g] below
    // belongs to the same grid as the report.
    std::vector<double> defaults;
    for (const auto& grid : Grids()) {
        pc::BlurredError report;
        grid->Match(pc::MatchSettings(), &report);
        defaults.push_back(report.Linear);
    }
    for (pc::ColourDistance d : {pc::ColourDistance::Rgb, pc::ColourDistance::Oklab, pc::ColourDistance::Ciede2000})
        for (pc::DiffusionSpace space :
             {pc::DiffusionSpace::Srgb, pc::DiffusionSpace::Linear, pc::DiffusionSpace::Lab}) {
            if (!distance.isEmpty() && pc::DistanceName(d) != distance)
                continue;
            for (pc::Diffusion k : {pc::Diffusion::FloydSteinberg, pc::Diffusion::JarvisJudiceNinke,
                                    pc::Diffusion::Sierra, pc::Diffusion::Atkinson})
                for (bool serpentine : {false, true})
                    for (int strength : {100, 85}) {
                        pc::MatchSettings s;
                        s.Distance = d;
                        s.DiffuseIn = space;
                        s.Dither = k;
                        s.Serpentine = serpentine;
                        s.Strength = strength;
                        // The call with four strings fills %1 to %4 and leaves %5 for the number;
                        // the percent sign after it is printed as it stands, so a name ends in
                        // "85%".
                        Result r{QStringLiteral("%1 %2 %3%4 %5%")
                                     .arg(pc::DistanceName(d), pc::DiffusionSpaceName(space), pc::DiffusionName(k),
                                          serpentine ? QStringLiteral(" serp") : QString())
                                     .arg(strength)};
                        for (size_t g = 0; g < Grids().size(); ++g) {
                            pc::BlurredError report;
                            Grids()[g]->Match(s, &report);
                            // Dividing each term by the number of grids makes the sum the mean:
                            // errors 2, 3, 4 and 5 over four grids add 0.5, 0.75, 1 and 1.25 to
                            // 3.5.
                            r.Mean += report.Linear / double(Grids().size());
                            r.Better += report.Linear < defaults[g] ? 1 : 0;
                        }
                        results.push_back(r);
                    }
        }
    std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.Mean < b.Mean; });
    std::printf("\nEvery combination by mean blur_linear_de2000 over %zu photo/library grids\n", Grids().size());
    for (const Result& r : results)
        std::printf("%-52s %8.3f  below default on %d\n", qPrintable(r.Name), r.Mean, r.Better);
}

void PrintBudgetTable()
{
    // The budget's tiles against the N tiles an unrestricted rendering uses
    // most, each rendered with the same choices, by blur_linear_de2000. With
    // the default matching: with the recommended one (Delta E 2000 matching,
    // some 0.2 s a rendering) the budget's few dozen renderings take too long
    // for the whole table.
    for (const QString& name : {QStringLiteral("default")}) {
        const pc::MatchSettings base = Preset(name);
        std::printf("\nColour budget (%s matching): blur_linear_de2000 of the budget / of the most used N\n",
                    qPrintable(name));
        const std::vector<int> counts = {4, 8, 12, 16, 24};
        std::printf("%-26s", "photo/library");
        for (int n : counts)
            std::printf("       N=%-2d       ", n);
        std::printf("\n");
        int worse = 0;
        for (size_t g = 0; g < Grids().size(); ++g) {
            Grid& grid = *Grids()[g];
            pc::BlurredError free;
            // Besides the error, this matching leaves the use counts in the grid's library. They
            // have to be read before the next Match on this grid, which clears them.
            grid.Match(base, &free);
            std::vector<int> byUse;
            for (int t = 0; t < pc::UsedTileCount(grid.Lib()); ++t)
                if (grid.Lib().Tiles[t].Enabled != 0)
                    byUse.push_back(t);
            // Indexed by tile number, not by the place in byUse, so the comparison below can look
            // up a tile directly.
            std::vector<int32_t> uses(pc::kMaxTiles);
            for (int t : byUse)
                uses[size_t(t)] = grid.Lib().Tiles[t].UseCount;
            // Most used first, with equal counts left in tile order so that the choice is
            // repeatable: tiles 3, 7 and 9 used 40, 90 and 40 times come out as 7, 3, 9.
            std::stable_sort(byUse.begin(), byUse.end(),
                             [&](int a, int b) { return uses[size_t(a)] > uses[size_t(b)]; });
            std::printf("%-26s", qPrintable(GridLabel(g)));
            for (int n : counts) {
                pc::MatchSettings s = base;
                s.MaxColors = n;
                pc::BlurredError budget, mostUsed;
                grid.Match(s, &budget);
                std::vector<uint8_t> allowed(pc::kMaxTiles, 0);
                // When the library has fewer than n enabled tiles, the loop stops at the end of
                // the list and all of them are allowed.
                for (int i = 0; i < n && i < int(byUse.size()); ++i)
                    allowed[size_t(byUse[size_t(i)])] = 1;
                // Uses base rather than s, so the only limit on this side is the list of allowed
                // tiles.
                grid.Match(base, &mostUsed, &allowed);
                // The small margin keeps rounding noise from marking two equal results as worse.
                const bool bad = budget.Linear > mostUsed.Linear + 1e-9;
                worse += bad ? 1 : 0;
                std::printf(" %6.2f / %6.2f%s", budget.Linear, mostUsed.Linear, bad ? "!" : " ");
            }
            std::printf("\n");
        }
        std::printf("budget worse than the most used N: %d times (marked !)\n", worse);
    }
}

void WriteQualityPictures(const QString& folder)
{
    // Side by side, as the mosaic looks reduced 8 times (4 pixels a cell of
    // 32): the photograph averaged to the cells, the default matching and
    // the recommended one, each cell in its tile's colour.
    QDir().mkpath(folder);
    const std::vector<Choice> choices = TableChoices();
    // Steps over the other libraries of the same photograph, giving one picture a photograph on
    // the grid of the first library.
    for (size_t g = 0; g < Grids().size(); g += size_t(LibraryNames().size())) {
        Grid& grid = *Grids()[g];
        constexpr int px = 4;
        const int w = grid.Cols() * px, h = grid.Rows() * px;
        // Three panels with two white gaps, each one cell wide: 181 x 145 cells make panels of 724
        // x 580 and a picture of 2180 x 580 pixels.
        QImage out(w * 3 + 2 * px, h, QImage::Format_RGB32);
        out.fill(Qt::white);
        // Fills a block of 4 x 4 pixels a cell. Panels start every w + px pixels, so with w = 724
        // they begin at 0, 728 and 1456.
        auto paint = [&](int panel, auto colourOf) {
            for (int r = 0; r < grid.Rows(); ++r)
                for (int c = 0; c < grid.Cols(); ++c) {
                    const pc::TPixelRec p = colourOf(c, r);
                    for (int y = 0; y < px; ++y)
                        for (int x = 0; x < px; ++x)
                            out.setPixel(panel * (w + px) + c * px + x, r * px + y, qRgb(p.R, p.G, p.B));
                }
        };
        paint(0, [&](int c, int r) { return grid.Sampled().Cell(c, r).Sample; });
        for (int panel = 1; panel <= 2; ++panel) {
            // Painted at once, because the next turn's Match overwrites the cells this reference
            // points to.
            const pc::TRenderState& cells = grid.Match(choices[size_t(panel - 1)].Settings, nullptr);
            paint(panel, [&](int c, int r) { return grid.Lib().Tiles[cells.Cell(c, r).Tile].AvgColor; });
        }
        // The label holds at least the slash before the library name, which would otherwise be
        // taken as a subfolder in the path.
        const QString name = QString(GridLabel(g)).replace(QLatin1Char('/'), QLatin1Char('_'));
        out.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
}

void RegisterQualityBenchmarks()
{
    // The time a matching pass takes in each diffusion space (demo10's
    // default grid of the sample photograph; the srgb default is MatchCells).
    for (pc::DiffusionSpace space : {pc::DiffusionSpace::Srgb, pc::DiffusionSpace::Linear, pc::DiffusionSpace::Lab}) {
        const std::string name = "Diffuse/181x145_cells_demo10/" + pc::DiffusionSpaceName(space).toStdString();
        benchmark::RegisterBenchmark(name.c_str(), [space](benchmark::State& state) {
            // Static because the benchmark library may call this function several times while it
            // settles the number of iterations. The three diffusion spaces run the same lambda
            // body and so share this one grid.
            static Grid grid(SamplePhoto(), QStringLiteral("demo10"));
            pc::MatchSettings s;
            s.DiffuseIn = space;
            // The timed part includes restoring the cells and the use counts; passing no report
            // leaves the error measurement out.
            for (auto _ : state)
                grid.Match(s, nullptr);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Diffuse/181x145_cells_demo10/recommended", [](benchmark::State& state) {
        static Grid grid(SamplePhoto(), QStringLiteral("demo10"));
        const pc::MatchSettings s = Preset(QStringLiteral("recommended"));
        for (auto _ : state)
            grid.Match(s, nullptr);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Measure/181x145_cells_demo10/blurred_error", [](benchmark::State& state) {
        static Grid grid(SamplePhoto(), QStringLiteral("demo10"));
        // Matched once, outside the timed loop. The reference stays good because nothing in the
        // loop matches again, so only the measuring is timed.
        const pc::TRenderState& cells = grid.Match(pc::MatchSettings(), nullptr);
        for (auto _ : state)
            benchmark::DoNotOptimize(pc::MeasureBlurredError(cells, grid.Lib()));
    })->Unit(benchmark::kMillisecond);
}

} // namespace pcbench
