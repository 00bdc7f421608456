/*
 * Opens the package quote from the main window after a small mosaic is made and compares it with
 * the quote writer's own lines. Prices and tile uses come from the working library, so the test
 * changes the library and opens the window again to see the text follow.
 */
#include "mosaic_windows_fixture.h"
#include "outputs/brief.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace pc;
using testsupport::MosaicWindows;

namespace {

class PackageQuote : public MosaicWindows {
protected:
    // Goes through the real button, so the click's connection and the rebuilding of the text are
    // tested too.
    void OpenFromMainWindow() { Click(Find<QPushButton>(form.get(), "Button_rawpackage")); }
    QPlainTextEdit* QuoteText() { return Find<QPlainTextEdit>(quote, "Memo1"); }
};

} // namespace

TEST_F(PackageQuote, WindowShowsTheQuoteOfTheLastRender)
{
    MakeSmallMosaic();
    // The price must be set before the window opens, since the quote is written then.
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
    // The raw cost is for 1000 tiles, so 25 makes 0.025 a tile; 400 cells would cost $10.00.
    EXPECT_EQ(lines.value(8), QStringLiteral(" Estimate Cost of DIY Package = $%1").arg(cells * 0.025, 0, 'f', 2));
    EXPECT_TRUE(lines.contains(QStringLiteral(" Tile Count List ")));
    int listed = 0;
    for (int i = 0; i < ws->WorkingLib.TileCount; ++i) {
        const int32_t n = ws->WorkingLib.Tiles[i].UseCount;
        const QString line = QStringLiteral("  tiny-%1  = %2").arg(i).arg(n);
        // Whole lines are compared, and a tile with no use must have no line at all.
        EXPECT_EQ(lines.contains(line), n > 0) << line.toStdString();
        listed += n > 0;
    }
    // Without this the loop would also pass if no tile had been used.
    EXPECT_GT(listed, 0);
    EXPECT_TRUE(QuoteText()->isReadOnly());

    struct Case { const char* name; const char* text; };
    const Case captions[] = {{"Label1", "Order Details"}, {"Label2", "Contact Name"}, {"Label4", "Email"},
                             {"Label3", "Country"}, {"Label5", "Short message to Varnholt"}};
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
    ws->WorkingLib.Header.CostRaw = 0;
    OpenFromMainWindow();
    EXPECT_EQ(email->text(), QStringLiteral("me@example.org"));
    EXPECT_EQ(QuoteText()->toPlainText().split(QLatin1Char('\n')).value(8), QStringLiteral(" No price info "));
}
