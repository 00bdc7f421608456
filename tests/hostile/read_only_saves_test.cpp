// Saves that cannot be written: every save of the program into a folder
// that may not be written (a full disk fails the same way) leaves the files
// that were there byte for byte as they were, and says which file could not
// be written and why.

#include "common/file_io.h"
#include "engine/crop.h"
#include "engine/pipeline.h"
#include "engine/project_file.h"
#include "engine/workspace.h"
#include "library_fixtures.h"
#include "outputs/workplan.h"
#include "read_only_folder.h"
#include "test_support.h"

#include <QDir>
#include <QMap>
#include <QPainter>
#include <QRegularExpression>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace pc;

namespace {

// Every file of a folder with its bytes.
QMap<QString, QByteArray> FolderFiles(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files[name] = testsupport::readAll(JoinPath(folder, name));
    return files;
}

// A workspace holding a mosaic made from a library of the given colours.
std::unique_ptr<Workspace> MadeMosaic(const testsupport::TempFolder& tmp, const QString& name, int colours)
{
    auto ws = std::make_unique<Workspace>();
    ws->Start(tmp.file(name + "-program"), tmp.file(name + "-documents"));
    const testsupport::TestLibrary lib =
        testsupport::MakeTestLibrary(name, testsupport::DistinctColors(colours, colours), 8);
    ws->SetListedLibraries({testsupport::SaveTestLibrary(tmp.file(name + "-lib"), lib)});
    QImage picture = testsupport::solidImage(90, 70, 0xFF204080);
    QPainter(&picture).fillRect(QRect(0, 0, 45, 35), QColor(230, 200, 40));
    ws->SourcePicture = picture;
    MakeMosaicSettings s;
    s.Library.Selected = 0;
    std::memset(static_cast<void*>(&s.Project), 0, sizeof s.Project);
    s.Project.Pattern = DefaultPattern();
    s.Width = 80;
    s.Height = 60;
    s.Crop = ResetCropRect(90, 70, 77, 55);
    EXPECT_TRUE(Ok(MakeMosaic(*ws, s)));
    return ws;
}

// "Cannot write "<a file of the folder>": <reason>".
void ExpectNamesFileAndReason(const QString& error, const QString& folder)
{
    const QRegularExpression form(QStringLiteral("^Cannot write \"%1/[^\"]+\": .+")
                                      .arg(QRegularExpression::escape(QDir(folder).absolutePath())));
    EXPECT_TRUE(form.match(error).hasMatch()) << error.toStdString();
}

} // namespace

TEST(ReadOnlyFolder, EverySaveLeavesThePreviousFilesAsTheyWere)
{
    testsupport::TempFolder tmp;
    const auto first = MadeMosaic(tmp, "first", 5);
    const auto second = MadeMosaic(tmp, "second", 9);
    const QString folder = tmp.mkdir("saved");
    QString error;

    // What the folder holds before: a project (with its library and side
    // pictures), an exported mosaic and a workplan, all from the first mosaic.
    ASSERT_TRUE(Ok(SaveProjectFolder(*first, JoinPath(folder, "garden.fmp"), false)));
    ASSERT_TRUE(SaveImageAtomic(first->MosaicPicture, JoinPath(folder, "export.png")).ToError(&error));
    RefreshMosaicThumbnail(*first);
    const WorkplanInputs in1{*first->RenderState, first->CurrentProject(), first->WorkingLib, first->PickerMap,
                             first->MosaicThumbnail};
    ASSERT_TRUE(GenerateSheets(in1, MakeWorkplanSettings(in1, 3, 3, 12, true, true), folder, nullptr, {}).ToError(&error))
        << error.toStdString();
    const QMap<QString, QByteArray> before = FolderFiles(folder);
    ASSERT_GE(before.size(), 10);

    RefreshMosaicThumbnail(*second);
    const WorkplanInputs in2{*second->RenderState, second->CurrentProject(), second->WorkingLib, second->PickerMap,
                             second->MosaicThumbnail};
    struct Save {
        const char* Name;
        std::function<bool(QString*)> Run;
    };
    const Save saves[] = {
        {"project with library and side pictures",
         [&](QString* e) {
             const TTileLibHeader header = second->WorkingLib.Header;
             const Status s = SaveProjectFolder(*second, JoinPath(folder, "garden.fmp"), true);
             const bool saved = s.ToError(e);
             EXPECT_EQ(std::memcmp(&header, &second->WorkingLib.Header, sizeof header), 0)
                 << "a failed save left the library in use stamped with the folder it could not write";
             return saved;
         }},
        {"library files", [&](QString* e) {
             return SaveTileLibTo(folder, second->WorkingLib, second->SourceMap, second->FastMap,
                                  second->PickerMap).ToError(e);
         }},
        {"side pictures", [&](QString* e) { return SaveProject(*second, JoinPath(folder, "garden.fmp")).ToError(e); }},
        {"mosaic export", [&](QString* e) { return SaveImageAtomic(second->MosaicPicture, JoinPath(folder, "export.png")).ToError(e); }},
        {"workplan sheets", [&](QString* e) {
             return GenerateSheets(in2, MakeWorkplanSettings(in2, 3, 3, 12, true, true), folder, nullptr, {}).ToError(e);
         }},
        {"text file", [&](QString* e) { return WriteFileAtomic(JoinPath(folder, "brief.txt"), QByteArray("x")).ToError(e); }},
    };

    testsupport::ReadOnlyFolder readOnly(folder);
    if (!readOnly.Works())
        GTEST_SKIP() << "this system lets the tests write into a read-only folder";
    for (const Save& s : saves) {
        SCOPED_TRACE(s.Name);
        error.clear();
        EXPECT_FALSE(s.Run(&error));
        ExpectNamesFileAndReason(error, folder);
        EXPECT_TRUE(FolderFiles(folder) == before) << "the folder's files changed";
    }
}

TEST(ReadOnlyFolder, AFileSetIsWrittenWhollyOrNotAtAll)
{
    testsupport::TempFolder tmp;
    const QString closed = tmp.mkdir("closed");
    testsupport::writeAll(JoinPath(closed, "a.dat"), "old a");
    testsupport::writeAll(JoinPath(closed, "b.dat"), "old b");
    testsupport::writeAll(JoinPath(closed, "stale.bmp"), "old picture");

    AtomicFileSet set;
    set.Add(JoinPath(closed, "a.dat"), QByteArray("new a"));
    ASSERT_TRUE(set.AddPicture(JoinPath(closed, "stale.bmp"), QImage()).ok()); // removed only with the rest
    set.Add(JoinPath(closed, "b.dat"), QByteArray("new b"));
    {
        testsupport::ReadOnlyFolder readOnly(closed);
        if (!readOnly.Works())
            GTEST_SKIP() << "this system lets the tests write into a read-only folder";
        QString error;
        EXPECT_FALSE(set.Commit().ToError(&error));
        ExpectNamesFileAndReason(error, closed);
    }
    // No file was replaced or removed, and no temporary file is left.
    EXPECT_EQ(FolderFiles(closed),
              (QMap<QString, QByteArray>{{"a.dat", "old a"}, {"b.dat", "old b"}, {"stale.bmp", "old picture"}}));

    // Once the folder may be written, the same set replaces every file and removes the stale one.
    QString error;
    ASSERT_TRUE(set.Commit().ToError(&error)) << error.toStdString();
    EXPECT_EQ(FolderFiles(closed), (QMap<QString, QByteArray>{{"a.dat", "new a"}, {"b.dat", "new b"}}));
}

TEST(ReadOnlyFolder, ASetSpanningTwoFoldersIsRefusedBeforeAnythingIsWritten)
{
    // A commit record names files of its own folder only, so a set lies in one folder.
    testsupport::TempFolder tmp;
    const QString one = tmp.mkdir("one"), two = tmp.mkdir("two");
    testsupport::writeAll(JoinPath(one, "a.dat"), "old a");
    testsupport::writeAll(JoinPath(two, "b.dat"), "old b");
    AtomicFileSet set;
    set.Add(JoinPath(one, "a.dat"), QByteArray("new a"));
    set.Add(JoinPath(two, "b.dat"), QByteArray("new b"));
    QString error;
    EXPECT_FALSE(set.Commit().ToError(&error));
    EXPECT_TRUE(error.contains(JoinPath(two, "b.dat")) && error.contains("one folder")) << error.toStdString();
    EXPECT_EQ(FolderFiles(one), (QMap<QString, QByteArray>{{"a.dat", "old a"}}));
    EXPECT_EQ(FolderFiles(two), (QMap<QString, QByteArray>{{"b.dat", "old b"}}));
}
