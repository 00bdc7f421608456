// Finding one's way around a large mosaic and the desktop conventions of the
// main window: wheel and zoom, hitting the right cell at every zoom, the
// thumb view as a map, menu keys, dropped files, brush strokes and the
// settings a fresh window takes over.

#include "session_fixtures.h"
#include "engine/project_file.h"
#include "tilelib/maps.h"
#include "main_window_outcomes.h"
#include "mosaic_windows_fixture.h"
#include "ui/brush.h"
#include "ui/mosaic_navigator.h"
#include "ui/picture_view.h"
#include "ui/ui_settings.h"
#include "ui/value_controls.h"
#include "ui/flowing_choices.h"
#include "ui/wizard.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>

using namespace pc;
using testsupport::MosaicWindows;

namespace {

class Navigation : public MosaicWindows {
protected:
    // A mosaic far larger than the view: 160 x 120 cells of 8 pixels.
    void MakeLargeMosaic()
    {
        form->resize(900, 700);
        MakeSmallMosaic(12, 160, 120);
        QApplication::processEvents();
        ASSERT_GT(box()->horizontalScrollBar()->maximum(), 0);
        ASSERT_GT(box()->verticalScrollBar()->maximum(), 0);
    }
    TScrollBox* box() const { return Named<TScrollBox>("ScrollBox1"); }
    QScrollBar* hbar() const { return box()->horizontalScrollBar(); }
    QScrollBar* vbar() const { return box()->verticalScrollBar(); }

    void Wheel(QPoint delta, Qt::KeyboardModifiers modifiers, QPointF at = QPointF(100, 80))
    {
        QWheelEvent wheel(at, box()->viewport()->mapToGlobal(at), QPoint(0, 0), delta, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box()->viewport(), &wheel);
    }
    // The picture point under a viewport position.
    QPointF PictureAt(QPointF viewportPos) const
    {
        return (QPointF(hbar()->value(), vbar()->value()) + viewportPos) / MosaicView()->Scale();
    }
    // The view position of a cell's centre at the current zoom, scrolled into view.
    QPoint CellPoint(TCellPos cell)
    {
        const TRectF32 r = CellRect(cell.Col, cell.Row, ws->CurrentProject());
        const QPointF centre((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        form->Navigator()->CentreOn(centre);
        const double s = MosaicView()->Scale();
        return QPoint(int(std::floor(centre.x() * s)), int(std::floor(centre.y() * s)));
    }
    void SendMouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(at), MosaicView()->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(MosaicView(), &e);
    }
    void PickBrush(int tile)
    {
        QTest::mouseClick(Picker(), Qt::LeftButton, {}, QPoint(32 * (tile % 5) + 5, 48 * (tile / 5) + 5));
        ASSERT_EQ(form->Brush()->BrushTile(), tile);
    }
};

} // namespace

// The wheel scrolls, Shift+wheel scrolls sideways and Ctrl+wheel zooms
// around the pointer, leaving the picture point under it where it was.
TEST_F(Navigation, WheelScrollsShiftWheelScrollsSidewaysCtrlWheelZoomsAroundThePointer)
{
    MakeLargeMosaic();
    Wheel(QPoint(0, -240), Qt::NoModifier);
    EXPECT_GT(vbar()->value(), 0);
    EXPECT_EQ(hbar()->value(), 0);
    const int down = vbar()->value();
    Wheel(QPoint(0, -240), Qt::ShiftModifier);
    EXPECT_GT(hbar()->value(), 0);
    EXPECT_EQ(vbar()->value(), down) << "Shift+wheel moves sideways only";

    const QPointF at(150, 120);
    const QPointF before = PictureAt(at);
    Wheel(QPoint(0, -120), Qt::ControlModifier, at);
    EXPECT_NEAR(form->Navigator()->Zoom(), 0.8, 1e-9);
    EXPECT_NEAR(MosaicView()->Scale(), 0.8, 1e-9);
    EXPECT_NEAR(PictureAt(at).x(), before.x(), 1.5);
    EXPECT_NEAR(PictureAt(at).y(), before.y(), 1.5);
    EXPECT_EQ(Named<QLabel>("Label_zoom")->text(), QStringLiteral("Zoom 80 %"));

    // Up to 200 % and down to the whole mosaic, no further.
    for (int i = 0; i < 20; ++i)
        Wheel(QPoint(0, 120), Qt::ControlModifier, at);
    EXPECT_DOUBLE_EQ(form->Navigator()->Zoom(), TMosaicNavigator::kMaxZoom);
    for (int i = 0; i < 40; ++i)
        Wheel(QPoint(0, -120), Qt::ControlModifier, at);
    EXPECT_DOUBLE_EQ(form->Navigator()->Zoom(), form->Navigator()->FitZoom());
    QApplication::processEvents();
    EXPECT_EQ(hbar()->maximum(), 0) << "the whole mosaic fits";
    EXPECT_EQ(vbar()->maximum(), 0);
}

// The zoom comes on top of the display scale; the slider keeps its meaning.
TEST_F(Navigation, ViewMenuZoomsOnTopOfTheDisplayScale)
{
    MakeLargeMosaic();
    Named<QAction>("MenuItem_zoomout")->trigger();
    EXPECT_LT(form->Navigator()->Zoom(), 1.0);
    Named<QAction>("MenuItem_zoomin")->trigger();
    Named<QAction>("MenuItem_zoomin")->trigger();
    EXPECT_DOUBLE_EQ(form->Navigator()->Zoom(), 1.5);
    Named<QSlider>("track_mainscale")->setValue(50);
    EXPECT_DOUBLE_EQ(form->MainScale(), 0.5);
    EXPECT_DOUBLE_EQ(MosaicView()->Scale(), 0.75);
    Named<QAction>("MenuItem_actualsize")->trigger();
    EXPECT_DOUBLE_EQ(MosaicView()->Scale(), 0.5);
    Named<QAction>("MenuItem_fit")->trigger();
    const QSize shown = MosaicView()->size();
    EXPECT_LE(shown.width(), box()->width());
    EXPECT_LE(shown.height(), box()->height());
    EXPECT_TRUE(shown.width() > box()->width() - 30 || shown.height() > box()->height() - 30)
        << "fit fills the box in one direction";
}

// Hovering, painting and the brush cursor hit the cell under the pointer at
// every zoom and display scale.
TEST_F(Navigation, ThePointerHitsTheRightCellAtEveryZoom)
{
    MakeLargeMosaic();
    PickBrush(3);
    struct Case {
        double zoom;
        int slider;
        TCellPos cell;
    };
    const Case cases[] = {{1.0, 100, {5, 7}}, {2.0, 100, {100, 60}}, {0.5, 100, {150, 110}},
                          {1.5, 40, {42, 99}}, {0.0, 100, {77, 33}}}; // 0: fit
    for (const Case& c : cases) {
        Named<QSlider>("track_mainscale")->setValue(c.slider);
        if (c.zoom > 0)
            form->Navigator()->SetZoom(c.zoom);
        else
            form->Navigator()->Fit();
        const QPoint at = CellPoint(c.cell);
        SendMouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        const TRectF32 r = CellRect(c.cell.Col, c.cell.Row, ws->CurrentProject());
        EXPECT_NEAR(BrushCursor()->UnitPos().x(), r.Left, 1e-3) << "zoom " << c.zoom;
        EXPECT_NEAR(BrushCursor()->UnitPos().y(), r.Top, 1e-3) << "zoom " << c.zoom;
        EXPECT_TRUE(Named<QLabel>("Label_cell")->text().startsWith(
            QStringLiteral("Column %1, row %2: ").arg(c.cell.Col + 1).arg(c.cell.Row + 1)))
            << Named<QLabel>("Label_cell")->text().toStdString();
        SendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        SendMouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(ws->RenderState->Cell(c.cell.Col, c.cell.Row).Tile, 3) << "zoom " << c.zoom;
    }
}

// The thumb view frames the visible part; a click or a drag in it moves the view there.
TEST_F(Navigation, TheThumbViewFramesTheVisiblePartAndMovesTheView)
{
    MakeLargeMosaic();
    form->Button_showthumbviewClick();
    ASSERT_TRUE(thumb->isVisible());
    QApplication::processEvents();
    auto* thumbView = testsupport::Child<TPictureView>(thumb, "Image_thumbview");
    const QRectF frame = thumbView->MarkRect();
    ASSERT_FALSE(frame.isEmpty());
    const QRectF visible = form->Navigator()->VisibleArea();
    EXPECT_NEAR(visible.left(), 0, 1e-9);
    // The frame is the visible part's share of the mosaic's place in the thumb picture.
    EXPECT_NEAR(frame.width() / visible.width(), frame.height() / visible.height(), 0.02);

    // A click at the middle of the thumb picture centres the mosaic's middle.
    const QRectF fitted = thumbView->FittedRect();
    QTest::mouseClick(thumbView, Qt::LeftButton, {}, fitted.center().toPoint());
    const QPointF middle(ws->MosaicPicture.width() / 2.0, ws->MosaicPicture.height() / 2.0);
    EXPECT_NEAR(form->Navigator()->VisibleArea().center().x(), middle.x(), 8);
    EXPECT_NEAR(form->Navigator()->VisibleArea().center().y(), middle.y(), 8);
    EXPECT_GT(thumbView->MarkRect().left(), frame.left()) << "the frame follows";

    // Dragging to the lower right corner scrolls to the end.
    const QPoint from = fitted.center().toPoint();
    const QPoint to = fitted.bottomRight().toPoint() - QPoint(1, 1);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), thumbView->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QTest::mousePress(thumbView, Qt::LeftButton, {}, from);
    QApplication::sendEvent(thumbView, &move);
    QTest::mouseRelease(thumbView, Qt::LeftButton, {}, to);
    EXPECT_EQ(hbar()->value(), hbar()->maximum());
    EXPECT_EQ(vbar()->value(), vbar()->maximum());
}

// Press, drag across cells, release: every crossed cell is painted, even
// when the pointer jumps several cells between two moves, and one undo takes
// the whole stroke back.
TEST_F(Navigation, ADragStrokePaintsTheCrossedCellsAsOneUndoStep)
{
    MakeLargeMosaic();
    PickBrush(5);
    // The brush tile is framed on the picker.
    const QPoint o = PickerCellOrigin(5);
    EXPECT_EQ(QColor(Picker()->Picture().pixel(o + QPoint(1, 20))), QColor(0, 120, 215));
    EXPECT_NE(QColor(Picker()->Picture().pixel(PickerCellOrigin(4) + QPoint(1, 20))),
              QColor(0, 120, 215));
    const QList<int32_t> before = [&] {
        QList<int32_t> tiles;
        for (int c = 0; c < 12; ++c)
            tiles << ws->RenderState->Cell(c, 4).Tile;
        return tiles;
    }();
    const int steps = session->History().UndoCount();
    const TRectF32 first = CellRect(1, 4, ws->CurrentProject());
    const TRectF32 last = CellRect(10, 4, ws->CurrentProject());
    const int y = int((first.Top + first.Bottom) / 2);
    const QPoint a(int((first.Left + first.Right) / 2), y), b(int((last.Left + last.Right) / 2), y);
    SendMouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    SendMouse(QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton);
    SendMouse(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    for (int c = 1; c <= 10; ++c)
        EXPECT_EQ(ws->RenderState->Cell(c, 4).Tile, 5) << "column " << c;
    EXPECT_EQ(ws->RenderState->Cell(0, 4).Tile, before[0]);
    EXPECT_EQ(ws->RenderState->Cell(11, 4).Tile, before[11]);
    EXPECT_EQ(session->History().UndoCount(), steps + 1);

    Named<QAction>("MenuItem_undo")->trigger();
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(ws->RenderState->Cell(c, 4).Tile, before[c]) << "column " << c;
}

// The Edit and View keys and the project keys reach their actions: Undo
// and Redo in both usual forms.
TEST_F(Navigation, StandardShortcutsTriggerTheirActions)
{
    MakeSmallMosaic();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    struct Case {
        QAction* action;
        QKeySequence keys;
    };
    const Case cases[] = {
        {Named<QAction>("MenuItem_newprj"), QKeySequence(Qt::CTRL | Qt::Key_N)},
        {Named<QAction>("MenuItem_open"), QKeySequence(Qt::CTRL | Qt::Key_O)},
        {Named<QAction>("MenuItem_save"), QKeySequence(Qt::CTRL | Qt::Key_S)},
        {Named<QAction>("MenuItem_saveas"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {Named<QAction>("MenuItem_export"), QKeySequence(Qt::CTRL | Qt::Key_E)},
        {Named<QAction>("MenuItem_quit"), QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {Named<QAction>("MenuItem_undo"), QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {Named<QAction>("MenuItem_redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {Named<QAction>("MenuItem_redo"), QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {Named<QAction>("MenuItem_zoomin"), QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {Named<QAction>("MenuItem_zoomout"), QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {Named<QAction>("MenuItem_fit"), QKeySequence(Qt::CTRL | Qt::Key_0)},
        {Named<QAction>("MenuItem_actualsize"), QKeySequence(Qt::CTRL | Qt::Key_1)},
    };
    for (const Case& c : cases) {
        // Only the key is checked here: the action's work (dialogs) is kept away.
        c.action->setEnabled(true);
        c.action->disconnect();
        QSignalSpy spy(c.action, &QAction::triggered);
        QTest::keySequence(form.get(), c.keys);
        EXPECT_EQ(spy.count(), 1) << c.action->objectName().toStdString() << " "
                                  << c.keys.toString().toStdString();
    }
    // Every menu has a mnemonic.
    for (QAction* menu : form->menuBar()->actions())
        EXPECT_TRUE(menu->text().contains(QLatin1Char('&'))) << menu->text().toStdString();
}

// A picture dropped on the main window becomes the wizard's source picture
// and the wizard opens on its source tab; a dropped project is opened.
TEST_F(Navigation, DroppedPictureAndDroppedProject)
{
    auto* wizard = new TFAllSteps(*session, form.get());
    form->SetWizard(wizard);
    const QString picture = home.path() + QStringLiteral("/dropped.png");
    ASSERT_TRUE(testsupport::solidImage(64, 48, 0xFF3060A0).save(picture));
    auto drop = [&](QWidget* target, const QString& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted()) << file.toStdString();
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        QApplication::processEvents();
    };
    drop(form.get(), picture);
    EXPECT_EQ(ws->SourcePicture.size(), QSize(64, 48));
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(testsupport::Child<QTabWidget>(wizard, "TabControl1")
                    ->currentWidget()
                    ->isAncestorOf(testsupport::Child<QWidget>(wizard, "Img_maincrop")));

    // The same on the wizard itself.
    const QString second = home.path() + QStringLiteral("/second.png");
    ASSERT_TRUE(testsupport::solidImage(40, 30, 0xFF30A060).save(second));
    drop(wizard, second);
    EXPECT_EQ(ws->SourcePicture.size(), QSize(40, 30));

    // A project.
    MakeSmallMosaic();
    const int cols = ws->RenderState->GridCols;
    const QString project = home.mkdir(QStringLiteral("dropped")) + QStringLiteral("/garden.fmp");
    ASSERT_TRUE(testsupport::SaveProject(*form, project));
    MakeSmallMosaic(9, 20, 15);
    testsupport::MarkSaved(*session);
    drop(form.get(), project);
    testsupport::Settle(*session);
    EXPECT_EQ(session->ProjectFile(), QFileInfo(project).absoluteFilePath());
    EXPECT_EQ(ws->RenderState->GridCols, cols);
}

// A fresh window takes over the geometry, the recent projects and the
// dialogs' last folders of the one closed before it.
TEST_F(Navigation, SettingsAreRestoredInAFreshWindow)
{
    UiSettings::Open(home.path() + QStringLiteral("/settings.ini"));
    MakeSmallMosaic();
    const QString project = home.mkdir(QStringLiteral("kept")) + QStringLiteral("/kept.fmp");
    ASSERT_TRUE(testsupport::SaveProject(*form, project));
    form->setGeometry(120, 90, 950, 690);
    const QRect geometry = form->geometry();
    testsupport::MarkSaved(*session);
    form->close();
    form.reset();

    Session other;
    TForm1 fresh(other, QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin"), home.mkdir(QStringLiteral("docs")));
    fresh.show();
    EXPECT_EQ(fresh.size(), geometry.size());
    EXPECT_EQ(UiSettings::RecentProjects(), QStringList{QFileInfo(project).absoluteFilePath()});
    fresh.FillRecentMenu();
    auto* recent = testsupport::Child<QMenu>(&fresh, "MenuItem_recent");
    ASSERT_FALSE(recent->actions().isEmpty());
    EXPECT_EQ(recent->actions().first()->data().toString(), QFileInfo(project).absoluteFilePath());
    EXPECT_EQ(UiSettings::LastFolder(QStringLiteral("SaveDialog_project"), QString()), QString())
        << "only a dialog's own choice is its last folder";
    UiSettings::SetLastFolderOf(QStringLiteral("SaveDialog_pic"), project);
    EXPECT_EQ(UiSettings::LastFolder(QStringLiteral("SaveDialog_pic"), QString()), QFileInfo(project).absolutePath());
    recent->actions().first()->trigger();
    testsupport::Settle(other);
    EXPECT_EQ(other.ProjectFile(), QFileInfo(project).absoluteFilePath());
    UiSettings::Close();
}

// The wizard starts from the choices of the last mosaic made: library,
// pattern, size, gap colour and matching; without remembered choices (or
// with a library no longer listed) it starts from its defaults.
TEST_F(Navigation, TheWizardStartsFromTheLastChoices)
{
    const QString program = QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin");
    const QString docs = home.mkdir(QStringLiteral("docs"));
    auto openWizard = [&](Session& s, std::unique_ptr<TForm1>& window) {
        window = std::make_unique<TForm1>(s, program, docs);
        auto* wizard = new TFAllSteps(s, window.get());
        window->SetWizard(wizard);
        window->show();
        testsupport::Settle(s); // the library of the wizard's choices
        return wizard;
    };
    UiSettings::Open(home.path() + QStringLiteral("/wizard.ini"));
    Session first;
    std::unique_ptr<TForm1> firstWindow;
    TFAllSteps* wizard = openWizard(first, firstWindow);
    ASSERT_GT(wizard->LibraryItemCount(), 1);
    const int defaultLibrary = wizard->SelectedLibrary();
    const int other = defaultLibrary == 0 ? 1 : 0;
    testsupport::Child<QListWidget>(wizard, "ListBox_tilelib")->setCurrentRow(other);
    wizard->ListBox_tilelibClick();
    const QString otherFolder = first.workspace().ListedFolder(other);
    testsupport::Child<TNumberBox>(wizard, "NumberBox_Mosaicwidth")->setValue(1234);
    testsupport::Child<TColorBox>(wizard, "Colorbox_BG")->setColor(0xFF804020);
    MatchSettings m;
    m.Distance = ColourDistance::Oklab;
    m.MaxColors = 12;
    wizard->ShowMatchSettings(m);
    wizard->LayoutChoices()->SetFlowing(true);
    wizard->LayoutChoices()->SetFlowDetail(70);
    wizard->RememberChoices();
    firstWindow.reset();

    Session second;
    std::unique_ptr<TForm1> secondWindow;
    TFAllSteps* again = openWizard(second, secondWindow);
    ASSERT_GE(again->SelectedLibrary(), 0);
    EXPECT_EQ(second.workspace().ListedFolder(again->SelectedLibrary()), otherFolder);
    EXPECT_EQ(second.workspace().WorkingLib.Header.LibName.ToQString(),
              second.workspace().LibraryList[again->SelectedLibrary()].LibName.ToQString());
    EXPECT_DOUBLE_EQ(again->MosaicWidthValue(), 1234);
    EXPECT_EQ(again->GapColorValue(), 0xFF804020u);
    EXPECT_EQ(again->MatchingValue().Distance, ColourDistance::Oklab);
    EXPECT_EQ(again->MatchingValue().MaxColors, 12);
    EXPECT_TRUE(again->LayoutChoices()->IsFlowing());
    EXPECT_EQ(again->LayoutChoices()->FlowDetail(), 70);
    secondWindow.reset();
    UiSettings::Close();

    Session third;
    std::unique_ptr<TForm1> thirdWindow;
    EXPECT_EQ(openWizard(third, thirdWindow)->SelectedLibrary(), defaultLibrary) << "nothing remembered";
}

