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

int PdfPages(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    EXPECT_TRUE(p.waitForFinished());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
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

    int previewed = -1;
    OnNextModal("QPrintPreviewDialog", [&previewed](QWidget* w) {
        auto* view = w->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(view, nullptr);
        view->updatePreview();
        previewed = view->pageCount();
        qobject_cast<QDialog*>(w)->reject();
    });
    ShowWorkplanPrintPreview(form.get(), *session, options, {});
    EXPECT_EQ(previewed, layout.PageCount());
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
    MakeSmallMosaic(10, 12, 12);
    EXPECT_TRUE(print->isEnabled());
}
