/*
 * Works out which tiles a grid uses and gives each the text and symbol a plan prints for it. The
 * grid is first reduced to a list of tiles by first use; that list decides whether codes can serve
 * as keys, and a tile's position in it picks its letters and symbol. Results are stored per slot,
 * so lookups afterwards need only the tile index. The grid overload just builds the list and hands
 * over to the other, so both follow the same rules.
 */
#include "outputs/plan_keys.h"

#include "engine/matching.h"

#include <QSet>
#include <algorithm>

namespace pc {

namespace {
struct StyleName {
    IdStyle Style;
    const char* Name;
};
constexpr StyleName kStyles[] = {{IdStyle::Slot, "slot"}, {IdStyle::Code, "code"}, {IdStyle::Key, "key"}};

bool CodeCharacter(QChar c)
{
    // Codes are written in capitals: a word with small letters is a word.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'-' || c == u'.' || c == u'/' || c == u'#';
}

// The used tiles of the grid by first use, reading row by row from the top left.
std::vector<int> FirstUse(const TRenderState& state, const TTileLib& lib)
{
    const int tiles = UsedTileCount(lib);
    std::vector<char> seen(size_t(tiles), 0);
    std::vector<int> order;
    const int cols = UsedGridCols(state), rows = UsedGridRows(state);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int32_t t = state.Cell(c, r).Tile;
            // Cells holding an index outside the library are skipped, so every entry of the result
            // can index the per-slot vectors unchecked.
            if (t >= 0 && t < tiles && !seen[size_t(t)]) {
                seen[size_t(t)] = 1;
                order.push_back(t);
            }
        }
    return order;
}

// The codes of the used tiles, when every one has a code and no two share one.
bool CodesTellApart(const TTileLib& lib, const std::vector<int>& used, std::vector<QString>* codes)
{
    QSet<QString> seen;
    for (int t : used) {
        const QString code = TileCode(lib.Tiles[t].ShortName.ToQString());
        if (code.isEmpty() || seen.contains(code.toUpper()))
            return false;
        seen.insert(code.toUpper());
        // Codes are stored while checking, so a false result can leave some slots filled and the
        // caller must clear them. With no used tiles the loop never runs and the result is true.
        if (codes)
            (*codes)[size_t(t)] = code;
    }
    return true;
}
} // namespace

QString IdStyleName(IdStyle style)
{
    for (const StyleName& s : kStyles)
        if (s.Style == style)
            return QString::fromLatin1(s.Name);
    return QString();
}

QStringList IdStyleNames()
{
    QStringList names;
    for (const StyleName& s : kStyles)
        names << QString::fromLatin1(s.Name);
    return names;
}

// Leaves style unchanged when the name matches none.
bool IdStyleFromName(const QString& name, IdStyle& style)
{
    for (const StyleName& s : kStyles)
        if (name.compare(QLatin1String(s.Name), Qt::CaseInsensitive) == 0) {
            style = s.Style;
            return true;
        }
    return false;
}

QString TileCode(const QString& name)
{
    const QString text = name.trimmed();
    const qsizetype end = text.indexOf(QLatin1Char(' '));
    const QString word = end < 0 ? text : text.left(end);
    if (word.isEmpty() || word.size() > 16)
        return QString();
    bool digit = false;
    for (QChar c : word) {
        if (!CodeCharacter(c))
            return QString();
        // A word without a digit is refused at the end: "RED" passes every character test but is
        // no code.
        digit = digit || c.isDigit();
    }
    return digit ? word : QString();
}

QString KeyLetters(int n)
{
    QString letters;
    // Letters come last first, in base 26 without a zero digit, hence the - 1 in both places. For
    // n = 27, v = 28 gives B, then v = 1 gives A: "AB". A negative n counts as 0, "A".
    for (int v = std::max(0, n) + 1; v > 0; v = (v - 1) / 26)
        letters.prepend(QChar(u'A' + (v - 1) % 26));
    return letters;
}

const QStringList& PlanSymbols()
{
    // Shapes first (they read best small), then signs; each one glyph.
    static const QStringList symbols = QString::fromUtf8(
                                           "● ○ ■ □ ▲ △ ▼ ▽ ◆ ◇ ★ ☆ ✚ ✖ ♥ ♡ ♦ ♢ ♣ ♧ ♠ ♤ ◐ ◑ ◒ ◓ ◧ ◨ ◩ ◪ "
                                           "▶ ◀ ▷ ◁ ⬟ ⬠ ⬢ ⬡ ✱ ✳ ✿ ❖ ☀ ☼ ☾ ☂ ♪ ♫ ⚑ ⚐ ⌂ ✈ ☘ ⚓ ⚡ ☯ ⊕ ⊗ ⊙ ⊞ "
                                           "⊠ ⊟ ⊡ ∆ ∇ ◈ ◉ ◎ ▣ ▤ ▥ ▦ ▧ ▨ ▩ ◭ ◮ ⬒ ⬓ ⬔ ⬕ ⧫ ✦ ✧ ✩ ✪ ✬ ✶ ✷ ✸")
                                           .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return symbols;
}

QString PlanKeys::Of(int tile) const
{
    if (tile >= 0 && size_t(tile) < Keys.size() && !Keys[size_t(tile)].isEmpty())
        return Keys[size_t(tile)];
    return QString::number(tile);
}

QString PlanKeys::SymbolOf(int tile) const
{
    return tile >= 0 && size_t(tile) < Symbols.size() ? Symbols[size_t(tile)] : QString();
}

int PlanKeys::LongestKey() const
{
    int longest = 1;
    // Only used tiles count, so a long index of an unused slot does not widen the cells.
    for (int t : Order)
        longest = std::max(longest, int(Of(t).size()));
    return longest;
}

IdStyle DefaultIdStyle(const TRenderState& state, const TTileLib& lib)
{
    return CodesTellApart(lib, FirstUse(state, lib), nullptr) ? IdStyle::Code : IdStyle::Key;
}

PlanKeys MakePlanKeys(const TRenderState& state, const TTileLib& lib, std::optional<IdStyle> style)
{
    return MakePlanKeys(FirstUse(state, lib), lib, style);
}

PlanKeys MakePlanKeys(std::vector<int> firstUse, const TTileLib& lib, std::optional<IdStyle> style)
{
    PlanKeys keys;
    const int tiles = UsedTileCount(lib);
    keys.Order = std::move(firstUse);
    keys.Keys.assign(size_t(tiles), QString());
    keys.Symbols.assign(size_t(tiles), QString());
    // Reads keys.Order because firstUse has been moved from.
    keys.Style = style.value_or(CodesTellApart(lib, keys.Order, nullptr) ? IdStyle::Code : IdStyle::Key);
    // This second check also fills the keys; when it fails, the partly filled ones are reset
    // before letters are given.
    if (keys.Style == IdStyle::Code && !CodesTellApart(lib, keys.Order, &keys.Keys)) {
        keys.Keys.assign(size_t(tiles), QString());
        keys.Style = IdStyle::Key;
    }
    const QStringList& symbols = PlanSymbols();
    for (size_t n = 0; n < keys.Order.size(); ++n) {
        // Indexes the per-slot vectors unchecked, so the order given must hold only slots of the
        // library.
        const int t = keys.Order[n];
        if (keys.Style == IdStyle::Key)
            keys.Keys[size_t(t)] = KeyLetters(int(n));
        if (n < size_t(symbols.size()))
            keys.Symbols[size_t(t)] = symbols[qsizetype(n)];
    }
    // Runs over all slots, not just the used ones, so unused tiles get their index too.
    if (keys.Style == IdStyle::Slot)
        for (int t = 0; t < tiles; ++t)
            keys.Keys[size_t(t)] = QString::number(t);
    return keys;
}

} // namespace pc
