#pragma once
// The main window with the windows that work on a finished mosaic (thumb
// view, tile selector, package quote, workplan generator), wired as the
// program wires them, and a small mosaic made through the real pipeline from
// a library of solid tiles.

#include "engine/pipeline.h"
#include "engine/workspace.h"
#include "session_fixtures.h"
#include "test_support.h"
#include "ui/buy_package.h"
#include "ui/main_window.h"
#include "ui/picture_view.h"
#include "ui/thumb_view.h"
#include "ui/tile_selector.h"
#include "ui/workplan_dialog.h"

#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace testsupport {

class MosaicWindows : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a mosaic of about cols x rows cells of 8 x 8 pixels from a colour
    // gradient with a library of `tiles` solid tiles, named "tiny-0", ...;
    // the main window shows it as after Make Mosaic.
    void MakeSmallMosaic(int tiles = 12, int cols = 12, int rows = 10);
    // Replaces the working library by one of solid tiles (cellPx pixels a
    // cell across) without making a mosaic.
    void UseLibrary(int tiles, int cellPx = 8);

    // Every window of the program by a short title: the main window, the
    // ones wired above and one of each other kind (owned by the fixture,
    // made on the first call).
    const std::vector<std::pair<const char*, QWidget*>>& AllWindows();

    template <typename T>
    T* Find(QWidget* window, const char* name)
    {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Left click in the middle of a widget.
    static void Click(QWidget* widget);
    // The pages the print preview of the session's mosaic shows with these options.
    int PrintPreviewPages(const pc::PdfWorkplanOptions& options);
    // The picture and library of MakeSmallMosaic laid as a flowing mosaic
    // of width x height mm; the main window shows it as after Make Mosaic.
    void MakeSmallFlowingMosaic(int tiles = 9, double width = 216, double height = 180);
    // The main window's mosaic view, picker display and brush cursor.
    pc::TPictureView* MosaicView() const { return Named<pc::TPictureView>("Image1"); }
    pc::TPictureView* Picker() const { return Named<pc::TPictureView>("F1_Image_picker"); }
    pc::TPictureView* BrushCursor() const { return Named<pc::TPictureView>("Image_brush"); }
    // A control of the main window by its name.
    template <typename T>
    T* Named(const char* name) const
    {
        return testsupport::Child<T>(form.get(), name);
    }

    TempFolder home;
    std::unique_ptr<pc::Session> session;
    pc::Workspace* ws = nullptr;
    std::unique_ptr<pc::TForm1> form;
    pc::TFThumbView* thumb = nullptr;
    pc::TFtileSelector* selector = nullptr;
    pc::TFbuypackage* quote = nullptr;
    pc::TFWPS* workplan = nullptr;

private:
    std::vector<std::unique_ptr<QWidget>> owned_;
    std::vector<std::pair<const char*, QWidget*>> windows_;
};

} // namespace testsupport
