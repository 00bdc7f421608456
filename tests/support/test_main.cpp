// Entry point of every test program: widgets run on the offscreen platform,
// and HOME (so the documents folder) points at a temporary folder so that no
// test writes into the real user's files. Numbers and dates are shown in US
// English unless a test chooses another locale. The offscreen screen is a
// desktop's 1920 x 1080 (PEBBLECRAFT_TEST_DPR gives it a device pixel ratio;
// PEBBLECRAFT_TEST_SECOND_DPR adds a second such screen to its right with
// that ratio).
#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    const QByteArray dpr = qEnvironmentVariableIsEmpty("PEBBLECRAFT_TEST_DPR") ? QByteArray("1")
                                                                               : qgetenv("PEBBLECRAFT_TEST_DPR");
    QByteArray second;
    if (!qEnvironmentVariableIsEmpty("PEBBLECRAFT_TEST_SECOND_DPR"))
        second = R"(, {"name": "Screen2", "x": 1920, "y": 0, "width": 1920, "height": 1080,)"
                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": )" +
                 qgetenv("PEBBLECRAFT_TEST_SECOND_DPR") + "}";
    QFile screens(home.filePath(QStringLiteral("offscreen.json")));
    if (screens.open(QIODevice::WriteOnly))
        screens.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [)"
                      R"({"name": "Screen", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                      R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": )" +
                      dpr + "}" + second + "]}");
    screens.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home.path() + "/Documents").toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8()); // private (0700), as Qt expects
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
