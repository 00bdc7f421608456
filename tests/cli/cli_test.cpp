// End-to-end tests of pebblecraft-cli: they run the built program as a user
// would and check its output, exit status and the files it writes.

#include "program_runner.h"
#include "test_support.h"

#include "build_info.h"
#include "common/file_io.h"
#include "engine/render_state.h"
#include "patterns/pattern.h"
#include "tilelib/tile_names.h"
#include "tilelib/tilelib.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <gtest/gtest.h>

namespace {

// Starts the built command-line and desktop programs as child processes and judges them from
// outside: by exit status, by the text on both output streams and by the files left in a temporary
// folder. Ordinary runs go through RunCli to RunProgram and come back as a CliResult; names that a
// QString cannot carry go through RunCliWithBytes and the other byte helpers. Steps inside a test
// often build on each other, since a project made first is later opened, renamed or damaged, so
// their order matters. Refusals are checked twice over, by the message and by the absence of the
// output.
struct CliResult {
    // Stays -1 unless the program ends by itself, a value no test expects, so a crash cannot pass
    // for a status.
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// The macro must be a string literal: it is joined to the rest of the path by the compiler. The
// program is run where it was built because the tests also read the Data folder beside it.
QString CliPath() { return QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/pebblecraft-cli"); }

// Blocks until the program ends or the timeout in milliseconds runs out. The checks are EXPECT and
// not ASSERT because ASSERT returns without a value and cannot stand in a function that returns
// one; a failed start is therefore recorded and the function still goes on to its return.
CliResult RunProgram(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted()) << program.toStdString();
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
    CliResult r;
    // After a crash the exit code has no meaning, so only a normal exit passes its code on.
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Decoding with the locale's encoding loses bytes that are not valid in it. Tests that compare
    // such names byte for byte use RawResult, which keeps the error text as a QByteArray.
    r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.Err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

CliResult RunCli(const QStringList& args, int timeoutMs = 120000) { return RunProgram(CliPath(), args, timeoutMs); }

// Samples are read from the source tree, not from the build folder, so tests must write their
// results elsewhere; they use a TempFolder.
QString Samples(const QString& name) { return QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/resources/samples/") + name; }

} // namespace

TEST(Cli, ListsAndDescribesTheBuiltInLibraries)
{
    const CliResult libs = RunCli({"libs"});
    ASSERT_EQ(libs.ExitCode, 0) << libs.Err.toStdString();
    // Splitting first makes this a comparison of whole lines: a longer line that merely contains
    // the text would not count.
    EXPECT_TRUE(libs.Out.split('\n').contains("demo10 : 10.00 x 10.00")) << libs.Out.toStdString();

    const CliResult info = RunCli({"info", "demo10"});
    ASSERT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    // Empty lines are dropped, so the indexes below count only lines with text. Here and in the
    // other tests of "info" a new line in the middle of the description shifts every index after
    // it.
    const QStringList lines = info.Out.split('\n', Qt::SkipEmptyParts);
    // 18 lines describe a library and one more tells its pack. ASSERT is needed because lines[18]
    // is read below.
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines[0], "-= demo10 =-");
    EXPECT_EQ(lines[3], "Shape: Square");
    EXPECT_EQ(lines[4], "Size: 10.00,10.00mm");
    // demo10 is sold in sheets of 225 tiles of a colour.
    EXPECT_EQ(lines[18], "Pack: 225 tiles for 4.05 $");
}

// Pointed-top hexagons in a plain grid leave a triangle of gap at every
// corner; the honeycomb library lays them interlocking by default: every
// second row half a cell across, rows 3/4 of a cell apart.
TEST(Cli, TheHoneycombLibraryInterlocksItsRowsByDefault)
{
    // The folder is named honeycomb15, while --lib further down takes the library's own name,
    // "Honeycomb 15". These patterns are read from the build's Data folder, the same copy the
    // program uses.
    const QString folder = QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/Data/Tilelibs/honeycomb15/");
    pc::TPatternRec byDefault{};
    ASSERT_TRUE(pc::LoadPattern(folder + "default.pat", byDefault).ok());
    EXPECT_EQ(byDefault.PeriodRows, 2);
    // Compared as a difference, so the pattern may start its first row anywhere; only the half
    // cell between the two rows counts.
    EXPECT_DOUBLE_EQ(byDefault.Cells[1][0].OffsetX - byDefault.Cells[0][0].OffsetX, 0.5);
    EXPECT_FLOAT_EQ(byDefault.StepFactorY, 0.75f);
    // The default must be a byte copy of the named pattern. The equal tile counts further down
    // follow from this.
    EXPECT_EQ(testsupport::readAll(folder + "default.pat"), testsupport::readAll(folder + "honeycomb rows.pat"));
    const pc::TPatternRec grid = pc::LoadPattern(folder + "grid.pat");
    const pc::TPatternRec plain = pc::DefaultPattern();
    // Only the Cells array is compared, so the remaining fields of the record may differ between
    // the file and the built-in pattern.
    EXPECT_EQ(std::memcmp(grid.Cells, plain.Cells, sizeof grid.Cells), 0) << "the plain grid on offer";

    // The same 600 x 600 mm mosaic holds a third more tiles interlocked.
    testsupport::TempFolder tmp;
    // Makes the mosaic with the given extra options and returns its tile count. The brief goes to
    // standard output through "-", where the count is read; the picture h.png is written over by
    // each call.
    auto tiles = [&](const QStringList& pattern) {
        const CliResult r = RunCli(QStringList{"make", Samples("coffee.png"), "-o", tmp.file("h.png"), "--lib",
                                               "Honeycomb 15", "--width", "600", "--height", "600", "--brief", "-"} +
                                   pattern);
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        const QRegularExpressionMatch m = QRegularExpression("Total tile count = (\\d+)").match(r.Out);
        EXPECT_TRUE(m.hasMatch()) << r.Out.toStdString();
        return m.captured(1).toLongLong();
    };
    const int64_t interlocked = tiles({}), gridded = tiles({"--pattern", "grid.pat"});
    EXPECT_EQ(interlocked, tiles({"--pattern", "honeycomb rows.pat"}));
    // Rows 3/4 of a cell apart fit 1 / 0.75 = 1.33 times as many into the same height. The limit
    // of 1.3 leaves room for what is lost at the edges, where only some cells fit.
    EXPECT_GE(double(interlocked), 1.3 * double(gridded)) << interlocked << " against " << gridded;
}

TEST(Cli, UsageAndFailureExitCodes)
{
    struct Case {
        QStringList Args;
        int Exit;
        QString ErrContains;
    };
    // Status 2 stands for a command line that cannot be accepted, status 1 for a well-formed
    // command that could not be done. The pack options come as a pair, so each is tried without
    // the other, and the messages for numbers out of range give both ends of the range.
    const Case cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"info"}, 2, "info takes one library"},
        {{"info", "no-such-library"}, 1, "no tile library named \"no-such-library\""},
        {{"build-lib", "/tmp/x", "--name", "a", "--tile", "3"}, 2, "needs a folder and at least one sample"},
        {{"build-lib", "/tmp/x", "--name", "a", "--cell", "90x3", "a.png"}, 2, "--cell 90x3"},
        {{"build-lib", "/tmp/x", "--name", "a", "--pack-size", "225", "a.png"}, 2, "--pack-size 225 needs --pack-price"},
        {{"build-lib", "/tmp/x", "--name", "a", "--pack-price", "4", "a.png"}, 2, "--pack-price 4 needs --pack-size"},
        {{"build-lib", "/tmp/x", "--name", "a", "--pack-size", "0", "--pack-price", "4", "a.png"},
         2,
         "--pack-size 0: expected a whole number from 1 to 1000000"},
        {{"build-lib", "/tmp/x", "--name", "a", "--pack-size", "2.5", "--pack-price", "4", "a.png"}, 2, "--pack-size 2.5"},
        {{"build-lib", "/tmp/x", "--name", "a", "--pack-size", "9", "--pack-price", "-1", "a.png"},
         2,
         "--pack-price -1: expected a number from 0 to 1000000"},
        {{"build-lib", "/tmp/x", "--name", "a", "--pack-size", "9", "--pack-price", "nan", "a.png"}, 2, "--pack-price nan"},
        {{"build-lib", "/tmp/x", "--name", "a", "--cost-raw", "100001", "a.png"},
         2,
         "--cost-raw 100001: expected a number from 0 to 100000"},
        {{"build-lib", "/tmp/x", "--name", "a", "--cost-finish", "-1", "a.png"}, 2, "--cost-finish -1"},
        {{"libs", "--bogus"}, 2, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.Args);
        EXPECT_EQ(r.ExitCode, c.Exit) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.contains(c.ErrContains)) << c.Args.join(' ').toStdString() << "\n" << r.Err.toStdString();
        // The two kinds of failure also differ in how much they print: a usage error is followed
        // by the usage text, while a failed command prints exactly one line, counted here by its
        // newline.
        if (c.Exit == 2)
            EXPECT_TRUE(r.Err.contains("usage:")) << c.Args.join(' ').toStdString();
        else
            EXPECT_EQ(r.Err.count('\n'), 1) << "one line on failure: " << r.Err.toStdString();
    }
    // Help that was asked for is a success and goes to standard output, unlike the empty command
    // line above, which is an error.
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.contains("pebblecraft-cli make PICTURE -o OUT"));
}

TEST(Cli, BuildsALibraryFromSamplePictures)
{
    testsupport::TempFolder tmp;
    const QString folder = tmp.file("mylib");
    // Three samples give the three colours checked below, and shape number 10 is the one "info"
    // calls Round. Only the raw cost is given, as 12.5, to see it come back with two decimals.
    const CliResult r = RunCli({"build-lib", folder, "--name", "Photo tiles", "--shape", "10", "--tile", "12x12",
                                "--cell", "24x24", "--cost-raw", "12.5", Samples("chelsea.png"),
                                Samples("coffee.png"), Samples("rocket.png")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The library file has one fixed size however many tiles it holds, so three tiles give the
    // same length as a full library.
    EXPECT_EQ(pc::FileSize(pc::TileLibFileName(folder)), pc::kTileLibFileSize);
    for (const char* f : {"srcmap.bmp", "fastmap.bmp", "pickermap.bmp"})
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + f)) << f;

    // The folder path is given here where the first test gave a name: "info" takes either.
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
    // The readable sample stands first, so the failure comes at the second one. A build that wrote
    // its library as it went would leave a file for the last check to find.
    const CliResult bad = RunCli({"build-lib", folder2, "--name", "x", Samples("coffee.png"), broken});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_TRUE(bad.Err.contains("broken.png")) << bad.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pc::TileLibFileName(folder2)));
}

TEST(Cli, BuildsALibraryWithAPackAndCostsOfGlass)
{
    testsupport::TempFolder tmp;
    const QString folder = tmp.file("smalti");
    // Kept apart from the pack options so that the same build can be run first with a pack and
    // then, over the same folder, without one. The costs lie near the upper limit of 100000 to
    // show that large sums are printed in full.
    const QStringList build = {"build-lib", folder, "--name", "Smalti", "--cost-raw", "25000", "--cost-finish",
                               "99999.99", Samples("coffee.png")};
    const CliResult r = RunCli(build + QStringList{"--pack-size", "100", "--pack-price", "2500.5"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + "/pack.json"));

    const CliResult info = RunCli({"info", folder});
    ASSERT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    QStringList lines = info.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines[10], "Cost of 1000 (Raw): 25000.00 $");
    EXPECT_EQ(lines[11], "Cost of 1000 (Done): 99999.99 $");
    // The date changes with each run, so only the label is compared; "Last Update: " is 13
    // characters long.
    EXPECT_EQ(lines[17].left(13), "Last Update: ");
    EXPECT_EQ(lines[18], "Pack: 100 tiles for 2500.50 $");

    // A damaged pack file: the library is still described, without a pack, and the file named.
    testsupport::writeAll(folder + "/pack.json", R"({"tilesPerPack": -3, "pricePerPack": 1})");
    // A damaged pack costs only the pack line: status 0 and 18 lines instead of 19, with the
    // reason on the error stream. The whole message is checked up to the bad value, so the file
    // and the field stay named in it.
    const CliResult damaged = RunCli({"info", folder});
    ASSERT_EQ(damaged.ExitCode, 0) << damaged.Err.toStdString();
    EXPECT_EQ(damaged.Out.split('\n', Qt::SkipEmptyParts).size(), 18);
    EXPECT_TRUE(damaged.Err.contains("warning: The pack file \"" + folder + "/pack.json\" is damaged: "
                                     "\"tilesPerPack\" is -3, not a whole number"))
        << damaged.Err.toStdString();

    // Built again without a pack: the pack file goes with the old library.
    ASSERT_EQ(RunCli(build).ExitCode, 0);
    // The pack file on disk at this point is the damaged one. A rebuild that left it behind would
    // attach it to the new library, and the empty error stream checked below would fail.
    EXPECT_FALSE(QFileInfo::exists(folder + "/pack.json"));
    const CliResult plain = RunCli({"info", folder});
    EXPECT_EQ(plain.Out.split('\n', Qt::SkipEmptyParts).size(), 18);
    EXPECT_EQ(plain.Err, QString());
}

TEST(Cli, MakesSavesAndReopensAMosaic)
{
    testsupport::TempFolder tmp;
    const QString out = tmp.file("cat.png");
    const QString fmp = tmp.file("proj/cat.fmp");
    const QString plan = tmp.file("plan");
    // One run writes the project, brief, quote and sheets together. Only the quote goes to "-", so
    // the tile count looked for in the standard output comes from the quote; the brief is read
    // from its file.
    const CliResult r = RunCli({"make", Samples("chelsea.png"), "-o", out, "--width", "400", "--height", "300",
                                "--project", fmp, "--brief", tmp.file("brief.txt"), "--quote", "-", "--workplan",
                                plan, "--sheet", "20x15"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("Mosaic done, finalizing")) << r.Err.toStdString();
    // Only whole cells are made: 400 / 11 = 36.4 gives 36 columns, 300 / 11 = 27.3 gives 27 rows,
    // and 36 x 27 = 972.
    EXPECT_TRUE(r.Out.contains("Total tile count = 972")) << r.Out.toStdString(); // 36 x 27 cells of 11 mm

    QImage made(out);
    ASSERT_FALSE(made.isNull());
    // Each cell is drawn 32 pixels wide and high, so the picture is 1152 x 864 pixels.
    EXPECT_EQ(made.size(), QSize(36 * 32, 27 * 32));
    // Project files have one fixed size too. The pictures and the library stand beside them as
    // files of their own, which the loop below looks for.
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
    // QImage's comparison takes the pixel format into account, so both pictures are brought to one
    // format first; what is left to differ is the pixels.
    EXPECT_EQ(QImage(again).convertToFormat(QImage::Format_ARGB32), made.convertToFormat(QImage::Format_ARGB32));

    // A second, different project is not saved over the first one's side files.
    const CliResult clash = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("c.png"), "--width", "200",
                                    "--height", "200", "--project", tmp.file("proj/coffee.fmp")});
    EXPECT_EQ(clash.ExitCode, 1);
    EXPECT_TRUE(clash.Err.contains("holds another project")) << clash.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("proj/coffee.fmp")));

    // Nor over a library folder, and it is called what it is.
    const QString libFolder = QDir(tmp.mkdir("lib")).absolutePath();
    // The copied tilelib.dat is the only file in this folder. With no project file beside it the
    // folder counts as a library, which is why the message differs from the one for another
    // project.
    ASSERT_TRUE(QFile::copy(tmp.file("proj/tilelib.dat"), pc::TileLibFileName(libFolder)));
    const CliResult intoLibrary = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("c.png"), "--width", "200",
                                          "--height", "200", "--project", libFolder + "/coffee.fmp"});
    EXPECT_EQ(intoLibrary.ExitCode, 1);
    EXPECT_TRUE(intoLibrary.Err.contains("is a tile library folder")) << intoLibrary.Err.toStdString();

    // A gap colour is eight hex digits, alpha first: "0x123456" would be a transparent gap.
    const CliResult gap = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("g.png"), "--gap-color", "0x123456"});
    // The value is refused as a usage error, before the picture is made, so no output may exist.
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
    // Guards the comparisons below: two empty files would be equal as well.
    ASSERT_GT(saved.size(), 1000);
    EXPECT_EQ(testsupport::readAll(tmp.file("x.jpg")), saved);

    // The reopened project draws and encodes the same picture again.
    const CliResult o = RunCli({"open", tmp.file("p/p.fmp"), "-o", tmp.file("again.jpeg")});
    // The extension is ".jpeg" here and ".jpg" above; both must lead to the same encoder with the
    // same settings.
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
    // The two checks belong together. The export must differ because it shows the IDs, while the
    // project's own picture must still equal the one of the first run, so --ids may not leak into
    // what the project keeps.
    EXPECT_NE(idsExport, testsupport::readAll(tmp.file("q/Mosaic.JPG")));
    EXPECT_EQ(testsupport::readAll(tmp.file("q/Mosaic.JPG")), saved);
}

TEST(Cli, MergesLibrariesAndUsesABuiltLibrary)
{
    testsupport::TempFolder tmp;
    // A library built from the four sample photographs, then used on its own and merged with demo10.
    const QString lib = tmp.file("photolib");
    // Neither --tile nor --shape is given. The defaults must go on matching demo10's tiles of 10 x
    // 10 mm, or the merge below would be refused as it is for the hexagons.
    ASSERT_EQ(RunCli({"build-lib", lib, "--name", "Photo tiles", Samples("astronaut.png"), Samples("chelsea.png"),
                      Samples("coffee.png"), Samples("rocket.png")})
                  .ExitCode,
              0);
    const QString brief = tmp.file("brief.txt");
    const CliResult own = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("own.png"), "--lib", lib, "--width",
                                  "300", "--height", "200", "--brief", brief});
    ASSERT_EQ(own.ExitCode, 0) << own.Err.toStdString();
    EXPECT_TRUE(testsupport::readAll(brief).contains("Tile Lib = Photo tiles"));

    // Giving --lib twice merges the libraries, where a single --lib replaces the default one. The
    // brief is written over the file of the run before, so it must be read before the next run.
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
    // demo10 has 127 tiles with the IDs 0 to 126. The list must name each of them, since one tile
    // left on would be enough to make a mosaic.
    for (int t = 0; t < 127; ++t)
        every << QString::number(t);
    const CliResult allOff = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("alloff.png"), "--width", "300",
                                     "--height", "200", "--disable", every.join(',')});
    // The options are well formed and only the result is impossible, hence status 1. The ID 5000
    // below is a value the option cannot take, hence status 2.
    EXPECT_EQ(allOff.ExitCode, 1);
    EXPECT_TRUE(allOff.Err.contains("Every tile is switched off")) << allOff.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("alloff.png")));
    const CliResult badIds = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("x.png"), "--disable", "5000"});
    EXPECT_EQ(badIds.ExitCode, 2);
    EXPECT_TRUE(badIds.Err.contains("--disable 5000")) << badIds.Err.toStdString();

    // Hexagons of 15 x 17.3 mm cannot join squares of 10 x 10 mm: refused, nothing written.
    const QString garbled = tmp.file("garbled.png");
    // The refusal names both libraries and both shapes, so the user can tell which one to drop. No
    // size is given because the command must stop before any mosaic is made.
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
    // The sheet size of 20 x 15 applies to the PDF here, as there is no --workplan. Paper and
    // scale are left at their defaults, which the page checks below rely on.
    const CliResult made = RunCli({"make", Samples("chelsea.png"), "-o", tmp.file("cat.png"), "--width", "400",
                                   "--height", "300", "--project", fmp, "--pdf", tmp.file("fit.pdf"), "--sheet",
                                   "20x15", "--xlsx", tmp.file("made.xlsx"), "--parts-csv", tmp.file("parts.csv"),
                                   "--grid-csv", tmp.file("grid.csv")});
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    // The second run changes paper, direction, scale and mirroring of the PDF only. None of these
    // may reach the grid or the parts list, which are compared byte for byte with those of the
    // first run.
    const CliResult opened =
        RunCli({"open", fmp, "-o", tmp.file("again.png"), "--pdf", tmp.file("real.pdf"), "--paper", "Letter",
                "--landscape", "--real-size", "--mirror", "--xlsx", tmp.file("opened.xlsx"), "--parts-csv",
                tmp.file("parts2.csv"), "--grid-csv", tmp.file("grid2.csv")});
    ASSERT_EQ(opened.ExitCode, 0) << opened.Err.toStdString();

    // 36 x 27 cells: the same grid and counts from the made and the reopened mosaic.
    const QByteArray grid = testsupport::readAll(tmp.file("grid.csv"));
    // One line for each of the 27 rows, ended by CR LF and with no heading, so the number of line
    // ends is the number of rows.
    EXPECT_EQ(grid.count("\r\n"), 27);
    // The first line up to its CR holds 35 commas between 36 cells.
    EXPECT_EQ(grid.left(grid.indexOf('\r')).count(',') + 1, 36);
    EXPECT_EQ(testsupport::readAll(tmp.file("grid2.csv")), grid);
    const QByteArray parts = testsupport::readAll(tmp.file("parts.csv"));
    EXPECT_EQ(testsupport::readAll(tmp.file("parts2.csv")), parts);
    int64_t sum = 0;
    // Skips the heading, then adds up the last field of each line, the tile count. The file ends
    // with a line break, so the last piece of the split is empty and is passed over.
    for (const QByteArray& line : parts.split('\n').mid(1))
        if (!line.trimmed().isEmpty())
            sum += line.trimmed().split(',').last().toLongLong();
    EXPECT_EQ(sum, 36 * 27);
    // An .xlsx workbook is a zip archive, and those begin with the letters PK.
    for (const char* f : {"made.xlsx", "opened.xlsx"})
        EXPECT_TRUE(testsupport::readAll(tmp.file(f)).startsWith("PK")) << f;

    // The page count is read by the outside tool pdfinfo, which must be installed. If it is
    // missing, waitForFinished returns false and the ASSERT stops the test.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {tmp.file("fit.pdf")});
    ASSERT_TRUE(info.waitForFinished());
    const QString fit = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(fit.contains(QRegularExpression("Pages:\\s+6\\n"))) << fit.toStdString(); // cover, parts, 2 x 2
    EXPECT_TRUE(fit.contains("(A4)")) << fit.toStdString();
    info.start(QStringLiteral("pdfinfo"), {tmp.file("real.pdf")});
    ASSERT_TRUE(info.waitForFinished());
    const QString real = QString::fromUtf8(info.readAllStandardOutput());
    // Letter paper is 11 x 8.5 inches; at 72 points an inch and turned to landscape that is 792 x
    // 612.
    EXPECT_TRUE(real.contains("792 x 612 pts")) << real.toStdString();

    // Exit defaults to 2, so only the last entry has to name its status. Most entries give an
    // option without the output it belongs to, which is refused and not silently ignored; the
    // others give a bad value or, at the end, sheets that would become too large.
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
                   {{"--symbols", "--xlsx", tmp.file("x.xlsx")}, "--symbols needs --pdf"},
                   {{"--order-list", "--xlsx", tmp.file("x.xlsx")}, "--order-list needs --brief FILE or --quote"},
                   {{"--spare", "5", "--brief", tmp.file("b.txt")}, "--spare needs an order list"},
                   {{"--spare", "300", "--order-csv", tmp.file("o.csv")}, "--spare 300: expected a number from 0 to 200"},
                   {{"--ids=frog", "--order-csv", tmp.file("o.csv")}, "--ids=frog: expected slot|code|key"},
                   // A legend one row high grows one tile column per tile: far too wide, refused at once.
                   {{"--workplan", tmp.file("wp"), "--sheet", "1x3", "--brief", tmp.file("b.txt")},
                    "Nothing written: The workplan pictures would be",
                    1}};
    for (const auto& c : refused) {
        // Each command also asks for x.png from a good project. It would be written if the options
        // were checked only after drawing, so its absence proves that the check comes first.
        const CliResult r = RunCli(QStringList{"open", fmp, "-o", tmp.file("x.png")} + c.Extra);
        EXPECT_EQ(r.ExitCode, c.Exit) << c.Extra.join(' ').toStdString();
        EXPECT_TRUE(r.Err.contains(c.Err)) << r.Err.toStdString();
        for (const char* f : {"x.png", "b.txt", "wp"})
            EXPECT_FALSE(QFileInfo::exists(tmp.file(f))) << f << " written before the refusal";
    }
}

// The order list in packs with spare, from the built-in library sold in
// sheets of 225, with the supplier's codes or the plan's keys; the size the
// whole tiles made is told when it is not the size asked for.
TEST(Cli, OrdersWholePacksWithSpareUnderTheTilesCodes)
{
    testsupport::TempFolder tmp;
    // 225 / 11 = 20.5 and 170 / 11 = 15.5 leave 20 x 15 whole tiles, which cover 220 x 165 mm. The
    // 300 tiles of this run are the total that the order list must add up to.
    const CliResult made =
        RunCli({"make", Samples("coffee.png"), "-o", tmp.file("cup.png"), "--width", "225", "--height", "170",
                "--order-csv", tmp.file("order.csv"), "--parts-csv", tmp.file("parts.csv"), "--spare", "15",
                "--quote", tmp.file("quote.txt"), "--order-list"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    EXPECT_TRUE(made.Err.contains("size: 220.00 x 165.00 mm made (20 x 15 whole tiles) for the 225.00 x 170.00 mm "
                                  "asked for"))
        << made.Err.toStdString();
    // The lines end with CR LF and are split at LF, so the heading compared below still carries
    // its CR; the other lines lose theirs through trimmed().
    const QList<QByteArray> order = testsupport::readAll(tmp.file("order.csv")).split('\n');
    EXPECT_EQ(order[0], "supplier,code,name,color,placed,spare,order,packs,pack_size,price\r");
    QMap<QByteArray, int64_t> placedByCode;
    int64_t placed = 0;
    for (const QByteArray& line : order.mid(1)) {
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> f = line.trimmed().split(',');
        ASSERT_EQ(f.size(), 10) << line.constData();
        EXPECT_EQ(f[0], "Lumen Vale Glassworks");
        // A tile's name begins with its code and a space, as in "DG001 Black". Asking for the
        // space as well stops a code that is only the beginning of a longer one.
        EXPECT_TRUE(f[2].startsWith(f[1] + ' ')) << "the code the name starts with: " << line.constData();
        const int64_t n = f[4].toLongLong(), spare = f[5].toLongLong(), want = f[6].toLongLong();
        // The spare is rounded up in whole numbers: 7 tiles at 15 % are 1.05, and (105 + 99) / 100
        // gives 2; 20 tiles are exactly 3, and (300 + 99) / 100 stays 3.
        EXPECT_EQ(spare, (n * 15 + 99) / 100) << line.constData();
        EXPECT_EQ(want, n + spare);
        EXPECT_EQ(f[8], "225");
        // Packs are rounded up the same way: 225 tiles need (225 + 224) / 225 = 1 pack, 226 tiles
        // need 2.
        EXPECT_EQ(f[7].toLongLong(), (want + 224) / 225);
        // Whole packs are paid for, at the 4.05 that "info" tells for demo10, so two packs cost
        // 8.10 however many of their tiles are used.
        EXPECT_EQ(f[9], QByteArray::number(f[7].toLongLong() * 4.05, 'f', 2));
        // Kept for two later checks: the parts list is compared with it code by code, and its size
        // is the number of different tiles that the keyed run must find again.
        placedByCode[f[1]] = n;
        placed += n;
    }
    EXPECT_EQ(placed, 20 * 15);
    // The parts CSV keeps the slot numbers: slot 93 is the tile coded DG094.
    for (const QByteArray& line : testsupport::readAll(tmp.file("parts.csv")).split('\n').mid(1)) {
        const QList<QByteArray> f = line.trimmed().split(',');
        // Lines with other than four fields, such as the empty last one, are skipped. The first
        // five letters of the name are the code. A code that the order list lacks gives -1, which
        // no count can equal, so it is reported.
        if (f.size() == 4)
            EXPECT_EQ(placedByCode.value(f[1].left(5), -1), f[3].toLongLong()) << line.constData();
    }
    const QString quote = QString::fromUtf8(testsupport::readAll(tmp.file("quote.txt")));
    EXPECT_TRUE(quote.contains(" Order List (spare 15 %)")) << quote.toStdString();

    // 220 x 165 mm is the size the first run really made. It gives the same 20 x 15 cells and so
    // the same tiles, and there is no difference in size to tell.
    const CliResult keyed = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("cup2.png"), "--width", "220",
                                    "--height", "165", "--order-csv", tmp.file("keys.csv"), "--ids", "key"});
    ASSERT_EQ(keyed.ExitCode, 0) << keyed.Err.toStdString();
    EXPECT_FALSE(keyed.Err.contains("size:")) << "the size asked for was made";
    const QList<QByteArray> keys = testsupport::readAll(tmp.file("keys.csv")).split('\n');
    QSet<QByteArray> seen;
    // With --ids key the second column holds the plan's key where the supplier's code stood.
    // Gathering the keys in a set means that a key given to two tiles makes the set too small.
    for (const QByteArray& line : keys.mid(1))
        if (!line.trimmed().isEmpty())
            seen.insert(line.split(',')[1]);
    EXPECT_EQ(seen.size(), int(placedByCode.size()));
    EXPECT_TRUE(seen.contains("A") && seen.contains("B")) << "keys by first use";
}

// A flowing mosaic from the command line: the picture, the tiles in laying
// order and the layout's figures; the options it cannot take yet refused.
TEST(Cli, LaysAFlowingMosaicWithItsTilesAndFigures)
{
    testsupport::TempFolder tmp;
    // A flowing mosaic has no cells to derive a tile count from. The checks below therefore use
    // bounds, and compare the program's outputs with each other.
    const CliResult r = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("flow.png"), "--width", "300",
                                "--height", "300", "--layout", "flowing", "--tiles-csv", tmp.file("tiles.csv"),
                                "--report", tmp.file("report.json")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_FALSE(QImage(tmp.file("flow.png")).isNull());
    const QList<QByteArray> lines = testsupport::readAll(tmp.file("tiles.csv")).trimmed().split('\n');
    // ASSERT because the heading is read next. The bound also stops a nearly empty layout from
    // passing the loop below with hardly a tile looked at.
    ASSERT_GT(lines.size(), 100);
    EXPECT_EQ(lines[0].trimmed(), "key,code,x_mm,y_mm,angle_deg");
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> f = line.trimmed().split(',');
        ASSERT_EQ(f.size(), 5) << line.constData();
        const double x = f[2].toDouble(), y = f[3].toDouble();
        // The positions are in millimetres within the 300 x 300 asked for, and the edge itself is
        // excluded.
        EXPECT_TRUE(x > 0 && x < 300 && y > 0 && y < 300) << line.constData();
        EXPECT_TRUE(f[1].startsWith("DG")) << "the code of the tile's name: " << line.constData();
    }
    const QJsonObject report = QJsonDocument::fromJson(testsupport::readAll(tmp.file("report.json"))).object();
    EXPECT_EQ(report.value("layout").toString(), "flowing");
    // The report counts the tiles, while the CSV has one line more than that, its heading.
    EXPECT_EQ(report.value("tiles").toInt(), lines.size() - 1);
    EXPECT_GT(report.value("coverage").toDouble(), 0.5);
    EXPECT_LE(report.value("coverage").toDouble(), 1.0);
    // The default gap is 1 mm. The small allowance is for rounding in floating-point arithmetic,
    // not for tiles that really come closer.
    EXPECT_GE(report.value("min_gap_mm").toDouble(), 1.0 - 1e-6) << "no two tiles closer than the gap";
    EXPECT_TRUE(report.contains("edge_alignment"));

    // A grid CSV needs rows and columns, which a flowing layout does not have. The refusal must
    // come before the picture is written.
    const CliResult refused = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("x.png"), "--layout", "flowing",
                                      "--grid-csv", tmp.file("x.csv")});
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_TRUE(refused.Err.contains("--grid-csv cannot be used with --layout flowing")) << refused.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("x.png")));
}

// A flowing mosaic's plans from the command line: every plan written, and
// every count adds up to the tiles laid.
TEST(Cli, AFlowingMosaicWritesItsPlansAndTheirCountsAddUpToTheTilesLaid)
{
    testsupport::TempFolder tmp;
    // One run writes all the plans, so their totals can be held against one tiles CSV. Separate
    // runs would also test that the layout repeats itself, which is the business of the project
    // test below.
    const CliResult r = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("ids.png"), "--width", "250",
                                "--height", "200", "--layout", "flowing", "--tiles-csv", tmp.file("tiles.csv"),
                                "--pdf", tmp.file("cartoon.pdf"), "--real-size", "--mirror", "--xlsx",
                                tmp.file("plan.xlsx"), "--parts-csv", tmp.file("parts.csv"), "--order-csv",
                                tmp.file("order.csv"), "--spare", "20", "--brief", tmp.file("brief.txt"), "--quote",
                                tmp.file("quote.txt"), "--order-list", "--workplan", tmp.file("sheets"), "--sheet",
                                "12x12", "--ids"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // trimmed() takes off the last line break, so the breaks left are one fewer than the lines.
    // With the heading as one of the lines that is the number of tiles: a heading and three tiles
    // have three breaks.
    const qint64 laid = testsupport::readAll(tmp.file("tiles.csv")).trimmed().count('\n');
    ASSERT_GT(laid, 100);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("%1 tiles laid").arg(laid))) << r.Err.toStdString();

    // Adds up one column of a CSV file, counted from 0, without its heading. A line too short to
    // have the field counts as 0 and does not stop the test.
    auto column = [&](const QString& file, int field) {
        qint64 sum = 0;
        const QList<QByteArray> lines = testsupport::readAll(file).trimmed().split('\n');
        for (const QByteArray& line : lines.mid(1))
            sum += line.trimmed().split(',').value(field).toLongLong();
        return sum;
    };
    EXPECT_EQ(column(tmp.file("parts.csv"), 3), laid);
    EXPECT_EQ(column(tmp.file("order.csv"), 4), laid) << "placed";
    // The spare is rounded up for each kind of tile, so the sum may be more than a fifth of the
    // tiles laid but not less. That is why this check is a lower bound and not an equality.
    EXPECT_GE(column(tmp.file("order.csv"), 5), laid / 5) << "a 20 % spare";
    for (const char* text : {"brief.txt", "quote.txt"}) {
        const QString lines = QString::fromUtf8(testsupport::readAll(tmp.file(text)));
        // The same total is looked for in three lines that may be worked out in different places:
        // the count, the order list and the layout. All must agree with the tiles CSV.
        EXPECT_TRUE(lines.contains(QStringLiteral("Total tile count = %1").arg(laid))) << text;
        EXPECT_TRUE(lines.contains(QStringLiteral("Order total: placed %1,").arg(laid))) << text;
        EXPECT_TRUE(lines.contains(QStringLiteral("Layout = flowing, %1 tiles").arg(laid))) << text;
    }
    EXPECT_TRUE(testsupport::readAll(tmp.file("plan.xlsx")).startsWith("PK")) << "a workbook is a zip file";

    // The cartoon: a cover, the parts list and the sections, each saying how many tiles it holds.
    const QString info = RunProgram("pdfinfo", {tmp.file("cartoon.pdf")}).Out;
    const int pages = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
    // A cover, the parts list and at least two sections. More may come out, as the number depends
    // on how the real-size area is cut to the paper.
    EXPECT_GE(pages, 4) << info.toStdString();
    // pdftotext must be installed for this step; "-layout" keeps words in their place on the page,
    // and "-" sends the text to standard output.
    const QString text = RunProgram("pdftotext", {"-layout", tmp.file("cartoon.pdf"), "-"}).Out;
    EXPECT_TRUE(text.contains("Mirrored left to right")) << "the mirror's line";
    EXPECT_TRUE(text.contains("100 mm")) << "the calibration bar";
    qint64 onPages = 0;
    for (auto it = QRegularExpression("Tiles on this page: (\\d+) tiles").globalMatch(text); it.hasNext();)
        onPages += it.next().captured(1).toLongLong();
    // The sum catches both errors at a cut between pages: a tile printed on two sections makes it
    // too large, a tile left out makes it too small.
    EXPECT_EQ(onPages, laid) << "every tile on one section page";

    const QStringList sheets = QDir(tmp.file("sheets")).entryList(QDir::Files);
    EXPECT_TRUE(sheets.contains("Sheet_Covermap.jpg") && sheets.contains("Sheet_X1 Y0.jpg")) << sheets.join(", ").toStdString();
    // The ID view: white tiles with their keys instead of the photographs.
    const QImage ids(tmp.file("ids.png"));
    ASSERT_FALSE(ids.isNull());
    qint64 white = 0;
    // Looks at every third pixel in both directions, one in nine, which is enough for a share and
    // much quicker. The mask leaves out the alpha byte, so only the colour has to be white.
    for (int y = 0; y < ids.height(); y += 3)
        for (int x = 0; x < ids.width(); x += 3)
            white += (ids.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(double(white) / ((ids.width() / 3) * (ids.height() / 3)), 0.4);
}

// A flowing project opened again writes the picture, the report and the
// tiles of the mosaic it was made as, byte for byte, in every picture format.
TEST(Cli, AFlowingProjectOpensToTheSameBytes)
{
    testsupport::TempFolder tmp;
    const QString project = tmp.file("garden/garden.fmp");
    // Kept as a list because the same command is run again below with another picture name. Gap
    // colour and colour budget differ from the defaults, so a project that forgot either would not
    // give the same bytes.
    const QStringList made{"make", Samples("coffee.png"), "-o", tmp.file("made.png"), "--width", "240", "--height",
                           "200", "--layout", "flowing", "--project", project, "--report", tmp.file("made.json"),
                           "--tiles-csv", tmp.file("made.csv"), "--gap-color", "FF203040", "--max-colors", "5"};
    const CliResult r = RunCli(made);
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("colour budget: 5 tiles chosen")) << r.Err.toStdString();
    // The tiles of a flowing project stand in a file of their own, named after the project file.
    // Damaging it at the end of the test is what makes the project unreadable.
    EXPECT_TRUE(QFileInfo::exists(tmp.file("garden/garden.tiles.dat")));
    for (const char* format : {"png", "jpg", "bmp"}) {
        const QString name = QStringLiteral("opened.%1").arg(format);
        // Report and tiles CSV are written anew in each round, so the comparison after the branch
        // always looks at the files of this format.
        const CliResult o = RunCli({"open", project, "-o", tmp.file(name), "--report", tmp.file("opened.json"),
                                    "--tiles-csv", tmp.file("opened.csv")});
        ASSERT_EQ(o.ExitCode, 0) << format << ": " << o.Err.toStdString();
        if (QByteArray(format) == "png") {
            EXPECT_EQ(testsupport::readAll(tmp.file(name)), testsupport::readAll(tmp.file("made.png")));
        } else {
            // The picture made, written in the other format by the program itself.
            const CliResult again = RunCli(QStringList(made).replaceInStrings(tmp.file("made.png"), tmp.file("m." + QString(format))));
            ASSERT_EQ(again.ExitCode, 0) << again.Err.toStdString();
            EXPECT_EQ(testsupport::readAll(tmp.file(name)), testsupport::readAll(tmp.file("m." + QString(format))))
                << format;
        }
        EXPECT_EQ(testsupport::readAll(tmp.file("opened.json")), testsupport::readAll(tmp.file("made.json")));
        EXPECT_EQ(testsupport::readAll(tmp.file("opened.csv")), testsupport::readAll(tmp.file("made.csv")));
    }
    const QJsonObject report = QJsonDocument::fromJson(testsupport::readAll(tmp.file("opened.json"))).object();
    EXPECT_EQ(report.value("layout").toString(), "flowing");
    // The bound is 5 and not an equality, since a tile chosen for the budget need not be laid.
    EXPECT_LE(report.value("used").toArray().size(), 5) << "the colour budget's tiles only";

    // Its plans come from the project as from the make; a grid it has not is
    // refused before anything is written.
    const CliResult pdf = RunCli({"open", project, "-o", tmp.file("p.png"), "--pdf", tmp.file("p.pdf"), "--real-size"});
    EXPECT_EQ(pdf.ExitCode, 0) << pdf.Err.toStdString();
    EXPECT_TRUE(testsupport::readAll(tmp.file("p.pdf")).startsWith("%PDF"));
    const CliResult grid = RunCli({"open", project, "-o", tmp.file("x.png"), "--grid-csv", tmp.file("x.csv")});
    // The project's own layout decides here, as no --layout was given, and the message says "a
    // flowing project" instead of naming the option. Status 2 still marks it as a matter of the
    // command line.
    EXPECT_EQ(grid.ExitCode, 2);
    EXPECT_TRUE(grid.Err.contains("--grid-csv cannot be used with a flowing project")) << grid.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("x.png")));

    // A damaged tiles file: nothing is written, and the message names the file.
    QByteArray tiles = testsupport::readAll(tmp.file("garden/garden.tiles.dat"));
    // Takes the last 7 bytes off, so the file has its right beginning and breaks off at the end. A
    // reader that looked only at the start would accept it.
    tiles.truncate(tiles.size() - 7);
    testsupport::writeAll(tmp.file("garden/garden.tiles.dat"), tiles);
    const CliResult damaged = RunCli({"open", project, "-o", tmp.file("y.png")});
    EXPECT_EQ(damaged.ExitCode, 1);
    EXPECT_TRUE(damaged.Err.contains("garden.tiles.dat")) << damaged.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("y.png")));
}

// A stock list may name the tiles by the codes printed on them.
TEST(Cli, AStockListNamesTilesByTheirCodes)
{
    testsupport::TempFolder tmp;
    // This list uses semicolons and CR LF, while the other stock lists in these tests use commas
    // and LF; all must be read. One line names the tile by its bare code, the other by its full
    // name.
    testsupport::writeAll(tmp.file("stock.csv"), "code;count\r\nDG126;0\r\nDG001 Black;3\r\n");
    const CliResult r = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("cup.png"), "--width", "220",
                                "--height", "165", "--stock", tmp.file("stock.csv"), "--parts-csv",
                                tmp.file("parts.csv")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    for (const QByteArray& line : testsupport::readAll(tmp.file("parts.csv")).split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        // The parts list gives slot numbers, which count from 0 where the codes count from 1: slot
        // 125 is DG126 and slot 0 is DG001. A tile with no stock may not be listed at all, so the
        // line itself is the failure.
        if (f.size() == 4 && f[0] == "125")
            ADD_FAILURE() << "DG126 is out of stock: " << line.constData();
        if (f.size() == 4 && f[0] == "0")
            EXPECT_LE(f[3].toInt(), 3) << line.constData();
    }
    // This file has no heading. The message must still name DG999, so a first line is not thrown
    // away as a heading without being looked at.
    testsupport::writeAll(tmp.file("bad.csv"), "DG999,4\r\n");
    const CliResult bad = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("x.png"), "--width", "220",
                                  "--height", "165", "--stock", tmp.file("bad.csv")});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_TRUE(bad.Err.contains("bad.csv") && bad.Err.contains("DG999")) << bad.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("x.png")));
}

// Keys printed too small to read are warned of; the PDF is still written.
TEST(Cli, APdfOfUnreadablySmallKeysIsWarnedOf)
{
    testsupport::TempFolder tmp;
    for (const char* sheet : {"60x60", "15x15"}) {
        // 660 / 11 gives 60 x 60 cells. A sheet of 60 x 60 presses them all on one page; 15 x 15
        // spreads them over 16 pages with cells about four times as wide.
        const CliResult r = RunCli({"make", Samples("coffee.png"), "-o", tmp.file("cup.png"), "--width", "660",
                                    "--height", "660", "--pdf", tmp.file("plan.pdf"), "--sheet", sheet});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // Comparing two truth values tests both directions at once: the warning must come for
        // 60x60 and must stay away for 15x15.
        EXPECT_EQ(r.Err.contains(QRegularExpression("warning: .*6 pt")), QByteArray(sheet) == "60x60")
            << sheet << "\n" << r.Err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(tmp.file("plan.pdf")));
    }
}

TEST(Cli, AnOutputThatCannotBeWrittenFailsNamingIt)
{
    testsupport::TempFolder tmp;
    const QString fmp = tmp.file("proj/cup.fmp");
    // The project is made once and opened for each output, which is quicker than making a mosaic
    // each time and leaves the output as the only thing that can fail.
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
        // The path leads through a regular file, so creating it fails whatever rights the user
        // has. A folder without write permission would not stop a test run as root.
        const QString target = blocked + "/" + o.Name;
        QStringList args{"open", fmp};
        // "open" needs a picture to write, so when another output is being tested a good -o is
        // added. Without it the command would fail for the missing option and not for the blocked
        // path.
        if (o.Option != "-o")
            args << "-o" << tmp.file("fine.png");
        args << o.Option << target;
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.ExitCode, 1) << o.Option.toStdString() << "\n" << r.Err.toStdString();
        // The whole target path is looked for, not just the name, since several outputs may share
        // the name x.csv or x.txt.
        EXPECT_TRUE(r.Err.contains(target)) << o.Option.toStdString() << "\n" << r.Err.toStdString();
    }
}

TEST(Cli, TileNamesTellTilesApart)
{
    // Every built-in library names each tile once.
    const QString root = QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/Data/Tilelibs");
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Without this bound a missing or empty folder would let the loop pass with no library looked
    // at.
    ASSERT_GE(folders.size(), 4);
    for (const QString& folder : folders) {
        // Allocated on the heap, as the record holds a whole library and would take much of the
        // stack.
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
    // A tile takes its name from its file without the extension, so two files called glaze.png in
    // different folders give two tiles of one name.
    QFile::copy(Samples("coffee.png"), tmp.file("a/glaze.png"));
    QFile::copy(Samples("rocket.png"), tmp.file("b/glaze.png"));
    // The third sample stands between the twins, so the warning must name the tiles 0 and 2:
    // positions in the command, counted from 0, and not simply neighbours.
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
    // Checks the constant itself as well, since the loop below only compares the programs with it
    // and would accept any text they share.
    EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]+\\.[0-9]+$").match(pc::kVersion).hasMatch()) << pc::kVersion;
    for (const auto& p : programs) {
        const CliResult r = RunProgram(p.Program, {"--version"});
        EXPECT_EQ(r.ExitCode, 0) << p.Program.toStdString();
        EXPECT_EQ(r.Out, p.Expected);
        // Warnings from the desktop's window system would show up on this stream. It must be
        // empty, so the version has to be answered before any window is prepared.
        EXPECT_EQ(r.Err, QString());
    }
    // The desktop program follows the same rule as the command-line one: an option it does not
    // know gives status 2 and is named.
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
    // The program is copied and not linked, because a link could lead it back to the build folder,
    // where a Data folder stands beside it. The data may be a link, as it is only read.
    ASSERT_TRUE(QFile::copy(CliPath(), program));
    ASSERT_TRUE(QFile::link(QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/Data"), prefix.file("share/pebblecraft/Data")));
    const CliResult libs = RunProgram(program, {"libs"});
    ASSERT_EQ(libs.ExitCode, 0) << libs.Err.toStdString();
    // The same line as in the first test, now found only if the program looks under share, since
    // the new bin folder holds nothing but the program.
    EXPECT_TRUE(libs.Out.split('\n').contains("demo10 : 10.00 x 10.00")) << libs.Out.toStdString();
}

TEST(Cli, ManualPageAndCompletionKnowEveryCommandAndOption)
{
    const CliResult help = RunCli({"--help"});
    ASSERT_EQ(help.ExitCode, 0);
    // The commands and options are taken from the help text, so a new one is checked as soon as
    // the help mentions it and no list has to be kept here.
    QStringList words;
    // With MultilineOption "^" matches at the start of each line. Only lines that begin with the
    // program's name give a command, so other mentions in the help are left alone.
    const QRegularExpression command("^pebblecraft-cli ([a-z-]+)", QRegularExpression::MultilineOption);
    for (auto it = command.globalMatch(help.Out); it.hasNext();)
        words << it.next().captured(1);
    // The look-behind refuses a match inside a word or after a hyphen. Thus "--order-list" is
    // taken as a whole and does not also yield "-o" from its second hyphen.
    const QRegularExpression option("(?<![\\w-])(-o|--[a-z0-9][a-z0-9-]*)");
    for (auto it = option.globalMatch(help.Out); it.hasNext();)
        words << it.next().captured(1);
    words.removeDuplicates();
    // If the layout of the help changes and the patterns above no longer match, the list would be
    // short or empty and the loop would pass unnoticed; the bound prevents that.
    ASSERT_GE(words.size(), 40) << words.join(' ').toStdString();

    // In the manual page a hyphen is written "\-".
    const QString manual =
        QString::fromUtf8(testsupport::readAll(QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/packaging/pebblecraft-cli.1.in")))
            .replace(QLatin1String("\\-"), QLatin1String("-"));
    const QString completion = QString::fromUtf8(
        testsupport::readAll(QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/packaging/pebblecraft-cli.bash-completion")));
    for (const QString& w : words) {
        // A name must stand alone: "--cell" is not satisfied by "--cell2", because a word
        // character or hyphen on either side rules the match out.
        const QRegularExpression whole(QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(w)));
        EXPECT_TRUE(whole.match(manual).hasMatch()) << "pebblecraft-cli(1) lacks " << w.toStdString();
        EXPECT_TRUE(whole.match(completion).hasMatch()) << "the bash completion lacks " << w.toStdString();
    }
}

TEST(Cli, MatchingChoicesWriteTheirReportAndBadChoicesAreRefused)
{
    testsupport::TempFolder tmp;
    const QString stock = tmp.file("stock.csv");
    // The blank line in the middle is deliberate and must be passed over. Tile 0 has 5 pieces,
    // tile 3 has 40 and tile 17 none; tiles not listed have no limit.
    testsupport::writeAll(stock, QByteArray("id,count\n0,5\n\n3,40\n17,0\n"));
    const QString report = tmp.file("report.json");
    const CliResult r = RunCli({"make", Samples("chelsea.png"), "-o", tmp.file("cat.png"), "--width", "400",
                                "--height", "300", "--distance", "ciede2000", "--dither", "sierra", "--serpentine",
                                "--max-colors", "8", "--stock", stock, "--report", report});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The figures depend on the picture, so only their form is checked. With MultilineOption the
    // pattern must fill one whole line among the others on the error stream.
    const QRegularExpression figure("^colour error: mean \\d+\\.\\d\\d, 95% \\d+\\.\\d\\d \\(CIEDE2000\\)$",
                                    QRegularExpression::MultilineOption);
    EXPECT_TRUE(figure.match(r.Err).hasMatch()) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("colour budget: 8 tiles chosen: ")) << r.Err.toStdString();

    const QJsonObject o = QJsonDocument::fromJson(testsupport::readAll(report)).object();
    QStringList keys = o.keys();
    keys.sort();
    // The exact set of keys is compared, so adding or renaming a field of the report must be
    // followed here. There is no "matching" key, since no named choice was given; another test
    // covers that.
    EXPECT_EQ(keys, (QStringList{"blur1_de2000", "blur_linear_de2000", "cells", "diffuse_in", "diffusion_strength",
                                 "distance", "dither", "mean_de2000", "p95_de2000", "serpentine", "tiles"}));
    EXPECT_EQ(o["distance"].toString(), "ciede2000");
    EXPECT_EQ(o["diffuse_in"].toString(), "srgb");
    // Not given in the command, so 100 is the default strength, just as "srgb" above is the
    // default space.
    EXPECT_EQ(o["diffusion_strength"].toInt(), 100);
    // Blurred, the tiles' mixture comes nearer the picture than each tile alone.
    EXPECT_GT(o["blur1_de2000"].toDouble(), 0);
    EXPECT_LT(o["blur1_de2000"].toDouble(), o["mean_de2000"].toDouble());
    EXPECT_GT(o["blur_linear_de2000"].toDouble(), 0);
    EXPECT_LT(o["blur_linear_de2000"].toDouble(), o["mean_de2000"].toDouble());
    EXPECT_EQ(o["dither"].toString(), "sierra");
    EXPECT_EQ(o["serpentine"].toBool(), true);
    EXPECT_EQ(o["cells"].toInt(), 972);
    EXPECT_GT(o["mean_de2000"].toDouble(), 0);
    EXPECT_GE(o["p95_de2000"].toDouble(), o["mean_de2000"].toDouble());
    const QJsonArray tiles = o["tiles"].toArray();
    EXPECT_LE(tiles.size(), 8);
    // lastId starts below the lowest ID so that tile 0 passes the first comparison. As each ID
    // must be greater than the last, the check also proves that no tile is listed twice.
    int cells = 0, lastId = -1;
    for (const QJsonValue& t : tiles) {
        const int id = t["id"].toInt(), count = t["count"].toInt();
        EXPECT_GT(id, lastId) << "tiles by ID";
        EXPECT_GT(count, 0);
        EXPECT_NE(id, 17) << "out of stock";
        // For tiles without a limit the bound is 972, the number of cells, which no count can
        // exceed. The name hides the file path of the same name outside the loop.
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

    // Every tile of demo10 (127 of them) once: too few for the mosaic. A
    // number the library has no tile for is refused naming its line.
    QByteArray everyTileOnce = "id,count\n";
    // 127 tiles for 972 cells are far too few, yet the file itself is in order. The failure must
    // therefore be told as a shortage and not as a bad line.
    for (int id = 0; id < 127; ++id)
        everyTileOnce += QByteArray::number(id) + ",1\n";
    testsupport::writeAll(tmp.file("short.csv"), everyTileOnce);
    testsupport::writeAll(tmp.file("beyond.csv"), everyTileOnce + "127,1\n");
    testsupport::writeAll(tmp.file("bad.csv"), QByteArray("id,count\n1,4\n2,four\n"));
    struct Case {
        QStringList Args;
        int Exit;
        QString ErrContains;
    };
    // A bad value in an option gives status 2. What is wrong inside or with the stock file gives
    // status 1, as the command line itself is in order. Messages for a fixed set of words must
    // list the words.
    const Case cases[] = {
        {{"--distance", "lab"}, 2, "--distance lab: expected rgb|oklab|ciede2000"},
        {{"--dither", "bayer"}, 2, "--dither bayer"},
        {{"--max-colors", "0"}, 2, "--max-colors 0"},
        {{"--diffuse-in", "xyz"}, 2, "--diffuse-in xyz: expected srgb|linear|lab"},
        {{"--diffusion-strength", "101"}, 2, "--diffusion-strength 101: expected a whole number from 0 to 100"},
        {{"--diffusion-strength", "half"}, 2, "--diffusion-strength half"},
        {{"--matching", "best"}, 2, "--matching best: expected default|recommended"},
        {{"--stock", tmp.file("bad.csv")}, 1, "bad.csv\" line 3"},
        {{"--stock", tmp.file("missing.csv")}, 1, "missing.csv"},
        {{"--stock", tmp.file("short.csv")}, 1, "tiles short: the mosaic has 972 cells"},
        {{"--stock", tmp.file("beyond.csv")}, 1, "beyond.csv\" line 129"},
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

TEST(Cli, TheDefaultDiffusionNamedGivesTheDefaultBytesAndTheRecommendedChoiceCanBeOverridden)
{
    testsupport::TempFolder tmp;
    const QStringList make = {"make", Samples("coffee.png"), "--width", "400", "--height", "300"};
    // Makes the mosaic with the extra options, leaving name.png, name.csv and name.json, and
    // returns the report. A name used again is written over, so results needed later must keep a
    // name of their own, as "plain" does.
    auto run = [&](const QString& name, const QStringList& extra) {
        const CliResult r = RunCli(make + QStringList{"-o", tmp.file(name + ".png"), "--grid-csv",
                                                      tmp.file(name + ".csv"), "--report", tmp.file(name + ".json")} +
                                   extra);
        EXPECT_EQ(r.ExitCode, 0) << extra.join(' ').toStdString() << "\n" << r.Err.toStdString();
        return QJsonDocument::fromJson(testsupport::readAll(tmp.file(name + ".json"))).object();
    };
    run("plain", {});
    // Spells out each default. If a default is changed in the program, this run and the one
    // without options part ways, and the two comparisons below show it.
    run("named", {"--diffuse-in", "srgb", "--diffusion-strength", "100", "--matching", "default"});
    EXPECT_EQ(testsupport::readAll(tmp.file("named.png")), testsupport::readAll(tmp.file("plain.png")));
    EXPECT_EQ(testsupport::readAll(tmp.file("named.csv")), testsupport::readAll(tmp.file("plain.csv")));

    // Each of the other choices changes the tiles.
    for (const QStringList& extra : {QStringList{"--diffuse-in", "linear"}, QStringList{"--diffuse-in", "lab"},
                                     QStringList{"--diffusion-strength", "50"}}) {
        run("other", extra);
        // The grid CSV is compared because it tells the tile in each cell; equal grids would mean
        // the option had no effect on the choice of tiles.
        EXPECT_NE(testsupport::readAll(tmp.file("other.csv")), testsupport::readAll(tmp.file("plain.csv")))
            << extra.join(' ').toStdString();
    }

    const QJsonObject recommended = run("recommended", {"--matching", "recommended"});
    EXPECT_EQ(recommended["matching"].toString(), "recommended");
    EXPECT_EQ(recommended["distance"].toString(), "ciede2000");
    EXPECT_EQ(recommended["diffuse_in"].toString(), "linear");
    EXPECT_EQ(recommended["serpentine"].toBool(), true);
    // Given before or after it, a single option wins over the named choice.
    const QJsonObject overridden = run("overridden", {"--diffusion-strength", "70", "--matching", "recommended"});
    EXPECT_EQ(overridden["diffusion_strength"].toInt(), 70);
    EXPECT_EQ(overridden["diffuse_in"].toString(), "linear");
    EXPECT_FALSE(overridden.contains("matching")) << "no longer the named choice";
}

namespace {

// Runs the program with arguments given as bytes, for file names that are
// not UTF-8: QProcess would pass them through a QString, which cannot carry
// them. Its child replaces itself with the program before QProcess's own exec.
struct RawResult {
    int ExitCode = -1;
    QByteArray Err;
};

// Starts the program with its arguments as raw bytes. The arrays in "kept" own the bytes, and argv
// only points into them, so both must live until the child has started.
RawResult RunCliWithBytes(const QList<QByteArray>& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    const QByteArray program = QFile::encodeName(CliPath());
    std::vector<QByteArray> kept{program};
    kept.insert(kept.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Taken by reference, so that data() points into the arrays in "kept"; with a copy the
    // pointers would dangle after each turn of the loop.
    for (QByteArray& a : kept)
        argv.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    QProcess p;
    p.setProcessEnvironment(env);
    // Runs in the child between fork and exec, where only functions that are safe after a fork may
    // be called, so the argument list is built beforehand. If execv returns it has failed, and
    // _exit ends the child without running the parent's exit handlers; 127 is the shell's usual
    // status for a command that could not be started.
    p.setChildProcessModifier([&] {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    });
    // QProcess needs a program that exists, but no arguments are given here: on success execv
    // above never returns, so this plain start is not reached.
    p.start(CliPath(), {});
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

// Whole files named by their bytes.
void WriteRaw(const QByteArray& path, const QByteArray& bytes)
{
    // Replaces a file that is already there. The C call takes the path as bytes, where QFile would
    // need a QString.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    // ASSERT leaves only this function, not the test that called it. The failure is recorded all
    // the same, and the caller goes on.
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

// Removes a folder whose names Qt cannot carry when it goes (QTemporaryDir
// cannot remove them).
struct RawFolderRemover {
    QByteArray Path;
    // FTW_DEPTH visits the contents before their folder, as remove() works only on an empty one,
    // and FTW_PHYS removes links themselves instead of following them. At most 16 folders are held
    // open at a time.
    ~RawFolderRemover()
    {
        ::nftw(Path.constData(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
               FTW_DEPTH | FTW_PHYS);
    }
};

QByteArray ReadRaw(const QByteArray& path)
{
    QFile f;
    // Opened by the C call for the sake of the bytes in the name, then handed to QFile for
    // reading. AutoCloseHandle makes the QFile close the descriptor. A file that cannot be opened
    // gives an empty array, just as an empty file does.
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArray();
    return f.readAll();
}

// The names in a folder, as bytes.
QList<QByteArray> RawEntries(const QByteArray& folder)
{
    QList<QByteArray> names;
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names << QByteArray(e->d_name);
        ::closedir(d);
    }
    // readdir returns names in no fixed order, so they are sorted by byte value; lists compared
    // with this one must be written in that order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Cli, FileNamesThatAreNotUtf8ReachTheirFiles)
{
    testsupport::TempFolder tmp;
    const QByteArray root = QFile::encodeName(tmp.path());
    // "café" in Latin-1: the byte E9 on its own is not UTF-8.
    const QByteArray folder = root + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    // Declared after tmp and so destroyed before it: the names that Qt cannot remove are gone by
    // the time the temporary folder cleans itself up.
    const RawFolderRemover remover{folder};
    const QByteArray picture = folder + "/caf\xe9.png";
    WriteRaw(picture, testsupport::readAll(Samples("coffee.png")));
    ASSERT_EQ(::mkdir((root + "/temp").constData(), 0755), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.file("temp"));
    const QList<QByteArray> size = {"--width", "300", "--height", "200"};

    // A picture and outputs with such names; the project in a plain folder.
    const RawResult made = RunCliWithBytes(QList<QByteArray>{"make", picture, "-o", folder + "/mosa\xefque.png",
                                                             "--xlsx", folder + "/pi\xe8" "ces.xlsx", "--brief",
                                                             folder + "/r\xe9sum\xe9.txt", "--project",
                                                             root + "/proj/p.fmp"} + size,
                                           env);
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    const QByteArray mosaic = ReadRaw(folder + "/mosa\xefque.png");
    // 300 x 200 mm at 11 mm a cell are 27 x 18 cells, each 32 pixels wide and high. The picture is
    // decoded from bytes, since QImage could not be given this name.
    EXPECT_EQ(QImage::fromData(mosaic).size(), QSize(27 * 32, 18 * 32));
    EXPECT_TRUE(ReadRaw(folder + "/pi\xe8" "ces.xlsx").startsWith("PK"));
    EXPECT_TRUE(ReadRaw(folder + "/r\xe9sum\xe9.txt").startsWith("Mosaic size = "));
    // Nothing else was left beside them.
    EXPECT_EQ(RawEntries(folder), (QList<QByteArray>{"caf\xe9.png", "mosa\xefque.png", "pi\xe8" "ces.xlsx",
                                                      "r\xe9sum\xe9.txt"}));

    // The project moved to a folder and a file of such names, then opened.
    const QByteArray project = folder + "/proj\xe9t";
    ASSERT_EQ(::rename((root + "/proj").constData(), project.constData()), 0);
    ASSERT_EQ(::rename((project + "/p.fmp").constData(), (project + "/\xe9t\xe9.fmp").constData()), 0);
    // The options file is named after the project file and must be renamed with it, while files
    // with fixed names move along with the folder. Left under its old name it would not be found,
    // and the message looked for below would appear.
    ASSERT_EQ(::rename((project + "/p.options.json").constData(), (project + "/\xe9t\xe9.options.json").constData()),
              0);
    const RawResult opened = RunCliWithBytes({"open", project + "/\xe9t\xe9.fmp", "-o", folder + "/encore.png"}, env);
    ASSERT_EQ(opened.ExitCode, 0) << opened.Err.toStdString();
    EXPECT_FALSE(opened.Err.contains("default matching choices")) << "its options file was not read";
    EXPECT_EQ(ReadRaw(folder + "/encore.png"), mosaic);
    // A project file whose folder alone has such a name.
    ASSERT_EQ(::rename((project + "/\xe9t\xe9.fmp").constData(), (project + "/plain.fmp").constData()), 0);
    // The options file keeps the name it had before this last rename, so only the picture is
    // checked here and not the message about matching choices.
    const RawResult plain = RunCliWithBytes({"open", project + "/plain.fmp", "-o", folder + "/plain.png"}, env);
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err.toStdString();
    EXPECT_EQ(ReadRaw(folder + "/plain.png"), mosaic);

    // Failures name the files as given, byte for byte.
    ASSERT_EQ(::unlink((project + "/tilelib.dat").constData()), 0);
    const RawResult noLibrary = RunCliWithBytes({"open", project + "/plain.fmp", "-o", folder + "/x.png"}, env);
    EXPECT_EQ(noLibrary.ExitCode, 1);
    // The error stream is compared as bytes. A program that turned the path into a QString and
    // back would print a replacement character for E9, and the path would not be found.
    EXPECT_TRUE(noLibrary.Err.contains(project + "/tilelib.dat")) << noLibrary.Err.toStdString();
    const RawResult missing =
        RunCliWithBytes(QList<QByteArray>{"make", folder + "/absent\xe9.png", "-o", folder + "/x.png"} + size, env);
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains("\"" + folder + "/absent\xe9.png\": the file does not exist"))
        << missing.Err.toStdString();
    // EF BF BD is U+FFFD in UTF-8, the character that decoding puts in place of a byte it cannot
    // read. A folder of this name would mean that the path had been through such a conversion.
    EXPECT_FALSE(QFile::exists(tmp.file("caf\xef\xbf\xbd"))) << "a name with U+FFFD was written";
    EXPECT_EQ(RawEntries(root + "/temp"), QList<QByteArray>()) << "private copies were left behind";
    EXPECT_FALSE(RawEntries(folder).contains("x.png"));
}

TEST(Cli, NumbersThatAreNotFiniteAreRefusedInEveryNumericOption)
{
    testsupport::TempFolder tmp;
    const QString out = tmp.file("out.png");
    const QString fmp = tmp.file("p/p.fmp");
    // Both commands are complete in themselves, so the option added in each case is the only
    // reason for a refusal.
    const QStringList make = {"make", Samples("coffee.png"), "-o", out};
    const QStringList buildLib = {"build-lib", tmp.file("lib"), "--name", "n", Samples("coffee.png")};
    // "nan", "inf" and their kin read as numbers; each is refused naming the option and its value.
    const struct {
        QStringList Args;
        QString Names;
    } cases[] = {
        {make + QStringList{"--crop", "nan,0,10,10"}, "--crop nan,0,10,10"},
        {make + QStringList{"--crop", "0,nan,10,10"}, "--crop 0,nan,10,10"},
        {make + QStringList{"--crop", "0,0,inf,10"}, "--crop 0,0,inf,10"},
        {make + QStringList{"--crop", "-inf,0,10,10"}, "--crop -inf,0,10,10"},
        {make + QStringList{"--crop", "0,0,10,1e999"}, "--crop 0,0,10,1e999"},
        {make + QStringList{"--width", "nan"}, "--width nan"},
        {make + QStringList{"--height", "inf"}, "--height inf"},
        {make + QStringList{"--gap", "NaN"}, "--gap NaN"},
        {make + QStringList{"--brightness", "nan"}, "--brightness nan"},
        {make + QStringList{"--contrast", "inf"}, "--contrast inf"},
        {make + QStringList{"--saturation", "-nan"}, "--saturation -nan"},
        {make + QStringList{"--exposure", "infinity"}, "--exposure infinity"},
        {make + QStringList{"--max-colors", "nan"}, "--max-colors nan"},
        {make + QStringList{"--disable", "nan", "--width", "100", "--height", "100"}, "--disable nan"},
        {make + QStringList{"--workplan", tmp.file("wp"), "--sheet", "nanx30"}, "--sheet nanx30"},
        {make + QStringList{"--pdf", tmp.file("x.pdf"), "--sheet", "30xinf"}, "--sheet 30xinf"},
        {make + QStringList{"--workplan", tmp.file("wp"), "--font-size", "inf"}, "--font-size inf"},
        {buildLib + QStringList{"--tile", "nanx10"}, "--tile nanx10"},
        {buildLib + QStringList{"--tile", "0x10"}, "--tile 0x10"},
        {buildLib + QStringList{"--cell", "32xinf"}, "--cell 32xinf"},
        {buildLib + QStringList{"--cell2", "nanx16"}, "--cell2 nanx16"},
        {buildLib + QStringList{"--cost-raw", "nan"}, "--cost-raw nan"},
        {buildLib + QStringList{"--cost-finish", "inf"}, "--cost-finish inf"},
        {buildLib + QStringList{"--weight", "-inf"}, "--weight -inf"},
        {buildLib + QStringList{"--shape", "nan"}, "--shape nan"},
        {{"open", fmp, "-o", out, "--pdf", tmp.file("x.pdf"), "--sheet", "nanxnan"}, "--sheet nanxnan"},
    };
    QList<QStringList> runs;
    for (const auto& c : cases)
        runs << c.Args;
    // The programs are run as one batch. Results are matched to the cases by their index, so both
    // lists must keep the same order.
    const QList<testsupport::ProgramResult> results = testsupport::RunPrograms(CliPath(), runs);
    for (qsizetype i = 0; i < results.size(); ++i) {
        const testsupport::ProgramResult& r = results[i];
        const std::string args = runs[i].join(' ').toStdString();
        // The last case opens a project that was never made. Status 2 shows that the option is
        // checked before the project is looked for, which would end with status 1.
        EXPECT_EQ(r.ExitCode, 2) << args << "\n" << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains("pebblecraft-cli: " + cases[i].Names + ": ")) << args << "\n" << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains("usage:")) << args;
    }
    // One check after the batch is enough, because the runs share this folder and any output,
    // library or sheet folder would appear in it.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList())
        << "written before the refusal";

    // A stock list's count is a whole number: "nan" is refused naming the file and line.
    testsupport::writeAll(tmp.file("stock.csv"), "id,count\n0,nan\n");
    const CliResult stock = RunCli(make + QStringList{"--stock", tmp.file("stock.csv")});
    // The bad number is inside a file, not on the command line, hence status 1 where the cases
    // above have 2.
    EXPECT_EQ(stock.ExitCode, 1);
    EXPECT_TRUE(stock.Err.contains("stock.csv\" line 2")) << stock.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

namespace {
// Every path below a folder with the size and time of each file: what a
// refused command must leave as it was.
QStringList FolderState(const QString& folder)
{
    QStringList state;
    // Hidden takes in temporary files that start with a dot, and System takes in entries that are
    // neither file nor folder, such as the named pipe in the test below.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        // The time is taken in milliseconds, so a file written again with the same size is noticed
        // as well, unless both writes fall within the same moment.
        state << QStringLiteral("%1 %2 %3").arg(fi.filePath()).arg(fi.size()).arg(fi.lastModified().toMSecsSinceEpoch());
    }
    // The iterator promises no order, and two states of the same folder must compare equal.
    state.sort();
    return state;
}
} // namespace

TEST(Cli, ProjectNamesThatWouldLeaveAStuckOrMixedFolderAreRefusedBeforeAnyWork)
{
    testsupport::TempFolder tmp;
    const QString existing = tmp.mkdir("existing-dir");
    testsupport::writeAll(existing + "/keep.txt", "kept");
    // Opening a named pipe for writing waits until someone reads from it. The name must therefore
    // be refused by its kind, before any attempt to open it, or the run would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tmp.file("pipe.fmp")).constData(), 0644), 0);
    // 250 bytes and ".fmp": the project's own name fits, its "<name>.options.json" does not.
    const QString longName = tmp.file(QString(250, 'n') + ".fmp");
    // The limit counts bytes, not characters: 122 letters of two bytes are 244, and with
    // ".options.json" 257, although the name has only 135 characters.
    const QString multiByte = tmp.file(QString(122, QChar(0xE9)) + ".fmp"); // 244 bytes in UTF-8, 248 with ".fmp"
    const struct {
        QString Project;
        QString Says;
    } cases[] = {
        {tmp.file("garden/"), "ends with \"/\", so it names a folder"},
        {"/", "is the root folder"},
        {existing, "is a folder"},
        {"/dev/null", "is not a regular file"},
        {tmp.file("pipe.fmp"), "is not a regular file"},
        {longName, QStringLiteral("the name is too long: the save would write \"%1.options.json\", a name of 263 bytes")
                       .arg(QString(250, 'n'))},
        {multiByte, "a name of 257 bytes"},
    };
    // Taken after the folder, the file and the pipe are in place, so that these belong to the
    // state which must not change.
    const QStringList before = FolderState(tmp.path());
    QList<QStringList> runs;
    for (const auto& c : cases)
        runs << QStringList{"make", Samples("coffee.png"), "-o", tmp.file("out.png"), "--width", "200", "--height",
                            "200", "--project", c.Project};
    const QList<testsupport::ProgramResult> results = testsupport::RunPrograms(CliPath(), runs);
    for (qsizetype i = 0; i < results.size(); ++i) {
        const testsupport::ProgramResult& r = results[i];
        EXPECT_EQ(r.ExitCode, 2) << cases[i].Project.toStdString() << "\n" << r.Err.toStdString();
        // Asking for the message at the very start means that no progress line was printed before
        // it: the refusal came before any work.
        EXPECT_TRUE(r.Err.startsWith("pebblecraft-cli: --project " + cases[i].Project + ": "))
            << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(cases[i].Says)) << r.Err.toStdString();
    }
    // Joined into single strings so that a failure prints both states and the entry that differs
    // can be seen.
    EXPECT_EQ(FolderState(tmp.path()).join('\n').toStdString(), before.join('\n').toStdString())
        << "something was written or changed";
    EXPECT_EQ(QFileInfo("/dev/null").size(), 0);
}

TEST(Cli, OpenNamesThePathGivenWhenItIsNoProjectFile)
{
    testsupport::TempFolder tmp;
    // The folder carries the extension of a project file, so it must be recognised by what it is
    // and not by its name.
    const QString folder = tmp.mkdir("folder.fmp");
    // The first argument of QFile::link is the target and the second the new link. loop-a points
    // to loop-b before that exists, which is allowed, and the next line closes the circle.
    ASSERT_TRUE(QFile::link(tmp.file("loop-b.fmp"), tmp.file("loop-a.fmp")));
    ASSERT_TRUE(QFile::link(tmp.file("loop-a.fmp"), tmp.file("loop-b.fmp")));
    const struct {
        QString Given;
        QString Says;
    } cases[] = {
        {folder, "it is a folder, not a project file"},
        {tmp.file("loop-a.fmp"), "it is a link loop (Too many levels of symbolic links)"},
        {tmp.file("absent.fmp"), "the file does not exist"},
        {tmp.file("absent/p.fmp"), "the file does not exist"},
        {"/dev/null", "it is not a regular file"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCli({"open", c.Given, "-o", tmp.file("out.png")});
        EXPECT_EQ(r.ExitCode, 1) << c.Given.toStdString();
        // The whole error text is compared, so a second line or another wording fails the test.
        // Both values are given to one arg() call, so a percent sign in the path cannot be taken
        // for a place to fill.
        EXPECT_EQ(r.Err, QStringLiteral("pebblecraft-cli: Cannot open \"%1\": %2\n").arg(c.Given, c.Says));
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.file("out.png")));
}

TEST(Cli, LibsSaysWhichLibraryFoldersItLeavesOut)
{
    testsupport::TempFolder home;
    // The place where the program looks for the user's own libraries, below the home folder that
    // the run is given.
    const QString user = home.file("Documents/Pebblecraft2022/Tilelibs");
    ASSERT_TRUE(QDir().mkpath(user + "/short"));
    // Only the length matters here: with 100 bytes the file is refused for its size before its
    // contents count.
    testsupport::writeAll(user + "/short/tilelib.dat", QByteArray(100, '\0'));
    // A library copied whole, then one whose tile height is not a number.
    const QString demo = QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/Data/Tilelibs/demo10/tilelib.dat");
    ASSERT_TRUE(QDir().mkpath(user + "/good"));
    ASSERT_TRUE(QFile::copy(demo, user + "/good/tilelib.dat"));
    QByteArray damaged = testsupport::readAll(demo);
    // The file keeps its full size and only one number in its header is replaced, so it passes the
    // check of the length and must be caught by the check of the values. offsetof finds the place
    // even if the header's layout changes.
    testsupport::WriteAt<float>(damaged, offsetof(pc::TTileLibHeader, TileHeight), std::nanf(""));
    ASSERT_TRUE(QDir().mkpath(user + "/nan"));
    testsupport::writeAll(user + "/nan/tilelib.dat", damaged);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The two variables removed below could send the Documents folder somewhere else, so a new
    // HOME alone would not be enough to keep the user's real folders out of this run.
    env.insert("HOME", home.path());
    env.remove("XDG_DOCUMENTS_DIR");
    env.remove("XDG_CONFIG_HOME");
    p.setProcessEnvironment(env);
    p.start(CliPath(), {"libs"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The listing is as it was: the built-in libraries and the good copy.
    EXPECT_EQ(out, RunCli({"libs"}).Out + "demo10 : 10.00 x 10.00\n");
    const QStringList lines = err.split('\n', Qt::SkipEmptyParts);
    // Two bad folders give two lines, and the good copy gives none. The order of the two is left
    // open by the checks below.
    ASSERT_EQ(lines.size(), 2) << err.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("pebblecraft-cli: the library folder \"%1/short\" is left out: \"%1/short/"
                                              "tilelib.dat\" is not a tile library: it holds 100 bytes, a library file "
                                              "holds %2")
                                   .arg(user)
                                   .arg(pc::kTileLibFileSize)))
        << err.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("pebblecraft-cli: the library folder \"%1/nan\" is left out: \"%1/nan/"
                                              "tilelib.dat\" is damaged: its tile size 10 x nan is not a positive size")
                                   .arg(user)))
        << err.toStdString();
}

TEST(Cli, AnOutputNameOfTheLongestLengthIsWritten)
{
    testsupport::TempFolder tmp;
    // 255 bytes, the most a file name holds; the spreadsheet's temporary must be shorter.
    const QString xlsx = tmp.file(QString(250, 'x') + ".xlsx");
    const QString png = tmp.file(QString(251, 'p') + ".png");
    const CliResult r = RunCli({"make", Samples("coffee.png"), "-o", png, "--width", "200", "--height", "200",
                                "--xlsx", xlsx});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(testsupport::readAll(xlsx).startsWith("PK"));
    EXPECT_FALSE(QImage(png).isNull());
    // Hidden files are counted too, since a temporary file may begin with a dot.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2)
        << "temporaries left behind";
}

TEST(Cli, APictureCutShortIsUsedWithAWarningAndABadPatternGivesThePlainGrid)
{
    testsupport::TempFolder tmp;
    QByteArray jpeg;
    ASSERT_TRUE(Ok(pc::EncodeImage(testsupport::gradientImage(400, 300), "x.jpg", jpeg)));
    // Two thirds of the file keep the JPEG's header and part of the picture, so there is something
    // to use and something missing.
    testsupport::writeAll(tmp.file("cut.jpg"), jpeg.left(jpeg.size() * 2 / 3));
    // The opposite case: bytes after the end of the picture make the file longer but leave the
    // picture whole, so no warning may come.
    testsupport::writeAll(tmp.file("whole.jpg"), jpeg + "bytes a camera appended");
    // A pattern whose column step is not a number: the wizard says so and keeps the plain grid.
    QByteArray pattern = testsupport::RecordBytes(pc::DefaultPattern());
    // The pattern is written as the raw bytes of its record with a single number replaced. Any
    // other field stays good, so the message can only be about the column step.
    testsupport::WriteAt<float>(pattern, offsetof(pc::TPatternRec, StepFactorX), std::nanf(""));
    testsupport::writeAll(tmp.file("bad.pat"), pattern);
    testsupport::writeAll(tmp.file("plain.pat"), testsupport::RecordBytes(pc::DefaultPattern()));

    const QStringList size = {"--width", "200", "--height", "200"};
    const CliResult cut = RunCli(QStringList{"make", tmp.file("cut.jpg"), "-o", tmp.file("cut.png")} + size);
    EXPECT_EQ(cut.ExitCode, 0) << cut.Err.toStdString();
    EXPECT_TRUE(cut.Err.contains(QStringLiteral("warning: the picture \"%1\" is cut short").arg(tmp.file("cut.jpg"))))
        << cut.Err.toStdString();
    EXPECT_FALSE(QImage(tmp.file("cut.png")).isNull());

    // One run covers both the appended bytes and the bad pattern: the first must pass in silence,
    // the second must be told and still end with status 0.
    const CliResult whole = RunCli(QStringList{"make", tmp.file("whole.jpg"), "-o", tmp.file("whole.png"), "--pattern",
                                               tmp.file("bad.pat")} + size);
    EXPECT_EQ(whole.ExitCode, 0) << whole.Err.toStdString();
    EXPECT_FALSE(whole.Err.contains("cut short")) << whole.Err.toStdString();
    EXPECT_TRUE(whole.Err.contains(QStringLiteral("The pattern \"%1\" cannot be used: its column step factor nan is "
                                                  "not a positive number; the plain grid is used instead\n")
                                       .arg(tmp.file("bad.pat"))))
        << whole.Err.toStdString();
    // The plain grid's mosaic.
    const CliResult plain = RunCli(QStringList{"make", tmp.file("whole.jpg"), "-o", tmp.file("plain.png"), "--pattern",
                                               tmp.file("plain.pat")} + size);
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err.toStdString();
    // The same picture and size with a good plain pattern must give the same bytes, which proves
    // that nothing of the bad pattern was used.
    EXPECT_EQ(testsupport::readAll(tmp.file("whole.png")), testsupport::readAll(tmp.file("plain.png")));
}

TEST(Cli, AFolderHandedOverWithAPlantedRecordIsReportedByEveryCommandAndNothingOutsideChanges)
{
    testsupport::TempFolder tmp;
    // The user's files beside the handed folders.
    const QString home = tmp.mkdir("home");
    testsupport::writeAll(home + "/victim.txt", "the user's file");
    testsupport::writeAll(home + "/.bashrc", "the user's settings");
    // Lists the path and the full contents of each file as text. Contents are compared and not
    // times, so even a change that keeps the size is seen, and a removed file shows as a missing
    // line.
    auto homePrint = [&] {
        QStringList print;
        QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            print << f + ' ' + QString::fromLatin1(testsupport::readAll(f).toHex());
        }
        print.sort();
        return print;
    };
    const QStringList before = homePrint();
    const QString library = tmp.file("library"), project = tmp.file("project/p.fmp");
    // The library and the project are built once and stay as they are; the runs below work on
    // copies of them.
    ASSERT_EQ(RunCli({"build-lib", library, "--name", "handed", Samples("chelsea.png")}).ExitCode, 0);
    ASSERT_EQ(RunCli({"make", Samples("coffee.png"), "-o", tmp.file("p.png"), "--width", "200", "--height", "150",
                      "--project", project})
                  .ExitCode,
              0);
    // This lies in the home folder of the environment the tests run in, not in the temporary
    // folder, because "libs" takes no folder as an argument. The test removes and creates the
    // folder "handed" there.
    const QString userLibrary =
        QDir::home().filePath("Documents/Pebblecraft2022/Tilelibs/handed"); // listed by "libs"
    // The records reach outside their folder in three ways: by an absolute path, by a relative
    // path that climbs out with "..", and by an absolute path given as the second of two names.
    const QStringList records = {
        "D " + home + "/victim.txt",
        "D ../home/victim.txt",
        "R .pcsave-a " + home + "/.bashrc",
    };
    for (const QString& record : records) {
        struct Run {
            const char* Command;
            QString Folder; // where the record is planted
            QStringList Args;
        };
        const QString libCopy = tmp.file("lib-copy"), projectCopy = tmp.file("project-copy");
        // Covers reading a library, listing, making with a library, writing a picture beside the
        // record and opening a project, so each way into a folder has to look at the record by
        // itself.
        const QList<Run> runs = {
            {"info", libCopy, {"info", libCopy}},
            {"libs", userLibrary, {"libs"}},
            {"make --lib", libCopy,
             {"make", Samples("chelsea.png"), "--lib", libCopy, "--width", "200", "--height", "150", "-o",
              tmp.file("out.png")}},
            {"make -o", libCopy,
             {"make", Samples("chelsea.png"), "--width", "200", "--height", "150", "-o", libCopy + "/x.png"}},
            {"open", projectCopy, {"open", projectCopy + "/p.fmp", "-o", tmp.file("out.png")}},
        };
        for (const Run& run : runs) {
            // Each run starts from fresh copies, so a record that an earlier command acted on or
            // left cannot affect it. This also clears the user's library again after "libs", as
            // that is not the last run.
            for (const QString& copy : {libCopy, projectCopy, userLibrary})
                QDir(copy).removeRecursively();
            QDir().mkpath(QFileInfo(userLibrary).path());
            const QString source = run.Folder == projectCopy ? QFileInfo(project).path() : library;
            // "cp -a" makes the target a copy of the source only if the target does not exist yet;
            // otherwise it would copy into it. The removal above and the parent folder made before
            // this line are both needed.
            ASSERT_EQ(QProcess::execute("cp", {"-a", source, run.Folder}), 0);
            // Gives the third record a first name that really exists, so it has to be refused for
            // where its second name leads and not for a missing file.
            testsupport::writeAll(run.Folder + "/.pcsave-a", "a new file");
            testsupport::writeAll(run.Folder + "/.pebblecraft-commit",
                                  ("pebblecraft commit 1\n" + record + "\nend\n").toUtf8());
            const CliResult r = RunCli(run.Args);
            EXPECT_TRUE(r.Err.contains(".pebblecraft-commit") && r.Err.contains("cannot be used"))
                << run.Command << " with " << record.toStdString() << ": " << r.Err.toStdString();
            // "libs" is left out because it passes over a folder it cannot use and goes on with
            // the rest, so its status is no sign here; its message is still checked above.
            if (QLatin1String(run.Command) != QLatin1String("libs"))
                EXPECT_EQ(r.ExitCode, 1) << run.Command;
            EXPECT_EQ(homePrint(), before) << run.Command << " with " << record.toStdString();
            // The command must not clear the record away after refusing it, so the user can still
            // see what was in the folder.
            EXPECT_TRUE(QFileInfo::exists(run.Folder + "/.pebblecraft-commit")) << "left for the user";
        }
    }
}
