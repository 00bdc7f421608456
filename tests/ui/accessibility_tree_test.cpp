// What a screen reader reads of the running program: the desktop program
// started on its own X display and session bus with accessibility on, its
// tree read through AT-SPI by accessibility_tree.py. Skipped where there is
// no AT-SPI for Python, no X server to start or no xdotool.

#include "test_support.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString Tool(const QString& name) { return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin")}); }

TEST(AccessibilityTree, TheMainWindowsControlsAreNamedAndTheMosaicViewTellsTheCursorCell)
{
    const QString python = Tool(QStringLiteral("python3"));
    for (const char* name : {"python3", "dbus-run-session", "Xvfb", "xdotool"}) {
        const QString tool = QString::fromLatin1(name);
        if (QStandardPaths::findExecutable(tool).isEmpty() && Tool(tool).isEmpty())
            GTEST_SKIP() << name << " is not installed";
    }
    if (QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0)
        GTEST_SKIP() << "no AT-SPI for Python (python3-pyatspi)";

    // A small saved project to open: made by the command-line program.
    testsupport::TempFolder folder;
    const QString home = folder.mkdir(QStringLiteral("home"));
    QImage picture(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(255 * x / picture.width(), 90, 255 * y / picture.height()));
    ASSERT_TRUE(picture.save(folder.file(QStringLiteral("picture.png"))));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    QProcess make;
    make.setProcessEnvironment(env);
    make.start(QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/pebblecraft-cli"),
               {QStringLiteral("make"), folder.file(QStringLiteral("picture.png")), QStringLiteral("-o"),
                folder.file(QStringLiteral("mosaic.png")), QStringLiteral("--project"),
                folder.file(QStringLiteral("project.fmp")), QStringLiteral("--width"), QStringLiteral("200"),
                QStringLiteral("--height"), QStringLiteral("160")});
    ASSERT_TRUE(make.waitForFinished(120000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    QProcess check;
    check.setProcessEnvironment(env);
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--"), python, QStringLiteral(PEBBLECRAFT_SOURCE_DIR "/tests/ui/accessibility_tree.py"),
                 QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin/pebblecraft"), folder.file(QStringLiteral("project.fmp")),
                 home});
    ASSERT_TRUE(check.waitForFinished(180000)) << "the check took more than three minutes";
    const std::string said = QString::fromUtf8(check.readAll()).toStdString();
    if (check.exitCode() == 77)
        GTEST_SKIP() << said;
    EXPECT_EQ(check.exitCode(), 0) << said;
}

} // namespace
