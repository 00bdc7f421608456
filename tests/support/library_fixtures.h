#pragma once
// Small tile libraries for tests: made in memory or written into a folder.

#include "imaging/pixel.h"
#include "tilelib/tilelib.h"

#include <QImage>
#include <QList>
#include <QString>
#include <memory>

namespace testsupport {

struct TestLibrary {
    std::unique_ptr<pc::TTileLib> Lib;
    QImage SourceMap, FastMap, PickerMap;
};

// A Square library of uniformly coloured tiles, one per colour, slots laid
// out as a fresh build lays them out; the maps are built by the program's
// own builders unless withMaps is false. Tile i is named name + "-" + i.
TestLibrary MakeTestLibrary(const QString& name, const QList<pc::TAlphaColor>& colors, int cellPx = 8,
                            float tileW = 10, float tileH = 10, bool withMaps = true);

// The library saved into folder (created); returns the header as listed from
// that folder.
pc::TTileLibHeader SaveTestLibrary(const QString& folder, const TestLibrary& lib);

// n distinct opaque colours.
QList<pc::TAlphaColor> DistinctColors(int n, int seed = 0);

} // namespace testsupport
