/*
 * Lists the working library's tiles, one row each, with picture, use count, check mark and stock,
 * and passes the user's choices on to the session. The workspace is only read here: edits go
 * through session calls, and the rows are then brought in line with the outcome. TileListOrder
 * maps rows to tile indices and is rebuilt together with the rows, so both must keep the same
 * length and order. What the rows were filled from is remembered, which lets MosaicChanged choose
 * between a full refill and new texts. Render Again starts an operation and refills the list when
 * it succeeds.
 */
#include "ui/tile_selector.h"

#include "ui/ui_settings.h"

#include "engine/drawing.h"
#include "engine/match_options.h"
#include "engine/pipeline.h"
#include "ui/display_texts.h"
#include "ui/messages.h"
#include "ui/accessible_names.h"
#include "ui/view_colours.h"
#include "ui/window_placement.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QCryptographicHash>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <utility>

namespace pc {

namespace {

// Cell sizes beyond this come only from damaged library headers.
constexpr int kMaxRowPictureSide = 1000;

// A button of the top strip at its design place, widened when its caption
// needs more room in the current font; buttons to its right then move along
// so that none covers its neighbour.
QPushButton* StripButton(QWidget* strip, const char* name, const char* key, int x, int width,
                         const QPushButton* left = nullptr)
{
    auto* button = new QPushButton(strip);
    button->setObjectName(QString::fromLatin1(name));
    SetKeyText(button, QString::fromLatin1(key));
    // A left neighbour at 8 and 81 wide has its right edge at 88, so the next button may start at
    // 96, its design place. Widened to 100, the neighbour ends at 107 and pushes the next one to
    // 115.
    if (left)
        x = std::max(x, left->geometry().right() + 8);
    // The size hint depends on the caption, so the text must be set before this line.
    button->setGeometry(x, 8, std::max(width, button->sizeHint().width()), 33);
    return button;
}

// The stock of a row's tile (an int) lives in the item under this role; no
// value means unlimited.
constexpr int kStockRole = Qt::UserRole + 1;
constexpr int kStockColumnWidth = 84;

// The stock column at the right end of a row.
QRect StockRect(const QRect& row)
{
    // Painting, the editor and the click test all take the cell from here, so they cannot drift
    // apart. For a row whose right edge is 399 the cell runs from 316 to 395, which leaves 4
    // pixels free at the end.
    return QRect(row.right() - kStockColumnWidth + 1, row.top() + 1, kStockColumnWidth - 4, row.height() - 2);
}

// Draws each row with its stock at the right end and edits that stock in a
// number field: digits only, empty for unlimited.
class StockColumnDelegate : public QStyledItemDelegate {
public:
    // Told the row and the new stock (-1: unlimited) after every edit.
    std::function<void(int row, int count)> Edited;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem rest = option;
        // The base class draws check mark, picture and text in the narrowed rectangle, so a long
        // name cannot run into the stock column.
        rest.rect.setRight(option.rect.right() - kStockColumnWidth);
        QStyledItemDelegate::paint(painter, rest, index);
        const QRect cell = StockRect(option.rect);
        const QVariant stock = index.data(kStockRole);
        const QPalette::ColorGroup group =
            option.state & QStyle::State_Enabled ? QPalette::Active : QPalette::Disabled;
        // The view uses the same painter for other rows, so the pen changed below has to be
        // restored.
        painter->save();
        painter->setPen(option.palette.color(group, QPalette::Mid));
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
        // Enabled rows' texts readable on the look's base colour.
        const ViewColours colours = ColoursOf(option.palette);
        if (group == QPalette::Active)
            painter->setPen(stock.isValid() ? colours.ListText : colours.QuietText);
        else
            painter->setPen(option.palette.color(group, stock.isValid() ? QPalette::Text : QPalette::PlaceholderText));
        // An invalid value means unlimited, while a stock of 0 is a valid value and is drawn as a
        // number.
        painter->drawText(cell.adjusted(4, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter,
                          stock.isValid() ? QString::number(stock.toInt()) : QStringLiteral("unlimited"));
        painter->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("Edit_stock"));
        edit->setAlignment(Qt::AlignRight);
        edit->setPlaceholderText(QStringLiteral("unlimited"));
        // Nine digits at most keep the number, up to 999999999, within an int. The empty text must
        // pass too, since it stands for unlimited. The editor is the validator's parent and
        // deletes it.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), edit));
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QVariant stock = index.data(kStockRole);
        auto* edit = static_cast<QLineEdit*>(editor);
        edit->setText(stock.isValid() ? QString::number(stock.toInt()) : QString());
        // With everything selected, the first digit typed replaces the old stock.
        edit->selectAll();
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const QString text = static_cast<QLineEdit*>(editor)->text().trimmed();
        bool ok = false;
        const int count = text.toInt(&ok);
        // Empty text fails the conversion and so stores an invalid value, meaning unlimited; "0"
        // converts and stores a stock of none.
        model->setData(index, ok ? QVariant(count) : QVariant(), kStockRole);
        // Called after the model is written, because the handler leads to ShowStock, which sets
        // the rows again from the stock the session really holds.
        if (Edited)
            Edited(index.row(), ok ? count : -1);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(StockRect(option.rect));
    }
};

} // namespace

QList<TCountID> MakeTileListOrder(const TTileLib& lib, int32_t mode)
{
    const int n = UsedTileCount(lib);
    QList<TCountID> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = TCountID{i, lib.Tiles[i].UseCount};
    // Any other mode keeps index order. A swap can carry a row past one with an equal count: for
    // tiles 0 to 3 with counts 4, 4, 7, 1 the first pass swaps tiles 0 and 2, which gives 2, 1, 0,
    // 3. A library sort would order such ties differently.
    if (mode == kSortByCount) {
        // Not a stable sort: this exchange order decides where equal counts go.
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j)
                if (order[i].Count < order[j].Count)
                    std::swap(order[i], order[j]);
    }
    return order;
}

QString TileRowText(int32_t id, int32_t count, const QString& shortName)
{
    // The name is joined on afterwards instead of being passed through the format, so its
    // characters need no conversion for the C-style call.
    return QString::asprintf("ID:%4d   Count:%6d   < ", id, count) + shortName + QStringLiteral(" >");
}

TFtileSelector::TFtileSelector(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Tool), session_(session), ws_(session.workspace())
{
    setObjectName(QStringLiteral("FtileSelector"));
    setWindowTitle(DesignCaption());
    // The session's signals keep the window right when an operation or a stock change starts
    // elsewhere. Both references are kept, so the session must outlive this window.
    connect(&session_, &Session::busyChanged, this, &TFtileSelector::SetRenderBlocked);
    connect(&session_, &Session::stockChanged, this, &TFtileSelector::ShowStock);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buttonStrip_ = new QWidget(this);
    buttonStrip_->setObjectName(QStringLiteral("Layout_selectorbuttons"));
    buttonStrip_->setFixedHeight(kTopStripHeight);
    column->addWidget(buttonStrip_);
    // "Sort by Count", "Sort by ID" and "Render Again" have no table entry
    // and are shown as stored.
    Button_sortbycount = StripButton(buttonStrip_, "Button_sort2", "Sort by Count", 8, 81);
    // Each button is given its left neighbour, so they have to be created from left to right for a
    // widening to pass along the strip.
    Button_sortbyid = StripButton(buttonStrip_, "Button_sort1", "Sort by ID", 96, 81, Button_sortbycount);
    Button_enableall = StripButton(buttonStrip_, "Button_enableall", "F1_Enable All", 184, 81, Button_sortbyid);
    Button_disableall =
        StripButton(buttonStrip_, "Button_disableall", "F1_Disable All", 272, 81, Button_enableall);
    Button_renderagain = StripButton(buttonStrip_, "Button1", "Render Again", 384, 97, Button_disableall);

    ListView_tiles = new QListWidget(this);
    ListView_tiles->setObjectName(QStringLiteral("ListView1"));
    ListView_tiles->setIconSize(QSize(kRowPictureSize, kRowPictureSize));
    ListView_tiles->setUniformItemSizes(true);
    ListView_tiles->setSpacing(1);
    // Fixed-pitch text keeps the padded numbers in columns.
    ListView_tiles->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(ListView_tiles, 1);
    // A click on a row's stock opens its editor, a click elsewhere toggles
    // the check mark; F2 edits the current row's stock.
    auto* delegate = new StockColumnDelegate(ListView_tiles);
    delegate->Edited = [this](int row, int count) { StockEdited(row, count); };
    // The list does not take ownership of the delegate; the parent passed at its creation deletes
    // it.
    ListView_tiles->setItemDelegate(delegate);
    // Only the edit key opens an editor by itself. Clicks go through TileListItemClick, which
    // decides between the stock and the check mark.
    ListView_tiles->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // Two filters are needed: mouse presses arrive at the viewport, key presses and palette
    // changes at the list itself.
    ListView_tiles->viewport()->installEventFilter(this);
    ListView_tiles->installEventFilter(this);

    bottomStrip_ = new QWidget(this);
    bottomStrip_->setObjectName(QStringLiteral("Layout_selectorbottom"));
    bottomStrip_->setFixedHeight(kBottomStripHeight);
    column->addWidget(bottomStrip_);
    Button_importstock = new QPushButton(bottomStrip_);
    Button_importstock->setObjectName(QStringLiteral("Button_importstock"));
    SetKeyText(Button_importstock, QStringLiteral("Import stock\u2026"));
    Button_importstock->setGeometry(8, 8, std::max(113, Button_importstock->sizeHint().width()), 33);
    Button_importstock->setToolTip(QStringLiteral("Read the number available of each tile from a CSV file: lines "
                                                  "of a tile (its code, name or number) and its count, such as "
                                                  "\"DG021,5\" or \"DG021;5\"; tiles not listed are unlimited"));
    Button_close = new QPushButton(QStringLiteral("Close"), bottomStrip_);
    Button_close->setObjectName(QStringLiteral("Button_close"));
    Button_close->setGeometry(8, 46, Button_importstock->width(), 28);
    Button_close->setToolTip(QStringLiteral("Close the tile selector (Esc)"));
    connect(Button_close, &QPushButton::clicked, this, &QWidget::close);
    Label_stockhint = new QLabel(bottomStrip_);
    Label_stockhint->setObjectName(QStringLiteral("Label_stockhint"));
    SetKeyText(Label_stockhint, QStringLiteral("Stock: the number of each tile you have. Click a row's stock to "
                                               "change it; empty is unlimited. Render Again never uses a tile "
                                               "more often."));
    Label_stockhint->setWordWrap(true);
    // The hint takes what the button leaves. A button 113 wide ends at 120, so the hint starts at
    // 132 and is 492 - 132 - 8 = 352 wide.
    const int hintLeft = Button_importstock->geometry().right() + 12;
    Label_stockhint->setGeometry(hintLeft, 4, kClientWidth - hintLeft - 8, kBottomStripHeight - 8);
    Label_stockhint->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    connect(Button_sortbycount, &QPushButton::clicked, this, &TFtileSelector::SortByCount);
    connect(Button_sortbyid, &QPushButton::clicked, this, &TFtileSelector::SortById);
    connect(Button_enableall, &QPushButton::clicked, this, [this] { SetAllEnabled(true); });
    connect(Button_disableall, &QPushButton::clicked, this, [this] { SetAllEnabled(false); });
    connect(Button_renderagain, &QPushButton::clicked, this, &TFtileSelector::RenderAgain);
    connect(ListView_tiles, &QListWidget::itemClicked, this, &TFtileSelector::TileListItemClick);
    connect(Button_importstock, &QPushButton::clicked, this, &TFtileSelector::ImportStock);
    resize(kClientWidth, kClientHeight);
    FitToScreenOnShow(this);
    NameControlsOnShow(this);
}

namespace {
// A fingerprint of the library's tiles, leaving out what painting and
// Render Again change (use counts, Enabled flags).
QByteArray TilesFingerprint(const TTileLib& lib)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int i = 0; i < UsedTileCount(lib); ++i) {
        // A copy, so that clearing the two fields does not touch the library.
        TTileRec tile = lib.Tiles[i];
        tile.UseCount = 0;
        tile.Enabled = 0;
        // The whole record is hashed as raw bytes, so a change in any other field of a tile leads
        // to a refill.
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&tile), sizeof tile));
    }
    // Even a library without tiles gives a non-empty hash. It therefore differs from the initial
    // empty filledTiles_, and the first MosaicChanged fills the list.
    return hash.result();
}

// One byte per tile in index order, not in row order, so the result is indexed by tile and does
// not depend on the sorting.
QByteArray EnabledFlags(const TTileLib& lib)
{
    QByteArray flags;
    for (int i = 0; i < UsedTileCount(lib); ++i)
        flags.append(char(lib.Tiles[i].Enabled));
    return flags;
}
} // namespace

void TFtileSelector::MosaicChanged()
{
    const TTileLib& lib = ws_.WorkingLib;
    // The size test also guarantees that every row visited below has an item.
    if (TilesFingerprint(lib) != filledTiles_ || EnabledFlags(lib) != filledFlags_ ||
        TileListOrder.size() != ListView_tiles->count()) {
        FillTileList(TileListSortMode);
        return;
    }
    for (int r = 0; r < TileListOrder.size(); ++r) {
        TCountID& row = TileListOrder[r];
        if (row.ID < 0 || row.ID >= UsedTileCount(lib))
            continue;
        // Only the number changes; the rows are not sorted again, so a list sorted by count keeps
        // its old order until the next refill.
        row.Count = lib.Tiles[row.ID].UseCount;
        ListView_tiles->item(r)->setText(TileRowText(row.ID, row.Count, lib.Tiles[row.ID].ShortName.ToQString()));
    }
    ShowStock(); // a loaded project brings its own stock list
}

void TFtileSelector::FillTileList(int32_t mode)
{
    ListView_tiles->clear();
    const TTileLib& lib = ws_.WorkingLib;
    // Taken from the same library state as the rows below, so that MosaicChanged compares with
    // what the list really shows.
    filledTiles_ = TilesFingerprint(lib);
    filledFlags_ = EnabledFlags(lib);
    const int w = lib.Header.CellWidthPx, h = lib.Header.CellHeightPx;
    // With a cell size outside these limits the rows are still listed, just without pictures, and
    // no oversized image is allocated.
    const bool pictures = w > 0 && h > 0 && w <= kMaxRowPictureSide && h <= kMaxRowPictureSide;
    QImage work;
    if (pictures)
        work = QImage(w, h, QImage::Format_ARGB32);
    TileListOrder = MakeTileListOrder(lib, mode);
    for (const TCountID& row : std::as_const(TileListOrder)) {
        const TTileRec& tile = lib.Tiles[row.ID];
        auto* item = new QListWidgetItem(TileRowText(row.ID, row.Count, tile.ShortName.ToQString()));
        // The check mark is toggled by a click anywhere on the row (below),
        // so the item itself is not user-checkable; only its stock is edited.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        item->setCheckState(tile.Enabled ? Qt::Checked : Qt::Unchecked);
        if (pictures) {
            // One image serves all rows. Without the fill, a tile that has no slot would show the
            // picture of the row before it.
            work.fill(0xFFFFFFFFu);
            QRect slot;
            if (TileSlotRect(lib, row.ID, w, h, slot)) {
                QPainter p(&work);
                p.drawImage(QPoint(0, 0), ws_.FastMap, slot);
            }
            item->setIcon(QIcon(QPixmap::fromImage(work)));
        }
        ListView_tiles->addItem(item);
    }
    ShowStock();
}

bool TFtileSelector::RowOverStock(int r) const
{
    // Reads back the brush ShowStock set: a default brush has the style NoBrush, a warning colour
    // does not. Giving rows a foreground for another purpose would break this test.
    return r >= 0 && r < ListView_tiles->count() && ListView_tiles->item(r)->foreground().style() != Qt::NoBrush;
}

bool TFtileSelector::RowChecked(int r) const
{
    const QListWidgetItem* item = ListView_tiles->item(r);
    return item && item->checkState() == Qt::Checked;
}

int TFtileSelector::RowStock(int r) const
{
    const QListWidgetItem* item = ListView_tiles->item(r);
    const QVariant stock = item ? item->data(kStockRole) : QVariant();
    // A row that does not exist also gives -1, the same as unlimited.
    return stock.isValid() ? stock.toInt() : -1;
}

void TFtileSelector::EditRowStock(int r)
{
    if (QListWidgetItem* item = ListView_tiles->item(r)) {
        // Made current first, so that F2 and Enter afterwards refer to the row whose stock was
        // edited.
        ListView_tiles->setCurrentItem(item);
        ListView_tiles->editItem(item);
    }
}

// Toggling a row changes nothing else: the library follows the check marks
// only at Render Again.
void TFtileSelector::TileListItemClick(QListWidgetItem* item)
{
    if (!item)
        return;
    // itemClicked carries no position, so the one eventFilter stored at the press is used. It and
    // the item's rectangle are both in viewport coordinates.
    if (StockRect(ListView_tiles->visualItemRect(item)).contains(pressPos_)) {
        EditRowStock(ListView_tiles->row(item));
        return;
    }
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    // RowToggled reads the mark just set, so the toggle has to come first. It also undoes the mark
    // if the session refuses.
    RowToggled(ListView_tiles->row(item));
}

void TFtileSelector::RowToggled(int row)
{
    if (row < 0 || row >= TileListOrder.size())
        return;
    const int32_t tile = TileListOrder[row].ID;
    const bool on = RowChecked(row);
    // The rows stay as they are: they already show the new flag.
    QByteArray flags = EnabledFlags(ws_.WorkingLib);
    // The flags are indexed by tile, not by row; the two differ when the list is sorted by count.
    if (tile >= 0 && tile < flags.size())
        flags[tile] = char(on ? 1 : 0);
    // Stored before the session call: if that call leads back to MosaicChanged, the flags already
    // match and the list is not rebuilt while this row is in use.
    filledFlags_ = flags;
    if (!session_.SetTilesEnabled({TileEnabledFlag{tile, on}})) {
        // The session refused, so the mark goes back and the remembered flags are read from the
        // library again.
        ListView_tiles->item(row)->setCheckState(on ? Qt::Unchecked : Qt::Checked);
        filledFlags_ = EnabledFlags(ws_.WorkingLib);
        return;
    }
    emit TilesEnabledChanged();
}

bool TFtileSelector::eventFilter(QObject* watched, QEvent* event)
{
    // The press is only noted, not consumed, so the list still selects the row and reports the
    // click.
    if (watched == ListView_tiles->viewport() && event->type() == QEvent::MouseButtonPress)
        pressPos_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    // The red of counts beyond the stock is worked out from the list's palette.
    if (watched == ListView_tiles && event->type() == QEvent::PaletteChange)
        ShowStock();
    // Keys of a stock being edited go to its editor, not to the list.
    if (watched == ListView_tiles && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int row = ListView_tiles->currentRow();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && row >= 0 && row < TileListOrder.size()) {
            emit TilePicked(TileListOrder[row].ID);
            // Consumed, so the list does not act on Enter as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}


void TFtileSelector::ShowStock()
{
    const QMap<int, int>& stock = ws_.Matching.Stock;
    const QColor warning = ColoursOf(ListView_tiles->palette()).Warning;
    // Bounded by both lengths, so a call while the order and the rows differ in size reaches no
    // missing item.
    for (int r = 0; r < TileListOrder.size() && r < ListView_tiles->count(); ++r) {
        const int32_t tile = TileListOrder[r].ID;
        const auto it = stock.constFind(tile);
        QListWidgetItem* item = ListView_tiles->item(r);
        item->setData(kStockRole, it != stock.cend() ? QVariant(*it) : QVariant());
        // A count beyond the stock in red.
        const int used = tile >= 0 && tile < UsedTileCount(ws_.WorkingLib) ? ws_.WorkingLib.Tiles[tile].UseCount : 0;
        // A tile without an entry is unlimited and never over. With a stock of 5, 5 uses are
        // within it and 12 are over, shown as "7 cells beyond the stock of 5".
        const bool over = it != stock.cend() && used > *it;
        // The default brush clears an earlier warning colour, and RowOverStock relies on that.
        item->setForeground(over ? QBrush(warning) : QBrush());
        item->setToolTip(over ? QStringLiteral("%1 cells beyond the stock of %2").arg(used - *it).arg(*it) : QString());
    }
}

void TFtileSelector::StockEdited(int row, int count)
{
    if (row < 0 || row >= TileListOrder.size())
        return;
    // Edits a copy, since the workspace is read-only here and the session takes the whole list at
    // once. Unlimited is stored as a missing entry, so a negative count removes the tile, while 0
    // stays as an entry.
    QMap<int, int> stock = ws_.Matching.Stock;
    const int tile = TileListOrder[row].ID;
    if (count < 0)
        stock.remove(tile);
    else
        stock.insert(tile, count);
    UseStock(stock);
}

bool TFtileSelector::UseStock(const QMap<int, int>& stock)
{
    // Refused only while an operation runs (the list is disabled then); the
    // rows go back to the stock that stays.
    const bool taken = session_.SetStock(stock);
    ShowStock();
    return taken;
}

bool TFtileSelector::ImportStockFile(const QString& fileName)
{
    // Read into a map of its own, so a failure partway leaves the session's stock as it was.
    QMap<int, int> stock;
    if (const Status s = ReadStockCsv(fileName, ws_.WorkingLib, stock); !s) {
        ShowFailure(this, QStringLiteral("Import Stock"), s);
        return false;
    }
    return UseStock(stock);
}

void TFtileSelector::ImportStock()
{
    // The folder of the last stock list, else the project's.
    const QString project = session_.ProjectFile().isEmpty() ? ws_.Folders.ProjectFolder
                                                              : QFileInfo(session_.ProjectFile()).absolutePath();
    const QString fileName = QFileDialog::getOpenFileName(
        this, QStringLiteral("Import Stock"), UiSettings::LastFolder(QStringLiteral("Dialog_stock"), project),
        QStringLiteral("Stock lists (*.csv *.txt);;All files (*)"));
    if (fileName.isEmpty())
        return;
    // Noted before the file is read, so the folder is remembered even when the import fails.
    UiSettings::SetLastFolderOf(QStringLiteral("Dialog_stock"), fileName);
    ImportStockFile(fileName);
}

void TFtileSelector::SortById()
{
    // Stored as well as used, because MosaicChanged and RenderAgain refill the list in this mode
    // later.
    TileListSortMode = kSortByID;
    FillTileList(kSortByID);
}

void TFtileSelector::SortByCount()
{
    TileListSortMode = kSortByCount;
    FillTileList(kSortByCount);
}

void TFtileSelector::SetAllEnabled(bool on)
{
    // One undoable edit of the session; the list follows the library.
    if (!session_.SetAllTilesEnabled(on))
        return;
    const int n = UsedTileCount(ws_.WorkingLib);
    // Here i counts rows, not tile indices. That makes no difference, because all of them get the
    // same mark.
    for (int i = 0; i < n; ++i)
        if (QListWidgetItem* item = ListView_tiles->item(i))
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    emit TilesEnabledChanged();
}

void TFtileSelector::RenderAgain()
{
    QList<TileEnabledFlag> flags;
    flags.reserve(TileListOrder.size());
    // Each mark is paired with its row's tile index, so the list's current sorting does not affect
    // the render.
    for (int r = 0; r < TileListOrder.size() && r < ListView_tiles->count(); ++r)
        flags.append(TileEnabledFlag{TileListOrder[r].ID, RowChecked(r)});
    // Handles both a start that fails and the end of a run, so either kind of failure is reported
    // in the same way.
    const auto rendered = [this](const Status& s) {
        if (!s) {
            ShowFailure(this, QStringLiteral("Render Again"), s);
            return;
        }
        emit MosaicRendered();
        // New counts can change the order by count, so the rows are rebuilt, not just given new
        // texts.
        FillTileList(TileListSortMode);
        const QString notice = session_.LastRenderAgainReport().Notice();
        // Shown last, because the box blocks until it is closed and the new list should already be
        // visible behind it.
        if (!notice.isEmpty())
            QMessageBox::information(this, QStringLiteral("Render Again"), notice);
    };
    if (const Status started = session_.StartRenderAgain(flags); !started) {
        // Nothing is running after a failed start, so the handler is called directly instead of
        // being registered.
        rendered(started);
        return;
    }
    session_.WhenFinished(this, rendered);
}

// Neither the flags nor Render Again may change while an operation runs.
void TFtileSelector::SetRenderBlocked(bool blocked)
{
    buttonStrip_->setEnabled(!blocked);
    // Close and Import stock sit in this strip and are disabled with it. Disabling the list also
    // makes the delegate paint the stocks in the disabled colours.
    bottomStrip_->setEnabled(!blocked);
    ListView_tiles->setEnabled(!blocked);
}

void TFtileSelector::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing by the program centres the window again, not just the first; one caused by the
    // window system, such as a restore, leaves it in place.
    if (!event->spontaneous())
        CenterOnOwner(this);
}

} // namespace pc
