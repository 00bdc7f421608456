/*
 * Runs the tile library editor window: a column of header fields, a grid of tiles and a small
 * shape preview. Loading reads a folder's library into lib_, its pictures and pack_, then
 * FillEditorFromLib copies them into the controls. The geometry controls write back to lib_ as
 * they change, while the other fields and the grid are read when the user saves. Saving builds on
 * copies inside a session operation, and the copies replace the editor's state once the build
 * succeeds. Controls must exist before ConnectHandlers runs, and filling_ must be set while a
 * library is being shown.
 */
#include "ui/tilelib_editor.h"

#include "common/file_io.h"
#include "common/format.h"
#include "common/rounding.h"
#include "imaging/shapes.h"
#include "tilelib/library_folders.h"
#include "tilelib/library_save.h"
#include "tilelib/tile_names.h"
#include "ui/display_texts.h"
#include "ui/picture_view.h"
#include "ui/value_controls.h"
#include "ui/view_colours.h"
#include "ui/window_state.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>

namespace pc {

namespace {

// The shape list: index -> shape code, with the items' texts.
struct ShapeItem {
    // Item text of the shape box; BuildConfigGroup adds the texts in table order, so a box index
    // is also an index into kShapeItems.
    const char* Text;
    // Value kept in the library header. Box positions are not stored, so the table can grow
    // without changing the meaning of a saved shape.
    int32_t Code;
};
// The square must stay first: ShapeIndexOfCode falls back to index 0 and ShapeCodeOfIndex to
// tsSquare, and the two fallbacks have to mean the same shape.
constexpr ShapeItem kShapeItems[] = {
    {"Square (Rectangle)", tsSquare}, {"Round (Ellipse)", tsRound}, {"Leaf", tsLeaf},
    {"Triangle", tsTriangle},         {"Rhombus", tsRhombus},       {"Pave", tsPave},
    {"Trapezium", tsTrapezium},       {"Hexagon", tsHexagon},       {"Octagon", tsOctagon},
};
constexpr int kShapeItemCount = int(std::size(kShapeItems));
// Unlike the shapes, these have no code table. The position is used directly as the unit code, so
// inch must stay at index 1 and pixel at index 2, matching suInch and suPixel.
const char* const kSizeUnitItems[] = {"mm", "inch", "pixel"};

// Headers and widths are parallel arrays. BuildTileListGroup reads kColumnWidths up to
// kColumnCount, so a new column needs an entry in both and a matching count.
const char* const kColumnHeaders[] = {"ID", "Short Name", "Sample File", "Sample Count", "Cost of 1K", "Glyph"};
constexpr int kColumnWidths[] = {36, 80, 150, 84, 66, 40};

// Layout of the config group: a caption column and a field column.
constexpr int kCaptionX = 10;
constexpr int kCaptionWidth = 196;
// Captions end at 10 + 196 = 206, which leaves two pixels before the fields.
constexpr int kFieldX = 208;
constexpr int kFieldWidth = 150;
constexpr int kRowTop = 24;
// With a row height of 24 this leaves four pixels between neighbouring rows.
constexpr int kRowStep = 28;
constexpr int kRowHeight = 24;

QLineEdit* MakeTextBox(QWidget* parent, const char* name, int y)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(kFieldX, y, kFieldWidth, kRowHeight);
    return edit;
}

QComboBox* MakeChoice(QWidget* parent, const char* name, int y, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(kFieldX, y, kFieldWidth, kRowHeight);
    box->addItems(items);
    box->setCurrentIndex(0);
    return box;
}

// Used for the tile width and height. Values are held to two decimals between 0 and 100, so a
// larger size from a loaded header is shown as 100.
QDoubleSpinBox* MakeSpinBox(QWidget* parent, const char* name, int y, double start)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(kFieldX, y, kFieldWidth, kRowHeight);
    box->setDecimals(2);
    box->setRange(0, 100);
    box->setValue(start);
    // Without this, typing 12 would report 1 and then 12, and the change handler would store and
    // draw the half-typed size. Now valueChanged waits until the entry is finished.
    box->setKeyboardTracking(false);
    return box;
}
} // namespace

// ------------------------------------------------------------------ index <-> code
int32_t TFTilelibEditor::ShapeCodeOfIndex(int index)
{
    // A combo box without a selection reports index -1, which ends up here as the square instead
    // of reading outside the table.
    return index >= 0 && index < kShapeItemCount ? kShapeItems[index].Code : tsSquare;
}

int TFTilelibEditor::ShapeIndexOfCode(int32_t code)
{
    for (int i = 0; i < kShapeItemCount; ++i)
        if (kShapeItems[i].Code == code)
            return i;
    // An unknown code is shown as the first item. The header keeps its own code until a geometry
    // control changes, and then the square's code is stored.
    return 0;
}

// Index 1 or 2 is already the unit code; 0, -1 and anything else become millimetres.
int32_t TFTilelibEditor::SizeUnitOfIndex(int index) { return index == 1 || index == 2 ? index : suMM; }

// Treats zero and negative pixel sizes as unset and replaces them with the defaults, field by
// field. A header with width 20 and height 0 keeps the 20 and gets kDefaultCellPx for the height.
void TFTilelibEditor::FillUnsetPixelSizes(TTileLibHeader& h)
{
    auto fill = [](int32_t size, int32_t fallback) { return size > 0 ? size : fallback; };
    h.CellWidthPx = fill(h.CellWidthPx, kDefaultCellPx);
    h.CellHeightPx = fill(h.CellHeightPx, kDefaultCellPx);
    h.CellWidthPx2 = fill(h.CellWidthPx2, kDefaultCellPx2);
    h.CellHeightPx2 = fill(h.CellHeightPx2, kDefaultCellPx2);
}

// Reverse of SizeUnitOfIndex: inch and pixel codes serve as the box index themselves, and any
// other code selects millimetres at index 0.
int TFTilelibEditor::SizeUnitIndexOf(int32_t unit) { return unit == suInch || unit == suPixel ? unit : 0; }

// ------------------------------------------------------------------ construction
TFTilelibEditor::TFTilelibEditor(Session& session, QWidget* owner)
    : TToolWindow("FTilelibEditor", DesignCaption(), kClientWidth, kClientHeight, owner), session_(session),
      ws_(session.workspace()), lib_(MakeZeroed<TTileLib>())
{
    // The config group comes first because BuildTileListGroup takes its left edge from that
    // group's geometry.
    BuildConfigGroup();
    BuildTileListGroup();

    OpenDialog_samples = new QFileDialog(this);
    OpenDialog_samples->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog_samples->setOption(QFileDialog::DontUseNativeDialog);
    // Several files can be picked at once for Button_AddClick. Button_loadClick shares this dialog
    // and uses just the first one.
    OpenDialog_samples->setFileMode(QFileDialog::ExistingFiles);
    OpenDialog_samples->setAcceptMode(QFileDialog::AcceptOpen);

    // The handlers reach the file and folder dialogs through these callables, so replacing one
    // changes the behaviour at each place that asks. A cancelled file dialog gives an empty list,
    // which callers take as nothing to do.
    ChooseFiles = [this]() -> QStringList {
        if (OpenDialog_samples->exec() != QDialog::Accepted)
            return {};
        return OpenDialog_samples->selectedFiles();
    };
    ChooseFolder = [this](const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(this, caption, start);
    };
    ShowWarning = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    // The shape preview is drawn by the change handler from here on; it
    // starts with the shape and size the window shows.
    ConnectHandlers();
    // The start values were set before the signals were connected, so no handler has drawn them
    // yet.
    DrawShapePreviewFromControls();

    // The builder's texts go into the progress label; nothing here changes
    // while any operation runs.
    connect(&session_, &Session::progressChanged, this, [this](const QString& text, double) {
        // The session reports progress for other operations too, hence the check. A null text
        // means no new text and keeps the label, whereas an empty but non-null one clears it.
        if (session_.CurrentOperation() == Operation::BuildLibrary && !text.isNull())
            SetKeyText(Label_progress, text);
    });
    // Reacts to any session operation, not just a build started from this window.
    connect(&session_, &Session::busyChanged, this, &TFTilelibEditor::SetBuilding);
}

TFTilelibEditor::~TFTilelibEditor()
{
    // The grid's model reports its reset while the children are destroyed,
    // after this part of the window is gone.
    if (Grid_tiles)
        Grid_tiles->model()->disconnect(this);
}

void TFTilelibEditor::BuildConfigGroup()
{
    GroupBox_config = new QGroupBox(this);
    GroupBox_config->setObjectName(QStringLiteral("GroupBox_config"));
    SetKeyText(GroupBox_config, QStringLiteral("TLE_Tile Lib Config"));
    GroupBox_config->setGeometry(8, 8, kFieldX + kFieldWidth + 10, kClientHeight - 16);
    QWidget* g = GroupBox_config;

    int row = 0;
    // Hands out the y position of the next row and advances the counter: 24, 52, 80 and so on. The
    // order of the calls below is therefore the order on screen, and inserting a row moves the
    // later ones down.
    auto nextY = [&row] { return kRowTop + kRowStep * row++; };
    auto caption = [g](const char* key, int y) {
        auto* label = MakeKeyLabel(g, nullptr, QLatin1String(key), kCaptionX, y, kCaptionWidth, kRowHeight);
        label->setToolTip(DisplayText(QLatin1String(key)));
    };
    auto textRow = [&](const char* name, const char* key) {
        const int y = nextY();
        caption(key, y);
        return MakeTextBox(g, name, y);
    };
    auto numberRow = [&](const char* name, const char* key, double maximum, double start) {
        const int y = nextY();
        caption(key, y);
        return MakeRangeBox(g, name, kFieldX, y, kFieldWidth, kRowHeight, 0, maximum, start);
    };

    Edit_tlname = textRow("Edit_tlname", "TLE_Name");
    Edit_tlbrand = textRow("Edit_tlbrand", "TLE_Brand");
    Edit_tlmanufacturer = textRow("Edit_tlmanufacturer", "TLE_Manufacturer");
    Edit_tlmaterial = textRow("Edit_tlmaterial", "TLE_Material");
    Edit_tlmoq = textRow("Edit_tlmoq", "TLE_MOQ info");
    NumberBox_tlavgcost = numberRow("NumberBox_tlavgcost", "TLE_Avgcost_Raw", kMaxCostPer1000, 0);
    NumberBox_tlavgcost2 = numberRow("NumberBox_tlavgcost2", "TLE_Avgcost_Finish", kMaxCostPer1000, 0);
    NumberBox_weight = numberRow("NumberBox_weight", "TLE_Weight of 1000", 100, 0);
    // Tiles per pack and price per pack side by side; both empty: no pack.
    {
        const int y = nextY();
        caption("Pack of one colour (tiles, price)", y);
        // Half of the field width less a four-pixel gap: (150 - 4) / 2 = 73. The second box starts
        // at 208 + 73 + 4 = 285 and ends at 358, level with the full-width fields.
        const int half = (kFieldWidth - 4) / 2;
        Edit_packtiles = MakeTextBox(g, "Edit_packtiles", y);
        // MakeTextBox gives the full field width, so both boxes are narrowed afterwards.
        Edit_packtiles->setGeometry(kFieldX, y, half, kRowHeight);
        Edit_packtiles->setPlaceholderText(QStringLiteral("tiles"));
        Edit_packprice = MakeTextBox(g, "Edit_packprice", y);
        Edit_packprice->setGeometry(kFieldX + half + 4, y, half, kRowHeight);
        Edit_packprice->setPlaceholderText(QStringLiteral("price"));
    }
    Edit_tlshipto = textRow("Edit_tlshipto", "TLE_Ship To");
    Edit_tlorderlink = textRow("Edit_tlorderlink", "TLE_Weblink");
    Edit_tlmemo = textRow("Edit_tlmemo", "TLE_Note");

    QStringList shapes;
    for (const ShapeItem& item : kShapeItems)
        shapes << QLatin1String(item.Text);
    int y = nextY();
    caption("TLE_Shape", y);
    cbox_tileshape = MakeChoice(g, "cbox_tileshape", y, shapes);
    QStringList units;
    for (const char* unit : kSizeUnitItems)
        units << QLatin1String(unit);
    y = nextY();
    caption("TLE_Size Unit", y);
    CBox_sizeunit = MakeChoice(g, "CBox_sizeunit", y, units);
    y = nextY();
    caption("TLE_Tile Width", y);
    sbox_tilewd = MakeSpinBox(g, "sbox_tilewd", y, 10);
    y = nextY();
    caption("TLE_Tile Height", y);
    sbox_tileht = MakeSpinBox(g, "sbox_tileht", y, 10);

    // The two pixel sizes of each direction side by side.
    const int half = (kFieldWidth - 4) / 2;
    y = nextY();
    caption("TLE_Cell Width Pixel", y);
    NumberBox_cellwdpx = MakeRangeBox(g, "NumberBox_cellwdpx", kFieldX, y, half, kRowHeight, 0, 80, kDefaultCellPx);
    NumberBox_cellwdpxL2 =
        MakeRangeBox(g, "NumberBox_cellwdpxL2", kFieldX + half + 4, y, half, kRowHeight, 0, 80, kDefaultCellPx2);
    y = nextY();
    caption("TLE_Cell Height Pixel", y);
    NumberBox_cellhtpx = MakeRangeBox(g, "NumberBox_cellhtpx", kFieldX, y, half, kRowHeight, 0, 80, kDefaultCellPx);
    NumberBox_cellhtpxL2 =
        MakeRangeBox(g, "NumberBox_cellhtpxL2", kFieldX + half + 4, y, half, kRowHeight, 0, 80, kDefaultCellPx2);

    // Eighteen rows come before this one, so the picture's top is 24 + 18 * 28 + 8 = 536. Its
    // fixed size is also the size the preview is drawn for.
    Image_ShapeSample = MakePictureView(g, "Image_ShapeSample", true, kFieldX, nextY() + 8, 120, 120);
}

void TFTilelibEditor::BuildTileListGroup()
{
    GroupBox_tilelist = new QGroupBox(this);
    GroupBox_tilelist->setObjectName(QStringLiteral("GroupBox_tilelist"));
    SetKeyText(GroupBox_tilelist, QStringLiteral("Tile List"));
    // QRect::right() is the last pixel inside the group, here 8 + 368 - 1 = 375, so adding 9 gives
    // x = 384 and an eight-pixel gap.
    const int groupX = GroupBox_config->geometry().right() + 9;
    const int groupWidth = kClientWidth - groupX - 8;
    GroupBox_tilelist->setGeometry(groupX, 8, groupWidth, kClientHeight - 16);
    QWidget* g = GroupBox_tilelist;

    // The side column takes 185 pixels, and 24 covers three margins of eight: left of the grid,
    // between grid and column, and right of the column.
    const int gridWidth = groupWidth - 185 - 24;
    const int buttonTop = kClientHeight - 16 - 44;
    Grid_tiles = new QTableWidget(kGridRows, kColumnCount, g);
    Grid_tiles->setObjectName(QStringLiteral("sgrid1"));
    // The grid starts at 24 and is buttonTop - 32 high, so it ends eight pixels above the buttons.
    Grid_tiles->setGeometry(8, 24, gridWidth, buttonTop - 32);
    Grid_tiles->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_tiles->verticalHeader()->setVisible(false);
    // Long sample paths keep their file names in view.
    Grid_tiles->setWordWrap(false);
    Grid_tiles->setTextElideMode(Qt::ElideMiddle);
    Grid_tiles->verticalHeader()->setDefaultSectionSize(22);
    QStringList headers;
    for (const char* h : kColumnHeaders)
        headers << QLatin1String(h);
    Grid_tiles->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < kColumnCount; ++c)
        Grid_tiles->setColumnWidth(c, kColumnWidths[c]);

    const struct {
        // Address of the member to set, which lets the loop below both create a button and store
        // it where ConnectHandlers looks for it.
        QPushButton** Button;
        const char* Name;
        const char* Key;
    } buttons[] = {
        {&Button_Add, "Button_Add", "TLE_Add Tiles"},    {&Button_Del, "Button_Del", "TLE_Delete Tile"},
        {&Button_Clear, "Button_Clear", "TLE_ClearTile"}, {&Button_Save, "Button_Save", "TLE_Save TL"},
        {&Button_load, "Button_load", "TLE_Load TL"},
    };
    // Five buttons share the width left after two margins of eight and four gaps of six. A sixth
    // button needs both the gap count and the divisor changed.
    const int buttonWidth = (groupWidth - 16 - 4 * 6) / 5;
    int x = 8;
    for (const auto& b : buttons) {
        *b.Button = MakeKeyButton(g, b.Name, QLatin1String(b.Key), x, buttonTop, buttonWidth, 32);
        x += buttonWidth + 6;
    }

    const int sideX = 8 + gridWidth + 8;
    VertScrollBox_libpreview = MakeOverviewBox(g, "VertScrollBox1", sideX, 24, 185, 297, Img_imglibpreview);

    Label_count = MakeKeyLabel(g, "Label1_Count", QStringLiteral("Count"), sideX, 330, 185);
    Label_ID = MakeKeyLabel(g, "Label_ID", QStringLiteral("ID"), sideX, 354, 185);
    Label_progress = MakeKeyLabel(g, "Label_progress", QString(), sideX, 384, 185, 40);
    Label_progress->setWordWrap(true);
    Label_namewarning = MakeKeyLabel(g, "Label_namewarning", QString(), sideX, 430, 185, 160);
    Label_namewarning->setWordWrap(true);
    Label_namewarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ShowInColour(Label_namewarning, QColor(0xb0, 0, 0));
}

void TFTilelibEditor::ConnectHandlers()
{
    connect(Button_Add, &QPushButton::clicked, this, &TFTilelibEditor::Button_AddClick);
    connect(Button_Del, &QPushButton::clicked, this, &TFTilelibEditor::Button_DelClick);
    connect(Button_Clear, &QPushButton::clicked, this, &TFTilelibEditor::Button_ClearClick);
    connect(Button_Save, &QPushButton::clicked, this, &TFTilelibEditor::Button_SaveClick);
    connect(Button_load, &QPushButton::clicked, this, &TFTilelibEditor::Button_loadClick);
    connect(Grid_tiles, &QTableWidget::cellClicked, this, &TFTilelibEditor::GridCellClick);
    connect(Grid_tiles->model(), &QAbstractItemModel::dataChanged, this, &TFTilelibEditor::ScheduleNameCheck);
    // clearContents resets the model instead of reporting changed cells, so without this
    // connection an old warning would stay after the grid is cleared.
    connect(Grid_tiles->model(), &QAbstractItemModel::modelReset, this, &TFTilelibEditor::ScheduleNameCheck);

    // The eight geometry controls share one change handler.
    for (QComboBox* box : {cbox_tileshape, CBox_sizeunit})
        connect(box, &QComboBox::currentIndexChanged, this, [this](int) { cbox_tileshapeChange(); });
    for (QDoubleSpinBox* box : {sbox_tilewd, sbox_tileht})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this](double) { cbox_tileshapeChange(); });
    for (TNumberBox* box : {NumberBox_cellwdpx, NumberBox_cellhtpx, NumberBox_cellwdpxL2, NumberBox_cellhtpxL2})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this](double) { cbox_tileshapeChange(); });
}

// ------------------------------------------------------------------ grid cells
QString TFTilelibEditor::CellText(int row, int column) const
{
    // A cell that was never filled has no item, which counts as empty text.
    const QTableWidgetItem* item = Grid_tiles->item(row, column);
    return item ? item->text() : QString();
}

void TFTilelibEditor::SetCellText(int row, int column, const QString& text)
{
    // Reuses the item a cell already has. Empty text for a cell without one creates nothing, so
    // shifting or clearing blank rows does not fill the grid with empty items.
    QTableWidgetItem* item = Grid_tiles->item(row, column);
    if (item)
        item->setText(text);
    else if (!text.isEmpty())
        Grid_tiles->setItem(row, column, new QTableWidgetItem(text));
}

// Removes the cell items but keeps rows and headers. The library in lib_ is not touched.
void TFTilelibEditor::ClearEditorGrid() { Grid_tiles->clearContents(); }

// Collects the grid's texts for the name check and for the build. Blank rows are included, so a
// position in the list is also the row in the grid; dropping them here would shift the rows that
// the warnings name.
QList<SampleRow> TFTilelibEditor::SampleRows() const
{
    QList<SampleRow> rows;
    const int n = std::min(kMaxSampleRows, Grid_tiles->rowCount());
    rows.reserve(n);
    for (int r = 0; r < n; ++r)
        rows.append({CellText(r, colShortName), CellText(r, colSampleFile), CellText(r, colCost)});
    return rows;
}

void TFTilelibEditor::ScheduleNameCheck()
{
    // Filling the grid changes many cells at once: check once afterwards.
    if (nameCheckPending_)
        return;
    nameCheckPending_ = true;
    // A zero timer fires once control is back in the event loop, after the current batch of cell
    // changes. As the timer's receiver is this window, the call is dropped if the window goes
    // first.
    QTimer::singleShot(0, this, &TFTilelibEditor::ShowNameClashes);
}

void TFTilelibEditor::ShowNameClashes()
{
    // Reset first, so that a cell changed from here on schedules a fresh check.
    nameCheckPending_ = false;
    constexpr int kShownClashes = 6;
    QStringList lines = NameClashTexts(FindNameClashes(SampleRowNames(SampleRows())), QStringLiteral("Rows"));
    if (lines.size() > kShownClashes) {
        // Counted before the list is cut: nine clashes give six lines and then "and 3 more".
        const qsizetype more = lines.size() - kShownClashes;
        lines = lines.mid(0, kShownClashes);
        lines << DisplayText(QStringLiteral("and %1 more")).arg(more);
    }
    SetKeyText(Label_namewarning,
               lines.isEmpty() ? QString()
                               : DisplayText(QStringLiteral("Tiles need different names to be ordered by name:")) + QLatin1Char('\n') +
                                     lines.join(QLatin1Char('\n')));
}

// ------------------------------------------------------------------ showing the library
void TFTilelibEditor::FillEditorFromLib()
{
    // Setting a control fires the shared change handler, which stores the geometry of all eight
    // controls into this same header. Without the flag, setting the shape would overwrite the
    // loaded width and height with the old box values before they are shown.
    filling_ = true;
    const TTileLib& lib = *lib_;
    const TTileLibHeader& h = lib.Header;

    ClearEditorGrid();
    // A merged library can hold one tile more than the grid has rows.
    const int n = std::min(UsedTileCount(lib), Grid_tiles->rowCount());
    for (int i = 0; i < n; ++i) {
        const TTileRec& tile = lib.Tiles[i];
        SetCellText(i, colID, QString::number(i));
        SetCellText(i, colShortName, tile.ShortName.ToQString());
        SetCellText(i, colSampleFile, tile.SampleFile.ToQString());
        SetCellText(i, colSampleCount, QString::number(tile.SampleCount));
        // The build gets its costs from these cells through SampleRows, so an edit here counts and
        // tile.Cost is not consulted.
        SetCellText(i, colCost, FormatFixed2(tile.Cost));
    }

    cbox_tileshape->setCurrentIndex(ShapeIndexOfCode(h.Shape));
    CBox_sizeunit->setCurrentIndex(SizeUnitIndexOf(h.SizeUnit));
    // The boxes cut values outside their ranges.
    sbox_tilewd->setValue(h.TileWidth);
    sbox_tileht->setValue(h.TileHeight);
    NumberBox_cellwdpx->setValue(h.CellWidthPx);
    NumberBox_cellhtpx->setValue(h.CellHeightPx);
    NumberBox_cellwdpxL2->setValue(h.CellWidthPx2);
    NumberBox_cellhtpxL2->setValue(h.CellHeightPx2);
    Edit_tlname->setText(h.LibName.ToQString());
    Edit_tlbrand->setText(h.Brand.ToQString());
    Edit_tlmaterial->setText(h.Material.ToQString());
    Edit_tlmanufacturer->setText(h.Manufacturer.ToQString());
    NumberBox_tlavgcost->setValue(h.CostRaw);
    NumberBox_tlavgcost2->setValue(h.CostFinish);
    NumberBox_weight->setValue(h.Weight);
    // No pack leaves both fields empty, which PackFromFields reads back as no pack.
    Edit_packtiles->setText(pack_ ? QString::number(pack_->TilesPerPack) : QString());
    Edit_packprice->setText(pack_ ? QLocale().toString(pack_->PricePerPack, 'f', 2) : QString());
    Edit_tlshipto->setText(h.ShipTo.ToQString());
    Edit_tlmoq->setText(h.MOQ.ToQString());
    Edit_tlorderlink->setText(h.OrderLink.ToQString());
    Edit_tlmemo->setText(h.Note.ToQString());

    QImage preview;
    // Drawn from the header, not the boxes, so a size outside a box's range is not cut here. When
    // no preview can be made, the picture shown before stays.
    if (ShowShapePreview(h.Shape, h.TileWidth, h.TileHeight, Image_ShapeSample->size(),
                         float(WindowState::Of(session_).Scale()), preview))
        Image_ShapeSample->SetPicture(preview);
    ShowPickerMap();
    ShowCountLabel();
    filling_ = false;
}

void TFTilelibEditor::ShowPickerMap() { Img_imglibpreview->SetPicture(pickerMap_); }

// Shows the two counts as, for example, "12 cfg:8". Both come from the library in memory, so
// adding or deleting grid rows does not alter them.
void TFTilelibEditor::ShowCountLabel()
{
    const TTileLibHeader& h = lib_->Header;
    SetKeyText(Label_count,
               QString::number(lib_->TileCount) + QStringLiteral(" cfg:") + QString::number(h.ColorCount));
}

// ------------------------------------------------------------------ handlers
void TFTilelibEditor::cbox_tileshapeChange()
{
    if (filling_)
        return;
    TTileLibHeader& h = lib_->Header;
    // A geometry change goes into the editor's library at once. Names, costs and the other fields
    // wait in their controls until Button_SaveClick copies them.
    StoreGeometryInto(h);
    DrawShapePreviewFromControls();
}

void TFTilelibEditor::DrawShapePreviewFromControls()
{
    // A scratch header collects the control values, so drawing does not change the library.
    TTileLibHeader h{};
    StoreGeometryInto(h);
    QImage preview;
    if (ShowShapePreview(h.Shape, h.TileWidth, h.TileHeight, Image_ShapeSample->size(), 1.0f, preview))
        Image_ShapeSample->SetPicture(preview);
}

void TFTilelibEditor::GridCellClick(int row, int)
{
    // This is the row that Button_DelClick removes.
    selectedRow_ = row;
    SetKeyText(Label_ID, QString::number(row));
}

void TFTilelibEditor::Button_AddClick()
{
    const QStringList files = ChooseFiles();
    // Files beyond the last grid row are dropped, and a cancelled dialog gives n = 0 and changes
    // nothing.
    const int n = std::min(int(files.size()), Grid_tiles->rowCount());
    for (int k = 0; k < n; ++k) {
        const QString path = QDir::toNativeSeparators(files[k]);
        SetCellText(k, colSampleFile, path);
        // Cuts the last suffix only: "red.matt.png" becomes "red.matt".
        SetCellText(k, colShortName, QFileInfo(path).completeBaseName());
    }
}

void TFTilelibEditor::Button_DelClick()
{
    const int s = selectedRow_;
    const int n = Grid_tiles->rowCount();
    // The last row cannot be deleted.
    if (s < 0 || s >= n - 1)
        return;
    // Moves the rows below up by one, from the top down, so that each is copied before it is
    // overwritten. The ID column is left out because an ID belongs to its row. With A, B, C in
    // rows 0 to 2, deleting row 1 puts C there and blanks row 2.
    for (int k = s; k <= n - 2; ++k)
        for (int c = colShortName; c < kColumnCount; ++c)
            SetCellText(k, c, CellText(k + 1, c));
    // The row to clear is the first one from s on without a sample file. When
    // every row holds one, the last row now stands twice (it was copied one
    // up), so it is the one cleared.
    int e = n - 1;
    for (int r = s; r < n; ++r)
        if (CellText(r, colSampleFile).isEmpty()) {
            e = r;
            break;
        }
    // Starts at column 0, unlike the move above, so the freed row loses its ID as well.
    for (int c = 0; c < kColumnCount; ++c)
        SetCellText(e, c, QString());
}

void TFTilelibEditor::Button_ClearClick() { ClearEditorGrid(); }

void TFTilelibEditor::Button_loadClick()
{
    const QStringList files = ChooseFiles();
    if (files.isEmpty())
        return;
    LoadEditorLib(files.first());
}

bool TFTilelibEditor::LoadEditorLib(const QString& fileName)
{
    // On failure the function stops before the folder, the pack and the controls are touched, so
    // the window goes on showing what it had.
    if (const Status s = LoadTileLib(*lib_, &sourceMap_, &fastMap_, &pickerMap_, fileName); !s) {
        ShowError(s.message());
        return false;
    }
    libraryFolder_ = DirectoryOf(fileName);
    // Read before FillEditorFromLib, which shows pack_ in the two pack fields. A pack that cannot
    // be read does not undo the load: the user gets a warning after the library is on screen, and
    // the result is still true.
    const Status packRead = ReadTilePack(libraryFolder_, pack_);
    FillEditorFromLib();
    if (!packRead)
        ShowWarning(packRead.message() + QLatin1Char('\n') + DisplayText(QStringLiteral("The library is loaded without a pack.")));
    return true;
}

QString TFTilelibEditor::SaveStartFolder() const
{
    // The user's library folder in lower case, where the file system finds
    // it so (on a case-sensitive one the lower-cased path names no folder).
    const QString folder = ws_.Folders.UserTileLibFolder;
    const QString lower = folder.toLower();
    return DirectoryExists(lower) ? lower : folder;
}

QString TFTilelibEditor::ProposedSaveFolder() const
{
    // A library loaded or saved before may go back into its own folder; a
    // new one (its header's folder cleared) gets a folder nobody else uses.
    const QString own = lib_->Header.Folder.Length == 0 ? QString() : libraryFolder_;
    return ProposeLibraryFolder(ws_.Folders.UserTileLibFolder, Edit_tlname->text(), own);
}

// Reads the eight geometry controls into the given header and leaves its other fields alone. The
// change handler, the preview and the save path share it, so they agree on codes and rounding.
void TFTilelibEditor::StoreGeometryInto(TTileLibHeader& h) const
{
    h.Shape = ShapeCodeOfIndex(cbox_tileshape->currentIndex());
    h.SizeUnit = SizeUnitOfIndex(CBox_sizeunit->currentIndex());
    h.TileWidth = float(sbox_tilewd->value());
    h.TileHeight = float(sbox_tileht->value());
    // The pixel boxes hold doubles. Halves go to the even neighbour, so 12.5 gives 12 and 13.5
    // gives 14, and the 0 to 80 range of the box keeps the cast within int32_t.
    h.CellWidthPx = int32_t(RoundHalfEven(NumberBox_cellwdpx->value()));
    h.CellHeightPx = int32_t(RoundHalfEven(NumberBox_cellhtpx->value()));
    h.CellWidthPx2 = int32_t(RoundHalfEven(NumberBox_cellwdpxL2->value()));
    h.CellHeightPx2 = int32_t(RoundHalfEven(NumberBox_cellhtpxL2->value()));
}

// Adds the costs, weight and texts to the geometry. The pack and the tile rows are not part of the
// header and go to the build separately.
void TFTilelibEditor::StoreBoxesInto(TTileLibHeader& h) const
{
    StoreGeometryInto(h);
    h.CostRaw = float(NumberBox_tlavgcost->value());
    h.CostFinish = float(NumberBox_tlavgcost2->value());
    h.Weight = float(NumberBox_weight->value());
    h.LibName.Assign(Edit_tlname->text());
    h.Brand.Assign(Edit_tlbrand->text());
    h.Material.Assign(Edit_tlmaterial->text());
    h.Manufacturer.Assign(Edit_tlmanufacturer->text());
    h.ShipTo.Assign(Edit_tlshipto->text());
    h.MOQ.Assign(Edit_tlmoq->text());
    h.OrderLink.Assign(Edit_tlorderlink->text());
    h.Note.Assign(Edit_tlmemo->text());
}

// Turns the two pack fields into a pack. Both empty is valid and means no pack, one empty is an
// error, and otherwise both must parse and be in range. The output is reset at the start, so an
// error leaves it empty.
Status TFTilelibEditor::PackFromFields(std::optional<TilePack>& pack) const
{
    const QString tiles = Edit_packtiles->text().trimmed();
    const QString price = Edit_packprice->text().trimmed();
    pack.reset();
    if (tiles.isEmpty() && price.isEmpty())
        return Status::Ok();
    if (tiles.isEmpty() || price.isEmpty())
        return Status::Error(DisplayText(QStringLiteral("A pack needs both the tiles per pack and the price per pack (\"%1\" and "
                                            "\"%2\"); leave both empty for tiles sold one by one"))
                                 .arg(tiles, price));
    QLocale locale;
    // Digit grouping is refused: where the comma groups digits, "1,234" is an error instead of
    // being read as 1234.
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    TilePack read;
    bool ok = false;
    // ok must be tested along with the range, as a failed conversion returns 0.
    read.TilesPerPack = locale.toInt(tiles, &ok);
    if (!ok || read.TilesPerPack < kMinTilesPerPack || read.TilesPerPack > kMaxTilesPerPack)
        return Status::Error(DisplayText(QStringLiteral("Tiles per pack \"%1\": expected a whole number from %2 to %3"))
                                 .arg(tiles)
                                 .arg(kMinTilesPerPack)
                                 .arg(kMaxTilesPerPack));
    // Parsed with the user's locale, so the decimal sign is the one that locale uses.
    read.PricePerPack = locale.toDouble(price, &ok);
    if (!ok || !TilePackIsUsable(read))
        return Status::Error(DisplayText(QStringLiteral("Price per pack \"%1\": expected a number from 0 to %2"))
                                 .arg(price)
                                 .arg(qint64(kMaxPricePerPack)));
    pack = read;
    return Status::Ok();
}

void TFTilelibEditor::SetBuilding(bool on)
{
    // Disabled buttons stop clicks, while this flag also stops a direct call of Button_SaveClick.
    building_ = on;
    // While the build lets events run, nothing may change the library, its
    // fields or the grid.
    for (QWidget* w : std::initializer_list<QWidget*>{GroupBox_config, Grid_tiles, Button_Add, Button_Del, Button_Clear,
                                                      Button_Save, Button_load})
        w->setEnabled(!on);
    emit buildingChanged(on);
}

void TFTilelibEditor::Button_SaveClick()
{
    if (building_)
        return;
    // A pack the fields cannot give is refused before a folder is asked for.
    std::optional<TilePack> pack;
    if (const Status packed = PackFromFields(pack); !packed) {
        ShowError(packed.message());
        return;
    }
    // The chooser opens in a sub-folder named after the library, made for
    // it when missing, so that accepting it gives the library a folder of
    // its own. A proposal the user did not take is removed again while empty.
    QString start = ProposedSaveFolder();
    // True just when the folder was missing and was created here. Later clean-up depends on it, so
    // a folder that existed before is left alone.
    const bool made = !DirectoryExists(start) && QDir().mkpath(start);
    if (!made && !DirectoryExists(start))
        start = SaveStartFolder();
    const QString folder = ChooseFolder(SaveFolderCaption(), start);
    // Must come before the empty check below, because a cancelled chooser returns there and would
    // leave the new folder behind. rmdir fails on a folder with contents, so files or sub-folders
    // put into it are kept.
    if (made && !SameFolder(folder, start))
        QDir().rmdir(start);
    if (folder.isEmpty())
        return;
    if (const Status root = CheckLibrarySaveFolder(
            folder, {ws_.Folders.UserTileLibFolder, ws_.Folders.BuiltinTileLibFolder});
        !root) {
        ShowError(root.message());
        return;
    }

    // The build works on copies of the library and its pictures, which
    // replace the editor's only when the folder was written.
    auto work = std::make_shared<TTileLib>(*lib_);
    StoreBoxesInto(work->Header);
    const QList<SampleRow> rows = SampleRows();
    struct Maps {
        QImage Source, Fast, Picker;
    };
    // QImage copies share their pixels until one is written to, so this is cheap and the build
    // still cannot alter the editor's pictures.
    auto maps = std::make_shared<Maps>(Maps{sourceMap_, fastMap_, pickerMap_});
    const QPointer<TFTilelibEditor> self(this);
    const Status started = session_.Start(
        Operation::BuildLibrary,
        [work, rows, folder, pack, maps](ProgressSink& progress) {
            return BuildAndSaveTileLib(*work, rows, folder, pack, maps->Source, maps->Fast, maps->Picker, progress);
        },
        [self, work, maps, folder, pack] {
            if (!self)
                return;
            // A byte copy is valid only while TTileLib stays trivially copyable; a QString or
            // other owning member would break it. The block in lib_ stays where it is and just its
            // contents are replaced.
            std::memcpy(static_cast<void*>(self->lib_.get()), work.get(), sizeof(TTileLib));
            self->pack_ = pack;
            self->libraryFolder_ = folder;
            self->sourceMap_ = maps->Source;
            self->fastMap_ = maps->Fast;
            self->pickerMap_ = maps->Picker;
        });
    // Common ending for a refused start and a finished build. A folder made for this save is
    // removed again on failure if it is still empty, and a cancelled build shows no message
    // because the user asked for it.
    const auto saved = [this, made, start](const Status& s) {
        if (!s) {
            if (made)
                QDir().rmdir(start);
            if (!s.cancelled())
                ShowError(s.message());
            return;
        }
        // Relies on the success callback above having already put the new picture into pickerMap_.
        ShowPickerMap();
        emit librariesChanged();
    };
    if (!started) {
        // No operation is running in this case, so the ending is called directly to show the error
        // and remove the new folder.
        saved(started);
        return;
    }
    session_.WhenFinished(this, saved);
}

} // namespace pc
