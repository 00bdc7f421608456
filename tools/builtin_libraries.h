#pragma once
// The built-in tile ranges: invented names and suppliers, tile colours spread
// over the colour gamut so photographs render well.

#include "patterns/pattern.h"
#include "tilelib/tile_pack.h"
#include "tile_photos.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pctools {

struct TileColour {
    QString Name;
    pc::TAlphaColor Colour;
};

struct PatternDef {
    QString FileName;
    pc::TPatternRec Pattern;
};

struct LibraryDef {
    QString Folder;        // folder name under Data/Tilelibs
    QString LibName;
    QString Brand, Material, Manufacturer, ShipTo, MOQ, OrderLink, Note;
    int Shape = 0;
    int SizeUnit = 0;
    float TileWidth = 10, TileHeight = 10;
    int CellW = 32, CellH = 32, CellW2 = 16, CellH2 = 16;
    float CostRaw = 0, CostFinish = 0, Weight = 0;
    float TileCost = 0; // "Cost of 1K" of every tile
    std::optional<pc::TilePack> Pack; // how the tiles are sold; empty: one by one
    Glaze Look = Glaze::Glass;
    int PhotoW = 100, PhotoH = 100;
    std::vector<TileColour> Tiles;
    std::vector<PatternDef> Patterns;
    uint64_t Seed = 1;
};

std::vector<LibraryDef> BuiltinLibraries();

} // namespace pctools
