#pragma once
// Tile shapes: the polygon outline of every shape code, the small preview
// picture of a library's shape, and the cell-sized mask that says which
// pixels of a cell belong to the tile and which to the gap around it.

#include "imaging/pixel.h"
#include "imaging/tile_shape.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <cstdint>

namespace pc {

// Outline codes without a display name: triangle with the apex down and
// hexagon with a flat top.
constexpr int32_t kShapeTriangleDown = 32;
constexpr int32_t kShapeHexagonFlat = 61;

// Points of a round tile drawn as a polygon.
constexpr int kEllipsePoints = 60;
// Points along each of the two arcs of a leaf.
constexpr int kLeafArcPoints = 30;

struct TPointF {
    float X;
    float Y;
};

struct TShapeOutline {
    TPointF Points[11];
    int32_t Count; // points in use; 0 for shapes without a polygon outline
};

// The outline of a shape of the given bounding size, rotated by angle
// (radians) about its centre and moved to center. Round, Leaf and unknown
// codes have no polygon outline (Count 0).
TShapeOutline ShapeOutline(int32_t shape, double width, double height, double angle, TPointF center);

// The outline as a closed polygon (the last point repeats the first), every
// coordinate multiplied by scale. Empty for Count 0.
QPolygonF OutlinePolygon(const TShapeOutline& outline, float scale);

// The leaf fitted to rect: two circular arcs meeting in pointed ends at both
// ends of the rectangle's longer axis (the width when both are equal). The
// leaf spans the whole long side; its width across is the short side, but at
// most 3/5 of the long side, so that the ends stay pointed in a square box.
QPolygonF LeafPolygon(const QRectF& rect);

// Draws the outline with a 1-pixel opaque black stroke and, if fill, fills it
// with fillColor at fillOpacity (the fill covers the inner half of the stroke).
void DrawOutlinePolygon(QPainter& canvas, const TShapeOutline& outline, bool fill, float fillOpacity,
                        TAlphaColor fillColor, float scale);
// The same for the 60-point ellipse inscribed in rect, rotated by angle.
void DrawEllipsePolygon(QPainter& canvas, const QRectF& rect, double angle, bool fill, float fillOpacity,
                        TAlphaColor fillColor, float scale);
// The shape fitted to rect: polygon shapes by their outline, Round as the
// 60-point ellipse, Leaf by its two arcs; unknown codes draw nothing.
void DrawShape(QPainter& canvas, const QRectF& rect, int32_t shape, bool fill, float fillOpacity,
               TAlphaColor fillColor, float scale);

// The preview of a tile shape: the tile's bounding box fitted and centred in
// translucent light blue with a rounded border, the shape in pale orange, a
// thin black frame round the whole picture. The bitmap keeps its size.
void DrawShapePreview(QImage& bitmap, float tileWidth, float tileHeight, int32_t shape, float scale);

// Makes a preview of Trunc(imageSize x scale) pixels into picture. With a zero
// or negative tile area (or an empty size) picture is left as it was and the
// result is false.
bool ShowShapePreview(int32_t shape, float tileWidth, float tileHeight, QSize imageSize, float scale,
                      QImage& picture);

// What a cell's shape mask is drawn from: the tile's shape code and size (in
// its library's length unit) and the cell's size in pixels.
struct TShapeMaskGeometry {
    int32_t Shape;
    float TileWidth;
    float TileHeight;
    int32_t CellWidthPx;
    int32_t CellHeightPx;
};

// The mask of the shape at the cell pixel size for tiles separated by gap
// (in the tile size's length unit): opaque white where the tile covers a
// pixel, opaque black in the gap, grey in proportion on the edge. Drawn at
// 4 x 4 times the size and reduced by box averaging. Shapes without a
// drawable geometry (unknown codes) give an all-black mask; a cell size <= 0
// gives an empty mask.
void MakeShapeMask(const TShapeMaskGeometry& geometry, QImage& mask, float gap);

} // namespace pc
