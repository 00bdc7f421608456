#pragma once
// The main window: the tool strip, the Edit and Plan/Order tabs, the mosaic
// view in its scroll box, the menu bar, project save and load, the picture
// export, and the first-show steps that fill the workspace.

#include "common/status.h"
#include "engine/workspace.h"
#include "session/session.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <vector>

class QAction;
class QFileDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

namespace pc {

class TBrush;
class TColourErrorLabel;
class TFlowingBrush;
class TFAllSteps;
class TFCompare;
class TLegendPanel;
class TMosaicNavigator;
class TMosaicOverlay;
class TMosaicRuler;
struct TCellPos;
class TPictureView;
class TScrollBox;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // The window's caption before the first showing adds the display scale.
    static QString DesignCaption();

    // Creating the window runs the workspace's start-up (folders, shared
    // pictures, thumbnail size). Tests give the two folder roots.
    explicit TForm1(Session& session, QWidget* parent = nullptr);
    TForm1(Session& session, const QString& programFolder, const QString& documentsFolder,
           QWidget* parent = nullptr);
    ~TForm1() override;

    Session& session() { return session_; }

    // The windows this window opens. They are created after the main window
    // and handed over here; each becomes a tool window owned by this one.
    void SetWizard(TFAllSteps* wizard);
    void SetThumbView(QWidget* window);
    void SetTileSelector(QWidget* window);
    void SetPackageQuote(QWidget* window);
    void SetWorkplan(QWidget* window);
    void SetTileLibEditor(QWidget* window);
    void SetTileLibManager(QWidget* window);
    void SetAboutBox(QWidget* window);

    // The mosaic view takes a copy of MosaicPicture and its size.
    void ShowMosaicPicture();
    // The picker display takes a copy of PickerMap and its pixel size.
    void ShowPickerMap();
    // Redraws the picker display with the use counts and the count label.
    void RedrawPickerView();
    // The main window's share of a finished Make Mosaic: the size text, the
    // ready picture, the brush and the thumb view (while it is open).
    void MosaicMade();
    // After every change of the mosaic (made, loaded, rendered, painted,
    // undone, drawn again): the mosaic view, the picker view with the use
    // counts, the project brief, the thumb view and the open windows that
    // show the mosaic's state, the enabled states and the caption.
    void MosaicChanged();
    // The caption: the design caption, the display scale and, once there is
    // a mosaic, its project name ("Untitled" before it is saved) with " *"
    // while it has unsaved changes.
    void UpdateCaption();
    // Over unsaved changes, asks Save / Discard / Cancel (title: what the
    // user is about to do), then goes on with then: at once when there is
    // nothing to lose or the user discards, after the save when it succeeds;
    // never after Cancel or a failed save.
    void MaySetMosaicAside(const QString& title, std::function<void()> then);
    // Image_mainready shows ReadyPicture.
    void ShowReadyPicture();
    // The size frame's caption from CurrentProject, e.g. "2000.00 x 1600.00 mm".
    void WriteProjectSizeText();
    static QString ProjectSizeText(const TMosaicProject& project);

    // The thumb view after the mosaic changed: redrawn while it is visible
    // (it opens only when asked for, so it never covers a new mosaic).
    void ThumbViewAfterMosaicChange();
    // Redraws the thumb view while it is visible.
    void RefreshThumbViewIfVisible();
    // The main window's share of Render Again: the thumb view (while it is open).
    void MosaicRenderedAgain();
    // The brush and hand painting of cells.
    TBrush* Brush() const { return brush_; }

    // The display scale of the mosaic view (0.3 to 1).
    double MainScale() const;
    // The view zoom on top of the display scale (Zoom In, Zoom Out, Fit,
    // Actual Size, Ctrl+wheel) and the visible part of the mosaic.
    TMosaicNavigator* Navigator() const { return navigator_; }

    // A file dropped on the window or the wizard, or named on the command
    // line: a ".fmp" project is opened (after asking about unsaved changes;
    // projectLoaded tells the outcome), a picture becomes the wizard's
    // source picture and the wizard opens on its source picture tab. A file
    // given while an operation runs is opened once it has ended.
    void OpenFile(const QString& file);
    static bool IsDroppableFile(const QString& file);
    // The recent projects menu, newest first.
    void FillRecentMenu();
    // The Edit menu follows the history; the status bar the document.
    void UpdateEditActions();

    // The steps after the dialogs. The work runs on the session's worker
    // while this window keeps repainting and offers Cancel; the outcome
    // follows with projectSaved, projectLoaded and pictureSaved (at once
    // when the start is refused). On failure a message box names the file
    // and the reason first; a cancel shows no message box.
    void SaveProjectFile(const QString& fileName);
    void LoadProjectFile(const QString& fileName);
    // pixelsPerCell: the picture drawn with that many pixels a cell across;
    // 0 for its own size.
    void SaveMosaicPictureFile(const QString& fileName, int pixelsPerCell = 0);

public slots:
    void MenuItem_newprjClick();
    void BT_LoadClick();
    void BT_SaveClick();
    // Save: into the project's own file when it has one, else as Save As.
    void MenuItem_saveClick();
    // Save As: the save dialog with the project's name suggested.
    void MenuItem_saveasClick();
    void Button_importPltClick();
    // Project > Export Picture at Size: the pixels per cell, then the file.
    void ExportPictureAtSizeClick();
    void track_mainscaleChange();
    void track_mainscaleMouseUp();
    void Button_showthumbviewClick();
    void Button_DrawAsPhotoClick();
    void Button_DrawAsIDClick();
    void InfoButtonClick();
    // "Pick Tile": the tile selector with its list filled anew.
    void PickTileButtonClick();
    void Button_rawpackageClick();
    // The order list window (made on first use), filled from the mosaic.
    void ShowOrderList();
    // Help > User Guide (F1): the guide shipped with the program.
    void ShowUserGuide();
    void Button_wp_picClick();
    // "Excel File": asks for a file name, then SaveSpreadsheetTo.
    void Button_wp_excelClick();
    // Writes the spreadsheet plan on a worker thread; spreadsheetFinished tells the end.
    void SaveSpreadsheetTo(const QString& fileName);
    void menuitem_managetilelibClick();
    void MenuItem_newtilelibClick();
    void MenuItem_aboutClick();

signals:
    void spreadsheetFinished(bool ok, const QString& message);
    // The end of a project save (error: the reason of a failure, or the
    // question about a folder in use answered with Cancel), of a project
    // load and of a picture export, after their message boxes.
    void projectSaved(bool ok, const QString& error);
    void projectLoaded(bool ok, const QString& error);
    void pictureSaved(bool ok, const QString& error);

protected:
    // A move to a screen of another device pixel ratio redraws the picker at its pixels.
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Closing while an operation runs cancels it first and closes once it ended.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Pictures dropped on the wizard.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolStrip();
    // The picture export's file dialog, then the export at that size.
    void AskAndExportPicture(int pixelsPerCell);
    void BuildEditTab(QWidget* page);
    void BuildPlanTab(QWidget* page);
    void BuildMenu();
    void BuildDialogs();
    void SetKeyTexts();
    void FitButtonsToTexts();
    // The show handler: first-show steps, then the steps of every showing.
    void FormShow();
    // The library the wizard's choices are for becomes the library in use,
    // loaded on the session's worker; the picker shows it when it arrives.
    void LoadStartLibrary(int listed);
    // The first opening ever (nothing remembered): most of the screen, centred.
    void OpenAtFirstSize();
    void SetControlStates();
    // The save dialog, then the save; saved runs after a successful save.
    void AskAndSaveProject(std::function<void()> saved = {});
    // Saves into fileName; over a folder in use by another project, asks
    // and saves again (replacing, or into a sub-folder) or stops.
    // projectSaved tells the end; saved runs after it on success.
    void SaveProject(const QString& fileName, bool replaceOthers, std::function<void()> saved);
    // The open dialog, then the load.
    void AskAndLoadProject();
    // What a successful load shows: the wizard's sizes, picture and
    // matching choices, the size text, the ready picture, picker and brush.
    void ProjectLoaded(const QString& fileName);
    // Draw as Photo, Draw as IDs.
    void RedrawMosaic(MosaicDrawing drawing);
    // Make Mosaic over painted cells that are not saved asks first; proceed
    // starts it (at once, or after the save the user chose).
    void ConfirmMakeMosaic(std::function<void()> proceed);
    void ShowOwned(QWidget* window);
    void BuildStatusBar();
    void BuildColourErrorLabel();
    void ShowHoveredCell(const TCellPos& cell);
    // Whether a mosaic is open: a grid one or a flowing one.
    bool MosaicOpen() const;
    // The brush over a flowing mosaic (ui/flowing_brush.h) and the laid tile under the pointer.
    void BuildFlowingBrush();
    void ShowHoveredLaidTile(int laid);
    // The keyboard cursor is on this laid tile: the status bar, the view and the description follow.
    void FollowKeyTile(int laid);
    // Scrolls the cursor's rect (picture pixels) into view and makes text the view's description.
    void FollowCursor(const QRectF& rect, const QString& text);
    // The status bar's text for a cell: "Column 2, row 1: DG126 Black"
    // (numbered from 1); empty outside the grid or without a mosaic.
    QString CellStatusText(const TCellPos& cell) const;
    // The keyboard's cell cursor moved or its cell was painted: the view
    // scrolls to it and tells assistive technology about the cell.
    void FollowKeyCell(const TCellPos& cell);
    // The view scrolled or zoomed: the rulers, and the cell under a pointer that stayed.
    void ViewMoved();
    // The text the status bar gives a tile: its name, with the plan's key or
    // code in front where the name does not start with it.
    QString TileText(int32_t tile) const;
    // The tiles used beyond their stock, in the status bar.
    void ShowStockWarning();
    // Edit > Replace Tile Everywhere: asks which tile, gives its cells the brush tile.
    void AskReplaceTile();
    // View > Compare.
    void ShowCompare();
    // An export was written: a message with "Show in folder".
    void ExportWritten(const QString& what, const QString& file);
    // Enables or disables a control; a disabled one says why in its tooltip.
    static void EnableOrSayWhy(QWidget* control, bool on, const QString& whyNot);
    // Cells drawn again in the mosaic picture in place: the mosaic view follows there.
    void CellsRepainted(const QList<TCellPos>& cells);
    void UpdateZoomText();
    void DocumentChanged();
    // The window went to another screen, or its screen changed its device
    // pixel ratio: the picker is drawn again at the new ratio.
    void ScreenMayHaveChanged();
    // The picker display shows the brush tile framed.
    void MarkBrushInPicker();
    // While an operation runs, everything that would start another one or
    // change the mosaic is disabled, and the status bar shows its progress.
    void SessionBusyChanged(bool busy);
    void SessionProgress(const QString& text, double value);
    // Goes on after the operation just started (or refused): a failure is
    // shown in a message box with the given title (a folder in use is left
    // to then), a cancel in the status bar; then gets the outcome.
    void AfterOperation(const Status& started, const QString& title, std::function<void(const Status&)> then);

    Session& session_;
    const Workspace& ws_;
    // The first-show steps ran; a sample picture was put into the wizard.
    bool firstShowInitDone_ = false;
    bool samplePictureLoaded_ = false;
    // The caption shows the display scale from the first showing on.
    bool captionHasScale_ = false;
    // A close waits for the cancelled operation to end.
    bool closeAfterCancel_ = false;
    QLabel* statusText_ = nullptr;
    QProgressBar* statusProgress_ = nullptr;
    QPushButton* statusCancel_ = nullptr;
    TBrush* brush_ = nullptr;
    TFlowingBrush* flowingBrush_ = nullptr;
    TMosaicOverlay* overlay_ = nullptr;
    TMosaicRuler* rulerTop_ = nullptr;
    TMosaicRuler* rulerLeft_ = nullptr;
    TLegendPanel* legend_ = nullptr;
    QPointer<TFCompare> compare_;
    // The keys and codes the plans print, for the mosaic as it is.
    std::vector<QString> tileKeys_;
    // The last cell under the pointer, and the stock warning last shown.
    TCellPos hovered_{-1, -1};
    QString stockWarning_;
    QString lastExport_;
    TMosaicNavigator* navigator_ = nullptr;
    bool busyCursor_ = false;
    // The picker display as drawn with its counts, before the brush mark.
    QImage pickerView_;
    QString lastRecentFile_;
    QPointer<TFAllSteps> wizard_;
    QPointer<QWidget> thumbView_;
    QPointer<QWidget> tileSelector_;
    QPointer<QWidget> packageQuote_;
    QPointer<QWidget> orderList_;
    QPointer<QWidget> userGuide_;
    QPointer<QWidget> workplan_;
    QPointer<QWidget> tileLibEditor_;
    QPointer<QWidget> tileLibManager_;
    QPointer<QWidget> aboutBox_;

    // Controls; each has the objectName given beside it where the member is
    // named otherwise.
    QWidget* ToolStrip = nullptr; // "ToolStrip1"
    QToolButton* BT_NewPrj = nullptr;
    QToolButton* BT_Load = nullptr;
    QToolButton* BT_Save = nullptr;
    QToolButton* Button_importPlt = nullptr;
    QLabel* ScaleLabel = nullptr; // "Label3": the display scale slider's title
    QSlider* track_mainscale = nullptr;
    QToolButton* Button_showthumbview = nullptr;
    QToolButton* Button_DrawAsPhoto = nullptr;
    QToolButton* Button_DrawAsID = nullptr;
    QToolButton* ColourTilesButton = nullptr; // "Button6": colour tiles, without a function
    QToolButton* InfoButton = nullptr;        // "Button2": the about box

    QTabWidget* PanelTabs = nullptr; // "TabControl1": Edit, Plan/Order
    QGroupBox* GroupBox_F1size = nullptr;
    TPictureView* Image_mainready = nullptr;
    QLabel* Label_enablevstotal = nullptr;
    QPushButton* PickTileButton = nullptr; // "Button1": "Pick Tile", the tile selector
    TScrollBox* ScrollBox_picker = nullptr;
    TPictureView* F1_Image_picker = nullptr;
    QLabel* PickerHint = nullptr; // "Label1": "Click to select Tile"
    QLabel* Label_brushidandname = nullptr;
    TPictureView* Image_brushthumb = nullptr;
    QLabel* Label_posandid = nullptr;
    // The colour error of the mosaic as it is shown (ui/colour_error_label.h).
    TColourErrorLabel* Label_colourerror = nullptr;

    QPlainTextEdit* Memo_brief = nullptr;
    QGroupBox* GroupBox_workplan = nullptr;
    QPushButton* Button_wp_pic = nullptr;
    QPushButton* Button_wp_excel = nullptr;
    QGroupBox* GroupBox_robot = nullptr;
    QPushButton* Button_robotcode = nullptr;
    QPushButton* Button_robotbom = nullptr;
    QGroupBox* GroupBox_buymosaic = nullptr;
    QPushButton* Button_rawpackage = nullptr;
    QPushButton* Button_orderlist = nullptr;
    QPushButton* Button_donemosaic = nullptr;

    TScrollBox* MosaicScrollBox = nullptr; // "ScrollBox1"
    TPictureView* MosaicView = nullptr;    // "Image1": the mosaic picture
    TPictureView* Image_brush = nullptr;   // the brush cursor over the mosaic view

    QMenu* MenuItem_project = nullptr;
    QMenu* MenuItem_tilelib = nullptr;
    QMenu* MenuItem_setting = nullptr;
    QMenu* MenuItem_help = nullptr;
    QAction* MenuItem_newprj = nullptr;
    QAction* menuitem_managetilelib = nullptr;
    QAction* MenuItem_newtilelib = nullptr;
    QAction* MenuItem_renderoption = nullptr;
    QAction* MenuItem_about = nullptr;
    QAction* MenuItem_guide = nullptr;
    QAction* MenuItem_print = nullptr;
    QAction* MenuItem_open = nullptr;
    QMenu* MenuItem_recent = nullptr;
    QAction* MenuItem_save = nullptr;
    QAction* MenuItem_saveas = nullptr;
    QAction* MenuItem_export = nullptr;
    QAction* MenuItem_exportsize = nullptr;
    QAction* MenuItem_quit = nullptr;
    QMenu* MenuItem_edit = nullptr;
    QAction* MenuItem_undo = nullptr;
    QAction* MenuItem_redo = nullptr;
    QMenu* MenuItem_view = nullptr;
    QAction* MenuItem_zoomin = nullptr;
    QAction* MenuItem_zoomout = nullptr;
    QAction* MenuItem_fit = nullptr;
    QAction* MenuItem_actualsize = nullptr;
    QAction* MenuItem_thumb = nullptr;
    QAction* MenuItem_grid = nullptr;
    QAction* MenuItem_sections = nullptr;
    QAction* MenuItem_legend = nullptr;
    QAction* MenuItem_compare = nullptr;
    QAction* MenuItem_replace = nullptr;
    QAction* MenuItem_tools = nullptr;

    // Status bar: the cell under the pointer, the zoom, the unsaved mark.
    QLabel* Label_cell = nullptr;
    QLabel* Label_zoom = nullptr;
    QLabel* Label_modified = nullptr;
    // Tiles used beyond their stock.
    QLabel* Label_stockwarning = nullptr;
    // After an export: opens the folder the file went to.
    QPushButton* Button_showinfolder = nullptr;

    QFileDialog* SaveDialog_project = nullptr;
    QFileDialog* OpenDialog_project = nullptr;
    QFileDialog* SaveDialog_pic = nullptr;
};

} // namespace pc
