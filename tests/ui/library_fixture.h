#pragma once
// Small tile libraries and patterns written into a temporary program folder,
// so that window tests do not depend on the built-in data.

#include "engine/workspace.h"
#include "patterns/pattern.h"
#include "test_support.h"

#include <QList>
#include <QString>
#include <memory>

namespace testsupport {

// Red, green, blue, white and black.
QList<quint32> FiveColors();

struct LibrarySpec {
    QString Name;
    int32_t Shape = pc::tsSquare;
    float TileWidth = 10;
    float TileHeight = 10;
    QList<quint32> Colors = FiveColors();
    int CellPx = 8;
    bool WithPickerMap = true;
    bool WithSingleSample = false;
};

// A program folder (with Data/Tilelibs and na.bmp) and a documents folder in
// one temporary folder; the workspace is started on them.
class ProgramFolders {
public:
    ProgramFolders();
    void Start(pc::Workspace& ws) const;
    QString BuiltinRoot() const; // Data/Tilelibs of the program folder
    QString UserRoot() const;    // Pebblecraft2022/Tilelibs of the documents folder
    QString Path(const QString& name) const { return temp_.file(name); }

    // Writes a library into root/folderName with SaveTileLib: one tile of
    // each colour, source and fast maps of solid slots, and a picker map.
    // Returns the library folder.
    QString AddLibrary(const QString& root, const QString& folderName, const LibrarySpec& spec) const;

private:
    TempFolder temp_;
};

// Writes a pattern file; with a thumbnail, also path + ".jpg".
void WritePattern(const QString& path, const pc::TPatternRec& pattern, bool withThumbnail);

} // namespace testsupport
