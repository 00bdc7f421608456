#include "engine/flowing_layout.h"

#include "imaging/tile_shape.h"

#include <boost/geometry.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace pc {

namespace bg = boost::geometry;

namespace {

using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint, true, true>;

constexpr double kPi = std::numbers::pi;
// More tiles than this are refused: the grid's own limit is 1000 x 1000.
constexpr double kMaxFlowingTiles = 4e6;
constexpr int kMaxFlowingTileAspect = 16;
// The longest side of the fields the outlines are found in.
constexpr int kMaxFieldSide = 2000;
// The rows laid along the long outlines beyond the first, and how many tiles
// (the longer side) an outline must span to be long. More rows, or rows along
// shorter outlines, leave more slivers between the rows and the level
// ground than the picture gains from them.
constexpr int kEchoRows = 2;
constexpr double kEchoSpanTiles = 16;

double Radians(double deg) { return deg * kPi / 180; }
double Degrees(double rad) { return rad * 180 / kPi; }

// An angle brought into the range of the tile's symmetry: (-period / 2, period / 2].
double FoldAngle(double deg, double period)
{
    double a = std::fmod(deg, period);
    if (a <= -period / 2)
        a += period;
    if (a > period / 2)
        a -= period;
    return a;
}

// The size of a tile and what follows from it.
struct TileGeometry {
    bool Round = false;
    double HalfW = 0, HalfH = 0;
    double Circum = 0; // half the diagonal: every point of the tile lies this close to its centre
    double Inner = 0;  // half the shorter side: every point this close to the centre is covered
    double Period = 180; // the angles that give the same tile

    explicit TileGeometry(const FlowingLayoutSettings& s)
    {
        Round = s.Shape == tsRound;
        HalfW = s.TileWidth / 2;
        HalfH = s.TileHeight / 2;
        Circum = Round ? HalfW : std::hypot(HalfW, HalfH);
        Inner = std::min(HalfW, HalfH);
        Period = Round ? 0 : (s.TileWidth == s.TileHeight ? 90 : 180);
    }
    double Area() const { return Round ? kPi * HalfW * HalfW : 4 * HalfW * HalfH; }
    double NormalAngle(double deg) const { return Period == 0 ? 0 : FoldAngle(deg, Period); }
};

// Where a tile lies: its centre and the unit vectors of its width and height.
struct Placement {
    double X, Y;
    double Ux, Uy; // along the width
    double Vx, Vy; // along the height

    static Placement Of(double x, double y, double angleDeg)
    {
        const double a = Radians(angleDeg);
        // Counterclockwise as seen, with y pointing down.
        const double ux = std::cos(a), uy = -std::sin(a);
        return {x, y, ux, uy, -uy, ux};
    }
    std::array<BgPoint, 4> Corners(const TileGeometry& g) const
    {
        const double ax = Ux * g.HalfW, ay = Uy * g.HalfW, bx = Vx * g.HalfH, by = Vy * g.HalfH;
        return {BgPoint(X - ax - bx, Y - ay - by), BgPoint(X + ax - bx, Y + ay - by), BgPoint(X + ax + bx, Y + ay + by),
                BgPoint(X - ax + bx, Y - ay + by)};
    }
    BgPolygon Polygon(const TileGeometry& g) const
    {
        const auto c = Corners(g);
        BgPolygon p;
        bg::append(p.outer(), c[0]);
        bg::append(p.outer(), c[1]);
        bg::append(p.outer(), c[2]);
        bg::append(p.outer(), c[3]);
        bg::append(p.outer(), c[0]);
        bg::correct(p);
        return p;
    }
    // Whether the point lies strictly inside the tile.
    bool Covers(const TileGeometry& g, double px, double py) const
    {
        const double dx = px - X, dy = py - Y;
        if (g.Round)
            return dx * dx + dy * dy < g.HalfW * g.HalfW;
        return std::abs(dx * Ux + dy * Uy) < g.HalfW && std::abs(dx * Vx + dy * Vy) < g.HalfH;
    }
};

// The exact distance between two tiles' outlines, 0 when they overlap.
double Distance(const TileGeometry& g, const Placement& a, const BgPolygon* pa, const Placement& b,
                const BgPolygon* pb)
{
    const double centres = std::hypot(a.X - b.X, a.Y - b.Y);
    if (g.Round)
        return std::max(0.0, centres - 2 * g.HalfW);
    if (centres < 2 * g.Inner)
        return 0;
    return bg::distance(pa ? *pa : a.Polygon(g), pb ? *pb : b.Polygon(g));
}

// The tiles laid so far, found by a grid of buckets one tile reach wide (or,
// for the plain search, by going through all of them).
class TileIndex {
public:
    TileIndex(double width, double height, double bucket, bool plain)
        : bucket_(bucket), plain_(plain),
          cols_(std::max(1, int(std::ceil(width / bucket)))), rows_(std::max(1, int(std::ceil(height / bucket)))),
          buckets_(plain ? 1 : size_t(cols_) * size_t(rows_))
    {
    }
    void Add(int i, double x, double y) { buckets_[BucketOf(x, y)].push_back(i); all_.push_back(i); }
    // Calls f(i) for every tile that may lie within `reach` of (x, y), in laying order
    // within a bucket; stops when f returns false. Returns whether it went through all.
    template <typename F>
    bool ForNear(double x, double y, double reach, F f) const
    {
        if (plain_) {
            for (int i : all_)
                if (!f(i))
                    return false;
            return true;
        }
        const int c0 = std::clamp(int(std::floor((x - reach) / bucket_)), 0, cols_ - 1);
        const int c1 = std::clamp(int(std::floor((x + reach) / bucket_)), 0, cols_ - 1);
        const int r0 = std::clamp(int(std::floor((y - reach) / bucket_)), 0, rows_ - 1);
        const int r1 = std::clamp(int(std::floor((y + reach) / bucket_)), 0, rows_ - 1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                for (int i : buckets_[size_t(r) * size_t(cols_) + size_t(c)])
                    if (!f(i))
                        return false;
        return true;
    }

private:
    size_t BucketOf(double x, double y) const
    {
        if (plain_)
            return 0;
        const int c = std::clamp(int(std::floor(x / bucket_)), 0, cols_ - 1);
        const int r = std::clamp(int(std::floor(y / bucket_)), 0, rows_ - 1);
        return size_t(r) * size_t(cols_) + size_t(c);
    }
    double bucket_;
    bool plain_;
    int cols_, rows_;
    std::vector<std::vector<int>> buckets_;
    std::vector<int> all_;
};

// The picture's outlines and the distance to them, on a raster of square
// pixels `Scale` units wide laid over the mosaic.
struct Field {
    double Scale = 1;
    int Cols = 0, Rows = 0;
    cv::Mat Edges;     // 8-bit, 255 on an outline
    cv::Mat Distance;  // float, units: the room from the middle of the gap along an outline, or from the border
    cv::Mat EdgeFar;   // float, units: to the nearest outline alone
    // The direction field as the cosine and sine of k times the angle (k = 4
    // for squares, 2 else), so that it can be interpolated.
    cv::Mat DirCos, DirSin;
    int K = 2;

    // Degrees, as a tile's angle.
    double DirectionAt(double x, double y) const { return Degrees(std::atan2(At(DirSin, x, y), At(DirCos, x, y))) / K; }

    double At(const cv::Mat& m, double x, double y) const
    {
        // Bilinear between pixel centres.
        const double fx = std::clamp(x / Scale - 0.5, 0.0, double(Cols - 1));
        const double fy = std::clamp(y / Scale - 0.5, 0.0, double(Rows - 1));
        const int x0 = std::min(int(fx), Cols - 1), y0 = std::min(int(fy), Rows - 1);
        const int x1 = std::min(x0 + 1, Cols - 1), y1 = std::min(y0 + 1, Rows - 1);
        const double tx = fx - x0, ty = fy - y0;
        const double a = m.at<float>(y0, x0), b = m.at<float>(y0, x1), c = m.at<float>(y1, x0),
                     d = m.at<float>(y1, x1);
        return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
    }
};

// The value below which `share` of the matrix's values lie (a float matrix of
// non-negative values), from a histogram of 4096 steps.
double Quantile(const cv::Mat& values, double share)
{
    double maxValue = 0;
    cv::minMaxLoc(values, nullptr, &maxValue);
    if (maxValue <= 0)
        return 0;
    constexpr int kSteps = 4096;
    std::vector<int64_t> histogram(kSteps + 1, 0);
    for (int r = 0; r < values.rows; ++r) {
        const float* row = values.ptr<float>(r);
        for (int c = 0; c < values.cols; ++c)
            ++histogram[size_t(std::lround(row[c] / maxValue * kSteps))];
    }
    const int64_t wanted = int64_t(share * double(values.total()));
    int64_t seen = 0;
    for (int i = 0; i <= kSteps; ++i) {
        seen += histogram[size_t(i)];
        if (seen > wanted)
            return maxValue * i / kSteps;
    }
    return maxValue;
}

// The guide lines drawn into the outlines, and their points, a pixel of the
// field apart, with each segment's direction.
void AddGuideLines(const FlowingLayoutSettings& s, Field& f, std::vector<EdgePoint>& edges)
{
    constexpr int kShift = 4;
    const double k = (1 << kShift) / f.Scale;
    auto px = [&](const QPointF& p) {
        return cv::Point(int(std::lround(p.x() * k - (1 << (kShift - 1)))),
                         int(std::lround(p.y() * k - (1 << (kShift - 1)))));
    };
    auto usable = [&](const QPointF& p) {
        // Far outside the mosaic a point would overflow the raster's fixed point.
        const double reach = 4 * std::max(s.Width, s.Height);
        return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) < reach && std::abs(p.y()) < reach;
    };
    for (const QPolygonF& line : s.GuideLines) {
        // A single point is a dot in the outlines, without a direction.
        if (line.size() == 1 && usable(line[0]))
            cv::line(f.Edges, px(line[0]), px(line[0]), cv::Scalar(255), 1, cv::LINE_8, kShift);
        for (int i = 0; i + 1 < int(line.size()); ++i) {
            const QPointF a = line[i], b = line[i + 1];
            if (!usable(a) || !usable(b))
                continue;
            cv::line(f.Edges, px(a), px(b), cv::Scalar(255), 1, cv::LINE_8, kShift);
            const double dx = b.x() - a.x(), dy = b.y() - a.y();
            const double length = std::hypot(dx, dy);
            if (length <= 0)
                continue;
            const double dir = std::fmod(Degrees(std::atan2(-dy, dx)) + 360, 180);
            const int steps = std::max(1, int(std::ceil(length / f.Scale)));
            for (int step = 0; step <= steps; ++step) {
                const double x = a.x() + dx * step / steps, y = a.y() + dy * step / steps;
                if (x >= 0 && y >= 0 && x <= s.Width && y <= s.Height)
                    edges.push_back({x, y, dir});
            }
        }
    }
}

Field MakeField(const QImage& picture, const FlowingLayoutSettings& s, std::vector<EdgePoint>& edges)
{
    Field f;
    const double tile = std::min(s.TileWidth, s.TileHeight);
    f.Scale = std::max(tile / 16, std::max(s.Width, s.Height) / kMaxFieldSide);
    f.Cols = std::max(1, int(std::ceil(s.Width / f.Scale)));
    f.Rows = std::max(1, int(std::ceil(s.Height / f.Scale)));
    const double tilePx = tile / f.Scale;

    // The lightness, at the field's size, blurred to what tiles can show.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const cv::Mat bgra(rgb.height(), rgb.width(), CV_8UC4, const_cast<uchar*>(rgb.constBits()),
                       size_t(rgb.bytesPerLine()));
    cv::Mat grey, small, blurred;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    cv::resize(grey, small, cv::Size(f.Cols, f.Rows), 0, 0,
               f.Cols < grey.cols || f.Rows < grey.rows ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::GaussianBlur(small, blurred, cv::Size(), std::max(1.0, 0.3 * tilePx));

    // The outlines: Canny, its upper threshold the gradient exceeded by a
    // share of the picture that grows with the detail (3 % to 25 %), and at
    // least a step of a few levels of lightness.
    cv::Mat dx, dy, magnitude;
    cv::Sobel(blurred, dx, CV_16S, 1, 0, 3);
    cv::Sobel(blurred, dy, CV_16S, 0, 1, 3);
    cv::Mat dxf, dyf;
    dx.convertTo(dxf, CV_32F);
    dy.convertTo(dyf, CV_32F);
    cv::magnitude(dxf, dyf, magnitude);
    const double detail = std::clamp(s.FlowDetail, 0, 100) / 100.0;
    const double high = std::max(40.0, Quantile(magnitude, 1 - (0.03 + 0.22 * detail)));
    if (s.AutomaticEdges)
        cv::Canny(dx, dy, f.Edges, 0.4 * high, high, true);
    else
        f.Edges = cv::Mat(f.Rows, f.Cols, CV_8U, cv::Scalar(0));

    // Pieces that span fewer than a few tiles (fewer with more detail) are
    // dropped: a row of tiles cannot follow them, and the rows around them
    // would only break up the tiles laid between the outlines.
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(f.Edges, labels, stats, centroids, 8, CV_32S);
    const double shortest = tilePx * (6 - 4 * detail);
    std::vector<uint8_t> keep(size_t(std::max(count, 1)), 0);
    for (int i = 1; i < count; ++i)
        keep[size_t(i)] =
            std::max(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)) >= shortest ? 1 : 0;
    for (int r = 0; r < f.Rows; ++r)
        for (int c = 0; c < f.Cols; ++c) {
            uint8_t& e = f.Edges.at<uint8_t>(r, c);
            if (e && !keep[size_t(labels.at<int>(r, c))])
                e = 0;
            if (e) {
                // The outline runs across its gradient.
                const double gx = dxf.at<float>(r, c), gy = dyf.at<float>(r, c);
                double dir = Degrees(std::atan2(-gx, -gy)); // the tangent (-gy, gx) with y up
                dir = std::fmod(dir + 360, 180);
                edges.push_back({(c + 0.5) * f.Scale, (r + 0.5) * f.Scale, dir});
            }
        }
    // The rasters above are of the field's size: let them go before the next ones.
    for (cv::Mat* m : {&grey, &small, &blurred, &dx, &dy, &dxf, &dyf, &magnitude, &labels})
        m->release();
    AddGuideLines(s, f, edges);

    // The distance to the outlines, and to the border.
    cv::Mat free = f.Edges == 0;
    cv::Mat edgePx;
    if (cv::countNonZero(f.Edges) > 0)
        cv::distanceTransform(free, edgePx, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    else
        edgePx = cv::Mat(f.Rows, f.Cols, CV_32F, cv::Scalar(float(f.Cols + f.Rows)));
    f.EdgeFar = edgePx * f.Scale;
    f.Distance.create(f.Rows, f.Cols, CV_32F);
    for (int r = 0; r < f.Rows; ++r)
        for (int c = 0; c < f.Cols; ++c) {
            const double x = (c + 0.5) * f.Scale, y = (r + 0.5) * f.Scale;
            const double border = std::min({x, y, s.Width - x, s.Height - y});
            f.Distance.at<float>(r, c) =
                float(std::min<double>(f.EdgeFar.at<float>(r, c) - s.Gap / 2, std::max(0.0, border)));
        }

    // The direction field: across the distance's gradient, smoothed as
    // angles of the tile's symmetry (doubled for rectangles, four times for
    // squares), and turning to the horizontal far from every outline.
    const int k = s.TileWidth == s.TileHeight ? 4 : 2;
    cv::Mat gx, gy;
    cv::Sobel(f.Distance, gx, CV_32F, 1, 0, 3);
    cv::Sobel(f.Distance, gy, CV_32F, 0, 1, 3);
    cv::Mat cs(f.Rows, f.Cols, CV_32F), sn(f.Rows, f.Cols, CV_32F);
    for (int r = 0; r < f.Rows; ++r)
        for (int c = 0; c < f.Cols; ++c) {
            const double tx = -gy.at<float>(r, c), ty = gx.at<float>(r, c);
            const double len = std::hypot(tx, ty);
            const double a = len > 1e-9 ? std::atan2(-ty, tx) : 0;
            cs.at<float>(r, c) = float(len > 1e-9 ? std::cos(k * a) : 1);
            sn.at<float>(r, c) = float(len > 1e-9 ? std::sin(k * a) : 0);
        }
    const double sigma = std::max(1.0, tilePx);
    cv::GaussianBlur(cs, cs, cv::Size(), sigma);
    cv::GaussianBlur(sn, sn, cv::Size(), sigma);
    f.K = k;
    f.DirCos.create(f.Rows, f.Cols, CV_32F);
    f.DirSin.create(f.Rows, f.Cols, CV_32F);
    const double nearTiles = 4 * tile, farTiles = 10 * tile;
    for (int r = 0; r < f.Rows; ++r)
        for (int c = 0; c < f.Cols; ++c) {
            const double far = std::clamp((f.EdgeFar.at<float>(r, c) - nearTiles) / (farTiles - nearTiles), 0.0, 1.0);
            const double ca = cs.at<float>(r, c) * (1 - far) + far, sa = sn.at<float>(r, c) * (1 - far);
            f.DirCos.at<float>(r, c) = float(ca);
            f.DirSin.at<float>(r, c) = float(sa);
        }
    return f;
}

// Lays one tile after another where it fits.
class Layer {
public:
    Layer(const FlowingLayoutSettings& s, const Field& field, FlowingLayout& out)
        : s_(s), g_(s), field_(field), out_(out),
          index_(s.Width, s.Height, 2 * g_.Circum + s.Gap, s.PlainSearch)
    {
    }

    // Lays the tile when it fits; whether it did.
    bool TryLay(double x, double y, double angleDeg)
    {
        const double angle = g_.NormalAngle(angleDeg);
        const Placement p = Placement::Of(x, y, angle);
        if (!Inside(p) || TooNear(p) || CoversOutline(p))
            return false;
        const int i = int(out_.Tiles.size());
        out_.Tiles.push_back({x, y, angle, i});
        placements_.push_back(p);
        if (!g_.Round)
            polygons_.push_back(p.Polygon(g_));
        index_.Add(i, x, y);
        return true;
    }

    const TileGeometry& Geometry() const { return g_; }
    const std::vector<LaidTile>& Tiles() const { return out_.Tiles; }

private:
    bool Inside(const Placement& p) const
    {
        if (g_.Round)
            return p.X - g_.HalfW >= 0 && p.Y - g_.HalfW >= 0 && p.X + g_.HalfW <= s_.Width &&
                   p.Y + g_.HalfW <= s_.Height;
        for (const BgPoint& c : p.Corners(g_))
            if (c.x() < 0 || c.y() < 0 || c.x() > s_.Width || c.y() > s_.Height)
                return false;
        return true;
    }
    bool TooNear(const Placement& p) const
    {
        // Tiles laid without a gap may touch, never overlap.
        const double apart = std::max(s_.Gap, 1e-6 * g_.Inner);
        const double reach = 2 * g_.Circum + s_.Gap;
        BgPolygon polygon;
        bool havePolygon = false;
        return !index_.ForNear(p.X, p.Y, reach, [&](int j) {
            const Placement& q = placements_[size_t(j)];
            const double centres = std::hypot(p.X - q.X, p.Y - q.Y);
            if (centres >= reach)
                return true;
            if (g_.Round || centres < 2 * g_.Inner)
                return Distance(g_, p, nullptr, q, nullptr) >= apart;
            if (!havePolygon) {
                polygon = p.Polygon(g_);
                havePolygon = true;
            }
            return Distance(g_, p, &polygon, q, &polygons_[size_t(j)]) >= apart;
        });
    }
    bool CoversOutline(const Placement& p) const
    {
        const double sc = field_.Scale;
        const int c0 = std::max(0, int(std::floor((p.X - g_.Circum) / sc)));
        const int c1 = std::min(field_.Cols - 1, int(std::floor((p.X + g_.Circum) / sc)));
        const int r0 = std::max(0, int(std::floor((p.Y - g_.Circum) / sc)));
        const int r1 = std::min(field_.Rows - 1, int(std::floor((p.Y + g_.Circum) / sc)));
        for (int r = r0; r <= r1; ++r) {
            const uint8_t* row = field_.Edges.ptr<uint8_t>(r);
            for (int c = c0; c <= c1; ++c)
                if (row[c] && p.Covers(g_, (c + 0.5) * sc, (r + 0.5) * sc))
                    return true;
        }
        return false;
    }

    const FlowingLayoutSettings& s_;
    TileGeometry g_;
    const Field& field_;
    FlowingLayout& out_;
    TileIndex index_;
    std::vector<Placement> placements_;
    std::vector<BgPolygon> polygons_;
};

// A closed level line: points in units with the arc length up to each.
struct LevelLine {
    std::vector<cv::Point2d> Points;
    std::vector<double> Along;
    double Length = 0;

    cv::Point2d At(double s) const
    {
        s = std::fmod(s, Length);
        if (s < 0)
            s += Length;
        const size_t i = size_t(std::upper_bound(Along.begin(), Along.end(), s) - Along.begin()) - 1;
        const size_t j = (i + 1) % Points.size();
        const double seg = (i + 1 < Along.size() ? Along[i + 1] : Length) - Along[i];
        const double t = seg > 0 ? (s - Along[i]) / seg : 0;
        return Points[i] + (Points[j] - Points[i]) * t;
    }
};

// The level lines of the distance at `level`: the outlines of where the
// distance reaches it, moved onto the level between the raster's pixels and
// smoothed a little.
std::vector<LevelLine> LevelLines(const Field& f, const cv::Mat& room, double level, double shortest)
{
    cv::Mat above = room >= float(level);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(above, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    std::vector<LevelLine> lines;
    for (const std::vector<cv::Point>& contour : contours) {
        if (double(contour.size()) * f.Scale < shortest)
            continue;
        std::vector<cv::Point2d> pts;
        pts.reserve(contour.size());
        for (const cv::Point& c : contour) {
            cv::Point2d p((c.x + 0.5) * f.Scale, (c.y + 0.5) * f.Scale);
            for (int step = 0; step < 2; ++step) {
                const double h = f.Scale * 0.5;
                const double gx = (f.At(room, p.x + h, p.y) - f.At(room, p.x - h, p.y)) / (2 * h);
                const double gy = (f.At(room, p.x, p.y + h) - f.At(room, p.x, p.y - h)) / (2 * h);
                const double g2 = gx * gx + gy * gy;
                if (g2 < 0.25)
                    break;
                const double move = std::clamp((level - f.At(room, p.x, p.y)) / g2, -f.Scale, f.Scale);
                p += cv::Point2d(gx, gy) * move;
            }
            pts.push_back(p);
        }
        LevelLine line;
        const size_t n = pts.size();
        line.Points.resize(n);
        for (size_t i = 0; i < n; ++i) {
            cv::Point2d sum(0, 0);
            for (int d = -2; d <= 2; ++d)
                sum += pts[size_t(int64_t(i) + 2 * int64_t(n) + d) % n];
            line.Points[i] = sum / 5.0;
        }
        line.Along.resize(n);
        for (size_t i = 0; i < n; ++i) {
            line.Along[i] = line.Length;
            line.Length += cv::norm(line.Points[(i + 1) % n] - line.Points[i]);
        }
        if (line.Length >= shortest)
            lines.push_back(std::move(line));
    }
    return lines;
}

// Whether each pixel of the outlines is an end of its outline (at most one
// of its eight neighbours on it), listed in the order the distance
// transform labels them: row by row.
std::vector<uint8_t> OutlineEnds(const cv::Mat& edges)
{
    std::vector<uint8_t> end{0};
    for (int r = 0; r < edges.rows; ++r)
        for (int c = 0; c < edges.cols; ++c) {
            if (!edges.at<uint8_t>(r, c))
                continue;
            int around = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    around += (dr || dc) && rr >= 0 && cc >= 0 && rr < edges.rows && cc < edges.cols &&
                                      edges.at<uint8_t>(rr, cc)
                                  ? 1
                                  : 0;
                }
            end.push_back(around <= 1 ? 1 : 0);
        }
    return end;
}

// The outlines whose pieces span at least `span` units.
cv::Mat LongOutlines(const Field& f, double span)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(f.Edges, labels, stats, centroids, 8, CV_32S);
    std::vector<uint8_t> keep(size_t(std::max(count, 1)), 0);
    for (int i = 1; i < count; ++i)
        keep[size_t(i)] = std::max(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)) *
                                      f.Scale >=
                                  span
                              ? 255
                              : 0;
    cv::Mat out(f.Rows, f.Cols, CV_8U);
    for (int r = 0; r < f.Rows; ++r)
        for (int c = 0; c < f.Cols; ++c)
            out.at<uint8_t>(r, c) = keep[size_t(labels.at<int>(r, c))];
    return out;
}

// Rows along the outlines `edges`: on the level lines (`levels`, units from
// the outlines, nearest first) one tile after another, each turned to the
// direction field (which runs along the line but without its bumps).
void LayRowsAlong(const Field& f, const FlowingLayoutSettings& s, Layer& layer, const cv::Mat& edges,
                  const std::vector<double>& levels)
{
    const TileGeometry& g = layer.Geometry();
    const double along = 2 * g.HalfW;
    // A hair more than the gap, for the rounding of the distances.
    const double pitch = (along + s.Gap) * (1 + 1e-6), nudge = along / 40;
    if (cv::countNonZero(edges) == 0)
        return;
    cv::Mat room;
    cv::distanceTransform(edges == 0, room, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    room = room * f.Scale - s.Gap / 2;
    // The nearest outline pixel of every pixel, and whether it is an end of
    // its outline: around the ends the level line turns back, and tiles laid
    // on it there would stand across the rows.
    cv::Mat nearest, away;
    cv::distanceTransform(edges == 0, away, nearest, cv::DIST_L2, cv::DIST_MASK_5, cv::DIST_LABEL_PIXEL);
    away.release();
    const std::vector<uint8_t> end = OutlineEnds(edges);
    for (const double level : levels)
        for (const LevelLine& line : LevelLines(f, room, level, along)) {
            // A closed line: its last tile must keep clear of its first.
            for (double at = 0; at < line.Length;) {
                const cv::Point2d p = line.At(at);
                const int label = nearest.at<int>(std::clamp(int(p.y / f.Scale), 0, f.Rows - 1),
                                                  std::clamp(int(p.x / f.Scale), 0, f.Cols - 1));
                if (label > 0 && size_t(label) < end.size() && end[size_t(label)]) {
                    at += nudge;
                    continue;
                }
                const double angle = f.DirectionAt(p.x, p.y);
                // The level lines lie as exactly as the raster allows: a tile
                // that does not fit moves across the line by up to a pixel of
                // the raster, then on along it.
                const double h = f.Scale / 2;
                cv::Point2d away((f.At(room, p.x + h, p.y) - f.At(room, p.x - h, p.y)) / (2 * h),
                                 (f.At(room, p.x, p.y + h) - f.At(room, p.x, p.y - h)) / (2 * h));
                const double norm = cv::norm(away);
                away = norm > 0.5 ? away * (f.Scale / 4 / norm) : cv::Point2d(0, 0);
                bool fits = false;
                for (int k = -1; k <= 4 && !fits; ++k)
                    fits = layer.TryLay(p.x + away.x * k, p.y + away.y * k, angle);
                at += fits ? pitch : nudge;
            }
        }
}

// The rows along the outlines: one along every outline, half a tile and half
// the gap from it, then `echoes` more along the long ones, each a tile and
// the gap further out.
void LayRows(const Field& f, const FlowingLayoutSettings& s, Layer& layer, int echoes, double echoSpan)
{
    const TileGeometry& g = layer.Geometry();
    const double across = 2 * g.HalfH;
    LayRowsAlong(f, s, layer, f.Edges, {across / 2});
    if (echoes <= 0)
        return;
    std::vector<double> levels;
    for (int n = 1; n <= echoes; ++n)
        levels.push_back(across / 2 + n * (across + s.Gap));
    LayRowsAlong(f, s, layer, LongOutlines(f, echoSpan), levels);
}

// A band of rows of a raster of the room around points of the mosaic: for
// each point, at most the distance to the nearest tile, outline or border
// (plus the gap, for the border), as far as it is below `reach`. A tile
// centred on a point with less room than its inner circle and the gap
// cannot lie there.
class RoomBand {
public:
    RoomBand(const FlowingLayoutSettings& s, double step, double reach, int first, int last)
        : step_(step), reach_(reach), first_(first), last_(last),
          cols_(std::max(1, int(std::floor(s.Width / step)))), room_(size_t(cols_) * size_t(last - first))
    {
        for (int r = first_; r < last_; ++r)
            for (int c = 0; c < cols_; ++c) {
                const double x = X(c), y = Y(r);
                room_[Index(r, c)] = float(std::min({x, y, s.Width - x, s.Height - y}) + s.Gap);
            }
    }
    int Cols() const { return cols_; }
    double X(int c) const { return (c + 0.5) * step_; }
    double Y(int r) const { return (r + 0.5) * step_; }
    float At(int r, int c) const { return room_[Index(r, c)]; }
    // Whether something `radius` around (x, y) can reach the band's room.
    bool Near(double y, double radius) const
    {
        return y + radius + reach_ >= Y(first_) && y - radius - reach_ <= Y(last_ - 1);
    }
    // Something at (x, y): the room of the points around it is at most their
    // distance to it, less `radius`.
    void Take(double x, double y, double radius)
    {
        const double reach = reach_ + radius;
        const int c0 = std::max(0, int(std::floor((x - reach) / step_))),
                  c1 = std::min(cols_ - 1, int(std::ceil((x + reach) / step_)));
        const int r0 = std::max(first_, int(std::floor((y - reach) / step_))),
                  r1 = std::min(last_ - 1, int(std::ceil((y + reach) / step_)));
        for (int r = r0; r <= r1; ++r) {
            const double dy = Y(r) - y;
            for (int c = c0; c <= c1; ++c) {
                float& v = room_[Index(r, c)];
                v = std::min(v, float(std::hypot(X(c) - x, dy) - radius));
            }
        }
    }

private:
    size_t Index(int r, int c) const { return size_t(r - first_) * size_t(cols_) + size_t(c); }
    double step_, reach_;
    int first_, last_, cols_;
    std::vector<float> room_;
};

// What the row leaves free, filled point after point of a fine raster, row
// by row, wherever the room allows a tile: level (`level`), else at the
// direction field's angle and then at angles further from it. The raster's
// step divides a tile and the gap, so that tiles laid side by side on free
// ground lie at exactly the gap, as in a grid. The room is kept for a band of
// the raster's rows at a time, so that a large mosaic needs no more memory
// than a small one.
void FillRest(const Field& f, const FlowingLayoutSettings& s, Layer& layer, bool level)
{
    constexpr int kBandRows = 256;
    const TileGeometry& g = layer.Geometry();
    const double pitch = 2 * g.Inner + s.Gap;
    const double step = pitch / std::ceil(pitch / (g.Inner / 8));
    const double needed = g.Inner + s.Gap - 1e-9;
    std::vector<double> turns{0};
    if (!g.Round && !level)
        for (double t = 7.5; t < g.Period / 2 + 1e-9; t += 7.5) {
            turns.push_back(t);
            if (t < g.Period / 2 - 1e-9)
                turns.push_back(-t);
        }
    const int rows = std::max(1, int(std::floor(s.Height / step)));
    for (int first = 0; first < rows; first += kBandRows) {
        RoomBand room(s, step, needed + step, first, std::min(rows, first + kBandRows));
        for (const LaidTile& t : layer.Tiles())
            if (room.Near(t.Y, g.Inner))
                room.Take(t.X, t.Y, g.Inner);
        for (int r = 0; r < f.Rows; ++r) {
            const double y = (r + 0.5) * f.Scale;
            if (!room.Near(y, f.Scale))
                continue;
            const uint8_t* edges = f.Edges.ptr<uint8_t>(r);
            for (int c = 0; c < f.Cols; ++c)
                if (edges[c])
                    room.Take((c + 0.5) * f.Scale, y, f.Scale);
        }
        for (int r = first; r < std::min(rows, first + kBandRows); ++r)
            for (int c = 0; c < room.Cols(); ++c) {
                if (room.At(r, c) < needed)
                    continue;
                const double x = room.X(c), y = room.Y(r);
                const double field = level ? 0 : f.DirectionAt(x, y);
                for (double turn : turns)
                    if (layer.TryLay(x, y, field + turn)) {
                        room.Take(x, y, g.Inner);
                        break;
                    }
            }
    }
}

// Calls f(i, j) for every pair of tiles i < j whose centres lie within reach.
template <typename F>
void ForPairs(const FlowingLayout& layout, double reach, F f)
{
    const FlowingLayoutSettings& s = layout.Settings;
    TileIndex index(s.Width, s.Height, std::max(reach, 1e-6), s.PlainSearch);
    for (int i = 0; i < int(layout.Tiles.size()); ++i)
        index.Add(i, layout.Tiles[size_t(i)].X, layout.Tiles[size_t(i)].Y);
    for (int i = 0; i < int(layout.Tiles.size()); ++i) {
        const LaidTile& a = layout.Tiles[size_t(i)];
        index.ForNear(a.X, a.Y, reach, [&](int j) {
            if (j > i) {
                const LaidTile& b = layout.Tiles[size_t(j)];
                if (std::hypot(a.X - b.X, a.Y - b.Y) <= reach)
                    f(i, j);
            }
            return true;
        });
    }
}

} // namespace

Status CheckFlowingSettings(const FlowingLayoutSettings& s)
{
    auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    if (s.Shape != tsSquare && s.Shape != tsRound)
        return Status::Error(QStringLiteral("The flowing layout lays square, rectangular and round tiles only; the "
                                            "library's tiles have the shape code %1")
                                 .arg(s.Shape));
    if (!positive(s.TileWidth) || !positive(s.TileHeight))
        return Status::Error(QStringLiteral("The tile size %1 x %2 cannot be laid: both sides must be more than 0")
                                 .arg(s.TileWidth)
                                 .arg(s.TileHeight));
    if (s.Shape == tsRound && s.TileWidth != s.TileHeight)
        return Status::Error(QStringLiteral("The flowing layout lays round tiles of one diameter only; the library's "
                                            "are %1 x %2")
                                 .arg(s.TileWidth)
                                 .arg(s.TileHeight));
    if (!std::isfinite(s.Gap) || s.Gap < 0)
        return Status::Error(QStringLiteral("The gap %1 cannot be laid: it must be 0 or more").arg(s.Gap));
    if (s.FlowDetail < 0 || s.FlowDetail > 100)
        return Status::Error(QStringLiteral("The flow detail %1 is not within 0 to 100").arg(s.FlowDetail));
    const double longSide = std::max(s.TileWidth, s.TileHeight);
    // Strips longer than this are not laid in rows of tiles (and would give
    // each tile neighbours without bound).
    if (longSide > kMaxFlowingTileAspect * std::min(s.TileWidth, s.TileHeight))
        return Status::Error(QStringLiteral("Tiles of %1 x %2 cannot be laid flowing: a tile may be at most %3 times "
                                            "as long as it is wide")
                                 .arg(s.TileWidth)
                                 .arg(s.TileHeight)
                                 .arg(kMaxFlowingTileAspect));
    if (!positive(s.Width) || !positive(s.Height) || s.Width < longSide || s.Height < longSide)
        return Status::Error(QStringLiteral("The mosaic of %1 x %2 is too small for a tile of %3 x %4")
                                 .arg(s.Width)
                                 .arg(s.Height)
                                 .arg(s.TileWidth)
                                 .arg(s.TileHeight));
    if (s.Width * s.Height / (s.TileWidth * s.TileHeight) > kMaxFlowingTiles)
        return Status::Error(QStringLiteral("The mosaic of %1 x %2 would take more than %3 tiles of %4 x %5")
                                 .arg(s.Width)
                                 .arg(s.Height)
                                 .arg(kMaxFlowingTiles, 0, 'f', 0)
                                 .arg(s.TileWidth)
                                 .arg(s.TileHeight));
    return Status::Ok();
}

Status LayFlowingTiles(const QImage& picture, const FlowingLayoutSettings& settings, FlowingLayout& layout)
{
    if (Status s = CheckFlowingSettings(settings); !s)
        return s;
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return Status::Error(QStringLiteral("There is no picture to lay the tiles over"));
    FlowingLayout out;
    out.Settings = settings;
    const Field field = MakeField(picture, settings, out.Edges);
    Layer layer(settings, field, out);
    LayRows(field, settings, layer, kEchoRows, kEchoSpanTiles * std::max(settings.TileWidth, settings.TileHeight));
    FillRest(field, settings, layer, true);
    FillRest(field, settings, layer, false);

    const double reach = 1.5 * std::max(settings.TileWidth, settings.TileHeight);
    out.Neighbours.assign(out.Tiles.size(), {});
    ForPairs(out, reach, [&](int i, int j) {
        out.Neighbours[size_t(i)].push_back(j);
        out.Neighbours[size_t(j)].push_back(i);
    });
    for (std::vector<int32_t>& n : out.Neighbours)
        std::sort(n.begin(), n.end());
    layout = std::move(out);
    return Status::Ok();
}

QPolygonF TileOutline(const FlowingLayout& layout, int i, double scale)
{
    const TileGeometry g(layout.Settings);
    const LaidTile& t = layout.Tiles[size_t(i)];
    QPolygonF polygon;
    if (g.Round) {
        constexpr int kPoints = 64;
        for (int k = 0; k <= kPoints; ++k) {
            const double a = 2 * kPi * (k % kPoints) / kPoints;
            polygon << QPointF((t.X + g.HalfW * std::cos(a)) * scale, (t.Y + g.HalfW * std::sin(a)) * scale);
        }
        return polygon;
    }
    const auto corners = Placement::Of(t.X, t.Y, t.AngleDeg).Corners(g);
    for (int k = 0; k <= 4; ++k)
        polygon << QPointF(corners[size_t(k % 4)].x() * scale, corners[size_t(k % 4)].y() * scale);
    return polygon;
}

double TileDistance(const FlowingLayout& layout, int i, int j)
{
    const TileGeometry g(layout.Settings);
    const LaidTile& a = layout.Tiles[size_t(i)];
    const LaidTile& b = layout.Tiles[size_t(j)];
    return Distance(g, Placement::Of(a.X, a.Y, a.AngleDeg), nullptr, Placement::Of(b.X, b.Y, b.AngleDeg), nullptr);
}

LayoutFigures MeasureLayout(const FlowingLayout& layout)
{
    const FlowingLayoutSettings& s = layout.Settings;
    const TileGeometry g(s);
    LayoutFigures fig;
    const size_t n = layout.Tiles.size();
    if (s.Width > 0 && s.Height > 0)
        fig.Coverage = double(n) * g.Area() / (s.Width * s.Height);

    double minGap = std::numeric_limits<double>::infinity();
    auto measure = [&](int i, int j) { minGap = std::min(minGap, TileDistance(layout, i, j)); };
    ForPairs(layout, 2 * g.Circum + std::max(s.Gap, 2 * g.Inner), measure);
    if (!std::isfinite(minGap)) // no two tiles near each other: the nearest pair of all
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                measure(int(i), int(j));
    fig.MinGap = std::isfinite(minGap) ? minGap : 0;

    // Alignment: the nearest outline point within reach of each tile.
    const double reach = 1.5 * std::max(s.TileWidth, s.TileHeight);
    int nearEdge = 0, aligned = 0;
    if (!g.Round && !layout.Edges.empty()) {
        TileIndex edges(s.Width, s.Height, reach, false);
        for (int e = 0; e < int(layout.Edges.size()); ++e)
            edges.Add(e, layout.Edges[size_t(e)].X, layout.Edges[size_t(e)].Y);
        for (const LaidTile& t : layout.Tiles) {
            int nearest = -1;
            double best = reach;
            edges.ForNear(t.X, t.Y, reach, [&](int e) {
                const double d = std::hypot(layout.Edges[size_t(e)].X - t.X, layout.Edges[size_t(e)].Y - t.Y);
                if (d <= best) {
                    best = d;
                    nearest = e;
                }
                return true;
            });
            if (nearest < 0)
                continue;
            ++nearEdge;
            const EdgePoint& e = layout.Edges[size_t(nearest)];
            const Placement p = Placement::Of(t.X, t.Y, t.AngleDeg);
            const double u = (e.X - t.X) * p.Ux + (e.Y - t.Y) * p.Uy;
            const double v = (e.X - t.X) * p.Vx + (e.Y - t.Y) * p.Vy;
            // The side the outline lies beyond: an end (across the width) or a long side.
            const double side = std::abs(u) * g.HalfH > std::abs(v) * g.HalfW ? t.AngleDeg + 90 : t.AngleDeg;
            if (std::abs(FoldAngle(side - e.DirectionDeg, 180)) <= 10)
                ++aligned;
        }
    }
    fig.EdgeAlignment = nearEdge > 0 ? double(aligned) / nearEdge : 1;
    return fig;
}

} // namespace pc
