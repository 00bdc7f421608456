// Fuzzes the project reader and what follows a project load in the desktop
// program: the load sequence (library, project file, side pictures, fast map,
// drawing of the mosaic), a click that finds the cell under the mouse, the
// repaint of that cell, the numbered drawing, the brief, the quote and the
// first workplan sheet. The input is a project file in compact form (see
// pcfuzz::ExpandProject); the project folder holds a small library made by
// the program's library builder.

#include "fuzz_support.h"

#include "engine/drawing.h"
#include "engine/pipeline.h"
#include "engine/project_file.h"
#include "engine/workspace.h"
#include "outputs/brief.h"
#include "outputs/workplan.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>

namespace {

QString g_file;
pc::Workspace* g_ws = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pcfuzz::StartApplication();
    const QString folder = pcfuzz::FixtureLibraryFolder();
    g_file = folder + QStringLiteral("/fuzz.fmp");
    g_ws = new pc::Workspace;
    g_ws->Start(folder, folder + QStringLiteral("/documents"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!pcfuzz::ExpandProject(data, size, g_file))
        std::abort();
    pc::Workspace& ws = *g_ws;
    pc::ProjectLoadReport report;
    const pc::Status loaded = pc::LoadProjectFolder(ws, g_file, &report);
    QString error = loaded.message();
    if (!loaded) {
        if (error.isEmpty() || !error.contains(g_file))
            std::abort(); // a refusal always names the file
        return 0;
    }
    const pc::TMosaicProject& project = ws.CurrentProject();
    const pc::TRenderState& state = *ws.RenderState;

    // A click in the middle of the mosaic, then a repaint of the cell found.
    const pc::TCellPos cell = pc::CellAtPoint(state, ws.MosaicPicture.width() / 2.0f,
                                              ws.MosaicPicture.height() / 2.0f);
    if (cell.Col < 0 || cell.Row < 0 || cell.Col >= pc::kMaxGridCols || cell.Row >= pc::kMaxGridRows)
        std::abort();
    pc::RepaintCell(ws, cell.Col, cell.Row, project);
    (void)pc::WriteProjectBrief(project, ws.WorkingLib);
    (void)pc::WritePackageQuote(project, ws.WorkingLib);

    // The first sheet of a workplan with the dialog's defaults.
    pc::RefreshMosaicThumbnail(ws);
    const pc::WorkplanInputs in{state, project, ws.WorkingLib, ws.PickerMap, ws.MosaicThumbnail};
    pc::TWorkplanSettings settings = pc::MakeWorkplanSettings(in, 30, 30, 12, true, true);
    pc::SheetSize max;
    if (pc::PrepareWorkplan(in, settings, max).ToError(&error)) {
        QImage sheet;
        pc::DrawSheet(in, settings, max, sheet, 0, 0);
    }

    // The numbered view the main window offers.
    pc::DrawMosaicAsID(ws, project);
    return 0;
}
