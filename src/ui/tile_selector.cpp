#include "ui/tile_selector.h"

#include "engine/drawing.h"
#include "engine/pipeline.h"
#include "ui/display_texts.h"
#include "ui/messages.h"
#include "ui/window_placement.h"

#include <QFontDatabase>
#include <QCryptographicHash>
#include <QIcon>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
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
    if (left)
        x = std::max(x, left->geometry().right() + 8);
    button->setGeometry(x, 8, std::max(width, button->sizeHint().width()), 33);
    return button;
}

} // namespace

QList<TCountID> MakeTileListOrder(const TTileLib& lib, int32_t mode)
{
    const int n = UsedTileCount(lib);
    QList<TCountID> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = TCountID{i, lib.Tiles[i].UseCount};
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
    return QString::asprintf("ID:%4d   Count:%6d   < ", id, count) + shortName + QStringLiteral(" >");
}

TFtileSelector::TFtileSelector(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Tool), session_(session), ws_(session.workspace())
{
    setObjectName(QStringLiteral("FtileSelector"));
    setWindowTitle(DesignCaption());
    connect(&session_, &Session::busyChanged, this, &TFtileSelector::SetRenderBlocked);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buttonStrip_ = new QWidget(this);
    buttonStrip_->setObjectName(QStringLiteral("Layout_selectorbuttons"));
    buttonStrip_->setFixedHeight(kTopStripHeight);
    column->addWidget(buttonStrip_);
    // "Sort by Count", "Sort by ID" and "Render Again" have no table entry
    // and are shown as stored.
    Button_sort2 = StripButton(buttonStrip_, "Button_sort2", "Sort by Count", 8, 81);
    Button_sort1 = StripButton(buttonStrip_, "Button_sort1", "Sort by ID", 96, 81, Button_sort2);
    Button_enableall = StripButton(buttonStrip_, "Button_enableall", "F1_Enable All", 184, 81, Button_sort1);
    Button_disableall =
        StripButton(buttonStrip_, "Button_disableall", "F1_Disable All", 272, 81, Button_enableall);
    Button1 = StripButton(buttonStrip_, "Button1", "Render Again", 384, 97, Button_disableall);

    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setIconSize(QSize(kRowPictureSize, kRowPictureSize));
    ListView1->setUniformItemSizes(true);
    ListView1->setSpacing(1);
    // Fixed-pitch text keeps the padded numbers in columns.
    ListView1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(ListView1, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Layout_selectorbottom"));
    bottom->setFixedHeight(kBottomStripHeight);
    column->addWidget(bottom);

    connect(Button_sort2, &QPushButton::clicked, this, &TFtileSelector::Button_sort2Click);
    connect(Button_sort1, &QPushButton::clicked, this, &TFtileSelector::Button_sort1Click);
    connect(Button_enableall, &QPushButton::clicked, this, &TFtileSelector::Button_enableallClick);
    connect(Button_disableall, &QPushButton::clicked, this, &TFtileSelector::Button_disableallClick);
    connect(Button1, &QPushButton::clicked, this, &TFtileSelector::Button1Click);
    connect(ListView1, &QListWidget::itemClicked, this, &TFtileSelector::ListView1ItemClick);
    resize(kClientWidth, kClientHeight);
}

namespace {
// A fingerprint of the library's tiles, leaving out what painting and
// Render Again change (use counts, Enabled flags).
QByteArray TilesFingerprint(const TTileLib& lib)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int i = 0; i < UsedTileCount(lib); ++i) {
        TTileRec tile = lib.Tiles[i];
        tile.UseCount = 0;
        tile.Enabled = 0;
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&tile), sizeof tile));
    }
    return hash.result();
}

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
    if (TilesFingerprint(lib) != filledTiles_ || EnabledFlags(lib) != filledFlags_ ||
        TileListOrder.size() != ListView1->count()) {
        FillTileList(TileListSortMode);
        return;
    }
    for (int r = 0; r < TileListOrder.size(); ++r) {
        TCountID& row = TileListOrder[r];
        if (row.ID < 0 || row.ID >= UsedTileCount(lib))
            continue;
        row.Count = lib.Tiles[row.ID].UseCount;
        ListView1->item(r)->setText(TileRowText(row.ID, row.Count, lib.Tiles[row.ID].ShortName.ToQString()));
    }
}

void TFtileSelector::FillTileList(int32_t mode)
{
    ListView1->clear();
    const TTileLib& lib = ws_.WorkingLib;
    filledTiles_ = TilesFingerprint(lib);
    filledFlags_ = EnabledFlags(lib);
    const int w = lib.Header.CellWidthPx, h = lib.Header.CellHeightPx;
    const bool pictures = w > 0 && h > 0 && w <= kMaxRowPictureSide && h <= kMaxRowPictureSide;
    QImage work;
    if (pictures)
        work = QImage(w, h, QImage::Format_ARGB32);
    TileListOrder = MakeTileListOrder(lib, mode);
    for (const TCountID& row : std::as_const(TileListOrder)) {
        const TTileRec& tile = lib.Tiles[row.ID];
        auto* item = new QListWidgetItem(TileRowText(row.ID, row.Count, tile.ShortName.ToQString()));
        // The check mark is toggled by a click anywhere on the row (below),
        // so the item itself is not user-checkable.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(tile.Enabled ? Qt::Checked : Qt::Unchecked);
        if (pictures) {
            work.fill(0xFFFFFFFFu);
            QRect slot;
            if (TileSlotRect(lib, row.ID, w, h, slot)) {
                QPainter p(&work);
                p.drawImage(QPoint(0, 0), ws_.FastMap, slot);
            }
            item->setIcon(QIcon(QPixmap::fromImage(work)));
        }
        ListView1->addItem(item);
    }
}

bool TFtileSelector::RowChecked(int r) const
{
    const QListWidgetItem* item = ListView1->item(r);
    return item && item->checkState() == Qt::Checked;
}

// Toggling a row changes nothing else: the library follows the check marks
// only at Render Again.
void TFtileSelector::ListView1ItemClick(QListWidgetItem* item)
{
    if (item)
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TFtileSelector::Button_sort1Click()
{
    TileListSortMode = kSortByID;
    FillTileList(kSortByID);
}

void TFtileSelector::Button_sort2Click()
{
    TileListSortMode = kSortByCount;
    FillTileList(kSortByCount);
}

void TFtileSelector::SetAllEnabled(bool on)
{
    const int n = UsedTileCount(ws_.WorkingLib);
    for (int i = 0; i < n; ++i) {
        ws_.WorkingLib.Tiles[i].Enabled = on ? 1 : 0;
        if (QListWidgetItem* item = ListView1->item(i))
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    emit TilesEnabledChanged();
}

void TFtileSelector::Button_enableallClick() { SetAllEnabled(true); }

void TFtileSelector::Button_disableallClick() { SetAllEnabled(false); }

void TFtileSelector::Button1Click()
{
    QList<TileEnabledFlag> flags;
    flags.reserve(TileListOrder.size());
    for (int r = 0; r < TileListOrder.size() && r < ListView1->count(); ++r)
        flags.append(TileEnabledFlag{TileListOrder[r].ID, RowChecked(r)});
    Status s = session_.StartRenderAgain(flags);
    if (s)
        s = session_.Wait();
    if (!s) {
        ShowFailure(this, QStringLiteral("Render Again"), s);
        return;
    }
    emit MosaicRendered();
    FillTileList(TileListSortMode);
    const QString notice = session_.LastRenderAgainReport().Notice();
    if (!notice.isEmpty())
        QMessageBox::information(this, QStringLiteral("Render Again"), notice);
}

// Neither the flags nor Render Again may change while an operation runs.
void TFtileSelector::SetRenderBlocked(bool blocked)
{
    buttonStrip_->setEnabled(!blocked);
    ListView1->setEnabled(!blocked);
}

void TFtileSelector::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        CenterOnOwner(this);
}

} // namespace pc
