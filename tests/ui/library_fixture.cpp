/*
 * Builds small program folders for window tests, so that tile libraries and patterns are known
 * down to the pixel. The constructor makes the folder tree first; AddLibrary then fills a library
 * record and its three maps from one LibrarySpec and hands them to the library's own save
 * function, so the files have the real format. All paths derive from temp_, and the folders are
 * therefore valid as long as the ProgramFolders object lives.
 */
#include "library_fixture.h"

#include "common/file_io.h"
#include "tilelib/tilelib.h"

#include <QDir>
#include <gtest/gtest.h>

namespace testsupport {

QList<quint32> FiveColors()
{
    QList<quint32> colors;
    colors << 0xFFFF0000 << 0xFF00FF00 << 0xFF0000FF << 0xFFFFFFFF << 0xFF000000;
    return colors;
}

ProgramFolders::ProgramFolders()
{
    // QImage::save does not create directories, so the library root has to exist before na.bmp is
    // written.
    QDir().mkpath(BuiltinRoot());
    solidImage(40, 40, 0xFF808080).save(BuiltinRoot() + QStringLiteral("/na.bmp"));
}

QString ProgramFolders::BuiltinRoot() const { return temp_.file(QStringLiteral("program/Data/Tilelibs")); }

QString ProgramFolders::UserRoot() const { return temp_.file(QStringLiteral("docs/Pebblecraft2022/Tilelibs")); }

void ProgramFolders::Start(pc::Workspace& ws) const
{
    ws.Start(temp_.file(QStringLiteral("program")), temp_.file(QStringLiteral("docs")));
}

QString ProgramFolders::AddLibrary(const QString& root, const QString& folderName, const LibrarySpec& spec) const
{
    const QString folder = root + QLatin1Char('/') + folderName;
    QDir().mkpath(folder);
    auto lib = pc::MakeZeroed<pc::TTileLib>();
    pc::NewTileLib(*lib);
    lib->Header.LibName.Assign(spec.Name);
    lib->Header.Shape = spec.Shape;
    lib->Header.TileWidth = spec.TileWidth;
    lib->Header.TileHeight = spec.TileHeight;
    lib->Header.CellWidthPx = spec.CellPx;
    lib->Header.CellHeightPx = spec.CellPx;
    const int n = int(spec.Colors.size());
    lib->TileCount = n;
    lib->Header.ColorCount = n;
    const int slot = 10;
    // The source and fast maps are one row of 80 slots in use, so a spec can hold at most 80
    // colours.
    QImage sourceMap = solidImage(80 * slot, 2 * slot, 0xFF000000);
    QImage fastMap = solidImage(80 * spec.CellPx, 2 * spec.CellPx, 0xFF000000);
    // The picker has five tiles to a row: 6 colours give (6 + 4) / 5 = 2 rows, or 96 pixels. Each
    // 48 pixel row has 32 pixels of colour and 16 left white.
    QImage pickerMap = solidImage(160, 48 * ((n + 4) / 5), 0xFFFFFFFF);
    for (int i = 0; i < n; ++i) {
        pc::TTileRec& t = lib->Tiles[i];
        const quint32 c = spec.Colors[i];
        t.AvgColor = pc::PixelFromColor(c);
        t.Enabled = 1;
        t.MapCol = i;
        t.MapRow = 0;
        t.SourceRect = {i * slot, 0, (i + 1) * slot, slot};
        t.ShortName.Assign(QStringLiteral("T%1").arg(i));
        for (int y = 0; y < slot; ++y)
            for (int x = 0; x < slot; ++x)
                sourceMap.setPixel(i * slot + x, y, c);
        for (int y = 0; y < spec.CellPx; ++y)
            for (int x = 0; x < spec.CellPx; ++x)
                fastMap.setPixel(i * spec.CellPx + x, y, c);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                pickerMap.setPixel(32 * (i % 5) + x, 48 * (i / 5) + y, c);
    }
    QString error;
    // A failed save is reported with its error text, but the folder name is still returned.
    EXPECT_TRUE(pc::SaveTileLibTo(folder, *lib, sourceMap, fastMap, spec.WithPickerMap ? pickerMap : QImage()).ToError(&error))
        << error.toStdString();
    if (spec.WithSingleSample)
        solidImage(50, 50, 0xFF123456).save(folder + QStringLiteral("/singlesample.bmp"));
    return folder;
}

void WritePattern(const QString& path, const pc::TPatternRec& pattern, bool withThumbnail)
{
    // The file is the record's plain memory image, so a test can compare a loaded pattern byte for
    // byte.
    writeAll(path, QByteArray(reinterpret_cast<const char*>(&pattern), sizeof pattern));
    if (withThumbnail)
        solidImage(30, 20, 0xFF00AA00).save(pc::PatternThumbnailName(path), "JPG");
}

} // namespace testsupport
