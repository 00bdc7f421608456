#pragma once
// Printing the plan from the program: the same pages as the PDF workplan
// (cover, parts and order list, sections with their legends), drawn on a
// printer with the plan's options, shown first in a print preview.

#include "common/status.h"
#include "outputs/flowing_plan.h"
#include "outputs/pdf_workplan.h"
#include "outputs/workplan.h"

class QPrinter;
class QWidget;

namespace pc {

class Session;

// Plans the pages for the options and draws them on the printer, edge to
// edge on the plan's paper, one painter unit a point (real-size pages keep
// their scale when printed at 100 %). pages receives the number drawn.
Status PrintWorkplan(QPrinter& printer, const WorkplanInputs& in, const PdfWorkplanOptions& options,
                     int* pages = nullptr);
// A flowing mosaic's cartoon, the same way.
Status PrintWorkplan(QPrinter& printer, const FlowingPlanInputs& in, const PdfWorkplanOptions& options,
                     int* pages = nullptr);

// The print preview of the plan of the session's mosaic, from which the user
// prints it; modal. The mosaic is copied when the preview opens.
void ShowWorkplanPrintPreview(QWidget* parent, const Session& session, const PdfWorkplanOptions& options,
                              const PlanChoices& choices);

} // namespace pc

namespace pc {
// Mosaic Project > Print...: asks for the plan's options (the PDF options,
// with cellsPerPage across and down for the fit scale), then shows the print
// preview. Nothing without a mosaic (the user is told).
void PrintWorkplanFromWindow(QWidget* parent, const Session& session, int colsPerPage = 0, int rowsPerPage = 0);
} // namespace pc
