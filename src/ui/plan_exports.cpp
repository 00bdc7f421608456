/*
 * Takes a mosaic from the workspace to a plan. A dialog collects the options and keeps the
 * accepted ones for the next time. A snapshot copies the workspace, and StartPlanExport runs a job
 * on that copy through the session. The session's progress and finished signals are turned back
 * into the caller's callbacks, and the busy widgets are enabled again at the end. Grids and
 * flowing mosaics share this path and part only where inputs, parts list or workbook are made.
 */
#include "ui/plan_exports.h"

#include "outputs/spreadsheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <iterator>
#include <optional>
#include <cstring>

namespace pc {

// The initializer list only allocates the render state and the library; the body fills them. A
// flowing mosaic gets its own copy, and for a grid flowing_ stays null, which the other methods
// test to tell the two kinds apart.
PlanSnapshot::PlanSnapshot(const Workspace& ws, const PlanChoices& choices)
    : flowing_(ws.Flowing ? std::make_shared<const FlowingMosaic>(*ws.Flowing) : nullptr), parts_(ws.WorkingParts),
      choices_(choices), state_(new TRenderState), lib_(std::make_unique<TTileLib>()), pickerMap_(ws.PickerMap),
      thumbnail_(ws.MosaicThumbnail)
{
    // Both structs are copied byte for byte, without their copy constructors. They must therefore
    // hold plain data: a member owning memory would be shared with the workspace and released
    // twice.
    std::memcpy(static_cast<void*>(state_.get()), ws.RenderState.get(), sizeof(TRenderState));
    std::memcpy(static_cast<void*>(lib_.get()), &ws.WorkingLib, sizeof(TTileLib));
}

WorkplanInputs PlanSnapshot::Inputs() const
{
    PlanChoices choices = choices_;
    // The pointer goes to the snapshot's own parts, replacing whatever the caller's choices
    // pointed at. The returned inputs are thus usable only while this snapshot lives.
    choices.Parts = &parts_;
    return WorkplanInputs{*state_, state_->CurrentProject, *lib_, pickerMap_, thumbnail_, choices};
}

FlowingPlanInputs PlanSnapshot::FlowingInputs() const
{
    PlanChoices choices = choices_;
    choices.Parts = &parts_;
    // Dereferences flowing_, which is null for a grid, so callers test Flowing() first.
    return FlowingPlanInputs{*flowing_, state_->CurrentProject, *lib_, pickerMap_, thumbnail_, choices};
}

PartsList PlanSnapshot::Parts() const
{
    PlanChoices choices = choices_;
    choices.Parts = &parts_;
    return flowing_ ? MakeFlowingPartsList(*flowing_, *lib_, choices) : MakePartsList(*state_, *lib_, choices);
}

namespace {
// The choices made last, offered again while the program runs.
PdfWorkplanOptions& LastPdfOptions()
{
    static PdfWorkplanOptions options;
    return options;
}
PlanChoices& LastPlanChoices()
{
    static PlanChoices choices;
    return choices;
}
// The entries of "Tiles named by", in this order.
const std::optional<IdStyle> kIdChoices[] = {std::nullopt, IdStyle::Key, IdStyle::Slot};
} // namespace

TPdfOptionsDialog::TPdfOptionsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PdfOptionsDialog"));
    setWindowTitle(QStringLiteral("Save PDF"));
    auto* form = new QFormLayout(this);
    ComboBox_paper = new QComboBox(this);
    ComboBox_paper->setObjectName(QStringLiteral("ComboBox_paper"));
    ComboBox_paper->addItems(PaperNames());
    form->addRow(QStringLiteral("Paper"), ComboBox_paper);
    CheckBox_landscape = new QCheckBox(QStringLiteral("Landscape"), this);
    CheckBox_landscape->setObjectName(QStringLiteral("CheckBox_landscape"));
    form->addRow(CheckBox_landscape);
    CheckBox_realsize = new QCheckBox(QStringLiteral("Real size (print at 100 %)"), this);
    CheckBox_realsize->setObjectName(QStringLiteral("CheckBox_realsize"));
    CheckBox_realsize->setToolTip(
        QStringLiteral("Every cell at its real size; otherwise the workplan's cells per page, fitted to the paper"));
    form->addRow(CheckBox_realsize);
    CheckBox_mirror = new QCheckBox(QStringLiteral("Mirror (indirect method)"), this);
    CheckBox_mirror->setObjectName(QStringLiteral("CheckBox_mirror"));
    CheckBox_mirror->setToolTip(QStringLiteral("Left and right reversed, for tiles glued face down on paper"));
    form->addRow(CheckBox_mirror);
    ComboBox_ids = new QComboBox(this);
    ComboBox_ids->setObjectName(QStringLiteral("ComboBox_ids"));
    // The position of an entry is its index in kIdChoices, so a new entry or another order must be
    // made in both places.
    ComboBox_ids->addItems({QStringLiteral("Supplier codes, else keys"), QStringLiteral("Keys of the plan (A, B, ...)"),
                            QStringLiteral("Slot numbers")});
    ComboBox_ids->setToolTip(QStringLiteral("What every cell and list shows for a tile"));
    form->addRow(QStringLiteral("Tiles named by"), ComboBox_ids);
    CheckBox_symbols = new QCheckBox(QStringLiteral("Symbols beside the tiles' keys"), this);
    CheckBox_symbols->setObjectName(QStringLiteral("CheckBox_symbols"));
    CheckBox_symbols->setToolTip(QStringLiteral("For black-and-white printers and colour-blind makers"));
    form->addRow(CheckBox_symbols);
    SpinBox_spare = new QDoubleSpinBox(this);
    SpinBox_spare->setObjectName(QStringLiteral("SpinBox_spare"));
    // Range and decimals are set before the remembered value is put in below, because setValue
    // clamps and rounds to what is set at that moment.
    SpinBox_spare->setRange(0, kMaxSparePercent);
    SpinBox_spare->setDecimals(1);
    SpinBox_spare->setSuffix(QStringLiteral(" %"));
    SpinBox_spare->setToolTip(QStringLiteral("Tiles ordered on top of those placed, for breakage and cutting"));
    form->addRow(QStringLiteral("Spare in the order list"), SpinBox_spare);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const PdfWorkplanOptions& last = LastPdfOptions();
    ComboBox_paper->setCurrentText(PaperName(last.Paper));
    CheckBox_landscape->setChecked(last.Landscape);
    CheckBox_realsize->setChecked(last.RealSize);
    CheckBox_mirror->setChecked(last.Mirror);
    const PlanChoices& plan = LastPlanChoices();
    // Finds the entry for the remembered style: IdStyle::Slot, for example, selects index 2. A
    // style missing from the table leaves the first entry selected.
    for (int i = 0; i < int(std::size(kIdChoices)); ++i)
        if (kIdChoices[i] == plan.Ids)
            ComboBox_ids->setCurrentIndex(i);
    CheckBox_symbols->setChecked(plan.Symbols);
    SpinBox_spare->setValue(plan.SparePercent);
    // Runs on OK only, so Cancel leaves the remembered choices as they were. The cells per page
    // are stored as zeros because they come from the caller of Options, and the constructor reads
    // only paper, orientation, scale and mirror back.
    connect(this, &QDialog::accepted, this, [this] {
        LastPdfOptions() = Options(0, 0);
        LastPlanChoices() = Choices();
    });
}

PdfWorkplanOptions TPdfOptionsDialog::Options(int colsPerPage, int rowsPerPage) const
{
    PdfWorkplanOptions o;
    PaperFromName(ComboBox_paper->currentText(), o.Paper);
    o.Landscape = CheckBox_landscape->isChecked();
    o.RealSize = CheckBox_realsize->isChecked();
    o.Mirror = CheckBox_mirror->isChecked();
    o.ColsPerPage = colsPerPage;
    o.RowsPerPage = rowsPerPage;
    return o;
}

PlanChoices TPdfOptionsDialog::Choices() const
{
    PlanChoices c;
    // An empty selection has index -1, which the clamp turns into 0, the first entry. Parts is not
    // set here; the snapshot fills it in.
    c.Ids = kIdChoices[std::clamp(ComboBox_ids->currentIndex(), 0, int(std::size(kIdChoices)) - 1)];
    c.Symbols = CheckBox_symbols->isChecked();
    c.SparePercent = SpinBox_spare->value();
    return c;
}

bool CheckMosaicForPlans(QWidget* parent, const Workspace& ws, const QString& title)
{
    // A flowing mosaic counts as a mosaic even when the grid's MosaicReady is 0.
    if (ws.RenderState->MosaicReady != 0 || ws.Flowing)
        return true;
    QMessageBox::information(parent, title,
                             QStringLiteral("There is no mosaic yet: make one or load a project first."));
    return false;
}

std::optional<int64_t> LaidTileCount(const Workspace& ws)
{
    if (!ws.Flowing)
        return std::nullopt;
    // A flowing mosaic without tiles gives 0, which callers can tell from the empty result of a
    // grid.
    return int64_t(ws.Flowing->Layout.Tiles.size());
}

Status WritePlanSpreadsheet(const QString& fileName, const PlanSnapshot& snapshot)
{
    // The temporary inputs last until the end of the full expression, so Lib is valid throughout
    // the call.
    if (const FlowingMosaic* flowing = snapshot.Flowing())
        return WriteFlowingSpreadsheet(fileName, *flowing, snapshot.FlowingInputs().Lib, snapshot.Parts());
    const WorkplanInputs in = snapshot.Inputs();
    return WriteSpreadsheet(fileName, in.State, in.Lib, in.Choices);
}

QString AskPlanFileName(QWidget* parent, const char* objectName, const QString& caption, const QString& folder,
                        const QString& filter, const QString& suffix)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setObjectName(QLatin1String(objectName));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt adds the suffix only to a name that has none: with "pdf", "plan" becomes "plan.pdf",
    // while "plan.txt" stays as typed.
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void StartPlanExport(Session& session, const QList<QWidget*>& busy, PlanJob job,
                     std::function<void(const QString&)> progress,
                     std::function<void(bool ok, const QString& error)> done, const PlanChoices& choices)
{
    // Wraps the job so that it fits the snapshot overload, which does the actual work. The inputs
    // are built on the worker, from the snapshot that stays alive during the call.
    auto onInputs = [job](const PlanSnapshot& snapshot, const std::function<void(const QString&)>& texts) {
        return job(snapshot.Inputs(), texts);
    };
    StartPlanExport(session, busy, SnapshotJob(onInputs), std::move(progress), std::move(done), choices);
}

void StartPlanExport(Session& session, const QList<QWidget*>& busy, SnapshotJob job,
                     std::function<void(const QString&)> progress,
                     std::function<void(bool ok, const QString& error)> done, const PlanChoices& choices)
{
    // The copy is made here, before the worker starts. The job shares its ownership, so the
    // snapshot outlives this function for as long as the job needs it.
    auto snapshot = std::make_shared<const PlanSnapshot>(session.workspace(), choices);
    // The worker owns nothing of the windows: it reads only its copy.
    const Status started = session.Start(Operation::PlanExport, [snapshot, job](ProgressSink& sink) {
        // The sink is held by reference, so a job must not keep the text callback after it
        // returns.
        return job(*snapshot, [&sink](const QString& text) { sink.ProgressText(text); });
    });
    // On a refusal done is called before this function returns, and no widget has been disabled
    // yet.
    if (!started) {
        if (done)
            done(false, started.message());
        return;
    }
    // A window may be closed during the export; QPointer then turns null and the widget is skipped
    // at the end. The list itself must hold no null widgets, and each surviving one ends up
    // enabled, whatever its state was before.
    QList<QPointer<QWidget>> disabled;
    for (QWidget* w : busy) {
        w->setEnabled(false);
        disabled.append(w);
    }
    // Without a progress callback this stays a default connection, and disconnecting it later does
    // nothing.
    auto texts = std::make_shared<QMetaObject::Connection>();
    if (progress)
        *texts = QObject::connect(&session, &Session::progressChanged, &session, [progress](const QString& text, double) {
            // Only null texts are dropped; an empty but non-null text is passed on.
            if (!text.isNull())
                progress(text);
        });
    // The handler has to disconnect itself, but its connection is known only once connect has
    // returned. The shared pointer lets the lambda see the value assigned afterwards.
    auto end = std::make_shared<QMetaObject::Connection>();
    *end = QObject::connect(&session, &Session::finished, &session,
                            [texts, end, disabled, done](Operation op, const Status& status) {
                                // The session reports other operations through the same signal;
                                // those leave the handler connected and waiting.
                                if (op != Operation::PlanExport)
                                    return;
                                // Both connections are dropped before done is called. Left in
                                // place, they would fire again at the next export, with this one's
                                // callbacks.
                                QObject::disconnect(*texts);
                                QObject::disconnect(*end);
                                for (const QPointer<QWidget>& w : disabled)
                                    if (w)
                                        w->setEnabled(true);
                                // A cancelled export enables the widgets but does not call done,
                                // so callers cannot rely on done for cleaning up.
                                if (done && !status.cancelled())
                                    done(status.ok(), status.message());
                            });
}

} // namespace pc
