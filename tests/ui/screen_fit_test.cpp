// Every window on screens smaller than its design size: the window fits the
// available area, and what does not show at once can be scrolled to; texts
// that were cut off fit their boxes; the picker view keeps its cells when
// its picture has more pixels than units.

#include "mosaic_windows_fixture.h"
#include "session_fixtures.h"
#include "tilelib/maps.h"
#include "ui/about_box.h"
#include "ui/brush.h"
#include "engine/preview.h"
#include "ui/display_texts.h"
#include "ui/mosaic_preview.h"
#include "ui/picture_view.h"
#include "ui/start_screen.h"
#include "ui/tilelib_editor.h"
#include "ui/tilelib_manager.h"
#include "ui/window_placement.h"
#include "ui/wizard.h"

#include <QApplication>
#include <QGroupBox>
#include <QScreen>
#include <QWindow>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <functional>

using namespace pc;

namespace {

class ScreenFit : public testsupport::MosaicWindows {
protected:
    // The windows of the program, each with its name, shown as the program shows them.
    std::vector<std::pair<const char*, QWidget*>> AllWindows()
    {
        wizard = std::make_unique<TFAllSteps>(*session, form.get());
        about = std::make_unique<TFAbout>(form.get());
        start = std::make_unique<TFStartScreen>(form.get());
        manager = std::make_unique<TForm_Tilelibmanage>(*session, form.get());
        editor = std::make_unique<TFTilelibEditor>(*session, form.get());
        return {{"main window", form.get()}, {"wizard", wizard.get()}, {"thumb view", thumb},
                {"tile selector", selector}, {"package quote", quote},   {"workplan", workplan},
                {"about box", about.get()},  {"start screen", start.get()}, {"library manager", manager.get()},
                {"library editor", editor.get()}};
    }

    void TearDown() override
    {
        // Owned by the main window as well: gone before it.
        wizard.reset();
        about.reset();
        start.reset();
        manager.reset();
        editor.reset();
        MosaicWindows::TearDown();
    }

    std::unique_ptr<TFAllSteps> wizard;
    std::unique_ptr<TFAbout> about;
    std::unique_ptr<TFStartScreen> start;
    std::unique_ptr<TForm_Tilelibmanage> manager;
    std::unique_ptr<TFTilelibEditor> editor;
};

// How far the scroll bars of a scroll area reach, and how far they must
// reach to show every part of its content.
void ExpectScrollsOverAll(const QScrollArea* scroll, const std::string& what)
{
    const QSize content = scroll->widget()->size();
    const QSize view = scroll->viewport()->size();
    EXPECT_GE(scroll->horizontalScrollBar()->maximum(), content.width() - view.width()) << what;
    EXPECT_GE(scroll->verticalScrollBar()->maximum(), content.height() - view.height()) << what;
}

// Runs one test of this program again in a program of its own, with an
// environment variable set for the screens it starts with; the test passes
// there.
void RunAgainWith(const char* variable, const char* value, const char* test)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), QString::fromLatin1(value));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    ASSERT_TRUE(run.waitForFinished(300000));
    const QByteArray output = run.readAll();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace

// The logical sizes of a 1600 x 1000 screen at display scale 1.5, of a
// 1280 x 720 screen at scale 1.0, and of a still smaller one: each window
// fits; a window that is bigger keeps its controls, unchanged, in a scroll
// area that reaches all of them; a window that fits is left as designed.
TEST_F(ScreenFit, EveryWindowFitsOrScrolls)
{
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    std::vector<std::tuple<const char*, QWidget*, QSize>> windows;
    for (const auto& [name, window] : AllWindows())
        windows.emplace_back(name, window, window->size()); // the design sizes, before any fitting
    for (const auto& [name, window, design] : windows)
        window->show();
    QApplication::processEvents();
    const QSize areas[] = {QSize(1067, 667), QSize(1280, 720), QSize(640, 400)};
    for (const QSize area : areas) {
        for (const auto& [name, window, design] : windows) {
            const std::string what = std::string(name) + " in " + std::to_string(area.width()) + " x " +
                                     std::to_string(area.height());
            FitIntoArea(window, area);
            QApplication::processEvents();
            EXPECT_LE(window->width(), area.width()) << what;
            EXPECT_LE(window->height(), area.height()) << what;
            if (window->layout())
                continue;
            const QScrollArea* scroll = FitScrollArea(window);
            if (design.width() <= area.width() && design.height() <= area.height()) {
                EXPECT_EQ(window->size(), design) << what;
                continue;
            }
            EXPECT_EQ(window->size(), design.boundedTo(area)) << what;
            ASSERT_NE(scroll, nullptr) << what;
            EXPECT_EQ(scroll->geometry(), window->rect()) << what;
            EXPECT_EQ(scroll->widget()->size(), design) << what;
            // The controls sit where they were designed, on the scrolled content.
            for (const QWidget* child : scroll->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                EXPECT_TRUE(scroll->widget()->rect().contains(child->geometry())) << what;
            ExpectScrollsOverAll(scroll, what);
        }
    }
    ClearDisplayLanguage();
}

// A fitted window grows back to its design size on a bigger screen, its
// controls still reachable.
TEST_F(ScreenFit, AFittedWindowGrowsBackOnABiggerScreen)
{
    AllWindows();
    FitIntoArea(wizard.get(), QSize(800, 500));
    EXPECT_EQ(wizard->size(), QSize(800, 500));
    FitIntoArea(wizard.get(), QSize(1600, 1000));
    EXPECT_EQ(wizard->size(), QSize(TFAllSteps::kClientWidth + 400, TFAllSteps::kClientHeight));
    ASSERT_NE(FitScrollArea(wizard.get()), nullptr);
    EXPECT_EQ(FitScrollArea(wizard.get())->geometry(), wizard->rect());
}

// On a low screen the main window's left panel scrolls down to its last
// control, and widens by the scroll bar so nothing goes under it.
TEST_F(ScreenFit, TheMainWindowsPanelScrollsToItsLastControl)
{
    const int panelWidth = 217; // the panel's design width
    FitIntoArea(form.get(), QSize(1067, 560));
    QApplication::processEvents();
    auto* page = Named<QTabWidget>("TabControl1")->currentWidget();
    auto* scroll = qobject_cast<QScrollArea*>(page);
    ASSERT_NE(scroll, nullptr);
    ExpectScrollsOverAll(scroll, "edit page");
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(scroll->widget()->height(), Named<TPictureView>("Image_brushthumb")->geometry().bottom() + 1);
    EXPECT_GT(Named<QTabWidget>("TabControl1")->width(), panelWidth);
    auto* position = Named<QLabel>("Label_posandid");
    scroll->ensureWidgetVisible(position);
    QApplication::processEvents();
    const QRect shown = QRect(position->mapTo(scroll->viewport(), QPoint(0, 0)),
                              position->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown));

    // Back on a tall screen the panel has its design width again.
    FitIntoArea(form.get(), QSize(1600, 1000));
    form->resize(1000, 900);
    QApplication::processEvents();
    EXPECT_EQ(Named<QTabWidget>("TabControl1")->width(), panelWidth);
}

// The texts found cut off at display scale 1.5 fit their boxes.
TEST_F(ScreenFit, TitlesAndButtonsShowTheirWholeText)
{
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    AllWindows();
    // Shown after the language is chosen, as the program shows them.
    form->hide();
    for (QWidget* window : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(wizard.get()),
                            static_cast<QWidget*>(about.get())})
        window->show();
    const std::pair<const char*, QWidget*> controls[] = {
        {"about title", testsupport::Child<QLabel>(about.get(), "Label_title")},
        {"about subtitle", testsupport::Child<QLabel>(about.get(), "Label_subtitle")},
        {"Load Pic", testsupport::Child<QPushButton>(wizard.get(), "BT_loadmainimage")},
        {"Reset Cropper", testsupport::Child<QPushButton>(wizard.get(), "Button_autocrop")},
        {"Rand", testsupport::Child<QPushButton>(wizard.get(), "Button_randomsample")},
        {"workplan group", Named<QGroupBox>("GroupBox_workplan")},
    };
    for (const auto& [name, control] : controls) {
        EXPECT_TRUE(TextFits(control)) << name;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(control))
            text = label->text();
        else
            text = qobject_cast<QGroupBox*>(control)->title();
        EXPECT_LE(control->fontMetrics().horizontalAdvance(text), control->width()) << name;
    }
    EXPECT_EQ(testsupport::Child<QPushButton>(wizard.get(), "Button_autocrop")->text(),
              QStringLiteral("Reset Cropper"));
    EXPECT_EQ(testsupport::Child<QLabel>(about.get(), "Label_title")->text(), QStringLiteral("Pebblecraft 2022"));
    EXPECT_EQ(Named<QGroupBox>("GroupBox_workplan")->title(), QStringLiteral("Workplan (for manual assembling)"));
    // The buttons inside keep the panel's font.
    EXPECT_EQ(Named<QPushButton>("Button_wp_pic")->font(), Named<QPushButton>("Button_rawpackage")->font());
    ClearDisplayLanguage();
}

// On a screen of device pixel ratio 2 the picker is drawn with two pixels a
// unit, its size in units and its cells unchanged: a click on a cell still
// picks that cell's tile. The test program runs this test again on such a
// screen.
TEST_F(ScreenFit, ThePickerIsDrawnAtTheScreensDevicePixelRatio)
{
    if (Picker()->devicePixelRatioF() != 2.0) {
        ASSERT_FALSE(qEnvironmentVariableIsSet("PEBBLECRAFT_TEST_DPR")) << "the screen did not take ratio 2";
        RunAgainWith("PEBBLECRAFT_TEST_DPR", "2", "ScreenFit.ThePickerIsDrawnAtTheScreensDevicePixelRatio");
        return;
    }
    MakeSmallMosaic(12);
    const QImage& picture = Picker()->Picture();
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    EXPECT_EQ(picture.size(), ws->PickerMap.size() * 2);
    EXPECT_EQ(Picker()->UnitSize(), ws->PickerMap.size());
    EXPECT_EQ(Picker()->size(), ws->PickerMap.size());
    for (int tile : {0, 4, 5, 11}) {
        const QPoint at = PickerCellOrigin(tile) + QPoint(20, 40);
        QTest::mouseClick(Picker(), Qt::LeftButton, {}, at);
        EXPECT_EQ(form->Brush()->BrushTile(), tile);
    }
    // The brush's frame is drawn on the sharp picture as well.
    EXPECT_EQ(Picker()->Picture().devicePixelRatio(), 2.0);
}

// A window moved to a screen of another device pixel ratio draws the picker
// again at that screen's pixels, and back again; the cells stay where they
// were. The wizard's mosaic preview is made again the same way. The test
// program runs this test again with a second screen of ratio 2.
TEST_F(ScreenFit, PickerAndPreviewAreDrawnAgainOnAScreenOfAnotherRatio)
{
    if (QGuiApplication::screens().size() < 2) {
        ASSERT_FALSE(qEnvironmentVariableIsSet("PEBBLECRAFT_TEST_SECOND_DPR")) << "no second screen";
        RunAgainWith("PEBBLECRAFT_TEST_SECOND_DPR", "2", "ScreenFit.PickerAndPreviewAreDrawnAgainOnAScreenOfAnotherRatio");
        return;
    }
    QScreen* first = QGuiApplication::screens().at(0);
    QScreen* second = QGuiApplication::screens().at(1);
    ASSERT_EQ(second->devicePixelRatio(), 2.0);
    MakeSmallMosaic(12);
    ASSERT_EQ(Picker()->Picture().devicePixelRatio(), 1.0);
    for (QScreen* screen : {second, first}) {
        const qreal ratio = screen->devicePixelRatio();
        form->windowHandle()->setScreen(screen);
        QCoreApplication::processEvents();
        ASSERT_EQ(Picker()->devicePixelRatioF(), ratio);
        const QImage& picture = Picker()->Picture();
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        EXPECT_EQ(picture.size(), ws->PickerMap.size() * ratio);
        EXPECT_EQ(Picker()->UnitSize(), ws->PickerMap.size());
        QTest::mouseClick(Picker(), Qt::LeftButton, {}, PickerCellOrigin(5) + QPoint(20, 40));
        EXPECT_EQ(form->Brush()->BrushTile(), 5);
    }

    // The wizard's mosaic preview is made again at the pixels of its new screen.
    AllWindows();
    wizard->FillLibraryList();
    wizard->SelectDefaultTileLib();
    wizard->LibrarySelectionChanged();
    wizard->show();
    wizard->LoadSamplePicture(2);
    auto* preview = wizard->findChild<TMosaicPreview*>(QStringLiteral("Img_mosaicpreview"));
    ASSERT_NE(preview, nullptr);
    for (QScreen* screen : {first, second}) {
        wizard->windowHandle()->setScreen(screen);
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->Busy() && !preview->Picture().isNull(); }, 10000));
        EXPECT_EQ(preview->Picture().devicePixelRatio(), screen->devicePixelRatio());
        EXPECT_EQ(preview->Picture().deviceIndependentSize().toSize(),
                  MosaicPreviewSize(wizard->Project(), preview->size()));
        // The crop preview too: at least as many pixels as its view has device pixels.
        auto* crop = wizard->findChild<TPictureView*>(QStringLiteral("Image_maincropPV"));
        ASSERT_NE(crop, nullptr);
        const QSize device = crop->size() * screen->devicePixelRatio();
        const QImage& cropPicture = wizard->CropPreviewPicture();
        EXPECT_EQ(std::max(cropPicture.width(), cropPicture.height()),
                  std::max({TFAllSteps::kPreviewMaxSize, device.width(), device.height()}))
            << "at ratio " << screen->devicePixelRatio();
    }
}
