/*
 * Checks the lookup that turns stored keys such as "F1 Save" into the words a user reads, first on
 * plain strings and then on Qt controls. The table in force is set through free functions and
 * outlives a single test, so a test that wants English must activate it itself. Until then a key
 * comes back as its own text. The control test sets keys first, activates English second and reads
 * the texts back, since activation has to reach controls that already exist.
 */
#include "ui/display_texts.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace pc;

namespace {

// Every case starts and ends with no table active, as the program does at start.
class DisplayTexts : public ::testing::Test {
protected:
    void SetUp() override { ClearDisplayLanguage(); }
    void TearDown() override { ClearDisplayLanguage(); }
};

} // namespace

TEST_F(DisplayTexts, EnglishTableHoldsAllLinesInStoredOrder)
{
    const QStringList lines = DisplayTableLines(QStringLiteral("en"));
    ASSERT_EQ(lines.size(), 104); // with the corrected "Mosiac Size Info"
    EXPECT_EQ(lines.first(), QStringLiteral("F1_Source Pic=Source Pic"));
    // The key keeps its space before the colon while the shown text has none, so trimming keys
    // when the table is read would break this entry.
    EXPECT_EQ(lines[25], QStringLiteral("FPS_Tile Size :=Tile Size:"));
    EXPECT_EQ(lines.last(), QStringLiteral("F1_click to select Tile=Click to select Tile"));
    // An index above 0 demands a separator with at least one character before it: a missing '='
    // gives -1 and an empty key gives 0, and both fail.
    for (const QString& line : lines)
        EXPECT_GT(line.indexOf(QLatin1Char('=')), 0) << line.toStdString();
    EXPECT_TRUE(DisplayTableLines(QStringLiteral("zh")).isEmpty());
}

TEST_F(DisplayTexts, LookupIsExactAndCaseSensitive)
{
    struct Case { const char* text; const char* shown; };
    // Where both columns are equal, the text has no entry and must come back untouched; "FPS_Tile
    // Size:" differs from a real key by one space only.
    const Case cases[] = {
        {"F1 Save", "Save"},
        {"F1 save", "F1 save"},      // lower-case s: no entry
        {"F1 Save ", "F1 Save "},    // trailing space: no entry
        {"FPS_Tile Size :", "Tile Size:"},
        {"FPS_Tile Size:", "FPS_Tile Size:"},
        {"FPS_Total Tile Count :", "Total Tile Count:"},
        {"FPS_Mosaic Width (Nominal Size)", "Mosaic Nominal Width (Canvas)"},
        {"F1_ Robot Operation Codes", "Robot Operation CODES"},
        {"MM_Tile Lib", "Tile Lib Manage"},
        {"TLE_Delete Tile", "Delete Tiles"},
        {"Tile List", "Tile List"},
        {"Pick Tile", "Pick Tile"},
        {"X3_Y4", "X3_Y4"},
        {"Source Pic", "Source Pic"}, // a shown text is not itself a key
        {"", ""},
    };
    // The first pass compares each text with itself, so even "F1 Save", which has an entry, must
    // stay unchanged while no table is active.
    for (const Case& c : cases)
        EXPECT_EQ(DisplayText(QString::fromUtf8(c.text)), QString::fromUtf8(c.text)) << "before activation: " << c.text;
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    EXPECT_EQ(ActiveDisplayLanguage(), QStringLiteral("en"));
    for (const Case& c : cases)
        EXPECT_EQ(DisplayText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

TEST_F(DisplayTexts, UnknownLanguageChangesNothing)
{
    EXPECT_FALSE(SetDisplayLanguage(QStringLiteral("zh")));
    EXPECT_TRUE(ActiveDisplayLanguage().isEmpty());
    EXPECT_EQ(DisplayText(QStringLiteral("F1 Save")), QStringLiteral("F1 Save"));
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    // The refusal is repeated with English active, because a failed switch must keep the current
    // table and not fall back to bare keys.
    EXPECT_FALSE(SetDisplayLanguage(QStringLiteral("es")));
    EXPECT_EQ(ActiveDisplayLanguage(), QStringLiteral("en"));
    EXPECT_EQ(DisplayText(QStringLiteral("F1 Save")), QStringLiteral("Save"));
}

// A window built before activation shows its keys, and every control shows
// its English text after activation, even while the window is hidden.
TEST_F(DisplayTexts, ActivationRedrawsEveryControlOfHiddenWindows)
{
    // The window owns the controls below and is destroyed when the test body ends, before TearDown
    // clears the language.
    auto window = std::make_unique<QWidget>();
    auto* button = new QPushButton(window.get());
    auto* label = new QLabel(window.get());
    auto* rawLabel = new QLabel(window.get());
    auto* group = new QGroupBox(window.get());
    auto* tabs = new QTabWidget(window.get());
    // The tabs must exist before SetTabKey addresses them by index; the tab widget takes ownership
    // of the pages.
    tabs->addTab(new QWidget, QString());
    tabs->addTab(new QWidget, QString());
    auto* menu = new QMenu(window.get());
    auto* action = new QAction(window.get());
    menu->addAction(action);

    SetKeyText(button, QStringLiteral("F1 Save"));
    SetKeyText(label, QStringLiteral("F1_click to select Tile"));
    // Translation is switched off before the key is set, so activation later finds a label that
    // must keep "F1 Load".
    SetTranslate(rawLabel, false);
    SetKeyText(rawLabel, QStringLiteral("F1 Load"));
    SetKeyText(group, QStringLiteral("F1 Buy Mosaic"));
    SetTabKey(tabs, 0, QStringLiteral("F1_Edit"));
    SetTabKey(tabs, 1, QStringLiteral("F1_Plan/Order"));
    SetKeyText(menu, QStringLiteral("MM1_Help"));
    SetKeyText(action, QStringLiteral("mm_about"));

    EXPECT_EQ(button->text(), QStringLiteral("F1 Save"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("F1_Plan/Order"));
    EXPECT_EQ(menu->title(), QStringLiteral("MM1_Help"));

    ASSERT_FALSE(window->isVisible());
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    EXPECT_EQ(button->text(), QStringLiteral("Save"));
    EXPECT_EQ(label->text(), QStringLiteral("Click to select Tile"));
    EXPECT_EQ(rawLabel->text(), QStringLiteral("F1 Load")); // switch off: shown as written
    EXPECT_EQ(group->title(), QStringLiteral("Buy Mosaic"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Edit"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Plan/Order"));
    EXPECT_EQ(menu->title(), QStringLiteral("Help"));
    EXPECT_EQ(action->text(), QStringLiteral("About"));
    // The control still reports its key, not the shown "Save", so a later lookup can start from
    // the key again.
    EXPECT_EQ(KeyText(button), QStringLiteral("F1 Save"));

    // Texts the program writes later go through the same lookup.
    SetKeyText(label, QStringLiteral("X3_Y4"));
    EXPECT_EQ(label->text(), QStringLiteral("X3_Y4"));
    SetKeyText(label, QStringLiteral("F1_Info"));
    EXPECT_EQ(label->text(), QStringLiteral("Info"));
    // Switching translation on again shows the lookup of the stored text.
    SetTranslate(rawLabel, true);
    // No new SetKeyText is needed: the key "F1 Load" was kept while translation was off.
    EXPECT_EQ(rawLabel->text(), QStringLiteral("Load"));
}
