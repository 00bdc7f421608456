// End-to-end tests of pebblecraft-cli: they run the built program as a user
// would and check its output, exit status and the files it writes.

#include "test_support.h"

#include "common/file_io.h"
#include "engine/render_state.h"
#include "tilelib/tilelib.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct CliResult {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

QString CliPath() { return QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/pebblecraft-cli"); }

CliResult RunCli(const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.start(CliPath(), args);
    EXPECT_TRUE(p.waitForStarted()) << CliPath().toStdString();
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
    CliResult r;
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.Err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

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
