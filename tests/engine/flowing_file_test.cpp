// The tiles file of a flowing project: what is written is read back bit for
// bit, the neighbours are found again as the layout finds them, and every
// kind of damage is refused with the file's name and without a half-read
// mosaic.
#include "engine/flowing_file.h"

#include "imaging/tile_shape.h"

#include <QPainter>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>
#include <gtest/gtest.h>

using namespace pc;

namespace {

// The parser takes bytes and a name, so no file has to exist at this path. The name serves the
// messages, where ExpectRefused looks for it.
const QString kName = QStringLiteral("/projects/garden.tiles.dat");

// Three tiles on a 100 x 80 mosaic of 10 mm squares, one painted, with a
// guide line of three points and two outline points.
FlowingMosaic SmallMosaic()
{
    // Matched stays empty here, which is why these bytes are written as version 1. Several tests
    // change one or two fields of this mosaic, so every value in it has to lie within the reader's
    // limits.
    FlowingMosaic m;
    FlowingLayoutSettings& s = m.Layout.Settings;
    s.Width = 100;
    s.Height = 80;
    s.TileWidth = 10;
    s.TileHeight = 10;
    s.Shape = tsSquare;
    s.Gap = 1.5;
    s.FlowDetail = 37;
    s.AutomaticEdges = false;
    s.GuideLines = {QPolygonF({QPointF(1.25, 2.5), QPointF(50, 40.125), QPointF(99, 79)})};
    // Each tile is X, Y, angle and laying order. The values sit close to the limits on purpose:
    // 0.1 + 0.2 is not exactly the double 0.3, so rounding on the way through the file would show,
    // and -44.999 is just inside the open end of the range (-45, 45] for squares.
    m.Layout.Tiles = {{5.5, 5.5, 0, 0}, {17.125, 5.75, 12.5, 1}, {0.1 + 0.2, 79.5, -44.999, 2}};
    m.Layout.Edges = {{30.5, 40.25, 0}, {31, 41, 179.5}};
    // Library slots, one for each tile. The tests read with a library of 8 tiles, so 7 is the last
    // slot that is accepted.
    m.Tiles = {3, 0, 7};
    // The fifth value is the whole-number mean of the three colours, as in (200 + 100 + 50) / 3 =
    // 116. The test for equal samples compares it too, so a changed colour here needs its mean
    // changed with it.
    m.Sampled = {TPixelRec{10, 20, 30, 255, 20}, TPixelRec{200, 100, 50, 255, 116}, TPixelRec{0, 0, 255, 255, 85}};
    m.Painted = {0, 1, 0};
    return m;
}

// Overwrites four bytes in place and never lengthens the array, so at + 4 must not go past its
// end. Negative slots are passed as their unsigned bit pattern.
void PutU32(QByteArray& b, qint64 at, uint32_t v) { qToLittleEndian(v, b.data() + at); }
// The double's bits are copied into an integer before the byte order is set, so NaN and infinity
// reach the file as they are, on a machine of either byte order.
void PutF64(QByteArray& b, qint64 at, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    qToLittleEndian(bits, b.data() + at);
}
// Byte offset of tile i, counted from 0, while the messages count from 1. With a head of 80 bytes
// and 32 for each tile, Tile(1) is 112; Tile(3), one past the last of three tiles, is 176, where
// the guide lines begin.
constexpr qint64 Tile(int i) { return kFlowingFileHeadBytes + qint64(i) * kFlowingFileTileBytes; }

// One way to spoil good bytes: a name for the test's output, the change itself, and a piece of
// text the refusal must contain. That text ties the refusal to the intended check, so a case
// cannot pass because some other check refused the bytes first.
struct Damage {
    const char* name;
    std::function<void(QByteArray&)> damage;
    const char* says;
};

// Each damage of the good bytes is refused, naming the file and saying what, and nothing is taken.
void ExpectRefused(const QByteArray& good, const std::vector<Damage>& cases)
{
    // The assertion on the status leaves this function at the first damage that is accepted, so
    // the cases after it are not run. The expectations below it let the loop go on.
    for (const Damage& c : cases) {
        // QByteArray shares its data until one copy is written to, so each case starts from the
        // undamaged bytes and leaves them unchanged for the next.
        QByteArray bytes = good;
        c.damage(bytes);
        FlowingMosaic out;
        // A value no case would read from the file. If it is still there after the refusal, the
        // parser has not begun to fill the caller's mosaic.
        out.Tiles = {42};
        const Status s = ParseFlowingFile(bytes, 8, kName, out);
        ASSERT_FALSE(s.ok()) << c.name;
        EXPECT_TRUE(s.message().contains(kName)) << c.name << ": " << s.message().toStdString();
        EXPECT_TRUE(s.message().contains(QString::fromLatin1(c.says))) << c.name << ": " << s.message().toStdString();
        EXPECT_EQ(out.Tiles, std::vector<int32_t>{42}) << c.name << ": nothing taken from a refused file";
    }
}

} // namespace

TEST(FlowingFile, WhatIsWrittenIsReadBackBitForBit)
{
    // The comparisons use exact equality, not a tolerance, because doubles are stored as their
    // bits.
    const FlowingMosaic m = SmallMosaic();
    const QByteArray bytes = FlowingFileBytes(m);
    // The head, three tiles, one guide line of three points and two outline points.
    EXPECT_EQ(bytes.size(), 80 + 3 * 32 + 4 + 3 * 16 + 2 * 24);
    EXPECT_EQ(bytes.left(8), QByteArray("PCFLOW\r\n"));
    // The tile count stands at byte 64. The damage cases below overwrite this same place.
    EXPECT_EQ(qFromLittleEndian<uint32_t>(bytes.constData() + 64), 3u);

    FlowingMosaic back;
    ASSERT_TRUE(ParseFlowingFile(bytes, 8, kName, back).ok());
    const FlowingLayoutSettings& a = m.Layout.Settings;
    const FlowingLayoutSettings& b = back.Layout.Settings;
    EXPECT_TRUE(a.Width == b.Width && a.Height == b.Height && a.TileWidth == b.TileWidth &&
                a.TileHeight == b.TileHeight && a.Shape == b.Shape && a.Gap == b.Gap && a.FlowDetail == b.FlowDetail &&
                a.AutomaticEdges == b.AutomaticEdges);
    ASSERT_EQ(b.GuideLines.size(), 1u);
    EXPECT_EQ(b.GuideLines[0], a.GuideLines[0]);
    ASSERT_EQ(back.Layout.Tiles.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const LaidTile& x = m.Layout.Tiles[i];
        const LaidTile& y = back.Layout.Tiles[i];
        // Order is expected to be the tile's position in the file, so tiles have to be written in
        // laying order.
        EXPECT_TRUE(x.X == y.X && x.Y == y.Y && x.AngleDeg == y.AngleDeg && y.Order == int(i)) << "tile " << i;
    }
    EXPECT_EQ(back.Tiles, m.Tiles);
    EXPECT_EQ(back.Painted, m.Painted);
    EXPECT_EQ(back.Sampled, m.Sampled);
    ASSERT_EQ(back.Layout.Edges.size(), 2u);
    EXPECT_TRUE(back.Layout.Edges[1].X == 31 && back.Layout.Edges[1].DirectionDeg == 179.5);
    // Written again, the same bytes.
    EXPECT_EQ(FlowingFileBytes(back), bytes);
}

TEST(FlowingFile, LaidMosaicsAreReadBackWithTheirNeighboursFoundAgain)
{
    // A dark disc on a light ground and a band from the top edge to the
    // bottom one, laid with squares and with rectangles, on a mosaic whose
    // size is no whole number of the outlines' pixels.
    QImage picture(200, 200, QImage::Format_RGB32);
    picture.fill(QColor(230, 230, 230));
    QPainter painter(&picture);
    painter.setBrush(QColor(30, 30, 90));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(100, 100), 60, 60);
    painter.drawRect(QRect(15, 0, 20, 200));
    // Painting is finished before the picture is handed to the layout, while the painter itself
    // lives on to the end of the test.
    painter.end();
    for (const auto& [w, h] : {std::pair{10.0, 10.0}, std::pair{12.0, 6.0}}) {
        FlowingLayoutSettings s;
        s.Width = s.Height = 594;
        s.TileWidth = w;
        s.TileHeight = h;
        s.Shape = tsSquare;
        FlowingMosaic laid;
        ASSERT_TRUE(LayFlowingTiles(picture, s, laid.Layout).ok());
        // Laying fills only the layout. The slots, samples and painted flags need one entry for
        // each laid tile before the mosaic can be written, and slot 1 is the last one valid in the
        // library of 2 used below.
        laid.Tiles.assign(laid.Layout.Tiles.size(), 1);
        laid.Sampled.assign(laid.Layout.Tiles.size(), TPixelRec{1, 2, 3, 255, 2});
        laid.Painted.assign(laid.Layout.Tiles.size(), 0);
        FlowingMosaic back;
        // Every angle the layout gives lies in the range the reader keeps to.
        ASSERT_TRUE(ParseFlowingFile(FlowingFileBytes(laid), 2, kName, back).ok()) << w << " x " << h;
        // The file has no room for neighbours, as the byte count in the first test shows, so the
        // reader must work them out from positions, angles and settings. Equality also needs the
        // tiles to keep their order.
        EXPECT_EQ(back.Layout.Neighbours, laid.Layout.Neighbours) << w << " x " << h;
    }
}

TEST(FlowingFile, DamagedFilesAreRefusedWithTheFileNamedAndNothingRead)
{
    const QByteArray good = FlowingFileBytes(SmallMosaic());
    // Here guide is 176, the point count of the only guide line. Its three points take 48 bytes
    // after that count, so edge, the first outline point, is 228, and two points of 24 bytes end
    // the file at 276.
    const qint64 guide = Tile(3), edge = guide + 4 + 3 * 16;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Where a length is wrong, the expected text shows which part is blamed: a byte lost from the
    // end is reported as missing from the guide line, and a byte added at the end as lying between
    // the guide line and the outline points. A guide line of 4 points would end at 176 + 4 + 64 =
    // 244, within the file but past byte 228, so it is refused too.
    const std::vector<Damage> cases = {
        {"empty", [](QByteArray& b) { b.clear(); }, "fewer than"},
        {"cut in the head", [](QByteArray& b) { b.truncate(40); }, "fewer than"},
        {"cut in the tiles", [](QByteArray& b) { b.truncate(Tile(2) + 5); }, "3 tiles"},
        {"cut in the outline points", [](QByteArray& b) { b.chop(1); }, "ends within guide line 1"},
        {"cut in the guide line", [=](QByteArray& b) { b.remove(edge - 1, 1); }, "guide line 1"},
        {"a byte too many", [](QByteArray& b) { b.append('\0'); }, "between its last guide line"},
        {"outline points beyond any picture", [](QByteArray& b) { PutU32(b, 72, 0xFFFFFFF0u); }, "more than the"},
        {"reserved word", [](QByteArray& b) { b[77] = 1; }, "reserved bytes 76"},
        {"outline point outside", [=](QByteArray& b) { PutF64(b, edge + 24 + 8, 90.5); }, "outline point 2 of 2"},
        {"outline direction 180", [=](QByteArray& b) { PutF64(b, edge + 16, 180); }, "outside [0, 180)"},
        {"outline direction NaN", [=](QByteArray& b) { PutF64(b, edge + 16, nan); }, "outline point 1 of 2"},
        {"wrong magic", [](QByteArray& b) { b[0] = 'X'; }, "mark"},
        {"text-mode copy", [](QByteArray& b) { b.remove(6, 1); }, "mark"},
        {"version 3", [](QByteArray& b) { PutU32(b, 8, 3); }, "version 3"},
        {"version 0", [](QByteArray& b) { PutU32(b, 8, 0); }, "version 0"},
        {"flow detail 101", [](QByteArray& b) { PutU32(b, 12, 101); }, "flow detail 101"},
        {"width NaN", [=](QByteArray& b) { PutF64(b, 16, nan); }, "not a number"},
        {"tile width 0", [](QByteArray& b) { PutF64(b, 32, 0); }, "layout settings"},
        {"negative gap", [](QByteArray& b) { PutF64(b, 48, -1); }, "layout settings"},
        {"hexagon shape", [](QByteArray& b) { PutU32(b, 56, uint32_t(tsHexagon)); }, "layout settings"},
        {"edges flag 2", [](QByteArray& b) { b[60] = 2; }, "automatic edges flag is 2"},
        {"reserved byte", [](QByteArray& b) { b[62] = 1; }, "reserved"},
        {"more tiles than the bytes", [](QByteArray& b) { PutU32(b, 64, 6); }, "holds 276 bytes"},
        {"count beyond any mosaic", [](QByteArray& b) { PutU32(b, 64, 0xFFFFFFFFu); }, "more than the"},
        {"x NaN", [=](QByteArray& b) { PutF64(b, Tile(1), nan); }, "tile 2 of 3"},
        {"y infinite", [](QByteArray& b) { PutF64(b, Tile(0) + 8, std::numeric_limits<double>::infinity()); },
         "tile 1 of 3"},
        {"centre outside", [](QByteArray& b) { PutF64(b, Tile(2), 100.5); }, "outside the 100 x 80"},
        {"centre left of the mosaic", [](QByteArray& b) { PutF64(b, Tile(2), -0.5); }, "outside"},
        {"square turned 45.5", [](QByteArray& b) { PutF64(b, Tile(1) + 16, 45.5); }, "outside (-45, 45]"},
        {"square turned -45", [](QByteArray& b) { PutF64(b, Tile(1) + 16, -45); }, "outside (-45, 45]"},
        {"angle NaN", [=](QByteArray& b) { PutF64(b, Tile(0) + 16, nan); }, "turned by"},
        {"slot past the library", [](QByteArray& b) { PutU32(b, Tile(2) + 24, 8); }, "tile 8, the library has 8"},
        {"negative slot", [](QByteArray& b) { PutU32(b, Tile(0) + 24, uint32_t(-1)); }, "tile -1"},
        {"painted flag 2", [](QByteArray& b) { b[Tile(1) + 31] = 2; }, "painted flag 2"},
        {"guide lines beyond the size", [](QByteArray& b) { PutU32(b, 68, 1000); }, "1000 guide lines"},
        {"guide line of no points", [=](QByteArray& b) { PutU32(b, guide, 0); }, "no points"},
        {"guide line longer than the file", [=](QByteArray& b) { PutU32(b, guide, 4); }, "ends within"},
        {"guide point NaN", [=](QByteArray& b) { PutF64(b, guide + 4 + 16 + 8, nan); }, "point 2 of guide line 1"},
        {"two tiles on one place",
         [](QByteArray& b) {
             // Tile 2 is moved onto the centre of tile 1, (5.5, 5.5). In the case after this one
             // only its X changes, to 14.5: the centres are then about 9 mm apart, less than the
             // 10 mm side.
             PutF64(b, Tile(1), 5.5);
             PutF64(b, Tile(1) + 8, 5.5);
         },
         "tiles 1 and 2 overlap"},
        {"tiles closer than a tile", [](QByteArray& b) { PutF64(b, Tile(1), 14.5); }, "closer than the tile's shorter side"},
    };
    ExpectRefused(good, cases);
}

TEST(FlowingFile, TheMatchedTilesOfPaintedTilesAreKeptInVersionTwoOnly)
{
    // Tile 1 painted over its matched tile 5: version 2, the matched slots after the outline points.
    FlowingMosaic m = SmallMosaic();
    // Only the second tile differs from the slot it shows, 5 against 0. One such difference is
    // enough for version 2.
    m.Matched = {3, 5, 7};
    const QByteArray v1 = FlowingFileBytes(SmallMosaic());
    const QByteArray v2 = FlowingFileBytes(m);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(v1.constData() + 8), 1u);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(v2.constData() + 8), 2u);
    EXPECT_EQ(v2.size(), v1.size() + 3 * 4);
    // Starting at byte 12 leaves out the mark and the version number, the latter being the one
    // field before the matched slots that may differ.
    EXPECT_EQ(v2.mid(12, v1.size() - 12), v1.mid(12)) << "laid out as version 1 before the matched slots";
    FlowingMosaic back;
    ASSERT_TRUE(ParseFlowingFile(v2, 8, kName, back).ok());
    EXPECT_EQ(back.Matched, m.Matched);
    EXPECT_EQ(back.Tiles, m.Tiles);
    EXPECT_EQ(FlowingFileBytes(back), v2);
    // Every tile showing its matched tile again: version 1, as before.
    m.Tiles[1] = 5;
    EXPECT_EQ(qFromLittleEndian<uint32_t>(FlowingFileBytes(m).constData() + 8), 1u);
    // Version 1 has no matched slots: each tile's is the one it shows.
    ASSERT_TRUE(ParseFlowingFile(v1, 8, kName, back).ok());
    // The same mosaic object held 3, 5, 7 from the version 2 bytes, so this also shows that
    // reading replaces old matched slots.
    EXPECT_EQ(back.Matched, SmallMosaic().Tiles);

    // Three slots of four bytes end the file, so matched + 4 belongs to the second tile. Writing 0
    // there equals the slot it shows, which leaves no difference for version 2 to record. With a
    // count of 60 tiles the matched slots alone would take 240 of the 288 bytes, leaving less than
    // the head.
    const qint64 matched = v2.size() - 12;
    const std::vector<Damage> cases = {
        {"matched slot past the library", [=](QByteArray& b) { PutU32(b, matched + 4, 8); }, "tile 2 of 3 was matched"},
        {"negative matched slot", [=](QByteArray& b) { PutU32(b, matched, uint32_t(-2)); }, "tile -2"},
        {"matched slots cut", [](QByteArray& b) { b.chop(4); }, "ends within guide line 1"},
        {"too short for the matched slots", [](QByteArray& b) { PutU32(b, 64, 60); }, "too few for their matched"},
        {"version 1 with matched slots", [](QByteArray& b) { PutU32(b, 8, 1); }, "between its last guide line"},
        // Written as version 1, so that a file read is written back the same.
        {"version 2 with every tile matched", [=](QByteArray& b) { PutU32(b, matched + 4, 0); }, "every tile shows"},
    };
    ExpectRefused(v2, cases);
}

TEST(FlowingFile, RoundTilesAreNeverTurnedAndRectanglesTurnAHalfCircle)
{
    FlowingMosaic m = SmallMosaic();
    // A rectangle looks the same after half a turn and a square after a quarter, so the range
    // doubles. Of the two equal end angles only the positive one is accepted, which gives each
    // position a single angle.
    m.Layout.Settings.TileHeight = 5; // rectangles: (-90, 90]
    m.Layout.Tiles[1].AngleDeg = 90;
    FlowingMosaic back;
    EXPECT_TRUE(ParseFlowingFile(FlowingFileBytes(m), 8, kName, back).ok());
    m.Layout.Tiles[1].AngleDeg = -90;
    EXPECT_FALSE(ParseFlowingFile(FlowingFileBytes(m), 8, kName, back).ok());

    m.Layout.Settings.Shape = tsRound;
    m.Layout.Settings.TileHeight = 10;
    // Both turned tiles of the small mosaic are set to 0 first, so that the half degree given to
    // the last tile below is the only reason for a refusal.
    m.Layout.Tiles[1].AngleDeg = 0;
    m.Layout.Tiles[2].AngleDeg = 0;
    EXPECT_TRUE(ParseFlowingFile(FlowingFileBytes(m), 8, kName, back).ok());
    m.Layout.Tiles[2].AngleDeg = 0.5;
    const Status turned = ParseFlowingFile(FlowingFileBytes(m), 8, kName, back);
    EXPECT_TRUE(!turned.ok() && turned.message().contains("round")) << turned.message().toStdString();
}

// A file the fuzzer made: a strip of a tile, thousands of times longer than
// wide, over a mosaic of many million strips' widths. It is refused without
// the buckets of its tiles being made for the whole mosaic.
TEST(FlowingFile, AStripOfATileIsRefusedWithoutAWholeMosaicOfBuckets)
{
    const QByteArray bytes = QByteArray::fromBase64(
        "UENGTE9XDQoBAAAAMQAAAAEAAAYAAHgAAP////8AAAAAAFRAAAAAAAAAJEBLAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAPA/AAAAAAEAAAA/ieMBALwAj+M4juOYSEDIxxxxccxRAAAAAAAAAFPXAA==");
    // Makes sure the decoded bytes go past the head, so the refusal below is not merely that of a
    // file too short to have one.
    ASSERT_GT(bytes.size(), kFlowingFileHeadBytes);
    FlowingMosaic out;
    const Status s = ParseFlowingFile(bytes, 8, kName, out);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(kName)) << s.message().toStdString();
}
