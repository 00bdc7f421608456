#pragma once
// The workplan sheet generator: page and cell options for the workplan
// sheets of the current mosaic, and the run that writes the cover map and
// every sheet into a folder the user chooses, showing each sheet as it is
// written. A flowing mosaic's sheets and cartoon are cut in tile pitches
// (the page option's counts) instead of cells; its cover map is shown when
// the run ends.

#include "engine/workspace.h"
#include "outputs/flowing_plan.h"
#include "outputs/pdf_workplan.h"
#include "outputs/workplan.h"
#include "session/session.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace pc {

class TPictureView;

class TFWPS : public QWidget {
    Q_OBJECT
public:
    TFWPS(Session& session, QWidget* parent = nullptr);

    static QString DesignCaption() { return QStringLiteral("Workplan Sheet Generator"); }
    static QString FolderDialogTitle() { return QStringLiteral("Select or create an empty Directory"); }
    static constexpr int kClientWidth = 640;
    static constexpr int kClientHeight = 480;
    static constexpr int kPanelWidth = 200;
    // The smallest pages the sheet layout can divide by: the legend needs
    // two rows more than it lists.
    static constexpr int kMinColsPerSheet = 1;
    static constexpr int kMinRowsPerSheet = 3;

    // The settings the controls give for the current mosaic.
    TWorkplanSettings CurrentSettings() const;
    // The same controls for a flowing mosaic's sheets: the counts are tile
    // pitches a sheet.
    FlowingSheetSettings CurrentFlowingSettings() const;

    // Asked before a PDF is written whose pages the reader should know
    // about (keys too small to read): true goes on. Replaceable, so a caller
    // can answer without a box.
    std::function<bool(const QString& warning)> AskToSaveDespite;

public slots:
    // The page-option change handler: size, cell count and sheet count texts
    // (nothing before a mosaic exists).
    void RefreshSheetInfo();
    // "Create Workplan": asks for a folder and writes the sheets into it.
    void CreateWorkplan();
    // Starts writing the cover map and all sheets into the folder on the
    // session's worker; sheetsFinished tells the end, after the user was told
    // of a failure.
    void GenerateSheets(const QString& folder);
    // "Save PDF…": asks for the options and the file, then SavePdfTo.
    void SavePdfClick();
    // Writes the PDF workplan of the current mosaic on a worker thread
    // (fit scale: the page option's cells per page); pdfFinished tells the end.
    void SavePdfTo(const QString& fileName, const pc::PdfWorkplanOptions& options,
                   const pc::PlanChoices& choices = {});

signals:
    // The sheets run ended: ok, or not written (message says why; empty when
    // the user cancelled it).
    void sheetsFinished(bool ok, const QString& message);
    void pdfFinished(bool ok, const QString& message);

protected:
    void showEvent(QShowEvent* event) override;

private:
    WorkplanInputs Inputs() const;
    void SayDone();
    void GenerateFlowingSheets(const QString& folder);
    void ShowMosaicSize();
    void RefreshFlowingSheetInfo(const FlowingMosaic& flowing);

    Session& session_;
    const Workspace& ws_;
    // The controls (member name = objectName, but where a comment names the
    // objectName).
    QLabel* Label_Mosaicsize = nullptr;
    QLabel* Label_tilecount = nullptr;
    QSpinBox* sbox_shcc = nullptr;
    QSpinBox* sbox_svcc = nullptr;
    QLabel* Label_sheetcount = nullptr;
    QCheckBox* CheckBox_Extendcontent = nullptr;
    QSpinBox* SpinBox_fontsize = nullptr;
    QCheckBox* CheckBox_fillcolor = nullptr;
    QPushButton* Button_create = nullptr; // Button1, "Create Workplan"
    QLabel* Label_prog = nullptr;
    // "Save PDF…": the printable workplan with paper, scale and mirror options.
    QPushButton* Button_savepdf = nullptr;
    TPictureView* Image_wps = nullptr;
};

} // namespace pc
