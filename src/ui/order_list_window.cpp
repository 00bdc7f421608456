/*
 * Shows how many tiles of each kind to order, with spare, packs and price, and saves the list as
 * CSV. The spare percentage and the naming choice are read by Choices, from which Refresh makes
 * list_ and then refills the table, the totals line and the state of the save button. Refresh runs
 * when a control or the display language changes, and on a new mosaic only while the window is
 * visible, so a window shown again needs a Refresh. Saving does not use list_: it hands the same
 * choices to a plan export, which makes its own list from a snapshot.
 */
#include "ui/order_list_window.h"

#include "common/file_io.h"
#include "common/format.h"
#include "outputs/csv_export.h"
#include "ui/messages.h"
#include "ui/plan_exports.h"
#include "ui/accessible_names.h"
#include "ui/display_texts.h"
#include "ui/window_placement.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pc {

namespace {

// The order matters: the header labels are given in it, and the totals rows right-align everything
// from ColPlaced on. ColumnCount stays last, as it is the number of columns.
enum Column { ColSupplier, ColCode, ColName, ColColour, ColPlaced, ColSpare, ColOrder, ColPacks, ColPrice, ColumnCount };

// The item has no owner until setItem hands it to the table. Leaving out the editable flag makes
// it read-only.
QTableWidgetItem* Cell(const QString& text, bool number)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Keeps an unknown price, shown as a dash, apart from a price of zero, which is shown as an
// amount.
QString MoneyText(bool has, double amount) { return has ? DisplayMoney(amount) : QStringLiteral("-"); }
} // namespace

TFOrderList::TFOrderList(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Tool), session_(session), ws_(session.workspace())
{
    setObjectName(QStringLiteral("FOrderList"));
    setWindowTitle(DesignCaption());
    resize(760, 520);
    FitToScreenOnShow(this);
    NameControlsOnShow(this);

    auto* layout = new QVBoxLayout(this);
    auto* choices = new QHBoxLayout;
    auto* spareLabel = new QLabel(QStringLiteral("&Spare for breakage and cutting:"), this);
    SpinBox_spare = Named(new QDoubleSpinBox(this), "SpinBox_spare");
    // Range and decimals come before the value, because the spin box clamps and rounds a value to
    // the limits it has at that moment.
    SpinBox_spare->setRange(0, kMaxSparePercent);
    SpinBox_spare->setDecimals(1);
    SpinBox_spare->setSingleStep(5);
    SpinBox_spare->setSuffix(QStringLiteral(" %"));
    SpinBox_spare->setValue(kDefaultSparePercent);
    SpinBox_spare->setToolTip(QStringLiteral("Tiles ordered on top of those placed, rounded up per tile"));
    spareLabel->setBuddy(SpinBox_spare);
    auto* idsLabel = new QLabel(QStringLiteral("&Tiles named by:"), this);
    ComboBox_ids = Named(new QComboBox(this), "ComboBox_ids");
    // Choices goes by the position of these entries, so their order has to match its switch.
    ComboBox_ids->addItem(QStringLiteral("Supplier codes, else keys"));
    ComboBox_ids->addItem(QStringLiteral("Keys of the plan (A, B, ...)"));
    ComboBox_ids->addItem(QStringLiteral("Slot numbers"));
    idsLabel->setBuddy(ComboBox_ids);
    choices->addWidget(spareLabel);
    choices->addWidget(SpinBox_spare);
    choices->addSpacing(16);
    choices->addWidget(idsLabel);
    choices->addWidget(ComboBox_ids);
    choices->addStretch(1);
    layout->addLayout(choices);

    Table_order = Named(new QTableWidget(0, ColumnCount, this), "Table_order");
    Table_order->setHorizontalHeaderLabels({QStringLiteral("Supplier"), QStringLiteral("Code"), QStringLiteral("Name"),
                                            QStringLiteral("Colour"), QStringLiteral("Placed"), QStringLiteral("Spare"),
                                            QStringLiteral("Order"), QStringLiteral("Packs"), QStringLiteral("Price")});
    Table_order->verticalHeader()->setVisible(false);
    Table_order->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table_order->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table_order->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    Table_order->setAccessibleName(QStringLiteral("Order list"));
    layout->addWidget(Table_order, 1);

    Label_totals = Named(new QLabel(this), "Label_totals");
    Label_totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label_totals->setWordWrap(true);
    layout->addWidget(Label_totals);

    auto* buttons = new QHBoxLayout;
    Button_savecsv = Named(new QPushButton(QStringLiteral("Save as &CSV\u2026"), this), "Button_savecsv");
    Button_savecsv->setToolTip(QStringLiteral("The order list as a CSV file for the supplier or a spreadsheet"));
    Button_close = Named(new QPushButton(QStringLiteral("Close"), this), "Button_close");
    buttons->addStretch(1);
    buttons->addWidget(Button_savecsv);
    buttons->addWidget(Button_close);
    layout->addLayout(buttons);

    // SaveCsvClick asks for the name through this function object, so another one put in its place
    // saves without the dialog. An empty name means the user gave up.
    AskCsvFile = [this] {
        return AskPlanFileName(this, "SaveDialog_ordercsv", QStringLiteral("Save Order List"),
                               ws_.Folders.ProjectFolder, QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv"));
    };
    // Totals and money in the new language.
    OnDisplayLanguageChanged(this, [this] { Refresh(); });
    // Connected only now that all controls exist: setting the spare value and adding the first
    // entry above already emit these signals, and Refresh needs the table, the label and the
    // button.
    connect(SpinBox_spare, &QDoubleSpinBox::valueChanged, this, &TFOrderList::Refresh);
    connect(ComboBox_ids, &QComboBox::currentIndexChanged, this, &TFOrderList::Refresh);
    connect(Button_savecsv, &QPushButton::clicked, this, &TFOrderList::SaveCsvClick);
    connect(Button_close, &QPushButton::clicked, this, &QWidget::close);
    connect(&session_, &Session::mosaicChanged, this, [this] {
        if (isVisible())
            Refresh();
    });
}

// Reads the controls anew at each call. Parts points into the workspace and is not a copy, so the
// result must not outlive it.
PlanChoices TFOrderList::Choices() const
{
    PlanChoices c;
    c.Parts = &ws_.WorkingParts;
    c.SparePercent = SpinBox_spare->value();
    switch (ComboBox_ids->currentIndex()) {
    case 1:
        c.Ids = IdStyle::Key;
        break;
    case 2:
        c.Ids = IdStyle::Slot;
        break;
    // The first entry, and no entry at all, keep the naming that PlanChoices starts with.
    default:
        break;
    }
    return c;
}

void TFOrderList::Refresh()
{
    // Asked first, so a flowing mosaic wins over a grid one; with neither, the list is empty and
    // the table is cleared.
    if (const FlowingMosaic* flowing = session_.LastFlowingMosaic())
        list_ = MakeFlowingPartsList(*flowing, ws_.WorkingLib, Choices()); // the tiles laid
    else if (session_.HasMosaic())
        list_ = MakePartsList(*ws_.RenderState, ws_.WorkingLib, Choices());
    else
        list_ = PartsList();
    // Dropping all rows first removes the old items. The totals rows set no code or colour, so
    // cells left from an earlier fill would show through there.
    Table_order->setRowCount(0);
    // A totals row per supplier is added only when there are several: 12 lines from 2 suppliers
    // make 14 rows, from one supplier 12. The count holds as long as each line's Part matches
    // exactly one supplier.
    const int rows = int(list_.Lines.size() + (list_.Suppliers.size() > 1 ? list_.Suppliers.size() : 0));
    Table_order->setRowCount(rows);
    int row = 0;
    auto number = [](int64_t n) { return QString::number(n); };
    for (const SupplierTotals& s : list_.Suppliers) {
        // Going through all lines once per supplier groups them under it, in the order the list
        // has them, with the total right after.
        for (const PartsLine& l : list_.Lines) {
            if (l.Part != s.Part)
                continue;
            Table_order->setItem(row, ColSupplier, Cell(s.Supplier, false));
            Table_order->setItem(row, ColCode, Cell(l.Key, false));
            Table_order->setItem(row, ColName, Cell(l.Name, false));
            QPixmap swatch(14, 14);
            swatch.fill(TileQColor(l.Color));
            auto* colour = Cell(ColorHex(l.Color), false);
            colour->setIcon(QIcon(swatch));
            Table_order->setItem(row, ColColour, colour);
            Table_order->setItem(row, ColPlaced, Cell(number(l.Count), true));
            Table_order->setItem(row, ColSpare, Cell(number(l.Spare), true));
            Table_order->setItem(row, ColOrder, Cell(number(l.Order), true));
            // Three packs of 50 read "3 x 50"; a tile without a pack size gets a dash.
            Table_order->setItem(row, ColPacks,
                                 Cell(l.PackSize > 0 ? QStringLiteral("%1 x %2").arg(l.Packs).arg(l.PackSize)
                                                     : QStringLiteral("-"),
                                      true));
            Table_order->setItem(row, ColPrice, Cell(MoneyText(l.HasPrice, l.Price), true));
            ++row;
        }
        if (list_.Suppliers.size() > 1) {
            QFont bold = Table_order->font();
            bold.setBold(true);
            // Code and Colour are left out, since a total has neither.
            const QList<std::pair<int, QString>> cells = {
                {ColSupplier, s.Supplier},        {ColName, DisplayText(QStringLiteral("Total of %1")).arg(s.Name)},
                {ColPlaced, number(s.Count)},     {ColSpare, number(s.Spare)},
                {ColOrder, number(s.Order)},      {ColPacks, s.Packs > 0 ? number(s.Packs) : QStringLiteral("-")},
                {ColPrice, MoneyText(s.HasPrice, s.Price)}};
            for (const auto& [column, text] : cells) {
                auto* item = Cell(text, column >= ColPlaced);
                item->setFont(bold);
                Table_order->setItem(row, column, item);
            }
            ++row;
        }
    }
    // Has to follow the fill, as the widths are measured from the cells.
    Table_order->resizeColumnsToContents();
    Table_order->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);

    if (list_.Lines.empty()) {
        Label_totals->setText(DisplayText(QStringLiteral("There is no mosaic to order tiles for yet.")));
    } else {
        // DisplayText gets the template before the numbers go in, so it is handed the same text
        // whatever the counts. The %g format drops needless zeros: a spare of 10.0 reads 10, while
        // 12.5 stays.
        QString totals = DisplayText(QStringLiteral("%1 tiles of %2 colours placed; with %3 spare (%4 %) order %5 tiles"))
                             .arg(list_.TotalCount)
                             .arg(list_.Lines.size())
                             .arg(list_.TotalSpare)
                             .arg(DisplayDecimals(FormatFloatLocale("%g", list_.SparePercent)))
                             .arg(list_.TotalOrder);
        // The sentence is put together from parts that may be absent. Without prices it can read
        // "500 tiles of 10 colours placed; with 50 spare (10 %) order 550 tiles in 11 packs: -."
        if (list_.TotalPacks > 0)
            totals += DisplayText(QStringLiteral(" in %1 packs")).arg(list_.TotalPacks);
        totals += QStringLiteral(": %1.").arg(MoneyText(list_.HasPrice, list_.TotalPrice));
        if (list_.HasWeight)
            totals += DisplayText(QStringLiteral(" Tiles placed weigh %1 kg.")).arg(DisplayDecimals(FormatFixed2(list_.TotalWeight)));
        Label_totals->setText(totals);
    }
    Button_savecsv->setEnabled(!list_.Lines.empty());
}

// Cancelling the file dialog ends here without a csvSaved signal; otherwise the outcome is
// reported by the done function below.
void TFOrderList::SaveCsvClick()
{
    const QString file = AskCsvFile ? AskCsvFile() : QString();
    if (file.isEmpty())
        return;
    const PlanChoices choices = Choices();
    // Captures only the file name and takes the mosaic from the snapshot, so it does not touch the
    // window or its controls. The return type is deduced, so both branches must return the same
    // type.
    auto job = [file](const PlanSnapshot& snapshot, const std::function<void(const QString&)>&) {
        // A flowing mosaic is written from the snapshot's finished parts list, a grid one from its
        // render state and library.
        if (snapshot.Flowing())
            return WriteFileAtomic(file, OrderCsv(snapshot.Parts()));
        const WorkplanInputs in = snapshot.Inputs();
        return WriteOrderCsv(file, in.State, in.Lib, in.Choices);
    };
    auto done = [this, file](bool ok, const QString& error) {
        if (!ok)
            ShowFailure(this, windowTitle(), error);
        // Sent for success and failure alike, with the file name or the error text. After a
        // failure it comes only once the user has closed the message box, which blocks until then.
        emit csvSaved(ok, ok ? file : error);
    };
    StartPlanExport(session_, {Button_savecsv}, job, {}, done, choices);
}

} // namespace pc
