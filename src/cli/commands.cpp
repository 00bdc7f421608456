#include "commands.h"

#include "arguments.h"
#include "build_info.h"
#include "native_paths.h"
#include "common/file_io.h"
#include "common/folder_commit.h"
#include "common/format.h"
#include "common/jpeg_end.h"
#include "common/rounding.h"
#include "engine/crop.h"
#include "engine/colour_matching.h"
#include "engine/drawing.h"
#include "engine/flowing_file.h"
#include "engine/match_options.h"
#include "engine/pipeline.h"
#include "engine/project_file.h"
#include "engine/workspace.h"
#include "outputs/brief.h"
#include "outputs/csv_export.h"
#include "outputs/flowing_plan.h"
#include "outputs/parts_list.h"
#include "outputs/pdf_workplan.h"
#include "outputs/spreadsheet.h"
#include "outputs/workplan.h"
#include "patterns/pattern.h"
#include "session/session.h"
#include "tilelib/library_save.h"
#include "tilelib/merge.h"
#include "tilelib/tile_names.h"
#include "tilelib/tile_pack.h"
#include "tilelib/tilelib.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QStandardPaths>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace pccli {

QString UsageText()
{
    return QStringLiteral(
        "usage:\n"
        "pebblecraft-cli libs\n"
        "    the library list, one line per library, as the wizard lists them\n"
        "pebblecraft-cli info LIB\n"
        "    the 18 information lines of a library\n"
        "pebblecraft-cli make PICTURE -o OUT [options]\n"
        "    make a mosaic without a window; OUT's extension picks the format (.png .jpg .bmp)\n"
        "  --lib LIB            repeatable: one = that library; several = merged in this order\n"
        "                       (default: the default library, demo10)\n"
        "  --pattern PAT        a .pat path, or a pattern file name in the (first) library's folder\n"
        "                       (default: that folder's default.pat, else the plain grid)\n"
        "  --width W --height H nominal size (default 2000 x 1600)\n"
        "  --gap G              (default: the chosen pattern's default gap)\n"
        "  --gap-color AARRGGBB (default FFFFFFFF)\n"
        "  --brightness N --contrast N --saturation N --exposure N\n"
        "                       slider positions: -50..50, -50..50, 50..200, -100..100 (defaults 0, 0, 100, 0)\n"
        "  --crop L,T,W,H       crop in source-picture pixels (default: mosaic proportions, centred,\n"
        "                       90 % of the picture in its limiting direction)\n"
        "  --disable IDS        comma-separated tile IDs switched off, then matched again\n"
        "  --distance rgb|oklab|ciede2000   colour distance of matching (default rgb)\n"
        "  --dither floyd-steinberg|none|jarvis-judice-ninke|sierra|atkinson\n"
        "                       error diffusion (default floyd-steinberg)\n"
        "  --serpentine         every second row matched right to left\n"
        "  --diffuse-in srgb|linear|lab   the space the error is spread in (default srgb)\n"
        "  --diffusion-strength PCT       share of the error spread, 0..100 (default 100)\n"
        "  --matching default|recommended the five choices above at once: recommended is\n"
        "                       --distance ciede2000 --serpentine --diffuse-in linear (Floyd-Steinberg,\n"
        "                       strength 100); the options above, given too, override it\n"
        "  --stock FILE.csv     lines TILE,count (or TILE;count; a header line allowed): how many of a\n"
        "                       tile there are, the tile by its number, its code or its name\n"
        "                       (tiles not listed: any number)\n"
        "  --max-colors N       colour budget: at most N different tiles, chosen for the picture\n"
        "  --report FILE.json   the matching choices, the colour error and the tiles used with their counts\n"
        "  --layout grid|flowing  cells in a grid, or tiles laid in rows along the picture's outlines\n"
        "                       (default grid; flowing takes no --grid-csv, --disable, --pattern or the\n"
        "                       grid's diffusion options; its --sheet counts tile pitches, its --pdf\n"
        "                       sections are cut in mm)\n"
        "  --flow-detail N      flowing: 0..100, the more, the fainter the outlines followed (default 50)\n"
        "  --tiles-csv FILE     flowing: key,code,x_mm,y_mm,angle_deg of every tile in laying order\n"
        "  --ids                write the ID drawing instead of the photo drawing\n"
        "  --ids slot|code|key  what every plan prints for a tile: its slot number, the supplier's\n"
        "                       code its name starts with (DG094), or a key of the plan (A, B, ...);\n"
        "                       default: code where every tile used has one, else key (the workplan\n"
        "                       sheets and the ID drawing: slot; with --ids alone as well, the ID\n"
        "                       drawing names its tiles so too)\n"
        "  --project FILE.fmp   also save the project and its side files\n"
        "  --brief FILE         the project brief lines ('-' = standard output)\n"
        "  --quote FILE         the package quote lines ('-' = standard output)\n"
        "  --workplan DIR       workplan sheets and cover map\n"
        "  --sheet CxR          cells per sheet (default 30x30)   --font-size N (default 12)\n"
        "  --no-fill  --no-extra-info\n"
        "  --pdf FILE.pdf       the printable workplan: cover, parts list, one page per section\n"
        "  --paper A4|A3|Letter|Legal (default A4)   --landscape\n"
        "  --real-size          cells at their real size (else --sheet CxR cells per page, or as many\n"
        "                       as the paper holds with keys of at least 6 pt)\n"
        "  --mirror             mirrored left to right, for the indirect method\n"
        "  --symbols            a symbol beside every tile's key on the section pages and legends\n"
        "  --xlsx FILE.xlsx     spreadsheet: sheets Grid (tile IDs) and Parts\n"
        "  --parts-csv FILE     id,name,color,count of every tile used\n"
        "  --grid-csv FILE      the tile IDs, one line per row\n"
        "  --order-csv FILE     supplier,code,name,color,placed,spare,order,packs,pack_size,price\n"
        "                       of every tile used: what to order, with spare, in whole packs\n"
        "  --spare PCT          spare tiles for breakage and cutting, 0 to 200 % (default 10)\n"
        "  --order-list         the order list after the brief and the quote\n"
        "pebblecraft-cli open FILE.fmp -o OUT [--ids] [--brief F] [--quote F] [--workplan DIR ...]\n"
        "        [--pdf FILE ...] [--xlsx FILE] [--parts-csv FILE] [--grid-csv FILE] [--order-csv FILE]\n"
        "        [--report FILE.json] [--tiles-csv FILE]\n"
        "    load a saved project as the desktop program does, then write the same outputs\n"
        "    (a flowing project: every output but --grid-csv, and --tiles-csv)\n"
        "pebblecraft-cli build-lib FOLDER --name NAME [--shape CODE] [--unit mm|inch|pixel]\n"
        "        [--tile WxH] [--cell WxH] [--cell2 WxH] [--cost-raw X] [--cost-finish X] [--weight X]\n"
        "        [--brand T] [--material T] [--maker T] [--ship-to T] [--moq T] [--link T] [--note T]\n"
        "        [--pack-size N --pack-price P] SAMPLE...\n"
        "    build a library folder from sample pictures as the library editor's Save does\n"
        "    (costs per 1000 tiles from 0 to 100000; a pack: N tiles of one colour for the price P)\n"
        "pebblecraft-cli --help\n"
        "pebblecraft-cli --version\n");
}

namespace {

void Print(const QString& line) { std::fprintf(stdout, "%s\n", qPrintable(line)); }

// Called before a command lists the libraries or loads a project. build-lib goes without it, since
// its library folder is given on the command line.
void StartWorkspace(pc::Workspace& ws)
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ws.Start(QCoreApplication::applicationDirPath(), documents);
}

int CommandLibs(const QStringList& args)
{
    Arguments a(args, {}, {});
    if (!a.Positional().isEmpty())
        throw UsageError{QStringLiteral("libs takes no arguments")};
    pc::Workspace ws;
    StartWorkspace(ws);
    QList<pc::SkippedTileLib> skipped;
    for (const QString& line : ws.ListTileLibs(&skipped))
        Print(line);
    // Folders left out are reported on standard error and do not change the exit status, so
    // standard output holds nothing but the list and can be read by a script.
    for (const pc::SkippedTileLib& s : skipped)
        std::fprintf(stderr, "pebblecraft-cli: the library folder \"%s\" is left out: %s\n", qPrintable(s.Folder),
                     qPrintable(s.Reason));
    return 0;
}

// A library named on the command line: an existing library folder, or a
// listed library by name, by folder name or by its list text.
int ResolveLibrary(pc::Workspace& ws, const QString& name)
{
    // Tries the readings in a fixed order: an existing library folder, then a library's own name,
    // then the name of its folder. The first match wins, so of two libraries with the same name
    // the one listed earlier is taken. The search covers the workspace's list, which is why
    // callers run ListTileLibs first.
    const int n = ws.LibraryCount();
    const QFileInfo fi(name);
    if (fi.isDir() && pc::TileLibExists(name)) {
        // Canonical paths have links and ".." resolved, so a listed folder is recognised under
        // another spelling as well.
        const QString wanted = QDir(name).canonicalPath();
        for (int i = 0; i < n; ++i)
            if (QDir(ws.ListedFolder(i)).canonicalPath() == wanted)
                return i;
        // Any negative value tells LibraryByName to read the header from the folder itself. A name
        // that matches nothing does not come back as a number; it throws below.
        return -2; // a library folder outside the two roots
    }
    for (int i = 0; i < n; ++i)
        if (ws.LibraryList[i].LibName.ToQString() == name)
            return i;
    for (int i = 0; i < n; ++i)
        if (QDir(ws.ListedFolder(i)).dirName() == name)
            return i;
    throw Failure{QStringLiteral("no tile library named \"%1\" (see pebblecraft-cli libs)").arg(name)};
}

// A library given by name or folder: its header and the real folder it is
// found in (the header's Folder cannot hold every path).
struct NamedLibrary {
    pc::TTileLibHeader Header;
    QString Folder;
};

// A listed library is answered from the workspace's list without reading its file again. For a
// folder outside the list the header is read here, and a header that cannot be read ends the
// command.
NamedLibrary LibraryByName(pc::Workspace& ws, const QString& given)
{
    const QString name = IsFolder(given) ? FolderPath(given) : given;
    const int i = ResolveLibrary(ws, name);
    if (i >= 0)
        return {ws.LibraryList[i], ws.ListedFolder(i)};
    NamedLibrary lib;
    lib.Folder = pc::WithTrailingSeparator(QFileInfo(name).absoluteFilePath());
    if (const pc::Status s = pc::ReadTileLibHeader(pc::TileLibFileName(lib.Folder), lib.Header); !s)
        throw Failure{s.message()};
    return lib;
}

int CommandInfo(const QStringList& args)
{
    Arguments a(args, {}, {});
    if (a.Positional().size() != 1)
        throw UsageError{QStringLiteral("info takes one library")};
    pc::Workspace ws;
    StartWorkspace(ws);
    // Called for the list it fills in the workspace, which LibraryByName searches; the returned
    // lines are not needed here.
    ws.ListTileLibs();
    const NamedLibrary lib = LibraryByName(ws, a.Positional().first());
    for (const QString& line : pc::TileLibInfo(lib.Header))
        Print(line);
    // A damaged pack file leaves the library without a pack, as its loads do.
    std::optional<pc::TilePack> pack;
    if (const pc::Status s = pc::ReadTilePack(lib.Folder, pack); !s)
        std::fprintf(stderr, "warning: %s; the library is shown without a pack\n", qPrintable(s.message()));
    if (pack)
        Print(pc::TilePackInfoLine(*pack));
    return 0;
}

// Progress texts on standard error: one live line on a terminal, else one line each.
class ConsoleProgress : public pc::ProgressSink {
public:
    // Decided once, at the start: the carriage return and erase sequence in Show make sense on a
    // terminal, while a redirected standard error gets whole lines.
    ConsoleProgress() : live_(isatty(fileno(stderr))) {}
    ~ConsoleProgress() override
    {
        // The live line carries no newline, so without this one the shell prompt would be printed
        // on the end of it.
        if (live_ && dirty_)
            std::fprintf(stderr, "\n");
    }
    void ReportProgress(const QString& text, double value) override
    {
        // The fraction is cut off, not rounded: 99.9 is shown as 99%, so 100% appears no sooner
        // than the value reaches 100.
        Show(QStringLiteral("%1 (%2%)").arg(text).arg(int(value)));
    }
    void ProgressText(const QString& text) override
    {
        // The per-tile texts of a library build would flood a log: show them live only.
        if (live_ || text != last_)
            Show(text);
    }
    // Shows what the session's operations report, as the steps report it.
    void Follow(pc::Session& session)
    {
        // The signal carries three kinds of report: a null text means a new value for the current
        // text, a negative value means a text without a percentage, and the rest have both. The
        // test is for null, not for empty, so an empty text still counts as a text.
        QObject::connect(&session, &pc::Session::progressChanged, &session, [this](const QString& text, double value) {
            if (text.isNull())
                ProgressValue(value);
            else if (value < 0)
                ProgressText(text);
            else
                ReportProgress(text, value);
        });
    }

private:
    void Show(const QString& text)
    {
        // Remembered even when the text is then not printed, so ProgressText compares with the
        // last text reported and not with the last line written.
        last_ = text;
        if (live_) {
            // The carriage return goes back to the start of the line and the escape sequence
            // erases to its end, so a short text leaves no tail of a longer one before it.
            std::fprintf(stderr, "\r\033[K%s", qPrintable(text));
            dirty_ = true;
        } else if (text != QLatin1String("before mask sample ") && text != QLatin1String("after mask sample ")) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
        std::fflush(stderr);
    }
    bool live_;
    bool dirty_ = false;
    QString last_;
};

// The session whose operation Ctrl+C stops. The handler only sets flags,
// which the worker reads at its next step or row; the operation then ends
// like any cancelled one: its temporary files removed, nothing replaced.
std::atomic<pc::Session*> g_session{nullptr};
// Set in the handler and never set back, so after one Ctrl+C each later Outcome of the command
// ends in Interrupted too.
volatile std::sig_atomic_t g_interrupted = 0;

// Runs in the middle of whatever the program was doing, so it does no printing, allocating or
// throwing of its own. The exception is thrown later, by Outcome, in normal program flow.
extern "C" void OnInterrupt(int)
{
    g_interrupted = 1;
    if (pc::Session* s = g_session.load())
        s->Cancel();
}

// A session for one command, with Ctrl+C wired to it.
class CommandSession {
public:
    CommandSession()
    {
        // The pointer is stored before the handler is installed, so the first signal to arrive
        // already finds its session. Pointer and handler belong to the whole process, so two
        // CommandSession objects must not exist at the same time; each command creates at most
        // one.
        g_session.store(&session_);
        progress_.Follow(session_);
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~CommandSession()
    {
        // The reverse of the constructor's order: the earlier handler comes back first, then the
        // pointer is cleared, and the members are destroyed only after that. A late Ctrl+C
        // therefore does not reach a session that is being torn down.
        sigaction(SIGINT, &previous_, nullptr);
        g_session.store(nullptr);
    }
    pc::Session& session() { return session_; }
    pc::Workspace& ws() { return session_.MutableWorkspace(); }
    // Waits for the operation just started; a failure becomes a Failure, a
    // Ctrl+C Interrupted.
    void Run(const pc::Status& started)
    {
        if (const pc::Status s = Outcome(started); !s)
            throw Failure{s.message()};
    }
    // The same, with failures returned for callers that look at their code.
    pc::Status Outcome(const pc::Status& started)
    {
        // Catches a Ctrl+C that came between two operations. Its Cancel may have found nothing
        // running, and without this test Wait could sit through the whole of the next operation.
        CheckInterrupt();
        // started says whether the operation could begin at all. After a refused start there is
        // nothing to wait for, so its status is the result.
        const pc::Status s = started ? session_.Wait() : started;
        // The flag is tested besides the status because an operation may finish before it notices
        // the cancel. The command still stops then, instead of going on with its next step.
        if (s.cancelled() || g_interrupted)
            throw Interrupted{};
        return s;
    }
    static void CheckInterrupt()
    {
        if (g_interrupted)
            throw Interrupted{};
    }

private:
    pc::Session session_;
    ConsoleProgress progress_;
    struct sigaction previous_ {};
};

// Takes a code or a shape's name. A number outside the list, such as 50, is not refused at once
// but compared with the names like any other text, and ends in the usage error when none matches.
int ShapeCode(const QString& text)
{
    bool ok = false;
    const int code = text.toInt(&ok);
    // The number test and the name search both run over this list, and the error message below
    // spells the same codes out, so a new shape has to be added in both places.
    const int known[] = {0, 10, 20, 30, 40, 41, 42, 60, 80};
    if (ok)
        for (int k : known)
            if (k == code)
                return code;
    for (int k : known)
        if (pc::ShapeName(k).compare(text, Qt::CaseInsensitive) == 0)
            return k;
    throw UsageError{QStringLiteral("--shape %1: expected one of 0, 10, 20, 30, 40, 41, 42, 60, 80 or a shape name")
                         .arg(text)};
}

// The code is the position at which SizeUnitName gives this exact text. Unlike shape names, unit
// names are compared with regard to case.
int UnitCode(const QString& text)
{
    for (int u = 0; u <= 2; ++u)
        if (pc::SizeUnitName(u) == text)
            return u;
    throw UsageError{QStringLiteral("--unit %1: expected mm, inch or pixel").arg(text)};
}

// The pack of --pack-size and --pack-price, which come together or not at all.
std::optional<pc::TilePack> PackOption(const Arguments& a)
{
    const auto size = a.Value("--pack-size");
    const auto price = a.Value("--pack-price");
    if (size && !price)
        throw UsageError{QStringLiteral("--pack-size %1 needs --pack-price: a pack has a size and a price").arg(*size)};
    if (price && !size)
        throw UsageError{QStringLiteral("--pack-price %1 needs --pack-size: a pack has a size and a price").arg(*price)};
    if (!size)
        return std::nullopt;
    pc::TilePack pack;
    // Integer gives nullopt only for an option that is absent, and size was found above, so the
    // result can be dereferenced. A bad number or one out of range throws inside Integer.
    pack.TilesPerPack = *a.Integer("--pack-size", pc::kMinTilesPerPack, pc::kMaxTilesPerPack);
    bool ok = false;
    pack.PricePerPack = price->toDouble(&ok);
    // The price gets no range test of its own: TilePackIsUsable judges the pack as a whole, and as
    // the size is already known to be in range, the message can speak of the price alone.
    if (!ok || !pc::TilePackIsUsable(pack))
        throw UsageError{QStringLiteral("--pack-price %1: expected a number from 0 to %2")
                             .arg(*price)
                             .arg(qint64(pc::kMaxPricePerPack))};
    return pack;
}

// Fills a library header from the options, makes one row of each sample picture and leaves
// building and saving to a single session operation. Everything that can be refused from the
// command line alone is refused before that operation starts.
int CommandBuildLib(const QStringList& args)
{
    const QStringList textOptions = {"--name", "--brand", "--material", "--maker", "--ship-to", "--moq", "--link",
                                     "--note"};
    QStringList valueOptions = textOptions;
    valueOptions << "--shape" << "--unit" << "--tile" << "--cell" << "--cell2" << "--cost-raw" << "--cost-finish"
                 << "--weight" << "--pack-size" << "--pack-price";
    Arguments a(args, valueOptions, {});
    if (a.Positional().size() < 2)
        throw UsageError{QStringLiteral("build-lib needs a folder and at least one sample picture")};
    const auto name = a.Value("--name");
    if (!name)
        throw UsageError{QStringLiteral("build-lib needs --name")};
    // The library records its folder and every sample's path as text.
    for (const QString& path : a.Positional())
        if (HasRawBytes(path))
            throw UsageError{QStringLiteral("\"%1\": a library's folder and sample pictures need names in UTF-8 "
                                            "(the library records them as text)")
                                 .arg(path)};
    // Made absolute at once, because a relative path recorded in the library would mean another
    // folder when read from another working directory.
    const QString folder = QFileInfo(a.Positional().first()).absoluteFilePath();
    const QStringList samples = a.Positional().mid(1);
    if (samples.size() > pc::kMaxSampleRows)
        throw UsageError{QStringLiteral("at most %1 sample pictures make one library").arg(pc::kMaxSampleRows)};

    // The editor's defaults: Square, mm, 10 x 10, cells 32 x 32 and 16 x 16, costs 0.
    auto lib = std::make_unique<pc::TTileLib>();
    pc::NewTileLib(*lib);
    pc::TTileLibHeader& h = lib->Header;
    h.Shape = a.Value("--shape") ? ShapeCode(*a.Value("--shape")) : 0;
    h.SizeUnit = a.Value("--unit") ? UnitCode(*a.Value("--unit")) : 0;
    const auto tile = a.Pair("--tile", 0, 100).value_or(std::make_pair(10.0, 10.0));
    // Pair's range includes its lower end, so "0x10" gets through it and is stopped here.
    if (!(tile.first > 0 && tile.second > 0))
        throw UsageError{QStringLiteral("--tile %1: the width and the height of a tile must be more than 0")
                             .arg(a.Value("--tile").value_or(QString()))};
    const auto cell = a.Pair("--cell", 0, 80).value_or(std::make_pair(32.0, 32.0));
    const auto cell2 = a.Pair("--cell2", 0, 80).value_or(std::make_pair(16.0, 16.0));
    h.TileWidth = float(tile.first);
    h.TileHeight = float(tile.second);
    h.CellWidthPx = int32_t(pc::RoundHalfEven(cell.first));
    h.CellHeightPx = int32_t(pc::RoundHalfEven(cell.second));
    h.CellWidthPx2 = int32_t(pc::RoundHalfEven(cell2.first));
    h.CellHeightPx2 = int32_t(pc::RoundHalfEven(cell2.second));
    // Tested after the rounding: 0.4 lies within Pair's range of 0 to 80 but becomes 0 pixels, and
    // a tile cannot be drawn into a cell without pixels.
    if (h.CellWidthPx < 1 || h.CellHeightPx < 1)
        throw UsageError{QStringLiteral("--cell %1: the cell pixel size must be at least 1 x 1")
                             .arg(a.Value("--cell").value_or(QString()))};
    h.CostRaw = float(a.Number("--cost-raw", 0, pc::kMaxCostPer1000).value_or(0));
    h.CostFinish = float(a.Number("--cost-finish", 0, pc::kMaxCostPer1000).value_or(0));
    const std::optional<pc::TilePack> pack = PackOption(a);
    h.Weight = float(a.Number("--weight", 0, 100).value_or(0));
    h.LibName.Assign(*name);
    h.Brand.Assign(a.Value("--brand").value_or(QString()));
    h.Material.Assign(a.Value("--material").value_or(QString()));
    h.Manufacturer.Assign(a.Value("--maker").value_or(QString()));
    h.ShipTo.Assign(a.Value("--ship-to").value_or(QString()));
    h.MOQ.Assign(a.Value("--moq").value_or(QString()));
    h.OrderLink.Assign(a.Value("--link").value_or(QString()));
    h.Note.Assign(a.Value("--note").value_or(QString()));
    h.ColorCount = 0;
    lib->TileCount = 0;

    QList<pc::SampleRow> rows;
    // All samples are looked up before the session starts, so a missing last picture is reported
    // before any of the others has been worked on.
    for (const QString& s : samples) {
        const QFileInfo fi(s);
        if (!fi.isFile())
            throw Failure{QStringLiteral("Cannot open \"%1\": the file does not exist").arg(s)};
        // The first field is the file name up to its last dot: "red.v2.png" gives "red.v2".
        // Samples of the same file name from two folders therefore get the same text here.
        rows.append({fi.completeBaseName(), fi.absoluteFilePath(), QString()});
    }
    CommandSession run;
    // lib is captured by reference because the operation works on it and the name check below
    // reads it afterwards. It has to outlive the operation: Run waits for the end, and lib is
    // declared before run, so it is destroyed after the session even when an exception leaves the
    // function. The other captures are copies.
    run.Run(run.session().Start(pc::Operation::BuildLibrary, [&lib, rows, folder, pack](pc::ProgressSink& progress) {
        QImage sourceMap, fastMap, pickerMap;
        return pc::BuildAndSaveTileLib(*lib, rows, folder, pack, sourceMap, fastMap, pickerMap, progress);
    }));
    // Saved all the same: the names can be changed later in the editor.
    for (const QString& clash : pc::NameClashTexts(pc::FindNameClashes(pc::TileNames(*lib)), QStringLiteral("tiles")))
        std::fprintf(stderr, "warning: %s; an order by name cannot tell them apart\n", qPrintable(clash));
    return 0;
}

// ---------------------------------------------------------------- make and open

const QStringList kOutputValueOptions = {"-o",    "--brief", "--quote", "--workplan",  "--sheet",    "--font-size",
                                         "--pdf", "--paper", "--xlsx",  "--parts-csv", "--grid-csv", "--order-csv",
                                         "--spare"};
const QStringList kOutputFlagOptions = {"--ids",   "--no-fill", "--no-extra-info", "--landscape", "--real-size",
                                        "--mirror", "--symbols", "--order-list"};
// "--ids" alone draws the picture with numbers; "--ids slot|code|key" says
// what every plan prints for a tile.
const QMap<QString, QStringList> kOutputFlagValues = {{QStringLiteral("--ids"), pc::IdStyleNames()}};

// What the plans are made with: where the tiles come from, what is printed
// for a tile, the spare and the symbols.
pc::PlanChoices PlanChoicesFor(const Arguments& a, const pc::Workspace* ws)
{
    pc::PlanChoices c;
    if (ws)
        c.Parts = &ws->WorkingParts;
    if (const auto ids = a.Value("--ids")) {
        pc::IdStyle style;
        pc::IdStyleFromName(*ids, style); // the parser took only these names
        c.Ids = style;
    }
    c.SparePercent = a.Number("--spare", 0, pc::kMaxSparePercent).value_or(pc::kDefaultSparePercent);
    c.Symbols = a.Flag("--symbols");
    return c;
}

// The plan options, checked before any work is done.
void CheckPlanOptions(const Arguments& a)
{
    if (a.Flag("--symbols") && !a.Value("--pdf"))
        throw UsageError{QStringLiteral("--symbols needs --pdf FILE.pdf")};
    if (a.Flag("--order-list") && !a.Value("--brief") && !a.Value("--quote"))
        throw UsageError{QStringLiteral("--order-list needs --brief FILE or --quote FILE")};
    if (a.Has("--spare") && !a.Value("--order-csv") && !a.Value("--pdf") && !a.Value("--xlsx") &&
        !a.Flag("--order-list"))
        throw UsageError{QStringLiteral("--spare needs an order list: --order-csv FILE, --pdf FILE.pdf, --xlsx FILE or "
                                        "--order-list")};
    PlanChoicesFor(a, nullptr);
}

// The PDF options, checked before any work is done.
pc::PdfWorkplanOptions PdfOptions(const Arguments& a)
{
    if (!a.Value("--pdf"))
        for (const char* option : {"--paper", "--landscape", "--real-size", "--mirror"})
            if (a.Has(QString::fromLatin1(option)))
                throw UsageError{QStringLiteral("%1 needs --pdf FILE.pdf").arg(QString::fromLatin1(option))};
    pc::PdfWorkplanOptions o;
    if (const auto paper = a.Value("--paper"))
        if (!pc::PaperFromName(*paper, o.Paper))
            throw UsageError{
                QStringLiteral("--paper %1: expected %2").arg(*paper, pc::PaperNames().join(QLatin1Char('|')))};
    o.Landscape = a.Flag("--landscape");
    o.RealSize = a.Flag("--real-size");
    o.Mirror = a.Flag("--mirror");
    // Without --sheet the paper decides how many cells a page holds.
    const auto sheet = a.Pair("--sheet", 1, 1000).value_or(std::make_pair(0.0, 0.0));
    o.ColsPerPage = int(pc::RoundHalfEven(sheet.first));
    o.RowsPerPage = int(pc::RoundHalfEven(sheet.second));
    o.Symbols = a.Flag("--symbols");
    return o;
}

// The workplan options, checked before any work is done: the options that
// shape the sheets need --workplan (--sheet also serves --pdf), and the page
// and text sizes must make usable sheets.
struct WorkplanChoice {
    // Kept as typed, without rounding: MakeWorkplanSettings is given these numbers as they are,
    // and the check in WorkplanOptions rounds them for its own trial settings.
    double Cols = 30;
    double Rows = 30;
    double FontSize = 12;
};

WorkplanChoice WorkplanOptions(const Arguments& a)
{
    const bool workplan = a.Value("--workplan").has_value();
    if (!workplan) {
        for (const char* option : {"--font-size", "--no-fill", "--no-extra-info"})
            if (a.Has(QString::fromLatin1(option)))
                throw UsageError{QStringLiteral("%1 needs --workplan DIR").arg(QString::fromLatin1(option))};
        if (a.Has("--sheet") && !a.Value("--pdf"))
            throw UsageError{QStringLiteral("--sheet needs --workplan DIR or --pdf FILE.pdf")};
    }
    const auto sheet = a.Pair("--sheet", 1, 1000).value_or(std::make_pair(30.0, 30.0));
    const WorkplanChoice c{sheet.first, sheet.second, a.Number("--font-size", 1, 200).value_or(12)};
    // No mosaic exists yet at this point, so the trial settings hold just the page and text sizes.
    // CheckWorkplanFits tests again later, with the real mosaic.
    if (workplan) {
        pc::TWorkplanSettings t;
        t.ColsPerSheet = int(pc::RoundHalfEven(c.Cols));
        t.RowsPerSheet = int(pc::RoundHalfEven(c.Rows));
        t.FontSize = float(c.FontSize);
        if (const pc::Status s = pc::CheckWorkplanSettings(t); !s)
            throw UsageError{QStringLiteral("--sheet %1: %2").arg(a.Value("--sheet").value_or(QString()), s.message())};
    }
    return c;
}

// Used both by the check before writing and by the writing itself, so that the sheets tested are
// the sheets written. The two "no" flags are turned round here because MakeWorkplanSettings takes
// what is wanted, not what is left out.
pc::TWorkplanSettings WorkplanSettingsFor(const pc::WorkplanInputs& in, const Arguments& a)
{
    const WorkplanChoice c = WorkplanOptions(a);
    return pc::MakeWorkplanSettings(in, c.Cols, c.Rows, c.FontSize, !a.Flag("--no-fill"), !a.Flag("--no-extra-info"));
}

// Refuses workplan sheets that would be too large for the mosaic just made
// or opened, before any file is written.
void CheckWorkplanFits(pc::Workspace& ws, const Arguments& a)
{
    if (!a.Value("--workplan"))
        return;
    const pc::WorkplanInputs in{*ws.RenderState, ws.CurrentProject(), ws.WorkingLib, ws.PickerMap,
                                ws.MosaicThumbnail};
    pc::TWorkplanSettings settings = WorkplanSettingsFor(in, a);
    // Needed for the call but not read afterwards, and the settings are dropped too: just the
    // verdict counts here, and WriteOutputs builds its settings afresh.
    pc::SheetSize max;
    if (const pc::Status s = pc::PrepareWorkplan(in, settings, max); !s)
        throw Failure{QStringLiteral("Nothing written: %1").arg(s.message())};
}

// Writes one output file, under a name Qt can carry (see native_paths.h);
// a failure becomes a Failure.
template <typename Write>
void WriteOutputFile(const QString& given, Write write)
{
    OutputFile file(given);
    if (const pc::Status s = write(file.path()); !s)
        throw Failure{s.message()};
    // Reached only after a successful write. A failed status throws above, and an Interrupted
    // thrown inside write leaves before this line as well.
    file.Commit();
}

void WriteLines(const QString& target, const QStringList& lines)
{
    // The whole text is put together first, in UTF-8 with a newline after each line, so standard
    // output and a file receive the same bytes whatever the locale is.
    QByteArray text;
    for (const QString& l : lines)
        text += l.toUtf8() + '\n';
    if (target == QLatin1String("-")) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return;
    }
    WriteOutputFile(target, [&](const QString& path) { return pc::WriteFileAtomic(path, text); });
}

void CheckOutputName(const QString& out)
{
    // The suffix is what follows the last dot, in lower case, so "plan.v2.PNG" is accepted.
    // Checked at the start of the command because the picture is written long after, when the
    // mosaic is already made.
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (suffix != "png" && suffix != "jpg" && suffix != "jpeg" && suffix != "bmp")
        throw UsageError{QStringLiteral("-o %1: the file name must end in .png, .jpg or .bmp").arg(out)};
}

// Whether the outputs asked for need the whole mosaic picture in memory: the
// numbers drawn over it, and the plans' thumbnail of it. Otherwise the
// picture is drawn band by band into its files as they are written, so that
// a mural of gigabytes never needs that memory.
bool NeedsWholePicture(const Arguments& a)
{
    return a.Flag("--ids") || a.Value("--workplan") || a.Value("--pdf");
}

// The outputs both make and open write: the picture, brief, quote and workplan.
void WriteOutputs(CommandSession& run, const Arguments& a)
{
    pc::Workspace& ws = run.ws();
    const pc::TMosaicProject& project = ws.CurrentProject();
    const pc::PlanChoices choices = PlanChoicesFor(a, &ws);
    if (a.Flag("--ids")) {
        // The slot numbers, or what --ids slot|code|key chose for the plans.
        const std::optional<pc::PlanKeys> keys =
            choices.Ids ? std::optional(pc::MakePlanKeys(*ws.RenderState, ws.WorkingLib, choices.Ids))
                        : std::nullopt;
        pc::DrawMosaicAsID(ws, project, keys ? &keys->Keys : nullptr);
    }
    WriteOutputFile(*a.Value("-o"),
                    [&](const QString& path) { return run.Outcome(run.session().StartExportPicture(path)); });
    const QStringList orderLines = a.Flag("--order-list")
                                       ? pc::OrderListLines(pc::MakePartsList(*ws.RenderState, ws.WorkingLib, choices))
                                       : QStringList();
    if (const auto brief = a.Value("--brief"))
        WriteLines(*brief, pc::WriteProjectBrief(project, ws.WorkingLib, &ws.WorkingParts) + orderLines);
    if (const auto quote = a.Value("--quote"))
        WriteLines(*quote, pc::WritePackageQuote(project, ws.WorkingLib, &ws.WorkingParts) + orderLines);
    bool thumbnailReady = false;
    auto photoThumbnail = [&]() {
        if (thumbnailReady)
            return;
        if (a.Flag("--ids")) // plans show the photo tiles' thumbnail
            if (const pc::Status s = pc::DrawMosaicAsPhoto(ws, project); !s)
                throw Failure{s.message()};
        pc::RefreshMosaicThumbnail(ws);
        thumbnailReady = true;
    };
    // The JPEG sheets keep their slot numbers unless --ids says otherwise.
    const pc::WorkplanInputs in{*ws.RenderState, project, ws.WorkingLib, ws.PickerMap, ws.MosaicThumbnail, choices};
    if (const auto dir = a.Value("--workplan")) {
        photoThumbnail();
        const pc::TWorkplanSettings settings = WorkplanSettingsFor(in, a);
        run.Run(run.session().StartWorkplanSheets(settings, OutputFolderPath(*dir), choices));
    }
    if (const auto pdf = a.Value("--pdf")) {
        photoThumbnail();
        // Page by page on the session's worker, so that Ctrl+C stops it between pages.
        const pc::PdfWorkplanOptions options = PdfOptions(a);
        // What the reader should know before printing (keys too small to read).
        pc::PdfWorkplanLayout layout;
        if (pc::PlanPdfWorkplan(in, options, layout))
            for (const QString& w : layout.Warnings)
                std::fprintf(stderr, "warning: %s\n", qPrintable(w));
        WriteOutputFile(*pdf, [&](const QString& file) {
            return run.Outcome(run.session().Start(pc::Operation::PlanExport, [&in, &options, file](pc::ProgressSink& progress) {
                return pc::SavePdfWorkplan(file, in, options, [&progress](int, int) { return !progress.Cancelled(); });
            }));
        });
    }
    if (const auto xlsx = a.Value("--xlsx"))
        WriteOutputFile(*xlsx, [&](const QString& file) {
            return pc::WriteSpreadsheet(file, *ws.RenderState, ws.WorkingLib, choices);
        });
    if (const auto parts = a.Value("--parts-csv"))
        WriteOutputFile(*parts, [&](const QString& file) { return pc::WritePartsCsv(file, *ws.RenderState, ws.WorkingLib); });
    if (const auto order = a.Value("--order-csv"))
        WriteOutputFile(*order, [&](const QString& file) {
            return pc::WriteOrderCsv(file, *ws.RenderState, ws.WorkingLib, choices);
        });
    if (const auto grid = a.Value("--grid-csv"))
        WriteOutputFile(*grid, [&](const QString& file) { return pc::WriteGridCsv(file, *ws.RenderState); });
}

// A pattern file read as the wizard reads it: a file that cannot be read
// stops the command; one whose values cannot be used is refused with a
// warning, and the plain grid is used instead, as the wizard then does.
pc::TPatternRec ReadPattern(const QString& path)
{
    const QString readable = ReadablePath(path);
    pc::TPatternRec pattern = pc::DefaultPattern();
    if (const pc::Status s = pc::LoadPattern(readable, pattern); !s) {
        // The status alone does not tell the two cases apart, so the file itself is asked: if it
        // cannot be read the command ends, and if it can, its contents were what was refused.
        if (!QFileInfo(readable).isReadable())
            throw Failure{s.message()};
        std::fprintf(stderr, "%s\n", ForTerminal(s.message()).constData());
    }
    return pattern;
}

// A pattern given on the command line: a path, or a file name in the library's folder.
pc::TPatternRec ChoosePattern(const std::optional<QString>& given, const QString& libFolder)
{
    if (!given) {
        QStringList names, paths;
        pc::ListPatterns(libFolder, names, paths);
        // names and paths run in parallel, so the position found by name picks the path. A
        // negative position means the folder has no default pattern, and the plain grid is used.
        const int i = pc::FindDefaultPattern(names);
        return i >= 0 ? ReadPattern(paths[i]) : pc::DefaultPattern();
    }
    QString path = *given;
    // The text is tried as a path first, so a file in the working directory wins over a pattern of
    // the same name in the library's folder.
    if (!IsFile(path))
        path = pc::JoinPath(libFolder, *given);
    if (!IsFile(path))
        throw Failure{QStringLiteral("no pattern \"%1\": neither a file nor a pattern of the library").arg(*given)};
    return ReadPattern(path);
}

// Spaces and empty parts are tolerated: "3, ,5" fails on its blank part, but "3,,5," gives 3 and
// 5. IDs count from 0, so with 10 tiles 9 is the last one accepted. A repeated ID stays in the
// list twice, which does no harm because the caller just asks whether an ID is contained.
QList<int> ParseTileIds(const QString& text, int tileCount)
{
    QList<int> ids;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (!ok || id < 0 || id >= tileCount)
            throw UsageError{QStringLiteral("--disable %1: \"%2\" is not a tile ID of the library (0 to %3)")
                                 .arg(text, part)
                                 .arg(tileCount - 1)};
        ids.append(id);
    }
    return ids;
}

// --gap-color: exactly eight hex digits, alpha first.
std::optional<pc::TAlphaColor> GapColorOption(const Arguments& a)
{
    const auto colour = a.Value("--gap-color");
    if (!colour)
        return std::nullopt;
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    if (!hex.match(*colour).hasMatch())
        throw UsageError{QStringLiteral("--gap-color %1: expected 8 hex digits AARRGGBB").arg(*colour)};
    // Needs no success test: the pattern above has let through eight hex digits and nothing else,
    // and their largest value, FFFFFFFF, just fits 32 bits. "80FF0000" is red at half opacity.
    return pc::TAlphaColor(colour->toUInt(nullptr, 16));
}

// The matching choices of the command line, checked before any work is done.
pc::MatchSettings MatchingOptions(const Arguments& a)
{
    pc::MatchSettings m;
    // The named choice first, wherever it stands: the single options given beside it win.
    if (const auto preset = a.Value("--matching"); preset && !pc::ApplyMatchingPreset(*preset, m))
        throw UsageError{QStringLiteral("--matching %1: expected %2").arg(*preset, pc::MatchingPresetNames().join('|'))};
    if (const auto d = a.Value("--distance"); d && !pc::DistanceFromName(*d, m.Distance))
        throw UsageError{QStringLiteral("--distance %1: expected %2").arg(*d, pc::DistanceNames().join('|'))};
    if (const auto d = a.Value("--dither"); d && !pc::DiffusionFromName(*d, m.Dither))
        throw UsageError{QStringLiteral("--dither %1: expected %2").arg(*d, pc::DiffusionNames().join('|'))};
    m.Serpentine = m.Serpentine || a.Flag("--serpentine");
    if (const auto d = a.Value("--diffuse-in"); d && !pc::DiffusionSpaceFromName(*d, m.DiffuseIn))
        throw UsageError{
            QStringLiteral("--diffuse-in %1: expected %2").arg(*d, pc::DiffusionSpaceNames().join('|'))};
    m.Strength = a.Integer("--diffusion-strength", 0, 100).value_or(m.Strength);
    m.MaxColors = a.Integer("--max-colors", 1, pc::kMaxTiles).value_or(0);
    // The stock list is read once the libraries are known (it may name tiles by code).
    return m;
}

// The matching report: choices, cells, colour error and the tiles used with their counts, by ID.
void WriteMatchReport(const QString& fileName, const pc::Workspace& ws)
{
    const pc::MatchSettings& m = ws.Matching;
    const pc::ColourError& e = ws.LastMatch.Error;
    QJsonArray tiles;
    for (int t = 0; t < pc::UsedTileCount(ws.WorkingLib); ++t)
        if (ws.WorkingLib.Tiles[t].UseCount > 0)
            tiles.append(QJsonObject{{"id", t}, {"count", ws.WorkingLib.Tiles[t].UseCount}});
    auto twoDecimals = [](double v) { return std::round(v * 100) / 100; };
    const pc::BlurredError b = pc::MeasureBlurredError(*ws.RenderState, ws.WorkingLib);
    QJsonObject o{{"distance", pc::DistanceName(m.Distance)}, {"dither", pc::DiffusionName(m.Dither)},
                  {"serpentine", m.Serpentine},            {"cells", qint64(e.Cells)},
                  {"mean_de2000", twoDecimals(e.Mean)},     {"p95_de2000", twoDecimals(e.P95)},
                  {"diffuse_in", pc::DiffusionSpaceName(m.DiffuseIn)}, {"diffusion_strength", m.Strength},
                  {"blur1_de2000", twoDecimals(b.Lab)},     {"blur_linear_de2000", twoDecimals(b.Linear)},
                  {"tiles", tiles}};
    if (const QString preset = pc::MatchingPresetOf(m); !preset.isEmpty())
        o.insert("matching", preset);
    WriteOutputFile(fileName, [&](const QString& path) {
        return pc::WriteFileAtomic(path, QJsonDocument(o).toJson(QJsonDocument::Indented));
    });
}

// Refuses a --project name that the save could not carry through, before
// any work is done: a save that fails half-way through its renames leaves
// its commit record behind, and one that writes into a folder named as the
// project would mix the project's files with the folder's.
void CheckProjectName(const QString& project)
{
    // Does not return, so each test below can count on the ones before it having passed.
    auto refuse = [&](const QString& why) {
        throw UsageError{QStringLiteral("--project %1: %2").arg(project, why)};
    };
    if (HasRawBytes(project))
        refuse(QStringLiteral("the name is not UTF-8 text; the project's library records its folder as text"));
    if (QDir(project).isRoot())
        refuse(QStringLiteral("is the root folder; give the project's file name in a folder of its own, e.g. "
                              "\"%1\"")
                   .arg(QDir::toNativeSeparators(
                       QDir::home().filePath(QStringLiteral("Documents/Pebblecraft2022/Projects/mosaic/mosaic.fmp")))));
    // Tested before the name is taken apart, because QFileInfo gives an empty file name for a path
    // that ends with a slash.
    if (project.endsWith(QLatin1Char('/')))
        refuse(QStringLiteral("ends with \"/\", so it names a folder; give the project's file name, "
                              "e.g. \"%1\"")
                   .arg(pc::JoinPath(project, QStringLiteral("mosaic.fmp"))));
    const QFileInfo fi(project);
    if (fi.isDir())
        refuse(QStringLiteral("is a folder; give the project's file name, e.g. \"%1\"")
                   .arg(pc::JoinPath(project, fi.fileName() + QStringLiteral(".fmp"))));
    // A name that does not exist yet passes, as does an ordinary file, which the save may replace.
    // A device or a pipe is refused.
    if (fi.exists() && !fi.isFile())
        refuse(QStringLiteral("is not a regular file, so it cannot be replaced by a project"));
    // The save writes the project, its options file (named after it), the
    // library's files and short temporaries: the options file is the longest.
    for (const QString& name : {fi.fileName(), fi.completeBaseName() + QStringLiteral(".options.json")}) {
        // The limit is in bytes of the encoded name, not in characters, and an accented letter can
        // take two. For "mosaic.fmp" the two names tested are "mosaic.fmp" with 10 bytes and
        // "mosaic.options.json" with 19.
        const qsizetype bytes = QFile::encodeName(name).size();
        if (bytes > pc::kMaxFileNameBytes)
            refuse(QStringLiteral("the name is too long: the save would write \"%1\", a name of %2 bytes, and a "
                                  "file name holds at most %3")
                       .arg(name)
                       .arg(bytes)
                       .arg(pc::kMaxFileNameBytes));
    }
}

// The size whole cells made, when it is not the size asked for.
QString SizeMadeText(const pc::TMosaicProject& p)
{
    if (pc::SizeMadeLine(p).isEmpty())
        return QString();
    const QString unit = pc::SizeUnitName(p.SizeUnit);
    return QStringLiteral("size: %1 x %2 %3 made (%4 x %5 whole tiles) for the %6 x %7 %3 asked for")
        .arg(pc::FormatFixed2(p.RealWidth), pc::FormatFixed2(p.RealHeight), unit)
        .arg(p.Cols)
        .arg(p.Rows)
        .arg(pc::FormatFixed2(p.Width), pc::FormatFixed2(p.Height));
}

// The outputs a flowing mosaic does not have, refused before any work is
// done; what names the mosaic ("--layout flowing", a project).
void RefuseWhatFlowingCannotWrite(const Arguments& a, const QString& what)
{
    if (a.Has(QStringLiteral("--grid-csv")))
        throw UsageError{QStringLiteral("--grid-csv cannot be used with %1: it has no grid; --tiles-csv lists its tiles")
                             .arg(what)};
}

// --layout: whether the mosaic is flowing. What the flowing layout cannot
// give yet is refused before any work is done, and so are its own options
// without it.
bool FlowingLayoutOption(const Arguments& a)
{
    const QString layout = a.Value("--layout").value_or(QStringLiteral("grid"));
    if (layout != QLatin1String("grid") && layout != QLatin1String("flowing"))
        throw UsageError{QStringLiteral("--layout %1: expected grid|flowing").arg(layout)};
    const bool flowing = layout == QLatin1String("flowing");
    if (!flowing) {
        for (const char* option : {"--flow-detail", "--tiles-csv"})
            if (a.Has(QString::fromLatin1(option)))
                throw UsageError{QStringLiteral("%1 needs --layout flowing").arg(QString::fromLatin1(option))};
        return false;
    }
    RefuseWhatFlowingCannotWrite(a, QStringLiteral("--layout flowing"));
    for (const char* option : {"--disable", "--pattern", "--serpentine", "--diffuse-in", "--diffusion-strength",
                               "--matching"})
        if (a.Has(QString::fromLatin1(option)))
            throw UsageError{QStringLiteral("%1 cannot be used with --layout flowing yet").arg(QString::fromLatin1(option))};
    if (const auto d = a.Value("--dither"); d && *d != pc::DiffusionName(pc::Diffusion::FloydSteinberg) &&
                                            *d != pc::DiffusionName(pc::Diffusion::None))
        throw UsageError{QStringLiteral("--dither %1: a flowing mosaic spreads the error over each tile's neighbours "
                                        "(floyd-steinberg) or not at all (none)")
                             .arg(*d)};
    a.Integer("--flow-detail", 0, 100);
    return true;
}

// The report of a flowing mosaic: the matching choices, the layout's figures,
// the colour error and the tiles used with their counts, by ID.
void WriteFlowingReport(const QString& fileName, const pc::Workspace& ws, const pc::FlowingMosaic& mosaic)
{
    const pc::MatchSettings& m = ws.Matching;
    const pc::ColourError& e = ws.LastMatch.Error;
    const pc::LayoutFigures fig = pc::MeasureLayout(mosaic.Layout);
    QJsonArray used;
    for (int t = 0; t < pc::UsedTileCount(ws.WorkingLib); ++t)
        if (ws.WorkingLib.Tiles[t].UseCount > 0)
            used.append(QJsonObject{{"id", t}, {"count", ws.WorkingLib.Tiles[t].UseCount}});
    auto round = [](double v, double steps) { return std::round(v * steps) / steps; };
    const QJsonObject o{{"layout", "flowing"},
                        {"distance", pc::DistanceName(m.Distance)},
                        {"dither", pc::DiffusionName(m.Dither)},
                        {"tiles", qint64(mosaic.Layout.Tiles.size())},
                        {"coverage", round(fig.Coverage, 10000)},
                        {"min_gap_mm", round(fig.MinGap, 1000)},
                        {"edge_alignment", round(fig.EdgeAlignment, 10000)},
                        {"mean_de2000", round(e.Mean, 100)},
                        {"p95_de2000", round(e.P95, 100)},
                        {"used", used}};
    WriteOutputFile(fileName, [&](const QString& path) {
        return pc::WriteFileAtomic(path, QJsonDocument(o).toJson(QJsonDocument::Indented));
    });
}

// The tiles a colour budget chose, when there was one.
void PrintBudgetTiles(const pc::MatchReport& match)
{
    if (match.BudgetTiles.isEmpty())
        return;
    QStringList ids;
    for (int t : match.BudgetTiles)
        ids << QString::number(t);
    std::fprintf(stderr, "colour budget: %d tiles chosen: %s\n", int(match.BudgetTiles.size()),
                 qPrintable(ids.join(QStringLiteral(", "))));
}

// --project: the mosaic saved with its side files. Another project's library
// and pictures in that folder are never replaced without asking, and a
// command line cannot ask: a folder of its own is suggested instead.
void SaveProjectOption(CommandSession& run, const Arguments& a)
{
    const auto project = a.Value("--project");
    if (!project)
        return;
    const pc::Status saved = run.Outcome(run.session().StartSaveProject(*project, false));
    if (saved.code() == pc::Status::Code::FolderInUse) {
        const QStringList others = pc::OtherProjectFiles(*project);
        if (others.isEmpty())
            throw Failure{QStringLiteral("Not saved: the folder of \"%1\" is a tile library folder whose library "
                                         "would be replaced; save as \"%2\" instead")
                              .arg(*project, pc::ProjectSubFolderFile(*project))};
        throw Failure{QStringLiteral("Not saved: the folder of \"%1\" holds another project (%2) whose tile "
                                     "library and pictures would be replaced; save as \"%3\" instead")
                          .arg(*project, others.join(QStringLiteral(", ")), pc::ProjectSubFolderFile(*project))};
    }
    if (!saved)
        throw Failure{saved.message()};
}

// The outputs of a flowing mosaic, made or opened: the report, the picture
// (with the tiles' keys for --ids), the brief and quote, the cartoon, the
// sheets, the workbook, the parts and order lists, all counting the tiles
// laid, and the tiles.
void WriteFlowingOutputs(CommandSession& run, const Arguments& a)
{
    const pc::FlowingMosaic& mosaic = *run.session().LastFlowingMosaic();
    pc::Workspace& ws = run.ws();
    if (const auto report = a.Value("--report"))
        WriteFlowingReport(*report, ws, mosaic);
    const pc::TMosaicProject& project = ws.CurrentProject();
    const pc::PlanChoices choices = PlanChoicesFor(a, &ws);
    const pc::PartsList parts = pc::MakeFlowingPartsList(mosaic, ws.WorkingLib, choices);
    if (a.Flag("--ids")) {
        // The slot numbers, or what --ids slot|code|key chose for the plans.
        const std::vector<QString>* keys = choices.Ids ? &parts.Keys.Keys : nullptr;
        if (const pc::Status s = pc::DrawFlowingMosaicAsID(mosaic, ws.WorkingLib, keys, project.PictureWidth,
                                                          project.PictureHeight, project.GapColor, ws.MosaicPicture);
            !s)
            throw Failure{s.message()};
    }
    WriteOutputFile(*a.Value("-o"),
                    [&](const QString& path) { return run.Outcome(run.session().StartExportPicture(path)); });
    const qint64 laid = qint64(mosaic.Layout.Tiles.size());
    const QStringList orderLines = a.Flag("--order-list") ? pc::OrderListLines(parts) : QStringList();
    if (const auto brief = a.Value("--brief"))
        WriteLines(*brief, pc::WriteProjectBrief(project, ws.WorkingLib, &ws.WorkingParts, laid) + orderLines);
    if (const auto quote = a.Value("--quote"))
        WriteLines(*quote, pc::WritePackageQuote(project, ws.WorkingLib, &ws.WorkingParts, laid) + orderLines);
    // The plans show the photographs' thumbnail made with the mosaic.
    const pc::FlowingPlanInputs in{mosaic, project, ws.WorkingLib, ws.PickerMap, ws.MosaicThumbnail, choices};
    if (const auto dir = a.Value("--workplan")) {
        const WorkplanChoice c = WorkplanOptions(a);
        const pc::FlowingLayoutSettings& f = mosaic.Layout.Settings;
        pc::FlowingSheetSettings sheets;
        sheets.PitchesAcross = int(pc::RoundHalfEven(c.Cols));
        sheets.PitchesDown = int(pc::RoundHalfEven(c.Rows));
        sheets.FontSize = c.FontSize;
        sheets.PixelsPerUnit = 48 / std::max(0.01, std::min(f.TileWidth, f.TileHeight)); // 48 pixels a tile
        const QString folder = OutputFolderPath(*dir);
        run.Run(run.session().Start(pc::Operation::WorkplanSheets, [&in, sheets, folder](pc::ProgressSink&) {
            return pc::SaveFlowingSheets(in, sheets, folder);
        }));
    }
    if (const auto pdf = a.Value("--pdf")) {
        const pc::PdfWorkplanOptions options = PdfOptions(a);
        pc::FlowingPdfLayout layout;
        if (pc::PlanFlowingPdf(in, options, layout))
            for (const QString& w : layout.Pages.Warnings)
                std::fprintf(stderr, "warning: %s\n", qPrintable(w));
        WriteOutputFile(*pdf, [&](const QString& file) {
            return run.Outcome(run.session().Start(pc::Operation::PlanExport, [&in, &options, file](pc::ProgressSink& progress) {
                return pc::SaveFlowingPdf(file, in, options, [&progress](int, int) { return !progress.Cancelled(); });
            }));
        });
    }
    if (const auto xlsx = a.Value("--xlsx"))
        WriteOutputFile(*xlsx, [&](const QString& file) {
            return pc::WriteFlowingSpreadsheet(file, mosaic, ws.WorkingLib, parts);
        });
    if (const auto csv = a.Value("--parts-csv"))
        WriteOutputFile(*csv, [&](const QString& file) { return pc::WriteFileAtomic(file, pc::PartsCsv(parts)); });
    if (const auto csv = a.Value("--order-csv"))
        WriteOutputFile(*csv, [&](const QString& file) { return pc::WriteFileAtomic(file, pc::OrderCsv(parts)); });
    if (const auto csv = a.Value("--tiles-csv"))
        WriteOutputFile(*csv, [&](const QString& file) { return pc::WriteFlowingTilesCsv(file, mosaic, ws.WorkingLib); });
}

// make --layout flowing, from the settings on: the mosaic, its picture, its
// tiles and its report.
int MakeFlowing(CommandSession& run, const Arguments& a, const pc::MakeMosaicSettings& settings)
{
    const int detail = a.Integer("--flow-detail", 0, 100).value_or(pc::kDefaultFlowDetail);
    run.Run(run.session().StartMakeFlowingMosaic(settings, detail));
    for (const QString& w : run.session().LastMakeResult().Warnings)
        std::fprintf(stderr, "%s\n", ForTerminal(w).constData());
    std::fprintf(stderr, "%d tiles laid\n", int(run.session().LastFlowingMosaic()->Layout.Tiles.size()));
    PrintBudgetTiles(run.ws().LastMatch);
    std::fprintf(stderr, "%s\n", qPrintable(pc::ColourErrorText(run.ws().LastMatch.Error)));
    SaveProjectOption(run, a);
    WriteFlowingOutputs(run, a);
    return 0;
}

int CommandMake(const QStringList& args)
{
    QStringList valueOptions = kOutputValueOptions;
    valueOptions << "--lib" << "--pattern" << "--width" << "--height" << "--gap" << "--gap-color" << "--brightness"
                 << "--contrast" << "--saturation" << "--exposure" << "--crop" << "--disable" << "--project"
                 << "--distance" << "--dither" << "--stock" << "--max-colors" << "--report" << "--diffuse-in"
                 << "--diffusion-strength" << "--matching" << "--layout" << "--flow-detail" << "--tiles-csv";
    Arguments a(args, valueOptions, QStringList(kOutputFlagOptions) << "--serpentine", kOutputFlagValues);
    const bool flowing = FlowingLayoutOption(a);
    if (a.Positional().size() != 1)
        throw UsageError{QStringLiteral("make takes one picture")};
    if (!a.Value("-o"))
        throw UsageError{QStringLiteral("make needs -o OUT")};
    CheckOutputName(*a.Value("-o"));
    PdfOptions(a);
    WorkplanOptions(a);
    CheckPlanOptions(a);
    const std::optional<pc::TAlphaColor> gapColor = GapColorOption(a);
    const pc::MatchSettings matching = MatchingOptions(a);
    if (const auto project = a.Value("--project"))
        CheckProjectName(*project);

    CommandSession run;
    run.ws().PictureOnDemand = !flowing && !NeedsWholePicture(a);
    pc::Workspace& ws = run.ws();
    StartWorkspace(ws);
    ws.ListTileLibs();

    // Libraries: one is loaded as the selected one; several are merged in the given order.
    QList<pc::TTileLibHeader> chosen;
    QStringList chosenFolders;
    const QStringList libs = a.Values("--lib");
    if (libs.isEmpty()) {
        const int def = pc::DefaultLibraryIndex({ws.LibraryList.get(), size_t(ws.LibraryCount())});
        if (def < 0)
            throw Failure{QStringLiteral("no tile library found in \"%1\" or \"%2\"")
                              .arg(ws.Folders.BuiltinTileLibFolder, ws.Folders.UserTileLibFolder)};
        chosen.append(ws.LibraryList[def]);
        chosenFolders.append(ws.ListedFolder(def));
    } else {
        for (const QString& name : libs) {
            const NamedLibrary lib = LibraryByName(ws, name);
            chosen.append(lib.Header);
            chosenFolders.append(lib.Folder);
        }
        // Tiles of another shape or size cannot share one working library.
        for (const pc::TTileLibHeader& h : chosen.mid(1))
            if (const pc::Status s = pc::CheckMerge(chosen.first(), h); !s)
                throw Failure{s.message()};
    }
    ws.SetListedLibraries(chosen, chosenFolders);
    pc::MakeMosaicSettings settings;
    if (chosen.size() == 1) {
        settings.Library.Selected = 0;
    } else {
        for (int i = 0; i < chosen.size(); ++i)
            settings.Library.Checked.append(i);
        settings.Library.Selected = 0;
    }

    std::memset(static_cast<void*>(&settings.Project), 0, sizeof settings.Project);
    settings.Project.Pattern = ChoosePattern(a.Value("--pattern"), chosenFolders.first());
    const float patternGap = settings.Project.Pattern.DefaultGap;
    // A flowing mosaic has no cell pattern: its size is what whole cells of
    // the plain grid make, its gap the library's pattern's.
    if (flowing)
        settings.Project.Pattern = pc::DefaultPattern();
    // Wider than the wizard's boxes allow (10000): the grid's own limit of
    // 1000 x 1000 cells is what bounds a mosaic made here.
    settings.Width = a.Number("--width", 0, 1000000).value_or(2000);
    settings.Height = a.Number("--height", 0, 1000000).value_or(1600);
    settings.Gap = a.Number("--gap", 0, 10).value_or(patternGap);
    if (gapColor)
        settings.GapColor = *gapColor;
    settings.Brightness = a.Integer("--brightness", -50, 50).value_or(0);
    settings.Contrast = a.Integer("--contrast", -50, 50).value_or(0);
    settings.Saturation = a.Integer("--saturation", 50, 200).value_or(100);
    settings.Exposure = a.Integer("--exposure", -100, 100).value_or(0);
    settings.Matching = matching;
    if (const auto stock = a.Value("--stock")) {
        // Tiles named by slot, by the code printed on them or by name: read
        // against the tiles of the chosen libraries.
        auto tiles = pc::MakeZeroed<pc::TTileLib>();
        if (const pc::Status s = pc::ChooseLibraryTiles({ws.LibraryList.get(), size_t(ws.LibraryCount())},
                                                        ws.LibraryFolders, settings.Library, *tiles);
            !s)
            throw Failure{s.message()};
        if (const pc::Status s = pc::ReadStockCsv(ReadablePath(*stock), *tiles, settings.Matching.Stock); !s)
            throw Failure{s.message()};
    }

    const QString picture = a.Positional().first();
    const QString readablePicture = ReadablePath(picture);
    if (const pc::Status s = pc::LoadImageFile(readablePicture, ws.SourcePicture); !s)
        throw Failure{s.message()};
    // The mosaic is still made: the picture may be good enough, and a user
    // who did not know can fetch the file again.
    if (!pc::JpegIsWhole(readablePicture))
        std::fprintf(stderr, "warning: the picture \"%s\" is cut short: its end is missing, so the rows past the "
                             "cut are grey\n",
                     ForTerminal(picture).constData());
    const QSizeF sourceSize = ws.SourcePicture.size();
    if (const auto crop = a.Value("--crop")) {
        const QStringList parts = crop->split(QLatin1Char(','));
        bool ok = parts.size() == 4;
        double v[4] = {0, 0, 0, 0};
        // "nan" and "inf" read as numbers, but no rectangle has such an edge.
        for (int i = 0; ok && i < 4; ++i) {
            v[i] = parts[i].trimmed().toDouble(&ok);
            ok = ok && std::isfinite(v[i]);
        }
        const QRectF r(v[0], v[1], v[2], v[3]);
        if (!ok || !(r.width() > 0) || !(r.height() > 0) || r.left() < 0 || r.top() < 0 ||
            r.right() > sourceSize.width() || r.bottom() > sourceSize.height())
            throw UsageError{QStringLiteral("--crop %1: expected L,T,W,H inside the %2 x %3 picture")
                                 .arg(*crop)
                                 .arg(sourceSize.width())
                                 .arg(sourceSize.height())};
        settings.Crop = r;
    } else {
        // The wizard's reset crop: the real mosaic's proportions, centred, 90 %.
        const pc::TMosaicProject p = pc::ProjectForSettings(settings, chosen.first());
        settings.Crop = pc::ResetCropRect(sourceSize.width(), sourceSize.height(), p.RealWidth, p.RealHeight);
    }

    if (flowing)
        return MakeFlowing(run, a, settings);
    run.Run(run.session().StartMakeMosaic(settings));
    for (const QString& w : run.session().LastMakeResult().Warnings)
        std::fprintf(stderr, "%s\n", ForTerminal(w).constData());

    if (const auto disable = a.Value("--disable")) {
        const QList<int> ids = ParseTileIds(*disable, pc::UsedTileCount(ws.WorkingLib));
        QList<pc::TileEnabledFlag> flags;
        for (int t = 0; t < pc::UsedTileCount(ws.WorkingLib); ++t)
            flags.append({t, !ids.contains(t)});
        run.Run(run.session().StartRenderAgain(flags));
    }
    CheckWorkplanFits(ws, a);
    const pc::MatchReport& match = ws.LastMatch;
    PrintBudgetTiles(match);
    std::fprintf(stderr, "%s\n", qPrintable(pc::ColourErrorText(match.Error)));
    if (const QString made = SizeMadeText(ws.CurrentProject()); !made.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(made));
    if (const auto report = a.Value("--report"))
        WriteMatchReport(*report, ws);
    SaveProjectOption(run, a);
    WriteOutputs(run, a);
    return 0;
}

// The project file given to open must be a file: the loader would otherwise
// name the library file it looks for beside it, not what is wrong.
void CheckProjectToOpen(const QString& given)
{
    // Holds the system's error number, or nothing when the name could be looked up. An empty
    // optional compares unequal to any number, so the ENOENT and ELOOP tests below need no test of
    // their own for it.
    const std::optional<int> error = StatError(given);
    if (!error && !IsFile(given))
        throw Failure{IsFolder(given) ? QStringLiteral("Cannot open \"%1\": it is a folder, not a project file").arg(given)
                                      : QStringLiteral("Cannot open \"%1\": it is not a regular file").arg(given)};
    if (error == ENOENT)
        throw Failure{QStringLiteral("Cannot open \"%1\": the file does not exist").arg(given)};
    if (error == ELOOP)
        throw Failure{QStringLiteral("Cannot open \"%1\": it is a link loop (%2)").arg(given, pc::SystemErrorText(ELOOP))};
    // Takes the remaining errors, for example a folder on the way that may not be searched, and
    // shows the system's own text for them.
    if (error)
        throw Failure{QStringLiteral("Cannot open \"%1\": %2").arg(given, pc::SystemErrorText(*error))};
}

int CommandOpen(const QStringList& args)
{
    Arguments a(args, QStringList(kOutputValueOptions) << "--report" << "--tiles-csv", kOutputFlagOptions,
                kOutputFlagValues);
    if (a.Positional().size() != 1)
        throw UsageError{QStringLiteral("open takes one project file")};
    if (!a.Value("-o"))
        throw UsageError{QStringLiteral("open needs -o OUT")};
    CheckOutputName(*a.Value("-o"));
    PdfOptions(a);
    WorkplanOptions(a);
    CheckPlanOptions(a);
    const QString given = a.Positional().first();
    CheckProjectToOpen(given);
    // A flowing project is drawn from its tiles, whole.
    QString real;
    if (!pc::ResolveProjectFile(given, real))
        real = given;
    const bool flowing = pc::FileExists(pc::FlowingTilesFileName(real));
    if (flowing)
        RefuseWhatFlowingCannotWrite(a, QStringLiteral("a flowing project"));
    else if (a.Has(QStringLiteral("--tiles-csv")))
        throw UsageError{QStringLiteral("--tiles-csv needs a flowing project")};
    CommandSession run;
    run.ws().PictureOnDemand = !flowing && !NeedsWholePicture(a);
    StartWorkspace(run.ws());
    {
        // Held for the load only: the outputs may go into the project's folder.
        const ProjectToOpen project(given);
        run.Run(run.session().StartLoadProject(project.path()));
    }
    for (const QString& w : run.session().LastLoadReport().Warnings)
        std::fprintf(stderr, "%s\n", ForTerminal(w).constData());
    if (run.session().LastFlowingMosaic()) {
        WriteFlowingOutputs(run, a);
        return 0;
    }
    CheckWorkplanFits(run.ws(), a);
    if (const auto report = a.Value("--report"))
        WriteMatchReport(*report, run.ws());
    WriteOutputs(run, a);
    return 0;
}

} // namespace

int Run(const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError{QStringLiteral("no command given")};
    // Help and version are recognised only as the first word. "make --help" goes to CommandMake,
    // whose parser refuses --help as an unknown option.
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        std::fprintf(stdout, "%s", qPrintable(UsageText()));
        return 0;
    }
    if (command == QLatin1String("--version")) {
        std::fprintf(stdout, "pebblecraft-cli %s\n", pc::kVersion);
        return 0;
    }
    if (command == QLatin1String("libs"))
        return CommandLibs(rest);
    if (command == QLatin1String("info"))
        return CommandInfo(rest);
    if (command == QLatin1String("make"))
        return CommandMake(rest);
    if (command == QLatin1String("open"))
        return CommandOpen(rest);
    if (command == QLatin1String("build-lib"))
        return CommandBuildLib(rest);
    throw UsageError{QStringLiteral("unknown command \"%1\"").arg(command)};
}

} // namespace pccli
