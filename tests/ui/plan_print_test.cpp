// Printing the plan: the printer gets the PDF plan's pages, the preview
// shows them all.
#include "mosaic_windows_fixture.h"
#include "session_fixtures.h"
#include "ui/plan_exports.h"
#include "ui/plan_print.h"

#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

using namespace pc;
using testsupport::MosaicWindows;
using testsupport::OnNextModal;

namespace {
class PlanPrint : public MosaicWindows {};

// Runs pdfinfo on the file and reads the number from its "Pages:" line. Returns -1 when that line
// is absent, so a failed run or an unreadable file can never equal a real page count.
int PdfPages(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, which a function returning
    // int cannot do.
    EXPECT_TRUE(p.waitForFinished());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The words of a PDF's first page with their boxes, in points.
struct PdfWord {
    QString Text;
    QRectF Box;
};
// Takes the words from pdftotext's bounding-box output. `*page` is written only if the page tag is
// found; otherwise it keeps the caller's value, so pass in an empty size and check it afterwards.
QList<PdfWord> FirstPageWords(const QString& file, QSizeF* page)
{
    QProcess p;
    // -f 1 and -l 1 limit the output to the first page; the final "-" sends it to standard output,
    // where it is read below.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), file, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished());
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\"")).match(html);
    if (size.hasMatch())
        *page = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    QList<PdfWord> words;
    // Groups 1 to 4 are the box's corners, group 5 the text. The minus sign is allowed so that a
    // word beyond the left or top edge is still listed and can fail the caller's check instead of
    // dropping out.
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" xMax=\"([\\d.-]+)\" yMax=\"([\\d.-]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}
} // namespace

TEST_F(PlanPrint, ThePrinterGetsThePlansPagesAndThePreviewShowsThemAll)
{
    MakeSmallMosaic(10, 12, 12);
    PdfWorkplanOptions options;
    options.ColsPerPage = 5;
    options.RowsPerPage = 4;
    const PlanSnapshot snapshot(*ws);
    PdfWorkplanLayout layout;
    ASSERT_TRUE(Ok(PlanPdfWorkplan(snapshot.Inputs(), options, layout)));
    // 12 columns at 5 a page need 3 pages across, 12 rows at 4 need 3 down: 9 sections, after one
    // cover and the parts pages.
    EXPECT_EQ(layout.PageCount(), 1 + layout.PartsPages + 3 * 3);

    // Printed into a file, as a printer that writes PDF does.
    const QString file = home.file(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    int pages = 0;
    ASSERT_TRUE(Ok(PrintWorkplan(printer, snapshot.Inputs(), options, &pages)));
    EXPECT_EQ(pages, layout.PageCount());
    EXPECT_EQ(PdfPages(file), layout.PageCount());
    // The texts at the sizes of the PDF plan, inside the page: a printer of
    // many dots a point takes the fonts' sizes in points too.
    QSizeF page;
    const QList<PdfWord> words = FirstPageWords(file, &page);
    // Without words the loop below would pass with nothing checked. A default QSizeF counts as
    // empty, so a page tag that was not found stops the test here too.
    ASSERT_FALSE(words.isEmpty());
    ASSERT_FALSE(page.isEmpty());
    for (const PdfWord& w : words) {
        EXPECT_TRUE(QRectF(QPointF(0, 0), page).contains(w.Box)) << w.Text.toStdString();
        // A generous limit in points: it catches text blown up by a wrong scale, not small
        // differences in font size.
        EXPECT_LT(w.Box.height(), 40) << w.Text.toStdString();
    }

    EXPECT_EQ(PrintPreviewPages(options), layout.PageCount());
}

// Help > User Guide opens the guide (F1); Print Workplan needs a mosaic.
TEST_F(PlanPrint, TheMenusOfferTheGuideAndPrintingOnceThereIsAMosaic)
{
    auto* guide = Named<QAction>("MenuItem_guide");
    auto* print = Named<QAction>("MenuItem_print");
    ASSERT_NE(guide, nullptr);
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(guide->shortcuts().contains(QKeySequence(Qt::Key_F1)));
    EXPECT_TRUE(print->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_P)));
    EXPECT_FALSE(print->isEnabled()) << "nothing to print yet";
    guide->trigger();
    auto* window = form->findChild<QWidget*>(QStringLiteral("FUserGuide"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The action fetched before the mosaic existed is checked again, so it must be enabled in
    // place.
    MakeSmallMosaic(10, 12, 12);
    EXPECT_TRUE(print->isEnabled());
}
