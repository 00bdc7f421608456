#pragma once
// Checks on flowing layouts shared by the engine and window tests: how near
// a point lies to a drawn line, and how well tiles line up with it.

#include "engine/flowing_layout.h"

#include <QPointF>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace testsupport {

// The point of a polyline nearest to p: its distance and the direction of
// its segment there (degrees, counterclockwise as seen).
inline std::pair<double, double> NearestOnLine(const QPolygonF& line, QPointF p)
{
    double best = 1e18, dir = 0;
    for (int i = 0; i + 1 < line.size(); ++i) {
        const QPointF a = line[i], d = line[i + 1] - a;
        const double len2 = QPointF::dotProduct(d, d);
        const double t = std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0);
        const QPointF q = a + d * t;
        const double dist = std::hypot(p.x() - q.x(), p.y() - q.y());
        if (dist < best) {
            best = dist;
            dir = std::atan2(-d.y(), d.x()) * 180 / std::numbers::pi;
        }
    }
    return {best, dir};
}

// How far the angle of a square tile lies from a direction (0..45 degrees).
inline double SquareOff(double tileDeg, double dirDeg)
{
    const double off = std::abs(std::fmod(tileDeg - dirDeg, 90.0));
    return std::min(off, 90 - off);
}

// Of the laid tiles whose centres lie within one tile width of the line,
// the share turned within 10 degrees of it (square tiles), and how many there are.
inline std::pair<double, int> AlignedAlong(const pc::FlowingLayout& layout, const QPolygonF& line)
{
    int near = 0, aligned = 0;
    for (const pc::LaidTile& t : layout.Tiles) {
        const auto [dist, dir] = NearestOnLine(line, QPointF(t.X, t.Y));
        if (dist > layout.Settings.TileWidth)
            continue;
        ++near;
        aligned += SquareOff(t.AngleDeg, dir) <= 10 ? 1 : 0;
    }
    return {near ? double(aligned) / near : 0.0, near};
}

} // namespace testsupport
