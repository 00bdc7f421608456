/*
 * Plans and draws the laying plans of a flowing mosaic, whose tiles lie freely and not in grid
 * cells: a PDF cartoon and a set of sheet pictures. Planning cuts the mosaic into equal sections,
 * and a tile belongs to the section that holds its centre. Drawing then shows each section with
 * its own tiles in full and the neighbours' tiles faded in a band round it. Both outputs share the
 * section geometry, the TileDrawer and the keys, and differ in the mapping from the mosaic's units
 * to points or pixels. A layout has to be planned before pages are drawn from it, which the Save
 * functions do before they write anything.
 */
#include "outputs/flowing_plan.h"

#include "common/file_io.h"
#include "common/format.h"
#include "outputs/pdf_pages.h"
#include "outputs/workplan.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace pc {

using namespace pdfpage;

// The result is indexed by library slot and has one entry per used slot. Laid tiles with a slot
// outside the library are left out, so the sum can be lower than the number of laid tiles.
std::vector<int64_t> CountFlowingTiles(const FlowingMosaic& mosaic, const TTileLib& lib)
{
    const int count = std::max(0, UsedTileCount(lib));
    std::vector<int64_t> counts(size_t(count), 0);
    for (const int32_t t : mosaic.Tiles)
        if (t >= 0 && t < count)
            ++counts[size_t(t)];
    return counts;
}

// Lists each slot once, in the order in which it is first laid: the tiles 7, 2, 7, 5 give the
// order 7, 2, 5.
PlanKeys MakeFlowingPlanKeys(const FlowingMosaic& mosaic, const TTileLib& lib, std::optional<IdStyle> style)
{
    const int count = std::max(0, UsedTileCount(lib));
    std::vector<char> seen(size_t(count), 0);
    std::vector<int> order;
    for (const int32_t t : mosaic.Tiles)
        if (t >= 0 && t < count && !seen[size_t(t)]) {
            seen[size_t(t)] = 1;
            order.push_back(t);
        }
    return MakePlanKeys(std::move(order), lib, style);
}

// Counts and keys are taken from the same tile list with the same range check, so a tile with a
// count above 0 is also among those handed to the keys.
PartsList MakeFlowingPartsList(const FlowingMosaic& mosaic, const TTileLib& lib, const PlanChoices& choices)
{
    return MakePartsList(CountFlowingTiles(mosaic, lib), MakeFlowingPlanKeys(mosaic, lib, choices.Ids), lib, choices);
}

namespace {

// Gives the library slot of the laid tile at position i, or -1 when there is none or it lies
// outside the library. Callers can index the library with any result that is not negative.
int TileOf(const FlowingPlanInputs& in, size_t i)
{
    const int t = i < in.Mosaic.Tiles.size() ? in.Mosaic.Tiles[i] : -1;
    return t >= 0 && t < UsedTileCount(in.Lib) ? t : -1;
}

// The tile's longer side and the gap: the step of the tiles' rows.
double Pitch(const FlowingLayoutSettings& s) { return std::max(s.TileWidth, s.TileHeight) + std::max(0.0, s.Gap); }

// How far a tile reaches from its centre, and the gap beyond it.
double Reach(const FlowingLayoutSettings& s)
{
    // Half the diagonal covers the tile at any angle. A tile of 8 x 6 with a gap of 1 reaches 0.5
    // x 10 + 1 = 6 units; a negative gap counts as 0.
    return 0.5 * std::hypot(s.TileWidth, s.TileHeight) + std::max(0.0, s.Gap);
}

// The key's text of a tile (with its symbol).
QString KeyText(const PlanKeys& keys, int tile, bool symbols)
{
    // Without a symbol the key stands alone, with no space left behind it.
    const QString symbol = symbols ? keys.SymbolOf(tile) : QString();
    return symbol.isEmpty() ? keys.Of(tile) : keys.Of(tile) + QLatin1Char(' ') + symbol;
}

// The key's size in points inside a tile of the given smaller side (points):
// its widest text within 80 % of the side, its height within 55 %.
double KeyPointsIn(double side, const KeyWidths& w, bool symbols)
{
    // The widths in w are per point of font size, so dividing the room by them gives a size in
    // points. For a side of 20 and a width of 2 per point, the height allows 11 and the width 8,
    // so the key gets 8 unless the upper limit is lower. The floor of 0.1 keeps empty keys from
    // dividing by zero.
    const double perPoint = w.Key + (symbols && w.Symbol > 0 ? w.Space + w.Symbol : 0);
    return std::min({kMaxKeyPoints, 0.55 * side, 0.8 * side / std::max(0.1, perPoint)});
}

// The legend of a set of tiles: every tile with its count, by tile index.
std::vector<PdfLegendEntry> LegendOf(const FlowingPlanInputs& in, const std::vector<int>& tiles)
{
    // The list holds positions in the layout, not slots; TileOf translates them. Counting by slot
    // brings the entries out in ascending slot order.
    std::vector<int64_t> counts(size_t(std::max(0, UsedTileCount(in.Lib))), 0);
    for (int i : tiles)
        if (const int t = TileOf(in, size_t(i)); t >= 0)
            ++counts[size_t(t)];
    std::vector<PdfLegendEntry> entries;
    for (size_t t = 0; t < counts.size(); ++t)
        if (counts[t] > 0)
            entries.push_back({int(t), counts[t]});
    return entries;
}

// Run before any planning, because the later steps divide by these sizes.
Status CheckFlowing(const FlowingPlanInputs& in)
{
    const FlowingLayout& lay = in.Mosaic.Layout;
    if (lay.Tiles.empty() || in.Mosaic.Tiles.size() != lay.Tiles.size())
        return Status::Error(QStringLiteral("There is no mosaic to plan: no tiles are laid"));
    const FlowingLayoutSettings& s = lay.Settings;
    // The comparisons are written positively and then negated so that NaN fails as well. The
    // products are tested for sizes so large that their area overflows.
    if (!(s.TileWidth > 0 && s.TileHeight > 0 && s.Width > 0 && s.Height > 0) || !std::isfinite(s.Width * s.Height) ||
        !std::isfinite(s.TileWidth * s.TileHeight))
        return Status::Error(QStringLiteral("The flowing mosaic has no real size (%1 x %2, tiles %3 x %4)")
                                 .arg(s.Width)
                                 .arg(s.Height)
                                 .arg(s.TileWidth)
                                 .arg(s.TileHeight));
    return Status::Ok();
}

// Gives the number of equal sections needed so that none is longer than most, at least 1 and at
// most 10000.
int SectionsFor(double length, double most)
{
    if (!(most > 0))
        return 1;
    // The small allowance keeps rounding noise from adding a section: 300.0000000001 over 100
    // still gives 3, while 301 gives 4.
    const double n = std::ceil(length / most - 1e-9);
    return std::isfinite(n) ? std::clamp(int(n), 1, 10000) : 1;
}

// The cartoon planned with a legend band for `entries` tiles.
Status PlanWithLegend(const FlowingPlanInputs& in, const PdfWorkplanOptions& options, const KeyWidths& widths,
                      bool symbols, int partsRows, int entries, FlowingPdfLayout& layout)
{
    // Works in a local copy and assigns layout on success, so a failed attempt leaves the caller's
    // layout untouched. The legend's height depends on entries and reduces the room for tiles,
    // which is why the caller may have to plan more than once.
    const FlowingLayoutSettings& s = in.Mosaic.Layout.Settings;
    FlowingPdfLayout f;
    PdfWorkplanLayout& l = f.Pages;
    l.Options = options;
    l.Page = PaperPoints(options);
    l.Symbols = symbols;
    l.LegendEntries = entries;
    l.LegendHeight = LegendBand(entries, widths, symbols, l.Page);
    l.CalibrationHeight = options.RealSize ? kCalibrationBand : 0;
    // The band round a section is as wide as a tile can reach, so a tile whose centre lies on the
    // section's edge is still drawn whole on its page.
    f.Overlap = Reach(s);
    // The page's room for a section and its band, the neighbours' labels round them.
    const double roomW = l.Page.width() - 2 * kMargin - 2 * kEdgeTagWidth;
    // Everything that shares the page's height with the section is taken off first, so a longer
    // legend leaves a shorter section.
    const double roomH = PageBody(l.Page) - 8 - 2 * kEdgeTagHeight - l.LegendHeight - l.CalibrationHeight;
    const double pitch = Pitch(s), side = std::min(s.TileWidth, s.TileHeight);
    int cols = 1, rows = 1;
    if (options.RealSize) {
        // At real size the unit fixes the scale, and the number of sections has to follow from the
        // paper.
        f.Scale = PointsPerUnit(in.Project.SizeUnit);
        const double availW = roomW / f.Scale - 2 * f.Overlap, availH = roomH / f.Scale - 2 * f.Overlap;
        // A section must hold at least one tile pitch in each direction after the band is taken
        // off both sides. The negated form also catches NaN.
        if (!(availW >= pitch && availH >= pitch))
            return Status::Error(QStringLiteral("A tile of %1 x %2 %3 does not fit on %4 paper at real size; choose a "
                                                "larger paper or the fit scale")
                                     .arg(FormatFixed2(s.TileWidth), FormatFixed2(s.TileHeight),
                                          SizeUnitName(in.Project.SizeUnit), PaperName(options.Paper)));
        cols = SectionsFor(s.Width, availW);
        rows = SectionsFor(s.Height, availH);
    } else {
        int c = options.ColsPerPage, r = options.RowsPerPage;
        if (c < 0 || r < 0)
            return Status::Error(QStringLiteral("A page must hold at least 1 x 1 tiles (0 for as many as fit); "
                                                "%1 x %2 was asked for")
                                     .arg(c)
                                     .arg(r));
        // A 0 in one direction is worked out from the paper, while a number given for the other is
        // kept.
        if (c == 0 || r == 0) {
            // As many tile pitches as the paper holds with keys of a readable size.
            const double scale = 1.5 * kMinKeyPoints / std::max(1e-9, KeyPointsIn(side, widths, symbols));
            // The scale aims at keys of one and a half times the smallest readable size. Dividing
            // the room by it gives the mosaic's units that fit, less the band on both sides, and
            // then the whole pitches in them, but at least 1.
            c = c == 0 ? std::max(1, int((roomW / scale - 2 * f.Overlap) / pitch)) : c;
            r = r == 0 ? std::max(1, int((roomH / scale - 2 * f.Overlap) / pitch)) : r;
        }
        cols = SectionsFor(s.Width, c * pitch);
        rows = SectionsFor(s.Height, r * pitch);
        // The smaller of the two scales is taken so that the section with its band fits both the
        // width and the height.
        f.Scale = std::min(roomW / (s.Width / cols + 2 * f.Overlap), roomH / (s.Height / rows + 2 * f.Overlap));
        if (!(f.Scale > 0) || !std::isfinite(f.Scale))
            return Status::Error(QStringLiteral("The sections cannot be fitted to the page"));
    }
    // The mosaic is divided evenly, without a narrow rest at the end: a width of 1000 with room
    // for 300 gives 4 sections of 250.
    f.SectionWidth = s.Width / cols;
    f.SectionHeight = s.Height / rows;
    l.SectionCols = cols;
    l.SectionRows = rows;
    l.ScaleX = l.ScaleY = f.Scale;
    l.OverlapX = l.OverlapY = f.Overlap * f.Scale;
    // Worked out again from the final scale, as the sections may have come out smaller than the
    // room assumed above.
    l.KeyPoints = KeyPointsIn(side * f.Scale, widths, symbols);
    l.LinesPerPartsPage = LinesPerPartsPage(l.Page);
    // Rounds up, and keeps one page for an empty list: 41 rows at 40 lines per page need 2 pages.
    l.PartsPages = std::max(1, (partsRows + l.LinesPerPartsPage - 1) / l.LinesPerPartsPage);
    const double used = (f.SectionWidth + 2 * f.Overlap) * f.Scale;
    // The place of the section's top left corner on the page, inside its band. The section is
    // centred across the page, but it starts at a fixed height under the header and the upper
    // labels.
    f.Origin = QPointF(kMargin + kEdgeTagWidth + std::max(0.0, roomW - used) / 2 + l.OverlapX,
                       kMargin + kHeader + 4 + kEdgeTagHeight + l.OverlapY);
    layout = f;
    return Status::Ok();
}

// Sorts all tiles into their sections in one pass and returns the largest number of different
// tiles in any one of them, the length of the longest legend.
int MostLegendEntries(const FlowingPlanInputs& in, const FlowingPdfLayout& l)
{
    std::vector<std::vector<int>> sections(size_t(l.Pages.SectionCount()));
    for (size_t i = 0; i < in.Mosaic.Layout.Tiles.size(); ++i) {
        int c = 0, r = 0;
        FlowingSectionOf(l, in.Mosaic.Layout.Tiles[i], c, r);
        // Sections are stored row by row, so with 4 columns the section in column 1 of row 2 has
        // index 9.
        sections[size_t(r * l.Pages.SectionCols + c)].push_back(int(i));
    }
    size_t most = 0;
    for (const std::vector<int>& tiles : sections)
        most = std::max(most, LegendOf(in, tiles).size());
    return int(most);
}

} // namespace

// The layout is set only when the plan succeeds. Keys that come out too small add a warning and do
// not fail the plan.
Status PlanFlowingPdf(const FlowingPlanInputs& in, const PdfWorkplanOptions& options, FlowingPdfLayout& layout)
{
    if (Status s = CheckFlowing(in); !s)
        return s;
    const PartsList parts = MakeFlowingPartsList(in.Mosaic, in.Lib, in.Choices);
    const bool symbols = options.Symbols || in.Choices.Symbols;
    const KeyWidths widths = MeasureKeys(parts.Keys, symbols);
    const int partsRows = PartsRowCount(parts);
    // The legend's band is planned for every tile first, then for the most
    // a page holds, kept while that still holds them.
    std::optional<FlowingPdfLayout> planned;
    // Starts from the longest legend that could be needed, one entry for each line of the parts
    // list.
    int entries = std::max<int>(1, int(parts.Lines.size()));
    // Each round plans with the legend length found in the round before, since a shorter legend
    // allows larger sections, which may in turn hold more tiles. With 30 tiles in use and 12 at
    // most on a page, the second round plans for 12; if its larger sections now hold 14, that plan
    // is dropped, and a third for 14 is kept once it holds 14. The limit of four rounds ends any
    // swing back and forth.
    for (int attempt = 0; attempt < 4; ++attempt) {
        FlowingPdfLayout l;
        if (Status s = PlanWithLegend(in, options, widths, symbols, partsRows, entries, l); !s) {
            // A later round that fails does not undo an earlier plan that works; without one, the
            // error is returned.
            if (planned)
                break;
            return s;
        }
        const int most = MostLegendEntries(in, l);
        // A plan is usable only if its legend band holds the fullest page.
        if (most <= entries)
            planned = l;
        // The band fits exactly, so another round would give the same plan.
        if (most == entries)
            break;
        entries = most;
    }
    if (!planned)
        return Status::Error(QStringLiteral("The legend of the pages leaves no room for the tiles"));
    PdfWorkplanLayout& l = planned->Pages;
    if (l.KeyPoints < kMinKeyPoints)
        l.Warnings << QStringLiteral("The tile keys would be printed at %1 pt, below the %2 pt that can be read%3")
                          .arg(QString::number(l.KeyPoints, 'f', 1))
                          .arg(kMinKeyPoints)
                          .arg(options.RealSize ? QStringLiteral(": the tiles are too small at real size")
                                                : QStringLiteral("; choose fewer tiles per page (--sheet) or a "
                                                                 "larger paper"));
    layout = *planned;
    return Status::Ok();
}

// In the mosaic's units and in printed order, which means that column 0 is the left one on paper
// even when the plan is mirrored.
QRectF FlowingSectionRect(const FlowingPdfLayout& l, int printedCol, int printedRow)
{
    return QRectF(printedCol * l.SectionWidth, printedRow * l.SectionHeight, l.SectionWidth, l.SectionHeight);
}

QPointF PrintedPoint(const FlowingPdfLayout& l, const QPointF& m)
{
    if (!l.Pages.Options.Mirror)
        return m;
    // Mirrors across the full width: in a mosaic 300 wide, x = 20 becomes 280. Only points are
    // mirrored, so text drawn at a mapped point stays readable.
    return QPointF(l.SectionWidth * l.Pages.SectionCols - m.x(), m.y());
}

// Goes from the mosaic's units to printed ones, then to the distance from the section's corner,
// and last to points on the page. Points outside the section are valid and land in its band or
// beyond.
QPointF FlowingPagePoint(const FlowingPdfLayout& l, int printedCol, int printedRow, const QPointF& m)
{
    const QPointF at = PrintedPoint(l, m) - FlowingSectionRect(l, printedCol, printedRow).topLeft();
    return l.Origin + at * l.Scale;
}

// The one rule for which page a tile belongs to. The legend planning and the drawing both use it,
// so their counts agree.
void FlowingSectionOf(const FlowingPdfLayout& l, const LaidTile& tile, int& printedCol, int& printedRow)
{
    const QPointF at = PrintedPoint(l, QPointF(tile.X, tile.Y));
    // The index is held within the sections, so each tile gets exactly one, even with its centre
    // on or past the edge: with 3 sections of 100, a centre at 300 would give 3 and is set to 2.
    auto index = [](double v, double size, int count) {
        const double i = size > 0 ? std::floor(v / size) : 0;
        return std::isfinite(i) ? int(std::clamp(i, 0.0, double(count - 1))) : 0;
    };
    printedCol = index(at.x(), l.SectionWidth, l.Pages.SectionCols);
    printedRow = index(at.y(), l.SectionHeight, l.Pages.SectionRows);
}

// Returns positions in the layout, in laying order.
std::vector<int> FlowingSectionTiles(const FlowingPlanInputs& in, const FlowingPdfLayout& l, int printedCol,
                                     int printedRow)
{
    std::vector<int> tiles;
    for (size_t i = 0; i < in.Mosaic.Layout.Tiles.size(); ++i) {
        int c = 0, r = 0;
        FlowingSectionOf(l, in.Mosaic.Layout.Tiles[i], c, r);
        if (c == printedCol && r == printedRow)
            tiles.push_back(int(i));
    }
    return tiles;
}

namespace {

// Draws laid tiles through a mapping from the mosaic's units: the outline
// filled with the tile's colour, its key upright at its centre.
class TileDrawer {
public:
    // The painter, the inputs and the keys are kept by reference and must outlive the drawer. The
    // mapping decides whether it draws on a page or into a picture; keyPoints and outline are
    // sizes on the target and do not pass through it.
    TileDrawer(QPainter& p, const FlowingPlanInputs& in, const PlanKeys& keys, bool symbols, double keyPoints,
               std::function<QPointF(const QPointF&)> map, double outline)
        : p_(p), in_(in), keys_(keys), symbols_(symbols), map_(std::move(map)), outline_(outline)
    {
        font_ = Font(keyPoints);
        font_.setPixelSize(0);
        // A font needs a size above 0, so it gets a floor here. The size asked for is kept in
        // keyPoints_, by which Draw leaves out keys that are too small.
        font_.setPointSizeF(std::max(0.5, keyPoints));
        keyPoints_ = keyPoints;
    }

    // A tile without a valid library slot is drawn as a white outline without a key, so the gap in
    // the plan stays visible.
    void Draw(int i, bool withKey = true)
    {
        const int t = TileOf(in_, size_t(i));
        const QPolygonF outline = TileOutline(in_.Mosaic.Layout, i, 1);
        QPolygonF mapped;
        // Each corner is mapped on its own, so the outline is moved, scaled and mirrored without a
        // transformation on the painter, which would turn the text as well.
        mapped.reserve(outline.size());
        for (const QPointF& point : outline)
            mapped << map_(point);
        const TPixelRec colour = t >= 0 ? in_.Lib.Tiles[t].AvgColor : TPixelRec{};
        p_.setPen(QPen(QColor(40, 40, 40), outline_));
        p_.setBrush(t >= 0 ? TileQColor(colour) : QColor(255, 255, 255));
        p_.drawPolygon(mapped);
        if (!withKey || t < 0 || keyPoints_ < 0.5)
            return;
        const LaidTile& laid = in_.Mosaic.Layout.Tiles[size_t(i)];
        const QPointF c = map_(QPointF(laid.X, laid.Y));
        p_.setPen(TextColorOn(colour));
        p_.setFont(font_);
        // The text's box is sized from the longest key and not from the tile, so a centred key has
        // room on both sides: a size of 8 and 3 characters give a box of 100 x 16.
        const double w = 4 * keyPoints_ * std::max<int>(1, keys_.LongestKey()) + 4, h = 2 * keyPoints_;
        p_.drawText(QRectF(c.x() - w / 2, c.y() - h / 2, w, h), Qt::AlignCenter, KeyText(keys_, t, symbols_));
    }

    // A page's tiles: the neighbours' faded, then its own over them.
    void DrawPage(const std::vector<int>& own, const std::vector<int>& faded)
    {
        // The neighbours come first so that the section's own tiles cover them where they overlap.
        // The opacity is back at full before the own tiles and is left so for later drawing.
        p_.setOpacity(kFadedOpacity);
        for (int i : faded)
            Draw(i);
        p_.setOpacity(1.0);
        for (int i : own)
            Draw(i);
    }

private:
    // A reference, like the two below it: the drawer owns neither the painter nor the data, so it
    // is made for one page or picture at a time.
    QPainter& p_;
    const FlowingPlanInputs& in_;
    const PlanKeys& keys_;
    bool symbols_;
    std::function<QPointF(const QPointF&)> map_;
    double outline_;
    QFont font_;
    double keyPoints_ = 0;
};

// Whether a tile reaches into a rectangle (printed units), by its centre and reach.
bool Reaches(const FlowingPdfLayout& l, const LaidTile& t, const QRectF& r, double reach)
{
    // Tests the square round the tile's circle of reach, not its turned outline. A tile that stays
    // just outside may pass, which does no harm because the drawing is clipped to the band.
    const QPointF at = PrintedPoint(l, QPointF(t.X, t.Y));
    return at.x() + reach >= r.left() && at.x() - reach <= r.right() && at.y() + reach >= r.top() &&
           at.y() - reach <= r.bottom();
}

// The tiles of a section's page: its own, and the neighbours' that reach
// into the band of `band` units round it.
void PageTiles(const FlowingPlanInputs& in, const FlowingPdfLayout& l, int printedCol, int printedRow, double band,
               std::vector<int>& own, std::vector<int>& faded)
{
    // Mirrored positions are compared with a printed rectangle, so a mirrored plan needs no case
    // of its own. The indices are appended to own and faded, and both lists are expected to be
    // empty at the start.
    const QRectF area = FlowingSectionRect(l, printedCol, printedRow).adjusted(-band, -band, band, band);
    const double reach = Reach(in.Mosaic.Layout.Settings);
    for (size_t i = 0; i < in.Mosaic.Layout.Tiles.size(); ++i) {
        const LaidTile& t = in.Mosaic.Layout.Tiles[i];
        if (!Reaches(l, t, area, reach))
            continue;
        int c = 0, r = 0;
        // The tile's centre decides the list, so a tile that spans several pages is in full colour
        // on one and faded on the others.
        FlowingSectionOf(l, t, c, r);
        (c == printedCol && r == printedRow ? own : faded).push_back(int(i));
    }
}

} // namespace

void DrawFlowingCoverPage(QPainter& p, const FlowingPlanInputs& in, const FlowingPdfLayout& f, const PartsList& parts)
{
    const PdfWorkplanLayout& l = f.Pages;
    const TMosaicProject& pr = in.Project;
    const TTileLibHeader& h = in.Lib.Header;
    const FlowingLayoutSettings& s = in.Mosaic.Layout.Settings;
    const QString unit = SizeUnitName(pr.SizeUnit);
    // The cover is page 1; the section pages count on from there.
    PageFrame(p, l, QStringLiteral("Mosaic cartoon"), {ScaleText(l.Options)}, 1);
    const QStringList lines = {
        QStringLiteral("Real size: %1 x %2 %3").arg(FormatFixed2(s.Width), FormatFixed2(s.Height), unit),
        QStringLiteral("Flowing layout: %1 tiles laid in rows along the picture's outlines")
            .arg(in.Mosaic.Layout.Tiles.size()),
        QStringLiteral("Total tiles: %1 of %2 colours").arg(parts.TotalCount).arg(parts.Lines.size()),
        QStringLiteral("Tile library: %1, tiles %2 x %3 %4, gap %5 %4")
            .arg(h.LibName.ToQString(), FormatFixed2(h.TileWidth), FormatFixed2(h.TileHeight),
                 SizeUnitName(h.SizeUnit), FormatFixed2(s.Gap)),
        KeysText(parts.Keys, l.Symbols),
        QStringLiteral("Sections: %1 x %2 = %3 pages of %4 x %5 %6; rows of pages A, B, ..., columns 1, 2, ...")
            .arg(l.SectionCols)
            .arg(l.SectionRows)
            .arg(l.SectionCount())
            .arg(FormatFixed2(f.SectionWidth), FormatFixed2(f.SectionHeight), unit),
        QStringLiteral("Each tile belongs to the page holding its centre; faded on a neighbour it reaches into"),
    };
    const double w = l.Page.width(), pageH = l.Page.height();
    // Returns where the text ends, so the picture below it takes whatever height is left.
    const double y = DrawCoverLines(p, l, lines);
    // The mosaic with the sections over it, each outlined and named, with a box to tick.
    const QRectF room = Edges(kMargin, y + 8, w - kMargin, pageH - kMargin - kFooter - 8);
    // One scale for both directions keeps the mosaic's proportions; the picture is centred across
    // the room and starts at its top.
    const double k = std::min(room.width() / s.Width, room.height() / s.Height);
    const QRectF pic(room.left() + (room.width() - s.Width * k) / 2, room.top(), s.Width * k, s.Height * k);
    DrawCoverMosaic(p, l, in.Thumbnail, pr, pic);
    const double boxW = f.SectionWidth * k, boxH = f.SectionHeight * k;
    // The name takes about a third of the shorter side of a section, within limits that keep it
    // drawable on many small sections and modest on a few large ones.
    const QFont labelFont = Font(std::clamp(std::min(boxW, boxH) * 0.3, 4.0, 14.0), true);
    const QFontMetricsF fm = Metrics(labelFont);
    p.setFont(labelFont);
    for (int py = 0; py < l.SectionRows; ++py)
        for (int px = 0; px < l.SectionCols; ++px) {
            const QRectF r = FlowingSectionRect(f, px, py);
            const QRectF b(pic.left() + r.left() * k, pic.top() + r.top() * k, boxW, boxH);
            p.setPen(QPen(QColor(200, 0, 0), std::clamp(std::min(boxW, boxH) * 0.04, 0.15, 0.8)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(b);
            const QString label = SectionLabel(px, py);
            const double tick = fm.capHeight() * 1.1;
            // The name and its tick box are drawn only where both fit into the section with a
            // little room to spare. A smaller section keeps its outline alone.
            if (fm.horizontalAdvance(label) + tick + 8 <= boxW * 0.95 && fm.height() <= boxH * 0.95)
                DrawSectionTag(p, b, label, fm, tick);
        }
}

void DrawFlowingSectionPage(QPainter& p, const FlowingPlanInputs& in, const FlowingPdfLayout& f,
                            const PartsList& parts, int printedCol, int printedRow)
{
    const PdfWorkplanLayout& l = f.Pages;
    const QString unit = SizeUnitName(in.Project.SizeUnit);
    const QRectF sec = FlowingSectionRect(f, printedCol, printedRow);
    // The cover is page 1, the parts pages follow, then the sections row by row: with 2 parts
    // pages and 3 columns, the section in column 2 of row 1 is on page 2 + 2 + 3 + 2 = 9.
    // DrawFlowingPages has to draw in the same order.
    const int page = 2 + l.PartsPages + printedRow * l.SectionCols + printedCol;
    const double titleRight =
        PageFrame(p, l, QStringLiteral("Section %1").arg(SectionLabel(printedCol, printedRow)),
                  {QStringLiteral("%1 %2-%3, %4 %5-%6 %7 from the top %8 corner")
                       .arg(QStringLiteral("across"), FormatFixed2(sec.left()), FormatFixed2(sec.right()),
                            QStringLiteral("down"), FormatFixed2(sec.top()), FormatFixed2(sec.bottom()), unit,
                            l.Options.Mirror ? QStringLiteral("right") : QStringLiteral("left")),
                   ScaleText(l.Options)},
                  page);
    TickBox(p, QPointF(titleRight + 10, kMargin + 2), 11);
    p.setFont(Font(8));
    p.drawText(QRectF(titleRight + 24, kMargin, 40, 15), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("done"));

    const QRectF onPage(f.Origin, QSizeF(sec.width() * f.Scale, sec.height() * f.Scale));
    // The section plus its band on all sides: the area tiles may be drawn in and the clip that
    // holds them there.
    const QRectF area = onPage.adjusted(-l.OverlapX, -l.OverlapY, l.OverlapX, l.OverlapY);
    std::vector<int> own, faded;
    PageTiles(in, f, printedCol, printedRow, f.Overlap, own, faded);
    p.save();
    // Without the clip, faded tiles would run on into the neighbours' labels and the legend. The
    // save and restore round it lift it again for what follows.
    p.setClipRect(area);
    {
        TileDrawer tiles(p, in, parts.Keys, l.Symbols, l.KeyPoints,
                         [&](const QPointF& m) { return FlowingPagePoint(f, printedCol, printedRow, m); },
                         std::clamp(0.06 * f.Scale, 0.2, 0.5));
        tiles.DrawPage(own, faded);
    }
    p.restore();
    // The mosaic's own edges, solid; where pages meet, the section's edges dashed.
    p.setPen(QPen(QColor(0, 0, 0), 0.6));
    p.setBrush(Qt::NoBrush);
    const FlowingLayoutSettings& s = in.Mosaic.Layout.Settings;
    // Both corners of the whole mosaic are mapped, though they may lie far off the page; the clip
    // leaves the parts of its edge that belong here. Mirroring swaps left and right, hence the
    // normalized rectangle.
    const QPointF m0 = FlowingPagePoint(f, printedCol, printedRow, QPointF(0, 0));
    const QPointF m1 = FlowingPagePoint(f, printedCol, printedRow, QPointF(s.Width, s.Height));
    p.save();
    p.setClipRect(area);
    p.drawRect(QRectF(m0, m1).normalized());
    p.restore();
    // The neighbours' labels outside the band, so they hide no tile that reaches into it.
    DrawSectionEdges(p, l, onPage, area, -kEdgeTagWidth / 2, -kEdgeTagHeight / 2, printedCol, printedRow);

    const double h = l.Page.height();
    // The highest place at which the planned legend band still fits above the calibration bar and
    // the footer. The legend moves up to just under the section when that ends earlier.
    const double bandTop = h - kMargin - kFooter - l.CalibrationHeight - l.LegendHeight;
    // Counts the section's own tiles and not the faded ones, so a tile reaching over several pages
    // is counted on one of them.
    DrawLegend(p, in.Lib, in.PickerMap, l, parts.Keys, LegendOf(in, own),
               std::min(area.bottom() + kEdgeTagHeight + 4, bandTop),
               QStringLiteral("tiles"));
    if (l.Options.RealSize)
        DrawCalibrationBar(p, in.Project.SizeUnit, h - kMargin - kFooter - l.CalibrationHeight);
}

// Returns the number of pages drawn, which is below the total when the drawing was stopped.
int DrawFlowingPages(QPainter& p, const FlowingPlanInputs& in, const FlowingPdfLayout& f,
                     const std::function<bool()>& nextPage, const PdfPageFn& onPage)
{
    const PdfWorkplanLayout& l = f.Pages;
    const PartsList parts = MakeFlowingPartsList(in.Mosaic, in.Lib, in.Choices);
    p.setRenderHint(QPainter::Antialiasing, true);
    const int total = l.PageCount();
    int done = 0;
    auto pageDone = [&]() {
        // The page is counted and reported before a new one is begun, so onPage can stop the run
        // by returning false. After the last page nextPage is not called, which would otherwise
        // leave an empty page at the end.
        ++done;
        if (onPage && !onPage(done, total))
            return false;
        return done >= total || nextPage();
    };
    DrawFlowingCoverPage(p, in, f, parts);
    bool going = pageDone();
    for (int i = 0; going && i < l.PartsPages; ++i) {
        DrawPartsPage(p, in.Lib, in.PickerMap, l, parts, i);
        going = pageDone();
    }
    // The going flag is tested in both loops, so a stop inside a row ends the rows as well.
    for (int py = 0; going && py < l.SectionRows; ++py)
        for (int px = 0; going && px < l.SectionCols; ++px) {
            DrawFlowingSectionPage(p, in, f, parts, px, py);
            going = pageDone();
        }
    return done;
}

// Planning comes first, so an error in the inputs or options is returned before any output is set
// up.
Status SaveFlowingPdf(const QString& fileName, const FlowingPlanInputs& in, const PdfWorkplanOptions& options,
                      const PdfPageFn& onPage)
{
    FlowingPdfLayout layout;
    if (Status s = PlanFlowingPdf(in, options, layout); !s)
        return s;
    AtomicFileSet file;
    // The writer refers to the local layout and to the arguments, so Commit has to be called
    // before this function returns.
    file.AddWrittenBy(fileName, [&](QIODevice& out) {
        return WritePdf(out, layout.Pages, [&](QPainter& p, const std::function<bool()>& nextPage) {
            return DrawFlowingPages(p, in, layout, nextPage, onPage);
        });
    });
    return file.Commit();
}

// ---------------------------------------------------------------- the ID view

Status DrawFlowingMosaicAsID(const FlowingMosaic& mosaic, const TTileLib& lib, const std::vector<QString>* keys,
                             int width, int height, uint32_t gapColor, QImage& picture)
{
    return DrawFlowingIds(mosaic, lib, keys, width, height, gapColor, picture);
}

// ---------------------------------------------------------------- workplan sheets

Status PlanFlowingSheets(const FlowingPlanInputs& in, const FlowingSheetSettings& settings, FlowingSheetPlan& plan)
{
    if (Status s = CheckFlowing(in); !s)
        return s;
    // Unlike the cartoon, a sheet has no automatic size, so 0 is refused here.
    if (settings.PitchesAcross < 1 || settings.PitchesDown < 1)
        return Status::Error(QStringLiteral("A sheet must hold at least 1 x 1 tiles; %1 x %2 was asked for")
                                 .arg(settings.PitchesAcross)
                                 .arg(settings.PitchesDown));
    const FlowingLayoutSettings& s = in.Mosaic.Layout.Settings;
    FlowingSheetPlan made;
    // For a mosaic 1000 wide, 20 pitches of 11 ask for sheets of 220; that needs 5 columns, and
    // each sheet becomes 200 wide.
    made.Cols = SectionsFor(s.Width, settings.PitchesAcross * Pitch(s));
    made.Rows = SectionsFor(s.Height, settings.PitchesDown * Pitch(s));
    made.Width = s.Width / made.Cols;
    made.Height = s.Height / made.Rows;
    // The longer side of a sheet with its band on both ends, in pixels. The limit is tested before
    // any picture is allocated, and the negated comparison refuses NaN.
    const double side = (std::max(made.Width, made.Height) + 2 * Reach(s)) * settings.PixelsPerUnit;
    if (!(side <= kMaxWorkplanPictureSide))
        return Status::Error(QStringLiteral("Sheets of %1 x %2 %3 would be wider than %4 pixels; choose fewer tiles "
                                            "per sheet")
                                 .arg(FormatFixed2(made.Width), FormatFixed2(made.Height),
                                      SizeUnitName(in.Project.SizeUnit))
                                 .arg(kMaxWorkplanPictureSide));
    plan = made;
    return Status::Ok();
}

namespace {

// A sheet's picture: the section and the band round it at the sheet's
// scale, its title above and its legend below.
QImage DrawFlowingSheet(const FlowingPlanInputs& in, const FlowingSheetSettings& settings,
                        const FlowingPdfLayout& sections, const PlanKeys& keys, int sx, int sy)
{
    const double k = settings.PixelsPerUnit, reach = Reach(in.Mosaic.Layout.Settings);
    const double title = 2.5 * settings.FontSize;
    const QRectF sec = FlowingSectionRect(sections, sx, sy);
    // The same reach is used for the picture's margin and for choosing the tiles, so each faded
    // tile has its place in the band.
    const QRectF band = sec.adjusted(-reach, -reach, reach, reach);
    std::vector<int> own, faded;
    PageTiles(in, sections, sx, sy, reach, own, faded);
    const std::vector<PdfLegendEntry> legend = LegendOf(in, own);
    const double line = 1.6 * settings.FontSize;
    // A legend entry is 14 font sizes wide: at a font size of 12 that is 168 pixels, so a sheet
    // 1000 wide holds 5 in a row. A narrow sheet still gets 1.
    const int w = int(std::ceil(band.width() * k)), perRow = std::max(1, int(w / (14 * settings.FontSize)));
    // Rounds up, so 12 entries at 5 per row take 3 rows.
    const int legendRows = (int(legend.size()) + perRow - 1) / perRow;
    // One line more than the legend needs is added; half of it lies above the legend as a gap.
    const int h = int(std::ceil(title + band.height() * k + line * (legendRows + 1)));
    QImage sheet(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    sheet.fill(QColor(255, 255, 255));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(1, int(settings.FontSize)));
    p.setFont(font);
    p.setPen(QColor(0, 0, 0));
    p.drawText(QRectF(4, 0, w - 8, title), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("%1 (section %2): %3 tiles").arg(SheetTitle(sx, sy), SectionLabel(sx, sy)).arg(own.size()));
    // The section's corner in the picture: one reach in from the left, and one below the title.
    const QPointF origin(reach * k, title + reach * k);
    const double side = std::min(in.Mosaic.Layout.Settings.TileWidth, in.Mosaic.Layout.Settings.TileHeight) * k;
    {
        p.save();
        p.setClipRect(QRectF(0, title, w, band.height() * k));
        // The key is limited by the tile's height and by the length of the longest key, so all
        // keys of the sheets have one size. Symbols are off, so the text is the key alone.
        TileDrawer tiles(p, in, keys, false, std::min(0.45 * side, 1.3 * side / (keys.LongestKey() + 0.5)) * 0.75,
                         [&](const QPointF& m) { return origin + (PrintedPoint(sections, m) - sec.topLeft()) * k; },
                         std::max(0.5, side / 40));
        tiles.DrawPage(own, faded);
        p.restore();
    }
    // Drawn after the tiles, or they would cover the section's border.
    p.setPen(QPen(QColor(200, 0, 0), std::max(1.0, k / 4), Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(origin, QSizeF(sec.width() * k, sec.height() * k)));
    p.setFont(font);
    const double top = title + band.height() * k + line / 2;
    for (size_t n = 0; n < legend.size(); ++n) {
        // Entries fill a row from left to right before the next begins.
        const double x = double(n % size_t(perRow)) * 14 * settings.FontSize + 4;
        const double y = top + double(n / size_t(perRow)) * line;
        const int t = legend[n].Tile;
        // The slot is used without a check because LegendOf lists only valid ones.
        p.fillRect(QRectF(x, y + 0.15 * line, 0.7 * line, 0.7 * line), TileQColor(in.Lib.Tiles[t].AvgColor));
        p.setPen(QColor(0, 0, 0));
        p.drawText(QRectF(x + line, y, 13 * settings.FontSize - line, line), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1  %2").arg(keys.Of(t)).arg(legend[n].Count));
    }
    // The painter has to let go of the picture before it is returned.
    p.end();
    return sheet;
}

// The cover map: the whole mosaic's tiles in their colours, each sheet outlined and named.
QImage DrawFlowingCoverMap(const FlowingPlanInputs& in, const FlowingSheetPlan& plan, const FlowingPdfLayout& sections,
                           const PlanKeys& keys, double fontSize)
{
    const FlowingLayoutSettings& s = in.Mosaic.Layout.Settings;
    // The longer side becomes 2000 pixels: a mosaic of 400 x 200 gets a scale of 5 and a map of
    // 2000 x 1000.
    const double k = std::min(2000.0 / s.Width, 2000.0 / s.Height);
    QImage map(std::max(1, int(std::ceil(s.Width * k))), std::max(1, int(std::ceil(s.Height * k))),
               QImage::Format_RGB32);
    map.fill(QColor(255, 255, 255));
    QPainter p(&map);
    p.setRenderHint(QPainter::Antialiasing, true);
    {
        // Keys are switched off, since the map shows colours and sheet names and its tiles are
        // small.
        TileDrawer tiles(p, in, keys, false, 0, [&](const QPointF& m) { return PrintedPoint(sections, m) * k; }, 0.3);
        for (size_t i = 0; i < in.Mosaic.Layout.Tiles.size(); ++i)
            tiles.Draw(int(i), false);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The names shrink with the sheets to at most a quarter of a sheet's height, so they do not
    // run into the rows above and below.
    font.setPixelSize(std::max(1, int(std::min(1.5 * fontSize, 0.25 * plan.Height * k))));
    p.setFont(font);
    for (int sy = 0; sy < plan.Rows; ++sy)
        for (int sx = 0; sx < plan.Cols; ++sx) {
            const QRectF r(sx * plan.Width * k, sy * plan.Height * k, plan.Width * k, plan.Height * k);
            p.setPen(QPen(QColor(200, 0, 0), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            p.setPen(QColor(200, 0, 0));
            p.drawText(r, Qt::AlignCenter, QStringLiteral("X%1 Y%2").arg(sx).arg(sy));
        }
    p.end();
    return map;
}

} // namespace

// Plans first, so nothing is written for inputs that cannot be cut into sheets.
Status SaveFlowingSheets(const FlowingPlanInputs& in, const FlowingSheetSettings& settings, const QString& folder)
{
    FlowingSheetPlan plan;
    if (Status s = PlanFlowingSheets(in, settings, plan); !s)
        return s;
    // The sheets' sections as the cartoon's: cut the same way, mirrored never.
    FlowingPdfLayout sections;
    // Fills in just the fields that the section functions read. Scale and origin are not set, so
    // FlowingPagePoint must not be used with this layout; the sheets map their points themselves.
    sections.Pages.SectionCols = plan.Cols;
    sections.Pages.SectionRows = plan.Rows;
    sections.SectionWidth = plan.Width;
    sections.SectionHeight = plan.Height;
    // Made once for the whole set, so a tile has the same key on each sheet.
    const PlanKeys keys = MakeFlowingPlanKeys(in.Mosaic, in.Lib, in.Choices.Ids);
    return WriteSheetSet(folder, [&](const QString& hidden, QStringList& written) {
        // A file is added to the written list only after it was saved, so the list names complete
        // files. The first failure is returned at once and ends the set.
        auto save = [&](const QImage& picture, const QString& name) {
            const QString file = JoinPath(hidden, name);
            if (Status s = SaveImageAtomic(picture, file); !s)
                return s;
            written << file;
            return Status::Ok();
        };
        // The cover map is drawn first, then the sheets column by column, with the names built
        // from the same sx and sy as their titles.
        if (Status s = save(DrawFlowingCoverMap(in, plan, sections, keys, settings.FontSize), CoverMapFileName()); !s)
            return s;
        for (int sx = 0; sx < plan.Cols; ++sx)
            for (int sy = 0; sy < plan.Rows; ++sy)
                if (Status s = save(DrawFlowingSheet(in, settings, sections, keys, sx, sy), SheetFileName(sx, sy)); !s)
                    return s;
        return Status::Ok();
    });
}

} // namespace pc
