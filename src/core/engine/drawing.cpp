#include "engine/drawing.h"

#include "common/large_memory.h"
#include "common/parallel.h"
#include "engine/matching.h"
#include "engine/workspace.h"
#include "imaging/fitting.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QtConcurrent/QtConcurrentRun>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pc {

TRectF32 CellRect(int c, int r, const TMosaicProject& project)
{
    const TPatternCell& e = PatternCellFor(project.Pattern, c, r);
    const float sx = float(e.ScaleX), sy = float(e.ScaleY);
    const float dx = float(e.OffsetX), dy = float(e.OffsetY);
    TRectF32 rect;
    rect.Left = float((double(c) + dx) * double(project.CellWidthPx) * sx);
    rect.Top = float((double(r) + dy) * double(project.CellHeightPx) * sy);
    rect.Right = float(double(rect.Left) + project.CellWidthPx);
    rect.Bottom = float(double(rect.Top) + project.CellHeightPx);
    return rect;
}

bool TileSlotRect(const TTileLib& lib, int tile, int cellW, int cellH, QRect& slot)
{
    if (tile < 0 || tile >= UsedTileCount(lib))
        return false;
    const TTileRec& t = lib.Tiles[tile];
    const int64_t left = int64_t(t.MapCol) * cellW;
    const int64_t top = int64_t(t.MapRow) * cellH;
    // A slot beyond the int range cannot lie inside any picture.
    if (left < INT32_MIN || left > INT32_MAX - int64_t(cellW) || top < INT32_MIN || top > INT32_MAX - int64_t(cellH))
        return false;
    slot = QRect(int(left), int(top), cellW, cellH);
    return true;
}

namespace {

QRectF ToQRectF(const TRectF32& r) { return QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)); }

bool IsWhole(float v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1.0e9f; }

// The opaque pixels of one row of a slot whose pixels are each either opaque
// or fully transparent: X and Y relative to the slot.
struct OpaqueRun {
    int32_t Y, X, Length;
};

// Draws into the mosaic picture. A cell whose rectangle lies on whole pixels,
// with a slot inside its source picture that is opaque, or whose pixels are
// each either opaque or fully transparent (given as runs of opaque pixels),
// is copied row by row (the part inside the picture): over an opaque picture
// this is exactly what the painter's source-over draw gives for an unscaled
// slot. Every other cell goes through the painter with smooth scaling.
//
// A painter may be limited to a band of picture rows [top, bottom): nothing
// outside the band is changed, and inside it every pixel gets what drawing
// into the whole picture gives, so bands can be drawn side by side.
class CellPainter {
public:
    //
    // The target may also hold only a band of the picture: its first row is
    // then picture row `origin`, and everything is drawn at its place in the
    // picture, shifted up by `origin` rows (whole rows: the same pixels).
    CellPainter(QImage& target, const QImage& source, bool targetOpaque, int top = 0, int bottom = INT32_MAX,
                int origin = 0)
        : target_(target), source_(source), targetOpaque_(targetOpaque), origin_(origin)
    {
        if (target_.format() != QImage::Format_ARGB32)
            target_ = target_.convertToFormat(QImage::Format_ARGB32);
        bits_ = target_.isNull() ? nullptr : target_.bits(); // detaches before any painter starts
        stride_ = target_.bytesPerLine();
        top_ = std::clamp(top, origin_, origin_ + target_.height());
        bottom_ = std::clamp(bottom, top_, origin_ + target_.height());
    }
    ~CellPainter() { painter_.reset(); }

    // binaryAlpha: every pixel of the source slot has alpha 0 or 255;
    // sourceOpaque: every pixel has alpha 255; runs: the opaque pixels of a
    // binary slot, row by row (without them such a slot is drawn by the painter).
    void Draw(const TRectF32& dest, const QRect& src, bool binaryAlpha, bool sourceOpaque,
              const std::vector<OpaqueRun>* runs = nullptr)
    {
        if (target_.isNull() || source_.isNull())
            return;
        if (!QRect(0, 0, source_.width(), source_.height()).intersects(src))
            return;
        // An opaque source pixel replaces the target pixel; a transparent one
        // leaves it, which is exact only while the target is opaque.
        if ((sourceOpaque || (targetOpaque_ && binaryAlpha)) && TryCopy(dest, src, sourceOpaque, runs))
            return;
        if (!painter_) {
            painter_.emplace(&target_);
            if (!painter_->isActive())
                return;
            painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
            if (origin_ != 0)
                painter_->translate(0, -origin_);
            if (top_ > origin_ || bottom_ < origin_ + target_.height())
                painter_->setClipRect(QRect(0, top_, target_.width(), bottom_ - top_));
        }
        if (painter_->isActive())
            painter_->drawImage(ToQRectF(dest), source_, QRectF(src));
    }

    // Copies w x h pixels, row after row, to (x0, y0): the part inside the picture.
    void Put(int64_t x0, int64_t y0, const TAlphaColor* pixels, int w, int h)
    {
        const int64_t left = std::max<int64_t>(0, -x0), right = std::min<int64_t>(w, target_.width() - x0);
        const int64_t top = std::max<int64_t>(0, top_ - y0), bottom = std::min<int64_t>(h, bottom_ - y0);
        if (bits_ == nullptr || left >= right || top >= bottom)
            return;
        for (int64_t y = top; y < bottom; ++y)
            std::memcpy(reinterpret_cast<TAlphaColor*>(Row(y0 + y)) + (x0 + left),
                        pixels + y * w + left, size_t(right - left) * sizeof(TAlphaColor));
    }

    // Sets every pixel of the rectangle inside the picture to the colour.
    void Fill(const QRect& rect, TAlphaColor colour)
    {
        const QRect r = rect & QRect(0, top_, target_.width(), bottom_ - top_);
        if (bits_ == nullptr || r.isEmpty())
            return;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* line = reinterpret_cast<TAlphaColor*>(Row(y));
            std::fill(line + r.left(), line + r.right() + 1, colour);
        }
    }

private:
    // Picture row y (inside the band) in the target.
    uchar* Row(int64_t y) const { return bits_ + qsizetype(y - origin_) * stride_; }

    bool TryCopy(const TRectF32& dest, const QRect& src, bool sourceOpaque, const std::vector<OpaqueRun>* runs)
    {
        if (!IsWhole(dest.Left) || !IsWhole(dest.Top))
            return false;
        if (double(dest.Right) - dest.Left != src.width() || double(dest.Bottom) - dest.Top != src.height())
            return false;
        if (!QRect(0, 0, source_.width(), source_.height()).contains(src))
            return false;
        // The part of the cell inside the picture, relative to the cell.
        const int64_t x0 = int64_t(dest.Left), y0 = int64_t(dest.Top);
        const int64_t left = std::max<int64_t>(0, -x0), right = std::min<int64_t>(src.width(), target_.width() - x0);
        const int64_t top = std::max<int64_t>(0, top_ - y0), bottom = std::min<int64_t>(src.height(), bottom_ - y0);
        if (left >= right || top >= bottom)
            return true; // wholly outside: nothing to draw
        auto from = [&](int64_t y, int64_t x) {
            return reinterpret_cast<const TAlphaColor*>(source_.constScanLine(src.top() + int(y))) + src.left() + x;
        };
        auto to = [&](int64_t y, int64_t x) {
            return reinterpret_cast<TAlphaColor*>(Row(y0 + y)) + (x0 + x);
        };
        if (sourceOpaque) {
            for (int64_t y = top; y < bottom; ++y)
                std::memcpy(to(y, left), from(y, left), size_t(right - left) * sizeof(TAlphaColor));
            return true;
        }
        if (!runs)
            return false;
        for (const OpaqueRun& run : *runs) {
            if (run.Y < top || run.Y >= bottom)
                continue;
            const int64_t a = std::max<int64_t>(run.X, left), b = std::min<int64_t>(run.X + run.Length, right);
            if (a < b)
                std::memcpy(to(run.Y, a), from(run.Y, a), size_t(b - a) * sizeof(TAlphaColor));
        }
        return true;
    }

    QImage& target_;
    const QImage& source_;
    bool targetOpaque_;
    int origin_ = 0;
    int top_ = 0, bottom_ = 0;
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    std::optional<QPainter> painter_;
};

// Alpha kinds of the slots of a fast map, found once per slot, with the
// opaque runs of the slots that are neither wholly opaque nor soft-edged.
// Threads drawing bands of one picture share it: every slot is looked at
// once, by the first thread that needs it.
class SlotAlpha {
public:
    explicit SlotAlpha(const QImage& map)
        : map_(map), slots_(size_t(kMaxTiles)), scanned_(new std::once_flag[size_t(kMaxTiles)]),
          overGapMade_(new std::once_flag[size_t(kMaxTiles)])
    {
    }

    struct Slot {
        uint8_t Kind = kUnknown;
        std::vector<OpaqueRun> Runs;
        std::vector<TAlphaColor> OverGap; // the slot drawn over the gap colour, row by row
    };

    const Slot& Classify(int tile, const QRect& slot)
    {
        Slot& s = slots_[size_t(tile)];
        std::call_once(scanned_[size_t(tile)], [&] { Scan(slot, s); });
        return s;
    }
    static bool Binary(const Slot& s) { return s.Kind != kPartial; }
    static bool Opaque(const Slot& s) { return s.Kind == kOpaque; }

    // The pixels a slot whose pixels are each opaque or fully transparent
    // leaves in a cell filled with an opaque gap colour: its own where it is
    // opaque, the gap colour elsewhere. Null for any other slot.
    const TAlphaColor* OverGap(int tile, const QRect& slot, TAlphaColor gap)
    {
        Slot& s = const_cast<Slot&>(Classify(tile, slot));
        if (!Binary(s))
            return nullptr;
        std::call_once(overGapMade_[size_t(tile)], [&] {
            s.OverGap.reserve(size_t(slot.width()) * size_t(slot.height()));
            for (int y = slot.top(); y <= slot.bottom(); ++y) {
                const auto* line = reinterpret_cast<const TAlphaColor*>(map_.constScanLine(y));
                for (int x = slot.left(); x <= slot.right(); ++x)
                    s.OverGap.push_back((line[x] >> 24) != 0 ? line[x] : gap);
            }
        });
        return s.OverGap.data();
    }

private:
    enum : uint8_t { kUnknown, kOpaque, kBinary, kPartial };

    void Scan(const QRect& slot, Slot& out) const
    {
        out.Runs.clear();
        const QRect inside = slot & QRect(0, 0, map_.width(), map_.height());
        if (inside != slot) {
            out.Kind = kPartial;
            return;
        }
        bool allOpaque = true;
        for (int y = slot.top(); y <= slot.bottom(); ++y) {
            const auto* s = reinterpret_cast<const TAlphaColor*>(map_.constScanLine(y));
            int runStart = -1;
            for (int x = slot.left(); x <= slot.right() + 1; ++x) {
                const uint32_t a = x <= slot.right() ? s[x] >> 24 : 0;
                if (a != 255 && a != 0) {
                    out.Kind = kPartial;
                    out.Runs.clear();
                    return;
                }
                allOpaque = allOpaque && (a == 255 || x > slot.right());
                if (a == 255 && runStart < 0)
                    runStart = x;
                if (a != 255 && runStart >= 0) {
                    out.Runs.push_back({y - slot.top(), runStart - slot.left(), x - runStart});
                    runStart = -1;
                }
            }
        }
        out.Kind = allOpaque ? kOpaque : kBinary;
        if (allOpaque)
            out.Runs.clear();
    }

    const QImage& map_;
    std::vector<Slot> slots_;
    std::unique_ptr<std::once_flag[]> scanned_, overGapMade_;
};

QImage AsArgb32(const QImage& img)
{
    return img.format() == QImage::Format_ARGB32 || img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

void DrawSlot(CellPainter& painter, SlotAlpha& alpha, const TTileLib& lib, int tile, const TRectF32& rect, int cw,
              int ch)
{
    QRect slot;
    if (cw <= 0 || ch <= 0 || !TileSlotRect(lib, tile, cw, ch, slot))
        return;
    const SlotAlpha::Slot& s = alpha.Classify(tile, slot);
    painter.Draw(rect, slot, SlotAlpha::Binary(s), SlotAlpha::Opaque(s), &s.Runs);
}

// Whether every cell of the pattern lies at its place in a plain grid, one
// cell pixel size apart: no offsets, no step factors.
bool IsPlainGrid(const TPatternRec& pattern)
{
    for (int r = 0; r < kPatternPeriodMax; ++r)
        for (int c = 0; c < kPatternPeriodMax; ++c) {
            const TPatternCell& e = PatternCellFor(pattern, c, r);
            if (float(e.ScaleX) != 1.0f || float(e.ScaleY) != 1.0f || float(e.OffsetX) != 0.0f ||
                float(e.OffsetY) != 0.0f)
                return false;
        }
    return true;
}

int LoopCols(const TMosaicProject& p) { return std::clamp(p.Cols, 0, kMaxGridCols); }
int LoopRows(const TMosaicProject& p) { return std::clamp(p.Rows, 0, kMaxGridRows); }

} // namespace

void PictureMemoryAhead::Start(QImage& picture)
{
    Wait();
    if (picture.isNull())
        return;
    uchar* const bits = picture.bits();
    const size_t bytes = size_t(picture.sizeInBytes());
    future_ = QtConcurrent::run([bits, bytes] { PopulateLarge(bits, bytes); });
}

Status PrepareMosaicPicture(QImage& mosaic, const TMosaicProject& project, PictureMemoryAhead* ahead)
{
    const int64_t pw = project.PictureWidth, ph = project.PictureHeight;
    if (Status s = CheckMosaicPictureSize(project); !s)
        return s;
    // A picture of the right size that nothing else shares is reused;
    // otherwise the old one is let go before the new one is made, so that a
    // mosaic of gigabytes is never held twice.
    if (mosaic.width() != pw || mosaic.height() != ph || mosaic.format() != QImage::Format_ARGB32 ||
        !mosaic.isDetached()) {
        mosaic = QImage();
        if (pw > 0 && ph > 0) {
            mosaic = NewLargePicture(int(pw), int(ph)); // every pixel is written below
            if (mosaic.isNull())
                return Status::Error(
                    QStringLiteral("There is not enough memory for the mosaic picture of %1 x %2 pixels")
                        .arg(pw)
                        .arg(ph));
            if (ahead)
                ahead->Start(mosaic);
        }
    }
    return Status::Ok();
}

namespace {
// The ID view's type: bold, fontSize pixels (the default size when 0).
QFont IdFont(int32_t fontSize)
{
    QFont font;
    font.setBold(true);
    if (fontSize > 0)
        font.setPixelSize(std::min(fontSize, 1000)); // a damaged file must not ask for giant glyphs
    return font;
}

} // namespace

QFont FitTextsInCircle(QFont font, const std::vector<QString>& texts, int cw, int ch)
{
    const QString widest = [&] {
        const QFontMetricsF fm(font);
        QString w;
        for (const QString& text : texts)
            if (fm.horizontalAdvance(text) > fm.horizontalAdvance(w))
                w = text;
        return w;
    }();
    if (widest.isEmpty() || cw <= 0 || ch <= 0)
        return font;
    // A text box fits when its corners lie well inside the ellipse.
    auto filled = [&](const QFont& f) { // 1: the text box's corners on the circle
        const QFontMetricsF fm(f);
        const double w = fm.horizontalAdvance(widest) / cw, h = fm.capHeight() / ch;
        return w * w + h * h;
    };
    constexpr double kFill = 0.6;
    if (filled(font) <= kFill)
        return font;
    double size = QFontInfo(font).pixelSize();
    size = std::max(1.0, std::floor(size * std::sqrt(kFill / filled(font))));
    font.setPixelSize(int(size));
    while (size > 1 && filled(font) > kFill) // glyph widths do not scale exactly
        font.setPixelSize(int(--size));
    return font;
}

namespace {
// A tile's badge: white, its text centred in bold black type, a circle
// round it.
void DrawIdBadge(QImage& badge, const QString& text, const QFont& font)
{
    const int cw = badge.width(), ch = badge.height();
    badge.fill(0xFFFFFFFF);
    QPainter b(&badge);
    b.setRenderHint(QPainter::Antialiasing, true);
    b.setRenderHint(QPainter::TextAntialiasing, true);
    b.setFont(font);
    b.setPen(QPen(QColor(0, 0, 0), 1.0));
    b.drawText(QRectF(0, 0, cw, ch), Qt::AlignCenter | Qt::TextSingleLine, text);
    b.setBrush(Qt::NoBrush);
    b.drawEllipse(QRectF(0.5, 0.5, cw - 1.0, ch - 1.0));
}

// What the badge of tile id shows: its key where there is one, else its number.
QString BadgeText(int id, const std::vector<QString>* keys)
{
    if (keys && id >= 0 && size_t(id) < keys->size() && !(*keys)[size_t(id)].isEmpty())
        return (*keys)[size_t(id)];
    return QString::number(id);
}

QFont BadgeFont(const std::vector<QString>* keys, int32_t fontSize, int cw, int ch)
{
    return keys ? FitTextsInCircle(IdFont(fontSize), *keys, cw, ch) : IdFont(fontSize);
}
} // namespace

struct MosaicRowDrawer::Impl {
    Impl(const TRenderState& s, const TTileLib& l, const QImage& fastMap, const TMosaicProject& project)
        : state(s), lib(l), map(AsArgb32(fastMap)), alpha(map), p(project)
    {
        pw = std::max<int64_t>(0, p.PictureWidth);
        ph = std::max<int64_t>(0, p.PictureHeight);
        gapOpaque = (p.GapColor >> 24) == 0xFF;
        cols = LoopCols(p);
        rows = LoopRows(p);
        cw = p.CellWidthPx;
        ch = p.CellHeightPx;
        plainGrid = gapOpaque && cw > 0 && ch > 0 && IsPlainGrid(p.Pattern);
        if (plainGrid)
            return;
        // A row of cells spans what its first cells span, one per column of
        // the pattern's period (at most kPatternPeriodMax).
        rowTop.resize(size_t(rows));
        rowBottom.resize(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            float top = INFINITY, bottom = -INFINITY;
            for (int c = 0; c < std::min(cols, kPatternPeriodMax); ++c) {
                const TRectF32 rect = CellRect(c, r, p);
                top = std::min(top, rect.Top);
                bottom = std::max(bottom, rect.Bottom);
            }
            rowTop[size_t(r)] = top;
            rowBottom[size_t(r)] = bottom;
        }
    }

    // Picture rows [y0, y1) into the target, whose first row is picture row `origin`.
    void Draw(QImage& target, int origin, int y0, int y1)
    {
        if (!plainGrid) {
            // Cells may overlap (the pattern's offsets and step factors): each
            // cell that reaches into the rows is drawn, in order, clipped to them.
            CellPainter painter(target, map, gapOpaque, y0, y1, origin);
            painter.Fill(QRect(0, y0, int(pw), y1 - y0), p.GapColor);
            for (int r = 0; r < rows; ++r) {
                // Smooth drawing may reach the pixel beyond a fractional edge;
                // a row whose place is not a number is drawn in every band.
                const float top = rowTop[size_t(r)], bottom = rowBottom[size_t(r)];
                if (std::isfinite(top) && std::isfinite(bottom) &&
                    !(bottom + 1.0f > float(y0) && top - 1.0f < float(y1)))
                    continue;
                for (int c = 0; c < cols; ++c)
                    DrawSlot(painter, alpha, lib, state.Cell(c, r).Tile, CellRect(c, r, p), cw, ch);
            }
            return;
        }
        // The plain grid: cells side by side, one slot in size each, covering
        // the picture from its top-left corner without overlapping. Every
        // pixel is written once, with what filling the picture with the
        // opaque gap colour and drawing the slot over it would leave there.
        const int64_t gridW = std::min<int64_t>(pw, int64_t(cols) * cw), gridH = std::min<int64_t>(ph, int64_t(rows) * ch);
        CellPainter painter(target, map, true, y0, y1, origin);
        painter.Fill(QRect(int(gridW), 0, int(pw - gridW), int(ph)), p.GapColor);
        painter.Fill(QRect(0, int(gridH), int(gridW), int(ph - gridH)), p.GapColor);
        const int firstRow = int(std::min<int64_t>(rows, y0 / ch));
        const int endRow = int(std::min<int64_t>(rows, (int64_t(y1) + ch - 1) / ch));
        for (int r = firstRow; r < endRow; ++r)
            for (int c = 0; c < cols; ++c) {
                const int64_t x0 = int64_t(c) * cw, cy0 = int64_t(r) * ch;
                if (x0 >= pw || cy0 >= ph)
                    continue;
                const int32_t tile = state.Cell(c, r).Tile;
                QRect slot;
                const bool known = TileSlotRect(lib, tile, cw, ch, slot);
                if (const TAlphaColor* over = known ? alpha.OverGap(tile, slot, p.GapColor) : nullptr) {
                    painter.Put(x0, cy0, over, cw, ch);
                    continue;
                }
                painter.Fill(QRect(int(x0), int(cy0), cw, ch), p.GapColor);
                if (known)
                    painter.Draw(CellRect(c, r, p), slot, false, false);
            }
    }

    const TRenderState& state;
    const TTileLib& lib;
    const QImage map;
    SlotAlpha alpha; // shared by the threads drawing bands
    const TMosaicProject p;
    int64_t pw = 0, ph = 0;
    bool gapOpaque = false, plainGrid = false;
    int cols = 0, rows = 0, cw = 0, ch = 0;
    std::vector<float> rowTop, rowBottom;
};

MosaicRowDrawer::MosaicRowDrawer(const TRenderState& state, const TTileLib& lib, const QImage& fastMap,
                                 const TMosaicProject& project)
    : impl_(std::make_unique<Impl>(state, lib, fastMap, project))
{
}

MosaicRowDrawer::~MosaicRowDrawer() = default;

int MosaicRowDrawer::Width() const { return int(impl_->pw); }
int MosaicRowDrawer::Height() const { return int(impl_->ph); }

void MosaicRowDrawer::DrawRows(int top, QImage& band) const
{
    if (band.isNull())
        return;
    Impl& d = *impl_;
    // A cell above the band that reaches into it is drawn by the painter at
    // its place counted from the target's first row. That place must not be
    // negative: the painter rounds a place on a half pixel away from zero,
    // which would move such a cell by a pixel against the whole picture.
    // So the band is drawn into a taller picture that starts a cell higher,
    // and copied out of it.
    const int above = d.plainGrid ? 0 : std::min(top, d.ch + 2);
    QImage taller;
    if (above > 0 && band.format() == QImage::Format_ARGB32)
        taller = QImage(band.width(), band.height() + above, QImage::Format_ARGB32);
    if (taller.isNull()) { // nothing above, or no memory for it: drawn in place
        d.Draw(band, top, top, top + band.height());
        return;
    }
    d.Draw(taller, top - above, top, top + band.height());
    const size_t bytes = size_t(band.width()) * sizeof(TAlphaColor);
    for (int y = 0; y < band.height(); ++y)
        std::memcpy(band.scanLine(y), taller.constScanLine(above + y), bytes);
}

void MosaicRowDrawer::DrawPicture(QImage& mosaic) const
{
    // The picture is drawn in bands of rows on all cores, each band by its
    // own painter over the same pixels; every band gets what drawing the
    // cells in order would leave in it.
    Impl& d = *impl_;
    if (mosaic.width() != d.pw || mosaic.height() != d.ph || mosaic.format() != QImage::Format_ARGB32)
        return;
    uchar* const bits = mosaic.bits();
    const qsizetype stride = mosaic.bytesPerLine();
    const int64_t ph = d.ph;
    // Bands of whole rows of cells on a plain grid (the last one also takes
    // the rows below the grid), of picture rows otherwise.
    const int bands = d.plainGrid ? std::max(1, std::min(d.rows, WorkerThreads() * 4))
                                  : int(std::min<int64_t>(ph, WorkerThreads() * 4));
    ParallelFor(bands, [&](int band) {
        int64_t y0 = 0, y1 = 0;
        if (d.plainGrid) {
            const Piece cellRows = PieceOf(d.rows, bands, band);
            y0 = std::min<int64_t>(ph, int64_t(cellRows.Begin) * d.ch);
            y1 = band + 1 == bands ? ph : std::min<int64_t>(ph, int64_t(cellRows.End) * d.ch);
        } else {
            const Piece y = PieceOf(int(ph), bands, band);
            y0 = y.Begin;
            y1 = y.End;
        }
        QImage target(bits, int(d.pw), int(ph), stride, QImage::Format_ARGB32);
        d.Draw(target, 0, int(y0), int(y1));
    });
}

Status CheckMosaicPictureSize(const TMosaicProject& project)
{
    const int64_t pw = project.PictureWidth, ph = project.PictureHeight;
    if (pw < 0 || ph < 0 || pw * ph > kMaxMosaicPixels)
        return Status::Error(QStringLiteral("The mosaic picture would be %1 x %2 pixels, which is not possible")
                                 .arg(project.PictureWidth)
                                 .arg(project.PictureHeight));
    return Status::Ok();
}

void SetCellCentres(TRenderState& state, const TMosaicProject& project)
{
    const TMosaicProject p = project; // may be the head of the state itself
    const int cols = LoopCols(p), rows = LoopRows(p);
    ParallelFor(WorkerThreads() * 4, [&](int part) {
        const Piece range = PieceOf(rows, WorkerThreads() * 4, part);
        for (int r = range.Begin; r < range.End; ++r)
            for (int c = 0; c < cols; ++c) {
                const TRectF32 rect = CellRect(c, r, p);
                TCellRec& cell = state.Cell(c, r);
                cell.Center.X = float(double(rect.Left) + (double(rect.Right) - rect.Left) / 2.0);
                cell.Center.Y = float(double(rect.Top) + (double(rect.Bottom) - rect.Top) / 2.0);
            }
    });
}

Status DrawMosaicAsPhoto(TRenderState& state, const TTileLib& lib, const QImage& fastMap, QImage& mosaic,
                         const TMosaicProject& project)
{
    if (Status s = PrepareMosaicPicture(mosaic, project); !s)
        return s;
    SetCellCentres(state, project);
    if (mosaic.isNull()) // nothing to draw
        return Status::Ok();
    MosaicRowDrawer(state, lib, fastMap, project).DrawPicture(mosaic);
    return Status::Ok();
}

PictureBands MosaicPictureBands(const Workspace& ws)
{
    auto drawer =
        std::make_shared<const MosaicRowDrawer>(*ws.RenderState, ws.WorkingLib, ws.FastMap, ws.CurrentProject());
    PictureBands bands;
    bands.Width = drawer->Width();
    bands.Height = drawer->Height();
    bands.Draw = [drawer](int top, QImage& band) { drawer->DrawRows(top, band); };
    bands.DrawWhole = [drawer](QImage& whole) { drawer->DrawPicture(whole); };
    return bands;
}

Status DrawMosaicAsPhoto(Workspace& ws, const TMosaicProject& project)
{
    if (ws.PictureOnDemand) {
        if (Status s = CheckMosaicPictureSize(project); !s)
            return s;
        ws.MosaicPicture = QImage();
        SetCellCentres(*ws.RenderState, project);
        ws.Drawing = MosaicDrawing::Photo;
        return Status::Ok();
    }
    if (Status s = DrawMosaicAsPhoto(*ws.RenderState, ws.WorkingLib, ws.FastMap, ws.MosaicPicture, project); !s)
        return s;
    ws.Drawing = MosaicDrawing::Photo;
    return Status::Ok();
}

void DrawMosaicAsID(const TRenderState& state, const TTileLib& lib, QImage& mosaic, const TMosaicProject& project,
                    const std::vector<QString>* keys)
{
    const TMosaicProject& p = project;
    const int cw = p.CellWidthPx, ch = p.CellHeightPx;
    if (mosaic.isNull() || cw <= 0 || ch <= 0 || cw > 1000 || ch > 1000)
        return;
    const int count = UsedTileCount(lib);
    const int cols = LoopCols(p), rows = LoopRows(p);

    // The cells of every tile in drawing order (rows top to bottom, each left
    // to right), gathered in one pass instead of one scan of the grid per tile.
    std::vector<int> first(size_t(count) + 1, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int t = state.Cell(c, r).Tile;
            if (t >= 0 && t < count)
                ++first[size_t(t) + 1];
        }
    for (int i = 0; i < count; ++i)
        first[size_t(i) + 1] += first[size_t(i)];
    std::vector<TCellPos> cells(static_cast<size_t>(first[size_t(count)]));
    std::vector<int> next(first.begin(), first.end() - 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int t = state.Cell(c, r).Tile;
            if (t >= 0 && t < count)
                cells[size_t(next[size_t(t)]++)] = {c, r};
        }

    QImage badge = NewPicture(cw, ch, 0xFFFFFFFF);
    CellPainter painter(mosaic, badge, true);
    const QFont font = BadgeFont(keys, state.IDFontSize, cw, ch);
    for (int id = 0; id < count; ++id) {
        if (first[size_t(id)] == first[size_t(id) + 1])
            continue; // no cell shows this tile: its badge would not be drawn anywhere
        DrawIdBadge(badge, BadgeText(id, keys), font);
        for (int k = first[size_t(id)]; k < first[size_t(id) + 1]; ++k) {
            const TCellPos& pos = cells[size_t(k)];
            painter.Draw(CellRect(pos.Col, pos.Row, p), QRect(0, 0, cw, ch), true, true);
        }
    }
}

void DrawMosaicAsID(Workspace& ws, const TMosaicProject& project, const std::vector<QString>* keys)
{
    DrawMosaicAsID(*ws.RenderState, ws.WorkingLib, ws.MosaicPicture, project, keys);
    ws.Drawing = MosaicDrawing::Ids;
}

void DrawCellID(const TRenderState& state, const TTileLib& lib, QImage& mosaic, int c, int r,
                const TMosaicProject& project, const std::vector<QString>* keys)
{
    const int cw = project.CellWidthPx, ch = project.CellHeightPx;
    if (mosaic.isNull() || cw <= 0 || ch <= 0 || cw > 1000 || ch > 1000 || c < 0 || r < 0 || c >= kMaxGridCols ||
        r >= kMaxGridRows)
        return;
    const int32_t id = state.Cell(c, r).Tile;
    if (id < 0 || id >= UsedTileCount(lib))
        return;
    QImage badge = NewPicture(cw, ch, 0xFFFFFFFF);
    DrawIdBadge(badge, BadgeText(id, keys), BadgeFont(keys, state.IDFontSize, cw, ch));
    CellPainter painter(mosaic, badge, true);
    painter.Draw(CellRect(c, r, project), QRect(0, 0, cw, ch), true, true);
}

Status RedrawMosaic(Workspace& ws)
{
    const MosaicDrawing drawing = ws.Drawing;
    if (Status s = DrawMosaicAsPhoto(ws, ws.CurrentProject()); !s)
        return s;
    if (drawing == MosaicDrawing::Ids)
        DrawMosaicAsID(ws, ws.CurrentProject());
    return Status::Ok();
}

void RepaintCell(const TRenderState& state, const TTileLib& lib, const QImage& fastMap, QImage& mosaic, int c,
                 int r, const TMosaicProject& project)
{
    if (c < 0 || r < 0 || c >= kMaxGridCols || r >= kMaxGridRows || mosaic.isNull())
        return;
    const QImage map = AsArgb32(fastMap);
    SlotAlpha alpha(map);
    // The picture under the cell may hold anything: let the painter blend.
    CellPainter painter(mosaic, map, false);
    DrawSlot(painter, alpha, lib, state.Cell(c, r).Tile, CellRect(c, r, project), project.CellWidthPx,
             project.CellHeightPx);
}

void RepaintCell(Workspace& ws, int c, int r, const TMosaicProject& project)
{
    RepaintCell(*ws.RenderState, ws.WorkingLib, ws.FastMap, ws.MosaicPicture, c, r, project);
    if (ws.Drawing == MosaicDrawing::Ids)
        DrawCellID(*ws.RenderState, ws.WorkingLib, ws.MosaicPicture, c, r, project);
}

TCellPos CellAtPoint(const TRenderState& state, float x, float y)
{
    auto dist = [&](const TPointF32& p) {
        const float dx = x - p.X, dy = y - p.Y;
        return std::sqrt(dx * dx + dy * dy);
    };
    TCellPos best{0, 0};
    float bestDist = dist(state.Cell(0, 0).Center);
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            const TPointF32& p = state.Cell(c, r).Center;
            if (std::fabs(x - p.X) < 200.0f && std::fabs(y - p.Y) < 200.0f) {
                const float d = dist(p);
                if (d < bestDist) {
                    best = {c, r};
                    bestDist = d;
                }
            }
        }
    }
    return best;
}

} // namespace pc
