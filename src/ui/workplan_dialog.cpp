/*
 * Shows how many sheets the current mosaic needs and writes them as pictures into a folder or as
 * one PDF. A change of the page boxes recomputes the labels; the buttons ask for a target and hand
 * the work to the session, whose busy state disables both of them. The labels and the picture
 * sheets look at session_.LastFlowingMosaic() first, because a flowing mosaic is planned and drawn
 * by other functions than a grid. Widget values are read on the window thread before a run starts,
 * and its end is announced by sheetsFinished or pdfFinished, also when the start was refused in
 * the case of the sheets.
 */
#include "ui/workplan_dialog.h"

#include "common/file_io.h"
#include "common/format.h"
#include "tilelib/tilelib.h"
#include "ui/display_texts.h"
#include "ui/picture_view.h"
#include "ui/plan_exports.h"
#include "ui/messages.h"
#include "ui/accessible_names.h"
#include "ui/window_placement.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <algorithm>
#include <memory>

namespace pc {

namespace {

// Returns the control with its own type, so the call can wrap Placed() inside an assignment. The
// key is read as Latin-1; a text with other characters, such as the ellipsis of "Save PDF…", has
// to go to SetKeyText as a QString.
template <typename T>
T* WithKey(T* control, const char* key)
{
    SetKeyText(control, QString::fromLatin1(key));
    return control;
}

// "7x5=35 Sheets" in the language of the windows; spaced out before a
// mosaic is made ("2 x 2 = 4 Sheets").
QString SheetCountText(int cols, int rows, bool spaced)
{
    // The two texts are filled in separately because both use %1. With 7 and 5, "7x5=" is joined
    // to the translated "35 Sheets"; the factor is widened first so that the product cannot
    // overflow an int.
    const QString product = spaced ? QStringLiteral("%1 x %2 = ") : QStringLiteral("%1x%2=");
    return product.arg(cols).arg(rows) + DisplayText(QStringLiteral("%1 Sheets")).arg(int64_t(cols) * rows);
}

// The range is set before the value because setValue clamps to the range in force. 100 is the
// upper limit of each box made here.
QSpinBox* WholeNumberBox(QWidget* parent, const char* name, int y, int minimum, int value)
{
    auto* box = Placed<QSpinBox>(parent, name, QRect(8, y, 168, 24));
    box->setRange(minimum, 100);
    box->setValue(value);
    return box;
}

} // namespace

TFWPS::TFWPS(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Tool), session_(session), ws_(session.workspace())
{
    setObjectName(QStringLiteral("FWPS"));
    setWindowTitle(DesignCaption());
    setFixedSize(kClientWidth, kClientHeight);
    FitToScreenOnShow(this);
    NameControlsOnShow(this);
    // The count texts are put together from translated words and numbers, so they have to be built
    // again in the new language.
    OnDisplayLanguageChanged(this, [this] { RefreshSheetInfo(); });

    auto* panel = Placed<QWidget>(this, "Layout_wpsoptions", QRect(0, 0, kPanelWidth, kClientHeight));

    auto* sizeInfo = WithKey(Placed<QGroupBox>(panel, "GroupBox1", QRect(8, 8, 184, 64)), "Mosiac Size Info");
    Label_Mosaicsize = WithKey(Placed<QLabel>(sizeInfo, "Label_Mosaicsize", QRect(8, 22, 170, 17)), "MS");
    Label_tilecount = WithKey(Placed<QLabel>(sizeInfo, "Label_tilecount", QRect(8, 40, 170, 17)), "TC");

    auto* pageOption = WithKey(Placed<QGroupBox>(panel, "GroupBox2", QRect(8, 80, 184, 168)), "Page Option");
    WithKey(Placed<QLabel>(pageOption, "Label9", QRect(8, 20, 170, 17)), "WP_Horz Tile Count ( Col )");
    // Pages smaller than these would divide by zero in the sheet layout,
    // so the boxes do not offer them.
    sbox_shcc = WholeNumberBox(pageOption, "sbox_shcc", 38, kMinColsPerSheet, 30);
    WithKey(Placed<QLabel>(pageOption, "Label10", QRect(8, 66, 170, 17)), "WP_Vert Tile Count ( Row )");
    sbox_svcc = WholeNumberBox(pageOption, "sbox_svcc", 84, kMinRowsPerSheet, 30);
    Label_sheetcount =
        Placed<QLabel>(pageOption, "Label_sheetcount", QRect(8, 114, 170, 17));
    SetKeyText(Label_sheetcount, SheetCountText(2, 2, true));
    CheckBox_Extendcontent =
        WithKey(Placed<QCheckBox>(pageOption, "CheckBox_Extendcontent", QRect(8, 138, 170, 22)), "Extra Info");
    CheckBox_Extendcontent->setChecked(true);

    auto* cellOption = WithKey(Placed<QGroupBox>(panel, "GroupBox3", QRect(8, 256, 184, 100)), "Cell Option");
    WithKey(Placed<QLabel>(cellOption, "Label2", QRect(8, 20, 170, 17)), "Text Size");
    SpinBox_fontsize = WholeNumberBox(cellOption, "SpinBox_fontsize", 38, 0, 12);
    CheckBox_fillcolor =
        WithKey(Placed<QCheckBox>(cellOption, "CheckBox_fillcolor", QRect(8, 68, 170, 22)), "Fill cell with color");
    CheckBox_fillcolor->setChecked(true);

    Button_create = WithKey(Placed<QPushButton>(panel, "Button1", QRect(8, 368, 184, 33)), "Create Workplan");
    Label_prog = WithKey(Placed<QLabel>(panel, "Label_prog", QRect(8, 410, 184, 17)), "Prog");
    Button_savepdf = Placed<QPushButton>(panel, "Button_savepdf", QRect(8, 436, 184, 33));
    // Neither run may start while any operation of the session runs.
    connect(&session_, &Session::busyChanged, this, [this](bool busy) {
        Button_create->setEnabled(!busy);
        Button_savepdf->setEnabled(!busy);
    });
    SetKeyText(Button_savepdf, QStringLiteral("Save PDF…"));

    Image_wps = new TPictureView(TPictureView::Mode::Fit, this);
    Image_wps->setAccessibleName(QStringLiteral("Workplan page preview"));
    Image_wps->setObjectName(QStringLiteral("Image_wps"));
    Image_wps->setGeometry(kPanelWidth, 0, kClientWidth - kPanelWidth, kClientHeight);

    // Connected after the boxes have their start values: setValue in WholeNumberBox would
    // otherwise run RefreshSheetInfo before the labels it writes to exist.
    connect(sbox_shcc, &QSpinBox::valueChanged, this, &TFWPS::RefreshSheetInfo);
    connect(sbox_svcc, &QSpinBox::valueChanged, this, &TFWPS::RefreshSheetInfo);
    connect(Button_create, &QPushButton::clicked, this, &TFWPS::CreateWorkplan);
    connect(Button_savepdf, &QPushButton::clicked, this, &TFWPS::SavePdfClick);
    // A replaceable hook that SavePdfClick asks when the plan has warnings. Cancel is the default
    // button, so pressing Enter does not save; only an explicit Save gives true.
    AskToSaveDespite = [this](const QString& warning) {
        return QMessageBox::warning(this, DesignCaption(), warning + QStringLiteral("\n\nSave the PDF anyway?"),
                                    QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Save;
    };
}

// Dereferences RenderState, so the workspace must have one even before a mosaic is made. The
// Choices keep their defaults here; SavePdfClick sets them on its own object.
WorkplanInputs TFWPS::Inputs() const
{
    return WorkplanInputs{*ws_.RenderState, ws_.CurrentProject(), ws_.WorkingLib, ws_.PickerMap,
                          ws_.MosaicThumbnail};
}

// Besides the values of the controls, the result holds the derived SheetCols and SheetRows.
// RefreshSheetInfo shows these and GenerateSheets starts its run with the same settings, so the
// label and the run agree.
TWorkplanSettings TFWPS::CurrentSettings() const
{
    return MakeWorkplanSettings(Inputs(), sbox_shcc->value(), sbox_svcc->value(), SpinBox_fontsize->value(),
                                CheckBox_fillcolor->isChecked(), CheckBox_Extendcontent->isChecked());
}

// The page boxes count tile pitches here instead of grid columns and rows. The two check boxes
// have no part in these settings.
FlowingSheetSettings TFWPS::CurrentFlowingSettings() const
{
    FlowingSheetSettings s;
    s.PitchesAcross = sbox_shcc->value();
    s.PitchesDown = sbox_svcc->value();
    s.FontSize = SpinBox_fontsize->value();
    // About 48 pixels across a tile, as the cells of the grid's sheets.
    if (const FlowingMosaic* flowing = session_.LastFlowingMosaic()) {
        const FlowingLayoutSettings& f = flowing->Layout.Settings;
        // The shorter side of the tile gets 48 pixels: a tile of 3 x 2 units gives 48 / 2 = 24
        // pixels per unit and is drawn 72 x 48. The floor of 0.01 prevents a division by zero and
        // limits the scale to 4800.
        s.PixelsPerUnit = 48 / std::max(0.01, std::min(f.TileWidth, f.TileHeight));
    }
    return s;
}

// The flowing case is tested before MosaicReady and returns, so the grid's column and row figures
// are never shown for a flowing mosaic.
void TFWPS::RefreshSheetInfo()
{
    if (const FlowingMosaic* flowing = session_.LastFlowingMosaic()) {
        RefreshFlowingSheetInfo(*flowing);
        return;
    }
    // Without a mosaic only the sheet count goes back to its placeholder; the size and tile count
    // labels keep the text they have.
    if (ws_.RenderState->MosaicReady == 0) {
        SetKeyText(Label_sheetcount, SheetCountText(2, 2, true));
        return;
    }
    const TWorkplanSettings s = CurrentSettings();
    ShowMosaicSize();
    const TRenderState& state = *ws_.RenderState;
    // The inner text is complete before it becomes the single argument of the outer one: 40
    // columns and 30 rows give "40x30=1200", then "Count 40x30=1200".
    SetKeyText(Label_tilecount, DisplayText(QStringLiteral("Count %1")).arg(QStringLiteral("%1x%2=%3")
                                                                                .arg(state.GridCols)
                                                                                .arg(state.GridRows)
                                                                                .arg(int64_t(state.GridCols) * state.GridRows)));
    SetKeyText(Label_sheetcount, SheetCountText(s.SheetCols, s.SheetRows, false));
}

void TFWPS::ShowMosaicSize()
{
    // The words of the sheet files' texts, in the language of the windows.
    const TMosaicProject p = ws_.CurrentProject();
    SetKeyText(Label_Mosaicsize, DisplayText(QStringLiteral("Size %1x%2%3"))
                                     .arg(DisplayDecimals(FormatFixed2(p.RealWidth)),
                                          DisplayDecimals(FormatFixed2(p.RealHeight)), SizeUnitName(p.SizeUnit)));
}

// The sheet count has no simple formula here, so the sheets are planned in full just to read Cols
// and Rows. This happens again at each change of a page box.
void TFWPS::RefreshFlowingSheetInfo(const FlowingMosaic& flowing)
{
    ShowMosaicSize();
    SetKeyText(Label_tilecount, DisplayText(QStringLiteral("Count %1"))
                                    .arg(DisplayText(QStringLiteral("%1 tiles laid")).arg(flowing.Layout.Tiles.size())));
    const FlowingPlanInputs in{flowing, ws_.CurrentProject(), ws_.WorkingLib, ws_.PickerMap, ws_.MosaicThumbnail};
    FlowingSheetPlan plan;
    // A failed plan is replaced by a fresh one, so nothing the call may have left in it reaches
    // the label. The failure is not reported, as this runs while the user is still changing the
    // boxes.
    if (!PlanFlowingSheets(in, CurrentFlowingSettings(), plan).ok())
        plan = FlowingSheetPlan();
    SetKeyText(Label_sheetcount, SheetCountText(plan.Cols, plan.Rows, false));
}

void TFWPS::CreateWorkplan()
{
    QFileDialog chooser(this, FolderDialogTitle(), ws_.Folders.ProjectFolder);
    chooser.setObjectName(QStringLiteral("Dialog_workplanfolder"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty()) {
        // "Done!" once the sheets are written; a failure was told instead.
        connect(
            this, &TFWPS::sheetsFinished, this,
            [this](bool ok) {
                if (ok)
                    SayDone();
            },
            Qt::SingleShotConnection);
        // Must come after the connection above: when the run cannot start, sheetsFinished is
        // emitted before this call returns. A connection made later would miss it and stay waiting
        // for the next run.
        GenerateSheets(chooser.selectedFiles().first());
        return;
    }
    SayDone();
}

void TFWPS::SayDone()
{
    QMessageBox done(QMessageBox::NoIcon, DesignCaption(), DisplayText(QStringLiteral("Done!")), QMessageBox::Ok, this);
    done.setObjectName(QStringLiteral("MessageBox_done"));
    done.exec();
}

void TFWPS::GenerateSheets(const QString& folder)
{
    if (session_.LastFlowingMosaic()) {
        GenerateFlowingSheets(folder);
        return;
    }
    // The sheets are drawn and written on the session's worker; every
    // written sheet is shown here as it arrives.
    const QMetaObject::Connection shown =
        connect(&session_, &Session::sheetWritten, this, [this](int n, int total, const QImage& sheet) {
            Image_wps->SetPicture(sheet);
            SetKeyText(Label_prog, DisplayText(QStringLiteral("Current %1 / Total %2")).arg(n).arg(total));
        });
    // Ends the run on both paths, called directly when the start is refused and by the session
    // otherwise, so each call gives one sheetsFinished. Without the disconnect, the next run would
    // show every sheet twice.
    const auto written = [this, shown](const Status& s) {
        disconnect(shown);
        ShowFailure(this, DesignCaption(), s);
        emit sheetsFinished(s.ok(), s.message());
    };
    if (const Status started = session_.StartWorkplanSheets(CurrentSettings(), folder); !started) {
        written(started);
        return;
    }
    session_.WhenFinished(this, written);
}

// Gives no progress for single sheets: the sink is ignored and Label_prog keeps its text until
// something else writes to it.
void TFWPS::GenerateFlowingSheets(const QString& folder)
{
    // Drawn from a copy of the laid tiles on the session's worker, written
    // as one set as the grid's sheets are; the cover map is shown at the end.
    auto snapshot = std::make_shared<const PlanSnapshot>(ws_);
    const FlowingSheetSettings settings = CurrentFlowingSettings();
    const auto written = [this, folder](const Status& s) {
        // The cover map is read back from the folder just written, so it can be shown only after
        // success.
        if (s.ok())
            Image_wps->SetPicture(QImage(JoinPath(folder, CoverMapFileName())));
        ShowFailure(this, DesignCaption(), s);
        emit sheetsFinished(s.ok(), s.message());
    };
    // The job shares ownership of the snapshot, which therefore lives until the worker is done
    // with it, even though this function has long returned.
    const Status started = session_.Start(Operation::WorkplanSheets, [snapshot, settings, folder](ProgressSink&) {
        return SaveFlowingSheets(snapshot->FlowingInputs(), settings, folder);
    });
    if (!started) {
        written(started);
        return;
    }
    session_.WhenFinished(this, written);
}

// Leaving at any question before SavePdfTo starts no run and emits no pdfFinished.
void TFWPS::SavePdfClick()
{
    if (!CheckMosaicForPlans(this, ws_, DesignCaption()))
        return;
    TPdfOptionsDialog options(this);
    if (options.exec() != QDialog::Accepted)
        return;
    // The page size in tiles comes from this window's boxes; the other PDF options come from the
    // dialog.
    const PdfWorkplanOptions pdf = options.Options(sbox_shcc->value(), sbox_svcc->value());
    const PlanChoices choices = options.Choices();
    {
        // Planned here, as it will be written, to warn before the file is asked for.
        WorkplanInputs in = Inputs();
        in.Choices = choices;
        // Points into the live workspace, which is enough for planning at once on this thread. It
        // is set only on the local inputs; the choices passed to SavePdfTo stay as the dialog gave
        // them.
        in.Choices.Parts = &ws_.WorkingParts;
        PdfWorkplanLayout layout;
        bool planned = false;
        if (const FlowingMosaic* flowing = session_.LastFlowingMosaic()) {
            FlowingPdfLayout cartoon;
            const FlowingPlanInputs cartoonIn{*flowing, in.Project, in.Lib, in.PickerMap, in.Thumbnail, in.Choices};
            planned = PlanFlowingPdf(cartoonIn, pdf, cartoon).ok();
            layout = cartoon.Pages;
        } else {
            planned = PlanPdfWorkplan(in, pdf, layout).ok();
        }
        // All warnings go into one question, one per line. A plan that fails asks nothing here; an
        // error of the run itself arrives through pdfFinished.
        if (planned && !layout.Warnings.isEmpty() && AskToSaveDespite &&
            !AskToSaveDespite(layout.Warnings.join(QLatin1Char('\n'))))
            return;
    }
    const QString file = AskPlanFileName(this, "Dialog_savepdf", DisplayText(QStringLiteral("Save PDF")), ws_.Folders.ProjectFolder,
                                         DisplayText(QStringLiteral("PDF (*.pdf)")), QStringLiteral("pdf"));
    if (file.isEmpty())
        return;
    connect(
        this, &TFWPS::pdfFinished, this,
        [this](bool ok, const QString& message) {
            if (!ok)
                ShowFailure(this, DesignCaption(), message);
        },
        Qt::SingleShotConnection);
    // The single-shot connection above reports a failure once for this click. Code that calls
    // SavePdfTo directly gets no message box, only the signal.
    SavePdfTo(file, pdf, choices);
}

void TFWPS::SavePdfTo(const QString& fileName, const PdfWorkplanOptions& options, const PlanChoices& choices)
{
    // The words are looked up here, on the window thread; the worker only fills in the numbers.
    const QString pageText = DisplayText(QStringLiteral("PDF page %1 / %2"));
    // Captures by value, because the job runs after this function has returned. The inner page
    // callback may hold references, since it is used only during the job's own call.
    auto job = [fileName, options, pageText](const PlanSnapshot& snapshot,
                                             const std::function<void(const QString&)>& progress) {
        const PdfPageFn onPage = [&progress, &pageText](int done, int total) {
            progress(pageText.arg(done).arg(total));
            return true;
        };
        // The snapshot decides between flowing and grid, not the session, so the choice fits the
        // data being written.
        if (snapshot.Flowing())
            return SaveFlowingPdf(fileName, snapshot.FlowingInputs(), options, onPage);
        return SavePdfWorkplan(fileName, snapshot.Inputs(), options, onPage);
    };
    auto shown = [this](const QString& text) { SetKeyText(Label_prog, text); };
    auto done = [this, fileName](bool ok, const QString& error) {
        SetKeyText(Label_prog, ok ? DisplayText(QStringLiteral("Saved %1")).arg(QFileInfo(fileName).fileName()) : QString());
        // The second argument has two meanings: the full file name after success, the error text
        // after a failure. The label shows only the name without its folder, and is emptied on
        // failure.
        emit pdfFinished(ok, ok ? fileName : error);
    };
    StartPlanExport(session_, {Button_create, Button_savepdf}, job, shown, done, choices);
}

void TFWPS::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Centring then would move a window the user has placed; showing it from the program
    // centres it again.
    if (!event->spontaneous())
        CenterOnOwner(this);
}

} // namespace pc
