/*
 * Gives every tile of a flowing layout a colour and a library tile, then draws the result as
 * photographs or as numbered outlines. Data runs one way: the picture is averaged under each
 * tile's outline, those averages are matched to library tiles, and both kinds of drawing read the
 * matched list. All per-tile lists share the laying order as their index, so matching stops with
 * an error when the averages or the neighbour lists differ in length from the tiles. Whole
 * drawings and partial redraws go through the same drawing loops and differ in the filter that
 * picks the tiles.
 */
#include "engine/flowing_mosaic.h"

#include "common/parallel.h"
#include "imaging/colour_space.h"
#include "imaging/tile_shape.h"
#include "tilelib/maps.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace pc {

// Averages the picture under each tile, in laying order. A pixel belongs to a tile when its centre
// lies inside the turned outline, so the corners of the bounding box add nothing. A null picture
// leaves all entries black, one per tile.
std::vector<TPixelRec> SampleTileColours(const QImage& picture, const FlowingLayout& layout)
{
    const int n = int(layout.Tiles.size());
    std::vector<TPixelRec> sampled(size_t(n), TPixelRec{0, 0, 0, 255, 0});
    if (picture.isNull() || n == 0)
        return sampled;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // Pixels per layout unit, one factor per axis because the picture is stretched over the whole
    // mosaic. With 1200 pixels across 300 mm, kx is 4 and a centre at X = 10 falls on pixel 40.
    const double kx = rgb.width() / layout.Settings.Width, ky = rgb.height() / layout.Settings.Height;
    // Never more parts than tiles. Each tile writes just its own entry of the list, which was
    // sized beforehand, so the parts need no lock.
    const int parts = std::min(n, 64);
    ParallelFor(parts, [&](int part) {
        const Piece piece = PieceOf(n, parts, part);
        for (int i = piece.Begin; i < piece.End; ++i) {
            QPolygonF outline = TileOutline(layout, i);
            for (QPointF& p : outline)
                p = QPointF(p.x() * kx, p.y() * ky);
            // Rounded outwards so that no covered pixel is missed, then cut to the picture so that
            // the row reads stay in bounds. An empty box makes both loops run zero times.
            const QRect box = outline.boundingRect().toAlignedRect().intersected(rgb.rect());
            int64_t sum[3] = {0, 0, 0}, count = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
                for (int x = box.left(); x <= box.right(); ++x)
                    if (outline.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill)) {
                        sum[0] += qRed(row[x]);
                        sum[1] += qGreen(row[x]);
                        sum[2] += qBlue(row[x]);
                        ++count;
                    }
            }
            // A tile smaller than a pixel can miss all pixel centres. It then takes the pixel
            // under its own centre, which also keeps the divisions below from dividing by zero.
            if (count == 0) {
                const LaidTile& t = layout.Tiles[size_t(i)];
                const QRgb c = rgb.pixel(std::clamp(int(t.X * kx), 0, rgb.width() - 1),
                                         std::clamp(int(t.Y * ky), 0, rgb.height() - 1));
                sum[0] = qRed(c), sum[1] = qGreen(c), sum[2] = qBlue(c);
                count = 1;
            }
            TPixelRec& s = sampled[size_t(i)];
            // Adding half the count rounds to the nearest value: a sum of 11 over 4 pixels gives
            // 13 / 4 = 3, where plain division would give 2.
            s.R = uint8_t((sum[0] + count / 2) / count);
            s.G = uint8_t((sum[1] + count / 2) / count);
            s.B = uint8_t((sum[2] + count / 2) / count);
            s.Gray = uint8_t((int(s.R) + s.G + s.B) / 3);
        }
    });
    return sampled;
}

namespace {

// The tile of every laid tile in laying order: the nearest (under the
// settings' distance) to its working colour, of the enabled tiles that
// `allowed` (when given) lets through, with the stock rationed over the
// laying order as over a grid's scan; the error spread to the neighbours not
// yet matched, by closeness.
std::vector<int32_t> MatchLaidTiles(const TTileLib& lib, const MatchSettings& settings, const FlowingLayout& layout,
                                    const std::vector<TPixelRec>& sampled, const std::vector<uint8_t>* allowed)
{
    const int n = int(layout.Tiles.size());
    std::unique_ptr<TTileLib> restricted;
    if (allowed) {
        restricted = std::make_unique<TTileLib>();
        // The library is copied because the mask narrows its Enabled flags, and the caller's
        // library must keep its own. The copy lives on the heap until the matching is done.
        std::memcpy(static_cast<void*>(restricted.get()), &lib, sizeof(TTileLib));
        // The mask can only take tiles away: one disabled in the library stays disabled even when
        // the mask lets it through. The mask needs kMaxTiles entries.
        for (int t = 0; t < kMaxTiles; ++t)
            restricted->Tiles[t].Enabled = (*allowed)[size_t(t)] ? lib.Tiles[t].Enabled : 0;
    }
    const TTileLib& choose = restricted ? *restricted : lib;
    const std::unique_ptr<TileMatcher> matcher = MakeTileMatcher(choose, settings.Distance);
    std::unique_ptr<PlainTileMatcher> plain;
    std::unique_ptr<StockRation> ration;
    // The plain matcher is built only for a rationed stock, because its search is the one given a
    // list of tiles to leave out.
    if (!settings.Stock.isEmpty()) {
        plain = std::make_unique<PlainTileMatcher>(choose, settings.Distance);
        ration = std::make_unique<StockRation>(sampled, settings.Stock, *matcher);
    }
    const bool diffuse = settings.Dither != Diffusion::None;
    std::vector<std::array<float, 3>> error(size_t(n), {0, 0, 0});
    std::vector<int32_t> chosen(size_t(n), 0);
    // This loop has to run in laying order and cannot be split up: each choice depends on the
    // error and the stock left by the tiles before it.
    for (int i = 0; i < n; ++i) {
        const TPixelRec& s = sampled[size_t(i)];
        // The sampled value plus the error received so far. 250 with an error of 9.6 rounds to 260
        // and is held at 255; the part cut off is lost, since the error passed on is measured from
        // the held value.
        auto work = [&](uint8_t v, int c) {
            return uint8_t(std::clamp<long>(std::lround(double(v) + error[size_t(i)][size_t(c)]), 0, 255));
        };
        const uint8_t r = work(s.R, 0), g = work(s.G, 1), b = work(s.B, 2);
        int32_t tile = matcher->Find(r, g, b);
        if (ration) {
            // The ration is told which tile is reached before it is asked what is allowed, and
            // Take books the tile finally used, not the one first found.
            ration->Visit(size_t(i));
            if (!ration->Allowed(tile)) {
                // The nearest tile the ration allows, else the nearest with stock left.
                tile = plain->Find(r, g, b, &ration->Blocked());
                // A negative result means the search found nothing under that list. If the second
                // search fails too, tile 0 stands in, so that the index stays valid.
                if (tile < 0)
                    tile = std::max(0, plain->Find(r, g, b, &ration->Exhausted()));
            }
            ration->Take(tile);
        }
        tile = std::clamp(tile, 0, kMaxTiles - 1);
        chosen[size_t(i)] = tile;
        if (!diffuse)
            continue;
        // The error goes to the neighbours not yet matched, the nearer the more.
        const LaidTile& here = layout.Tiles[size_t(i)];
        // Weights are one over the distance, and their sum turns them into shares. Later
        // neighbours at 10 and 20 weigh 0.1 and 0.05, so they receive two thirds and one third.
        // The 1e-9 floor avoids a division by zero for centres that coincide.
        double total = 0;
        for (int j : layout.Neighbours[size_t(i)])
            if (j > i)
                total += 1 / std::max(1e-9, std::hypot(layout.Tiles[size_t(j)].X - here.X,
                                                       layout.Tiles[size_t(j)].Y - here.Y));
        // Without a later neighbour there is nowhere to send the error, and it is dropped. This
        // holds for the last tile at least.
        if (total <= 0)
            continue;
        const TPixelRec& c = lib.Tiles[tile].AvgColor;
        // Measured from the corrected colour, not the sampled one, so error received from earlier
        // tiles travels on until some tile makes up for it.
        const float e[3] = {float(int(r) - c.R), float(int(g) - c.G), float(int(b) - c.B)};
        for (int j : layout.Neighbours[size_t(i)])
            if (j > i) {
                const double w = 1 / std::max(1e-9, std::hypot(layout.Tiles[size_t(j)].X - here.X,
                                                               layout.Tiles[size_t(j)].Y - here.Y)) /
                                 total;
                for (int k = 0; k < 3; ++k)
                    error[size_t(j)][size_t(k)] += float(w) * e[k];
            }
    }
    return chosen;
}

// How far a rendering of the laid tiles is from the picture as the eye sees
// it from a few metres, where neighbouring tiles blend: the tiles' colours
// and the sampled colours are each blurred over every tile and its
// neighbours (a Gaussian of the centres' distance, sigma half the tiles'
// longer side, in linear light) and the mean Delta E 2000 taken between the
// two. The measure of a dithered rendering, as the grid's blurred measure.
double BlurredFlowingError(const FlowingLayout& layout, const std::vector<TPixelRec>& sampled,
                           const std::vector<TPixelRec>& shown)
{
    const size_t n = layout.Tiles.size();
    if (n == 0)
        return 0;
    // The neighbour lists reach 1.5 times the longer side, which is three sigma. The weight there
    // is exp(-4.5), about 0.011, so little is lost by stopping at the lists.
    const double sigma = 0.5 * std::max(layout.Settings.TileWidth, layout.Settings.TileHeight);
    auto linear = [](const TPixelRec& p) {
        return std::array<double, 3>{SrgbToLinear(p.R), SrgbToLinear(p.G), SrgbToLinear(p.B)};
    };
    std::vector<std::array<double, 3>> a(n), b(n);
    for (size_t i = 0; i < n; ++i) {
        a[i] = linear(sampled[i]);
        b[i] = linear(shown[i]);
    }
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        std::array<double, 3> pa = a[i], pb = b[i];
        // The tile itself counts with weight 1, the Gaussian at distance 0.
        double weight = 1;
        const LaidTile& here = layout.Tiles[i];
        for (int32_t j : layout.Neighbours[i]) {
            const LaidTile& t = layout.Tiles[size_t(j)];
            const double d = std::hypot(t.X - here.X, t.Y - here.Y);
            const double w = std::exp(-d * d / (2 * sigma * sigma));
            for (int k = 0; k < 3; ++k) {
                pa[size_t(k)] += w * a[size_t(j)][size_t(k)];
                pb[size_t(k)] += w * b[size_t(j)][size_t(k)];
            }
            weight += w;
        }
        // Dividing by the summed weight keeps tiles at the border, which have fewer neighbours,
        // from coming out darker than those inside.
        sum += DeltaE2000(LabFromLinear(pa[0] / weight, pa[1] / weight, pa[2] / weight),
                          LabFromLinear(pb[0] / weight, pb[1] / weight, pb[2] / weight));
    }
    return sum / double(n);
}

} // namespace

// Checks the input, picks the limited set of library tiles if MaxColors asks for one, matches,
// then refreshes the use counts and the error figures. The mosaic and budgetTiles are written only
// once no error return is left, so a refused call leaves both as they were. Without a colour limit
// budgetTiles receives an empty list.
Status MatchFlowingTiles(TTileLib& lib, const MatchSettings& settings, FlowingMosaic& mosaic, QList<int>* budgetTiles)
{
    const FlowingLayout& layout = mosaic.Layout;
    const int n = int(layout.Tiles.size());
    if (int(mosaic.Sampled.size()) != n)
        return Status::Error(QStringLiteral("The tiles' colours have not been sampled"));
    if (int(layout.Neighbours.size()) != n)
        return Status::Error(QStringLiteral("The laid tiles' neighbours have not been found"));
    if (Status s = CheckStock(lib, settings, n); !s)
        return s;
    QList<int> budget;
    std::vector<uint8_t> allowed;
    if (settings.MaxColors > 0) {
        // Trial renderings carry settings without the limit; there the choice is narrowed by the
        // mask of tiles alone.
        MatchSettings free = settings;
        free.MaxColors = 0;
        // Renders the mosaic with a trial set of tiles. The uses are added to what the list
        // already holds, so it must have an entry for each possible tile index.
        const BudgetRender render = [&](const std::vector<uint8_t>& tiles, std::vector<int32_t>& uses) {
            std::vector<int32_t> chosen = MatchLaidTiles(lib, free, layout, mosaic.Sampled, &tiles);
            for (int32_t t : chosen)
                ++uses[size_t(t)];
            return chosen;
        };
        // Stays empty without dithering. A dithered tile is pushed off its own sampled colour on
        // purpose, so trial sets are then compared by the blurred colours instead of tile by tile.
        BudgetMeasure blurred;
        if (settings.Dither != Diffusion::None)
            blurred = [&](const std::vector<int32_t>& chosen) {
                std::vector<TPixelRec> shown(chosen.size());
                for (size_t i = 0; i < chosen.size(); ++i)
                    shown[i] = lib.Tiles[chosen[i]].AvgColor;
                return BlurredFlowingError(layout, mosaic.Sampled, shown);
            };
        budget = ChooseBudgetTilesFor(mosaic.Sampled, lib, settings, render, blurred);
        if (Status s = AllowBudgetTiles(lib, settings.Stock, budget, n, QStringLiteral("tiles"), allowed); !s)
            return s;
    }
    // An empty mask means no colour limit, and the matcher may then use all enabled tiles.
    mosaic.Tiles = MatchLaidTiles(lib, settings, layout, mosaic.Sampled, allowed.empty() ? nullptr : &allowed);
    mosaic.Painted.assign(size_t(n), 0);
    // Keeps the matcher's own choice beside the current tiles, for MatchedSlot to return if the
    // two lists come to differ.
    mosaic.Matched = mosaic.Tiles;
    // Must follow the assignment of mosaic.Tiles, which is what it counts.
    RecountFlowingUses(mosaic, lib);
    std::vector<double> de(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const TPixelRec& s = mosaic.Sampled[size_t(i)];
        const TPixelRec& c = lib.Tiles[mosaic.Tiles[size_t(i)]].AvgColor;
        // Compared with the plain sampled colour, without the spread error, so dithering tends to
        // raise these figures even where the blurred impression is closer.
        de[size_t(i)] = DeltaE2000Rgb(s.R, s.G, s.B, c.R, c.G, c.B);
    }
    mosaic.Error = SummariseColourError(std::move(de));
    if (budgetTiles)
        *budgetTiles = budget;
    return Status::Ok();
}

namespace {

// Draws the laid tiles whose areas the filter lets through, in laying order,
// onto the painter's picture of width x height, the photographs cut from the
// source map once per library tile.
template <typename Filter>
void DrawLaidTiles(QPainter& painter, const FlowingMosaic& mosaic, const TTileLib& lib, const QImage& sourceMap,
                   int width, int height, Filter drawn)
{
    const FlowingLayout& layout = mosaic.Layout;
    const double kx = width / layout.Settings.Width, ky = height / layout.Settings.Height;
    const double w = layout.Settings.TileWidth, h = layout.Settings.TileHeight;
    const bool round = layout.Settings.Shape == tsRound;
    std::vector<QImage> photos(static_cast<size_t>(kMaxTiles));
    // Records that a tile's photograph has been looked up, apart from whether one was found, so a
    // tile without a usable photograph is not tried again for each place it is laid.
    std::vector<uint8_t> cut(size_t(kMaxTiles), 0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    QPainterPath shape;
    // The shape is centred on the origin in layout units; the painter's transform alone brings it
    // to its place, size and angle.
    const QRectF local(-w / 2, -h / 2, w, h);
    if (round)
        shape.addEllipse(local);
    else
        shape.addRect(local);
    for (size_t i = 0; i < layout.Tiles.size() && i < mosaic.Tiles.size(); ++i) {
        if (!drawn(int(i)))
            continue;
        const int tile = std::clamp(mosaic.Tiles[i], 0, kMaxTiles - 1);
        if (!cut[size_t(tile)]) {
            cut[size_t(tile)] = 1;
            const QRect slot = ToQRect(lib.Tiles[tile].SourceRect);
            // A slot reaching outside the source map is not cut, because the copy would be padded
            // with blank pixels. Such tiles are filled with their average colour below.
            if (!sourceMap.isNull() && !slot.isEmpty() && sourceMap.rect().contains(slot))
                photos[size_t(tile)] = sourceMap.copy(slot);
        }
        const LaidTile& t = layout.Tiles[i];
        // Qt applies the step added last first: the tile is turned about its centre, moved to its
        // place, then scaled to pixels. Turning before scaling keeps the tile true to the layout
        // when kx and ky differ.
        QTransform place;
        place.scale(kx, ky);
        place.translate(t.X, t.Y);
        // Tile angles run counterclockwise, while a positive rotation with y pointing down turns
        // clockwise, hence the minus sign.
        place.rotate(-t.AngleDeg);
        painter.setTransform(place);
        const QImage& photo = photos[size_t(tile)];
        if (photo.isNull()) {
            painter.setBrush(QColor::fromRgb(lib.Tiles[tile].AvgColor.R, lib.Tiles[tile].AvgColor.G,
                                             lib.Tiles[tile].AvgColor.B));
        } else {
            // A texture brush starts at the origin with one photo pixel per unit, so it is moved
            // to the tile's top left corner and shrunk. For a photo 50 pixels wide on a tile 10
            // wide the scale is 0.2, and the photo spans -5 to 5 exactly.
            QBrush brush(photo);
            QTransform fit;
            fit.translate(local.left(), local.top());
            fit.scale(w / photo.width(), h / photo.height());
            brush.setTransform(fit);
            painter.setBrush(brush);
        }
        painter.drawPath(shape);
    }
}

} // namespace

Status DrawFlowingMosaic(const FlowingMosaic& mosaic, const TTileLib& lib, const QImage& sourceMap, int width,
                         int height, uint32_t gapColor, QImage& picture)
{
    // The product is taken in 64 bits, since 65536 x 65536 would overflow an int. The limit is
    // 2^30 pixels, so 32768 x 32768 just passes.
    if (width < 1 || height < 1 || int64_t(width) * height > (int64_t(1) << 30))
        return Status::Error(QStringLiteral("The mosaic picture would be %1 x %2 pixels, which is not possible")
                                 .arg(width)
                                 .arg(height));
    QImage out(width, height, QImage::Format_ARGB32);
    if (out.isNull())
        return Status::Error(QStringLiteral("There is not enough memory for a mosaic picture of %1 x %2 pixels")
                                 .arg(width)
                                 .arg(height));
    out.fill(QColor::fromRgba(gapColor));
    QPainter painter(&out);
    DrawLaidTiles(painter, mosaic, lib, sourceMap, width, height, [](int) { return true; });
    // The painter is ended before the image is handed over, so the caller's picture shares no
    // image that is still being painted on. Until here the caller's picture is untouched.
    painter.end();
    picture = out;
    return Status::Ok();
}

// The pixels a tile may touch, empty for an index out of range. One pixel is added on each side
// for the smoothed edges: an outline from 10.2 to 20.1 covers pixels 10 to 20 and gives 9 to 21.
QRect FlowingTileArea(const FlowingLayout& layout, int i, int width, int height)
{
    if (i < 0 || i >= int(layout.Tiles.size()) || width < 1 || height < 1)
        return QRect();
    QPolygonF outline = TileOutline(layout, i);
    const double kx = width / layout.Settings.Width, ky = height / layout.Settings.Height;
    for (QPointF& p : outline)
        p = QPointF(p.x() * kx, p.y() * ky);
    return outline.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1).intersected(QRect(0, 0, width, height));
}

namespace {

// Fills the part `area` of the picture with `fill` and lets draw(painter,
// clip) draw over it with a painter cut to that part. False for an empty picture.
template <typename Draw>
bool RedrawPart(QImage& picture, const QRect& area, const QColor& fill, Draw draw)
{
    if (picture.isNull())
        return false;
    const QRect clip = area.intersected(picture.rect());
    // An area wholly outside the picture needs no drawing and counts as success.
    if (clip.isEmpty())
        return true;
    QPainter painter(&picture);
    // Set while the painter has no transform, so the clip is in picture pixels and stays put when
    // the drawing later turns and scales the painter.
    painter.setClipRect(clip);
    // Source mode replaces the old pixels, alpha included. Blending would let the old tiles show
    // through a translucent fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(clip, fill);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    draw(painter, clip);
    painter.end();
    return true;
}

} // namespace

// Redraws all tiles that reach into the area, not just a changed one, because the fill wipes parts
// of its neighbours too. The scale comes from the picture's own size, so it must show the whole
// mosaic.
bool RedrawFlowingArea(const FlowingMosaic& mosaic, const TTileLib& lib, const QImage& sourceMap, uint32_t gapColor,
                       const QRect& area, QImage& picture)
{
    const int width = picture.width(), height = picture.height();
    return RedrawPart(picture, area, QColor::fromRgba(gapColor), [&](QPainter& painter, const QRect& clip) {
        DrawLaidTiles(painter, mosaic, lib, sourceMap, width, height, [&](int i) {
            return FlowingTileArea(mosaic.Layout, i, width, height).intersects(clip);
        });
    });
}

namespace {

// The keys of a mosaic drawn with numbers: each tile's text, the font sized
// for the longest shown, and the drawing of the tiles a filter lets through.
class IdPainter {
public:
    IdPainter(const FlowingMosaic& mosaic, const TTileLib& lib, const std::vector<QString>* keys, int width,
              int height)
        : mosaic_(mosaic), keys_(keys), count_(UsedTileCount(lib))
    {
        const FlowingLayoutSettings& s = mosaic.Layout.Settings;
        kx_ = width / s.Width;
        ky_ = height / s.Height;
        int longest = 1;
        // Only keys that will be shown are measured, so a long key of an unused tile does not
        // shrink the font.
        for (const int32_t t : mosaic.Tiles)
            if (t >= 0 && t < count_)
                longest = std::max(longest, int(Text(t).size()));
        // The tile's shorter side in pixels at the smaller of the two scales, the measure for
        // font, key box and pen.
        side_ = std::min(s.TileWidth, s.TileHeight) * std::min(kx_, ky_);
        font_ = QFont(QStringLiteral("DejaVu Sans"));
        font_.setBold(true);
        // Short keys get half the side, longer ones shrink with their length. At a side of 40, one
        // or two characters give 20 pixels and four give 56 / 4.5, cut to 12. The floor of 1 is
        // there because Qt takes no pixel size of zero.
        font_.setPixelSize(std::max(1, int(std::min(0.5 * side_, 1.4 * side_ / (longest + 0.5)))));
    }

    // The box the key of laid tile i is drawn in (the text is cut at it).
    QRectF KeyBox(int i) const
    {
        const LaidTile& laid = mosaic_.Layout.Tiles[size_t(i)];
        const QPointF c(laid.X * kx_, laid.Y * ky_);
        return QRectF(c.x() - side_, c.y() - side_ / 2, 2 * side_, side_);
    }

    template <typename Filter>
    void Draw(QPainter& p, Filter drawn) const
    {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setFont(font_);
        // Each tile is filled and labelled before the next, so where a key overhangs, a later tile
        // may cover it. Partial redraws keep the same order and so the same overlaps.
        for (size_t i = 0; i < mosaic_.Layout.Tiles.size() && i < mosaic_.Tiles.size(); ++i) {
            if (!drawn(int(i)))
                continue;
            QPolygonF outline = TileOutline(mosaic_.Layout, int(i), 1);
            for (QPointF& point : outline)
                point = QPointF(point.x() * kx_, point.y() * ky_);
            p.setPen(QPen(QColor(90, 90, 90), std::max(1.0, side_ / 40)));
            p.setBrush(QColor(255, 255, 255));
            p.drawPolygon(outline);
            const int t = mosaic_.Tiles[i];
            // The outline is already drawn at this point: a tile with an index outside the library
            // stays blank, and below 4 pixels a key would be unreadable.
            if (t < 0 || t >= count_ || side_ < 4)
                continue;
            p.setPen(QColor(0, 0, 0));
            p.drawText(KeyBox(int(i)), Qt::AlignCenter, Text(t));
        }
    }

private:
    QString Text(int t) const
    {
        // The number itself stands in when there is no key list, when the list is too short or
        // when the key is empty.
        return keys_ && size_t(t) < keys_->size() && !(*keys_)[size_t(t)].isEmpty() ? (*keys_)[size_t(t)]
                                                                                    : QString::number(t);
    }

    // Held by reference, as the keys are by pointer, so both must outlive the painter; here it is
    // used only as a temporary within one call.
    const FlowingMosaic& mosaic_;
    const std::vector<QString>* keys_;
    int count_;
    double kx_ = 1, ky_ = 1, side_ = 1;
    QFont font_;
};

} // namespace

Status DrawFlowingIds(const FlowingMosaic& mosaic, const TTileLib& lib, const std::vector<QString>* keys, int width,
                      int height, uint32_t gapColor, QImage& picture)
{
    const FlowingLayoutSettings& s = mosaic.Layout.Settings;
    // Written as "not greater than zero" so that a NaN size is refused along with zero and
    // negative ones.
    if (width < 1 || height < 1 || !(s.Width > 0) || !(s.Height > 0))
        return Status::Error(QStringLiteral("The flowing mosaic has no picture size (%1 x %2)").arg(width).arg(height));
    QImage out(width, height, QImage::Format_RGB32);
    if (out.isNull())
        return Status::Error(QStringLiteral("There is not enough memory for a picture of %1 x %2").arg(width).arg(height));
    out.fill(QColor::fromRgb(gapColor));
    QPainter p(&out);
    IdPainter(mosaic, lib, keys, width, height).Draw(p, [](int) { return true; });
    p.end();
    picture = std::move(out);
    return Status::Ok();
}

// The pixels a numbered tile may touch: its outline's area joined with its key's box, which is
// twice the shorter side wide and can overhang the tile.
QRect FlowingIdArea(const FlowingLayout& layout, int i, int width, int height)
{
    const QRect tile = FlowingTileArea(layout, i, width, height);
    // Also catches an index out of range, for which the tile area is empty, before the index is
    // used below.
    if (tile.isEmpty())
        return tile;
    const FlowingLayoutSettings& s = layout.Settings;
    const double kx = width / s.Width, ky = height / s.Height;
    const double side = std::min(s.TileWidth, s.TileHeight) * std::min(kx, ky);
    const LaidTile& laid = layout.Tiles[size_t(i)];
    // The same box as IdPainter::KeyBox, worked out again here; the two must change together, or
    // partial redraws would miss pieces of overhanging keys.
    const QRect key = QRectF(laid.X * kx - side, laid.Y * ky - side / 2, 2 * side, side).toAlignedRect();
    return tile.united(key.adjusted(-1, -1, 1, 1)).intersected(QRect(0, 0, width, height));
}

bool RedrawFlowingAreaAsID(const FlowingMosaic& mosaic, const TTileLib& lib, const std::vector<QString>* keys,
                           uint32_t gapColor, const QRect& area, QImage& picture)
{
    const int width = picture.width(), height = picture.height();
    return RedrawPart(picture, area, QColor::fromRgb(gapColor), [&](QPainter& painter, const QRect& clip) {
        IdPainter(mosaic, lib, keys, width, height).Draw(painter, [&](int i) {
            // Tested with the key's area included, since a key can reach into the part from a tile
            // whose outline lies outside it.
            return FlowingIdArea(mosaic.Layout, i, width, height).intersects(clip);
        });
    });
}

// The library tile the matching chose for laid tile i, or the current one when the matched list is
// too short; -1 for an index out of range.
int32_t MatchedSlot(const FlowingMosaic& mosaic, int i)
{
    if (i < 0 || size_t(i) >= mosaic.Tiles.size())
        return -1;
    return size_t(i) < mosaic.Matched.size() ? mosaic.Matched[size_t(i)] : mosaic.Tiles[size_t(i)];
}

// Counts afresh from zero, so it can be called again after any change to the tiles. Indices
// outside the library's used tiles are skipped.
void RecountFlowingUses(const FlowingMosaic& mosaic, TTileLib& lib)
{
    const int count = UsedTileCount(lib);
    for (int t = 0; t < count; ++t)
        lib.Tiles[t].UseCount = 0;
    for (int32_t tile : mosaic.Tiles)
        if (tile >= 0 && tile < count)
            ++lib.Tiles[tile].UseCount;
}

} // namespace pc
