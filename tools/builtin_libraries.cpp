#include "builtin_libraries.h"

#include "pattern_files.h"

#include <QColor>
#include <cmath>

namespace pctools {

namespace {

const char* const kHueNames[12] = {"Red",   "Orange", "Amber", "Lime",  "Green",  "Jade",
                                   "Teal",  "Sky",    "Blue",  "Indigo", "Violet", "Rose"};

// Rounds to the nearest of twelve names spaced 30 degrees apart. The remainder wraps the top of
// the wheel back to the start: 350 / 30 rounds to 12, which becomes 0, "Red". The hue must not be
// negative, since C++ remainders keep the sign and would index before the table.
QString HueName(double hueDegrees)
{
    int i = int(std::lround(hueDegrees / 30.0)) % 12;
    return QString::fromLatin1(kHueNames[i]);
}

// Makes an opaque colour. The components must already lie in 0 to 255, as the casts wrap larger
// values instead of clamping them.
pc::TAlphaColor Rgb(int r, int g, int b) { return pc::ColorFromRGBA(uint8_t(r), uint8_t(g), uint8_t(b), 255); }

// An even grid over the RGB cube plus a grey ramp: colours for every photo.
// Names are given afterwards (NameTiles).
std::vector<TileColour> CubePalette(const std::vector<int>& levels, int greys)
{
    // The result holds the cube of the number of levels plus the greys, with blue changing
    // fastest. Five levels and 2 greys give 125 + 2 = 127 tiles.
    std::vector<TileColour> out;
    for (int r : levels)
        for (int g : levels)
            for (int b : levels)
                out.push_back({QString(), Rgb(r, g, b)});
    for (int i = 0; i < greys; ++i) {
        // Spreads the greys evenly from 8 to 248; six of them are 8, 56, 104, 152, 200 and 248.
        // Multiplying before dividing keeps the integer steps accurate, and the max avoids a
        // division by zero when a single grey is asked for.
        const int v = 8 + i * 240 / std::max(1, greys - 1);
        out.push_back({QString(), Rgb(v, v, v)});
    }
    return out;
}

// Earthy and muted glaze colours of a ceramic range: hues around the wheel at
// several values and saturations, weighted towards warm tones.
std::vector<TileColour> CeramicPalette()
{
    // Gives 14 hues x 3 saturations x 3 values = 126 glazes, plus 7 near-neutrals, 133 in all. Six
    // of the hues lie within the first 60 degrees, which is where the warm weighting comes from.
    std::vector<TileColour> out;
    const int hues[] = {0, 15, 25, 35, 45, 60, 90, 130, 170, 200, 220, 260, 300, 340};
    const int sats[] = {60, 130, 200};
    const int vals[] = {70, 140, 215};
    for (int h : hues)
        for (int s : sats)
            for (int v : vals) {
                QColor c = QColor::fromHsv(h, s, v);
                out.push_back({QString(), Rgb(c.red(), c.green(), c.blue())});
            }
    // Warm off-greys: green and blue sit slightly below red, so 100 becomes 100, 96, 90. The
    // checks hold the lower components at zero should a value under 10 be added.
    for (int v : {20, 60, 100, 140, 180, 220, 245})
        out.push_back({QString(), Rgb(v, v - 4 < 0 ? 0 : v - 4, v - 10 < 0 ? 0 : v - 10)});
    return out;
}

// A colour word for a tile: its hue (or grey) with "Dark" or "Pale" where
// that tells it apart from its neighbours.
QString ColourWord(pc::TAlphaColor colour)
{
    const QColor c = QColor::fromRgba(colour);
    const int s = c.hsvSaturation(), v = c.value();
    // Near-neutral colours are sorted out first, since their hue says little. HSV saturation is
    // relative to the value: a spread of 10 between the components counts as grey at value 100
    // (saturation about 25) but not at value 20 (about 127).
    if (s < 40) {
        if (v < 50)
            return QStringLiteral("Black");
        if (v < 110)
            return QStringLiteral("Dark Grey");
        if (v < 170)
            return QStringLiteral("Grey");
        if (v < 225)
            return QStringLiteral("Light Grey");
        return QStringLiteral("White");
    }
    // QColor reports a hue of -1 for pure greys. Those have saturation 0 and have returned above,
    // so the zero is only a guard for HueName.
    const QString hue = HueName(c.hsvHue() < 0 ? 0 : c.hsvHue());
    // Dark is tested before Pale, and Pale needs both a high value and a moderate saturation. For
    // example, 20, 75, 130 has hue 210, value 130 and saturation near 216, so it is plain "Sky".
    if (v < 100)
        return QStringLiteral("Dark ") + hue;
    if (v >= 200 && s < 140)
        return QStringLiteral("Pale ") + hue;
    return hue;
}

// Every tile's order name: the range's code and the tile's number, which
// make it unique, then its colour word ("DG017 Dark Teal").
void NameTiles(std::vector<TileColour>& tiles, const QString& code)
{
    // Numbers start at 1 and are padded to three digits. Different colours can share a word, so
    // the number is what keeps names apart; inserting a colour in the middle of a palette
    // renumbers every tile after it.
    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i].Name =
            QStringLiteral("%1%2 %3").arg(code).arg(int(i) + 1, 3, 10, QLatin1Char('0')).arg(ColourWord(tiles[i].Colour));
}

} // namespace

std::vector<LibraryDef> BuiltinLibraries()
{
    std::vector<LibraryDef> libs;

    LibraryDef demo;
    demo.Folder = QStringLiteral("demo10");
    demo.LibName = QStringLiteral("demo10");
    demo.Brand = QStringLiteral("Pebblecraft Sampler");
    demo.Material = QStringLiteral("Glass");
    demo.Manufacturer = QStringLiteral("Lumen Vale Glassworks");
    demo.ShipTo = QStringLiteral("Worldwide");
    demo.MOQ = QStringLiteral("1 sheet of 225 tiles per colour");
    demo.OrderLink = QStringLiteral("https://example.com/tiles/demo10");
    demo.Note = QStringLiteral("Square 10 mm glass tiles, 127 colours");
    demo.TileWidth = demo.TileHeight = 10;
    demo.CellW = demo.CellH = 32;
    demo.CellW2 = demo.CellH2 = 16;
    demo.CostRaw = 18;
    demo.CostFinish = 45;
    demo.Weight = 0.9f;
    demo.TileCost = 18;
    // Sheets of 225 tiles of a colour, at the raw cost of 18 $ per 1000 tiles.
    demo.Pack = pc::TilePack{225, 4.05};
    demo.Look = Glaze::Glass;
    demo.Tiles = CubePalette({20, 75, 130, 185, 240}, 2);
    demo.Patterns = {{QStringLiteral("default.pat"), GridPattern(1.0f)},
                     {QStringLiteral("brick.pat"), BrickPattern(1.0f)}};
    demo.Seed = 1010;
    NameTiles(demo.Tiles, QStringLiteral("DG"));
    libs.push_back(demo);

    LibraryDef terra;
    terra.Folder = QStringLiteral("terra20");
    terra.LibName = QStringLiteral("Terra Glaze 20");
    terra.Brand = QStringLiteral("Hearthstone Studio");
    terra.Material = QStringLiteral("Glazed ceramic");
    terra.Manufacturer = QStringLiteral("Marrowfield Kilns");
    terra.ShipTo = QStringLiteral("Europe, North America");
    terra.MOQ = QStringLiteral("500 tiles per colour");
    terra.OrderLink = QStringLiteral("https://example.com/tiles/terra20");
    terra.Note = QStringLiteral("Square 20 mm satin-glazed ceramic");
    terra.TileWidth = terra.TileHeight = 20;
    terra.CellW = terra.CellH = 40;
    terra.CellW2 = terra.CellH2 = 20;
    terra.CostRaw = 32;
    terra.CostFinish = 70;
    terra.Weight = 3.6f;
    terra.TileCost = 32;
    terra.Look = Glaze::Ceramic;
    terra.Tiles = CeramicPalette();
    terra.Patterns = {{QStringLiteral("default.pat"), GridPattern(2.0f)},
                      {QStringLiteral("brick.pat"), BrickPattern(2.0f)}};
    terra.Seed = 2020;
    NameTiles(terra.Tiles, QStringLiteral("TG"));
    libs.push_back(terra);

    LibraryDef round;
    round.Folder = QStringLiteral("dots12");
    round.LibName = QStringLiteral("Glass Dots 12");
    round.Brand = QStringLiteral("Orbelle");
    round.Material = QStringLiteral("Glass");
    round.Manufacturer = QStringLiteral("Lumen Vale Glassworks");
    round.ShipTo = QStringLiteral("Worldwide");
    round.MOQ = QStringLiteral("1 bag of 300 tiles per colour");
    round.OrderLink = QStringLiteral("https://example.com/tiles/dots12");
    round.Note = QStringLiteral("Round 12 mm glass dots");
    round.Shape = 10;
    round.TileWidth = round.TileHeight = 12;
    round.CellW = round.CellH = 32;
    round.CellW2 = round.CellH2 = 16;
    round.CostRaw = 22;
    round.CostFinish = 52;
    round.Weight = 1.1f;
    round.TileCost = 22;
    round.Look = Glaze::Glass;
    round.Tiles = CubePalette({20, 75, 130, 185, 240}, 6);
    round.Patterns = {{QStringLiteral("default.pat"), GridPattern(1.0f)}};
    round.Seed = 3030;
    NameTiles(round.Tiles, QStringLiteral("GD"));
    libs.push_back(round);

    LibraryDef hex;
    hex.Folder = QStringLiteral("honeycomb15");
    hex.LibName = QStringLiteral("Honeycomb 15");
    hex.Brand = QStringLiteral("Cellara");
    hex.Material = QStringLiteral("Porcelain");
    hex.Manufacturer = QStringLiteral("Brackenridge Porcelain");
    hex.ShipTo = QStringLiteral("Europe");
    hex.MOQ = QStringLiteral("250 tiles per colour");
    hex.OrderLink = QStringLiteral("https://example.com/tiles/honeycomb15");
    hex.Note = QStringLiteral("Pointed-top hexagons, 15 mm across the flats");
    hex.Shape = 60;
    hex.TileWidth = 15;
    hex.TileHeight = 17.3f;
    hex.CellW = 30;
    hex.CellH = 35;
    hex.CellW2 = 15;
    hex.CellH2 = 17;
    hex.CostRaw = 28;
    hex.CostFinish = 60;
    hex.Weight = 2.2f;
    hex.TileCost = 28;
    hex.Look = Glaze::Ceramic;
    hex.PhotoW = 87;
    hex.PhotoH = 100;
    hex.Tiles = CubePalette({25, 80, 135, 190, 245}, 6);
    // Hexagons laid in a plain grid leave a triangle of gap at every corner:
    // by default their rows interlock. The grid stays on offer, and the
    // interlocking rows under their own name as well, for projects that
    // chose that file.
    hex.Patterns = {{QStringLiteral("default.pat"), HexRowPattern(1.0f)},
                    {QStringLiteral("grid.pat"), GridPattern(1.0f)},
                    {QStringLiteral("honeycomb rows.pat"), HexRowPattern(1.0f)}};
    hex.Seed = 6060;
    NameTiles(hex.Tiles, QStringLiteral("HC"));
    libs.push_back(hex);

    return libs;
}

} // namespace pctools
