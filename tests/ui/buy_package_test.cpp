/*
 * Opens the package quote and the order list from a small rendered mosaic and compares what they
 * show with the project and library behind them. The expected figures come from the same workspace
 * the windows read, so a test changes the library first, then clicks, then reads the widgets. The
 * quote leads on to the order list, which recalculates as its choices change and saves itself as
 * CSV.
 */
#include "mosaic_windows_fixture.h"
#include "outputs/brief.h"
#include "outputs/csv_export.h"
#include "ui/order_list_window.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace pc;
using testsupport::MosaicWindows;

namespace {

class PackageQuote : public MosaicWindows {
protected:
    // Goes through the main window's button, as a user would, so each call also rebuilds the
    // quote.
    void OpenFromMainWindow() { Click(Find<QPushButton>(form.get(), "Button_rawpackage")); }
    QPlainTextEdit* QuoteText() { return Find<QPlainTextEdit>(quote, "Memo1"); }
};

} // namespace

TEST_F(PackageQuote, WindowShowsTheQuoteOfTheLastRender)
{
    MakeSmallMosaic();
    // Stands for 0.025 per tile in the quote, so 1000 cells would cost $25.00.
    ws->WorkingLib.Header.CostRaw = 25;
    OpenFromMainWindow();
    ASSERT_TRUE(quote->isVisible());
    EXPECT_EQ(quote->windowTitle(), QStringLiteral("Package quote"));
    EXPECT_EQ(quote->size(), QSize(480, 642));
    EXPECT_EQ(quote->parentWidget(), form.get());

    const QStringList lines = QuoteText()->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines, WritePackageQuote(ws->CurrentProject(), ws->WorkingLib));
    const int cells = ws->CurrentProject().Cols * ws->CurrentProject().Rows;
    EXPECT_EQ(lines.value(1), QStringLiteral("Total tile count = %1").arg(cells));
    EXPECT_EQ(lines.value(8), QStringLiteral(" Estimate Cost of DIY Package = $%1").arg(cells * 0.025, 0, 'f', 2));
    EXPECT_TRUE(lines.contains(QStringLiteral(" Tile Count List ")));
    int listed = 0;
    for (int i = 0; i < ws->WorkingLib.TileCount; ++i) {
        const int32_t n = ws->WorkingLib.Tiles[i].UseCount;
        const QString line = QStringLiteral("  tiny-%1  = %2").arg(i).arg(n);
        // A tile is listed exactly when the mosaic uses it; unused ones must not appear with a
        // count of 0.
        EXPECT_EQ(lines.contains(line), n > 0) << line.toStdString();
        listed += n > 0;
    }
    // Guards the loop above, which would also pass if no tile were used and none listed.
    EXPECT_GT(listed, 0);
    EXPECT_TRUE(QuoteText()->isReadOnly());

    struct Case { const char* name; const char* text; };
    const Case captions[] = {{"Label1", "Order Details"}, {"Label2", "Contact Name"}, {"Label4", "Email"},
                             {"Label3", "Country"}, {"Label5", "Short message to tiny brand"}};
    for (const Case& c : captions)
        EXPECT_EQ(Find<QLabel>(quote, c.name)->text(), QString::fromLatin1(c.text)) << c.name;
    EXPECT_EQ(Find<QPushButton>(quote, "Button1")->text(), QStringLiteral("Submit"));
    EXPECT_FALSE(Find<QPushButton>(quote, "Button1")->isEnabled());
    EXPECT_EQ(Find<QPushButton>(quote, "Button2")->text(), QStringLiteral("Close"));
    EXPECT_EQ(Find<QLineEdit>(quote, "Edit1")->geometry(), QRect(16, 400, 449, 22));
    EXPECT_EQ(Find<QLineEdit>(quote, "Edit4")->geometry(), QRect(15, 544, 450, 22));

    // The contact fields keep what the user typed when the quote is rebuilt.
    auto* email = Find<QLineEdit>(quote, "Edit2");
    email->setText(QStringLiteral("me@example.org"));
    // Taking the price away changes the quote's price line, which proves that the text was rebuilt
    // while the email stayed.
    ws->WorkingLib.Header.CostRaw = 0;
    OpenFromMainWindow();
    EXPECT_EQ(email->text(), QStringLiteral("me@example.org"));
    EXPECT_EQ(QuoteText()->toPlainText().split(QLatin1Char('\n')).value(8), QStringLiteral(" No price info "));
}

// The order list, from the quote and from the Plan/Order tab: one row per
// tile used with spare and packs, the spare and the naming chosen in the
// window, the totals, and the CSV saved for the supplier.
TEST_F(PackageQuote, OrderListShowsWhatToOrderAndSavesItAsCsv)
{
    MakeSmallMosaic();
    // Sold in packs of 50 at 2.50.
    LibraryPart part = PartFromHeader(ws->WorkingLib.Header, 0, ws->WorkingLib.TileCount, TilePack{50, 2.5});
    part.Manufacturer = "Tiny Tiles";
    ws->WorkingParts = {part};
    OpenFromMainWindow();
    Click(Find<QPushButton>(quote, "Button_orderlist"));
    auto* window = form->findChild<TFOrderList*>(QStringLiteral("FOrderList"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    auto* table = Find<QTableWidget>(window, "Table_order");
    const PartsList& list = window->List();
    ASSERT_EQ(table->rowCount(), int(list.Lines.size())) << "one supplier: no subtotal rows";
    int64_t placed = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        const PartsLine& line = list.Lines[size_t(row)];
        EXPECT_EQ(table->item(row, 0)->text(), "Tiny Tiles");
        EXPECT_EQ(table->item(row, 2)->text(), line.Name);
        EXPECT_EQ(table->item(row, 4)->text().toLongLong(), line.Count);
        // 10 % spare, rounded up to a whole tile: 10 placed give (100 + 99) / 100 = 1 spare, 11
        // give (110 + 99) / 100 = 2.
        EXPECT_EQ(line.Order, line.Count + (line.Count * 10 + 99) / 100);
        // Packs are rounded up as well: an order of 50 is one pack, 51 takes two.
        EXPECT_EQ(table->item(row, 7)->text(), QStringLiteral("%1 x 50").arg((line.Order + 49) / 50));
        placed += line.Count;
    }
    // The rows together must account for every cell of the mosaic, so no tile used is missing from
    // the list.
    EXPECT_EQ(placed, int64_t(ws->CurrentProject().Cols) * ws->CurrentProject().Rows);
    for (const PartsLine& line : list.Lines)
        EXPECT_TRUE(QRegularExpression("^[A-Z]+$").match(line.Key).hasMatch())
            << "names without codes get the plan's keys: " << line.Key.toStdString();

    // 0 % spare, slot numbers: the order is what is placed.
    Find<QDoubleSpinBox>(window, "SpinBox_spare")->setValue(0);
    Find<QComboBox>(window, "ComboBox_ids")->setCurrentIndex(2);
    // The list is fetched again, since both choices take effect at once, without a button to apply
    // them.
    for (const PartsLine& line : window->List().Lines) {
        EXPECT_EQ(line.Order, line.Count);
        EXPECT_EQ(line.Key, QString::number(line.Id));
    }
    EXPECT_TRUE(Find<QLabel>(window, "Label_totals")->text().contains(QStringLiteral("order %1 tiles").arg(placed)));

    const QString csv = home.file("order.csv");
    // Answers in place of the user when the window asks where to save.
    window->AskCsvFile = [&] { return csv; };
    // The spy has to listen before the click, or it could miss the signal.
    QSignalSpy saved(window, &TFOrderList::csvSaved);
    Click(Find<QPushButton>(window, "Button_savecsv"));
    // wait() counts only a signal that arrives while it waits, so the save has to report after the
    // click has returned.
    ASSERT_TRUE(saved.wait(10000));
    EXPECT_TRUE(saved.first().at(0).toBool()) << saved.first().at(1).toString().toStdString();
    // The window's current choices, no spare and slot numbers, must be the ones that reach the
    // file.
    EXPECT_EQ(testsupport::readAll(csv), OrderCsv(*ws->RenderState, ws->WorkingLib, window->Choices()));

    // The Plan/Order tab opens the same window.
    window->close();
    Click(Named<QPushButton>("Button_orderlist"));
    EXPECT_TRUE(window->isVisible());
}
