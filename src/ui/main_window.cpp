/*
 * Builds the main window and ties the session to its views, menus and owned windows. Longer work
 * follows one path: a handler starts an operation on the session, AfterOperation() reports its
 * result, and the session's signals (busyChanged, mosaicChanged, documentChanged) bring the
 * controls up to date. Whatever would replace the open mosaic passes through MaySetMosaicAside(),
 * which runs its continuation only when the user lets it. The workspace ws_ is shared by all the
 * views, and the windows handed over by the Set... methods may be null. Mosaics of cells and of
 * laid tiles have separate brushes and hover texts.
 */
#include "ui/main_window.h"

#include "build_info.h"
#include "common/file_io.h"
#include "common/format.h"
#include "common/rounding.h"
#include "engine/drawing.h"
#include "engine/project_file.h"
#include "tilelib/maps.h"
#include "imaging/fitting.h"
#include "outputs/brief.h"
#include "outputs/spreadsheet.h"
#include "engine/flowing_mosaic.h"
#include "ui/brush.h"
#include "ui/flowing_brush.h"
#include "ui/buy_package.h"
#include "ui/order_list_window.h"
#include "ui/plan_print.h"
#include "ui/user_guide.h"
#include "ui/colour_error_label.h"
#include "ui/compare_view.h"
#include "ui/legend_panel.h"
#include "ui/mosaic_overlay.h"
#include "outputs/plan_keys.h"
#include "ui/display_texts.h"
#include "ui/language_menu.h"
#include "ui/messages.h"
#include "ui/mosaic_navigator.h"
#include "ui/picture_view.h"
#include "ui/plan_exports.h"
#include "ui/thumb_view.h"
#include "ui/tile_selector.h"
#include "ui/tilelib_manager.h"
#include "ui/text_fit.h"
#include "ui/ui_settings.h"
#include "ui/accessible_names.h"
#include "ui/view_colours.h"
#include "ui/window_placement.h"
#include "ui/window_state.h"
#include "ui/wizard.h"
#include "ui/workplan_dialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDesktopServices>
#include <QImageReader>
#include <QInputDialog>
#include <QUrl>
#include <QMimeData>
#include <QPainter>
#include <QKeySequence>
#include <QMessageBox>
#include <QRegularExpression>
#include <QProgressBar>
#include <QStatusBar>
#include <QAccessible>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>

namespace pc {

namespace {

// The size the window is built with, menu and status bar not counted; FormShow() may replace it
// with the remembered geometry or a first opening size.
constexpr int kClientWidth = 1000;
constexpr int kClientHeight = 720;
constexpr int kToolStripHeight = 47;
constexpr int kToolStripMinWidth = 300;
constexpr int kLeftPanelWidth = 217;
// The width of the free strips above and to the left of the mosaic, and of the rulers that fill
// them.
constexpr int kRulerSize = 20;
constexpr int kScaleSteps = 100; // slider positions per 1.0 of display scale


// SP_CustomBase stands for "no icon" here and gives a button with text alone. At y = 7 and 33
// high, a button leaves 7 pixels above and below in the strip of 47.
QToolButton* ToolButton(QWidget* strip, const char* name, int x, int width, QStyle::StandardPixmap icon)
{
    auto* button = Named(new QToolButton(strip), name);
    button->setGeometry(x, 7, width, 33);
    button->setToolButtonStyle(icon == QStyle::SP_CustomBase ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    if (icon != QStyle::SP_CustomBase)
        button->setIcon(strip->style()->standardIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(false);
    return button;
}

// The desktop's keys for a standard action, and the usual key as well (some
// desktops bind none, or another one only).
QList<QKeySequence> StandardKeys(QKeySequence::StandardKey key, const QKeySequence& usual)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (!keys.contains(usual))
        keys << usual;
    return keys;
}

QPushButton* PushButton(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* button = Named(new QPushButton(parent), name);
    button->setGeometry(geometry);
    return button;
}

QLabel* Label(QWidget* parent, const char* name, int x, int y, int width = 180)
{
    auto* label = Named(new QLabel(parent), name);
    label->setGeometry(x, y, width, 17);
    return label;
}

// Calls ask with a continuation. True when ask ran it before returning: the
// caller goes on itself. Otherwise later runs if and when ask runs it
// afterwards (after a save the user chose, for instance).
bool GoesOnAtOnce(const std::function<void(std::function<void()>)>& ask, std::function<void()> later)
{
    enum class When { Asking, AtOnce, Later };
    // The state is shared because the continuation can outlive this call. Run inside ask, it finds
    // Asking and only notes AtOnce, so the caller goes on by itself. After the return the state is
    // Later, and a run then calls later. If the user cancels, neither happens and the caller just
    // gets false.
    auto when = std::make_shared<When>(When::Asking);
    ask([when, later = std::move(later)] {
        if (*when == When::Asking)
            *when = When::AtOnce;
        else if (later)
            later();
    });
    if (*when == When::AtOnce)
        return true;
    *when = When::Later;
    return false;
}

} // namespace

QString TForm1::DesignCaption() { return QStringLiteral("Pebblecraft ") + QLatin1String(kVersion); }

// For use without given folders: the session gets two empty names.
TForm1::TForm1(Session& session, QWidget* parent) : TForm1(session, QString(), QString(), parent) {}

// The order of the steps matters. The brush takes widgets made by BuildEditTab() and the mosaic
// view, the flowing brush takes the brush, and BuildMenu() connects to the brush, the navigator,
// the overlay, the rulers and the legend, so all of these exist before it runs. The session's
// signals are connected last, when each widget their handlers touch has been made.
TForm1::TForm1(Session& session, const QString& programFolder, const QString& documentsFolder, QWidget* parent)
    : QMainWindow(parent), session_(session), ws_(session.workspace())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(DesignCaption());

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The tool strip spans the window above the legend beside the mosaic.
    auto* toolBar = Named(new QToolBar(this), "ToolBar_main");
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    // The main window's context menu lists the toggle actions of its tool bars; with this one
    // invisible, the strip cannot be switched off there.
    toolBar->toggleViewAction()->setVisible(false);
    toolBar->setContentsMargins(0, 0, 0, 0);
    toolBar->layout()->setContentsMargins(0, 0, 0, 0);
    addToolBar(Qt::TopToolBarArea, toolBar);
    ToolStrip = Named(new QWidget(toolBar), "ToolStrip1");
    ToolStrip->setFixedHeight(kToolStripHeight);
    // As wide as the window lets it be; on a narrow screen the buttons at its end go out of sight.
    ToolStrip->setMinimumWidth(kToolStripMinWidth);
    ToolStrip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toolBar->addWidget(ToolStrip);
    BuildToolStrip();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);

    PanelTabs = Named(new QTabWidget(central), "TabControl1");
    PanelTabs->setFixedWidth(kLeftPanelWidth);
    PanelTabs->setStyleSheet(QStringLiteral("QTabBar::tab { height: 32px; }"));
    auto* editPage = Named(new QWidget, "TabItem_edit");
    auto* planPage = Named(new QWidget, "TabItem_plan");
    BuildEditTab(editPage);
    BuildPlanTab(planPage);
    // On a low screen the pages scroll; the panel widens by the scroll bar.
    PanelTabs->addTab(VerticallyScrolled(editPage, PanelTabs), QString());
    PanelTabs->addTab(VerticallyScrolled(planPage, PanelTabs), QString());
    PanelTabs->setCurrentIndex(0);
    row->addWidget(PanelTabs);

    // The mosaic area: two strips kept free for rulers, the scroll box filling the rest.
    auto* mosaicArea = Named(new QWidget(central), "Layout_mosaic");
    auto* grid = new QGridLayout(mosaicArea);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnMinimumWidth(0, kRulerSize);
    grid->setRowMinimumHeight(0, kRulerSize);
    // The scroll box takes grid cell (1,1); the rulers go to (0,1) and (1,0), and the corner where
    // they would meet stays empty.
    MosaicScrollBox = Named(new TScrollBox(true, mosaicArea), "ScrollBox1");
    grid->addWidget(MosaicScrollBox, 1, 1);
    row->addWidget(mosaicArea, 1);

    MosaicView = Named(new TPictureView(TPictureView::Mode::Unscaled), "Image1");
    MosaicView->SetAutoSize(true);
    // Nothing is shown yet; ShowMosaicPicture() sets the size once there is a picture.
    MosaicView->SetUnitSize(QSize(0, 0));
    // Fitted or zoomed out, a large mosaic is drawn from reduced copies.
    MosaicView->SetReducedCopies(true);
    // The keyboard paints too (brush.h): the view takes the focus.
    MosaicView->setFocusPolicy(Qt::StrongFocus);
    MosaicView->setAccessibleName(QStringLiteral("Mosaic"));
    MosaicView->setAccessibleDescription(QStringLiteral("The mosaic; arrow keys move the cell cursor, Space paints"));
    MosaicScrollBox->setWidget(MosaicView);
    Image_brush = Named(new TPictureView(TPictureView::Mode::Unscaled, MosaicView), "Image_brush");
    Image_brush->SetAutoSize(true);
    // The brush cursor lies over the mosaic view as its child. Without this attribute it would
    // catch the clicks and moves meant for the cells beneath it.
    Image_brush->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image_brush->hide();
    // The grid and the sections over the mosaic, the numbered rulers beside it.
    overlay_ = new TMosaicOverlay(ws_, MosaicView);
    rulerTop_ = Named(new TMosaicRuler(Qt::Horizontal, ws_, overlay_, mosaicArea), "Ruler_top");
    rulerTop_->setFixedHeight(kRulerSize);
    rulerLeft_ = Named(new TMosaicRuler(Qt::Vertical, ws_, overlay_, mosaicArea), "Ruler_left");
    rulerLeft_->setFixedWidth(kRulerSize);
    grid->addWidget(rulerTop_, 0, 1);
    grid->addWidget(rulerLeft_, 1, 0);

    setCentralWidget(central);
    // Made before BuildMenu(), which uses the dock's own toggle action as the Legend entry.
    legend_ = new TLegendPanel(ws_, this);
    addDockWidget(Qt::RightDockWidgetArea, legend_);
    brush_ = new TBrush(session_,
                        {MosaicView, F1_Image_picker, Image_brush, Image_brushthumb, Label_brushidandname,
                         Label_posandid},
                        this);
    BuildFlowingBrush();
    // The navigator asks for the display scale through a function instead of keeping it, so
    // ApplyScale() works with the slider's present value.
    navigator_ = new TMosaicNavigator(*MosaicScrollBox, *MosaicView, [this] { return MainScale(); }, this);
    navigator_->setObjectName(QStringLiteral("Navigator"));
    BuildMenu();
    BuildDialogs();
    BuildStatusBar();
    BuildColourErrorLabel();
    SetKeyTexts();
    SetControlStates();
    // The texts this window composes itself, in the new language.
    OnDisplayLanguageChanged(this, [this] {
        UpdateCaption();
        UpdateZoomText();
        DocumentChanged();
        WriteProjectSizeText();
        ShowHoveredCell(hovered_);
        FillRecentMenu();
        SetControlStates();
        UpdateEditActions();
        if (session_.HasMosaic())
            ShowStockWarning();
        if (!ws_.PickerMap.isNull())
            RedrawPickerView();
        FitButtonsToTexts();
    });
    FitButtonsToTexts();
    // The heights of the menu and status bars are added, so that the area between them keeps the
    // designed 720 pixels.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    FitToScreenOnShow(this);
    NameControlsOnShow(this);
    connect(&session_, &Session::busyChanged, this, &TForm1::SessionBusyChanged);
    connect(&session_, &Session::progressChanged, this, &TForm1::SessionProgress);
    connect(&session_, &Session::mosaicChanged, this, &TForm1::MosaicChanged);
    connect(&session_, &Session::documentChanged, this, &TForm1::DocumentChanged);
    connect(&session_, &Session::cellsRepainted, this, &TForm1::CellsRepainted);
    // A changed stock alters no cell, so only the legend and the warning are redone and not the
    // whole of MosaicChanged().
    connect(&session_, &Session::stockChanged, this, [this] {
        legend_->Refresh();
        ShowStockWarning();
    });
    connect(navigator_, &TMosaicNavigator::zoomChanged, this, &TForm1::UpdateZoomText);
    // The rulers and the cell under the pointer follow the view as it
    // scrolls and zooms (the wheel moves the mosaic under a still pointer).
    connect(navigator_, &TMosaicNavigator::zoomChanged, this, &TForm1::ViewMoved);
    connect(navigator_, &TMosaicNavigator::visibleAreaChanged, this, &TForm1::ViewMoved);
    connect(legend_, &TLegendPanel::tilePicked, brush_, &TBrush::SetBrushTile);
    connect(brush_, &TBrush::CellHovered, this, &TForm1::ShowHoveredCell);
    connect(brush_, &TBrush::KeyCellMoved, this, &TForm1::FollowKeyCell);
    connect(brush_, &TBrush::BrushChanged, this, &TForm1::MarkBrushInPicker);
    connect(brush_, &TBrush::Painted, this, &TForm1::ThumbViewAfterMosaicChange);
    // The library the program starts with arrives after the first showing.
    connect(&session_, &Session::libraryChanged, this, [this] {
        ShowPickerMap();
        RedrawPickerView();
    });
    setAcceptDrops(true);
    UpdateZoomText();
    UpdateEditActions();

    // The creation handler: folders, shared pictures, thumbnail size. No
    // library, pattern or picture is loaded yet.
    session_.StartFolders(programFolder, documentsFolder);
}

TForm1::~TForm1() = default;

// Widgets added with addWidget() are hidden while a temporary message shows; permanent ones are
// not. That is why "Show in Folder" is permanent: it stays visible next to the message about the
// file just written.
void TForm1::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    statusText_ = Named(new QLabel(bar), "Label_status");
    statusProgress_ = Named(new QProgressBar(bar), "ProgressBar_status");
    statusProgress_->setRange(0, 100);
    statusProgress_->setFixedWidth(200);
    statusCancel_ = Named(new QPushButton(QStringLiteral("Cancel"), bar), "Button_cancel");
    statusCancel_->setToolTip(QStringLiteral("Stop the running operation; nothing is changed"));
    connect(statusCancel_, &QPushButton::clicked, &session_, &Session::Cancel);
    Label_cell = Named(new QLabel(bar), "Label_cell");
    Label_cell->setToolTip(QStringLiteral("The cell under the mouse pointer and its tile"));
    Label_zoom = Named(new QLabel(bar), "Label_zoom");
    Label_zoom->setToolTip(QStringLiteral("The view's zoom (Ctrl+wheel, View menu); the display scale comes on top"));
    Label_modified = Named(new QLabel(bar), "Label_modified");
    Label_modified->setToolTip(QStringLiteral("The mosaic has changes that are not saved"));
    Label_stockwarning = Named(new QLabel(bar), "Label_stockwarning");
    ShowInColour(Label_stockwarning, QColor(0xc0, 0, 0));
    Label_stockwarning->setToolTip(QStringLiteral("Tiles the mosaic uses more often than you have them (see the legend)"));
    Label_stockwarning->hide();
    Button_showinfolder = Named(new QPushButton(QStringLiteral("Show in Folder"), bar), "Button_showinfolder");
    Button_showinfolder->setToolTip(QStringLiteral("Open the folder the file was written to"));
    Button_showinfolder->hide();
    // lastExport_ is set by ExportWritten(), and the folder is derived from it at the click, so
    // the button opens the folder of the latest export.
    connect(Button_showinfolder, &QPushButton::clicked, this, [this] {
        if (!lastExport_.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(lastExport_).absolutePath()));
    });
    bar->addWidget(statusText_, 1);
    bar->addWidget(Label_cell, 1);
    bar->addPermanentWidget(Label_stockwarning);
    bar->addPermanentWidget(Button_showinfolder);
    bar->addPermanentWidget(Label_modified);
    bar->addPermanentWidget(Label_zoom);
    bar->addPermanentWidget(statusProgress_);
    bar->addPermanentWidget(statusCancel_);
    // The bar and the Cancel button appear only while the session is busy; SessionBusyChanged()
    // shows and hides them.
    statusProgress_->hide();
    statusCancel_->hide();
}

// The quality figure of the mosaic, at the right end of the status bar.
void TForm1::BuildColourErrorLabel()
{
    Label_colourerror = new TColourErrorLabel(session_, statusBar());
    statusBar()->addPermanentWidget(Label_colourerror);
}

// Runs at both ends of an operation. The controls that could start another one are locked while it
// runs. At its end they are first unlocked together, and then SetControlStates() and
// UpdateEditActions() switch off again what does not suit the state reached.
void TForm1::SessionBusyChanged(bool busy)
{
    // An operation may replace the mosaic picture (freeing the old one at
    // its end): the reduced copies are not made from it meanwhile, and are
    // made again afterwards where the picture changed.
    if (busy)
        MosaicView->StopReducing();
    else if (&MosaicView->Picture() == &ws_.MosaicPicture)
        MosaicView->ShowPictureOf(&ws_.MosaicPicture);
    for (QWidget* w : {static_cast<QWidget*>(BT_NewPrj), static_cast<QWidget*>(BT_Load),
                       static_cast<QWidget*>(BT_Save), static_cast<QWidget*>(Button_importPlt),
                       static_cast<QWidget*>(Button_DrawAsPhoto), static_cast<QWidget*>(Button_DrawAsID),
                       static_cast<QWidget*>(PickTileButton), static_cast<QWidget*>(GroupBox_workplan),
                       static_cast<QWidget*>(GroupBox_buymosaic)})
        w->setEnabled(!busy);
    for (QAction* a : {MenuItem_newprj, menuitem_managetilelib, MenuItem_newtilelib, MenuItem_open, MenuItem_save,
                       MenuItem_saveas, MenuItem_export, MenuItem_exportsize})
        a->setEnabled(!busy);
    MenuItem_recent->setEnabled(!busy);
    // A busy cursor while the work runs; the window still answers (Cancel).
    if (busy != busyCursor_) {
        if (busy)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
        // Override cursors are stacked by Qt, and each one set needs one restore. The flag
        // remembers whether one is pending, so a repeated signal with the same value neither adds
        // a second nor removes one too many.
        busyCursor_ = busy;
    }
    if (busy) {
        // A moving bar until the operation reports how far it is.
        statusProgress_->setRange(0, 0);
        statusText_->setText(ProgressDisplayText(session_.ProgressText()));
        statusCancel_->setEnabled(true);
    } else {
        statusText_->clear();
        // Must come after the loops above, which have just enabled everything they list: without a
        // mosaic, the Save button for one has to go off again.
        SetControlStates(); // the fixed states of the buttons that stay disabled
        UpdateEditActions();
    }
    statusText_->setVisible(busy);
    statusProgress_->setVisible(busy);
    statusCancel_->setVisible(busy);
}

// The two arguments are independent: a null text leaves the text as it is, and a negative value
// leaves the bar as it is. An empty text that is not null does clear the text.
void TForm1::SessionProgress(const QString& text, double value)
{
    if (!text.isNull())
        statusText_->setText(ProgressDisplayText(text));
    if (value >= 0) {
        // The range was 0 to 0 for the moving bar; the first real value turns it into a percentage
        // bar.
        statusProgress_->setRange(0, 100);
        statusProgress_->setValue(int(RoundHalfEven(value)));
    }
}

// The common ending of the session's operations. If the start succeeded, the report waits for the
// end of the work; if it was refused, the same report runs at once with the refusal. Either way a
// given continuation is called with the status, so callers treat both kinds of failure in one
// place.
void TForm1::AfterOperation(const Status& started, const QString& title, std::function<void(const Status&)> then)
{
    auto report = [this, title, then = std::move(then)](const Status& s) {
        // A folder in use is not reported as a failure here, because SaveProject() answers it with
        // a question of its own.
        if (s.code() != Status::Code::FolderInUse)
            ShowFailure(this, title, s);
        if (s.cancelled())
            statusBar()->showMessage(DisplayText(QStringLiteral("%1 cancelled: nothing was changed")).arg(DisplayText(title)), 5000);
        if (then)
            then(s);
    };
    if (started)
        session_.WhenFinished(this, std::move(report));
    else
        report(started);
}

// There are three ways through: a busy session is cancelled and the close is tried again later,
// unsaved changes may stop or delay the close, and otherwise the geometry is stored and the window
// closes.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (session_.IsBusy()) {
        // The worker must not outlive the windows that wait for it: the
        // operation is cancelled, and the window closes once it has ended.
        event->ignore();
        // The exchange sets the flag and returns its former value, so further attempts to close
        // during the wait neither cancel again nor queue a second close().
        if (!std::exchange(closeAfterCancel_, true)) {
            session_.Cancel();
            // close() comes back through closeEvent() from the top, so the question about unsaved
            // changes is still asked after a cancelled operation.
            session_.WhenFinished(this, [this](const Status&) {
                closeAfterCancel_ = false;
                close();
            });
        }
        return;
    }
    // After a save the user chose in the question, the window closes anew.
    const auto askQuit = [this](std::function<void()> then) {
        MaySetMosaicAside(QStringLiteral("Quit"), std::move(then));
    };
    // With nothing unsaved, or after Discard, the close goes on in this same event. After Save the
    // event is refused, and close() is called once the file has been written; the project is then
    // no longer modified and passes without a question. After Cancel the window just stays open.
    if (!GoesOnAtOnce(askQuit, [this] { close(); })) {
        event->ignore();
        return;
    }
    // Stored only here, when the close is certain, and not at attempts that were refused.
    UiSettings::SaveGeometry(this);
    QMainWindow::closeEvent(event);
}

// Puts the caption together anew each time instead of editing the old one, so it can be called in
// any state. A modified project in garden.fmp adds an em dash, "garden" and " *" to the program's
// name.
void TForm1::UpdateCaption()
{
    QString caption = DesignCaption();
    if (captionHasScale_)
        caption += DisplayText(QStringLiteral(" Scale:")) + DisplayNumber(WindowState::Of(session_).DisplayScale, 2);
    if (MosaicOpen()) {
        const QString file = session_.ProjectFile();
        caption += QStringLiteral(" \u2014 ") +
                   (file.isEmpty() ? DisplayText(QStringLiteral("Untitled")) : QFileInfo(file).completeBaseName());
        if (session_.IsModified())
            caption += QStringLiteral(" *");
    }
    setWindowTitle(caption);
}

// Calls then when the mosaic may be replaced: at once if none is open or nothing has changed, at
// once after Discard, and after a successful save if the user chose Save. After Cancel, or when
// the save fails or is given up, then is not called. Callers must therefore put the whole next
// step into it and not after this call.
void TForm1::MaySetMosaicAside(const QString& title, std::function<void()> then)
{
    // An empty function would throw when called, so it is replaced by one that does nothing.
    if (!then)
        then = [] {};
    if (!MosaicOpen() || !session_.IsModified()) {
        then();
        return;
    }
    const QString name = session_.ProjectFile().isEmpty() ? DisplayText(QStringLiteral("Untitled"))
                                                          : QFileInfo(session_.ProjectFile()).completeBaseName();
    QMessageBox ask(QMessageBox::Warning, DisplayText(title),
                    DisplayText(QStringLiteral("The mosaic \"%1\" has changes that are not saved.\n\nSave them first?")).arg(name),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    ask.setObjectName(QStringLiteral("MessageBox_unsaved"));
    ask.setDefaultButton(QMessageBox::Save);
    switch (ask.exec()) {
    case QMessageBox::Discard: then(); return;
    case QMessageBox::Save:
        // A project without a file needs a name first; giving up in that dialog drops the
        // continuation as well.
        if (session_.ProjectFile().isEmpty())
            AskAndSaveProject(std::move(then));
        else
            SaveProject(session_.ProjectFile(), false, std::move(then));
        return;
    default: return;
    }
}

// The buttons stand at fixed places within the strip, not in a layout; FitButtonsToTexts() adjusts
// them to the captions afterwards.
void TForm1::BuildToolStrip()
{
    QWidget* s = ToolStrip;
    BT_NewPrj = ToolButton(s, "BT_NewPrj", 8, 65, QStyle::SP_FileIcon);
    BT_Load = ToolButton(s, "BT_Load", 80, 65, QStyle::SP_DirOpenIcon);
    BT_Save = ToolButton(s, "BT_Save", 152, 65, QStyle::SP_DialogSaveButton);
    Button_importPlt = ToolButton(s, "Button_importPlt", 224, 97, QStyle::SP_DriveFDIcon);

    // Label and slider share the place of one tool-strip item.
    ScaleLabel = Label(s, "Label3", 344, 2, 169);
    ScaleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    track_mainscale = Named(new QSlider(Qt::Horizontal, s), "track_mainscale");
    track_mainscale->setGeometry(344, 20, 169, 22);
    // Slider positions are hundredths of the scale, here 30 to 100 for 0.3 to 1.0; MainScale()
    // divides them back.
    track_mainscale->setRange(int(0.3 * kScaleSteps), kScaleSteps);
    track_mainscale->setSingleStep(1);
    track_mainscale->setPageStep(10);
    // Set before valueChanged is connected below: the handler uses the navigator, which does not
    // exist yet when the strip is built.
    track_mainscale->setValue(kScaleSteps);
    // The view's zoom (View menu, Ctrl+wheel, the status bar) does what the
    // display scale did: the slider stays at 100 % out of sight.
    ScaleLabel->hide();
    track_mainscale->hide();

    Button_showthumbview = ToolButton(s, "Button_showthumbview", 528, 73, QStyle::SP_FileDialogContentsView);
    Button_DrawAsPhoto = ToolButton(s, "Button_DrawAsPhoto", 616, 65, QStyle::SP_DesktopIcon);
    Button_DrawAsID = ToolButton(s, "Button_DrawAsID", 684, 65, QStyle::SP_FileDialogDetailedView);
    ColourTilesButton = ToolButton(s, "Button6", 752, 65, QStyle::SP_DialogResetButton);
    InfoButton = ToolButton(s, "Button2", 832, 65, QStyle::SP_MessageBoxInformation);

    BT_NewPrj->setToolTip(QStringLiteral("Create a new mosaic in the wizard (Ctrl+N)"));
    BT_Load->setToolTip(QStringLiteral("Open a saved mosaic project (Ctrl+O)"));
    BT_Save->setToolTip(QStringLiteral("Save the project into its file; the first time, under a name you choose (Ctrl+S)"));
    Button_importPlt->setToolTip(QStringLiteral("Save the mosaic picture as JPEG, PNG or BMP (Ctrl+E)"));
    track_mainscale->setToolTip(QStringLiteral("The display scale of the mosaic view (30 % to 100 %)"));
    Button_showthumbview->setToolTip(QStringLiteral("The whole mosaic in a small window"));
    Button_DrawAsPhoto->setToolTip(QStringLiteral("Draw every cell with its tile's photograph"));
    Button_DrawAsID->setToolTip(QStringLiteral("Draw every cell with its tile's number"));
    InfoButton->setToolTip(QStringLiteral("About Pebblecraft"));
    connect(BT_NewPrj, &QToolButton::clicked, this, &TForm1::MenuItem_newprjClick);
    connect(BT_Load, &QToolButton::clicked, this, &TForm1::BT_LoadClick);
    connect(BT_Save, &QToolButton::clicked, this, &TForm1::BT_SaveClick);
    connect(Button_importPlt, &QToolButton::clicked, this, &TForm1::Button_importPltClick);
    connect(track_mainscale, &QSlider::valueChanged, this, &TForm1::track_mainscaleChange);
    connect(track_mainscale, &QSlider::sliderReleased, this, &TForm1::track_mainscaleMouseUp);
    connect(Button_showthumbview, &QToolButton::clicked, this, &TForm1::Button_showthumbviewClick);
    connect(Button_DrawAsPhoto, &QToolButton::clicked, this, &TForm1::Button_DrawAsPhotoClick);
    connect(Button_DrawAsID, &QToolButton::clicked, this, &TForm1::Button_DrawAsIDClick);
    connect(InfoButton, &QToolButton::clicked, this, &TForm1::InfoButtonClick);
    // The colour tiles button has no function.
}

// Fills the page with fixed positions. Several of these widgets are handed to the brush by the
// constructor, which is why the page is built before the brush.
void TForm1::BuildEditTab(QWidget* page)
{
    GroupBox_F1size = Named(new QGroupBox(page), "GroupBox_F1size");
    GroupBox_F1size->setGeometry(8, 8, 201, 137);
    Image_mainready = Named(new TPictureView(TPictureView::Mode::Fit, GroupBox_F1size), "Image_mainready");
    Image_mainready->setAccessibleName(QStringLiteral("Source picture"));
    Image_mainready->setGeometry(8, 25, 96, 96);

    Label_enablevstotal = Label(page, "Label_enablevstotal", 16, 160, 126);
    // The counts ("Enable : 1001 / Total : 1001") must fit beside "Pick Tile".
    QFont small = Label_enablevstotal->font();
    // The size is scaled from the font in use, so a desktop with larger text keeps the proportion:
    // 10 points become 8.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    Label_enablevstotal->setFont(small);
    PickTileButton = PushButton(page, "Button1", QRect(144, 152, 65, 25));
    connect(PickTileButton, &QPushButton::clicked, this, &TForm1::PickTileButtonClick);

    ScrollBox_picker = Named(new TScrollBox(true, page), "ScrollBox_picker");
    ScrollBox_picker->setGeometry(11, 182, 198, 339);
    ScrollBox_picker->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    F1_Image_picker = Named(new TPictureView(TPictureView::Mode::Unscaled), "F1_Image_picker");
    F1_Image_picker->setAccessibleName(QStringLiteral("Tile picker"));
    F1_Image_picker->setAccessibleDescription(QStringLiteral("The library's tiles; a click, or the arrow keys and Enter, make one the brush"));
    F1_Image_picker->SetAutoSize(true);
    // A provisional size; ShowPickerMap() and MarkBrushInPicker() set the real one with the
    // picture.
    F1_Image_picker->SetUnitSize(QSize(160, 320));
    ScrollBox_picker->setWidget(F1_Image_picker);

    PickerHint = Label(page, "Label1", 16, 528, 193);
    Label_brushidandname = Label(page, "Label_brushidandname", 16, 544, 193);
    SetTranslate(Label_brushidandname, false); // the program writes the tile's index and name
    Image_brushthumb = Named(new TPictureView(TPictureView::Mode::Unscaled, page), "Image_brushthumb");
    Image_brushthumb->setAccessibleName(QStringLiteral("Brush tile"));
    Image_brushthumb->setGeometry(19, 568, 48, 48);
    Label_posandid = Label(page, "Label_posandid", 80, 568, 129);
}

// The group boxes are 92 high and start 100 apart, which leaves gaps of 8: the first ends at 225 +
// 92 = 317 and the next begins at 325.
void TForm1::BuildPlanTab(QWidget* page)
{
    Memo_brief = Named(new QPlainTextEdit(page), "Memo_brief");
    Memo_brief->setGeometry(8, 8, 201, 209);
    Memo_brief->setAccessibleName(QStringLiteral("Mosaic brief"));

    auto group = [page](const char* name, int y) {
        auto* box = Named(new QGroupBox(page), name);
        box->setGeometry(8, y, 201, 92);
        return box;
    };
    GroupBox_workplan = group("GroupBox_workplan", 225);
    Button_wp_pic = PushButton(GroupBox_workplan, "Button_wp_pic", QRect(8, 24, 185, 27));
    Button_wp_excel = PushButton(GroupBox_workplan, "Button_wp_excel", QRect(8, 57, 185, 27));
    GroupBox_robot = group("GroupBox_robot", 325);
    Button_robotcode = PushButton(GroupBox_robot, "Button_robotcode", QRect(8, 24, 185, 27));
    Button_robotbom = PushButton(GroupBox_robot, "Button_robotbom", QRect(8, 57, 185, 27));
    GroupBox_buymosaic = group("GroupBox_buymosaic", 425);
    Button_rawpackage = PushButton(GroupBox_buymosaic, "Button_rawpackage", QRect(8, 24, 185, 27));
    Button_donemosaic = PushButton(GroupBox_buymosaic, "Button_donemosaic", QRect(8, 57, 185, 27));

    connect(Button_wp_pic, &QPushButton::clicked, this, &TForm1::Button_wp_picClick);
    connect(Button_rawpackage, &QPushButton::clicked, this, &TForm1::Button_rawpackageClick);
    connect(Button_wp_excel, &QPushButton::clicked, this, &TForm1::Button_wp_excelClick);
    Button_orderlist = PushButton(page, "Button_orderlist", QRect(8, 525, 201, 27));
    Button_orderlist->setText(QStringLiteral("Order List\u2026"));
    Button_orderlist->setToolTip(QStringLiteral("What to order: spare for breakage, whole packs, money per supplier"));
    connect(Button_orderlist, &QPushButton::clicked, this, &TForm1::ShowOrderList);
    // Robot codes, bill of materials and assembled mosaic have no function.
}

// Menus and entries come in two kinds. Those made by menu and entry have no text yet and get it in
// SetKeyTexts(); those made by action carry their own text, keys and tips from the start. The
// connections at the end need the brush, the navigator, the overlay, the rulers and the legend to
// exist.
void TForm1::BuildMenu()
{
    QMenuBar* bar = menuBar();
    auto menu = [bar](const char* name, QChar mnemonic) {
        auto* m = Named(new QMenu(bar), name);
        SetMnemonic(m, mnemonic);
        bar->addMenu(m);
        return m;
    };
    auto entry = [this](QMenu* m, const char* name, QChar mnemonic) {
        auto* a = Named(new QAction(this), name);
        SetMnemonic(a, mnemonic);
        m->addAction(a);
        return a;
    };
    // An entry of the program's own (not in the display-text table).
    auto action = [this](QMenu* m, const char* name, const QString& text, const QList<QKeySequence>& keys,
                         const QString& tip) {
        auto* a = Named(new QAction(text, this), name);
        a->setShortcuts(keys);
        a->setStatusTip(tip);
        a->setToolTip(tip);
        m->addAction(a);
        return a;
    };
    MenuItem_project = menu("MenuItem_project", QLatin1Char('M'));
    MenuItem_newprj = entry(MenuItem_project, "MenuItem_newprj", QLatin1Char('N'));
    MenuItem_newprj->setShortcuts(StandardKeys(QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N)));
    MenuItem_open = action(MenuItem_project, "MenuItem_open", QStringLiteral("&Open\u2026"), StandardKeys(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O)),
                           QStringLiteral("Open a saved mosaic project"));
    MenuItem_recent = Named(MenuItem_project->addMenu(QStringLiteral("Open &Recent")), "MenuItem_recent");
    // The list is filled each time the menu opens, so it shows the recent projects as they are
    // stored at that moment.
    connect(MenuItem_recent, &QMenu::aboutToShow, this, &TForm1::FillRecentMenu);
    MenuItem_project->addSeparator();
    MenuItem_save = action(MenuItem_project, "MenuItem_save", QStringLiteral("&Save"), StandardKeys(QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S)),
                           QStringLiteral("Save the project into its file"));
    MenuItem_saveas = action(MenuItem_project, "MenuItem_saveas", QStringLiteral("Save &As\u2026"),
                             StandardKeys(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)), QStringLiteral("Save the project under a new name"));
    MenuItem_export = action(MenuItem_project, "MenuItem_export", QStringLiteral("&Export Picture\u2026"),
                             {QKeySequence(Qt::CTRL | Qt::Key_E)},
                             QStringLiteral("Save the mosaic picture as JPEG, PNG or BMP"));
    MenuItem_print = action(MenuItem_project, "MenuItem_print", QStringLiteral("&Print Workplan\u2026"),
                            StandardKeys(QKeySequence::Print, QKeySequence(Qt::CTRL | Qt::Key_P)),
                            QStringLiteral("Print the workplan: cover, order list and the section pages"));
    MenuItem_exportsize = action(MenuItem_project, "MenuItem_exportsize", QStringLiteral("Export Picture at Si&ze\u2026"),
                                 {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
                                 QStringLiteral("Save the mosaic picture with the pixels per cell you choose"));
    MenuItem_project->addSeparator();
    // Quit closes the main window, which asks first about unsaved changes.
    MenuItem_quit = action(MenuItem_project, "MenuItem_quit", QStringLiteral("&Quit"), StandardKeys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)),
                           QStringLiteral("Close the program"));
    // With the application context the key also works while one of the owned windows is active.
    MenuItem_quit->setShortcutContext(Qt::ApplicationShortcut);

    MenuItem_edit = Named(bar->addMenu(QStringLiteral("&Edit")), "MenuItem_edit");
    // Redo answers both usual keys, whatever the desktop's own convention.
    QList<QKeySequence> redoKeys = StandardKeys(QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys << QKeySequence(Qt::CTRL | Qt::Key_Y);
    MenuItem_undo = action(MenuItem_edit, "MenuItem_undo", QStringLiteral("&Undo"),
                           StandardKeys(QKeySequence::Undo, QKeySequence(Qt::CTRL | Qt::Key_Z)),
                           QStringLiteral("Take back the last edit"));
    MenuItem_redo = action(MenuItem_edit, "MenuItem_redo", QStringLiteral("&Redo"), redoKeys,
                           QStringLiteral("Make the last undone edit again"));

    MenuItem_edit->addSeparator();
    MenuItem_replace = action(MenuItem_edit, "MenuItem_replace", QStringLiteral("Replace &Tile Everywhere\u2026"),
                              {QKeySequence(Qt::CTRL | Qt::Key_R)},
                              QStringLiteral("Give every cell of one tile the brush tile, as one step"));
    // The mouse tools, named where the user looks for them.
    MenuItem_tools = action(MenuItem_edit, "MenuItem_tools", QStringLiteral("Mouse Tools"), {},
                            QStringLiteral("Alt+click: pick the cell's tile as brush; Shift+drag: fill a rectangle "
                                           "with the brush tile; Ctrl+click: fill the cells joined through one tile"));
    // Triggering this entry would do nothing: it is there for its text and tip, which tell of the
    // mouse gestures.
    MenuItem_tools->setEnabled(false);

    MenuItem_view = Named(bar->addMenu(QStringLiteral("&View")), "MenuItem_view");
    QList<QKeySequence> zoomInKeys = StandardKeys(QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus));
    // On many keyboards the plus sign is Shift with the equals key, so Ctrl and that key alone
    // zooms in as well.
    zoomInKeys << QKeySequence(Qt::CTRL | Qt::Key_Equal);
    MenuItem_zoomin = action(MenuItem_view, "MenuItem_zoomin", QStringLiteral("Zoom &In"), zoomInKeys,
                             QStringLiteral("Show the mosaic larger (up to 200 %)"));
    MenuItem_zoomout = action(MenuItem_view, "MenuItem_zoomout", QStringLiteral("Zoom &Out"),
                              StandardKeys(QKeySequence::ZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)),
                              QStringLiteral("Show the mosaic smaller (down to the whole mosaic)"));
    MenuItem_fit = action(MenuItem_view, "MenuItem_fit", QStringLiteral("&Fit"), {QKeySequence(Qt::CTRL | Qt::Key_0)},
                          QStringLiteral("Show the whole mosaic"));
    MenuItem_actualsize = action(MenuItem_view, "MenuItem_actualsize", QStringLiteral("&Actual Size"),
                                 {QKeySequence(Qt::CTRL | Qt::Key_1)},
                                 QStringLiteral("One picture pixel per screen pixel (at the display scale)"));
    MenuItem_view->addSeparator();
    MenuItem_thumb = action(MenuItem_view, "MenuItem_thumb", QStringLiteral("&Thumb View"), {},
                            QStringLiteral("The whole mosaic in a small window; click or drag in it to move the view"));
    MenuItem_view->addSeparator();
    MenuItem_grid = action(MenuItem_view, "MenuItem_grid", QStringLiteral("&Grid Overlay"), {QKeySequence(Qt::CTRL | Qt::Key_G)},
                           QStringLiteral("Lines between the cells, a heavier one every 10, and cell numbers on the rulers"));
    MenuItem_grid->setCheckable(true);
    MenuItem_sections = action(MenuItem_view, "MenuItem_sections", QStringLiteral("&Sections"),
                               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
                               QStringLiteral("The pages of the PDF workplan (A4) with their labels"));
    MenuItem_sections->setCheckable(true);
    // Using the dock's own action keeps the check mark right when the legend is closed by its own
    // button. The text set here replaces the dock's title in the menu.
    MenuItem_legend = legend_->toggleViewAction();
    MenuItem_legend->setObjectName(QStringLiteral("MenuItem_legend"));
    MenuItem_legend->setText(QStringLiteral("&Legend"));
    MenuItem_legend->setStatusTip(QStringLiteral("Every tile the mosaic uses with its code, cells and stock"));
    MenuItem_view->addAction(MenuItem_legend);
    MenuItem_compare = action(MenuItem_view, "MenuItem_compare", QStringLiteral("&Compare\u2026"), {QKeySequence(Qt::CTRL | Qt::Key_B)},
                              QStringLiteral("The picture and the mosaic side by side, split by a slider"));

    MenuItem_tilelib = menu("MenuItem_tilelib", QLatin1Char('T'));
    menuitem_managetilelib = entry(MenuItem_tilelib, "menuitem_managetilelib", QLatin1Char('M'));
    MenuItem_newtilelib = entry(MenuItem_tilelib, "MenuItem_newtilelib", QLatin1Char('C'));
    MenuItem_setting = menu("MenuItem_setting", QLatin1Char('S'));
    MenuItem_renderoption = entry(MenuItem_setting, "MenuItem_renderoption", QLatin1Char('R'));
    AddLanguageMenu(MenuItem_setting);
    MenuItem_help = menu("MenuItem_help", QLatin1Char('H'));
    MenuItem_guide = action(MenuItem_help, "MenuItem_guide", QStringLiteral("User &Guide"),
                            StandardKeys(QKeySequence::HelpContents, QKeySequence(Qt::Key_F1)),
                            QStringLiteral("How to go from a photo to a printed plan, and the keyboard shortcuts"));
    MenuItem_about = entry(MenuItem_help, "MenuItem_about", QLatin1Char('A'));

    connect(MenuItem_newprj, &QAction::triggered, this, &TForm1::MenuItem_newprjClick);
    connect(MenuItem_open, &QAction::triggered, this, &TForm1::BT_LoadClick);
    connect(MenuItem_save, &QAction::triggered, this, &TForm1::MenuItem_saveClick);
    connect(MenuItem_saveas, &QAction::triggered, this, &TForm1::MenuItem_saveasClick);
    connect(MenuItem_export, &QAction::triggered, this, &TForm1::Button_importPltClick);
    connect(MenuItem_exportsize, &QAction::triggered, this, &TForm1::ExportPictureAtSizeClick);
    connect(MenuItem_quit, &QAction::triggered, this, &QWidget::close);
    connect(MenuItem_undo, &QAction::triggered, brush_, &TBrush::Undo);
    connect(MenuItem_redo, &QAction::triggered, brush_, &TBrush::Redo);
    connect(MenuItem_zoomin, &QAction::triggered, navigator_, &TMosaicNavigator::ZoomIn);
    connect(MenuItem_zoomout, &QAction::triggered, navigator_, &TMosaicNavigator::ZoomOut);
    connect(MenuItem_fit, &QAction::triggered, navigator_, &TMosaicNavigator::Fit);
    connect(MenuItem_actualsize, &QAction::triggered, navigator_, &TMosaicNavigator::ActualSize);
    connect(MenuItem_thumb, &QAction::triggered, this, &TForm1::Button_showthumbviewClick);
    // The grid lines and the numbers on both rulers are switched together, as one setting.
    connect(MenuItem_grid, &QAction::toggled, this, [this](bool on) {
        overlay_->SetGridShown(on);
        rulerTop_->SetNumbered(on);
        rulerLeft_->SetNumbered(on);
    });
    connect(MenuItem_sections, &QAction::toggled, overlay_, &TMosaicOverlay::SetSectionsShown);
    connect(MenuItem_compare, &QAction::triggered, this, &TForm1::ShowCompare);
    connect(MenuItem_replace, &QAction::triggered, this, &TForm1::AskReplaceTile);
    connect(menuitem_managetilelib, &QAction::triggered, this, &TForm1::menuitem_managetilelibClick);
    connect(MenuItem_newtilelib, &QAction::triggered, this, &TForm1::MenuItem_newtilelibClick);
    connect(MenuItem_about, &QAction::triggered, this, &TForm1::MenuItem_aboutClick);
    connect(MenuItem_guide, &QAction::triggered, this, &TForm1::ShowUserGuide);
    connect(MenuItem_print, &QAction::triggered, this, [this] {
        // The workplan window's cells per page, as its "Save PDF" takes them.
        const TWorkplanSettings sheets = qobject_cast<TFWPS*>(workplan_.data())
                                             ? qobject_cast<TFWPS*>(workplan_.data())->CurrentSettings()
                                             : TWorkplanSettings();
        PrintWorkplanFromWindow(this, session_, sheets.ColsPerSheet, sheets.RowsPerSheet);
    });
    // "Render Option" has no function.
    MenuItem_renderoption->setEnabled(false);
    MenuItem_renderoption->setToolTip(QStringLiteral("Not available in this version"));
    MenuItem_renderoption->setStatusTip(MenuItem_renderoption->toolTip());
}

// The file dialogs are made once and used again, so each keeps its chosen filter and suffix from
// one use to the next.
void TForm1::BuildDialogs()
{
    auto dialog = [this](const char* name, QFileDialog::AcceptMode mode) {
        auto* d = Named(new QFileDialog(this), name);
        d->setOption(QFileDialog::DontUseNativeDialog);
        d->setAcceptMode(mode);
        // Saving accepts names that do not exist yet; opening accepts only a file that does.
        d->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        return d;
    };
    const QString projectFilter = QStringLiteral("Mosaic Project (*.fmp)");
    SaveDialog_project = dialog("SaveDialog_project", QFileDialog::AcceptSave);
    SaveDialog_project->setDefaultSuffix(QStringLiteral("fmp"));
    SaveDialog_project->setNameFilter(projectFilter);
    OpenDialog_project = dialog("OpenDialog_project", QFileDialog::AcceptOpen);
    OpenDialog_project->setDefaultSuffix(QStringLiteral("fmp"));
    OpenDialog_project->setNameFilter(projectFilter);

    SaveDialog_pic = dialog("SaveDialog_pic", QFileDialog::AcceptSave);
    const QStringList pictureFilters = {QStringLiteral("JPEG (*.jpg)"), QStringLiteral("Bitmap (*.bmp)"),
                                        QStringLiteral("PNG (*.png)")};
    SaveDialog_pic->setNameFilters(pictureFilters);
    SaveDialog_pic->selectNameFilter(pictureFilters.first());
    // Has to agree with the filter selected above, since the connection that keeps the two in step
    // is made only below.
    SaveDialog_pic->setDefaultSuffix(QStringLiteral("jpg"));
    // A name typed without extension gets the one of the chosen filter.
    connect(SaveDialog_pic, &QFileDialog::filterSelected, SaveDialog_pic, [d = SaveDialog_pic](const QString& f) {
        // For "PNG (*.png)" the last "*." is found at 5, the text from 7 on is "png)", and without
        // its last character "png" remains.
        const qsizetype dot = f.lastIndexOf(QLatin1String("*."));
        if (dot >= 0)
            d->setDefaultSuffix(f.mid(dot + 2).chopped(1));
    });
}

// The tool strip's buttons and the picker's button grow with a longer
// caption of another language; the English places stay as designed.
void TForm1::FitButtonsToTexts()
{
    FitRowToTexts({BT_NewPrj, BT_Load, BT_Save, Button_importPlt, Button_showthumbview, Button_DrawAsPhoto,
                   Button_DrawAsID, ColourTilesButton, InfoButton},
                  3);
    FitLeftwardToText(PickTileButton, Label_enablevstotal, 2);
}

// Most of the strings are keys for the display texts rather than wording to be shown, so one
// respelled here alone would no longer find its text. Values such as the size and the counts are
// start values, which later calls replace.
void TForm1::SetKeyTexts()
{
    SetKeyText(BT_NewPrj, QStringLiteral("F1 New"));
    SetKeyText(BT_Load, QStringLiteral("F1 Load"));
    SetKeyText(BT_Save, QStringLiteral("F1 Save"));
    SetKeyText(Button_importPlt, QStringLiteral("F1 Save Pic"));
    SetKeyText(ScaleLabel, QStringLiteral("F1_Display Scale"));
    SetKeyText(Button_showthumbview, QStringLiteral("F1_Thumb"));
    SetKeyText(Button_DrawAsPhoto, QStringLiteral("F1_RealPhotoTile"));
    SetKeyText(Button_DrawAsID, QStringLiteral("F1_IDTile"));
    SetKeyText(ColourTilesButton, QStringLiteral("F1_ColorTile"));
    SetKeyText(InfoButton, QStringLiteral("F1_Info"));

    // The tabs were added with empty titles; the numbers 0 and 1 follow the order of the addTab()
    // calls in the constructor.
    SetTabKey(PanelTabs, 0, QStringLiteral("F1_Edit"));
    SetTabKey(PanelTabs, 1, QStringLiteral("F1_Plan/Order"));

    SetKeyText(GroupBox_F1size, QStringLiteral("10000x10000mm"));
    SetKeyText(Label_enablevstotal, QStringLiteral("Enable: 0 / Total: 0"));
    SetKeyText(PickTileButton, QStringLiteral("Pick Tile"));
    SetKeyText(PickerHint, QStringLiteral("F1_click to select Tile"));
    SetKeyText(Label_brushidandname, QStringLiteral("--"));
    SetKeyText(Label_posandid, QStringLiteral("X0Y0"));

    SetKeyText(GroupBox_workplan, QStringLiteral("F1 Workplan - Manual Assemble"));
    SetKeyText(Button_wp_pic, QStringLiteral("F1_Pic Format"));
    SetKeyText(Button_wp_excel, QStringLiteral("F1_Excel Format"));
    SetKeyText(GroupBox_robot, QStringLiteral("F1 Mosaic Robot"));
    SetKeyText(Button_robotcode, QStringLiteral("F1_ Robot Operation Codes"));
    SetKeyText(Button_robotbom, QStringLiteral("F1_Bill of Materia"));
    SetKeyText(GroupBox_buymosaic, QStringLiteral("F1 Buy Mosaic"));
    SetKeyText(Button_rawpackage, QStringLiteral("F1_Package of Raw Tiles"));
    SetKeyText(Button_donemosaic, QStringLiteral("F1_Assembled Mosaic"));

    SetKeyText(MenuItem_project, QStringLiteral("MM1_Mosaic Project"));
    SetKeyText(MenuItem_newprj, QStringLiteral("MM_NewProject"));
    SetKeyText(MenuItem_tilelib, QStringLiteral("MM1_Tile Lib"));
    SetKeyText(menuitem_managetilelib, QStringLiteral("mm_managetilelib"));
    SetKeyText(MenuItem_newtilelib, QStringLiteral("mm_newtilelib"));
    SetKeyText(MenuItem_setting, QStringLiteral("MM1_Setting"));
    SetKeyText(MenuItem_renderoption, QStringLiteral("mm_Render Option"));
    SetKeyText(MenuItem_help, QStringLiteral("MM1_Help"));
    SetKeyText(MenuItem_about, QStringLiteral("mm_about"));

    // Group titles too long for the panel are drawn smaller.
    for (QGroupBox* box : {GroupBox_workplan, GroupBox_robot, GroupBox_buymosaic})
        ShrinkFontToFit(box);
}

// The enabled states set at every showing: buttons without a function are
// disabled, the drawing buttons and the library menu entries enabled.
void TForm1::SetControlStates()
{
    // Plans, the quote and the picture export need a mosaic, of cells or laid tiles.
    const bool open = MosaicOpen() && !session_.IsBusy();
    // The same buttons are off for two different reasons, and the tip names the one that applies:
    // a running operation comes first, since it may be the very one that makes the mosaic.
    const QString noMosaic = DisplayText(session_.IsBusy() ? QStringLiteral("Wait until the running operation has ended")
                                                           : QStringLiteral("Make a mosaic (New) or open a project first"));
    const QString notYet = DisplayText(QStringLiteral("Not available in this version"));
    for (QWidget* w : {static_cast<QWidget*>(Button_wp_pic), static_cast<QWidget*>(Button_wp_excel),
                       static_cast<QWidget*>(Button_rawpackage), static_cast<QWidget*>(Button_importPlt),
                       static_cast<QWidget*>(BT_Save)})
        EnableOrSayWhy(w, open, noMosaic);
    for (QWidget* w : {static_cast<QWidget*>(Button_robotcode), static_cast<QWidget*>(Button_robotbom),
                       static_cast<QWidget*>(Button_donemosaic), static_cast<QWidget*>(ColourTilesButton)})
        EnableOrSayWhy(w, false, notYet);
    Button_DrawAsPhoto->setEnabled(true);
    Button_DrawAsID->setEnabled(true);
    menuitem_managetilelib->setEnabled(true);
    MenuItem_newtilelib->setEnabled(true);
}

// ------------------------------------------------------------------ owned windows

void TForm1::SetWizard(TFAllSteps* wizard)
{
    // Kept before the test, so passing null also takes a former wizard out of use; the other
    // methods check for it.
    wizard_ = wizard;
    if (!wizard)
        return;
    connect(wizard, &TFAllSteps::mosaicMade, this, &TForm1::MosaicMade);
    // A picture dropped on the wizard becomes its source picture.
    wizard->setAcceptDrops(true);
    // The wizard's drag and drop events come to eventFilter() of this window, which decides which
    // files are taken.
    wizard->installEventFilter(this);
    // Cells painted by hand are the user's work: a new mosaic over them asks
    // first; Make Mosaic goes on once the question (and a save chosen in it)
    // lets it.
    wizard->ConfirmReplaceMosaic = [this](std::function<void()> proceed) { ConfirmMakeMosaic(std::move(proceed)); };
}

// Asks only when cells were painted by hand, and even then MaySetMosaicAside() skips the question
// if they have been saved: five painted cells in a saved project go ahead without one.
void TForm1::ConfirmMakeMosaic(std::function<void()> proceed)
{
    if (session_.PaintedCellCount() == 0)
        proceed();
    else
        MaySetMosaicAside(QStringLiteral("Make Mosaic"), std::move(proceed));
}

// The connections go both ways: the mosaic view's visible area is framed in the thumb view, and a
// place chosen there moves the mosaic view.
void TForm1::SetThumbView(QWidget* window)
{
    thumbView_ = window;
    if (auto* thumb = qobject_cast<TFThumbView*>(window)) {
        // The thumb view frames what the mosaic view shows and moves it.
        connect(navigator_, &TMosaicNavigator::visibleAreaChanged, thumb, &TFThumbView::SetVisibleArea);
        connect(thumb, &TFThumbView::NavigateTo, navigator_, &TMosaicNavigator::CentreOn);
        // The signal reports only later changes, so the present area is passed on once by hand.
        thumb->SetVisibleArea(navigator_->VisibleArea());
    }
}

// The window is stored as a plain widget; only if it really is the tile selector are its signals
// connected. A tile picked there becomes the brush, just as one picked in the legend does.
void TForm1::SetTileSelector(QWidget* window)
{
    tileSelector_ = window;
    if (auto* selector = qobject_cast<TFtileSelector*>(window)) {
        connect(selector, &TFtileSelector::TilesEnabledChanged, this, &TForm1::RedrawPickerView);
        connect(selector, &TFtileSelector::MosaicRendered, this, &TForm1::MosaicRenderedAgain);
        connect(selector, &TFtileSelector::TilePicked, brush_, &TBrush::SetBrushTile);
    }
}

void TForm1::SetPackageQuote(QWidget* window)
{
    packageQuote_ = window;
    if (auto* quote = qobject_cast<TFbuypackage*>(window))
        connect(quote, &TFbuypackage::orderListRequested, this, &TForm1::ShowOrderList);
}

// Made at the first use and kept after that, so later calls bring back the same window, with its
// contents refreshed each time.
void TForm1::ShowOrderList()
{
    if (!orderList_)
        orderList_ = new TFOrderList(session_, this);
    ShowOwned(orderList_);
    if (auto* list = qobject_cast<TFOrderList*>(orderList_.data()))
        list->Refresh();
}
// These four only remember the window. What kind it is gets checked where it is used, by a cast
// that gives null for another type or for none.
void TForm1::SetWorkplan(QWidget* window) { workplan_ = window; }
void TForm1::SetTileLibEditor(QWidget* window) { tileLibEditor_ = window; }
void TForm1::SetTileLibManager(QWidget* window) { tileLibManager_ = window; }
void TForm1::SetAboutBox(QWidget* window) { aboutBox_ = window; }

// Makes this window the owner (so the other stays above it) and shows the other, modeless.
void TForm1::ShowOwned(QWidget* window)
{
    // The owned windows are optional, so a request to show one that was not set does nothing.
    if (!window)
        return;
    // The window flags are passed along, because setParent() without them would turn the window
    // into a widget inside this one. Changing the parent also hides it, so show() has to follow.
    if (window->parentWidget() != this)
        window->setParent(this, window->windowFlags() | Qt::Tool);
    window->show();
    window->raise();
    window->activateWindow();
}

// ------------------------------------------------------------------ first show

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored; they must not run FormShow(), which drops the mosaic.
    if (!event->spontaneous())
        FormShow();
}

// Works in three parts: the set-up under firstShowInitDone_ and the sample picture with the start
// library run once each, while forgetting the mosaic, scrolling back and setting the states happen
// at every call. The library is started last of the one-time steps because the wizard's selection
// has to be settled first.
void TForm1::FormShow()
{
    if (!firstShowInitDone_) {
        // Where the window was last time; the first time ever, most of the screen.
        if (UiSettings::Get() && !UiSettings::RestoreGeometry(this))
            OpenAtFirstSize();
        // a. The display texts of the chosen language (English unless one
        // was chosen) for every window.
        SetDisplayLanguage(UiSettings::Language());
        // b. The display scale, shown in the caption.
        WindowState::Of(session_).DisplayScale = float(devicePixelRatioF());
        // From here on UpdateCaption() includes the scale, which had no real value before.
        captionHasScale_ = true;
        UpdateCaption();
        TFAllSteps* wizard = wizard_;
        if (wizard) {
            // c. The libraries of both folders.
            wizard->FillLibraryList();
            // d. The default library with its default pattern, selected and
            // shown in the wizard (it is loaded below).
            if (wizard->LibraryItemCount() > 0) {
                wizard->SelectDefaultTileLib();
                wizard->LibrarySelectionChanged();
                wizard->ShowTileLibInfo(wizard->SelectedLibrary());
            }
        }
        // e. The first project: the wizard's, with the pattern's default gap.
        if (wizard) {
            // The figures are worked out on a copy. The gap is set first, since UpdateSizeInfo()
            // is given the wizard's gap value; the finished project then goes back to the wizard
            // and to the session, so both start from the same one.
            TMosaicProject project = wizard->Project();
            wizard->SetGapSizeValue(project.Pattern.DefaultGap);
            UpdateSizeInfo(project, wizard->LibraryHeader(), wizard->MosaicWidthValue(), wizard->MosaicHeightValue(),
                           wizard->GapSizeValue(), wizard->GapColorValue());
            wizard->ShowSizeInfo(project, wizard->LibraryHeader());
            wizard->Project() = project;
            session_.SetCurrentProject(project);
            // The choices of the last mosaic the user made, where remembered.
            if (wizard->RestoreChoices())
                session_.SetCurrentProject(wizard->Project());
        }
        // f. The project size text.
        WriteProjectSizeText();
        // g. The thumb view becomes a window owned by this one. (The wizard's
        // crop frame is a child of its crop picture from the start.)
        if (thumbView_ && thumbView_->parentWidget() != this)
            thumbView_->setParent(this, thumbView_->windowFlags() | Qt::Tool);
        firstShowInitDone_ = true;
    }
    // The upper bound of bounded(1, 5) is not included, so the sample number is between 1 and 4.
    if (!samplePictureLoaded_) {
        // h. A random built-in sample picture for the wizard.
        if (wizard_)
            wizard_->LoadSamplePicture(QRandomGenerator::global()->bounded(1, 5));
        samplePictureLoaded_ = true;
        // The library of the wizard's choices, once the steps that set the
        // workspace up have run.
        if (wizard_ && wizard_->SelectedLibrary() >= 0)
            LoadStartLibrary(wizard_->SelectedLibrary());
    }
    // i. No mosaic until one is made or loaded.
    session_.ForgetMosaic();
    // j. The mosaic view back at the top-left; the enabled states.
    MosaicScrollBox->horizontalScrollBar()->setValue(0);
    MosaicScrollBox->verticalScrollBar()->setValue(0);
    SetControlStates();
}

// The size is set first, then the frame including the title bar and borders is centred on the free
// part of the screen. Centring the inside alone would leave the window off centre by the height of
// the title bar.
void TForm1::OpenAtFirstSize()
{
    resize(FirstOpeningSize(this));
    if (QScreen* s = screen()) {
        QRect frame = geometry().marginsAdded(FrameMargins(this));
        frame.moveCenter(s->availableGeometry().center());
        FitFrameIntoArea(this, frame, FrameMargins(this));
    }
}

void TForm1::LoadStartLibrary(int listed)
{
    // The picker shows the library when it arrives (libraryChanged); a
    // library that cannot be read is reported as the wizard reports it.
    const QString title = QStringLiteral("Pebblecraft");
    const Status started = session_.StartLoadLibrary(listed);
    // A refusal at the start is reported at once, as WhenFinished() is meant for an operation that
    // is under way.
    if (!started) {
        ShowFailure(this, title, started);
        return;
    }
    session_.WhenFinished(this, [this, title](const Status& loaded) { ShowFailure(this, title, loaded); });
}

// ------------------------------------------------------------------ views

void TForm1::ShowMosaicPicture()
{
    // The view paints straight from MosaicPicture: no copy of a large mosaic,
    // and hand painting changes it in place without copying it either.
    MosaicView->ShowPictureOf(&ws_.MosaicPicture);
    // The picture may have another size than the one before, so the view is given the new size
    // before the navigator works out the scale from it.
    MosaicView->SetUnitSize(ws_.MosaicPicture.size());
    navigator_->ApplyScale();
}

void TForm1::CellsRepainted(const QList<TCellPos>& cells)
{
    // Each cell's rectangle in whole pixels: its tile (and number) are drawn inside it.
    for (const TCellPos& cell : cells) {
        const TRectF32 r = CellRect(cell.Col, cell.Row, ws_.CurrentProject());
        const QRectF rect(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom));
        // The rectangle is first widened to whole pixels and then by one more on each side: a cell
        // from 10.4 to 20.6 marks 9 to 22 as changed, which covers edges blended into the
        // neighbouring pixels.
        MosaicView->PictureChanged(rect.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

// Shows the map just as the workspace holds it, without the brush frame; callers let
// RedrawPickerView() follow to add the counts and the frame.
void TForm1::ShowPickerMap()
{
    F1_Image_picker->SetPicture(ws_.PickerMap);
    F1_Image_picker->SetUnitSize(ws_.PickerMap.size());
}

void TForm1::ScreenMayHaveChanged()
{
    // Drawn only when the ratio differs from the one the picker was drawn at.
    if (!pickerView_.isNull() && pickerView_.devicePixelRatio() != F1_Image_picker->devicePixelRatioF())
        RedrawPickerView();
}

bool TForm1::event(QEvent* event)
{
    // The base class goes first, so the widgets have had the chance to take in the change before
    // the picker's ratio is compared.
    const bool handled = QMainWindow::event(event);
    if (IsScreenChange(event))
        ScreenMayHaveChanged();
    return handled;
}

void TForm1::RedrawPickerView()
{
    // Drawn at the screen's pixels, so counts and crosses stay sharp on a high-density screen.
    const QString counts = DrawPickerView(ws_.WorkingLib, pickerView_, ws_.PickerMap, F1_Image_picker->devicePixelRatioF());
    // pickerView_ holds the drawing without a brush frame; this call copies it, adds the frame and
    // puts the result into the view.
    MarkBrushInPicker();
    // "Enable : 12 / Total : 20" in the language of the windows.
    static const QRegularExpression numbers(QStringLiteral("(\\d+)\\D+(\\d+)"));
    const QRegularExpressionMatch m = numbers.match(counts);
    // If the counts do not hold two numbers, the text is shown as it came instead of an empty
    // pattern.
    SetKeyText(Label_enablevstotal, m.hasMatch() ? DisplayText(QStringLiteral("Enable : %1 / Total : %2"))
                                                       .arg(m.captured(1), m.captured(2))
                                                 : counts);
}

void TForm1::ShowReadyPicture() { Image_mainready->SetPicture(ws_.ReadyPicture); }

// Static and free of widget state, so it serves for any project: two numbers with two decimals,
// joined by " x ", then the unit's name.
QString TForm1::ProjectSizeText(const TMosaicProject& project)
{
    return DisplayNumber(project.Width, 2) + QStringLiteral(" x ") + DisplayNumber(project.Height, 2) + QStringLiteral(" ") +
           SizeUnitName(project.SizeUnit);
}

void TForm1::WriteProjectSizeText() { SetKeyText(GroupBox_F1size, ProjectSizeText(ws_.CurrentProject())); }

// The inverse of the slider's scaling: position 75 gives 0.75.
double TForm1::MainScale() const { return double(track_mainscale->value()) / kScaleSteps; }

// The view shows the picture at the display scale times the view's zoom.
void TForm1::track_mainscaleChange() { navigator_->ApplyScale(); }

void TForm1::track_mainscaleMouseUp() { navigator_->ApplyScale(); }

void TForm1::UpdateZoomText()
{
    // A zoom of 0.666 is shown as 67. Only %1 is a placeholder; the percent sign after it is
    // printed.
    Label_zoom->setText(DisplayText(QStringLiteral("Zoom %1 %")).arg(qRound(navigator_->Zoom() * 100)));
}

// True for both kinds of mosaic. HasMosaic() alone stands for one of cells and is the test where a
// grid is needed, such as for hovering over cells or the export by pixels per cell.
bool TForm1::MosaicOpen() const { return session_.HasMosaic() || session_.LastFlowingMosaic() != nullptr; }

// Connects the brush for laid tiles to the same places as the cell brush: status text, legend,
// thumb view and keyboard cursor. It is given the cell brush too, so brush_ has to exist before
// this is called.
void TForm1::BuildFlowingBrush()
{
    flowingBrush_ = new TFlowingBrush(session_, MosaicView, brush_, this);
    flowingBrush_->setObjectName(QStringLiteral("FlowingBrush"));
    connect(flowingBrush_, &TFlowingBrush::TileHovered, this, &TForm1::ShowHoveredLaidTile);
    connect(flowingBrush_, &TFlowingBrush::Painted, this, &TForm1::ThumbViewAfterMosaicChange);
    connect(flowingBrush_, &TFlowingBrush::KeyTileMoved, this, &TForm1::FollowKeyTile);
    // Tiles drawn again in place: the view follows over their bounds.
    connect(&session_, &Session::laidTilesRepainted, this, [this](const QList<int>& laid) {
        for (int i : laid) {
            const int32_t slot = flowingBrush_->SlotOf(i);
            if (slot < 0)
                continue;
            // A laid tile can have any outline, so it is converted point by point into the view's
            // units, and the rectangle around it is what gets redrawn.
            QPolygonF outline;
            for (QPointF q : TileOutline(session_.LastFlowingMosaic()->Layout, i))
                outline << flowingBrush_->ToUnits(q);
            // Two pixels of margin on each side take in the edges that are drawn a little past the
            // outline.
            MosaicView->PictureChanged(outline.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2));
        }
    });
}

// Takes the tile's position in laying order, while the legend and the tile's name go by its number
// in the library; SlotOf() leads from one to the other. The first tile laid, 0, is shown as "Tile
// 1 of ...". With no mosaic or no slot, both the text and the highlight are cleared.
void TForm1::ShowHoveredLaidTile(int laid)
{
    const FlowingMosaic* mosaic = session_.LastFlowingMosaic();
    const int32_t slot = flowingBrush_->SlotOf(laid);
    if (!mosaic || slot < 0) {
        Label_cell->clear();
        legend_->HighlightTile(-1);
        return;
    }
    // Numbered from 1 in laying order.
    Label_cell->setText(DisplayText(QStringLiteral("Tile %1 of %2: %3"))
                            .arg(laid + 1)
                            .arg(mosaic->Tiles.size())
                            .arg(TileText(slot)));
    legend_->HighlightTile(slot);
}

void TForm1::FollowKeyTile(int laid)
{
    ShowHoveredLaidTile(laid);
    const QString text = Label_cell->text();
    // An empty label means that there was nothing to show for this tile, so the cursor is not
    // followed either and the mosaic below is known to exist.
    if (text.isEmpty())
        return;
    QPolygonF outline;
    for (QPointF q : TileOutline(session_.LastFlowingMosaic()->Layout, laid))
        outline << flowingBrush_->ToUnits(q);
    FollowCursor(outline.boundingRect(), text);
}

void TForm1::ShowHoveredCell(const TCellPos& cell)
{
    // Stored before the checks, even for no cell: ViewMoved() compares with it, the replace dialog
    // starts from it, and a change of language writes the text again from it.
    hovered_ = cell;
    if (cell.Col < 0 || !session_.HasMosaic() || !CellInGrid(*ws_.RenderState, cell)) {
        Label_cell->clear();
        legend_->HighlightTile(-1);
        return;
    }
    Label_cell->setText(CellStatusText(cell));
    legend_->HighlightTile(ws_.RenderState->Cell(cell.Col, cell.Row).Tile);
}

QString TForm1::CellStatusText(const TCellPos& cell) const
{
    // A cell outside the grid or without a mosaic gives an empty text, which FollowKeyCell() takes
    // as a sign to do nothing. For column 0, row 4 the text says column 1, row 5.
    if (cell.Col < 0 || !session_.HasMosaic() || !CellInGrid(*ws_.RenderState, cell))
        return QString();
    const int32_t tile = ws_.RenderState->Cell(cell.Col, cell.Row).Tile;
    // Numbered from 1, as the plans print them.
    return DisplayText(QStringLiteral("Column %1, row %2: %3")).arg(cell.Col + 1).arg(cell.Row + 1).arg(TileText(tile));
}

void TForm1::FollowKeyCell(const TCellPos& cell)
{
    const QString text = CellStatusText(cell);
    if (text.isEmpty())
        return;
    FollowCursor(MosaicView->CursorRect(), text);
}

// Shared by the cursors of cells and of laid tiles. It scrolls the place into view and tells
// screen readers the new text; with an empty rectangle only the second part happens.
void TForm1::FollowCursor(const QRectF& rect, const QString& text)
{
    if (!rect.isEmpty()) {
        // The rectangle is in picture units and the scroll box counts in widget pixels. The
        // margins are half the size plus 4, so all of the cell comes into view and not just its
        // middle: 20 units at scale 1.5 give 15 + 4 = 19.
        const double scale = MosaicView->Scale();
        const QPointF middle = rect.center() * scale;
        MosaicScrollBox->ensureVisible(int(middle.x()), int(middle.y()), int(rect.width() * scale / 2) + 4,
                                       int(rect.height() * scale / 2) + 4);
    }
    // The description changes with the cell or tile; readers are told so by Qt.
    MosaicView->setAccessibleDescription(text);
    // A focused view gives no sign of its own when its inner cursor moves, so the change is
    // announced as a new value.
    QAccessibleValueChangeEvent change(MosaicView, text);
    QAccessible::updateAccessibility(&change);
}

QString TForm1::TileText(int32_t tile) const
{
    // A tile the library does not have is named by its number alone.
    if (tile < 0 || tile >= UsedTileCount(ws_.WorkingLib))
        return DisplayText(QStringLiteral("tile %1")).arg(tile);
    const QString name = ws_.WorkingLib.Tiles[tile].ShortName.ToQString();
    // The keys are made in MosaicChanged() for a mosaic of cells; without them the list is empty,
    // and the bounds check leaves the name to stand alone.
    const QString key = size_t(tile) < tileKeys_.size() ? tileKeys_[size_t(tile)] : QString();
    // A name that already begins with the key is not given it twice: with "A12", both "Blue" and
    // "A12 Blue" come out as "A12 Blue".
    if (key.isEmpty() || name.startsWith(key + QLatin1Char(' ')) || name == key)
        return name.isEmpty() ? key : name;
    return key + QLatin1Char(' ') + name;
}

// Scrolling and zooming move the mosaic under a pointer that stands still, and no mouse event
// comes for that. The pointer's place is therefore looked up here and the hover state set as a
// mouse move would have done.
void TForm1::ViewMoved()
{
    rulerTop_->update();
    rulerLeft_->update();
    if (MosaicView->hasFocus())
        MosaicView->update(); // the focus frame runs along the visible part
    // Laid tiles have their own hover handling; the lines after this deal with cells only and stop
    // unless cells can be painted.
    if (flowingBrush_->Active() && MosaicView->underMouse() && !session_.IsBusy())
        flowingBrush_->HoverAt(MosaicView->ToUnits(MosaicView->mapFromGlobal(QCursor::pos())));
    if (!session_.ReadyToPaint() || !MosaicView->underMouse())
        return;
    const QPointF units = MosaicView->ToUnits(MosaicView->mapFromGlobal(QCursor::pos()));
    const TCellPos cell = CellAtPoint(*ws_.RenderState, float(units.x()), float(units.y()));
    // Nothing is written while the pointer is still over the same cell, which is the usual case in
    // small scrolling steps.
    if (!(cell == hovered_)) {
        const TRectF32 rect = CellRect(cell.Col, cell.Row, ws_.CurrentProject());
        Image_brush->SetUnitPos(QPointF(rect.Left, rect.Top));
        ShowHoveredCell(cell);
    }
}

// Rebuilds the warning from the workspace. With one tile used 13 times of 10 and another 7 times
// of 5, beyond comes to 3 + 2 = 5, and both are listed. No excess gives an empty text and hides
// the label.
void TForm1::ShowStockWarning()
{
    QStringList over;
    int beyond = 0;
    for (const auto& [tile, cells] : TilesOverStock(ws_)) {
        over << DisplayText(QStringLiteral("%1 (%2 of %3)"))
                    .arg(TileText(tile))
                    .arg(ws_.WorkingLib.Tiles[tile].UseCount)
                    .arg(ws_.Matching.Stock.value(tile));
        beyond += cells;
    }
    const QString warning =
        over.isEmpty() ? QString()
                       : DisplayText(QStringLiteral("%1 cells beyond the stock: %2")).arg(beyond).arg(over.join(QStringLiteral(", ")));
    Label_stockwarning->setText(warning);
    Label_stockwarning->setVisible(!warning.isEmpty());
    stockWarning_ = warning;
}

// Offers the tiles in the mosaic except the brush tile, in the legend's order, and gives the cells
// of the chosen one the brush tile. It serves both kinds of mosaic, each through its own brush.
void TForm1::AskReplaceTile()
{
    const bool flowing = session_.LastFlowingMosaic() != nullptr && !session_.IsBusy();
    if (!session_.ReadyToPaint() && !flowing)
        return;
    // The two lists are filled side by side, so the position of a text in items is also the
    // position of its tile in tiles.
    QStringList items;
    QList<int32_t> tiles;
    for (int32_t t : legend_->RowTiles()) {
        if (t == brush_->BrushTile())
            continue;
        tiles << t;
        items << DisplayText(QStringLiteral("%1 \u2014 %2 cells")).arg(TileText(t)).arg(ws_.WorkingLib.Tiles[t].UseCount);
    }
    if (items.isEmpty())
        return;
    // The tile under the pointer is offered first.
    int current = 0;
    // indexOf() gives -1 when the pointer is over no tile or over one that already is the brush
    // tile; max() then turns this into the first entry.
    if (flowing)
        current = std::max(0, int(tiles.indexOf(flowingBrush_->SlotOf(flowingBrush_->Hovered()))));
    else if (CellInGrid(*ws_.RenderState, hovered_))
        current = std::max(0, int(tiles.indexOf(ws_.RenderState->Cell(hovered_.Col, hovered_.Row).Tile)));
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("Dialog_replacetile"));
    ask.setWindowTitle(DisplayText(QStringLiteral("Replace Tile Everywhere")));
    ask.setLabelText(DisplayText(QStringLiteral("Give every cell of this tile the brush tile, %1:")).arg(TileText(brush_->BrushTile())));
    ask.setComboBoxItems(items);
    ask.setTextValue(items[current]);
    if (ask.exec() != QDialog::Accepted)
        return;
    // The dialog returns the text, not its position, so the text is looked up again to find the
    // tile. The message appears only if the brush reports that it replaced something.
    const int chosen = int(items.indexOf(ask.textValue()));
    if (chosen >= 0 &&
        (flowing ? flowingBrush_->ReplaceEverywhere(tiles[chosen]) : brush_->ReplaceEverywhere(tiles[chosen])))
        statusBar()->showMessage(DisplayText(QStringLiteral("Replaced %1 by %2")).arg(TileText(tiles[chosen]), TileText(brush_->BrushTile())),
                                 5000);
}

void TForm1::ShowCompare()
{
    // Made at the first use; MosaicChanged() refreshes it later only while it is visible, so it is
    // refreshed here at each opening.
    if (!compare_)
        compare_ = new TFCompare(ws_, this);
    ShowOwned(compare_);
    compare_->Refresh();
}

// The common ending of the successful exports. The message goes after 15 seconds, but the button
// stays and keeps pointing at this file until the next export.
void TForm1::ExportWritten(const QString& what, const QString& file)
{
    lastExport_ = file;
    statusBar()->showMessage(DisplayText(QStringLiteral("%1 written: %2")).arg(DisplayText(what), QDir::toNativeSeparators(file)), 15000);
    Button_showinfolder->show();
}

// Enables or disables a control and explains a disabled one in its tooltip. The control's own tip
// is stored once, at the first call; at later calls the tooltip may already be a reason, and
// storing that would lose the real tip.
void TForm1::EnableOrSayWhy(QWidget* control, bool on, const QString& whyNot)
{
    // The control's own tooltip is kept, to come back when it is enabled.
    if (!control->property("pcOwnTip").isValid())
        control->setProperty("pcOwnTip", GivenText(control, "toolTip", control->toolTip()));
    control->setEnabled(on);
    // The stored tip is translated each time it is put back, so it follows a change of language.
    control->setToolTip(on ? DisplayText(control->property("pcOwnTip").toString()) : whyNot);
}

// Three conditions are at work: undo and redo depend on the history, saving, exporting and
// printing need a mosaic of either kind, and the export by pixels per cell needs one of cells.
// While the session is busy, all of them are off.
void TForm1::UpdateEditActions()
{
    const bool idle = !session_.IsBusy();
    MenuItem_undo->setEnabled(idle && session_.History().CanUndo());
    MenuItem_redo->setEnabled(idle && session_.History().CanRedo());
    const bool mosaic = idle && session_.HasMosaic();
    const bool open = idle && MosaicOpen();
    MenuItem_save->setEnabled(open);
    MenuItem_saveas->setEnabled(open);
    MenuItem_export->setEnabled(open);
    MenuItem_exportsize->setEnabled(mosaic);
    MenuItem_print->setEnabled(open);
}

void TForm1::ShowUserGuide()
{
    // Made at the first request and kept for the next.
    if (!userGuide_)
        userGuide_ = new TFUserGuide(this);
    ShowOwned(userGuide_);
}

// Called for edits as well as for saving and opening, so it has to be cheap to repeat.
void TForm1::DocumentChanged()
{
    UpdateCaption();
    Label_modified->setText(MosaicOpen() && session_.IsModified() ? DisplayText(QStringLiteral("Modified")) : QString());
    // A project saved or opened goes to the top of the recent list.
    const QString file = session_.ProjectFile();
    if (!file.isEmpty() && file != lastRecentFile_)
        UiSettings::AddRecentProject(file);
    // Remembering the file keeps each edit from writing the recent list again. An empty name is
    // remembered too, so a project that is opened again after an unsaved one moves to the top once
    // more.
    lastRecentFile_ = file;
}

void TForm1::FillRecentMenu()
{
    MenuItem_recent->clear();
    const QStringList files = UiSettings::RecentProjects();
    for (int i = 0; i < files.size(); ++i) {
        // "&1 garden.fmp" with the folder in the status tip.
        QAction* a = MenuItem_recent->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(files[i]).fileName().replace(QLatin1Char('&'),
                                                                                            QLatin1String("&&"))));
        a->setObjectName(QStringLiteral("MenuItem_recent%1").arg(i + 1));
        a->setStatusTip(QDir::toNativeSeparators(files[i]));
        a->setData(files[i]);
        // The path is captured by value, because the list it came from is gone when the entry is
        // chosen. The load waits for the question about unsaved changes, as with the other ways to
        // open a project.
        connect(a, &QAction::triggered, this, [this, file = files[i]] {
            MaySetMosaicAside(QStringLiteral("Open Project"), [this, file] { LoadProjectFile(file); });
        });
    }
    if (files.isEmpty())
        MenuItem_recent->addAction(DisplayText(QStringLiteral("(none)")))->setEnabled(false);
}

void TForm1::MarkBrushInPicker()
{
    if (pickerView_.isNull())
        return;
    // Images share their data until one is written to; the painter makes this copy a separate one,
    // so pickerView_ stays without a frame and the next brush tile can be marked on it.
    QImage view = pickerView_;
    const int32_t index = brush_->BrushTile();
    if (index >= 0 && index < UsedTileCount(ws_.WorkingLib)) {
        const QPoint o = PickerCellOrigin(index);
        QPainter p(&view);
        p.setPen(QPen(QColor(0, 120, 215), 2));
        p.setBrush(Qt::NoBrush);
        // The frame is set in by 1 and the pen is 2 wide, so the stroke covers the outermost 2
        // units of the cell and does not reach into its neighbours.
        p.drawRect(QRectF(o.x() + 1, o.y() + 1, kPickerCellWidth - 2, kPickerCellHeight - 2));
    }
    F1_Image_picker->SetPicture(view);
    // The picture has the screen's pixel density, while the view counts in logical units: at a
    // ratio of 2, a width of 320 pixels makes 160 units.
    F1_Image_picker->SetUnitSize(view.deviceIndependentSize().toSize());
}

// Goes by the suffix alone, in either case: project files, and the picture formats for which Qt
// has a reader. The file is not opened here, so a wrong suffix shows up only at loading.
bool TForm1::IsDroppableFile(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("fmp"))
        return true;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        if (suffix == QString::fromLatin1(format).toLower())
            return true;
    return false;
}

namespace {

// The first local file that can be opened counts and the rest are passed over: with a text file
// and a photo dropped together, the photo is taken. An empty result means that there is none.
QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && TForm1::IsDroppableFile(url.toLocalFile()))
            return url.toLocalFile();
    return QString();
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // A drop is delivered only if its entering was accepted, so refusing here is enough to keep
    // files out while an operation runs.
    if (!session_.IsBusy() && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString file = DroppedFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    // The drop ends before a question or a load starts.
    QMetaObject::invokeMethod(this, [this, file] { OpenFile(file); }, Qt::QueuedConnection);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Both events can be read through the drop event's type, because the drag enter event is
    // derived from it.
    if (watched == wizard_.data() && (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString file = DroppedFile(drop->mimeData());
        if (file.isEmpty() || session_.IsBusy() ||
            QFileInfo(file).suffix().compare(QLatin1String("fmp"), Qt::CaseInsensitive) == 0)
            return false;
        // The wizard takes pictures only. For project files, other files or a busy session, false
        // was returned above and the event goes on to the wizard's own handling.
        drop->acceptProposedAction();
        if (event->type() == QEvent::Drop)
            QMetaObject::invokeMethod(this, [this, file] { OpenFile(file); }, Qt::QueuedConnection);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The one entrance for dropped files, open to other callers as well. A project goes through the
// question about unsaved changes; anything else is tried as the wizard's source picture, and the
// wizard is shown only if it could open it.
void TForm1::OpenFile(const QString& file)
{
    if (session_.IsBusy()) {
        // Opened once the running operation has ended (the library the
        // program starts with may still be loading).
        session_.WhenFinished(this, [this, file](const Status&) { OpenFile(file); });
        return;
    }
    // Made absolute at once, so that the path still holds if the load comes later, after a
    // question and a save.
    const QString path = QFileInfo(file).absoluteFilePath();
    if (QFileInfo(path).suffix().compare(QLatin1String("fmp"), Qt::CaseInsensitive) == 0) {
        MaySetMosaicAside(QStringLiteral("Open Project"), [this, path] { LoadProjectFile(path); });
        return;
    }
    if (!wizard_ || !wizard_->OpenSourcePicture(path))
        return;
    ShowOwned(wizard_);
    wizard_->ShowSourcePictureTab();
}

// ------------------------------------------------------------------ tool strip and menu handlers

void TForm1::MenuItem_newprjClick()
{
    // The wizard opens only once the present mosaic may be set aside; after Cancel in the question
    // nothing is shown.
    MaySetMosaicAside(QStringLiteral("New Mosaic"), [this] { ShowOwned(wizard_); });
}

void TForm1::Button_showthumbviewClick()
{
    ShowOwned(thumbView_);
    // A hidden thumb view is not kept up to date, so it is drawn again at each opening.
    if (auto* thumb = qobject_cast<TFThumbView*>(thumbView_.data()))
        thumb->RefreshThumbView();
}

void TForm1::ThumbViewAfterMosaicChange()
{
    // Opened only when asked for: it would cover the mosaic.
    RefreshThumbViewIfVisible();
}

// Skips the drawing while the thumb view is hidden or missing; Button_showthumbviewClick() makes
// up for it when the window is opened.
void TForm1::RefreshThumbViewIfVisible()
{
    auto* thumb = qobject_cast<TFThumbView*>(thumbView_.data());
    if (thumb && thumb->isVisible())
        thumb->RefreshThumbView();
}

void TForm1::MosaicRenderedAgain()
{
    ThumbViewAfterMosaicChange();
}

// Brings all that depends on the mosaic up to date, also when there is none any more.
void TForm1::MosaicChanged()
{
    // The keys come first, because ShowStockWarning() below names the tiles through TileText(),
    // which reads them. Without a mosaic of cells the list is emptied, so no key of an earlier one
    // remains.
    tileKeys_ = session_.HasMosaic() ? MakePlanKeys(*ws_.RenderState, ws_.WorkingLib).Keys : std::vector<QString>();
    legend_->Refresh();
    overlay_->MosaicChanged();
    rulerTop_->update();
    rulerLeft_->update();
    ShowStockWarning();
    // Windows that are hidden are left alone here and below, since opening them refreshes them;
    // the tile selector is told in either case.
    if (auto* compare = compare_.data(); compare && compare->isVisible())
        compare->Refresh();
    ShowMosaicPicture();
    RedrawPickerView();
    RefreshThumbViewIfVisible();
    // The brief is written for both kinds of mosaic. For laid tiles it is given their number, as
    // no grid of cells tells it.
    if (session_.HasMosaic() || ws_.Flowing)
        Memo_brief->setPlainText(
            WriteProjectBrief(ws_.CurrentProject(), ws_.WorkingLib, &ws_.WorkingParts, LaidTileCount(ws_))
                .join(QLatin1Char('\n')));
    else
        Memo_brief->clear();
    if (auto* selector = qobject_cast<TFtileSelector*>(tileSelector_.data()))
        selector->MosaicChanged();
    if (auto* quote = qobject_cast<TFbuypackage*>(packageQuote_.data()); quote && quote->isVisible())
        quote->WritePackageQuote();
    if (auto* workplan = qobject_cast<TFWPS*>(workplan_.data()); workplan && workplan->isVisible())
        workplan->RefreshSheetInfo();
    SetControlStates();
    UpdateEditActions();
    DocumentChanged();
}

// Both drawings work on whatever the cell grid holds, on the session's
// worker, with the thumbnail; the mosaic view and the thumb view follow with
// mosaicChanged (MosaicChanged).
void TForm1::Button_DrawAsPhotoClick() { RedrawMosaic(MosaicDrawing::Photo); }

void TForm1::Button_DrawAsIDClick() { RedrawMosaic(MosaicDrawing::Ids); }

// No continuation is needed: the views follow with mosaicChanged, and a failure is reported by
// AfterOperation().
void TForm1::RedrawMosaic(MosaicDrawing drawing)
{
    AfterOperation(session_.StartRedrawMosaic(drawing), QStringLiteral("Draw Mosaic"), {});
}

void TForm1::InfoButtonClick() { ShowOwned(aboutBox_); }

void TForm1::MenuItem_aboutClick() { ShowOwned(aboutBox_); }

void TForm1::PickTileButtonClick()
{
    // The list is filled before the window is shown, in the sort order used last, so it never
    // appears with old contents.
    if (auto* selector = qobject_cast<TFtileSelector*>(tileSelector_.data()))
        selector->FillTileList(selector->TileListSortMode);
    ShowOwned(tileSelector_);
}

// Shown first and written after, because MosaicChanged() does not update the quote while it is
// hidden.
void TForm1::Button_rawpackageClick()
{
    ShowOwned(packageQuote_);
    if (auto* quote = qobject_cast<TFbuypackage*>(packageQuote_.data()))
        quote->WritePackageQuote();
}

void TForm1::Button_wp_picClick()
{
    ShowOwned(workplan_);
    if (auto* workplan = qobject_cast<TFWPS*>(workplan_.data()))
        workplan->RefreshSheetInfo();
}

// Checks for a mosaic, asks for the name and hands the writing to SaveSpreadsheetTo(). An empty
// name means that the user gave up.
void TForm1::Button_wp_excelClick()
{
    const QString title = DisplayText(QStringLiteral("F1_Excel Format"));
    if (!CheckMosaicForPlans(this, ws_, title))
        return;
    const QString file = AskPlanFileName(this, "SaveDialog_xlsx", title, ws_.Folders.ProjectFolder,
                                         QStringLiteral("Excel Workbook (*.xlsx)"), QStringLiteral("xlsx"));
    if (file.isEmpty())
        return;
    // The connection is made just before the export and ends itself after one result. A lasting
    // one would add up with each click and report the same file several times.
    connect(
        this, &TForm1::spreadsheetFinished, this,
        [this, title](bool ok, const QString& message) {
            if (!ok)
                ShowFailure(this, title, message);
            else
                ExportWritten(QStringLiteral("Excel plan"), message);
        },
        Qt::SingleShotConnection);
    SaveSpreadsheetTo(file);
}

// Writes without asking, so it can also be called on its own; the outcome comes through
// spreadsheetFinished. The job gets a snapshot of the plan and a copy of the file name, and
// touches nothing of this window.
void TForm1::SaveSpreadsheetTo(const QString& fileName)
{
    auto job = [fileName](const PlanSnapshot& snapshot, const std::function<void(const QString&)>&) {
        return WritePlanSpreadsheet(fileName, snapshot);
    };
    // The message has two meanings: the file name after success and the error text after a
    // failure. The handler in Button_wp_excelClick() relies on this.
    auto done = [this, fileName](bool ok, const QString& error) { emit spreadsheetFinished(ok, ok ? fileName : error); };
    StartPlanExport(session_, {Button_wp_excel}, job, {}, done);
}

void TForm1::menuitem_managetilelibClick()
{
    // The manager's list is refilled at every opening.
    if (auto* manager = qobject_cast<TForm_Tilelibmanage*>(tileLibManager_.data()))
        manager->FillLibraryList();
    ShowOwned(tileLibManager_);
}

void TForm1::MenuItem_newtilelibClick() { ShowOwned(tileLibEditor_); }

// ------------------------------------------------------------------ save, load, save picture

void TForm1::BT_SaveClick() { MenuItem_saveClick(); }

void TForm1::MenuItem_saveClick()
{
    // The first save of a new mosaic becomes a Save As; later ones go into the known file without
    // a dialog.
    if (session_.ProjectFile().isEmpty())
        AskAndSaveProject();
    else
        SaveProjectFile(session_.ProjectFile());
}

void TForm1::MenuItem_saveasClick() { AskAndSaveProject(); }

// Asks for a name and saves. saved is passed on and runs after a successful save only; if the
// dialog is given up it is dropped, so whatever waited for it, such as closing the window, does
// not happen.
void TForm1::AskAndSaveProject(std::function<void()> saved)
{
    SaveDialog_project->setDirectory(ws_.Folders.ProjectFolder);
    // The project folder set above is the starting point; this call comes after it so that the
    // folder used last can take its place.
    UiSettings::UseLastFolder(SaveDialog_project, ws_.Folders.ProjectFolder);
    // The project's own name is offered again.
    SaveDialog_project->selectFile(session_.ProjectFile().isEmpty() ? QString()
                                                                    : QFileInfo(session_.ProjectFile()).fileName());
    if (SaveDialog_project->exec() != QDialog::Accepted || SaveDialog_project->selectedFiles().isEmpty())
        return;
    SaveProject(SaveDialog_project->selectedFiles().first(), false, std::move(saved));
}

void TForm1::SaveProjectFile(const QString& fileName) { SaveProject(fileName, false, {}); }

namespace {

// The answers to the question about a folder that is already in use; closing the box counts as
// Cancel.
enum class FolderInUseAnswer { IntoSubFolder, Replace, Cancel };

FolderInUseAnswer AskAboutFolderInUse(QWidget* parent, const QString& title, const Status& refused,
                                      const QString& subFile)
{
    QMessageBox ask(QMessageBox::Warning, DisplayText(title),
                    refused.message() + DisplayText(QStringLiteral(".\n\nSave into the sub-folder \"%1\" instead?"))
                                            .arg(QDir::toNativeSeparators(QFileInfo(subFile).absolutePath())),
                    QMessageBox::NoButton, parent);
    ask.setObjectName(QStringLiteral("MessageBox_folderinuse"));
    QPushButton* intoSub = ask.addButton(DisplayText(QStringLiteral("Save in Sub-folder")), QMessageBox::AcceptRole);
    intoSub->setObjectName(QStringLiteral("Button_subfolder"));
    QPushButton* replaceButton = ask.addButton(DisplayText(QStringLiteral("Replace")), QMessageBox::DestructiveRole);
    replaceButton->setObjectName(QStringLiteral("Button_replace"));
    ask.addButton(QMessageBox::Cancel);
    // The default is the answer that replaces no files, so pressing Enter without reading does no
    // harm.
    ask.setDefaultButton(intoSub);
    ask.exec();
    // The box has buttons of its own, so the answer is found by comparing the clicked button, not
    // by the result of exec().
    if (ask.clickedButton() == replaceButton)
        return FolderInUseAnswer::Replace;
    if (ask.clickedButton() == intoSub)
        return FolderInUseAnswer::IntoSubFolder;
    return FolderInUseAnswer::Cancel;
}

} // namespace

void TForm1::SaveProject(const QString& fileName, bool replaceOthers, std::function<void()> saved)
{
    // The side files have fixed names, so a folder holds one project. When
    // the folder is in use by another project (or a library), ask before
    // replacing its files and offer a folder of the new project's own.
    const QString title = QStringLiteral("Save Project");
    // The callback may call SaveProject() again, so it holds its own copies of the name and of
    // saved. Both survive until the last attempt, even though each attempt ends before the next
    // begins.
    AfterOperation(session_.StartSaveProject(fileName, replaceOthers), title,
                   [this, title, fileName, saved = std::move(saved)](const Status& s) {
                       if (s.code() == Status::Code::FolderInUse) {
                           const QString subFile = ProjectSubFolderFile(fileName);
                           switch (AskAboutFolderInUse(this, title, s, subFile)) {
                           case FolderInUseAnswer::Replace: SaveProject(fileName, true, saved); return;
                           // The sub-folder is tried without leave to replace, so if it is in use
                           // as well, the question comes again for that folder. Only the Replace
                           // answer sets the flag.
                           case FolderInUseAnswer::IntoSubFolder: SaveProject(subFile, false, saved); return;
                           case FolderInUseAnswer::Cancel: break; // nothing written
                           }
                       }
                       // Reached once per request: the answers that try again have returned above,
                       // and the last attempt reports for them. After Cancel the status still says
                       // that the folder is in use, so the save counts as failed.
                       emit projectSaved(s.ok(), s.message());
                       if (s && saved)
                           saved();
                   });
}

void TForm1::BT_LoadClick()
{
    // Unsaved changes are dealt with before the file dialog opens, not after a file has been
    // chosen.
    MaySetMosaicAside(QStringLiteral("Load Project"), [this] { AskAndLoadProject(); });
}

void TForm1::AskAndLoadProject()
{
    OpenDialog_project->setDirectory(ws_.Folders.ProjectFolder);
    UiSettings::UseLastFolder(OpenDialog_project, ws_.Folders.ProjectFolder);
    // Clears the name left from the last use, since the dialog is kept between calls.
    OpenDialog_project->selectFile(QString());
    if (OpenDialog_project->exec() == QDialog::Accepted && !OpenDialog_project->selectedFiles().isEmpty()) {
        LoadProjectFile(OpenDialog_project->selectedFiles().first());
        return;
    }
    // When the dialog is given up, the picture of the open mosaic is simply shown again.
    ShowMosaicPicture();
}

// Loads without asking about unsaved changes, so callers go through MaySetMosaicAside() first. The
// result is announced with projectLoaded in both cases.
void TForm1::LoadProjectFile(const QString& fileName)
{
    // The brush cursor shows again once the pointer enters the new mosaic.
    Image_brush->hide();
    // The engine reads and checks the library, the project file and the side
    // pictures on a copy; a refused or cancelled load leaves the open
    // project as it was.
    AfterOperation(session_.StartLoadProject(fileName), QStringLiteral("Load Project"),
                   [this, fileName](const Status& s) {
                       if (!s) {
                           ShowMosaicPicture();
                           emit projectLoaded(false, s.message());
                           return;
                       }
                       // Runs before the signal, so a listener finds the wizard and the views
                       // already showing the new project.
                       ProjectLoaded(fileName);
                       emit projectLoaded(true, QString());
                   });
}

void TForm1::ProjectLoaded(const QString& fileName)
{
    // A copy, because an error from the wizard's picture is added to the warnings below while the
    // session's own report stays as it was.
    ProjectLoadReport report = session_.LastLoadReport();
    if (wizard_) {
        // The wizard's size figures show the loaded project; its picture is
        // the project's source picture when the folder has one.
        wizard_->ShowSizeInfo(ws_.CurrentProject(), ws_.WorkingLib.Header);
        QString pictureError;
        if (report.SourcePictureLoaded &&
            !wizard_->LoadSourcePictureFile(SourcePictureFileName(DirectoryOf(QFileInfo(fileName).absoluteFilePath())),
                                            &pictureError))
            report.Warnings << pictureError;
        // The crop is reset after the source picture is in place, and the preview drawn after
        // that, since each step works on the result of the one before.
        wizard_->ResetCrop();
        wizard_->UpdateCropPreview();
        wizard_->ShowMatchSettings(ws_.Matching);
    }
    WriteProjectSizeText();
    ShowReadyPicture();
    ShowPickerMap();
    RedrawPickerView();
    brush_->UpdateBrushPreview(); // the loaded project may have another cell size
    // All warnings go into a single box, one per line, and only after the views are complete: the
    // box holds up this function until it is closed.
    if (!report.Warnings.isEmpty())
        QMessageBox::warning(this, DisplayText(QStringLiteral("Load Project")), report.Warnings.join(QLatin1Char('\n')));
}

// The counterpart of ProjectLoaded() for a mosaic made in the wizard. The wizard itself needs no
// update here, as the values came from it.
void TForm1::MosaicMade()
{
    // The size text follows the new project as well, not only a load.
    WriteProjectSizeText();
    ShowReadyPicture();
    ShowPickerMap();
    RedrawPickerView();
    ThumbViewAfterMosaicChange();
    brush_->UpdateBrushPreview();
}

// 0 asks for the picture at its own size; see SaveMosaicPictureFile().
void TForm1::Button_importPltClick() { AskAndExportPicture(0); }

// Leads through two dialogs, first the pixels per cell and then the file; giving up either one
// ends it without an export. It needs a grid of cells, so it does nothing for laid tiles.
void TForm1::ExportPictureAtSizeClick()
{
    if (!session_.HasMosaic())
        return;
    // At least 1, so that the value offered lies within the range set below even if the project
    // has no cell size yet.
    const int own = std::max(1, int(ws_.CurrentProject().CellWidthPx));
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("Dialog_exportsize"));
    ask.setWindowTitle(DisplayText(QStringLiteral("Export Picture at Size")));
    ask.setLabelText(DisplayText(QStringLiteral("Pixels per cell (the picture has %1; %2 x %3 cells):"))
                         .arg(own)
                         .arg(ws_.RenderState->GridCols)
                         .arg(ws_.RenderState->GridRows));
    ask.setInputMode(QInputDialog::IntInput);
    ask.setIntRange(1, 400);
    ask.setIntValue(own);
    if (ask.exec() == QDialog::Accepted)
        AskAndExportPicture(ask.intValue());
}

void TForm1::AskAndExportPicture(int pixelsPerCell)
{
    // The last folder used, else the project's own folder.
    UiSettings::UseLastFolder(SaveDialog_pic, session_.ProjectFile().isEmpty()
                                                  ? ws_.Folders.ProjectFolder
                                                  : QFileInfo(session_.ProjectFile()).absolutePath());
    // The suggested name: the project's, with the chosen filter's extension.
    const QString base = session_.ProjectFile().isEmpty() ? QStringLiteral("mosaic")
                                                          : QFileInfo(session_.ProjectFile()).completeBaseName();
    // The suffix follows the filter chosen last, as the dialog is kept, so after a PNG export the
    // next name offered ends in ".png" again.
    const QString suffix = SaveDialog_pic->defaultSuffix().isEmpty() ? QStringLiteral("jpg")
                                                                      : SaveDialog_pic->defaultSuffix();
    SaveDialog_pic->selectFile(base + QLatin1Char('.') + suffix);
    if (SaveDialog_pic->exec() != QDialog::Accepted || SaveDialog_pic->selectedFiles().isEmpty())
        return;
    SaveMosaicPictureFile(SaveDialog_pic->selectedFiles().first(), pixelsPerCell);
}

// Saves without asking for a name and reports through pictureSaved. The factor is the wanted cell
// width divided by the present one: 30 pixels for cells of 20 give 1.5. The cast to double
// matters, since whole-number division would give 1. Without a wanted size or a known cell width,
// the picture is exported as it is.
void TForm1::SaveMosaicPictureFile(const QString& fileName, int pixelsPerCell)
{
    const int own = ws_.CurrentProject().CellWidthPx;
    const Status started = pixelsPerCell > 0 && own > 0
                               ? session_.StartExportPicture(fileName, double(pixelsPerCell) / own)
                               : session_.StartExportPicture(fileName);
    // The message and the folder button follow a success only; the signal comes either way, with
    // the error text where there is one.
    AfterOperation(started, QStringLiteral("Save Picture"),
                   [this, fileName](const Status& s) {
                       if (s)
                           ExportWritten(QStringLiteral("Picture"), fileName);
                       emit pictureSaved(s.ok(), s.message());
                   });
}

} // namespace pc
