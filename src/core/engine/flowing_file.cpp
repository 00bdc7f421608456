/*
 * Turns a mosaic of freely laid tiles into the bytes of its tiles file and back, and works out
 * what the file leaves out. FlowingFileBytes writes fields one after another through Writer, while
 * ParseFlowingFile reads them through Reader at fixed offsets, so a change to the order or size of
 * a field must be made in both. ReadFlowingFile bounds the file's size and hands its bytes to
 * ParseFlowingFile, which checks counts before it allocates and builds a separate mosaic that
 * replaces the caller's at the very end. Neighbours are not stored: FindTileNeighbours searches
 * them again after CheckTilesApart has accepted the spacing. MeasureFlowingError is left to the
 * caller, as it needs the library's colours.
 */
#include "engine/flowing_file.h"

#include "common/file_io.h"
#include "imaging/colour_space.h"
#include "imaging/tile_shape.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace pc {

// Only the last suffix is dropped, so "a/b.v2.fmp" gives "a/b.v2.tiles.dat" and projects whose
// names differ before that suffix keep separate tiles files.
QString FlowingTilesFileName(const QString& projectFileName)
{
    const QFileInfo fi(projectFileName);
    return JoinPath(fi.path(), fi.completeBaseName() + QStringLiteral(".tiles.dat"));
}

namespace {

// Appends little-endian values.
class Writer {
public:
    void U8(uint8_t v) { bytes_.append(char(v)); }
    void U32(uint32_t v)
    {
        char b[4];
        qToLittleEndian(v, b);
        bytes_.append(b, 4);
    }
    // The cast keeps the bit pattern, so a negative value comes back unchanged through
    // Reader::I32.
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F64(double v)
    {
        // The double's bits are copied into an integer so that the byte order can be fixed; the
        // value returns bit for bit, with no rounding through text.
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        bytes_.append(b, 8);
    }
    // Gives direct access to the buffer, for reserving room and for appending the magic, which is
    // raw bytes and not a number.
    QByteArray& Bytes() { return bytes_; }

private:
    QByteArray bytes_;
};

// Reads little-endian values at a position the caller has checked.
class Reader {
public:
    // Keeps a bare pointer into the array: the bytes must outlive the reader and stay unmodified
    // while it is used.
    explicit Reader(const QByteArray& bytes) : data_(bytes.constData()) {}
    uint8_t U8(qint64 at) const { return uint8_t(data_[at]); }
    uint32_t U32(qint64 at) const { return qFromLittleEndian<uint32_t>(data_ + at); }
    int32_t I32(qint64 at) const { return int32_t(U32(at)); }
    double F64(qint64 at) const
    {
        const uint64_t bits = qFromLittleEndian<uint64_t>(data_ + at);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }

private:
    const char* data_;
};

// The largest angle a tile of the settings takes: its angles lie in
// (-max, max] (0 alone for a round tile).
double MaxAngle(const FlowingLayoutSettings& s)
{
    // A rectangle looks the same after half a turn and a square after a quarter turn, so these
    // ranges name each position once. The lower end is left out because it repeats the upper one:
    // -90 and 90 degrees are the same rectangle, -45 and 45 the same square.
    if (s.Shape == tsRound)
        return 0;
    // The sides are compared exactly, so a tile of 20 x 20.1 counts as a rectangle and may turn up
    // to 90 degrees.
    return s.TileWidth == s.TileHeight ? 45 : 90;
}


// Two laid tiles never overlap, so their centres lie at least the shorter
// side apart (their inscribed circles are apart). A file whose tiles crowd
// closer is damaged, and it is refused before the neighbours are searched,
// which would take time and memory without bound for tiles heaped on one
// place. Buckets of the shorter side hold the tiles, so each is compared
// with the few around it only.
Status CheckTilesApart(const FlowingLayout& layout)
{
    const FlowingLayoutSettings& s = layout.Settings;
    const double side = std::min(s.TileWidth, s.TileHeight);
    // The small allowance keeps tiles that just touch from being refused over rounding: with a
    // shorter side of 10, centres 9.999999995 apart still pass.
    const double least = side * (1 - 1e-9);
    // The buckets that hold tiles, by their column and row: never more than
    // the tiles, however long and thin the tile is against the mosaic.
    const auto bucketOf = [side](double v) {
        // Clamping before the cast keeps the number within what int64_t and the 32-bit halves of
        // the key can hold, even for a tiny side. The caller has already made sure that the
        // centres are finite and not negative.
        return int64_t(std::clamp(std::floor(v / side), 0.0, double(1 << 30)));
    };
    // The row fills the upper 32 bits and the column the lower ones. Both stay at or below 2^30 +
    // 1, so two buckets cannot share a key.
    const auto key = [](int64_t col, int64_t row) { return uint64_t(row) << 32 | uint64_t(col); };
    const int n = int(layout.Tiles.size());
    // Each bucket is a linked list without allocations of its own: head gives the tile added last,
    // next the one added before it, and -1 ends the list.
    std::unordered_map<uint64_t, int32_t> head;
    head.reserve(size_t(n));
    std::vector<int32_t> next(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const LaidTile& t = layout.Tiles[size_t(i)];
        const int64_t c = bucketOf(t.X), r = bucketOf(t.Y);
        // Tiles closer than the side differ by at most one bucket in each direction, so these nine
        // suffice. Just the tiles before i are in the lists yet, so a pair is tested once and the
        // message names the lower number first.
        for (int64_t rr = std::max<int64_t>(0, r - 1); rr <= r + 1; ++rr)
            for (int64_t cc = std::max<int64_t>(0, c - 1); cc <= c + 1; ++cc) {
                const auto found = head.find(key(cc, rr));
                for (int32_t j = found == head.end() ? -1 : found->second; j >= 0; j = next[size_t(j)]) {
                    const LaidTile& o = layout.Tiles[size_t(j)];
                    if (std::hypot(t.X - o.X, t.Y - o.Y) < least)
                        return Status::Error(QStringLiteral("tiles %1 and %2 overlap: their centres lie %3 apart, "
                                                            "closer than the tile's shorter side %4")
                                                 .arg(j + 1)
                                                 .arg(i + 1)
                                                 .arg(std::hypot(t.X - o.X, t.Y - o.Y))
                                                 .arg(side));
                }
            }
        // The tile is added after its own search, otherwise it would find itself at distance 0. In
        // an occupied bucket it goes to the front: after tiles 4 and 9, head holds 9 and next[9]
        // is 4.
        const auto [it, added] = head.try_emplace(key(c, r), i);
        if (!added) {
            next[size_t(i)] = it->second;
            it->second = i;
        }
    }
    return Status::Ok();
}

} // namespace

QByteArray FlowingFileBytes(const FlowingMosaic& mosaic)
{
    const FlowingLayout& layout = mosaic.Layout;
    const FlowingLayoutSettings& s = layout.Settings;
    Writer w;
    w.Bytes().reserve(kFlowingFileHeadBytes + qsizetype(layout.Tiles.size()) * kFlowingFileTileBytes);
    // Settled before anything is written, because the version near the start of the file depends
    // on it. One differing tile is enough to need version 2.
    bool rematched = false; // a tile showing another than its matched tile
    for (size_t i = 0; i < layout.Tiles.size() && !rematched; ++i)
        rematched = i < mosaic.Tiles.size() && MatchedSlot(mosaic, int(i)) != mosaic.Tiles[i];
    w.Bytes().append(kFlowingFileMagic, 8);
    // Version 1 is kept where it loses nothing: on reading, the matched slots are then taken from
    // the shown ones.
    w.U32(rematched ? kFlowingFileVersion : 1);
    w.U32(uint32_t(s.FlowDetail));
    w.F64(s.Width);
    w.F64(s.Height);
    w.F64(s.TileWidth);
    w.F64(s.TileHeight);
    w.F64(s.Gap);
    w.I32(s.Shape);
    w.U8(s.AutomaticEdges ? 1 : 0);
    // Three zero bytes after the flag at offset 60 bring the counts to offset 64. The reader
    // refuses other values here.
    w.U8(0);
    w.U8(0);
    w.U8(0);
    w.U32(uint32_t(layout.Tiles.size()));
    w.U32(uint32_t(s.GuideLines.size()));
    w.U32(uint32_t(layout.Edges.size()));
    w.U32(0);
    // The layout decides how many records there are. Where the lists of slots, colours or painted
    // flags are shorter, the record gets slot 0, black or unpainted, so each stays 32 bytes long
    // and the later offsets hold.
    for (size_t i = 0; i < layout.Tiles.size(); ++i) {
        const LaidTile& t = layout.Tiles[i];
        w.F64(t.X);
        w.F64(t.Y);
        w.F64(t.AngleDeg);
        w.I32(i < mosaic.Tiles.size() ? mosaic.Tiles[i] : 0);
        const TPixelRec c = i < mosaic.Sampled.size() ? mosaic.Sampled[i] : TPixelRec{0, 0, 0, 255, 0};
        w.U8(c.R);
        w.U8(c.G);
        w.U8(c.B);
        w.U8(i < mosaic.Painted.size() && mosaic.Painted[i] != 0 ? 1 : 0);
    }
    // Guide lines are the one part of varying length: each carries its own point count, and the
    // reader has to walk through them to find where they end.
    for (const QPolygonF& line : s.GuideLines) {
        w.U32(uint32_t(line.size()));
        for (const QPointF& p : line) {
            w.F64(p.x());
            w.F64(p.y());
        }
    }
    for (const EdgePoint& e : layout.Edges) {
        w.F64(e.X);
        w.F64(e.Y);
        w.F64(e.DirectionDeg);
    }
    // Must stay last: the reader finds this block by counting back from the end of the file.
    if (rematched)
        for (size_t i = 0; i < layout.Tiles.size(); ++i)
            w.I32(i < mosaic.Tiles.size() ? MatchedSlot(mosaic, int(i)) : 0);
    return w.Bytes();
}

Status ParseFlowingFile(const QByteArray& bytes, int tileCount, const QString& fileName, FlowingMosaic& out)
{
    // Puts the file's name before each reason, so the checks below state just what is wrong.
    auto refuse = [&](const QString& reason) {
        return Status::Error(QStringLiteral("\"%1\" is not a usable tiles file: %2").arg(fileName, reason));
    };
    const qint64 fileSize = bytes.size();
    // Guards all fixed offsets below 80, since Reader itself checks no bounds.
    if (fileSize < kFlowingFileHeadBytes)
        return refuse(QStringLiteral("it holds %1 bytes, fewer than the %2 of its head").arg(fileSize).arg(kFlowingFileHeadBytes));
    if (std::memcmp(bytes.constData(), kFlowingFileMagic, 8) != 0)
        return refuse(QStringLiteral("it does not start with the tiles file's mark"));
    const Reader r(bytes);
    const uint32_t version = r.U32(8);
    if (version < 1 || version > kFlowingFileVersion)
        return refuse(QStringLiteral("it is of version %1; this program reads versions 1 to %2")
                          .arg(version)
                          .arg(kFlowingFileVersion));
    FlowingMosaic m;
    FlowingLayoutSettings& s = m.Layout.Settings;
    const uint32_t detail = r.U32(12);
    // Compared while still unsigned, so a huge value cannot turn negative in the cast and slip
    // under the limit.
    if (detail > 100)
        return refuse(QStringLiteral("its flow detail %1 is not within 0 to 100").arg(detail));
    s.FlowDetail = int(detail);
    s.Width = r.F64(16);
    s.Height = r.F64(24);
    s.TileWidth = r.F64(32);
    s.TileHeight = r.F64(40);
    s.Gap = r.F64(48);
    s.Shape = r.I32(56);
    const uint8_t automatic = r.U8(60);
    if (automatic > 1)
        return refuse(QStringLiteral("its automatic edges flag is %1, not 0 or 1").arg(automatic));
    s.AutomaticEdges = automatic == 1;
    if (r.U8(61) != 0 || r.U8(62) != 0 || r.U8(63) != 0)
        return refuse(QStringLiteral("its reserved bytes 61 to 63 are not 0"));
    // Tested ahead of the settings check, because comparisons with NaN are false and could let
    // such a size pass a range test.
    for (double v : {s.Width, s.Height, s.TileWidth, s.TileHeight, s.Gap})
        if (!std::isfinite(v))
            return refuse(QStringLiteral("a size of its head is not a number"));
    if (Status check = CheckFlowingSettings(s); !check)
        return refuse(QStringLiteral("its layout settings cannot be used: %1").arg(check.message()));

    // The counts are untrusted until they have been held against the fixed limits and the file's
    // size; no list is sized from them before that.
    const uint32_t count = r.U32(64), lines = r.U32(68), edges = r.U32(72);
    if (r.U32(76) != 0)
        return refuse(QStringLiteral("its reserved bytes 76 to 79 are not 0"));
    if (edges > kMaxFlowingFileEdges)
        return refuse(QStringLiteral("it names %1 outline points, more than the %2 a picture may have")
                          .arg(edges)
                          .arg(kMaxFlowingFileEdges));
    if (count > kMaxFlowingFileTiles)
        return refuse(QStringLiteral("it names %1 tiles, more than the %2 a mosaic may have").arg(count).arg(kMaxFlowingFileTiles));
    // Version 2 ends with the matched slots: the rest is laid out as in version 1.
    const qint64 matchedBytes = version >= 2 ? qint64(count) * 4 : 0;
    // Keeps the size computed next from falling below the head.
    if (matchedBytes > fileSize - kFlowingFileHeadBytes)
        return refuse(QStringLiteral("it names %1 tiles, but holds %2 bytes, too few for their matched tiles")
                          .arg(count)
                          .arg(fileSize));
    // From here on, size is the end of the outline points, not of the file. A version 2 file with
    // 3 tiles, no guide lines and 1 outline point has 80 + 96 + 24 + 12 = 212 bytes: size is 200,
    // tilesEnd 176 and edgeBytes 24, which leaves 0 for guide lines.
    const qint64 size = fileSize - matchedBytes;
    const qint64 tilesEnd = kFlowingFileHeadBytes + qint64(count) * kFlowingFileTileBytes;
    if (tilesEnd > size)
        return refuse(QStringLiteral("it names %1 tiles, but holds %2 bytes where they need %3")
                          .arg(count)
                          .arg(size)
                          .arg(tilesEnd));
    const qint64 edgeBytes = qint64(edges) * kFlowingFileEdgeBytes;
    if (tilesEnd + edgeBytes > size)
        return refuse(QStringLiteral("it names %1 outline points, but holds %2 bytes where they and the tiles need %3")
                          .arg(edges)
                          .arg(size)
                          .arg(tilesEnd + edgeBytes));
    // Every guide line takes at least 20 bytes.
    if (qint64(lines) > (size - tilesEnd - edgeBytes) / 20)
        return refuse(QStringLiteral("it names %1 guide lines, more than its %2 bytes after the tiles can hold")
                          .arg(lines)
                          .arg(size - tilesEnd - edgeBytes));

    const double maxAngle = MaxAngle(s);
    m.Layout.Tiles.resize(count);
    m.Tiles.resize(count);
    m.Sampled.resize(count);
    m.Painted.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const qint64 at = kFlowingFileHeadBytes + qint64(i) * kFlowingFileTileBytes;
        LaidTile& t = m.Layout.Tiles[i];
        t.X = r.F64(at);
        t.Y = r.F64(at + 8);
        t.AngleDeg = r.F64(at + 16);
        // The laying order is not stored as a number; it is the record's position in the file.
        t.Order = int32_t(i);
        const QString tile = QStringLiteral("tile %1 of %2").arg(i + 1).arg(count);
        if (!std::isfinite(t.X) || !std::isfinite(t.Y) || t.X < 0 || t.Y < 0 || t.X > s.Width || t.Y > s.Height)
            return refuse(QStringLiteral("%1 has its centre (%2, %3) outside the %4 x %5 mosaic")
                              .arg(tile)
                              .arg(t.X)
                              .arg(t.Y)
                              .arg(s.Width)
                              .arg(s.Height));
        // A round tile must have exactly 0. Otherwise the lower end is excluded and the upper one
        // allowed: for a square, 45 passes and -45 is refused.
        const bool angleOk = maxAngle == 0 ? t.AngleDeg == 0 : (t.AngleDeg > -maxAngle && t.AngleDeg <= maxAngle);
        if (!std::isfinite(t.AngleDeg) || !angleOk)
            return refuse(maxAngle == 0 ? QStringLiteral("%1 is round but turned by %2 degrees").arg(tile).arg(t.AngleDeg)
                                        : QStringLiteral("%1 is turned by %2 degrees, outside (-%3, %3]")
                                              .arg(tile)
                                              .arg(t.AngleDeg)
                                              .arg(maxAngle));
        const int32_t slot = r.I32(at + 24);
        if (slot < 0 || slot >= tileCount)
            return refuse(QStringLiteral("%1 shows the library's tile %2, the library has %3 tiles")
                              .arg(tile)
                              .arg(slot)
                              .arg(tileCount));
        m.Tiles[i] = slot;
        const uint8_t red = r.U8(at + 28), green = r.U8(at + 29), blue = r.U8(at + 30);
        // The last field is the plain mean of the three colours, rounded down: 200, 100 and 50
        // give 350 / 3 = 116. It is derived here because the file holds just the colours.
        m.Sampled[i] = TPixelRec{red, green, blue, 255, uint8_t((int(red) + green + blue) / 3)};
        const uint8_t painted = r.U8(at + 31);
        if (painted > 1)
            return refuse(QStringLiteral("%1 has the painted flag %2, not 0 or 1").arg(tile).arg(painted));
        m.Painted[i] = painted;
    }

    // Has to come before FindTileNeighbours, whose lists would grow with the square of the number
    // of tiles heaped on one spot.
    if (Status s2 = CheckTilesApart(m.Layout); !s2)
        return refuse(s2.message());

    qint64 at = tilesEnd;
    // Summed over all guide lines, as the limit holds for them together. With 64 bits the sum
    // cannot wrap before it is compared.
    uint64_t points = 0;
    for (uint32_t l = 0; l < lines; ++l) {
        const QString line = QStringLiteral("guide line %1 of %2").arg(l + 1).arg(lines);
        // Guide lines must end where the outline points begin, so the limit is size - edgeBytes
        // and a count cannot reach into the points.
        if (at + 4 > size - edgeBytes)
            return refuse(QStringLiteral("the file ends before %1").arg(line));
        const uint32_t n = r.U32(at);
        at += 4;
        points += n;
        if (n == 0 || points > kMaxGuidePoints)
            return refuse(n == 0 ? QStringLiteral("%1 has no points").arg(line)
                                 : QStringLiteral("its guide lines have more than %1 points").arg(kMaxGuidePoints));
        // Checked before the polygon reserves room, so a false point count is refused without a
        // large allocation.
        if (at + qint64(n) * 16 > size - edgeBytes)
            return refuse(QStringLiteral("the file ends within %1").arg(line));
        QPolygonF polygon;
        polygon.reserve(n);
        for (uint32_t p = 0; p < n; ++p, at += 16) {
            const double x = r.F64(at), y = r.F64(at + 8);
            if (!std::isfinite(x) || !std::isfinite(y))
                return refuse(QStringLiteral("point %1 of %2 is not a number").arg(p + 1).arg(line));
            polygon << QPointF(x, y);
        }
        s.GuideLines.push_back(std::move(polygon));
    }
    // The outline points are read onward from at, so the last guide line must end exactly at their
    // start. A gap would shift each value after it.
    if (at != size - edgeBytes)
        return refuse(QStringLiteral("it holds %1 bytes between its last guide line and its outline points")
                          .arg(size - edgeBytes - at));
    m.Layout.Edges.resize(edges);
    // The allowed margin is the tile's longer side: with 20 x 10 tiles, an outline point may lie
    // up to 20 beyond any edge of the mosaic.
    const double reach = std::max(s.TileWidth, s.TileHeight);
    for (uint32_t i = 0; i < edges; ++i, at += kFlowingFileEdgeBytes) {
        EdgePoint& e = m.Layout.Edges[i];
        e.X = r.F64(at);
        e.Y = r.F64(at + 8);
        e.DirectionDeg = r.F64(at + 16);
        // The outlines are found on a grid of pixels that may reach a little past the mosaic's edge.
        if (!std::isfinite(e.X) || !std::isfinite(e.Y) || e.X < -reach || e.Y < -reach || e.X > s.Width + reach ||
            e.Y > s.Height + reach)
            return refuse(QStringLiteral("outline point %1 of %2 lies outside the mosaic").arg(i + 1).arg(edges));
        // An outline has no forward or backward, so half a turn covers its directions; 180 is
        // refused because it equals 0.
        if (!std::isfinite(e.DirectionDeg) || e.DirectionDeg < 0 || e.DirectionDeg >= 180)
            return refuse(QStringLiteral("outline point %1 of %2 has the direction %3, outside [0, 180)")
                              .arg(i + 1)
                              .arg(edges)
                              .arg(e.DirectionDeg));
    }

    // Version 1 is finished with this copy; in version 2 the loop below replaces every entry with
    // the stored slot.
    m.Matched = m.Tiles;
    for (uint32_t i = 0; i < count && matchedBytes > 0; ++i) {
        const int32_t slot = r.I32(size + qint64(i) * 4);
        if (slot < 0 || slot >= tileCount)
            return refuse(QStringLiteral("tile %1 of %2 was matched with the library's tile %3, the library has %4 "
                                         "tiles")
                              .arg(i + 1)
                              .arg(count)
                              .arg(slot)
                              .arg(tileCount));
        m.Matched[i] = slot;
    }
    // Version 2 is written only when a tile shows another than its matched
    // tile; one without such a tile is not a file this program writes.
    if (version >= 2 && m.Matched == m.Tiles)
        return refuse(QStringLiteral("it is of version 2, but every tile shows its matched tile"));
    m.Layout.Neighbours = FindTileNeighbours(m.Layout);
    // The sole place where out is touched, so after a refusal the caller still has the mosaic it
    // had before.
    out = std::move(m);
    return Status::Ok();
}

Status ReadFlowingFile(const QString& fileName, int tileCount, FlowingMosaic& out)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return Status::Error(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, f.errorString()));
    // The largest size the limits allow, so that an oversized file is refused before it is loaded.
    // Guide lines count 20 bytes per point, the worst case of one point per line. In all that is
    // 80 + 128,000,000 + 20,000,000 + 96,000,000 + 16,000,000 = 260,000,080 bytes.
    const qint64 most = kFlowingFileHeadBytes + qint64(kMaxFlowingFileTiles) * kFlowingFileTileBytes +
                        qint64(kMaxGuidePoints) * 20 + qint64(kMaxFlowingFileEdges) * kFlowingFileEdgeBytes +
                        qint64(kMaxFlowingFileTiles) * 4;
    if (f.size() > most)
        return Status::Error(QStringLiteral("\"%1\" is not a usable tiles file: it holds %2 bytes, more than a "
                                            "tiles file can")
                                 .arg(fileName)
                                 .arg(f.size()));
    const QByteArray bytes = f.readAll();
    // readAll cannot report a failure itself and may return a part of the file, so the error state
    // is asked before the bytes are parsed.
    if (f.error() != QFileDevice::NoError)
        return Status::Error(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, f.errorString()));
    return ParseFlowingFile(bytes, tileCount, fileName, out);
}

std::vector<std::vector<int32_t>> FindTileNeighbours(const FlowingLayout& layout)
{
    const FlowingLayoutSettings& s = layout.Settings;
    const double reach = 1.5 * std::max(s.TileWidth, s.TileHeight);
    const int n = int(layout.Tiles.size());
    std::vector<std::vector<int32_t>> neighbours(static_cast<size_t>(n));
    // Written as a negation so that NaN is caught as well as 0; the bucket side below is a
    // divisor. The result still has one empty list per tile.
    if (n == 0 || !(reach > 0))
        return neighbours;
    // Buckets a little wider than the reach: a neighbour lies in the bucket
    // of the tile or in one of the eight around it, whatever the rounding.
    const double side = reach * 1.01;
    // With 20 x 10 tiles the reach is 30 and the side 30.3, so a mosaic 100 wide gets ceil(3.3) =
    // 4 columns. At least one is kept for a mosaic smaller than a bucket.
    const int cols = std::max(1, int(std::ceil(s.Width / side))), rows = std::max(1, int(std::ceil(s.Height / side)));
    // The clamp matters for a centre exactly on the right or bottom edge: where the width is a
    // whole number of buckets, floor gives one past the last.
    auto bucketOf = [&](double v, int count) { return std::clamp(int(std::floor(v / side)), 0, count - 1); };
    std::vector<std::vector<int32_t>> buckets(size_t(cols) * size_t(rows));
    for (int i = 0; i < n; ++i)
        buckets[size_t(bucketOf(layout.Tiles[size_t(i)].Y, rows)) * size_t(cols) +
                size_t(bucketOf(layout.Tiles[size_t(i)].X, cols))]
            .push_back(i);
    for (int i = 0; i < n; ++i) {
        const LaidTile& a = layout.Tiles[size_t(i)];
        const int bx = bucketOf(a.X, cols), by = bucketOf(a.Y, rows);
        for (int y = std::max(0, by - 1); y <= std::min(rows - 1, by + 1); ++y)
            for (int x = std::max(0, bx - 1); x <= std::min(cols - 1, bx + 1); ++x)
                for (int32_t j : buckets[size_t(y) * size_t(cols) + size_t(x)]) {
                    const LaidTile& b = layout.Tiles[size_t(j)];
                    // The distance is the same from both sides, so if j is listed for i, i is also
                    // listed for j. A tile exactly at the reach counts as a neighbour.
                    if (j != i && std::hypot(a.X - b.X, a.Y - b.Y) <= reach)
                        neighbours[size_t(i)].push_back(j);
                }
        // The buckets are visited row by row, which leaves the numbers out of order; sorting gives
        // the ascending order that callers are promised.
        std::sort(neighbours[size_t(i)].begin(), neighbours[size_t(i)].end());
    }
    return neighbours;
}

ColourError MeasureFlowingError(const FlowingMosaic& mosaic, const TTileLib& lib)
{
    std::vector<double> de;
    de.reserve(mosaic.Tiles.size());
    // Stops at the shorter list, so a shown tile without a sampled colour does not enter the
    // error.
    for (size_t i = 0; i < mosaic.Tiles.size() && i < mosaic.Sampled.size(); ++i) {
        const TPixelRec& s = mosaic.Sampled[i];
        // The clamp keeps the index inside the library's array for any slot: -1 reads tile 0.
        // Slots from ParseFlowingFile are already below its tileCount.
        const TPixelRec& c = lib.Tiles[std::clamp(mosaic.Tiles[i], 0, kMaxTiles - 1)].AvgColor;
        de.push_back(DeltaE2000Rgb(s.R, s.G, s.B, c.R, c.G, c.B));
    }
    return SummariseColourError(std::move(de));
}

} // namespace pc
