// Windows fitted with the frame a window manager draws around them: on the
// screens where title bars and the status bar were lost, every frame lies
// on the screen; every tool window closes with Escape, its close box and its
// Close button; the main window opens at most of the screen the first time.

#include "mosaic_windows_fixture.h"
#include "ui/about_box.h"
#include "ui/order_list_window.h"
#include "ui/start_screen.h"
#include "ui/tilelib_editor.h"
#include "ui/tilelib_manager.h"
#include "ui/ui_settings.h"
#include "ui/window_placement.h"
#include "ui/wizard.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

using namespace pc;

namespace {

class WindowFrames : public testsupport::MosaicWindows {
protected:
    void SetUp() override
    {
        MosaicWindows::SetUp();
        wizard = std::make_unique<TFAllSteps>(*session, form.get());
        about = std::make_unique<TFAbout>(form.get());
        start = std::make_unique<TFStartScreen>(form.get());
        manager = std::make_unique<TForm_Tilelibmanage>(*session, form.get());
        editor = std::make_unique<TFTilelibEditor>(*session, form.get());
        orders = std::make_unique<TFOrderList>(*session, form.get());
        // Owned windows, as the main window shows them.
        for (QWidget* window : {static_cast<QWidget*>(wizard.get()), static_cast<QWidget*>(about.get()),
                                static_cast<QWidget*>(start.get()), static_cast<QWidget*>(manager.get()),
                                static_cast<QWidget*>(editor.get()), static_cast<QWidget*>(orders.get())})
            if (!window->isWindow())
                window->setParent(form.get(), window->windowFlags() | Qt::Tool);
    }
    void TearDown() override
    {
        SimulateFrameMargins(std::nullopt);
        wizard.reset();
        about.reset();
        start.reset();
        manager.reset();
        editor.reset();
        orders.reset();
        MosaicWindows::TearDown();
    }

    // Each tool window with the name of its Close button (null: it has none).
    std::vector<std::tuple<const char*, QWidget*, const char*>> ToolWindows()
    {
        return {{"thumb view", thumb, nullptr},
                {"tile selector", selector, "Button_close"},
                {"package quote", quote, "Button2"},
                {"workplan", workplan, nullptr},
                {"about box", about.get(), "Button_close"},
                {"start screen", start.get(), nullptr},
                {"library manager", manager.get(), nullptr},
                {"library editor", editor.get(), nullptr},
                {"order list", orders.get(), "Button_close"},
                {"wizard", wizard.get(), nullptr}};
    }

    std::unique_ptr<TFAllSteps> wizard;
    std::unique_ptr<TFAbout> about;
    std::unique_ptr<TFStartScreen> start;
    std::unique_ptr<TForm_Tilelibmanage> manager;
    std::unique_ptr<TFTilelibEditor> editor;
    std::unique_ptr<TFOrderList> orders;
};

void ShowActive(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace

// The logical screens of 1600 x 1000 at scale 1.5, 1280 x 720 and 1400 x
// 1000 (with a panel at the top), with a thick and a thin frame: each
// window, placed with its title bar above the screen or its lower edge
// below it, ends with its whole frame on the screen, and the main window's
// status bar inside the window.
TEST_F(WindowFrames, EveryFrameLiesOnTheScreen)
{
    const QRect screens[] = {QRect(0, 0, 1067, 667), QRect(0, 0, 1280, 720), QRect(0, 28, 1400, 972)};
    const QMargins frames[] = {QMargins(4, 37, 4, 4), QMargins(2, 24, 2, 2)};
    std::vector<std::pair<const char*, QWidget*>> windows = {{"main window", form.get()}};
    for (const auto& [name, window, close] : ToolWindows())
        windows.emplace_back(name, window);
    for (auto& [name, window] : windows)
        window->show();
    QApplication::processEvents();
    for (const QRect& screen : screens)
        for (const QMargins& frame : frames)
            for (const QPoint start : {QPoint(screen.left() + 200, screen.top() - 10), QPoint(30, screen.bottom() - 50)})
                for (auto& [name, window] : windows) {
                    const std::string what = std::string(name) + " on " + std::to_string(screen.width()) + " x " +
                                             std::to_string(screen.height()) + ", title bar " +
                                             std::to_string(frame.top());
                    window->move(start);
                    const QRect placed = FitFrameIntoArea(window, screen, frame);
                    QApplication::processEvents();
                    EXPECT_EQ(placed, window->geometry().marginsAdded(frame)) << what;
                    EXPECT_TRUE(screen.contains(placed)) << what;
                }
    // The status bar shows whole at the bottom of the fitted main window.
    FitFrameIntoArea(form.get(), screens[1], frames[0]);
    QApplication::processEvents();
    const QStatusBar* bar = form->statusBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(form->rect().contains(QRect(bar->mapTo(form.get(), QPoint(0, 0)), bar->size())));
}

// Shown as the program shows them, with an assumed frame: the windows are
// pulled onto the screen frame and all.
TEST_F(WindowFrames, ShowingKeepsTheFrameOnTheScreen)
{
    const QMargins frame(4, 37, 4, 4);
    SimulateFrameMargins(frame);
    const QRect area = form->screen()->availableGeometry();
    for (const auto& [name, window, close] : ToolWindows()) {
        window->hide();
        window->move(area.left() + 100, area.top() - 20);
        window->show();
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(window->geometry().marginsAdded(frame))) << name;
        EXPECT_LE(window->height() + frame.top() + frame.bottom(), area.height()) << name;
    }
}

TEST_F(WindowFrames, EveryToolWindowClosesWithEscapeItsCloseBoxAndItsCloseButton)
{
    for (const auto& [name, window, close] : ToolWindows()) {
        ShowActive(window);
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible()) << name << ": Escape";

        ShowActive(window);
        EXPECT_TRUE(window->close()) << name << ": close box";
        EXPECT_FALSE(window->isVisible()) << name << ": close box";

        if (!close)
            continue;
        ShowActive(window);
        auto* button = window->findChild<QPushButton*>(QLatin1String(close));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(window->isVisible()) << name << ": Close button";
    }
    // Escape leaves the main window open.
    ShowActive(form.get());
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
}

// The first opening ever: most of the screen, the frame on it; a later
// opening takes the size the window had.
TEST(MainWindowOpening, FirstAtMostOfTheScreenThenAsItWasLeft)
{
    testsupport::TempFolder home;
    UiSettings::Open(home.file(QStringLiteral("settings.ini")));
    const QMargins frame(4, 37, 4, 4);
    SimulateFrameMargins(frame);
    Session session;
    auto open = [&](const char* docs) {
        auto form = std::make_unique<TForm1>(session, QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin"),
                                             home.mkdir(QLatin1String(docs)));
        form->show();
        QApplication::processEvents();
        return form;
    };
    auto form = open("docs");
    const QRect area = form->screen()->availableGeometry();
    EXPECT_GE(form->width(), area.width() * 8 / 10);
    EXPECT_GE(form->height(), area.height() * 8 / 10);
    EXPECT_TRUE(area.contains(form->geometry().marginsAdded(frame)));

    form->resize(900, 600);
    form->close();
    form = open("docs2");
    EXPECT_EQ(form->size(), QSize(900, 600));
    form.reset();
    SimulateFrameMargins(std::nullopt);
    UiSettings::Close();
}
