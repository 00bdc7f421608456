// The wizard's flowing layout: the layout choice and its live preview, the
// guide lines drawn over the crop, and Make Mosaic laying the tiles along them.
#include "session_fixtures.h"
#include "ui/wizard.h"

#include "flowing_checks.h"
#include "library_fixture.h"
#include "test_support.h"
#include "engine/crop.h"
#include "engine/flowing_preview.h"
#include "imaging/adjust.h"
#include "tilelib/library_folders.h"
#include "ui/display_texts.h"
#include "ui/flowing_choices.h"
#include "ui/guide_lines_window.h"
#include "ui/mosaic_preview.h"
#include "ui/value_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace pc;
using namespace testsupport;

namespace {

// Each test gets its own folders, session and wizard, with one library already loaded, so a test
// can begin by choosing a picture and a size. Controls are found by object name and driven with
// key and mouse events or their own setters, and results are read from the preview or the session.
class FlowingWizard : public ::testing::Test {
protected:
    // A failed ASSERT here leaves only SetUp, but the test framework then skips the test body, so
    // tests may take the wizard and the loaded library for granted.
    void SetUp() override
    {
        // The tests find choices and compare labels by their English texts, such as "Grid" and
        // "Flowing", so the language is set before the wizard is built.
        ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
        LibrarySpec demo;
        demo.Name = QStringLiteral("demo10");
        folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("demo10"), demo);
        folders.Start(ws);
        wizard = std::make_unique<TFAllSteps>(session, nullptr);
        wizard->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        wizard->FillLibraryList();
        wizard->SelectDefaultTileLib();
        wizard->LibrarySelectionChanged();
        // Loading is checked twice: once for its start and once, after Settle, for its outcome.
        // Without the second check a test could run without tiles.
        ASSERT_TRUE(Ok(session.StartLoadLibrary(wizard->SelectedLibrary())));
        ASSERT_TRUE(Ok(Settle(session)));
    }
    void TearDown() override
    {
        // The wizard goes first, while the language is still set and the session it was built on
        // still exists.
        wizard.reset();
        ClearDisplayLanguage();
    }
    template <typename T>
    T* Get(const char* name)
    {
        return Child<T>(wizard.get(), name);
    }
    // Enters a size as a user would. The old number is selected first so that the typed digits
    // replace it instead of being added to it.
    void TypeSize(const char* box, const QString& text)
    {
        auto* b = Get<TNumberBox>(box);
        b->setFocus();
        b->selectAll();
        QTest::keyClicks(b, text);
        QTest::keyClick(b, Qt::Key_Return);
    }
    TMosaicPreview* Preview() { return Get<TMosaicPreview>("Img_mosaicpreview"); }
    // Waits up to 20 seconds for the preview to finish. A timeout is recorded as a failure but
    // does not stop the test, because ASSERT cannot be used in a function that returns a value;
    // the picture held at that moment is then returned.
    QImage Settled()
    {
        TMosaicPreview* view = Preview();
        EXPECT_TRUE(QTest::qWaitFor([view] { return !view->Busy(); }, 20000));
        return view->Picture();
    }
    // What the preview's inputs give, made here the direct way (with the number of tiles laid).
    QImage Expected(int* laid = nullptr)
    {
        // The inputs come from the preview itself, so a match proves that it rendered its inputs
        // correctly, not that the inputs are the right ones. The tests check those separately,
        // through Flowing, Coarse and Guides.
        const MosaicPreviewInputs in = Preview()->Inputs();
        QImage adjusted;
        AdjustPicture(in.Crop, adjusted, false, in.Brightness, in.Contrast, in.Saturation, in.Exposure);
        std::unique_ptr<TTileLib> tiles(new TTileLib);
        EXPECT_TRUE(ChooseLibraryTiles({ws.LibraryList.get(), size_t(ws.LibraryCount())}, ws.LibraryFolders,
                                       LibraryChoice{wizard->CheckedLibraries(), wizard->SelectedLibrary()}, *tiles));
        QImage preview;
        // Rendered at the preview's own size, since pictures of different sizes would never
        // compare equal. The count pointer may be null when the caller wants only the picture.
        EXPECT_TRUE(Ok(RenderFlowingPreview(adjusted, in.Project, *tiles, in.Matching, in.FlowDetail, in.Guides,
                                            in.Coarse, Preview()->size(), preview, laid)));
        return preview;
    }
    // Drags over the guide lines' drawing area through the mosaic's points.
    void DrawStroke(TGuideLinesWindow* window, const QPolygonF& mosaicPoints)
    {
        QWidget* canvas = window->Canvas();
        // Rounding to whole canvas pixels moves each point slightly, so a kept line is compared
        // with the wanted one within a tolerance.
        const auto at = [&](QPointF p) { return window->ToCanvas(p).toPoint(); };
        // The polygon must have at least one point. Three points give a press at the first, a move
        // to each of the three and a release at the last.
        QTest::mousePress(canvas, Qt::LeftButton, {}, at(mosaicPoints.front()));
        for (QPointF p : mosaicPoints)
            QTest::mouseMove(canvas, at(p));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(mosaicPoints.back()));
    }
    // Returns once the session has settled. A failed ASSERT leaves only this helper and the test
    // goes on, which is why callers check LastFlowingMosaic() for null before using it.
    void MakeMosaic()
    {
        auto* button = Get<QPushButton>("Button_MakeMosaic");
        wizard->ShowSourcePictureTab();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(Ok(Settle(session)));
    }

    // Members are destroyed in reverse order, so the folders outlive the session and the session
    // outlives the wizard. The workspace reference is bound from the session and must be declared
    // after it.
    ProgramFolders folders;
    Session session;
    Workspace& ws = testsupport::FixtureWorkspace(session);
    std::unique_ptr<TFAllSteps> wizard;
};

} // namespace

TEST_F(FlowingWizard, TheLayoutChoiceSwitchesThePreviewToLaidTilesThatFollowTheFlowDetail)
{
    wizard->LoadSamplePicture(3);
    TypeSize("NumberBox_Mosaicwidth", QStringLiteral("300"));
    TypeSize("NumberBox_mosaicheight", QStringLiteral("240"));
    auto* layout = Get<QComboBox>("ComboBox_layout");
    auto* detail = Get<QSlider>("TrackBar_flowdetail");
    auto* guides = Get<QPushButton>("Button_guidelines");
    EXPECT_EQ(layout->currentText(), QStringLiteral("Grid"));
    // Flow detail and guide lines mean something only for flowing tiles, so both controls are off
    // while the grid is chosen.
    EXPECT_FALSE(detail->isEnabled());
    EXPECT_FALSE(guides->isEnabled());
    const QImage grid = Settled();
    ASSERT_FALSE(grid.isNull());
    EXPECT_FALSE(Preview()->Inputs().Flowing);

    layout->setCurrentIndex(layout->findText(QStringLiteral("Flowing")));
    EXPECT_TRUE(detail->isEnabled());
    EXPECT_TRUE(guides->isEnabled());
    const QImage flowing = Settled();
    ASSERT_FALSE(flowing.isNull());
    EXPECT_TRUE(Preview()->Inputs().Flowing);
    EXPECT_EQ(flowing.size(), grid.size()) << "the same mosaic, the same proportions";
    EXPECT_NE(flowing, grid);
    int laid = 0;
    // Compared pixel by pixel, which needs rendering to give the same picture each time for the
    // same inputs.
    EXPECT_EQ(flowing, Expected(&laid));
    // A floor on the count keeps two nearly empty pictures from passing as a match.
    EXPECT_GT(laid, 300);
    // The grid's cell count does not tell how many tiles flow: the preview does.
    EXPECT_EQ(Get<QLabel>("Label_previewstatus")->text(), QStringLiteral("About %1 tiles laid").arg(DisplayLocale().toString(laid)));

    // Dragged, the slider gives coarser previews; let go, the final one.
    detail->setSliderDown(true);
    detail->setValue(90);
    EXPECT_TRUE(Preview()->Inputs().Coarse);
    const QImage coarse = Settled();
    EXPECT_EQ(coarse, Expected());
    // Letting go changes no value: the detail stays at 90, yet Coarse must turn off and a new
    // preview must be made. That is why the fine picture is expected to differ from the coarse
    // one.
    detail->setSliderDown(false);
    EXPECT_FALSE(Preview()->Inputs().Coarse);
    const QImage fine = Settled();
    EXPECT_EQ(fine, Expected());
    EXPECT_NE(fine, coarse);
    EXPECT_NE(fine, flowing) << "another flow detail follows other outlines";

    // Make Mosaic lays the flowing mosaic with that detail; the grid's cells are not made.
    MakeMosaic();
    const FlowingMosaic* made = session.LastFlowingMosaic();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Layout.Settings.FlowDetail, 90);
    EXPECT_GT(made->Layout.Tiles.size(), 300u);
    // Compared with the project's own width rather than the typed 300, with a small tolerance for
    // floating-point rounding.
    EXPECT_NEAR(made->Layout.Settings.Width, ws.CurrentProject().RealWidth, 1e-3);
    EXPECT_FALSE(ws.MosaicPicture.isNull());
}

// The number of lines runs 1, 2, then 1 and 0 by erasing, 1 and 2 by undo, 1 by redo, 0 by Clear
// and 1 again after two more undos. Each part builds on the lines left by the one before, so the
// steps cannot be reordered freely.
TEST_F(FlowingWizard, GuideLinesAreDrawnErasedClearedAndUndoneAsSessionEdits)
{
    wizard->LoadSamplePicture(2);
    TypeSize("NumberBox_Mosaicwidth", QStringLiteral("200"));
    TypeSize("NumberBox_mosaicheight", QStringLiteral("200"));
    // Index 1 is the flowing layout. It has to be chosen before the next click, because the guide
    // lines button is disabled for a grid.
    Get<QComboBox>("ComboBox_layout")->setCurrentIndex(1);
    QTest::mouseClick(Get<QPushButton>("Button_guidelines"), Qt::LeftButton);
    TGuideLinesWindow* window = wizard->GuideLinesWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QSizeF size = window->MosaicSize();
    EXPECT_NEAR(size.width(), wizard->Project().RealWidth, 1e-3);
    const double w = size.width(), h = size.height();

    // The spy is set up before the stroke so that an update arriving early is still counted.
    QSignalSpy previews(Preview(), &TMosaicPreview::previewUpdated);
    // Points are given as fractions of the mosaic. On one of 200 by 200 these would be (20, 40),
    // (100, 60) and (180, 100).
    const QPolygonF first{QPointF(0.1 * w, 0.2 * h), QPointF(0.5 * w, 0.3 * h), QPointF(0.9 * w, 0.5 * h)};
    DrawStroke(window, first);
    ASSERT_EQ(session.Guides().Lines.size(), 1u);
    // The line is kept in the mosaic's units, within a pixel of the drawing area.
    const double pixel = w / window->Canvas()->width() * 2;
    const QPolygonF& kept = session.Guides().Lines[0];
    // The tolerance is two canvas pixels in mosaic units: on a canvas 400 pixels wide, a mosaic
    // 200 wide gives 200 / 400 * 2 = 1.
    EXPECT_LT(QLineF(kept.front(), first.front()).length(), pixel);
    EXPECT_LT(QLineF(kept.back(), first.back()).length(), pixel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return previews.count() > 0; }, 20000)) << "the preview follows";
    EXPECT_EQ(Preview()->Inputs().Guides, session.Guides());

    const QPolygonF second{QPointF(0.2 * w, 0.8 * h), QPointF(0.8 * w, 0.7 * h)};
    DrawStroke(window, second);
    ASSERT_EQ(session.Guides().Lines.size(), 2u);
    // A click without a drag draws nothing.
    QTest::mouseClick(window->Canvas(), Qt::LeftButton, {}, window->ToCanvas(QPointF(0.5 * w, 0.5 * h)).toPoint());
    EXPECT_EQ(session.Guides().Lines.size(), 2u);

    // The eraser takes the line clicked on and no other; a click beside every line takes none.
    QTest::mouseClick(Get<QToolButton>("Button_guideerase"), Qt::LeftButton);
    // This point lies below and to the left of the second line's start at (0.2, 0.8), well away
    // from both lines.
    QTest::mouseClick(window->Canvas(), Qt::LeftButton, {}, window->ToCanvas(QPointF(0.05 * w, 0.95 * h)).toPoint());
    EXPECT_EQ(session.Guides().Lines.size(), 2u);
    // Halfway along the second line, from (0.2, 0.8) to (0.8, 0.7), lies (0.5, 0.75), so the click
    // hits that line and stays far from the first.
    QTest::mouseClick(window->Canvas(), Qt::LeftButton, {}, window->ToCanvas(QPointF(0.5 * w, 0.75 * h)).toPoint());
    ASSERT_EQ(session.Guides().Lines.size(), 1u);
    EXPECT_EQ(session.Guides().Lines[0], kept);

    // The right button erases in the drawing mode too.
    QTest::mouseClick(Get<QToolButton>("Button_guidedraw"), Qt::LeftButton);
    // (0.5, 0.3) is the middle point of the first stroke, the one line left.
    QTest::mouseClick(window->Canvas(), Qt::RightButton, {}, window->ToCanvas(QPointF(0.5 * w, 0.3 * h)).toPoint());
    EXPECT_TRUE(session.Guides().Lines.empty());

    // Each change is one step back; then forward again.
    QTest::mouseClick(Get<QPushButton>("Button_guideundo"), Qt::LeftButton);
    // The first undo brings back the line erased with the right button, the second the one taken
    // by the eraser. Redo then removes the latter again.
    EXPECT_EQ(session.Guides().Lines.size(), 1u);
    QTest::mouseClick(Get<QPushButton>("Button_guideundo"), Qt::LeftButton);
    EXPECT_EQ(session.Guides().Lines.size(), 2u);
    QTest::mouseClick(Get<QPushButton>("Button_guideredo"), Qt::LeftButton);
    EXPECT_EQ(session.Guides().Lines.size(), 1u);

    auto* automatic = Get<QCheckBox>("CheckBox_automaticedges");
    EXPECT_TRUE(automatic->isChecked());
    automatic->click();
    EXPECT_FALSE(session.Guides().AutomaticEdges);
    EXPECT_FALSE(Preview()->Inputs().Guides.AutomaticEdges);
    QTest::mouseClick(Get<QPushButton>("Button_guideclear"), Qt::LeftButton);
    EXPECT_TRUE(session.Guides().Lines.empty());
    EXPECT_FALSE(session.Guides().AutomaticEdges) << "Clear takes the lines only";
    // The two undos take back Clear and then the change of the check box. They are called on the
    // session, not through the window's button, so the check box has to follow the session's
    // state.
    session.UndoGuides();
    session.UndoGuides();
    EXPECT_TRUE(automatic->isChecked()) << "the check box follows an undo";
    EXPECT_EQ(session.Guides().Lines.size(), 1u);
}

// A stroke drawn across a plain picture, the picture's own outlines off:
// the tiles along it turn to it, where without it they do not.
TEST_F(FlowingWizard, TilesAlongAGuideStrokeTurnToIt)
{
    const QString plain = folders.Path(QStringLiteral("plain.png"));
    // A picture of a single colour has no outlines that could turn the tiles.
    ASSERT_TRUE(solidImage(300, 300, 0xFF808080).save(plain));
    ASSERT_TRUE(wizard->LoadSourcePictureFile(plain));
    TypeSize("NumberBox_Mosaicwidth", QStringLiteral("300"));
    TypeSize("NumberBox_mosaicheight", QStringLiteral("300"));
    Get<QComboBox>("ComboBox_layout")->setCurrentIndex(1);
    wizard->OpenGuideLines();
    TGuideLinesWindow* window = wizard->GuideLinesWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Child<QCheckBox>(window, "CheckBox_automaticedges")->click();
    const QSizeF size = window->MosaicSize();
    // On a square mosaic this line falls 0.55 of the width, about 29 degrees, so tiles lying level
    // or upright do not count as aligned with it by chance.
    const QPolygonF stroke{QPointF(0, 0.3 * size.height()), QPointF(size.width(), 0.85 * size.height())};

    MakeMosaic();
    ASSERT_NE(session.LastFlowingMosaic(), nullptr);
    // The baseline is measured along the same path before any stroke is drawn there. AlignedAlong
    // gives the share of aligned tiles and the number of tiles near the path.
    const auto [without, nearWithout] = AlignedAlong(session.LastFlowingMosaic()->Layout, stroke);
    // A share taken from only a few tiles would say little, so more than 20 must lie near the
    // path.
    ASSERT_GT(nearWithout, 20);
    EXPECT_LT(without, 0.5) << "nothing turns the tiles there without the stroke";

    // Made, the wizard closes; opened again, the lines are drawn.
    wizard->show();
    wizard->OpenGuideLines();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Automatic edges are still off from the first run, so the stroke is the only thing that
    // changes between the two mosaics.
    DrawStroke(window, stroke);
    ASSERT_EQ(session.Guides().Lines.size(), 1u);
    // Copied from the session, so that the tiles are measured against the line as it was kept
    // after rounding to pixels.
    const QPolygonF drawn = session.Guides().Lines[0];
    MakeMosaic();
    const FlowingMosaic* guided = session.LastFlowingMosaic();
    ASSERT_NE(guided, nullptr);
    EXPECT_EQ(guided->Layout.Settings.GuideLines.size(), 1u);
    const auto [with, nearWith] = AlignedAlong(guided->Layout, drawn);
    ASSERT_GT(nearWith, 20);
    EXPECT_GE(with, 0.9) << "tiles within a tile size of the stroke lie within 10 degrees of it";
}

TEST_F(FlowingWizard, TheLayoutChoiceAndGuideLinesSpeakTheChosenLanguage)
{
    // The window is opened before the language changes, so the test covers texts that must be
    // replaced in windows already built.
    wizard->OpenGuideLines();
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("de")));
    EXPECT_EQ(Get<QPushButton>("Button_guidelines")->text(), QStringLiteral("Leitlinien..."));
    EXPECT_EQ(Child<QCheckBox>(wizard->GuideLinesWindow(), "CheckBox_automaticedges")->text(),
              QStringLiteral("Auch den Umrissen des Bildes folgen"));
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("fr")));
    EXPECT_EQ(Child<QToolButton>(wizard->GuideLinesWindow(), "Button_guideerase")->text(), QStringLiteral("Gomme"));
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    EXPECT_EQ(Get<QPushButton>("Button_guidelines")->text(), QStringLiteral("Guide Lines..."));
}

TEST_F(FlowingWizard, TheSizeFiguresSayWhatTheFlowingLayoutLaysAndTheGridsAgainForAGrid)
{
    wizard->LoadSamplePicture(3);
    TypeSize("NumberBox_Mosaicwidth", QStringLiteral("300"));
    TypeSize("NumberBox_mosaicheight", QStringLiteral("240"));
    Settled();
    auto* cols = Get<QLabel>("Label_HCC");
    auto* rows = Get<QLabel>("Label_VCC");
    auto* total = Get<QLabel>("Label_Totalcount");
    // Copies of the texts, since the labels change with the layout below.
    const QString gridCols = cols->text(), gridRows = rows->text(), gridTotal = total->text();
    ASSERT_GT(gridCols.toInt(), 0);
    EXPECT_EQ(gridTotal.toLongLong(), qint64(gridCols.toInt()) * gridRows.toInt());

    auto* layout = Get<QComboBox>("ComboBox_layout");
    layout->setCurrentIndex(layout->findText(QStringLiteral("Flowing")));
    Settled();
    const int laid = Preview()->LaidTiles();
    ASSERT_GT(laid, 300);
    EXPECT_EQ(total->text(), QStringLiteral("about %1").arg(DisplayLocale().toString(laid)));
    // Flowing tiles have no columns or rows, so both figures show a dash.
    EXPECT_EQ(cols->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(rows->text(), QStringLiteral("\u2014"));
    // Another size lays another count, and the figure follows the new preview.
    TypeSize("NumberBox_Mosaicwidth", QStringLiteral("200"));
    Settled();
    // The narrower mosaic has two thirds of the area, 200 by 240 against 300 by 240, so fewer
    // tiles fit.
    ASSERT_LT(Preview()->LaidTiles(), laid);
    EXPECT_EQ(total->text(), QStringLiteral("about %1").arg(DisplayLocale().toString(Preview()->LaidTiles())));

    layout->setCurrentIndex(layout->findText(QStringLiteral("Grid")));
    Settled();
    // -1 stands for no count, as a grid preview lays no flowing tiles.
    EXPECT_EQ(Preview()->LaidTiles(), -1);
    EXPECT_EQ(total->text().toLongLong(), qint64(cols->text().toInt()) * rows->text().toInt());
    EXPECT_LT(cols->text().toInt(), gridCols.toInt()) << "the grid's figures of the new width";
    // Only the width was changed, so the number of rows must be what it was at the start.
    EXPECT_EQ(rows->text(), gridRows);
}
