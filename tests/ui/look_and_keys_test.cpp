// The custom-drawn views in the desktop's look and from the keyboard: texts
// readable (contrast at least 4.5:1) on light, dark and high-contrast
// palettes, backgrounds in the palette's colours, the look followed when the
// desktop changes it; the picker display, the legend and the tile
// selector's list choosing the brush with Enter.

#include "mosaic_windows_fixture.h"
#include "ui/brush.h"
#include "ui/compare_view.h"
#include "ui/crop_view.h"
#include "ui/legend_panel.h"
#include "ui/mosaic_overlay.h"
#include "ui/view_colours.h"
#include "tilelib/maps.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <vector>

using namespace pc;

namespace {

struct Look {
    const char* Name;
    QPalette Palette;
};

QPalette Filled(QColor window, QColor text, QColor base, QColor highlight, QColor highlighted, QColor placeholder)
{
    QPalette p(window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, base);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, highlighted);
    p.setColor(QPalette::PlaceholderText, placeholder);
    return p;
}

// The looks a desktop may hand the program; the dark one as many themes
// have it, with a placeholder text and a highlight too dim for text on them.
std::vector<Look> Looks()
{
    return {
        {"light", QApplication::palette()},
        {"dark", Filled(QColor(0x31, 0x36, 0x3b), QColor(0xef, 0xf0, 0xf1), QColor(0x23, 0x26, 0x29),
                        QColor(0x3d, 0xae, 0xe9), QColor(0xfc, 0xfc, 0xfc), QColor(0x70, 0x70, 0x70))},
        {"high contrast dark", Filled(Qt::black, Qt::white, Qt::black, Qt::cyan, Qt::black, Qt::yellow)},
        {"high contrast light", Filled(Qt::white, Qt::black, Qt::white, QColor(0, 0, 0x80), Qt::white,
                                       QColor(0x40, 0x40, 0x40))},
    };
}

// The highest contrast of any pixel of a part of a picture against a colour:
// a text drawn there has pixels of its full colour at the middle of its strokes.
double MostContrastIn(const QImage& image, const QRect& part, const QColor& background)
{
    double most = 1.0;
    const QRect inside = part & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            most = std::max(most, ContrastRatio(QColor(image.pixel(x, y)), background));
    return most;
}

} // namespace

// ------------------------------------------------------------------ contrast

TEST(ViewColours, ContrastFollowsTheRelativeLuminanceOfBothColours)
{
    struct Case {
        QColor A, B;
        double Ratio;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(200, 0, 0), Qt::white, 6.07},
        {Qt::white, QColor(230, 40, 40), 4.47},
        {QColor(0x3d, 0xae, 0xe9), QColor(0x3d, 0xae, 0xe9), 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ContrastRatio(c.A, c.B), c.Ratio, 0.01)
            << c.A.name().toStdString() << " on " << c.B.name().toStdString();
    EXPECT_DOUBLE_EQ(RelativeLuminance(Qt::black), 0.0);
    EXPECT_DOUBLE_EQ(RelativeLuminance(Qt::white), 1.0);
}

TEST(ViewColours, AColourTooFaintIsShadedUntilReadableKeepingItsHue)
{
    struct Case {
        QColor Wanted, Background;
        bool Kept; // readable as it is
    };
    const Case cases[] = {
        {QColor(200, 0, 0), Qt::white, true},
        {QColor(200, 0, 0), QColor(0x23, 0x26, 0x29), false},
        {QColor(200, 0, 0), Qt::black, false},
        {QColor(0x70, 0x70, 0x70), QColor(0x23, 0x26, 0x29), false},
        {Qt::white, QColor(0x3d, 0xae, 0xe9), false},
        {QColor(0x30, 0x8c, 0xc6), Qt::white, false},
        {Qt::yellow, Qt::white, false},
        {Qt::white, Qt::black, true},
    };
    for (const Case& c : cases) {
        const QColor got = ReadableOn(c.Wanted, c.Background);
        const std::string what = c.Wanted.name().toStdString() + " on " + c.Background.name().toStdString();
        EXPECT_GE(ContrastRatio(got, c.Background), kReadableContrast) << what;
        EXPECT_EQ(got == c.Wanted, c.Kept) << what << " gave " << got.name().toStdString();
        if (c.Wanted.hslSaturation() > 0 && got.hslSaturation() > 0)
            EXPECT_NEAR(got.hslHue(), c.Wanted.hslHue(), 3) << what << " gave " << got.name().toStdString();
    }
    // A ratio no shade reaches: the better of black and white.
    EXPECT_EQ(ReadableOn(QColor(200, 0, 0), QColor(0x80, 0x80, 0x80), 7.0), QColor(Qt::black));
    EXPECT_EQ(ReadableOn(QColor(200, 0, 0), QColor(0x70, 0x70, 0x70), 7.0), QColor(Qt::white));
}

TEST(ViewColours, EveryTextColourOfEveryLookIsReadableOnItsBackground)
{
    for (const Look& look : Looks()) {
        const ViewColours c = ColoursOf(look.Palette);
        const QColor base = look.Palette.color(QPalette::Base);
        const struct {
            const char* What;
            QColor Text, Behind;
        } pairs[] = {
            {"ruler numbers", c.Text, c.Background},   {"list text", c.ListText, base},
            {"warning", c.Warning, base},              {"unlimited stock", c.QuietText, base},
            {"section label", c.AccentText, c.Accent},
        };
        for (const auto& p : pairs)
            EXPECT_GE(ContrastRatio(p.Text, p.Behind), kReadableContrast) << look.Name << ": " << p.What;
        EXPECT_EQ(c.Background, look.Palette.color(QPalette::Window)) << look.Name;
        EXPECT_EQ(c.Accent, look.Palette.color(QPalette::Highlight)) << look.Name;
    }
}

// A label in a colour of its own keeps it where it reads, and is shaded
// where it would not, anew with each change of the palette.
TEST(ViewColours, ALabelInAColourOfItsOwnStaysReadableAsThePaletteChanges)
{
    QLabel label(QStringLiteral("22 cells beyond the stock"));
    const QColor red(0xc0, 0, 0);
    ShowInColour(&label, red);
    for (const Look& look : Looks()) {
        QPalette p = look.Palette;
        QApplication::setPalette(p);
        QApplication::processEvents();
        const QColor shown = label.palette().color(QPalette::WindowText);
        EXPECT_GE(ContrastRatio(shown, label.palette().color(QPalette::Window)), kReadableContrast) << look.Name;
        if (ContrastRatio(red, p.color(QPalette::Window)) >= kReadableContrast)
            EXPECT_EQ(shown, red) << look.Name;
        else
            EXPECT_GT(shown.lightness(), red.lightness()) << look.Name << ": lighter on a dark window";
    }
    QApplication::setPalette(Looks().front().Palette);
}

// ------------------------------------------------------------------ views in a look

namespace {

class LookAndKeys : public testsupport::MosaicWindows {
protected:
    void SetUp() override
    {
        saved_ = QApplication::palette();
        MosaicWindows::SetUp();
    }
    void TearDown() override
    {
        MosaicWindows::TearDown();
        QApplication::setPalette(saved_);
    }
    TLegendPanel* Legend() const { return Named<TLegendPanel>("Dock_legend"); }
    QAction* Action(const char* name) const { return Named<QAction>(name); }

private:
    QPalette saved_;
};

} // namespace

// The desktop's palette, light, dark or high-contrast, reaches every view:
// backgrounds in its colours, every text at least 4.5:1 against what is
// behind it, grabbed as drawn.
TEST_F(LookAndKeys, TheViewsDrawInTheDesktopsLookWithReadableTexts)
{
    MakeSmallMosaic(12, 40, 70);
    // The most used tile, with a stock of one.
    const int32_t scarce = Legend()->RowTiles().value(0, -1);
    ASSERT_GE(scarce, 0);
    session->SetStock({{scarce, 1}});
    Action("MenuItem_grid")->setChecked(true);
    auto* overlay = Named<TMosaicOverlay>("Overlay_mosaic");
    auto* ruler = Named<TMosaicRuler>("Ruler_left");
    TCompareView compare;
    compare.resize(60, 40);
    QWidget cropParent;
    cropParent.resize(200, 150);
    auto* crop = new TCropSelection(&cropParent);
    crop->setCropRect(QRectF(20, 20, 100, 50));
    cropParent.show();
    cropParent.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cropParent));
    crop->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(crop->hasFocus());

    for (const Look& look : Looks()) {
        QApplication::setPalette(look.Palette);
        QApplication::processEvents();
        const std::string name = look.Name;
        const QPalette& p = look.Palette;

        // Rulers: the window colour behind numbers readable on it.
        const QImage rulerDrawn = ruler->grab().toImage();
        ASSERT_FALSE(ruler->Numbers().isEmpty()) << name;
        EXPECT_EQ(QColor(rulerDrawn.pixel(1, 1)), QColor(p.color(QPalette::Window).rgb())) << name;
        EXPECT_GE(MostContrastIn(rulerDrawn, rulerDrawn.rect(), p.color(QPalette::Window)), kReadableContrast) << name;

        // Section labels: the accent colour behind a label readable on it.
        Action("MenuItem_sections")->setChecked(true);
        const QImage labelled = overlay->grab().toImage();
        ASSERT_FALSE(overlay->Sections().isEmpty());
        const QColor accent = p.color(QPalette::Highlight);
        EXPECT_EQ(QColor(labelled.pixel(6, 6)), QColor(accent.rgb())) << name;
        const QFontMetrics metrics(overlay->font());
        const QRect tag(5, 5, metrics.horizontalAdvance(overlay->Sections().first().Label) + 6, metrics.height());
        EXPECT_GE(MostContrastIn(labelled, tag, accent), kReadableContrast) << name;
        Action("MenuItem_sections")->setChecked(false);

        // The legend: the red of a tile beyond its stock readable on the table's base.
        QTableWidget* table = Legend()->Table();
        const QColor base = table->palette().color(QPalette::Base);
        const int over = Legend()->RowOf(scarce);
        ASSERT_GE(over, 0);
        EXPECT_GE(ContrastRatio(table->item(over, TLegendPanel::Count)->foreground().color(), base), kReadableContrast)
            << name;

        // The status bar's warning of tiles beyond their stock.
        auto* warning = Named<QLabel>("Label_stockwarning");
        ASSERT_TRUE(warning->isVisible()) << name;
        const QImage warned = warning->grab().toImage();
        EXPECT_GE(MostContrastIn(warned, warned.rect(), warning->palette().color(QPalette::Window)), kReadableContrast)
            << name;

        // The compare view's background, the crop frame's grips in the look.
        EXPECT_EQ(QColor(compare.grab().toImage().pixel(30, 20)), QColor(p.color(QPalette::Dark).rgb())) << name;
        const QImage frame = cropParent.grab().toImage();
        EXPECT_EQ(QColor(frame.pixel(20, 20)), QColor(p.color(QPalette::Base).rgb())) << name << ": the grip's inside";
        EXPECT_EQ(QColor(frame.pixel(20, 45)), QColor(p.color(QPalette::Highlight).rgb()))
            << name << ": the focused frame";
    }
}

// ------------------------------------------------------------------ keys

// The picker display: the arrow keys move a frame over the tiles, five to a
// row, stopping at the first and last tile; Enter or Space makes the framed
// tile the brush, and the picker marks it.
TEST_F(LookAndKeys, ThePickerChoosesTheBrushFromTheKeyboard)
{
    MakeSmallMosaic(12);
    form->Brush()->SetBrushTile(0);
    EXPECT_EQ(Picker()->focusPolicy(), Qt::StrongFocus);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Picker()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Picker()->hasFocus());
    EXPECT_TRUE(Picker()->FocusFrameShown());
    const auto framed = [&](int tile) {
        return QRectF(PickerCellOrigin(tile), QSizeF(kPickerCellWidth, kPickerCellHeight));
    };
    EXPECT_EQ(Picker()->CursorRect(), framed(0)) << "the frame starts on the brush";
    struct Step {
        Qt::Key Key;
        int32_t Framed;
    };
    const Step steps[] = {
        {Qt::Key_Right, 1}, {Qt::Key_Down, 6},  {Qt::Key_Down, 11}, {Qt::Key_Down, 11}, {Qt::Key_Left, 10},
        {Qt::Key_Up, 5},    {Qt::Key_Home, 0},  {Qt::Key_Left, 0},  {Qt::Key_Up, 0},    {Qt::Key_End, 11},
        {Qt::Key_Right, 11}, {Qt::Key_Up, 6},
    };
    for (const Step& s : steps) {
        QTest::keyClick(Picker(), s.Key);
        EXPECT_EQ(form->Brush()->PickerKeyTile(), s.Framed) << s.Key;
        EXPECT_EQ(Picker()->CursorRect(), framed(s.Framed)) << s.Key;
    }
    EXPECT_EQ(form->Brush()->BrushTile(), 0) << "moving the frame picks nothing";
    QTest::keyClick(Picker(), Qt::Key_Return);
    EXPECT_EQ(form->Brush()->BrushTile(), 6);
    QTest::keyClick(Picker(), Qt::Key_Left);
    QTest::keyClick(Picker(), Qt::Key_Space);
    EXPECT_EQ(form->Brush()->BrushTile(), 5);
    Picker()->clearFocus();
    EXPECT_TRUE(Picker()->CursorRect().isEmpty()) << "the frame shows only with the focus";
}

// The picker of a large library scrolls to the framed tile.
TEST_F(LookAndKeys, ThePickerScrollsToTheFramedTile)
{
    MakeSmallMosaic(200);
    auto* box = Named<QScrollArea>("ScrollBox_picker");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Picker()->setFocus(Qt::TabFocusReason);
    ASSERT_GT(box->verticalScrollBar()->maximum(), 0);
    QTest::keyClick(Picker(), Qt::Key_End);
    EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
    QTest::keyClick(Picker(), Qt::Key_Home);
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
}

// The legend's and the tile selector's rows: arrows to a row, Enter makes
// its tile the brush.
TEST_F(LookAndKeys, EnterInTheLegendAndTheTileListSetsTheBrush)
{
    MakeSmallMosaic(12);
    QTableWidget* table = Legend()->Table();
    ASSERT_GE(table->rowCount(), 3);
    form->Brush()->SetBrushTile(Legend()->RowTiles()[0]);
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentCell(0, TLegendPanel::Name);
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(form->Brush()->BrushTile(), Legend()->RowTiles()[0]) << "moving picks nothing";
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(form->Brush()->BrushTile(), Legend()->RowTiles()[2]);

    selector->show();
    auto* list = Find<QListWidget>(selector, "ListView1");
    selector->activateWindow();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Enter);
    EXPECT_EQ(form->Brush()->BrushTile(), selector->TileListOrder[1].ID);
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(form->Brush()->BrushTile(), selector->TileListOrder.last().ID);
}

// The Tab key goes from control to control with nothing unseen between:
// from Pick Tile onto the picker display, then onto the mosaic view (the
// boxes scrolling them are no stops of their own), and back with Shift+Tab.
TEST_F(LookAndKeys, TabGoesStraightOntoThePickerAndTheMosaicView)
{
    MakeSmallMosaic(12);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* pickTile = Named<QWidget>("Button1");
    pickTile->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pickTile->hasFocus());
    struct Step {
        bool Back;
        QWidget* Then;
    };
    const Step steps[] = {
        {false, Picker()}, {false, MosaicView()}, {true, Picker()}, {true, pickTile},
        {false, Picker()}, {false, MosaicView()},
    };
    for (const Step& s : steps) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, s.Back ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), s.Then) << QApplication::focusWidget()->objectName().toStdString();
    }
    EXPECT_TRUE(MosaicView()->FocusFrameShown());
}
