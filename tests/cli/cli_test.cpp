// End-to-end tests of pebblecraft-cli: they run the built program as a user
// would and check its output, exit status and the files it writes.

#include "test_support.h"

#include "build_info.h"
#include "common/file_io.h"
#include "engine/render_state.h"
#include "tilelib/tile_names.h"
#include "tilelib/tilelib.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <memory>
#include <gtest/gtest.h>

namespace {

struct CliResult {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

QString CliPath() { return QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/pebblecraft-cli"); }

CliResult RunProgram(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted()) << program.toStdString();
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
    CliResult r;
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.Err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

CliResult RunCli(const QStringList& args, int timeoutMs = 120000) { return RunProgram(CliPath(), args, timeoutMs); }

QString Samples(const QString& name) { return QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/resources/samples/") + name; }

} // namespace

TEST(Cli, ListsAndDescribesTheBuiltInLibraries)
{
    const CliResult libs = RunCli({"libs"});
    ASSERT_EQ(libs.ExitCode, 0) << libs.Err.toStdString();
    EXPECT_TRUE(libs.Out.split('\n').contains("demo10 : 10.00 x 10.00")) << libs.Out.toStdString();

    const CliResult info = RunCli({"info", "demo10"});
    ASSERT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    const QStringList lines = info.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[0], "-= demo10 =-");
    EXPECT_EQ(lines[3], "Shape: Square");
    EXPECT_EQ(lines[4], "Size: 10.00,10.00mm");
}

TEST(Cli, UsageAndFailureExitCodes)
{
    struct Case {
        QStringList Args;
        int Exit;
        QString ErrContains;
    };
    const Case cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"info"}, 2, "info takes one library"},
        {{"info", "no-such-library"}, 1, "no tile library named \"no-such-library\""},
        {{"build-lib", "/tmp/x", "--name", "a", "--tile", "3"}, 2, "needs a folder and at least one sample"},
        {{"build-lib", "/tmp/x", "--name", "a", "--cell", "90x3", "a.png"}, 2, "--cell 90x3"},
        {{"libs", "--bogus"}, 2, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.Args);
        EXPECT_EQ(r.ExitCode, c.Exit) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.contains(c.ErrContains)) << c.Args.join(' ').toStdString() << "\n" << r.Err.toStdString();
        if (c.Exit == 2)
            EXPECT_TRUE(r.Err.contains("usage:")) << c.Args.join(' ').toStdString();
        else
            EXPECT_EQ(r.Err.count('\n'), 1) << "one line on failure: " << r.Err.toStdString();
    }
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.contains("pebblecraft-cli make PICTURE -o OUT"));
}

TEST(Cli, BuildsALibraryFromSamplePictures)
{
    testsupport::TempFolder tmp;
    const QString folder = tmp.file("mylib");
    const CliResult r = RunCli({"build-lib", folder, "--name", "Photo tiles", "--shape", "10", "--tile", "12x12",
                                "--cell", "24x24", "--cost-raw", "12.5", Samples("chelsea.png"),
                                Samples("coffee.png"), Samples("rocket.png")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(pc::FileSize(pc::TileLibFileName(folder)), pc::kTileLibFileSize);
    for (const char* f : {"srcmap.bmp", "fastmap.bmp", "pickermap.bmp"})
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + f)) << f;

    const CliResult info = RunCli({"info", folder});
    ASSERT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    const QStringList lines = info.Out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines[0], "-= Photo tiles =-");
    EXPECT_EQ(lines[2], "Colors: 3");
    EXPECT_EQ(lines[3], "Shape: Round");
    EXPECT_EQ(lines[10], "Cost of 1000 (Raw): 12.50 $");

    // A sample that cannot be read stops the build and writes nothing.
    const QString broken = tmp.file("broken.png");
    testsupport::writeAll(broken, QByteArray("not a picture"));
    const QString folder2 = tmp.file("lib2");
    const CliResult bad = RunCli({"build-lib", folder2, "--name", "x", Samples("coffee.png"), broken});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_TRUE(bad.Err.contains("broken.png")) << bad.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pc::TileLibFileName(folder2)));
}

TEST(Cli, MakesSavesAndReopensAMosaic)
{
    testsupport::TempFolder tmp;
    const QString out = tmp.file("cat.png");
    const QString fmp = tmp.file("proj/cat.fmp");
    const QString plan = tmp.file("plan");
    const CliResult r = RunCli({"make", Samples("chelsea.png"), "-o", out, "--width", "400", "--height", "300",
                                "--project", fmp, "--brief", tmp.file("brief.txt"), "--quote", "-", "--workplan",
                                plan, "--sheet", "20x15"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("Mosaic done, finalizing")) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("Total tile count = 972")) << r.Out.toStdString(); // 36 x 27 cells of 11 mm

    QImage made(out);
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made.size(), QSize(36 * 32, 27 * 32));
    EXPECT_EQ(pc::FileSize(fmp), pc::kProjectFileSize);
    for (const char* f : {"tilelib.dat", "srcmap.bmp", "fastmap.bmp", "pickermap.bmp", "Mosaic.JPG",
                          "Mainimage_org.JPG", "Mainimage_ready.bmp"})
        EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("proj/") + f))) << f;
    EXPECT_TRUE(testsupport::readAll(tmp.file("brief.txt")).startsWith("Mosaic size = "));

    // 36 x 27 cells in sheets of 20 x 15: 2 x 2 sheets and the cover map.
    QStringList sheets = QDir(plan).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(sheets, (QStringList{"Sheet_Covermap.jpg", "Sheet_X0 Y0.jpg", "Sheet_X0 Y1.jpg", "Sheet_X1 Y0.jpg",
                                   "Sheet_X1 Y1.jpg"}));

    // Reopening the project draws the same mosaic from its cells.
    const QString again = tmp.file("again.png");
    const CliResult o = RunCli({"open", fmp, "-o", again});
    ASSERT_EQ(o.ExitCode, 0) << o.Err.toStdString();
    EXPECT_EQ(QImage(again).convertToFormat(QImage::Format_ARGB32), made.convertToFormat(QImage::Format_ARGB32));

    // A second, different project is not saved over the first one's side files.
    const CliResult clash = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("c.png"), "--width", "200",
                                    "--height", "200", "--project", tmp.file("proj/coffee.fmp")});
    EXPECT_EQ(clash.ExitCode, 1);
    EXPECT_TRUE(clash.Err.contains("holds another project")) << clash.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("proj/coffee.fmp")));

    // Nor over a library folder, and it is called what it is.
    const QString libFolder = QDir(tmp.mkdir("lib")).absolutePath();
    ASSERT_TRUE(QFile::copy(tmp.file("proj/tilelib.dat"), pc::TileLibFileName(libFolder)));
    const CliResult intoLibrary = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("c.png"), "--width", "200",
                                          "--height", "200", "--project", libFolder + "/coffee.fmp"});
    EXPECT_EQ(intoLibrary.ExitCode, 1);
    EXPECT_TRUE(intoLibrary.Err.contains("is a tile library folder")) << intoLibrary.Err.toStdString();

    // A gap colour is eight hex digits, alpha first: "0x123456" would be a transparent gap.
    const CliResult gap = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("g.png"), "--gap-color", "0x123456"});
    EXPECT_EQ(gap.ExitCode, 2);
    EXPECT_TRUE(gap.Err.contains("--gap-color 0x123456")) << gap.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("g.png")));
}

TEST(Cli, AJpegExportOfTheSavedPictureIsTheProjectsMosaicJpegAndOtherwiseItsOwn)
{
    testsupport::TempFolder tmp;
    // A picture of several JPEG bands, so the export is the banded form.
    const QStringList size = {"--width", "2000", "--height", "1500"};
    const CliResult r = RunCli(QStringList{"make", Samples("chelsea.png"), "-o", tmp.file("x.jpg"), "--project",
                                           tmp.file("p/p.fmp")} + size);
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QByteArray saved = testsupport::readAll(tmp.file("p/Mosaic.JPG"));
    ASSERT_GT(saved.size(), 1000);
    EXPECT_EQ(testsupport::readAll(tmp.file("x.jpg")), saved);

    // The reopened project draws and encodes the same picture again.
    const CliResult o = RunCli({"open", tmp.file("p/p.fmp"), "-o", tmp.file("again.jpeg")});
    ASSERT_EQ(o.ExitCode, 0) << o.Err.toStdString();
    EXPECT_EQ(testsupport::readAll(tmp.file("again.jpeg")), saved);

    // With --ids the export is another picture than the one the project keeps;
    // that run holds the whole picture in memory, where the runs above drew
    // it band by band into their files, and its Mosaic.JPG is the same file.
    const CliResult ids = RunCli(QStringList{"make", Samples("chelsea.png"), "-o", tmp.file("ids.jpg"), "--ids",
                                             "--project", tmp.file("q/q.fmp")} + size);
    ASSERT_EQ(ids.ExitCode, 0) << ids.Err.toStdString();
    const QByteArray idsExport = testsupport::readAll(tmp.file("ids.jpg"));
    EXPECT_FALSE(idsExport.isEmpty());
    EXPECT_NE(idsExport, testsupport::readAll(tmp.file("q/Mosaic.JPG")));
    EXPECT_EQ(testsupport::readAll(tmp.file("q/Mosaic.JPG")), saved);
}

TEST(Cli, MergesLibrariesAndUsesABuiltLibrary)
{
    testsupport::TempFolder tmp;
    // A library built from the four sample photographs, then used on its own and merged with demo10.
    const QString lib = tmp.file("photolib");
    ASSERT_EQ(RunCli({"build-lib", lib, "--name", "Photo tiles", Samples("astronaut.png"), Samples("chelsea.png"),
                      Samples("coffee.png"), Samples("rocket.png")})
                  .ExitCode,
              0);
    const QString brief = tmp.file("brief.txt");
    const CliResult own = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("own.png"), "--lib", lib, "--width",
                                  "300", "--height", "200", "--brief", brief});
    ASSERT_EQ(own.ExitCode, 0) << own.Err.toStdString();
    EXPECT_TRUE(testsupport::readAll(brief).contains("Tile Lib = Photo tiles"));

    const CliResult merged = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("merged.png"), "--lib", "demo10",
                                     "--lib", lib, "--width", "300", "--height", "200", "--brief", brief});
    ASSERT_EQ(merged.ExitCode, 0) << merged.Err.toStdString();
    EXPECT_TRUE(testsupport::readAll(brief).contains("demo10")) << testsupport::readAll(brief).toStdString();

    // Switching tiles off: they are then unused.
    const CliResult off = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("off.png"), "--width", "300",
                                  "--height", "200", "--disable", "0,1,2,3,4", "--quote", tmp.file("q.txt")});
    ASSERT_EQ(off.ExitCode, 0) << off.Err.toStdString();
    // Every tile of demo10 off: nothing to match with, refused, nothing written.
    QStringList every;
    for (int t = 0; t < 127; ++t)
        every << QString::number(t);
    const CliResult allOff = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("alloff.png"), "--width", "300",
                                     "--height", "200", "--disable", every.join(',')});
    EXPECT_EQ(allOff.ExitCode, 1);
    EXPECT_TRUE(allOff.Err.contains("Every tile is switched off")) << allOff.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("alloff.png")));
    const CliResult badIds = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("x.png"), "--disable", "5000"});
    EXPECT_EQ(badIds.ExitCode, 2);
    EXPECT_TRUE(badIds.Err.contains("--disable 5000")) << badIds.Err.toStdString();

    // Hexagons of 15 x 17.3 mm cannot join squares of 10 x 10 mm: refused, nothing written.
    const QString garbled = tmp.file("garbled.png");
    const CliResult clash =
        RunCli({"make", Samples("coffee.png"), "-o", garbled, "--lib", "Honeycomb 15", "--lib", "demo10"});
    EXPECT_EQ(clash.ExitCode, 1);
    EXPECT_TRUE(clash.Err.contains("\"Honeycomb 15\" and \"demo10\" cannot be merged")) << clash.Err.toStdString();
    EXPECT_TRUE(clash.Err.contains("Hexagon and Square")) << clash.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(garbled));
}

TEST(Cli, WritesThePlansOnMakeAndOnOpen)
{
    testsupport::TempFolder tmp;
    const QString fmp = tmp.file("proj/cat.fmp");
    const CliResult made = RunCli({"make", Samples("chelsea.png"), "-o", tmp.file("cat.png"), "--width", "400",
                                   "--height", "300", "--project", fmp, "--pdf", tmp.file("fit.pdf"), "--sheet",
                                   "20x15", "--xlsx", tmp.file("made.xlsx"), "--parts-csv", tmp.file("parts.csv"),
                                   "--grid-csv", tmp.file("grid.csv")});
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    const CliResult opened =
        RunCli({"open", fmp, "-o", tmp.file("again.png"), "--pdf", tmp.file("real.pdf"), "--paper", "Letter",
                "--landscape", "--real-size", "--mirror", "--xlsx", tmp.file("opened.xlsx"), "--parts-csv",
                tmp.file("parts2.csv"), "--grid-csv", tmp.file("grid2.csv")});
    ASSERT_EQ(opened.ExitCode, 0) << opened.Err.toStdString();

    // 36 x 27 cells: the same grid and counts from the made and the reopened mosaic.
    const QByteArray grid = testsupport::readAll(tmp.file("grid.csv"));
    EXPECT_EQ(grid.count("\r\n"), 27);
    EXPECT_EQ(grid.left(grid.indexOf('\r')).count(',') + 1, 36);
    EXPECT_EQ(testsupport::readAll(tmp.file("grid2.csv")), grid);
    const QByteArray parts = testsupport::readAll(tmp.file("parts.csv"));
    EXPECT_EQ(testsupport::readAll(tmp.file("parts2.csv")), parts);
    int64_t sum = 0;
    for (const QByteArray& line : parts.split('\n').mid(1))
        if (!line.trimmed().isEmpty())
            sum += line.trimmed().split(',').last().toLongLong();
    EXPECT_EQ(sum, 36 * 27);
    for (const char* f : {"made.xlsx", "opened.xlsx"})
        EXPECT_TRUE(testsupport::readAll(tmp.file(f)).startsWith("PK")) << f;

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {tmp.file("fit.pdf")});
    ASSERT_TRUE(info.waitForFinished());
    const QString fit = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(fit.contains(QRegularExpression("Pages:\\s+6\\n"))) << fit.toStdString(); // cover, parts, 2 x 2
    EXPECT_TRUE(fit.contains("(A4)")) << fit.toStdString();
    info.start(QStringLiteral("pdfinfo"), {tmp.file("real.pdf")});
    ASSERT_TRUE(info.waitForFinished());
    const QString real = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(real.contains("792 x 612 pts")) << real.toStdString();

    const struct {
        QStringList Extra;
        QString Err;
        int Exit = 2;
    } refused[] = {{{"--pdf", tmp.file("x.pdf"), "--paper", "A5"}, "--paper A5"},
                   {{"--mirror"}, "--mirror needs --pdf"},
                   {{"--paper", "A3", "--xlsx", tmp.file("x.xlsx")}, "--paper needs --pdf"},
                   {{"--font-size", "10"}, "--font-size needs --workplan"},
                   {{"--no-fill", "--brief", tmp.file("b.txt")}, "--no-fill needs --workplan"},
                   {{"--sheet", "3x3"}, "--sheet needs --workplan DIR or --pdf"},
                   {{"--workplan", tmp.file("wp"), "--sheet", "0x0"}, "--sheet 0x0"},
                   {{"--workplan", tmp.file("wp"), "--sheet", "4x2"}, "--sheet 4x2: A sheet must hold at least"},
                   {{"--workplan", tmp.file("wp"), "--font-size", "0"}, "--font-size 0"},
                   // A legend one row high grows one tile column per tile: far too wide, refused at once.
                   {{"--workplan", tmp.file("wp"), "--sheet", "1x3", "--brief", tmp.file("b.txt")},
                    "Nothing written: The workplan pictures would be",
                    1}};
    for (const auto& c : refused) {
        const CliResult r = RunCli(QStringList{"open", fmp, "-o", tmp.file("x.png")} + c.Extra);
        EXPECT_EQ(r.ExitCode, c.Exit) << c.Extra.join(' ').toStdString();
        EXPECT_TRUE(r.Err.contains(c.Err)) << r.Err.toStdString();
        for (const char* f : {"x.png", "b.txt", "wp"})
            EXPECT_FALSE(QFileInfo::exists(tmp.file(f))) << f << " written before the refusal";
    }
}

TEST(Cli, AnOutputThatCannotBeWrittenFailsNamingIt)
{
    testsupport::TempFolder tmp;
    const QString fmp = tmp.file("proj/cup.fmp");
    const CliResult made = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("cup.png"), "--width", "200",
                                   "--height", "200", "--project", fmp});
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    // A file where a folder is needed: nothing can be written below it.
    const QString blocked = tmp.file("blocked");
    testsupport::writeAll(blocked, "a file, not a folder");
    const struct {
        QString Option;
        QString Name;
    } outputs[] = {{"-o", "x.png"},         {"-o", "x.jpg"},          {"-o", "x.bmp"},
                   {"--pdf", "x.pdf"},      {"--xlsx", "x.xlsx"},     {"--parts-csv", "x.csv"},
                   {"--grid-csv", "x.csv"}, {"--brief", "x.txt"},     {"--quote", "x.txt"},
                   {"--workplan", "x"}};
    for (const auto& o : outputs) {
        const QString target = blocked + "/" + o.Name;
        QStringList args{"open", fmp};
        if (o.Option != "-o")
            args << "-o" << tmp.file("fine.png");
        args << o.Option << target;
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.ExitCode, 1) << o.Option.toStdString() << "\n" << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(target)) << o.Option.toStdString() << "\n" << r.Err.toStdString();
    }
}

TEST(Cli, TileNamesTellTilesApart)
{
    // Every built-in library names each tile once.
    const QString root = QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/Data/Tilelibs");
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_GE(folders.size(), 4);
    for (const QString& folder : folders) {
        auto lib = std::make_unique<pc::TTileLib>();
        QString error;
        ASSERT_TRUE(pc::LoadTileLib(*lib, nullptr, nullptr, nullptr, pc::TileLibFileName(root + "/" + folder)).ToError(&error))
            << error.toStdString();
        EXPECT_GT(lib->TileCount, 0);
        EXPECT_EQ(pc::FindNameClashes(pc::TileNames(*lib)).size(), 0) << folder.toStdString();
    }

    // A library built with two tiles of one name is saved, with a warning.
    testsupport::TempFolder tmp;
    QDir().mkpath(tmp.file("a"));
    QDir().mkpath(tmp.file("b"));
    QFile::copy(Samples("coffee.png"), tmp.file("a/glaze.png"));
    QFile::copy(Samples("rocket.png"), tmp.file("b/glaze.png"));
    const CliResult r = RunCli({"build-lib", tmp.file("lib"), "--name", "twins", tmp.file("a/glaze.png"),
                                Samples("chelsea.png"), tmp.file("b/glaze.png")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("warning: tiles 0 and 2 share the name \"glaze\"")) << r.Err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(pc::TileLibFileName(tmp.file("lib"))));
}

TEST(Cli, BothProgramsTellTheirVersion)
{
    const struct {
        QString Program;
        QString Expected;
    } programs[] = {
        {CliPath(), QStringLiteral("pebblecraft-cli %1\n").arg(pc::kVersion)},
        // The desktop program answers without a display.
        {QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/pebblecraft"), QStringLiteral("pebblecraft %1\n").arg(pc::kVersion)},
    };
    EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]+\\.[0-9]+$").match(pc::kVersion).hasMatch()) << pc::kVersion;
    for (const auto& p : programs) {
        const CliResult r = RunProgram(p.Program, {"--version"});
        EXPECT_EQ(r.ExitCode, 0) << p.Program.toStdString();
        EXPECT_EQ(r.Out, p.Expected);
        EXPECT_EQ(r.Err, QString());
    }
    const CliResult bad = RunProgram(QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/pebblecraft"), {"--bogus"});
    EXPECT_EQ(bad.ExitCode, 2);
    EXPECT_TRUE(bad.Err.contains("unknown option --bogus")) << bad.Err.toStdString();
}

TEST(Cli, AnInstalledProgramFindsTheDataUnderShare)
{
    // The layout of an installation: the program in <prefix>/bin, no Data
    // folder beside it, the built-in data in <prefix>/share/pebblecraft/Data.
    testsupport::TempFolder prefix;
    ASSERT_TRUE(QDir().mkpath(prefix.file("bin")));
    ASSERT_TRUE(QDir().mkpath(prefix.file("share/pebblecraft")));
    const QString program = prefix.file("bin/pebblecraft-cli");
    ASSERT_TRUE(QFile::copy(CliPath(), program));
    ASSERT_TRUE(QFile::link(QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/Data"), prefix.file("share/pebblecraft/Data")));
    const CliResult libs = RunProgram(program, {"libs"});
    ASSERT_EQ(libs.ExitCode, 0) << libs.Err.toStdString();
    EXPECT_TRUE(libs.Out.split('\n').contains("demo10 : 10.00 x 10.00")) << libs.Out.toStdString();
}

TEST(Cli, ManualPageAndCompletionKnowEveryCommandAndOption)
{
    const CliResult help = RunCli({"--help"});
    ASSERT_EQ(help.ExitCode, 0);
    QStringList words;
    const QRegularExpression command("^pebblecraft-cli ([a-z-]+)", QRegularExpression::MultilineOption);
    for (auto it = command.globalMatch(help.Out); it.hasNext();)
        words << it.next().captured(1);
    const QRegularExpression option("(?<![\\w-])(-o|--[a-z0-9][a-z0-9-]*)");
    for (auto it = option.globalMatch(help.Out); it.hasNext();)
        words << it.next().captured(1);
    words.removeDuplicates();
    ASSERT_GE(words.size(), 40) << words.join(' ').toStdString();

    // In the manual page a hyphen is written "\-".
    const QString manual =
        QString::fromUtf8(testsupport::readAll(QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/packaging/pebblecraft-cli.1.in")))
            .replace(QLatin1String("\\-"), QLatin1String("-"));
    const QString completion = QString::fromUtf8(
        testsupport::readAll(QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/packaging/pebblecraft-cli.bash-completion")));
    for (const QString& w : words) {
        const QRegularExpression whole(QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(w)));
        EXPECT_TRUE(whole.match(manual).hasMatch()) << "pebblecraft-cli(1) lacks " << w.toStdString();
        EXPECT_TRUE(whole.match(completion).hasMatch()) << "the bash completion lacks " << w.toStdString();
    }
}

TEST(Cli, MatchingChoicesWriteTheirReportAndBadChoicesAreRefused)
{
    testsupport::TempFolder tmp;
    const QString stock = tmp.file("stock.csv");
    testsupport::writeAll(stock, QByteArray("id,count\n0,5\n\n3,40\n17,0\n"));
    const QString report = tmp.file("report.json");
    const CliResult r = RunCli({"make", Samples("chelsea.png"), "-o", tmp.file("cat.png"), "--width", "400",
                                "--height", "300", "--distance", "ciede2000", "--dither", "sierra", "--serpentine",
                                "--max-colors", "8", "--stock", stock, "--report", report});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QRegularExpression figure("^colour error: mean \\d+\\.\\d\\d, 95% \\d+\\.\\d\\d \\(CIEDE2000\\)$",
                                    QRegularExpression::MultilineOption);
    EXPECT_TRUE(figure.match(r.Err).hasMatch()) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("colour budget: 8 tiles chosen: ")) << r.Err.toStdString();

    const QJsonObject o = QJsonDocument::fromJson(testsupport::readAll(report)).object();
    QStringList keys = o.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"cells", "distance", "dither", "mean_de2000", "p95_de2000", "serpentine", "tiles"}));
    EXPECT_EQ(o["distance"].toString(), "ciede2000");
    EXPECT_EQ(o["dither"].toString(), "sierra");
    EXPECT_EQ(o["serpentine"].toBool(), true);
    EXPECT_EQ(o["cells"].toInt(), 972);
    EXPECT_GT(o["mean_de2000"].toDouble(), 0);
    EXPECT_GE(o["p95_de2000"].toDouble(), o["mean_de2000"].toDouble());
    const QJsonArray tiles = o["tiles"].toArray();
    EXPECT_LE(tiles.size(), 8);
    int cells = 0, lastId = -1;
    for (const QJsonValue& t : tiles) {
        const int id = t["id"].toInt(), count = t["count"].toInt();
        EXPECT_GT(id, lastId) << "tiles by ID";
        EXPECT_GT(count, 0);
        EXPECT_NE(id, 17) << "out of stock";
        const int stock = id == 0 ? 5 : id == 3 ? 40 : 972;
        EXPECT_LE(count, stock) << "tile " << id;
        lastId = id;
        cells += count;
    }
    EXPECT_EQ(cells, 972);

    // The default matching reports its figure too.
    const CliResult plain = RunCli({"make", Samples("chelsea.png"), "-o", tmp.file("cat2.png"), "--width", "400",
                                    "--height", "300"});
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err.toStdString();
    EXPECT_TRUE(figure.match(plain.Err).hasMatch()) << plain.Err.toStdString();

    QByteArray everyTileOnce = "id,count\n";
    for (int id = 0; id < pc::kMaxTiles; ++id)
        everyTileOnce += QByteArray::number(id) + ",1\n";
    testsupport::writeAll(tmp.file("short.csv"), everyTileOnce);
    testsupport::writeAll(tmp.file("bad.csv"), QByteArray("id,count\n1,4\n2,four\n"));
    struct Case {
        QStringList Args;
        int Exit;
        QString ErrContains;
    };
    const Case cases[] = {
        {{"--distance", "lab"}, 2, "--distance lab: expected rgb|oklab|ciede2000"},
        {{"--dither", "bayer"}, 2, "--dither bayer"},
        {{"--max-colors", "0"}, 2, "--max-colors 0"},
        {{"--stock", tmp.file("bad.csv")}, 1, "bad.csv\" line 3"},
        {{"--stock", tmp.file("missing.csv")}, 1, "missing.csv"},
        {{"--stock", tmp.file("short.csv")}, 1, "tiles short: the mosaic has 972 cells"},
    };
    for (const Case& c : cases) {
        const QString out = tmp.file("refused.png");
        const CliResult bad = RunCli(QStringList{"make", Samples("chelsea.png"), "-o", out, "--width", "400",
                                                 "--height", "300"} +
                                     c.Args);
        EXPECT_EQ(bad.ExitCode, c.Exit) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(bad.Err.contains(c.ErrContains)) << c.Args.join(' ').toStdString() << "\n" << bad.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}
