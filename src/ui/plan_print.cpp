#include "ui/plan_print.h"

#include "session/session.h"
#include "ui/display_texts.h"
#include "ui/messages.h"
#include "ui/plan_exports.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace pc {

namespace {

// Draws the planned pages on the printer edge to edge, one painter unit a
// point; draw returns the number of pages drawn.
Status DrawOnPrinter(QPrinter& printer, const PdfWorkplanLayout& layout,
                     const std::function<int(QPainter&, const std::function<bool()>&)>& draw, int* pages)
{
    printer.setFullPage(true);
    printer.setPageLayout(PdfPageLayout(layout));
    // One painter unit a point, as the PDF plan is drawn. (Scaling the
    // painter instead would scale the fonts twice: their sizes in points are
    // already taken at the printer's resolution.) Pictures keep their own
    // pixels on the page.
    printer.setResolution(72);
    QPainter p;
    if (!p.begin(&printer))
        return Status::Error(DisplayText(QStringLiteral("The printer cannot be started")));
    const int drawn = draw(p, [&printer] { return printer.newPage(); });
    p.end();
    if (pages)
        *pages = drawn;
    if (drawn < layout.PageCount())
        return Status::Error(
            DisplayText(QStringLiteral("The printer stopped after %1 of %2 pages")).arg(drawn).arg(layout.PageCount()));
    return Status::Ok();
}

} // namespace

Status PrintWorkplan(QPrinter& printer, const WorkplanInputs& in, const PdfWorkplanOptions& options, int* pages)
{
    PdfWorkplanLayout layout;
    if (Status s = PlanPdfWorkplan(in, options, layout); !s)
        return s;
    return DrawOnPrinter(
        printer, layout,
        [&](QPainter& p, const std::function<bool()>& next) { return DrawWorkplanPages(p, in, layout, next); }, pages);
}

Status PrintWorkplan(QPrinter& printer, const FlowingPlanInputs& in, const PdfWorkplanOptions& options, int* pages)
{
    FlowingPdfLayout layout;
    if (Status s = PlanFlowingPdf(in, options, layout); !s)
        return s;
    return DrawOnPrinter(
        printer, layout.Pages,
        [&](QPainter& p, const std::function<bool()>& next) { return DrawFlowingPages(p, in, layout, next); },
        pages);
}

void ShowWorkplanPrintPreview(QWidget* parent, const Session& session, const PdfWorkplanOptions& options,
                              const PlanChoices& choices)
{
    const PlanSnapshot snapshot(session.workspace(), choices);
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("PrintPreviewDialog"));
    preview.setWindowTitle(DisplayText(QStringLiteral("Print Workplan")));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
        const Status s = snapshot.Flowing() ? PrintWorkplan(*target, snapshot.FlowingInputs(), options)
                                            : PrintWorkplan(*target, snapshot.Inputs(), options);
        if (!s)
            ShowFailure(&preview, preview.windowTitle(), s.message());
    });
    preview.exec();
}

} // namespace pc

namespace pc {
void PrintWorkplanFromWindow(QWidget* parent, const Session& session, int colsPerPage, int rowsPerPage)
{
    const QString title = DisplayText(QStringLiteral("Print Workplan"));
    if (!CheckMosaicForPlans(parent, session.workspace(), title))
        return;
    TPdfOptionsDialog options(parent);
    options.setWindowTitle(title);
    if (options.exec() != QDialog::Accepted)
        return;
    ShowWorkplanPrintPreview(parent, session, options.Options(colsPerPage, rowsPerPage), options.Choices());
}
} // namespace pc
