#pragma once
// Saving plans from the windows (the PDF workplan, the spreadsheet): the PDF
// options dialog, the file dialog, and the run itself, which works on a
// worker thread over a copy of the mosaic, so the windows stay responsive
// and painting a cell meanwhile cannot change a half-written file. A
// flowing mosaic's plans are made from a copy of its laid tiles the same way.

#include "engine/flowing_mosaic.h"
#include "engine/workspace.h"
#include "outputs/flowing_plan.h"
#include "outputs/pdf_workplan.h"
#include "outputs/workplan.h"
#include "session/session.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QWidget;

namespace pc {

// A copy of what plans read: the grid (or the flowing mosaic's laid tiles),
// the project, the working library, its picker map and the mosaic
// thumbnail, taken on the window thread.
class PlanSnapshot {
public:
    // choices: what the plan is made with; its parts are the workspace's own,
    // copied with the rest.
    explicit PlanSnapshot(const Workspace& ws, const PlanChoices& choices = {});
    WorkplanInputs Inputs() const;
    // The flowing mosaic copied; null for a grid.
    const FlowingMosaic* Flowing() const { return flowing_.get(); }
    // The inputs of the flowing plans; only with Flowing().
    FlowingPlanInputs FlowingInputs() const;
    // The parts list of the mosaic, counting its cells or its laid tiles.
    PartsList Parts() const;

private:
    std::shared_ptr<const FlowingMosaic> flowing_;
    LibraryParts parts_;
    PlanChoices choices_;
    std::unique_ptr<TRenderState> state_;
    std::unique_ptr<TTileLib> lib_;
    QImage pickerMap_;
    QImage thumbnail_;
};

// The choices of a PDF workplan: paper, orientation, scale and mirror; it
// offers the choices accepted last.
class TPdfOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPdfOptionsDialog(QWidget* parent = nullptr);
    // The options with the fit scale's cells per page.
    PdfWorkplanOptions Options(int colsPerPage, int rowsPerPage) const;
    // What the plan prints for a tile, the spare of its order list, symbols.
    PlanChoices Choices() const;

private:
    QComboBox* ComboBox_ids = nullptr;
    QDoubleSpinBox* SpinBox_spare = nullptr;
    QCheckBox* CheckBox_symbols = nullptr;
    QComboBox* ComboBox_paper = nullptr;
    QCheckBox* CheckBox_landscape = nullptr;
    QCheckBox* CheckBox_realsize = nullptr;
    QCheckBox* CheckBox_mirror = nullptr;
};

// False (after telling the user) while no mosaic has been made or loaded.
bool CheckMosaicForPlans(QWidget* parent, const Workspace& ws, const QString& title);

// The tiles laid of a flowing mosaic, which the brief and the quote count
// instead of the grid's cells; none for a grid.
std::optional<int64_t> LaidTileCount(const Workspace& ws);

// The workbook of the snapshot's mosaic: the grid's, or a flowing mosaic's
// with its Tiles sheet.
Status WritePlanSpreadsheet(const QString& fileName, const PlanSnapshot& snapshot);

// A file name from a save dialog (non-native, with the given object name),
// ending in the suffix; empty when the user cancels.
QString AskPlanFileName(QWidget* parent, const char* objectName, const QString& caption, const QString& folder,
                        const QString& filter, const QString& suffix);

// The work of a plan export, run on a worker thread; progress texts may be
// sent from there.
using PlanJob = std::function<Status(const WorkplanInputs& in, const std::function<void(const QString&)>& progress)>;
// A job that reads the whole snapshot (a flowing mosaic's plans).
using SnapshotJob =
    std::function<Status(const PlanSnapshot& snapshot, const std::function<void(const QString&)>& progress)>;

// Copies the mosaic, disables the busy widgets and runs the job through the
// session (refused while another operation runs; Cancel stops it at its next
// progress text); back on the window thread it enables them again and calls
// done with the result. progress receives the job's texts on the window thread.
void StartPlanExport(Session& session, const QList<QWidget*>& busy, PlanJob job,
                     std::function<void(const QString&)> progress,
                     std::function<void(bool ok, const QString& error)> done, const PlanChoices& choices = {});
void StartPlanExport(Session& session, const QList<QWidget*>& busy, SnapshotJob job,
                     std::function<void(const QString&)> progress,
                     std::function<void(bool ok, const QString& error)> done, const PlanChoices& choices = {});

} // namespace pc
