#include "commands.h"

#include "arguments.h"
#include "build_info.h"
#include "common/file_io.h"
#include "common/rounding.h"
#include "engine/crop.h"
#include "engine/drawing.h"
#include "engine/pipeline.h"
#include "engine/project_file.h"
#include "engine/workspace.h"
#include "outputs/brief.h"
#include "outputs/workplan.h"
#include "patterns/pattern.h"
#include "tilelib/library_save.h"
#include "tilelib/tilelib.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QStandardPaths>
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
        "  --ids                write the ID drawing instead of the photo drawing\n"
        "  --project FILE.fmp   also save the project and its side files\n"
        "  --brief FILE         the project brief lines ('-' = standard output)\n"
        "  --quote FILE         the package quote lines ('-' = standard output)\n"
        "  --workplan DIR       workplan sheets and cover map\n"
        "  --sheet CxR          cells per sheet (default 30x30)   --font-size N (default 12)\n"
        "  --no-fill  --no-extra-info\n"
        "pebblecraft-cli open FILE.fmp -o OUT [--ids] [--brief F] [--quote F] [--workplan DIR ...]\n"
        "    load a saved project as the desktop program does, then write the same outputs\n"
        "pebblecraft-cli build-lib FOLDER --name NAME [--shape CODE] [--unit mm|inch|pixel]\n"
        "        [--tile WxH] [--cell WxH] [--cell2 WxH] [--cost-raw X] [--cost-finish X] [--weight X]\n"
        "        [--brand T] [--material T] [--maker T] [--ship-to T] [--moq T] [--link T] [--note T]\n"
        "        SAMPLE...\n"
        "    build a library folder from sample pictures as the library editor's Save does\n"
        "pebblecraft-cli --help\n"
        "pebblecraft-cli --version\n");
}

namespace {

void Print(const QString& line) { std::fprintf(stdout, "%s\n", qPrintable(line)); }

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
    for (const QString& line : ws.ListTileLibs())
        Print(line);
    return 0;
}

// A library named on the command line: an existing library folder, or a
// listed library by name, by folder name or by its list text.
int ResolveLibrary(pc::Workspace& ws, const QString& name)
{
    const int n = ws.LibraryCount();
    const QFileInfo fi(name);
    if (fi.isDir() && pc::TileLibExists(name)) {
        const QString wanted = QDir(name).canonicalPath();
        for (int i = 0; i < n; ++i)
            if (QDir(ws.LibraryList[i].Folder.ToQString()).canonicalPath() == wanted)
                return i;
        return -2; // a library folder outside the two roots
    }
    for (int i = 0; i < n; ++i)
        if (ws.LibraryList[i].LibName.ToQString() == name)
            return i;
    for (int i = 0; i < n; ++i)
        if (QDir(ws.LibraryList[i].Folder.ToQString()).dirName() == name)
            return i;
    throw Failure{QStringLiteral("no tile library named \"%1\" (see pebblecraft-cli libs)").arg(name)};
}

// The header of a library given by name or folder.
pc::TTileLibHeader LibraryHeader(pc::Workspace& ws, const QString& name)
{
    const int i = ResolveLibrary(ws, name);
    if (i >= 0)
        return ws.LibraryList[i];
    pc::TTileLibHeader h;
    QString error;
    if (!pc::ReadTileLibHeader(pc::TileLibFileName(name), h, &error))
        throw Failure{error};
    return h;
}

int CommandInfo(const QStringList& args)
{
    Arguments a(args, {}, {});
    if (a.Positional().size() != 1)
        throw UsageError{QStringLiteral("info takes one library")};
    pc::Workspace ws;
    StartWorkspace(ws);
    ws.ListTileLibs();
    for (const QString& line : pc::TileLibInfo(LibraryHeader(ws, a.Positional().first())))
        Print(line);
    return 0;
}

// Progress texts on standard error: one live line on a terminal, else one line each.
class ConsoleProgress : public pc::ProgressSink {
public:
    ConsoleProgress() : live_(isatty(fileno(stderr))) {}
    ~ConsoleProgress() override
    {
        if (live_ && dirty_)
            std::fprintf(stderr, "\n");
    }
    void ReportProgress(const QString& text, double value) override
    {
        Show(QStringLiteral("%1 (%2%)").arg(text).arg(int(value)));
    }
    void ProgressText(const QString& text) override
    {
        // The per-tile texts of a library build would flood a log: show them live only.
        if (live_ || text != last_)
            Show(text);
    }

private:
    void Show(const QString& text)
    {
        last_ = text;
        if (live_) {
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

int ShapeCode(const QString& text)
{
    bool ok = false;
    const int code = text.toInt(&ok);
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

int UnitCode(const QString& text)
{
    for (int u = 0; u <= 2; ++u)
        if (pc::SizeUnitName(u) == text)
            return u;
    throw UsageError{QStringLiteral("--unit %1: expected mm, inch or pixel").arg(text)};
}

int CommandBuildLib(const QStringList& args)
{
    const QStringList textOptions = {"--name", "--brand", "--material", "--maker", "--ship-to", "--moq", "--link",
                                     "--note"};
    QStringList valueOptions = textOptions;
    valueOptions << "--shape" << "--unit" << "--tile" << "--cell" << "--cell2" << "--cost-raw" << "--cost-finish"
                 << "--weight";
    Arguments a(args, valueOptions, {});
    if (a.Positional().size() < 2)
        throw UsageError{QStringLiteral("build-lib needs a folder and at least one sample picture")};
    const auto name = a.Value("--name");
    if (!name)
        throw UsageError{QStringLiteral("build-lib needs --name")};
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
    const auto cell = a.Pair("--cell", 0, 80).value_or(std::make_pair(32.0, 32.0));
    const auto cell2 = a.Pair("--cell2", 0, 80).value_or(std::make_pair(16.0, 16.0));
    h.TileWidth = float(tile.first);
    h.TileHeight = float(tile.second);
    h.CellWidthPx = int32_t(pc::RoundHalfEven(cell.first));
    h.CellHeightPx = int32_t(pc::RoundHalfEven(cell.second));
    h.CellWidthPx2 = int32_t(pc::RoundHalfEven(cell2.first));
    h.CellHeightPx2 = int32_t(pc::RoundHalfEven(cell2.second));
    if (h.CellWidthPx < 1 || h.CellHeightPx < 1)
        throw UsageError{QStringLiteral("--cell %1: the cell pixel size must be at least 1 x 1")
                             .arg(a.Value("--cell").value_or(QString()))};
    h.CostRaw = float(a.Number("--cost-raw", 0, 100).value_or(0));
    h.CostFinish = float(a.Number("--cost-finish", 0, 100).value_or(0));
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
    for (const QString& s : samples) {
        const QFileInfo fi(s);
        if (!fi.isFile())
            throw Failure{QStringLiteral("Cannot open \"%1\": the file does not exist").arg(s)};
        rows.append({fi.completeBaseName(), fi.absoluteFilePath(), QString()});
    }
    QImage sourceMap, fastMap, pickerMap;
    ConsoleProgress progress;
    QString error;
    if (!pc::BuildAndSaveTileLib(*lib, rows, folder, sourceMap, fastMap, pickerMap, progress, &error))
        throw Failure{error};
    return 0;
}

// ---------------------------------------------------------------- make and open

const QStringList kOutputValueOptions = {"-o", "--brief", "--quote", "--workplan", "--sheet", "--font-size"};
const QStringList kOutputFlagOptions = {"--ids", "--no-fill", "--no-extra-info"};

void WriteLines(const QString& target, const QStringList& lines)
{
    QByteArray text;
    for (const QString& l : lines)
        text += l.toUtf8() + '\n';
    if (target == QLatin1String("-")) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return;
    }
    QString error;
    if (!pc::WriteFileAtomic(target, text, &error))
        throw Failure{error};
}

void CheckOutputName(const QString& out)
{
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (suffix != "png" && suffix != "jpg" && suffix != "jpeg" && suffix != "bmp")
        throw UsageError{QStringLiteral("-o %1: the file name must end in .png, .jpg or .bmp").arg(out)};
}

// The outputs both make and open write: the picture, brief, quote and workplan.
void WriteOutputs(pc::Workspace& ws, const Arguments& a)
{
    const pc::TMosaicProject& project = ws.CurrentProject();
    QString error;
    if (a.Flag("--ids")) {
        pc::DrawMosaicAsID(ws, project);
    }
    if (!pc::SaveImageAtomic(ws.MosaicPicture, *a.Value("-o"), &error))
        throw Failure{error};
    if (const auto brief = a.Value("--brief"))
        WriteLines(*brief, pc::WriteProjectBrief(project, ws.WorkingLib));
    if (const auto quote = a.Value("--quote"))
        WriteLines(*quote, pc::WritePackageQuote(project, ws.WorkingLib));
    if (const auto dir = a.Value("--workplan")) {
        const auto sheet = a.Pair("--sheet", 1, 1000).value_or(std::make_pair(30.0, 30.0));
        const double fontSize = a.Number("--font-size", 1, 200).value_or(12);
        if (a.Flag("--ids")) // the sheets show the photo tiles' thumbnail, not the numbered drawing
            pc::DrawMosaicAsPhoto(ws, project);
        pc::RefreshMosaicThumbnail(ws);
        const pc::WorkplanInputs in{*ws.RenderState, project, ws.WorkingLib, ws.PickerMap, ws.MosaicThumbnail};
        const pc::TWorkplanSettings settings = pc::MakeWorkplanSettings(
            in, sheet.first, sheet.second, fontSize, !a.Flag("--no-fill"), !a.Flag("--no-extra-info"));
        if (!QDir().mkpath(*dir))
            throw Failure{QStringLiteral("Cannot create the folder \"%1\"").arg(*dir)};
        if (!pc::GenerateSheets(in, settings, *dir, nullptr, {}, &error))
            throw Failure{error};
    }
}

// A pattern given on the command line: a path, or a file name in the library's folder.
pc::TPatternRec ChoosePattern(const std::optional<QString>& given, const QString& libFolder)
{
    pc::TPatternRec pattern = pc::DefaultPattern();
    QString error;
    if (!given) {
        QStringList names, paths;
        pc::ListPatterns(libFolder, names, paths);
        const int i = pc::FindDefaultPattern(names);
        if (i >= 0 && !pc::LoadPattern(paths[i], pattern, &error))
            throw Failure{error};
        return pattern;
    }
    QString path = *given;
    if (!QFileInfo(path).isFile())
        path = pc::JoinPath(libFolder, *given);
    if (!QFileInfo(path).isFile())
        throw Failure{QStringLiteral("no pattern \"%1\": neither a file nor a pattern of the library").arg(*given)};
    if (!pc::LoadPattern(path, pattern, &error))
        throw Failure{error};
    return pattern;
}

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

int CommandMake(const QStringList& args)
{
    QStringList valueOptions = kOutputValueOptions;
    valueOptions << "--lib" << "--pattern" << "--width" << "--height" << "--gap" << "--gap-color" << "--brightness"
                 << "--contrast" << "--saturation" << "--exposure" << "--crop" << "--disable" << "--project";
    Arguments a(args, valueOptions, kOutputFlagOptions);
    if (a.Positional().size() != 1)
        throw UsageError{QStringLiteral("make takes one picture")};
    if (!a.Value("-o"))
        throw UsageError{QStringLiteral("make needs -o OUT")};
    CheckOutputName(*a.Value("-o"));

    pc::Workspace ws;
    StartWorkspace(ws);
    ws.ListTileLibs();

    // Libraries: one is loaded as the selected one; several are merged in the given order.
    QList<pc::TTileLibHeader> chosen;
    const QStringList libs = a.Values("--lib");
    if (libs.isEmpty()) {
        int def = -1;
        for (int i = 0; i < ws.LibraryCount(); ++i)
            if (ws.LibraryList[i].LibName.ToQString() == QLatin1String("demo10"))
                def = i;
        if (def < 0 && ws.LibraryCount() > 0)
            def = 0;
        if (def < 0)
            throw Failure{QStringLiteral("no tile library found in \"%1\" or \"%2\"")
                              .arg(ws.Folders.BuiltinTileLibFolder, ws.Folders.UserTileLibFolder)};
        chosen.append(ws.LibraryList[def]);
    } else {
        for (const QString& name : libs)
            chosen.append(LibraryHeader(ws, name));
    }
    ws.SetListedLibraries(chosen);
    pc::MakeMosaicSettings settings;
    if (chosen.size() == 1) {
        settings.Library.Selected = 0;
    } else {
        for (int i = 0; i < chosen.size(); ++i)
            settings.Library.Checked.append(i);
        settings.Library.Selected = 0;
    }

    std::memset(static_cast<void*>(&settings.Project), 0, sizeof settings.Project);
    settings.Project.Pattern = ChoosePattern(a.Value("--pattern"), chosen.first().Folder.ToQString());
    // Wider than the wizard's boxes allow (10000): the grid's own limit of
    // 1000 x 1000 cells is what bounds a mosaic made here.
    settings.Width = a.Number("--width", 0, 1000000).value_or(2000);
    settings.Height = a.Number("--height", 0, 1000000).value_or(1600);
    settings.Gap = a.Number("--gap", 0, 10).value_or(settings.Project.Pattern.DefaultGap);
    if (const auto colour = a.Value("--gap-color")) {
        bool ok = false;
        const uint v = colour->toUInt(&ok, 16);
        if (!ok || colour->size() != 8)
            throw UsageError{QStringLiteral("--gap-color %1: expected 8 hex digits AARRGGBB").arg(*colour)};
        settings.GapColor = v;
    }
    settings.Brightness = a.Integer("--brightness", -50, 50).value_or(0);
    settings.Contrast = a.Integer("--contrast", -50, 50).value_or(0);
    settings.Saturation = a.Integer("--saturation", 50, 200).value_or(100);
    settings.Exposure = a.Integer("--exposure", -100, 100).value_or(0);

    QString error;
    const QString picture = a.Positional().first();
    if (!pc::LoadImageFile(picture, ws.SourcePicture, &error))
        throw Failure{error};
    const QSizeF sourceSize = ws.SourcePicture.size();
    if (const auto crop = a.Value("--crop")) {
        const QStringList parts = crop->split(QLatin1Char(','));
        bool ok = parts.size() == 4;
        double v[4] = {0, 0, 0, 0};
        for (int i = 0; ok && i < 4; ++i)
            v[i] = parts[i].trimmed().toDouble(&ok);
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

    ConsoleProgress progress;
    pc::MakeMosaicResult result;
    if (!pc::MakeMosaic(ws, settings, progress, &result, &error))
        throw Failure{error};
    for (const QString& w : result.Warnings)
        std::fprintf(stderr, "%s\n", qPrintable(w));

    if (const auto disable = a.Value("--disable")) {
        const QList<int> ids = ParseTileIds(*disable, pc::UsedTileCount(ws.WorkingLib));
        QList<pc::TileEnabledFlag> flags;
        for (int t = 0; t < pc::UsedTileCount(ws.WorkingLib); ++t)
            flags.append({t, !ids.contains(t)});
        if (!pc::RenderAgain(ws, flags, &error))
            throw Failure{error};
    }
    if (const auto project = a.Value("--project")) {
        // Another project's library and pictures in that folder are never replaced without asking,
        // and a command line cannot ask: suggest a folder of its own instead.
        switch (pc::SaveProjectFolder(ws, *project, false, &error)) {
        case pc::SaveProjectResult::Saved:
            break;
        case pc::SaveProjectResult::FolderInUse:
            throw Failure{QStringLiteral("Not saved: the folder of \"%1\" holds another project (%2) whose tile "
                                         "library and pictures would be replaced; save as \"%3\" instead")
                              .arg(*project, pc::OtherProjectFiles(*project).join(QStringLiteral(", ")),
                                   pc::ProjectSubFolderFile(*project))};
        case pc::SaveProjectResult::Failed:
            throw Failure{error};
        }
    }
    WriteOutputs(ws, a);
    return 0;
}

int CommandOpen(const QStringList& args)
{
    Arguments a(args, kOutputValueOptions, kOutputFlagOptions);
    if (a.Positional().size() != 1)
        throw UsageError{QStringLiteral("open takes one project file")};
    if (!a.Value("-o"))
        throw UsageError{QStringLiteral("open needs -o OUT")};
    CheckOutputName(*a.Value("-o"));
    pc::Workspace ws;
    StartWorkspace(ws);
    ConsoleProgress progress;
    pc::ProjectLoadReport report;
    QString error;
    if (!pc::LoadProjectFolder(ws, a.Positional().first(), &report, progress, &error))
        throw Failure{error};
    for (const QString& w : report.Warnings)
        std::fprintf(stderr, "%s\n", qPrintable(w));
    WriteOutputs(ws, a);
    return 0;
}

} // namespace

int Run(const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError{QStringLiteral("no command given")};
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
