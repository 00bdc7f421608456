#pragma once
// Layout of a library's three pictures: the source map (sample pictures in
// slots whose longer side is 100 pixels), the fast map (tiles cut to shape at
// the cell pixel size) and the picker map (32 x 48 cells, five per row), and
// the picker view that adds use counts and crosses over disabled tiles.

#include "tilelib/tilelib.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace pc {

constexpr int kSourceSlotLongSide = 100;
constexpr int kPickerCellWidth = 32;
constexpr int kPickerCellHeight = 48;
constexpr int kPickerThumbSize = 32;
constexpr int kPickerColumns = 5;
constexpr TAlphaColor kSourceMapBackground = 0xFF000000;
constexpr TAlphaColor kPickerMapBackground = 0xFFFFFFFF;

// Source slot size of a tile of the given size: the longer side becomes 100
// pixels, the shorter one is scaled alike and rounded up (20 x 10 -> 100 x 50,
// 3 x 7 -> 43 x 100). A zero, negative or non-finite side gives 0 x 0.
QSize SourceSlotSize(double tileWidth, double tileHeight);

// A slot grid of 80 slots per row with twice the rows the count needs:
// 80 * slot width x 2 * ceil(count / 80) * slot height. Empty when it would
// not fit in a picture.
QSize SlotMapSize(QSize slot, int count);
// Fast-map size of a library: slots of CellWidthPx x CellHeightPx for TileCount tiles.
QSize FastMapSize(const TTileLibHeader& header, int tileCount);
// Picker-map size: 160 x 48 * ceil(count / 5).
QSize PickerMapSize(int count);

// Column and row of slot i in a freshly built map: (i mod 80, i div 80).
QPoint SlotColRow(int i);
// Coordinates beyond this come only from damaged records.
constexpr int64_t kMaxPictureCoordinate = 1 << 24;

// Pixel rectangle of slot (col, row) in a grid of the given slot size; empty
// when it lies beyond any picture.
QRect SlotRect(int col, int row, QSize slot);
// The stored form of a slot rectangle (right and bottom exclusive).
TRectI SlotRectI(int col, int row, QSize slot);
// A stored rectangle as a QRect; empty when it is empty or lies beyond any picture.
QRect ToQRect(const TRectI& r);
// Top-left corner of tile i's cell in the picker map.
QPoint PickerCellOrigin(int i);
// The tile whose picker cell holds position (x, y): Trunc(x / 32) + 5 * Trunc(y / 48).
int PickerTileAt(double x, double y);

// Draws the picker view: a copy of pickerMap with every tile's use count
// under its thumbnail and a red cross over every disabled tile; target
// becomes that copy. Returns the count label's text
// "Enable : %d / Total : %d". With a device pixel ratio above 1 the target
// has that many pixels a unit (and says so), its size in units and its
// cells staying those of the picker map.
QString DrawPickerView(const TTileLib& lib, QImage& target, const QImage& pickerMap, qreal devicePixelRatio = 1.0);

} // namespace pc
