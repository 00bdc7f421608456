/*
 * Drives the mosaic wizard through its widgets with clicks, keys and a few direct calls, and
 * checks what that leaves in its project, in the session's workspace and on screen. Tests write
 * their libraries and patterns into temporary folders first, then Open() starts the workspace on
 * them and lets the session load the chosen library; libraries written later show up after a
 * refill of the list. Session work runs in the background, so Settle has to come before its
 * results are read. Controls are looked up by object name. The mosaic preview is checked by
 * computing the same picture again from the view's own inputs and comparing the two images.
 */
#include "session_fixtures.h"
#include "ui/wizard.h"

#include "library_fixture.h"
#include "test_support.h"
#include "engine/colour_matching.h"
#include "engine/crop.h"
#include "engine/project_file.h"
#include "imaging/adjust.h"
#include "engine/preview.h"
#include "ui/mosaic_preview.h"
#include "ui/crop_view.h"
#include "ui/display_texts.h"
#include "ui/picture_view.h"
#include "ui/value_controls.h"
#include "ui/window_state.h"
#include "tilelib/library_folders.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace pc;
using namespace testsupport;

namespace {

// Answers every message box that opens while it lives, keeping the texts.
class MessageCatcher {
public:
    // Polls with a timer because a modal message box runs its own event loop inside the call that
    // opened it: the test is stuck in that call, but timers still fire. The catcher must therefore
    // exist before the action that may open a box. Other modal windows fail the cast and are left
    // alone.
    MessageCatcher()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                // Ends the box with the result Ok whichever buttons it has. Its text is taken
                // first, while the box is certain to exist.
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(5);
    }
    // In the order the boxes came. Declared before the timer, so it is destroyed after it and the
    // timer's handler cannot run on a list that is gone.
    QStringList texts;

private:
    QTimer timer_;
};

// Searches the whole tree below root, including child windows such as the enlarged preview. ASSERT
// cannot be used in a function that returns a value, so a missing control is recorded as a failure
// with its name and null goes back to the caller.
template <typename T>
T* Find(QWidget* root, const char* name)
{
    T* w = root->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Brings the tab holding a control to the front, as the user would.
void ShowTabOf(QWidget* control)
{
    // Walks up from the control to the page that holds it. QTabWidget keeps its pages in an inner
    // stacked widget, so the page is the ancestor whose grandparent is the tab widget, not its
    // parent. A control outside the tabs is left as it is.
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
            tabs->setCurrentWidget(w);
            return;
        }
}

// Returns the first row that matches, or -1. Row texts look like "demo10 : 10.00 x 10.00", so
// callers pass the name with " :" to keep "sq10" from also matching "sq10b".
int RowStartingWith(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(text))
            return i;
    return -1;
}

// Clicks the middle of the row as the user would, so the list's own selection signals reach the
// wizard. The row must exist: the item is used without a check.
void ClickRow(QListWidget* list, int row)
{
    // The tab has to be in front and the row scrolled into view before its rectangle is taken, or
    // the click would land on something hidden. The rectangle is in viewport coordinates, which is
    // why the viewport gets the click.
    ShowTabOf(list);
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Clicks the check mark itself, because a click elsewhere in the row selects it without toggling
// the mark.
void ClickCheckBox(QListWidget* list, int row)
{
    ShowTabOf(list);
    QListWidgetItem* item = list->item(row);
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.rect = list->visualItemRect(item);
    // Without this feature flag the style lays out a row that has no check mark, and the rectangle
    // asked for below would not be the place of the mark.
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// Selects the old value first so that the typed digits replace it instead of being added to it,
// then presses Return to commit. Going through the keyboard lets the box send its change as it
// does for a user, which a test of recomputation depends on.
void TypeValue(TNumberBox* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Each test gets its own folders, session and wizard, so nothing chosen or loaded in one test is
// seen by the next. Libraries are added before Open() where they must be there at the first fill.
class WizardTest : public ::testing::Test {
protected:
    // The texts compared in the tests are English; the language is set before a wizard is made, so
    // its captions come out in it.
    void SetUp() override { ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en"))); }
    void TearDown() override
    {
        // The wizard goes while the session it refers to and the display language are still there.
        wizard.reset();
        ClearDisplayLanguage();
    }

    // Starts the workspace and makes the wizard, filled as at the main
    // window's first show: the wizard chooses the library, the session loads it.
    void Open(bool fill = true)
    {
        // The wizard is made after the workspace has its folders, since filling the library list
        // reads them.
        folders.Start(ws);
        wizard = std::make_unique<TFAllSteps>(session, nullptr);
        wizard->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        if (!fill)
            return;
        // The order matters: the list is filled, then a row is chosen in it, then the wizard takes
        // that choice into its panels and sizes. Tests that call Open(false) take these steps
        // themselves, to set values before them or to look at the state in between.
        wizard->FillLibraryList();
        wizard->SelectDefaultTileLib();
        wizard->LibrarySelectionChanged();
        // SelectedLibrary() is -1 when no row is selected; then no load is started and the working
        // library stays empty.
        if (wizard->SelectedLibrary() >= 0) {
            ASSERT_TRUE(session.StartLoadLibrary(wizard->SelectedLibrary()));
            ASSERT_TRUE(Settle(session));
        }
    }
    QListWidget* Libraries() { return Find<QListWidget>(wizard.get(), "ListBox_tilelib"); }
    // The row of the library of that name, -1 when none.
    int LibraryRow(const char* name) { return RowStartingWith(Libraries(), QLatin1String(name) + QLatin1String(" :")); }
    // A five-tile Square 10 x 10 mm library named demo10 in the built-in root; returns its folder.
    QString AddDemo10()
    {
        // The spec's defaults give the rest: five colours and 10 x 10 mm square tiles. Tests that
        // need other values set them on a spec of their own.
        LibrarySpec demo;
        demo.Name = QStringLiteral("demo10");
        return folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("demo10"), demo);
    }

    // Declared before the session and the wizard, so it is destroyed after both and the temporary
    // folders outlive whatever may still read them.
    ProgramFolders folders;
    Session session;
    Workspace& ws = testsupport::FixtureWorkspace(session);
    std::unique_ptr<TFAllSteps> wizard;
};

} // namespace

// ------------------------------------------------------------------ library tab
TEST_F(WizardTest, DefaultLibraryIsTheLastDemo10AndItsPanelsAreFilled)
{
    LibrarySpec demo;
    demo.Name = QStringLiteral("demo10");
    LibrarySpec other;
    other.Name = QStringLiteral("other");
    other.WithSingleSample = true;
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("a"), demo);
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("b"), other);
    // Three colours instead of the default five, so the tile count tells which of the two
    // libraries named demo10 was loaded.
    demo.Colors = {0xFF101010, 0xFF202020, 0xFF303030};
    folders.AddLibrary(folders.UserRoot(), QStringLiteral("c"), demo);
    Open();

    QListWidget* list = Libraries();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("demo10 : 10.00 x 10.00")) << "builtin root first";
    // The built-in root gives rows 0 and 1, the user root row 2. Both row 0 and row 2 are named
    // demo10; the later one is taken.
    EXPECT_EQ(wizard->SelectedLibrary(), 2);
    EXPECT_EQ(ws.WorkingLib.TileCount, 3) << "the user root's demo10 is loaded";
    EXPECT_EQ(wizard->LibraryHeader().LibName.ToQString(), QStringLiteral("demo10"));

    auto* memo = Find<QPlainTextEdit>(wizard.get(), "Memo1");
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[0], QStringLiteral("-= demo10 =-"));
    EXPECT_EQ(lines[4], QStringLiteral("Size: 10.00,10.00mm"));
    // The picker map is shown at its own pixel size; no single sample shows na.bmp.
    auto* picker = Find<TPictureView>(wizard.get(), "Img_imglibpreview");
    EXPECT_EQ(picker->Picture().size(), QSize(160, 48));
    EXPECT_EQ(picker->size(), QSize(160, 48));
    auto* single = Find<TPictureView>(wizard.get(), "TLS_Image_singlesample");
    EXPECT_EQ(single->Picture().size(), QSize(40, 40));

    // Clicking "other" shows its own single sample; the working library stays.
    ClickRow(list, RowStartingWith(list, QStringLiteral("other :")));
    EXPECT_EQ(single->Picture().size(), QSize(50, 50));
    EXPECT_EQ(memo->toPlainText().section(QLatin1Char('\n'), 0, 0), QStringLiteral("-= other =-"));
    EXPECT_EQ(wizard->LibraryHeader().LibName.ToQString(), QStringLiteral("other"));
    // A click only shows the library. Had it been loaded as well, the count would now be the five
    // tiles of "other".
    EXPECT_EQ(ws.WorkingLib.TileCount, 3);
}

// The wizard only chooses the library and shows it; the session loads it off
// the window thread, and nothing on the Tile Lib and Pattern and Size pages
// can be changed while it does.
TEST_F(WizardTest, TheChosenLibraryIsLoadedByTheSession)
{
    LibrarySpec demo{QStringLiteral("demo10")};
    demo.Colors = {0xFF101010, 0xFF202020, 0xFF303030};
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("demo10"), demo);
    // Nothing is filled or loaded here, so the test can look at the moment between choosing a
    // library and loading it.
    Open(false);
    wizard->FillLibraryList();
    ASSERT_TRUE(wizard->SelectDefaultTileLib());
    wizard->LibrarySelectionChanged();
    EXPECT_EQ(wizard->LibraryHeader().LibName.ToQString(), QStringLiteral("demo10"));
    EXPECT_EQ(int(wizard->LibraryHeader().ColorCount), 3);
    EXPECT_EQ(Find<QLabel>(wizard.get(), "Label_tilesize")->text(), QStringLiteral("10.00 x10.00mm"));
    // The header above already says three colours, read for display alone, while the working
    // library is still empty.
    EXPECT_EQ(ws.WorkingLib.TileCount, 0) << "nothing loaded on the window thread";

    auto* pages = Find<QTabWidget>(wizard.get(), "TabControl1");
    ASSERT_TRUE(session.StartLoadLibrary(wizard->SelectedLibrary()));
    // Looked at before Settle, while the session is still busy with the load it has just started.
    // Pages 0 and 1 are Tile Lib and Pattern and Size; the source picture page is not part of this
    // check.
    for (int page : {0, 1})
        EXPECT_FALSE(pages->widget(page)->isEnabled()) << page;
    ASSERT_TRUE(Settle(session));
    EXPECT_EQ(ws.WorkingLib.TileCount, 3);
    for (int page : {0, 1})
        EXPECT_TRUE(pages->widget(page)->isEnabled()) << page;
}

TEST_F(WizardTest, CheckingALibraryDisablesTheIncompatibleOnes)
{
    struct Lib {
        const char* name;
        int32_t shape;
        float w, h;
        bool compatible; // with the first one
    };
    // The width of sq10b is one float step above 10 (about 0.00000095 more), so it shows that
    // sizes are compared with a tolerance. The last three each differ from sq10 in shape, in both
    // sides or in one side.
    const Lib libs[] = {
        {"sq10", tsSquare, 10, 10, true},
        {"sq10b", tsSquare, 10.000001f, 10, true},
        {"round10", tsRound, 10, 10, false},
        {"sq20", tsSquare, 20, 20, false},
        {"sq10x12", tsSquare, 10, 12, false},
    };
    for (const Lib& l : libs) {
        LibrarySpec spec;
        spec.Name = QLatin1String(l.name);
        spec.Shape = l.shape;
        spec.TileWidth = l.w;
        spec.TileHeight = l.h;
        folders.AddLibrary(folders.BuiltinRoot(), spec.Name, spec);
    }
    Open();
    QListWidget* list = Libraries();
    ASSERT_EQ(list->count(), 5);
    // Looks rows up by name because the order in the list is that of the folders, not of the table
    // above. The " :" keeps sq10 apart from sq10b and sq10x12.
    const auto row = [&](const char* name) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(QLatin1String(name) + QLatin1String(" :")))
                return i;
        return -1;
    };
    const auto enabled = [&](int i) { return bool(list->item(i)->flags() & Qt::ItemIsEnabled); };

    ClickCheckBox(list, row("sq10"));
    // The right-hand list is a single row number: exactly the clicked library is checked, and
    // disabling the others has checked or unchecked nothing.
    ASSERT_EQ(wizard->CheckedLibraries(), QList<int>{row("sq10")});
    for (const Lib& l : libs)
        EXPECT_EQ(enabled(row(l.name)), l.compatible) << l.name;
    EXPECT_EQ(wizard->LibraryHeader().LibName.ToQString(), QStringLiteral("sq10")) << "the first checked library counts";

    // A disabled library cannot be checked; a compatible one can.
    ClickCheckBox(list, row("round10"));
    // The click on round10 before this must have had no effect, so the expected list below holds
    // two rows and not three.
    ClickCheckBox(list, row("sq10b"));
    // CheckedLibraries() gives the rows in ascending order, while the order of the two names in
    // the list is not fixed here, so the expected rows are sorted.
    QList<int> both{row("sq10"), row("sq10b")};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(wizard->CheckedLibraries(), both);

    // With the last check gone there is no first library left to compare with, and the rows that
    // were disabled have to become choosable again, round10 included.
    ClickCheckBox(list, row("sq10"));
    ClickCheckBox(list, row("sq10b"));
    EXPECT_TRUE(wizard->CheckedLibraries().isEmpty());
    for (int i = 0; i < list->count(); ++i)
        EXPECT_TRUE(enabled(i)) << i;
}

// The names of the checked libraries, sorted.
QStringList CheckedNames(TFAllSteps& wizard)
{
    // Takes the part of the row text before " :", so "alpha : 10.00 x 10.00" gives "alpha".
    // Comparing names instead of rows keeps the check valid when a refill moves the rows; sorting
    // makes it independent of their order.
    QStringList names;
    for (int row : wizard.CheckedLibraries())
        names << Child<QListWidget>(&wizard, "ListBox_tilelib")->item(row)->text().section(QStringLiteral(" :"), 0,
                                                                                             0);
    names.sort();
    return names;
}

TEST_F(WizardTest, RefillKeepsTheCheckedAndSelectedLibrariesByFolder)
{
    AddDemo10();
    folders.AddLibrary(folders.UserRoot(), QStringLiteral("a"), {QStringLiteral("alpha")});
    const QString beta = folders.AddLibrary(folders.UserRoot(), QStringLiteral("b"), {QStringLiteral("beta")});
    LibrarySpec round{QStringLiteral("round")};
    round.Shape = tsRound;
    folders.AddLibrary(folders.UserRoot(), QStringLiteral("r"), round);
    Open();
    QListWidget* list = Libraries();
    // "beta" is both selected and checked, "alpha" only checked, so the test can tell the two
    // states apart after a refill. Clicking a check mark can move the selection too, which is why
    // beta is clicked last.
    ClickRow(list, LibraryRow("beta"));
    ClickCheckBox(list, LibraryRow("alpha"));
    ClickCheckBox(list, LibraryRow("beta"));
    ASSERT_EQ(CheckedNames(*wizard), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    // A value no library or pattern here brings along, so a refill that reset the gap would show.
    wizard->SetGapSizeValue(2.5);
    // A copy, because the wizard's own header may be written again by the refill. With libraries
    // checked it is the header of the first checked one, here alpha, and not that of the selected
    // beta.
    const TTileLibHeader header = wizard->LibraryHeader();
    auto* memo = Find<QPlainTextEdit>(wizard.get(), "Memo1");
    auto* picker = Find<TPictureView>(wizard.get(), "Img_imglibpreview");

    // A new built-in library is listed first: every user library moves down.
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("n"), {QStringLiteral("newcomer")});
    // Taken from the list as it still stands: the folder exists by now, but the wizard has not
    // looked again.
    const int betaRowBefore = LibraryRow("beta");
    wizard->FillLibraryList();
    ASSERT_EQ(list->count(), 5);
    // Keeping the choice by row number would now point at the library above beta. The checks and
    // the selection below have to have moved down with their folders.
    EXPECT_EQ(LibraryRow("beta"), betaRowBefore + 1);
    EXPECT_EQ(CheckedNames(*wizard), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(wizard->SelectedLibrary(), LibraryRow("beta"));
    EXPECT_FALSE(list->item(LibraryRow("round"))->flags() & Qt::ItemIsEnabled) << "still not mergeable";
    EXPECT_EQ(memo->toPlainText().section(QLatin1Char('\n'), 0, 0), QStringLiteral("-= beta =-"));
    EXPECT_EQ(std::memcmp(&wizard->LibraryHeader(), &header, sizeof header), 0);
    EXPECT_DOUBLE_EQ(wizard->GapSizeValue(), 2.5) << "the user's settings stay";

    // The checked and selected "beta" is gone: simply no longer checked or
    // selected, and no panel shows it.
    ASSERT_TRUE(QDir(beta).removeRecursively());
    wizard->FillLibraryList();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(CheckedNames(*wizard), QStringList{QStringLiteral("alpha")});
    // The selection does not slip to the row that took beta's place; it becomes empty, and the
    // memo and the tile picture are emptied with it.
    EXPECT_EQ(wizard->SelectedLibrary(), -1);
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_TRUE(picker->Picture().isNull());
    // The header still describes alpha because the first checked library decides it, even with no
    // row selected.
    EXPECT_EQ(wizard->LibraryHeader().LibName.ToQString(), QStringLiteral("alpha"));
}

TEST_F(WizardTest, RefillDropsACheckThatNoLongerGoesWithTheFirst)
{
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("a"), {QStringLiteral("alpha")});
    folders.AddLibrary(folders.UserRoot(), QStringLiteral("b"), {QStringLiteral("beta")});
    Open();
    QListWidget* list = Libraries();
    ClickCheckBox(list, LibraryRow("alpha"));
    ClickCheckBox(list, LibraryRow("beta"));
    // Selects alpha, so that the change to beta below affects a check and not the selection.
    ClickRow(list, LibraryRow("alpha"));
    ASSERT_EQ(CheckedNames(*wizard).size(), 2);

    // "beta" is saved again as a library of round tiles.
    LibrarySpec round{QStringLiteral("beta")};
    round.Shape = tsRound;
    // Writes into the same folder "b", so the refill finds beta where it was, but with another
    // shape.
    folders.AddLibrary(folders.UserRoot(), QStringLiteral("b"), round);
    wizard->FillLibraryList();
    EXPECT_EQ(CheckedNames(*wizard), QStringList{QStringLiteral("alpha")});
    // Beta is not only unchecked: with alpha still checked it is disabled like any library that
    // cannot be merged with it.
    EXPECT_FALSE(list->item(LibraryRow("beta"))->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(wizard->SelectedLibrary(), LibraryRow("alpha"));
    EXPECT_EQ(wizard->LibraryHeader().LibName.ToQString(), QStringLiteral("alpha"));
}

TEST_F(WizardTest, RefillAfterALibraryChangedShowsItAsItIsNow)
{
    const QString demo = AddDemo10();
    Open();
    ASSERT_EQ(int(wizard->LibraryHeader().ColorCount), 5);
    // The library editor saved demo10 again with eight tiles.
    LibrarySpec eight{QStringLiteral("demo10")};
    // Eight colours against the five loaded at first, so a header or picture kept from before the
    // refill would be noticed.
    eight.Colors = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000, 0xFF500000, 0xFF600000, 0xFF700000, 0xFF800000};
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("demo10"), eight);
    wizard->FillLibraryList();
    // The row and the folder are the same as before the refill. The wizard may not take that as a
    // sign that nothing changed: the header, the memo and the tile picture must all come from the
    // new files.
    EXPECT_EQ(wizard->SelectedLibrary(), 0);
    EXPECT_EQ(int(wizard->LibraryHeader().ColorCount), 8);
    EXPECT_TRUE(Find<QPlainTextEdit>(wizard.get(), "Memo1")->toPlainText().contains(QStringLiteral("Colors: 8")));
    EXPECT_EQ(Find<TPictureView>(wizard.get(), "Img_imglibpreview")->Picture().size(), QSize(160, 96));
    EXPECT_TRUE(SameFolder(wizard->LibraryHeader().Folder.ToQString(), demo));
}

TEST_F(WizardTest, LibraryWithoutPickerMapIsReportedAndChangesNothing)
{
    LibrarySpec good;
    good.Name = QStringLiteral("demo10");
    LibrarySpec broken;
    broken.Name = QStringLiteral("broken");
    // A tile width other than demo10's: if the wizard took over this library in part, the tile
    // size label compared at the end would change.
    broken.TileWidth = 20;
    broken.WithPickerMap = false;
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("good"), good);
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("broken"), broken);
    Open();
    const QString before = Find<QLabel>(wizard.get(), "Label_tilesize")->text();
    QListWidget* list = Libraries();
    // Created before the click, because the message box keeps the click from returning until it
    // has been answered.
    MessageCatcher messages;
    ClickRow(list, RowStartingWith(list, QStringLiteral("broken :")));
    ASSERT_FALSE(messages.texts.isEmpty());
    EXPECT_TRUE(messages.texts.first().contains(QLatin1String("pickermap.bmp"))) << messages.texts.first().toStdString();
    // The row was clicked, but the library whose data the wizard works with is still the previous
    // one.
    EXPECT_EQ(wizard->LibraryHeader().LibName.ToQString(), QStringLiteral("demo10"));
    EXPECT_EQ(Find<QLabel>(wizard.get(), "Label_tilesize")->text(), before);
}

// ------------------------------------------------------------------ patterns
class WizardPatternTest : public WizardTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first for the language. The patterns are written before a test
        // calls Open(), so the first fill already finds them beside the library.
        WizardTest::SetUp();
        folder = AddDemo10();
        // One record is changed step by step and written three times, so each file keeps the
        // earlier changes unless they are set back: default.pat has gap 2, fixed.pat gap 3 and
        // locked, nothumb.pat gap 1.5, unlocked again, with half the vertical step and no
        // thumbnail.
        TPatternRec p = DefaultPattern();
        p.DefaultGap = 2;
        WritePattern(folder + QStringLiteral("/default.pat"), p, true);
        p.DefaultGap = 3;
        p.GapEditable = 0;
        WritePattern(folder + QStringLiteral("/fixed.pat"), p, true);
        p.DefaultGap = 1.5f;
        p.GapEditable = 1;
        p.StepFactorY = 0.5f;
        WritePattern(folder + QStringLiteral("/nothumb.pat"), p, false);
    }
    // Exact match of the file name, -1 when it is not listed. Used instead of fixed rows so the
    // tests do not depend on the order of the files.
    int Row(const QString& name)
    {
        auto* list = Find<QListWidget>(wizard.get(), "lb_Patterns");
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == name)
                return i;
        return -1;
    }
    QString folder;
};

TEST_F(WizardPatternTest, LibraryChoiceListsPatternsAndChoosesDefaultPat)
{
    Open();
    auto* names = Find<QListWidget>(wizard.get(), "lb_Patterns");
    auto* paths = Find<QListWidget>(wizard.get(), "LB_patternfullname");
    ASSERT_EQ(names->count(), 3);
    EXPECT_FALSE(paths->isVisible());
    // The hidden list runs parallel to the visible one: row i there holds the full path of the
    // name in row i here. A change that sorts or filters one of them has to do the same to the
    // other.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(paths->item(i)->text(), folder + QLatin1Char('/') + names->item(i)->text());
    EXPECT_EQ(names->currentRow(), Row(QStringLiteral("default.pat")));
    // The pattern's default gap has to arrive in three places: the pattern record, the box the
    // user sees and the project's own gap size, from which the tile counts are computed.
    EXPECT_FLOAT_EQ(wizard->Project().Pattern.DefaultGap, 2.0f);
    auto* gap = Find<TNumberBox>(wizard.get(), "NumberBox_Gapsize");
    EXPECT_DOUBLE_EQ(gap->value(), 2.0);
    EXPECT_FLOAT_EQ(wizard->Project().GapSize, 2.0f);
    EXPECT_EQ(Find<TPictureView>(wizard.get(), "Img_patternov")->Picture().size(), QSize(30, 20));
}

TEST_F(WizardPatternTest, PatternWithoutEditableGapDisablesTheGapBox)
{
    Open();
    auto* gap = Find<TNumberBox>(wizard.get(), "NumberBox_Gapsize");
    ASSERT_TRUE(gap->isEnabled());
    ClickRow(Find<QListWidget>(wizard.get(), "lb_Patterns"), Row(QStringLiteral("fixed.pat")));
    EXPECT_FALSE(gap->isEnabled());
    EXPECT_DOUBLE_EQ(gap->value(), 3.0);
    EXPECT_EQ(wizard->Project().Pattern.GapEditable, 0);
    EXPECT_FLOAT_EQ(wizard->Project().GapSize, 3.0f);
    // 2000 / 13 is 153.8 and the fraction is dropped: only whole tiles count. The locked gap of
    // the pattern is used for the size just like one typed by the user.
    EXPECT_EQ(wizard->Project().Cols, 153) << "2000 / (10 + 3)";
    EXPECT_EQ(Find<QLabel>(wizard.get(), "Label_HCC")->text(), QStringLiteral("153"));

    ClickRow(Find<QListWidget>(wizard.get(), "lb_Patterns"), Row(QStringLiteral("default.pat")));
    // The lock belongs to the pattern, so choosing one with an editable gap gives the box back.
    EXPECT_TRUE(gap->isEnabled());
}

TEST_F(WizardPatternTest, MissingThumbnailIsReportedAndThePatternStillUsed)
{
    Open();
    auto* thumb = Find<TPictureView>(wizard.get(), "Img_patternov");
    // Kept to show that the old thumbnail stays in place when the new pattern has none.
    const QImage before = thumb->Picture();
    MessageCatcher messages;
    ClickRow(Find<QListWidget>(wizard.get(), "lb_Patterns"), Row(QStringLiteral("nothumb.pat")));
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("Miss pattern thumbview file")});
    EXPECT_EQ(thumb->Picture(), before);
    EXPECT_FLOAT_EQ(wizard->Project().Pattern.StepFactorY, 0.5f);
    // The vertical step is (10 + 1.5) x 0.5 = 5.75 mm, and 1600 / 5.75 = 278.3 gives 278 rows. The
    // pattern is thus in use although its picture is missing.
    EXPECT_EQ(wizard->Project().Rows, 278) << "1600 / ((10 + 1.5) x 0.5)";
}

TEST_F(WizardTest, FolderWithoutDefaultPatKeepsGapBoxAndUsesTheDefaultPattern)
{
    const QString folder = AddDemo10();
    TPatternRec p = DefaultPattern();
    // Three different values tell where the pattern came from: 2 is in the file, 7 is put into the
    // project below and 1 is the default pattern's. Only the last may remain.
    p.StepFactorX = 2;
    WritePattern(folder + QStringLiteral("/Default.pat"), p, true);
    // Not filled yet, so the factor and the gap below are in place before the library is chosen.
    Open(false);
    wizard->Project().Pattern.StepFactorX = 7;
    wizard->SetGapSizeValue(4);
    wizard->FillLibraryList();
    wizard->SelectDefaultTileLib();
    wizard->LibrarySelectionChanged();
    auto* names = Find<QListWidget>(wizard.get(), "lb_Patterns");
    // The file is listed, but its capital D keeps it from being taken as default.pat, so no row is
    // selected.
    EXPECT_EQ(names->count(), 1);
    EXPECT_TRUE(names->selectedItems().isEmpty());
    EXPECT_FLOAT_EQ(wizard->Project().Pattern.StepFactorX, 1.0f);
    EXPECT_DOUBLE_EQ(wizard->GapSizeValue(), 4.0);
}

// ------------------------------------------------------------------ sizes
TEST_F(WizardTest, SizeFiguresOfTheDefaultSettings)
{
    AddDemo10();
    Open(false);
    // Set before the library is chosen. The folder has no pattern file, so no default gap replaces
    // it.
    wizard->SetGapSizeValue(1);
    wizard->FillLibraryList();
    wizard->SelectDefaultTileLib();
    wizard->LibrarySelectionChanged();
    // From a 2000 x 1600 mm canvas and a step of 10 + 1 = 11 mm: 2000 / 11 gives 181 columns and
    // 1600 / 11 gives 145 rows. Back in millimetres that is 181 x 11 = 1991 and 145 x 11 = 1595,
    // and 181 x 145 = 26245 tiles.
    const std::pair<const char*, const char*> expected[] = {
        {"Label_tilesize", "10.00 x10.00mm"}, {"Label_sizeunit", "mm"},       {"Label_sizeunit2", "mm"},
        {"Label_HCC", "181"},                 {"Label_VCC", "145"},           {"Label_finalwd", "1991.00 mm"},
        {"Label_finalht", "1595.00 mm"},      {"Label_Totalcount", "26245"},
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(Find<QLabel>(wizard.get(), name)->text(), QLatin1String(text)) << name;
    EXPECT_EQ(Find<QLabel>(wizard.get(), "Label_caution")->text(),
              QStringLiteral("Caution: Adjust your mosaic size carefully, make sure Horizontal Tile Count and "
                             "Vertical Tile Count < 250."));
}

TEST_F(WizardTest, EditingASizeBoxRecomputesOnceAndResetsTheCrop)
{
    AddDemo10();
    Open();
    wizard->LoadSamplePicture(1);
    QSignalSpy recomputed(wizard.get(), &TFAllSteps::sizeSettingsRecomputed);
    auto* width = Find<TNumberBox>(wizard.get(), "NumberBox_Mosaicwidth");
    TypeValue(width, QStringLiteral("1100"));
    // Four digits and Return were typed, yet the sizes were computed once, on the commit and not
    // per key. 1100 / 11 then gives exactly 100 columns.
    EXPECT_EQ(recomputed.count(), 1);
    EXPECT_EQ(wizard->Project().Cols, 100);
    EXPECT_EQ(Find<QLabel>(wizard.get(), "Label_HCC")->text(), QStringLiteral("100"));

    // The crop takes the new proportions, centred, 90 % in its limiting direction.
    const QRectF crop = wizard->CropRect();
    // The crop rectangle is in view units while the crop picture is measured in pixels, so its
    // size is divided by the display scale before the two are compared.
    const QSizeF view(wizard->CropViewPicture().width() / WindowState::Of(session).DisplayScale, wizard->CropViewPicture().height() / WindowState::Of(session).DisplayScale);
    EXPECT_NEAR(crop.width() / crop.height(), wizard->Project().RealWidth / wizard->Project().RealHeight, 1e-3);
    EXPECT_NEAR(crop.center().x(), view.width() / 2, 1e-3);
    EXPECT_NEAR(crop.center().y(), view.height() / 2, 1e-3);
    // Which side is the limiting one depends on the proportions of picture and mosaic, so either
    // may be the one at 90 %; the ratio checked above fixes the other.
    EXPECT_TRUE(std::abs(crop.width() - 0.9 * view.width()) < 1e-3 ||
                std::abs(crop.height() - 0.9 * view.height()) < 1e-3);

    // Writing the boxes from a project starts no recomputation.
    recomputed.clear();
    // A copy: changing its width must not touch the wizard's own project.
    TMosaicProject p = wizard->Project();
    p.Width = 500;
    wizard->ShowSizeInfo(p, wizard->LibraryHeader());
    EXPECT_EQ(recomputed.count(), 0);
    EXPECT_DOUBLE_EQ(width->value(), 500.0);
    // The box shows 500, but the project keeps the 100 columns of the 1100 mm width. Had writing
    // the box counted as an edit, there would be 500 / 11 = 45.
    EXPECT_EQ(wizard->Project().Cols, 100);
}

// ------------------------------------------------------------------ source picture
class WizardPictureTest : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        // Without a pattern file in the folder, the gap and the default pattern stay as the wizard
        // starts with them.
        AddDemo10();
    }
    TCropSelection* Selection() { return Find<TCropSelection>(wizard.get(), "Selection1"); }
    TPictureView* Preview() { return Find<TPictureView>(wizard.get(), "Image_maincropPV"); }
    // A point of the crop view (parent units) in the frame's own coordinates.
    QPoint Local(QPointF p) { return (p - QPointF(Selection()->geometry().topLeft())).toPoint(); }
    // Presses on the frame and drags in crop-view units. The frame holds the
    // mouse while dragged and moves under the pointer, so each point is
    // mapped into its coordinates at the moment of the event.
    void Drag(QPointF from, QPointF to)
    {
        QTest::mousePress(Selection(), Qt::LeftButton, {}, Local(from));
        // The drag is made in two moves. The frame has already moved when the second point is
        // mapped, so an error in adding up the steps would show in the final rectangle.
        QTest::mouseMove(Selection(), Local((from + to) / 2));
        QTest::mouseMove(Selection(), Local(to));
        QTest::mouseRelease(Selection(), Qt::LeftButton, {}, Local(to));
    }
    // What the preview shows at the given slider positions.
    QImage Adjusted(double br, double co, double sa, double ex)
    {
        QImage out;
        // Starts from the crop before adjustment, as the wizard does, and turns slider percentages
        // into factors: the positions 20, 0, 100, 0 become 0.2, 0, 1 and 0. A saturation of 100 is
        // the position Reset goes back to.
        AdjustPicture(wizard->CropPreviewPicture(), out, false, float(br * 0.01), float(co * 0.01), float(sa * 0.01),
                      float(ex * 0.01));
        return out;
    }
};

TEST_F(WizardPictureTest, SamplePicturesAreBuiltIn)
{
    Open();
    for (int n = 1; n <= 4; ++n) {
        // Emptied before each load, so a sample that fails to load cannot pass on the picture of
        // the one before.
        ws.SourcePicture = QImage();
        wizard->LoadSamplePicture(n);
        EXPECT_FALSE(ws.SourcePicture.isNull()) << n;
    }
    const QImage last = ws.SourcePicture;
    // There are four samples; a number beyond them is ignored and the current picture stays.
    wizard->LoadSamplePicture(5);
    EXPECT_EQ(ws.SourcePicture, last);
}

TEST_F(WizardPictureTest, PictureFileFillsTheCropViewAndBadFilesChangeNothing)
{
    Open();
    const QString good = folders.Path(QStringLiteral("wide.png"));
    // Four times as wide as high, so the width of the crop panel is the limit and the height of
    // the view is a quarter of it.
    solidImage(1000, 250, 0xFF2080C0).save(good);
    QString error;
    ASSERT_TRUE(wizard->LoadSourcePictureFile(good, &error)) << error.toStdString();
    EXPECT_EQ(ws.SourcePicture.size(), QSize(1000, 250));
    // The crop view is the picture fitted into the crop panel, shown one view unit per pixel.
    auto* panel = Find<QWidget>(wizard.get(), "Panel_Cropper");
    EXPECT_EQ(wizard->CropViewPicture().width(), panel->width());
    EXPECT_EQ(wizard->CropViewPicture().height(), panel->width() / 4);
    EXPECT_EQ(Find<TPictureView>(wizard.get(), "Img_maincrop")->size(), wizard->CropViewPicture().size());
    // The view has the ratio 4, the mosaic 1991 / 1595 = 1.25. The frame therefore meets the top
    // and bottom limits first, and 90 % applies to its height.
    const QRectF crop = wizard->CropRect();
    EXPECT_NEAR(crop.height(), 0.9 * wizard->CropViewPicture().height(), 1e-3) << "the 1991 x 1595 crop is height-limited";

    const QString broken = folders.Path(QStringLiteral("broken.jpg"));
    writeAll(broken, QByteArray("not a picture"));
    EXPECT_FALSE(wizard->LoadSourcePictureFile(broken, &error));
    EXPECT_TRUE(error.contains(broken)) << error.toStdString();
    // A missing file is no error for this call: it returns true and leaves the picture alone.
    // OpenSourcePicture below is the one that reports it.
    EXPECT_TRUE(wizard->LoadSourcePictureFile(folders.Path(QStringLiteral("missing.png")), &error));
    EXPECT_EQ(ws.SourcePicture.size(), QSize(1000, 250));
    EXPECT_EQ(wizard->CropRect(), crop);
}

// The picture a running operation may read does not change under it: a
// sample asked for meanwhile comes once the operation has ended, a picture
// file is refused with a message.
TEST_F(WizardPictureTest, WhileAnOperationRunsThePictureStays)
{
    Open();
    const QString file = folders.Path(QStringLiteral("photo.png"));
    solidImage(400, 300, 0xFFC04020).save(file);
    // Started but not settled, so the session counts as busy for the calls that follow.
    ASSERT_TRUE(session.StartLoadLibrary(wizard->SelectedLibrary()));
    QString error;
    // A file is turned down at once and has to be opened again by the user; the request is not
    // kept for later, as the sample's is.
    EXPECT_FALSE(wizard->LoadSourcePictureFile(file, &error));
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
    wizard->LoadSamplePicture(2);
    // The sample has been asked for but not taken, neither into the workspace nor into the crop
    // view, while the operation may still read the old picture.
    EXPECT_TRUE(ws.SourcePicture.isNull());
    EXPECT_TRUE(wizard->CropViewPicture().isNull());

    ASSERT_TRUE(Settle(session));
    // Settling lets the waiting sample through. The resource is converted first because two
    // QImages of different formats do not compare equal even with the same pixels. The photo
    // refused above has not come back.
    EXPECT_EQ(ws.SourcePicture, QImage(QStringLiteral(":/pngimage_2")).convertToFormat(QImage::Format_ARGB32));
    EXPECT_FALSE(wizard->CropViewPicture().isNull());
    EXPECT_FALSE(wizard->CropPreviewPicture().isNull());
}

TEST_F(WizardPictureTest, OpeningAPictureByNameShowsItsPreviewOrReportsTheFile)
{
    Open();
    const QString good = folders.Path(QStringLiteral("photo.png"));
    solidImage(400, 300, 0xFFC04020).save(good);
    const QString broken = folders.Path(QStringLiteral("broken.jpg"));
    writeAll(broken, QByteArray("not a picture"));
    const QString missing = folders.Path(QStringLiteral("missing.png"));

    ASSERT_TRUE(wizard->OpenSourcePicture(good));
    EXPECT_EQ(ws.SourcePicture.size(), QSize(400, 300));
    // The picture has a single colour, so the middle pixel shows which picture is in the preview
    // whatever part the crop takes.
    EXPECT_EQ(wizard->CropPreviewPicture().pixel(wizard->CropPreviewPicture().width() / 2, wizard->CropPreviewPicture().height() / 2),
              0xFFC04020u)
        << "the preview shows the opened picture";

    // A file that is missing or no picture is named in one message; the open picture stays.
    for (const QString& bad : {broken, missing}) {
        // Made anew for each file, so the count of one message is that file's own.
        MessageCatcher catcher;
        EXPECT_FALSE(wizard->OpenSourcePicture(bad)) << bad.toStdString();
        ASSERT_EQ(catcher.texts.size(), 1) << bad.toStdString();
        EXPECT_TRUE(catcher.texts.first().contains(bad)) << catcher.texts.first().toStdString();
        EXPECT_EQ(ws.SourcePicture.size(), QSize(400, 300));
    }
}

// The frame's coordinates are nothing the user reads: the title stays the wizard's own.
TEST_F(WizardPictureTest, TheTitleStaysWithoutNumbersWhileTheFrameMoves)
{
    Open();
    wizard->LoadSamplePicture(2);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Create New Mosaic Project"));
    Selection()->setCropRect(QRectF(40, 30, 200, 100));
    QTest::mouseMove(Selection(), Local(QPointF(140, 80)));
    Drag(QPointF(140, 80), QPointF(150, 85));
    // The first drag moved the frame to (50, 35), which puts its bottom-right corner at (250,
    // 135). This drag therefore starts on the corner and resizes instead of moving.
    Drag(QPointF(250, 135), QPointF(290, 135));
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Create New Mosaic Project"));
    EXPECT_FALSE(wizard->windowTitle().contains(QRegularExpression(QStringLiteral("[0-9]"))));
}

TEST_F(WizardPictureTest, DraggingMovesAndResizesTheFrameInsideTheViewWithItsProportions)
{
    Open();
    wizard->LoadSamplePicture(2);
    Selection()->setCropRect(QRectF(40, 30, 200, 100));
    const QImage before = Preview()->Picture();

    // The pointer goes 10 to the right and 5 down from inside the frame, so the corner moves from
    // (40, 30) to (50, 35) and the size stays.
    Drag(QPointF(140, 80), QPointF(150, 85));
    EXPECT_EQ(wizard->CropRect(), QRectF(50, 35, 200, 100));
    EXPECT_NE(Preview()->Picture(), before) << "the preview follows the frame";

    // Resizing by the bottom-right grip keeps the ratio 2:1.
    Drag(QPointF(250, 135), QPointF(290, 135));
    // The pointer moved 40 sideways and not at all down, yet the height grew from 100 to 120: the
    // width sets the size and the height follows at half of it.
    EXPECT_EQ(wizard->CropRect(), QRectF(50, 35, 240, 120));

    // Dragging far out stops at the edges of the crop view.
    Drag(QPointF(100, 100), QPointF(-400, -400));
    // The move stops at the corner without changing the size, so the frame is now 240 x 120 with
    // its grip at (240, 120), where the next drag begins.
    EXPECT_EQ(wizard->CropRect().topLeft(), QPointF(0, 0));
    const QSize view = Find<TPictureView>(wizard.get(), "Img_maincrop")->size();
    Drag(QPointF(240, 120), QPointF(240 + 4000, 120 + 4000));
    // Pulled 4000 units out, the frame must stop where the first edge is reached. Cutting each
    // side on its own would keep it inside too but lose the 2:1 ratio checked below.
    EXPECT_LE(wizard->CropRect().right(), view.width());
    EXPECT_LE(wizard->CropRect().bottom(), view.height());
    EXPECT_DOUBLE_EQ(wizard->CropRect().width() / wizard->CropRect().height(), 2.0);

    // The preview is the frame's part of the source picture, at most 320 x 320.
    EXPECT_EQ(wizard->CropPreviewPicture().size(), QSize(320, 160));
}

// The keyboard moves and resizes the frame as a drag does: arrows one unit,
// Shift ten, Ctrl resizing with the proportions kept and the top-left corner
// staying; the crop Make Mosaic takes and the preview follow.
TEST_F(WizardPictureTest, KeysMoveAndResizeTheFrameAndTheCropMadeFollows)
{
    Open();
    wizard->LoadSamplePicture(2);
    Selection()->setCropRect(QRectF(40, 30, 200, 100));
    EXPECT_EQ(Selection()->focusPolicy(), Qt::StrongFocus);
    Selection()->setFocus(Qt::TabFocusReason);
    const QSizeF view = QSizeF(Find<TPictureView>(wizard.get(), "Img_maincrop")->size());
    // Source pixels per view unit. A view unit is Scale() pixels of the crop picture, and each of
    // those stands for source width / crop picture width. With a source of 1000 pixels, a crop
    // picture of 500 and scale 1 it is 2, so a left edge at 41 lies at source pixel 82.
    const double toSource = double(ws.SourcePicture.width()) / wizard->CropViewPicture().width() *
                            WindowState::Of(session).Scale();
    struct Step {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        QRectF After;
    };
    // Each line starts from the result of the one before. With Ctrl the step counts in the width
    // whichever arrow is pressed: Ctrl+Shift+Down takes 201 to 211 and the height follows from
    // 100.5 to 105.5. The last line brings the frame back to 200 x 100.
    const Step steps[] = {
        {Qt::Key_Right, {}, QRectF(41, 30, 200, 100)},
        {Qt::Key_Down, Qt::ShiftModifier, QRectF(41, 40, 200, 100)},
        {Qt::Key_Left, Qt::ShiftModifier, QRectF(31, 40, 200, 100)},
        {Qt::Key_Up, {}, QRectF(31, 39, 200, 100)},
        {Qt::Key_Right, Qt::ControlModifier, QRectF(31, 39, 201, 100.5)},
        {Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, QRectF(31, 39, 211, 105.5)},
        {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, QRectF(31, 39, 201, 100.5)},
        {Qt::Key_Up, Qt::ControlModifier, QRectF(31, 39, 200, 100)},
    };
    QSignalSpy changed(Selection(), &TCropSelection::changed);
    for (const Step& step : steps) {
        const QImage before = Preview()->Picture();
        QTest::keyClick(Selection(), step.Key, step.Modifiers);
        EXPECT_EQ(wizard->CropRect(), step.After) << step.Key << " " << int(step.Modifiers);
        // The view rectangle is what the user sees; this is the part of the source picture the
        // mosaic is made from. Both must follow each key.
        const QRectF crop = wizard->CropSourceRect();
        EXPECT_NEAR(crop.left(), step.After.left() * toSource, 1e-3);
        EXPECT_NEAR(crop.width(), step.After.width() * toSource, 1e-3);
        EXPECT_NEAR(crop.height(), step.After.height() * toSource, 1e-3);
        EXPECT_NE(Preview()->Picture(), before) << "the preview follows the frame";
    }
    // One signal per key: eight steps, eight changes. A second signal for the same key would
    // refresh the preview twice.
    EXPECT_EQ(changed.count(), int(std::size(steps)));

    // At the edges the frame stops, and a key that changes nothing tells nothing.
    Selection()->setCropRect(QRectF(0, 0, 100, 50));
    // Cleared after the frame was placed, so only the keys that follow are counted.
    changed.clear();
    QTest::keyClick(Selection(), Qt::Key_Left);
    QTest::keyClick(Selection(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(wizard->CropRect(), QRectF(0, 0, 100, 50));
    EXPECT_EQ(changed.count(), 0);
    // 200 steps of 10 units ask for 2000 more in width, wider than the view, so the growth has to
    // stop at an edge.
    for (int i = 0; i < 200; ++i)
        QTest::keyClick(Selection(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_LE(wizard->CropRect().right(), view.width() + 1e-3);
    EXPECT_LE(wizard->CropRect().bottom(), view.height() + 1e-3);
    EXPECT_DOUBLE_EQ(wizard->CropRect().width() / wizard->CropRect().height(), 2.0);
    for (int i = 0; i < 200; ++i)
        QTest::keyClick(Selection(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    // At 2:1 the height is the shorter side and reaches the least size first; the width then stops
    // at twice that, so the ratio survives the limit.
    EXPECT_GE(wizard->CropRect().height(), TCropSelection::kMinSide);
    EXPECT_DOUBLE_EQ(wizard->CropRect().width() / wizard->CropRect().height(), 2.0);
    for (int i = 0; i < 200; ++i)
        QTest::keyClick(Selection(), Qt::Key_Down, Qt::ShiftModifier);
    // The frame ends exactly at the lower edge although the room left is hardly a multiple of ten:
    // the last step is shortened and not refused.
    EXPECT_NEAR(wizard->CropRect().bottom(), view.height(), 1e-3);
}

// The library's tiles beside the list: the picture takes the focus in its
// box's place, shows it, and the arrow and page keys scroll the box.
TEST_F(WizardTest, TheLibrarysTilesTakeTheFocusAndTheKeysScrollThem)
{
    AddDemo10();
    Open();
    auto* box = Find<QScrollArea>(wizard.get(), "VertScrollBox_libpreview");
    auto* tiles = Find<TPictureView>(wizard.get(), "Img_imglibpreview");
    auto* steps = wizard->findChild<QTabWidget*>();
    ASSERT_NE(steps, nullptr);
    // Finds the page by asking which one contains the box, so the test does not depend on the
    // order of the tabs. A control on a hidden page cannot take the focus.
    for (int i = 0; i < steps->count(); ++i)
        if (steps->widget(i)->isAncestorOf(box))
            steps->setCurrentIndex(i);
    tiles->SetPicture(solidImage(160, 2000, 0xFF3060A0)); // a library of many tiles
    // Lets the scroll area take in the new picture size; before that its scroll bar may still have
    // the range of the small picture.
    QApplication::processEvents();
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(tiles->focusPolicy(), Qt::StrongFocus);
    // Keyboard focus is only given in the active window, so hasFocus() below depends on this wait.
    wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    tiles->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tiles->hasFocus());
    EXPECT_TRUE(tiles->FocusFrameShown());
    ASSERT_GT(box->verticalScrollBar()->maximum(), 0);
    // Page Down goes down by a page, then Up takes back a line and Page Up stops at the top, so
    // the value ends at 0 and not below it.
    QTest::keyClick(tiles, Qt::Key_PageDown);
    EXPECT_GT(box->verticalScrollBar()->value(), 0);
    QTest::keyClick(tiles, Qt::Key_Up);
    QTest::keyClick(tiles, Qt::Key_PageUp);
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
}

TEST_F(WizardPictureTest, WithoutPictureMovingTheFrameChangesNothingInThePreview)
{
    Open();
    ASSERT_TRUE(ws.SourcePicture.isNull());
    Selection()->setCropRect(QRectF(10, 10, 100, 50));
    const QImage before = Preview()->Picture();
    // The frame can be dragged with no picture open. The crop has nothing to be cut from, so the
    // preview stays as it was and no crop picture is made.
    Drag(QPointF(50, 30), QPointF(70, 40));
    EXPECT_EQ(Preview()->Picture(), before);
    EXPECT_TRUE(wizard->CropPreviewPicture().isNull());
}

TEST_F(WizardPictureTest, SlidersAdjustThePreviewAtMostEvery50msAndResetUpdatesOnceAfterTheWait)
{
    Open();
    wizard->LoadSamplePicture(3);
    auto* br = Find<TTrackBar>(wizard.get(), "TrackBar_br");
    auto* sa = Find<TTrackBar>(wizard.get(), "TrackBar_sa");
    // Loading the sample has just refreshed the preview. Waiting out the interval lets the first
    // slider change below go through at once.
    QTest::qWait(TFAllSteps::kPreviewThrottleMs + 10);
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    br->setRealValue(20);
    EXPECT_EQ(Preview()->Picture(), Adjusted(20, 0, 100, 0));
    sa->setRealValue(150);
    // Within 50 ms of the last update the change is dropped (a slow machine may have passed them already).
    if (sinceUpdate.elapsed() < TFAllSteps::kPreviewThrottleMs) {
        // The picture still shows saturation 100: the move to 150 came too early and was not
        // drawn.
        EXPECT_EQ(Preview()->Picture(), Adjusted(20, 0, 100, 0));
    }
    QTest::qWait(TFAllSteps::kPreviewThrottleMs + 10);
    // After the wait a change is drawn again, with the current position of both sliders, so the
    // brightness of 20 set earlier is still in it.
    sa->setRealValue(160);
    EXPECT_EQ(Preview()->Picture(), Adjusted(20, 0, 160, 0));

    QTest::qWait(TFAllSteps::kPreviewThrottleMs + 10);
    QElapsedTimer clock;
    clock.start();
    // The click itself waits before it refreshes, which the clock around it measures. Four sliders
    // go back at once; without the wait their changes would fall inside the interval and the last
    // state might not be drawn.
    QTest::mouseClick(Find<QPushButton>(wizard.get(), "Button_resetrgb"), Qt::LeftButton);
    EXPECT_GE(clock.elapsed(), TFAllSteps::kResetWaitMs);
    EXPECT_EQ(br->realValue(), 0);
    EXPECT_EQ(Find<TTrackBar>(wizard.get(), "TrackBar_co")->realValue(), 0);
    EXPECT_EQ(sa->realValue(), 100);
    EXPECT_EQ(Find<TTrackBar>(wizard.get(), "TrackBar_ex")->realValue(), 0);
    EXPECT_EQ(Preview()->Picture(), Adjusted(0, 0, 100, 0));
}

// ------------------------------------------------------------------ make mosaic
class WizardMakeMosaicTest : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        AddDemo10();
    }
    // A small mosaic: 200 x 160 mm with 10 mm tiles and a 1 mm gap.
    void SmallSizes()
    {
        // With a step of 11 mm this gives 200 / 11 = 18 columns and 160 / 11 = 14 rows, 252 tiles
        // in all, which keeps the runs short.
        TypeValue(Find<TNumberBox>(wizard.get(), "NumberBox_Mosaicwidth"), QStringLiteral("200"));
        TypeValue(Find<TNumberBox>(wizard.get(), "NumberBox_mosaicheight"), QStringLiteral("160"));
    }
    // Presses Make Mosaic where it must be refused: no mosaic is made and the
    // button comes back. Returns the messages shown.
    QStringList PressMakeMosaicExpectingNoMosaic()
    {
        auto* button = Find<QPushButton>(wizard.get(), "Button_MakeMosaic");
        int made = 0;
        // The connection is kept so it can be cut before returning: the handler writes to a local
        // counter, and a later mosaic in the same test would write to it after it is gone.
        const auto counting =
            QObject::connect(wizard.get(), &TFAllSteps::mosaicMade, [&](const MakeMosaicResult&) { ++made; });
        MessageCatcher messages;
        ShowTabOf(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Covers both ways of being refused: turned down on the click, or started and then ended
        // by the session with an error.
        Settle(session);
        QObject::disconnect(counting);
        EXPECT_EQ(made, 0);
        // Holds only while no mosaic has been made in the test, so this helper has to be used
        // before the first successful run.
        EXPECT_EQ(ws.RenderState->MosaicReady, 0);
        EXPECT_TRUE(button->isEnabled());
        return messages.texts;
    }
};

TEST_F(WizardMakeMosaicTest, ReportsEveryStepAndLeavesTheMosaicReady)
{
    Open();
    wizard->LoadSamplePicture(4);
    SmallSizes();
    auto* bar = Find<QProgressBar>(wizard.get(), "ProgressBar1");
    auto* button = Find<QPushButton>(wizard.get(), "Button_MakeMosaic");
    QList<int> values;
    bool buttonEnabledDuringRun = false;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
        values << v;
        // Remembers whether the button was usable at any step before the last. The step at 100 is
        // left out because the button may come back around then.
        buttonEnabledDuringRun |= button->isEnabled() && v < 100;
    });
    int made = 0;
    QObject::connect(wizard.get(), &TFAllSteps::mosaicMade, [&](const MakeMosaicResult&) {
        ++made;
        EXPECT_EQ(bar->value(), 100) << "the result arrives after the last step";
    });
    QSignalSpy busy(&session, &Session::busyChanged);

    ShowTabOf(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(Settle(session));

    // The exact steps in order. The bar signals only real changes of its value, so a repeated step
    // would not show here, but a step left out or one going backwards would.
    EXPECT_EQ(values, (QList<int>{0, 20, 25, 30, 40, 80, 100}));
    EXPECT_EQ(Find<QLabel>(wizard.get(), "Label_progress")->text(), QStringLiteral("Mosaic done, finalizing"));
    EXPECT_EQ(ws.RenderState->MosaicReady, 1);
    EXPECT_TRUE(session.ReadyToPaint());
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(buttonEnabledDuringRun);
    EXPECT_TRUE(button->isEnabled());
    // One signal for the start and one for the end. A third would mean that the session became
    // free in between and the controls could be used for a moment.
    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());

    // The current project is the wizard's, with the sizes of the boxes.
    EXPECT_EQ(ws.CurrentProject().Cols, 18);
    EXPECT_EQ(ws.CurrentProject().Rows, 14);
    // Eight picture pixels for each tile in both directions: 18 x 8 = 144 by 14 x 8 = 112.
    EXPECT_EQ(ws.MosaicPicture.size(), QSize(18 * 8, 14 * 8));
    EXPECT_EQ(std::memcmp(&ws.CurrentProject().Pattern, &wizard->Project().Pattern, sizeof(TPatternRec)), 0);
}

// The question before a mosaic is replaced may be answered later (after a
// save it led to): Make Mosaic starts then, not before, and not at all
// without an answer or once the wizard is gone.
TEST_F(WizardMakeMosaicTest, MakeMosaicStartsWhenTheReplaceQuestionLetsItProceed)
{
    Open();
    wizard->LoadSamplePicture(4);
    SmallSizes();
    int asked = 0;
    std::function<void()> proceed;
    // Stands in for the question and only stores the continuation, as if the answer were still to
    // come. Calling it later is the answer to go on; never calling it is a refusal.
    wizard->ConfirmReplaceMosaic = [&](std::function<void()> go) {
        ++asked;
        proceed = std::move(go);
    };
    int made = 0;
    QObject::connect(wizard.get(), &TFAllSteps::mosaicMade, [&](const MakeMosaicResult&) { ++made; });
    auto* button = Find<QPushButton>(wizard.get(), "Button_MakeMosaic");
    ShowTabOf(button);

    QTest::mouseClick(button, Qt::LeftButton);
    Settle(session);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(made, 0) << "no answer yet";
    // The click has returned and the session has settled, and still nothing was made: the wizard
    // must not start on its own while the question is open.
    EXPECT_EQ(ws.RenderState->MosaicReady, 0);
    ASSERT_TRUE(proceed);
    proceed();
    // The run begins inside the call itself, so the session is busy as soon as it returns.
    EXPECT_TRUE(session.IsBusy());
    EXPECT_TRUE(Settle(session));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(ws.RenderState->MosaicReady, 1);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(asked, 2);
    // The continuation is still held here when the wizard is destroyed. Calling it must find that
    // out and do nothing; one that relied on the bare pointer would use a dead object.
    wizard.reset();
    proceed();
    EXPECT_FALSE(session.IsBusy());
    EXPECT_EQ(made, 1);
}

TEST_F(WizardMakeMosaicTest, RefusedRunIsReportedAndTheButtonComesBack)
{
    Open();
    ASSERT_TRUE(ws.SourcePicture.isNull());
    const QStringList messages = PressMakeMosaicExpectingNoMosaic();
    // One message for one refusal, and it has to name what is missing so the user knows what to
    // do.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QLatin1String("source picture"))) << messages.first().toStdString();
}

TEST_F(WizardMakeMosaicTest, AfterARefillWithoutTheChosenLibraryNothingIsMade)
{
    const QString gone = folders.AddLibrary(folders.UserRoot(), QStringLiteral("u"), {QStringLiteral("user")});
    Open();
    wizard->LoadSamplePicture(4);
    SmallSizes();
    QListWidget* list = Libraries();
    ClickRow(list, RowStartingWith(list, QStringLiteral("user :")));
    // The folder goes first and the refill follows, so the wizard learns that its chosen library
    // no longer exists.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    wizard->FillLibraryList();
    // demo10 is still in the list and loaded, but the wizard does not fall back to it. Make Mosaic
    // has no chosen library and says so.
    ASSERT_EQ(wizard->SelectedLibrary(), -1);

    const QStringList messages = PressMakeMosaicExpectingNoMosaic();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QLatin1String("No tile library"))) << messages.first().toStdString();
}

// ------------------------------------------------------------------ matching choices
namespace {
QStringList ItemTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}
} // namespace

TEST_F(WizardTest, MatchingGroupOffersTheChoicesInTheUsersWords)
{
    Open(false);
    auto* group = Find<QGroupBox>(wizard.get(), "GroupBox_matching");
    auto* distance = Find<QComboBox>(wizard.get(), "ComboBox_distance");
    auto* diffusion = Find<QComboBox>(wizard.get(), "ComboBox_diffusion");
    auto* budget = Find<QSpinBox>(wizard.get(), "SpinBox_maxcolors");
    auto* serpentine = Find<QCheckBox>(wizard.get(), "CheckBox_serpentine");
    EXPECT_EQ(group->title(), QStringLiteral("Matching"));
    EXPECT_EQ(ItemTexts(distance), (QStringList{"RGB", "Oklab", QStringLiteral("CIE \u0394E 2000")}));
    EXPECT_EQ(ItemTexts(diffusion),
              (QStringList{QStringLiteral("Floyd\u2013Steinberg"), "None", QStringLiteral("Jarvis\u2013Judice\u2013Ninke"),
                           "Sierra", "Atkinson"}));
    // Every choice says what it does, and the box shows the tip of its choice.
    for (QComboBox* box : {distance, diffusion}) {
        QStringList tips;
        for (int i = 0; i < box->count(); ++i)
            tips << box->itemData(i, Qt::ToolTipRole).toString();
        // Counts the tips of at least 20 characters, so an empty or one-word tip makes the count
        // fall short of the number of choices.
        EXPECT_EQ(tips.filter(QRegularExpression(QStringLiteral(".{20,}"))).size(), box->count())
            << tips.join(" | ").toStdString();
        // A set drops duplicates, so equal sizes mean that no two choices share a tip.
        EXPECT_EQ(QSet<QString>(tips.begin(), tips.end()).size(), box->count());
        box->setCurrentIndex(box->count() - 1);
        EXPECT_EQ(box->toolTip(), tips.last());
        // Puts the box back to its first entry, because the defaults are checked after this loop.
        box->setCurrentIndex(0);
    }
    EXPECT_FALSE(budget->toolTip().isEmpty());
    EXPECT_FALSE(serpentine->toolTip().isEmpty());
    // The defaults are the original matching; a budget of 0 reads "none".
    EXPECT_TRUE(wizard->MatchingValue().IsDefault());
    EXPECT_EQ(budget->text(), QStringLiteral("none"));

    // On the Pattern and Size page, clear of its controls, and wide enough
    // for its own.
    ShowTabOf(group);
    QWidget* page = group->parentWidget();
    EXPECT_EQ(page->objectName(), QStringLiteral("TabItem_patternsize"));
    EXPECT_TRUE(page->rect().contains(group->geometry()));
    for (const char* other : {"GroupBox_pattern", "GroupBox_size", "Label_caution"})
        EXPECT_FALSE(group->geometry().intersects(Find<QWidget>(page, other)->geometry())) << other;
    // Only direct children, since their geometry is in the group's own coordinates. Each must lie
    // inside the group and be at least as large as its least size hint, so no text is cut off.
    for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(group->rect().contains(w->geometry())) << w->objectName().toStdString();
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
    }
}

TEST_F(WizardTest, ShownMatchingSettingsAreReadBack)
{
    Open(false);
    MatchSettings a;
    a.Distance = ColourDistance::Oklab;
    // The four settings and the plain defaults are shown one after the other in the same wizard,
    // so a value left over from the one before would show. c and d set the diffusion space and
    // strength, which have to come back unchanged as well.
    a.Dither = Diffusion::Atkinson;
    a.Serpentine = true;
    a.MaxColors = 12;
    MatchSettings b;
    b.Distance = ColourDistance::Ciede2000;
    b.Dither = Diffusion::None;
    MatchSettings c;
    c.DiffuseIn = DiffusionSpace::Linear;
    c.Strength = 80;
    MatchSettings d;
    d.DiffuseIn = DiffusionSpace::Lab;
    for (const MatchSettings& m : {a, b, c, d, MatchSettings()}) {
        wizard->ShowMatchSettings(m);
        EXPECT_TRUE(wizard->MatchingValue() == m) << DistanceName(m.Distance).toStdString();
    }

    // "Recommended" sets the named choice and keeps the budget.
    wizard->ShowMatchSettings(a);
    QTest::mouseClick(Find<QPushButton>(wizard.get(), "Button_recommended"), Qt::LeftButton);
    // The expected value starts from what was shown and gets the preset applied to it, so whatever
    // the preset does not set, such as the budget of 12, must be kept by the button too.
    MatchSettings recommended = a;
    ASSERT_TRUE(ApplyMatchingPreset(QStringLiteral("recommended"), recommended));
    EXPECT_TRUE(wizard->MatchingValue() == recommended);
    EXPECT_EQ(wizard->MatchingValue().MaxColors, 12);
    EXPECT_EQ(MatchingPresetOf(wizard->MatchingValue()), QStringLiteral("recommended"));
}

TEST_F(WizardMakeMosaicTest, MatchingChoicesReachTheMadeMosaic)
{
    Open();
    wizard->LoadSamplePicture(4);
    SmallSizes();
    auto* distance = Find<QComboBox>(wizard.get(), "ComboBox_distance");
    auto* diffusion = Find<QComboBox>(wizard.get(), "ComboBox_diffusion");
    auto* budget = Find<QSpinBox>(wizard.get(), "SpinBox_maxcolors");
    ShowTabOf(distance);
    // Chosen by text, so the test does not depend on the order of the entries. Set directly
    // instead of clicked, the box still sends its change to the wizard.
    distance->setCurrentIndex(distance->findText(QStringLiteral("CIE \u0394E 2000")));
    diffusion->setCurrentIndex(diffusion->findText(QStringLiteral("Sierra")));
    QTest::mouseClick(Find<QCheckBox>(wizard.get(), "CheckBox_serpentine"), Qt::LeftButton);
    budget->setFocus();
    // The box shows the word "none" for 0; selecting it lets the typed 3 replace it.
    budget->selectAll();
    QTest::keyClicks(budget, QStringLiteral("3"));
    QTest::keyClick(budget, Qt::Key_Return);

    auto* button = Find<QPushButton>(wizard.get(), "Button_MakeMosaic");
    ShowTabOf(button);
    QTest::mouseClick(button, Qt::LeftButton);
    Settle(session);
    ASSERT_EQ(ws.RenderState->MosaicReady, 1);

    MatchSettings expected;
    expected.Distance = ColourDistance::Ciede2000;
    expected.Dither = Diffusion::Sierra;
    expected.Serpentine = true;
    expected.MaxColors = 3;
    EXPECT_TRUE(ws.Matching == expected) << DistanceName(ws.Matching.Distance).toStdString() << " "
                                         << DiffusionName(ws.Matching.Dither).toStdString() << " "
                                         << ws.Matching.Serpentine << " " << ws.Matching.MaxColors;
    // The budget held: at most three tiles, those it chose.
    const QList<int> chosen = ws.LastMatch.BudgetTiles;
    // An empty list would make the check of the cells below fail with a misleading place, so it is
    // ruled out first. The list may be shorter than three, never longer.
    ASSERT_FALSE(chosen.isEmpty());
    EXPECT_LE(chosen.size(), 3);
    for (int c = 0; c < ws.RenderState->GridCols; ++c)
        for (int r = 0; r < ws.RenderState->GridRows; ++r)
            ASSERT_TRUE(chosen.contains(ws.RenderState->Cell(c, r).Tile)) << c << "," << r;
}

// The stock list counts one library's tiles: a new mosaic of that library
// keeps it, another library starts unlimited.
TEST_F(WizardMakeMosaicTest, StockGoesOnOnlyWithItsOwnLibrary)
{
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("other"), {QStringLiteral("other")});
    Open();
    // The stock set below belongs to the library that is loaded, so the test first makes sure
    // which one that is.
    ASSERT_EQ(ws.WorkingLib.Header.LibName.ToQString(), QStringLiteral("demo10"));
    ws.Matching.Stock = {{1, 50}, {3, 0}};
    EXPECT_EQ(wizard->CurrentSettings().Matching.Stock, ws.Matching.Stock);
    QListWidget* list = Libraries();
    ClickRow(list, RowStartingWith(list, QStringLiteral("other :")));
    // Only the settings for the next mosaic come out without a stock. The list in the workspace is
    // untouched, which is why choosing demo10 again brings it back below.
    EXPECT_TRUE(wizard->CurrentSettings().Matching.Stock.isEmpty());
    ClickRow(list, LibraryRow("demo10"));
    EXPECT_EQ(wizard->CurrentSettings().Matching.Stock, ws.Matching.Stock);
}

TEST_F(WizardPictureTest, DisplayScaleMapsViewUnitsToPicturePixels)
{
    // Set before the wizard is made, so the views are laid out and the crop picture is scaled with
    // it from the start.
    WindowState::Of(session).DisplayScale = 2.0f;
    Open();
    const QString file = folders.Path(QStringLiteral("wide.png"));
    solidImage(2000, 500, 0xFF2080C0).save(file);
    ASSERT_TRUE(wizard->LoadSourcePictureFile(file));
    auto* panel = Find<QWidget>(wizard.get(), "Panel_Cropper");
    // The crop view picture has twice the panel's pixels; the view keeps the panel's units.
    EXPECT_EQ(wizard->CropViewPicture().width(), 2 * panel->width());
    EXPECT_EQ(Find<TPictureView>(wizard.get(), "Img_maincrop")->width(), panel->width());
    // A frame over the whole view is the whole source picture.
    const double viewW = wizard->CropViewPicture().width() / 2.0, viewH = wizard->CropViewPicture().height() / 2.0;
    // In view units, which at scale 2 are half the pixels of the crop picture. The conversion to
    // the source must bring in the scale again, or the result would be half of 2000.
    Selection()->setCropRect(QRectF(0, 0, viewW, viewH));
    const QRectF src = wizard->CropSourceRect();
    EXPECT_NEAR(src.width(), 2000, 1e-3);
    // Looser than the width, because the height of the crop picture is rounded to whole pixels and
    // that rounding is stretched to source size.
    EXPECT_NEAR(src.height(), 500, 2);
    wizard->UpdateCropPreview();
    EXPECT_EQ(wizard->CropPreviewPicture().width(), 320);
}

TEST_F(WizardTest, DraggingSidewaysOverTheGapBoxChangesItInHalfSteps)
{
    AddDemo10();
    Open();
    auto* gap = Find<TNumberBox>(wizard.get(), "NumberBox_Gapsize");
    ShowTabOf(gap);
    // Set before the spy is connected, so this change is not counted.
    gap->setValue(1);
    QSignalSpy recomputed(wizard.get(), &TFAllSteps::sizeSettingsRecomputed);
    // The mouse goes to the line edit inside the box, because that is the widget under the pointer
    // when the user drags there.
    QWidget* edit = gap->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const QPoint start = edit->rect().center();
    QTest::mousePress(edit, Qt::LeftButton, {}, start);
    QTest::mouseMove(edit, start + QPoint(3 * TNumberBox::kPixelsPerStep, 0));
    QTest::mouseRelease(edit, Qt::LeftButton, {}, start + QPoint(3 * TNumberBox::kPixelsPerStep, 0));
    // Three steps of 0.5 added to 1. The sizes are computed once for the whole drag.
    EXPECT_DOUBLE_EQ(gap->value(), 2.5);
    EXPECT_FLOAT_EQ(wizard->Project().GapSize, 2.5f);
    EXPECT_EQ(recomputed.count(), 1);
    // Beyond the range the box stops at its limit.
    QTest::mousePress(edit, Qt::LeftButton, {}, start);
    QTest::mouseMove(edit, start - QPoint(40 * TNumberBox::kPixelsPerStep, 0));
    QTest::mouseRelease(edit, Qt::LeftButton, {}, start - QPoint(40 * TNumberBox::kPixelsPerStep, 0));
    // Forty steps back would be 20 less than 2.5; the box stops at 0 and a negative gap never gets
    // into the project.
    EXPECT_DOUBLE_EQ(gap->value(), 0.0);
}

TEST_F(WizardTest, CaptionsAreKeysShownInEnglish)
{
    Open(false);
    const std::pair<const char*, const char*> buttons[] = {
        {"BT_loadmainimage", "Load Pic"},  {"Button_autocrop", "Reset Cropper"},  {"Button_randomsample", "Sample"},
        {"Button_resetrgb", "Reset"},      {"Button_MakeMosaic", "Make Mosaic"},
    };
    for (const auto& [name, text] : buttons) {
        auto* b = Find<QPushButton>(wizard.get(), name);
        EXPECT_EQ(b->text(), QLatin1String(text)) << name;
        // The key is kept beside the shown text, so the two must differ: with only the English
        // caption left there would be nothing to look up for another language.
        EXPECT_NE(KeyText(b), b->text()) << name << " keeps its key";
    }
    auto* tabs = Find<QTabWidget>(wizard.get(), "TabControl1");
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Tile Lib"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Pattern and Size"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Source Picture"));
    // The wizard opens on the picture tab, the last of the three, and not on the first.
    EXPECT_EQ(tabs->currentIndex(), 2);
    QStringList labels;
    for (QLabel* l : wizard->findChildren<QLabel*>())
        labels << l->text();
    for (const char* text : {"Gap Size:", "Mosaic Nominal Width (Canvas)", "Total Tile Count:", "Gap Color",
                             "Tile Lib: ", "Brightness", "Exposure"})
        EXPECT_TRUE(labels.contains(QLatin1String(text))) << text;
    // Program-written labels keep what is written into them.
    SetKeyText(Find<QLabel>(wizard.get(), "Label_Totalcount"), QStringLiteral("FMIE_Reset"));
    // The name of a caption written into this label is shown as it stands and not looked up,
    // unlike on the buttons above.
    EXPECT_EQ(Find<QLabel>(wizard.get(), "Label_Totalcount")->text(), QStringLiteral("FMIE_Reset"));
}

// ------------------------------------------------------------------ mosaic preview
namespace {
TMosaicPreview* MosaicViewOf(TFAllSteps* wizard) { return Find<TMosaicPreview>(wizard, "Img_mosaicpreview"); }

// The preview shown once every refresh asked for has run.
QImage SettledPreview(TFAllSteps* wizard, TMosaicPreview* view = nullptr)
{
    // With no view named, the preview column is meant; the enlarged window passes its own view.
    if (!view)
        view = MosaicViewOf(wizard);
    // Runs the event loop until the view has nothing left to do, for at most ten seconds. Reading
    // the picture earlier could give that of an older choice.
    EXPECT_TRUE(QTest::qWaitFor([view] { return !view->Busy(); }, 10000));
    return view->Picture();
}

// What the wizard's choices give now in a preview view (the wizard's
// column unless another is named), made here the direct way.
QImage ExpectedPreview(TFAllSteps* wizard, const Workspace& ws, TMosaicPreview* view = nullptr)
{
    if (!view)
        view = MosaicViewOf(wizard);
    // Takes the inputs the view holds now, so a choice that never reached the view is not noticed
    // here. That is why the tests also check that the picture changed.
    const MosaicPreviewInputs in = view->Inputs();
    QImage crop = in.Crop;
    // A view with a source picture cuts its own crop from it at its own size; without one, the
    // crop handed to it is used as it is.
    if (!in.Source.isNull())
        RenderCrop(in.Source, in.SourceCrop, crop, in.CropSide, in.CropSide);
    QImage adjusted;
    AdjustPicture(crop, adjusted, false, in.Brightness, in.Contrast, in.Saturation, in.Exposure);
    // On the heap, because the record holds a whole library and is large for the stack.
    std::unique_ptr<TTileLib> tiles(new TTileLib);
    // Both the checks and the selection are passed on, as they decide together which tiles take
    // part.
    const LibraryChoice choice{wizard->CheckedLibraries(), wizard->SelectedLibrary()};
    EXPECT_TRUE(
        ChooseLibraryTiles({ws.LibraryList.get(), size_t(ws.LibraryCount())}, ws.LibraryFolders, choice, *tiles));
    QImage preview;
    EXPECT_TRUE(RenderMosaicPreview(adjusted, in.Project, *tiles, in.Matching, view->size(), preview));
    return preview;
}

class WizardMosaicPreviewTest : public WizardPictureTest {
protected:
    TMosaicPreview* MosaicView() { return MosaicViewOf(wizard.get()); }
    QImage Settled() { return SettledPreview(wizard.get()); }
    QImage Expected() { return ExpectedPreview(wizard.get(), ws); }
};
} // namespace

TEST_F(WizardMosaicPreviewTest, FollowsTheSlidersTheSizeTheCropAndTheGapColour)
{
    Open();
    wizard->LoadSamplePicture(3);
    const QImage first = Settled();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first, Expected());
    EXPECT_TRUE(Find<QLabel>(wizard.get(), "Label_previewstatus")->text().isEmpty());

    // A slider dragged through many positions: the changes are gathered, and
    // what stays is the preview of the last position.
    QSignalSpy updates(MosaicView(), &TMosaicPreview::previewUpdated);
    auto* br = Find<TTrackBar>(wizard.get(), "TrackBar_br");
    // Forty changes without running the event loop in between, as with a fast drag.
    for (int v = 1; v <= 40; ++v)
        br->setRealValue(v);
    const QImage brighter = Settled();
    // The bound is loose on purpose of speed differences between machines; what counts is that the
    // picture checked below is that of the last position, 40.
    EXPECT_LE(updates.count(), 10) << "far fewer refreshes than changes";
    EXPECT_NE(brighter, first);
    EXPECT_EQ(brighter, Expected());

    // A narrower mosaic: fewer columns, other proportions.
    TypeValue(Find<TNumberBox>(wizard.get(), "NumberBox_Mosaicwidth"), QStringLiteral("1000"));
    const QImage narrower = Settled();
    // The picture does not fill the view: it is the largest with the mosaic's proportions. At 1000
    // mm there are 90 columns of 11 mm, so 990 x 1595 instead of 1991 x 1595.
    EXPECT_EQ(narrower.size(), MosaicPreviewSize(wizard->Project(), MosaicView()->size()));
    EXPECT_LT(double(narrower.width()) / narrower.height(), double(brighter.width()) / brighter.height());
    EXPECT_EQ(narrower, Expected());

    // Another part of the picture.
    Drag(Selection()->cropRect().center(), Selection()->cropRect().center() + QPointF(30, 0));
    const QImage moved = Settled();
    EXPECT_NE(moved, narrower);
    EXPECT_EQ(moved, Expected());

    // Another gap colour shows in the gaps.
    auto* gapColour = Find<TColorBox>(wizard.get(), "Colorbox_BG");
    gapColour->setColor(0xFFFF0000);
    const QImage redGaps = Settled();
    // Compared with the picture before and with the computed one: the first shows that the colour
    // had an effect, the second that it is the right one.
    EXPECT_NE(redGaps, moved);
    EXPECT_EQ(redGaps, Expected());
}

// The preview reads a library's tiles once for a choice: recomputing the
// sizes reads no library file again (a file spoiled in place, its size and
// time kept, goes unnoticed), while a file of another time is read anew.
TEST_F(WizardMosaicPreviewTest, ReadsTheLibraryOnceForTheSameChoiceAndFileTime)
{
    Open();
    wizard->LoadSamplePicture(3);
    ASSERT_FALSE(Settled().isNull());
    auto* status = Find<QLabel>(wizard.get(), "Label_previewstatus");
    ASSERT_TRUE(status->text().isEmpty());

    const QString file = TileLibFileName(ListedFolder({ws.LibraryList.get(), size_t(ws.LibraryCount())},
                                                      ws.LibraryFolders, wizard->SelectedLibrary()));
    // Read before the file is spoiled, since writing it sets a new time.
    const QDateTime time = QFileInfo(file).lastModified();
    QByteArray bytes = testsupport::readAll(file);
    // Four bytes are overwritten from byte 840 on, so the file has to reach at least to byte 844.
    ASSERT_GT(bytes.size(), 844);
    const int32_t damagedCount = 50000; // a tile count no library file holds
    std::memcpy(bytes.data() + 840, &damagedCount, sizeof damagedCount);
    testsupport::writeAll(file, bytes);
    auto setTime = [&file](const QDateTime& t) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    };
    // With the old time and the same length, the spoiled file looks unchanged to anything that
    // does not read it.
    setTime(time);

    auto* width = Find<TNumberBox>(wizard.get(), "NumberBox_Mosaicwidth");
    // Each width recomputes the sizes and refreshes the preview. A good picture and an empty
    // status mean that the tiles came from memory, as reading the file again would fail.
    for (const char* w : {"1000", "1200"}) {
        TypeValue(width, QString::fromLatin1(w));
        EXPECT_FALSE(Settled().isNull()) << w;
        EXPECT_TRUE(status->text().isEmpty()) << status->text().toStdString();
    }

    // Ten seconds are a clear difference even where file times are stored coarsely. The same file
    // now counts as changed, is read again and turns out to be damaged.
    setTime(time.addSecs(10));
    TypeValue(width, QStringLiteral("1100"));
    // No old preview is left standing when the tiles cannot be read, and the status names the
    // file.
    EXPECT_TRUE(Settled().isNull());
    EXPECT_TRUE(status->text().contains(QFileInfo(file).fileName())) << status->text().toStdString();
}

TEST_F(WizardMosaicPreviewTest, WithoutAPictureItSaysSoAndTheWindowStillFitsASmallScreen)
{
    Open();
    ASSERT_TRUE(ws.SourcePicture.isNull());
    EXPECT_TRUE(Settled().isNull());
    EXPECT_EQ(Find<QLabel>(wizard.get(), "Label_previewstatus")->text(),
              QStringLiteral("Load a picture to see the mosaic preview"));

    // The preview is a column beside the design layout, which keeps its places.
    EXPECT_LE(wizard->frameGeometry().width(), 1280);
    EXPECT_LE(wizard->frameGeometry().height(), 720);
    // The right panel takes 220 units of the design width and the cropper the rest, so adding the
    // preview column must not have moved or narrowed either.
    EXPECT_EQ(Find<QWidget>(wizard.get(), "Panel_Cropper")->width(), TFAllSteps::kClientWidth - 220);
    EXPECT_EQ(Preview()->geometry(), QRect(0, 0, 200, 200));
    EXPECT_EQ(Find<QWidget>(wizard.get(), "Panel_right")->x(), TFAllSteps::kClientWidth - 220);
    // Positions are mapped to the wizard because the view lies inside other widgets. The column
    // begins at or beyond the design width and ends inside the window.
    EXPECT_GE(MosaicView()->mapTo(wizard.get(), QPoint(0, 0)).x(), TFAllSteps::kClientWidth);
    EXPECT_LE(MosaicView()->mapTo(wizard.get(), QPoint(MosaicView()->width(), 0)).x(), wizard->width());
}

// The preview is a column beside the tabs: it is seen with each of them,
// and a pattern chosen on its tab shows in it at once, with its gap.
TEST_F(WizardPatternTest, ThePreviewIsSeenWithEveryTabAndFollowsThePatternAtOnce)
{
    Open();
    wizard->LoadSamplePicture(1);
    const QImage before = SettledPreview(wizard.get());
    ASSERT_FALSE(before.isNull());
    auto* tabs = Find<QTabWidget>(wizard.get(), "TabControl1");
    TMosaicPreview* view = MosaicViewOf(wizard.get());
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        EXPECT_TRUE(view->isVisible()) << i;
        EXPECT_FALSE(tabs->geometry().intersects(QRect(view->mapTo(wizard.get(), QPoint(0, 0)), view->size())))
            << "beside the tabs, not over them: " << i;
        EXPECT_TRUE(wizard->rect().contains(QRect(view->mapTo(wizard.get(), QPoint(0, 0)), view->size()))) << i;
    }
    // The pattern is clicked on its own tab while the preview stays in view. Its gap of 3 replaces
    // the 2 of default.pat, so the picture has to differ.
    ClickRow(Find<QListWidget>(wizard.get(), "lb_Patterns"), Row(QStringLiteral("fixed.pat")));
    ASSERT_FLOAT_EQ(wizard->Project().GapSize, 3.0f);
    ASSERT_TRUE(view->isVisible());
    const QImage after = SettledPreview(wizard.get());
    EXPECT_NE(after, before);
    EXPECT_EQ(after, ExpectedPreview(wizard.get(), ws));
}

// ------------------------------------------------------------------ slider values
// Each slider shows its value at the right end of its caption line, in the
// numbers the command line takes, from the slider's ends through the keys to Reset.
TEST_F(WizardPictureTest, EachSliderShowsItsValueAndFollowsIt)
{
    Open();
    wizard->LoadSamplePicture(3);
    struct Case {
        const char* Bar;
        const char* Label;
        const char* Start;
        const char* Lowest;
        const char* Highest;
        double Set;
        const char* AfterSet;
        const char* AfterKey; // one step to the right
    };
    // The set values include fractions to show that they are kept: a key adds one whole step to
    // -12.5 and gives -11.5, not a rounded -12 or -11. The exposure starts at its lower end, where
    // a step to the right still has room.
    const Case cases[] = {
        {"TrackBar_br", "Label_brvalue", "0", "-50", "50", -12.5, "-12.5", "-11.5"},
        {"TrackBar_co", "Label_covalue", "0", "-50", "50", 37, "37", "38"},
        {"TrackBar_sa", "Label_savalue", "100", "50", "200", 150.25, "150.25", "151.25"},
        {"TrackBar_ex", "Label_exvalue", "0", "-100", "100", -100, "-100", "-99"},
    };
    for (const Case& c : cases) {
        auto* bar = Find<TTrackBar>(wizard.get(), c.Bar);
        auto* label = Find<QLabel>(wizard.get(), c.Label);
        EXPECT_TRUE(label->isVisible()) << c.Label;
        EXPECT_EQ(label->text(), QLatin1String(c.Start)) << c.Label;
        // Right edges in line put the value at the end of the caption. The label may reach at most
        // two pixels into the slider below it.
        EXPECT_EQ(label->geometry().right(), bar->geometry().right()) << c.Label;
        EXPECT_LE(label->geometry().bottom(), bar->geometry().top() + 2) << c.Label;
        // setValue works in the slider's own raw range while setRealValue takes the numbers the
        // user sees, so the two ends also check the conversion between them.
        bar->setValue(bar->minimum());
        EXPECT_EQ(label->text(), QLatin1String(c.Lowest)) << c.Label;
        bar->setValue(bar->maximum());
        EXPECT_EQ(label->text(), QLatin1String(c.Highest)) << c.Label;
        bar->setRealValue(c.Set);
        EXPECT_EQ(label->text(), QLatin1String(c.AfterSet)) << c.Label;
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Right);
        EXPECT_EQ(label->text(), QLatin1String(c.AfterKey)) << c.Label;
    }
    // The labels have to follow Reset as well, although the user touched none of the sliders for
    // it.
    QTest::mouseClick(Find<QPushButton>(wizard.get(), "Button_resetrgb"), Qt::LeftButton);
    for (const Case& c : cases)
        EXPECT_EQ(Find<QLabel>(wizard.get(), c.Label)->text(), QLatin1String(c.Start)) << c.Label;
}

// ------------------------------------------------------------------ the picture's name
// Beside the preview, on every tab: the picture's file name (or the sample's)
// and its pixel size; a file that cannot be opened leaves it as it was.
TEST_F(WizardPictureTest, ThePictureIsNamedWithItsPixelSizeOnEveryTab)
{
    Open();
    auto* info = Find<QLabel>(wizard.get(), "Label_pictureinfo");
    EXPECT_EQ(info->text(), QStringLiteral("No picture loaded"));

    const QString file = folders.Path(QStringLiteral("garden photo.png"));
    solidImage(451, 300, 0xFF2080C0).save(file);
    ASSERT_TRUE(wizard->OpenSourcePicture(file));
    const QString named = QStringLiteral("garden photo.png \u2014 451 \u00d7 300 px");
    EXPECT_EQ(info->text(), named);
    auto* tabs = Find<QTabWidget>(wizard.get(), "TabControl1");
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        EXPECT_TRUE(info->isVisible()) << i;
    }
    {
        MessageCatcher catcher;
        // The catcher answers the message this causes. The name must stay with the picture that is
        // still open and not change to the file that failed.
        EXPECT_FALSE(wizard->OpenSourcePicture(folders.Path(QStringLiteral("missing.png"))));
    }
    EXPECT_EQ(info->text(), named);

    wizard->LoadSamplePicture(2);
    const QImage sample(QStringLiteral(":/pngimage_2"));
    EXPECT_EQ(info->text(), QStringLiteral("chelsea.png (built-in sample) \u2014 %1 \u00d7 %2 px")
                                .arg(sample.width())
                                .arg(sample.height()));
    EXPECT_EQ(wizard->PictureName(), QStringLiteral("chelsea.png (built-in sample)"));
}

// ------------------------------------------------------------------ the crop over size changes
TEST(KeptCropRect, KeepsCentreAndAreaWithTheNewProportionsInsideTheView)
{
    struct Case {
        QRectF Placed;
        double AreaW, AreaH, RealW, RealH;
        QRectF Kept;
    };
    // The first case in numbers: 40 x 40 is an area of 1600 around (80, 40). At 4:1 the width is
    // the root of 1600 x 4 = 80 and the height 20, so the frame starts at (40, 30). In the second
    // the left edge would be -10 and is moved to 0. In the third 200 x 50 does not fit into 100
    // and shrinks to 100 x 25. A width of 0 gives no ratio, and the frame stays.
    const Case cases[] = {
        {QRectF(60, 20, 40, 40), 200, 100, 4, 1, QRectF(40, 30, 80, 20)},   // room around it
        {QRectF(10, 10, 40, 40), 200, 100, 4, 1, QRectF(0, 20, 80, 20)},    // moved inside on the left
        {QRectF(0, 0, 100, 100), 100, 100, 4, 1, QRectF(0, 37.5, 100, 25)}, // too wide: smaller
        {QRectF(60, 20, 40, 40), 200, 100, 0, 1, QRectF(60, 20, 40, 40)},   // no proportions yet
    };
    for (const Case& c : cases) {
        const QRectF kept = KeptCropRect(c.Placed, c.AreaW, c.AreaH, c.RealW, c.RealH);
        for (const auto& [got, want] : {std::pair{kept.left(), c.Kept.left()}, {kept.top(), c.Kept.top()},
                                        {kept.width(), c.Kept.width()}, {kept.height(), c.Kept.height()}})
            EXPECT_NEAR(got, want, 1e-9) << c.Placed.x() << "," << c.Placed.y() << " in " << c.AreaW;
    }
}

// A frame the user placed keeps its centre and area when the size changes,
// taking the new proportions, and does not drift over several changes; the
// preview follows it. After Reset Crop a size change places it anew.
TEST_F(WizardPictureTest, AFramePlacedByHandIsKeptWhenTheSizeChanges)
{
    Open();
    wizard->LoadSamplePicture(2);
    Selection()->setCropRect(QRectF(40, 30, 160, 120));
    // Dragging is what makes the frame one placed by the user.
    Drag(QPointF(100, 80), QPointF(110, 85));
    const QRectF placed = wizard->CropRect();
    ASSERT_EQ(placed, QRectF(50, 35, 160, 120));

    auto* width = Find<TNumberBox>(wizard.get(), "NumberBox_Mosaicwidth");
    auto* height = Find<TNumberBox>(wizard.get(), "NumberBox_mosaicheight");
    for (const auto& [w, h] : {std::pair{"1100", "1600"}, {"2600", "1000"}, {"1500", "1500"}}) {
        // Width and height are committed one after the other, so the frame also passes through the
        // size in between. Comparing each result with the first frame, not with the previous one,
        // would show even a small drift adding up.
        TypeValue(width, QLatin1String(w));
        TypeValue(height, QLatin1String(h));
        const QRectF crop = wizard->CropRect();
        const double ratio = wizard->Project().RealWidth / wizard->Project().RealHeight;
        EXPECT_NEAR(crop.width() / crop.height(), ratio, 1e-3) << w << " x " << h;
        EXPECT_NEAR(crop.center().x(), placed.center().x(), 1e-3) << w << " x " << h;
        EXPECT_NEAR(crop.center().y(), placed.center().y(), 1e-3) << w << " x " << h;
        // The area stays 160 x 120 = 19200. At 1500 x 1500 the mosaic is 1496 x 1496, so the frame
        // becomes a square of about 138.6 on each side.
        EXPECT_NEAR(crop.width() * crop.height(), placed.width() * placed.height(), 0.5) << w << " x " << h;
        const QImage& preview = wizard->CropPreviewPicture();
        // The preview has whole pixels, so its ratio is only roughly that of the frame.
        EXPECT_NEAR(double(preview.width()) / preview.height(), ratio, 0.02) << w << " x " << h;
    }

    // Reset Crop: the program's frame again, and size changes place it anew (90 %, centred).
    QTest::mouseClick(Find<QPushButton>(wizard.get(), "Button_autocrop"), Qt::LeftButton);
    TypeValue(width, QStringLiteral("900"));
    const QRectF crop = wizard->CropRect();
    const QSizeF view = Find<TPictureView>(wizard.get(), "Img_maincrop")->size();
    EXPECT_NEAR(crop.center().x(), view.width() / 2, 1e-3);
    EXPECT_NEAR(crop.center().y(), view.height() / 2, 1e-3);
    EXPECT_TRUE(std::abs(crop.width() - 0.9 * view.width()) < 1e-3 ||
                std::abs(crop.height() - 0.9 * view.height()) < 1e-3);
}

// ------------------------------------------------------------------ sizes above the advised
// Above 250 columns or rows a caution beside the sizes says what it costs,
// and Make Mosaic asks once for that size: No makes nothing, Yes makes it,
// and the same size is not asked about again.
TEST_F(WizardMakeMosaicTest, AboveTheAdvisedSizeACautionShowsAndMakeMosaicAsks)
{
    Open();
    wizard->LoadSamplePicture(4);
    SmallSizes();
    auto* caution = Find<QLabel>(wizard.get(), "Label_sizecaution");
    auto* sizes = Find<QGroupBox>(wizard.get(), "GroupBox_size");
    ShowTabOf(caution);
    EXPECT_FALSE(caution->isVisible());
    EXPECT_EQ(caution->parentWidget(), sizes->parentWidget()) << "on the tab of the sizes";
    QStringList asked;
    bool answer = false;
    // Replaces the question box. It records each question and returns whatever the test has put
    // into answer by then, so the same hook says No first and Yes later.
    wizard->ConfirmLargeMosaic = [&](const QString& question) {
        asked << question;
        return answer;
    };

    auto* width = Find<TNumberBox>(wizard.get(), "NumberBox_Mosaicwidth");
    auto* height = Find<TNumberBox>(wizard.get(), "NumberBox_mosaicheight");
    struct Case {
        const char* Width;
        const char* Height;
        const char* Cells;
    };
    // One case per direction: 3000 / 11 = 272 columns with 14 rows make 3808 tiles, and 18 columns
    // with 272 rows make 4896. Both are far from large in tiles; it is the single count above 250
    // that brings up the caution.
    for (const Case& c : {Case{"3000", "160", "272 columns \u00d7 14 rows (3808 tiles)"},
                          Case{"200", "3000", "18 columns \u00d7 272 rows (4896 tiles)"}}) {
        TypeValue(width, QLatin1String(c.Width));
        TypeValue(height, QLatin1String(c.Height));
        ShowTabOf(caution);
        EXPECT_TRUE(caution->isVisible()) << c.Cells;
        for (const char* word : {"memory", "longer", "250"})
            EXPECT_TRUE(caution->text().contains(QLatin1String(word))) << caution->text().toStdString();
        EXPECT_TRUE(caution->text().contains(QString::fromUtf8(c.Cells))) << caution->text().toStdString();
    }

    answer = false;
    // Refusing is the user's own choice, so no message follows the question.
    EXPECT_TRUE(PressMakeMosaicExpectingNoMosaic().isEmpty());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().contains(QString::fromUtf8("18 columns \u00d7 272 rows"))) << asked.first().toStdString();
    EXPECT_FALSE(session.IsBusy());
    EXPECT_TRUE(wizard->isVisible());

    answer = true;
    auto* button = Find<QPushButton>(wizard.get(), "Button_MakeMosaic");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(Settle(session));
    // Asked again for the same size, because a No is not remembered; only a Yes is.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(ws.CurrentProject().Rows, 272);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(Settle(session));
    EXPECT_EQ(asked.size(), 2) << "the same size is not asked about again";

    // Within the advised size: no caution, no question.
    SmallSizes();
    ShowTabOf(caution);
    EXPECT_FALSE(caution->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(Settle(session));
    // Still two: the small size needs no question, and the earlier Yes plays no part in that.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(ws.CurrentProject().Rows, 14);
}

// ------------------------------------------------------------------ after Make Mosaic
// A mosaic made closes the wizard; a cancelled or refused one leaves it open.
TEST_F(WizardMakeMosaicTest, TheWizardClosesOnceTheMosaicIsMade)
{
    Open();
    auto* button = Find<QPushButton>(wizard.get(), "Button_MakeMosaic");
    // Run first, while there is neither a picture nor a mosaic, as the helper expects no mosaic to
    // be ready.
    PressMakeMosaicExpectingNoMosaic();
    EXPECT_TRUE(wizard->isVisible()) << "refused: no picture";

    wizard->LoadSamplePicture(4);
    SmallSizes();
    QSemaphore cancelled;
    // Holds the worker at its start until the cancel button has been clicked. Without it a small
    // mosaic could be finished before the click arrives.
    session.SetWorkerStartHook([&cancelled] { cancelled.acquire(); });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(session.IsBusy());
    QTest::mouseClick(Find<QPushButton>(wizard.get(), "Button_cancel"), Qt::LeftButton);
    // Released before Settle, which would otherwise wait for a worker that waits for this.
    cancelled.release();
    EXPECT_FALSE(Settle(session));
    // The hook has to be taken off before the next run: nobody would release the semaphore again,
    // and it refers to a local variable.
    session.SetWorkerStartHook({});
    EXPECT_TRUE(wizard->isVisible()) << "cancelled";
    EXPECT_EQ(ws.RenderState->MosaicReady, 0);

    int made = 0;
    QObject::connect(wizard.get(), &TFAllSteps::mosaicMade, [&](const MakeMosaicResult&) {
        ++made;
        // Whoever takes the mosaic over can still ask the wizard for its state; it closes after
        // the signal.
        EXPECT_TRUE(wizard->isVisible()) << "the mosaic is handed over first";
    });
    wizard->OpenLargePreview();
    auto* large = Find<QWidget>(wizard.get(), "FLargePreview");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(Settle(session));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(ws.RenderState->MosaicReady, 1);
    EXPECT_FALSE(wizard->isVisible());
    // The enlarged preview belongs to the wizard and must not stay behind alone when it closes.
    EXPECT_FALSE(large->isVisible());
}

// Ctrl+Tab and Ctrl+Shift+Tab step through the tabs from whatever control
// has the focus, a choice box or a list too, round at the ends.
TEST_F(WizardTest, CtrlTabChangesTheStepFromAnyControl)
{
    AddDemo10();
    Open();
    wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    auto* steps = Find<QTabWidget>(wizard.get(), "TabControl1");
    struct Step {
        int From;
        const char* FocusType; // the kind of control given the focus on that tab
        bool Forward;
        int To;
    };
    // With three tabs, forward from 2 goes to 0 and back from 0 goes to 2. Boxes and lists are
    // among the cases because such controls handle keys themselves and could swallow the
    // combination.
    const Step cases[] = {
        {1, "QComboBox", true, 2}, {1, "QComboBox", false, 0}, {0, "QListWidget", true, 1},
        {0, "QListWidget", false, 2}, {2, "QPushButton", true, 0},
    };
    for (const Step& c : cases) {
        steps->setCurrentIndex(c.From);
        // Takes the first visible control of the wanted kind on the page. Visibility matters, as a
        // hidden one cannot take the focus.
        QWidget* control = nullptr;
        for (QWidget* w : steps->widget(c.From)->findChildren<QWidget*>())
            if (w->inherits(c.FocusType) && w->isVisible()) {
                control = w;
                break;
            }
        ASSERT_NE(control, nullptr) << c.FocusType;
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus()) << c.FocusType;
        // Qt reports Shift+Tab as a key of its own, Backtab, so the way back is sent as that and
        // not as Tab with Shift.
        if (c.Forward)
            QTest::keyClick(control, Qt::Key_Tab, Qt::ControlModifier);
        else
            QTest::keyClick(control, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(steps->currentIndex(), c.To) << c.FocusType << (c.Forward ? " forward" : " back");
    }
}

// The enlarged preview opens from the keyboard (Enlarge… is a button) and
// Escape closes it, leaving the wizard open.
TEST_F(WizardTest, EscapeClosesTheEnlargedPreview)
{
    AddDemo10();
    Open();
    wizard->OpenLargePreview();
    auto* large = Find<QWidget>(wizard.get(), "FLargePreview");
    // Waits for the window to be active, since the key has to reach the enlarged preview and not
    // the wizard behind it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(large));
    QTRY_COMPARE(QApplication::activeWindow(), large);
    QTest::keyClick(large, Qt::Key_Escape);
    EXPECT_FALSE(large->isVisible());
    EXPECT_TRUE(wizard->isVisible());
}

// ------------------------------------------------------------------ a project's picture
// Opening a project that brings its own picture: the wizard takes it (Make
// Mosaic uses what it shows), names it after the project and says that it
// replaced the picture the user chose, which one click brings back.
TEST_F(WizardMakeMosaicTest, AProjectsPictureIsNamedAndTheUsersPictureOfferedAgain)
{
    Open();
    wizard->LoadSamplePicture(4);
    SmallSizes();
    QTest::mouseClick(Find<QPushButton>(wizard.get(), "Button_MakeMosaic"), Qt::LeftButton);
    // The mosaic made here leaves sample 4 as the workspace's picture, and the project saved below
    // carries it.
    ASSERT_TRUE(Settle(session));
    ASSERT_TRUE(QDir().mkpath(folders.Path(QStringLiteral("garden"))));
    const QString project = folders.Path(QStringLiteral("garden/garden.fmp"));
    ASSERT_TRUE(session.StartSaveProject(project, false));
    ASSERT_TRUE(Settle(session));
    // Making the mosaic has closed the wizard; the visibility checks below need it open again.
    wizard->show();
    auto* info = Find<QLabel>(wizard.get(), "Label_pictureinfo");
    auto* note = Find<QLabel>(wizard.get(), "Label_picturenote");
    auto* again = Find<QPushButton>(wizard.get(), "Button_ownpicture");
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(again->isVisible());

    // From here on sample 1 is the picture the user chose, different from the one in the project.
    wizard->LoadSamplePicture(1);
    const QImage mine = ws.SourcePicture;
    ASSERT_TRUE(session.StartLoadProject(project));
    ASSERT_TRUE(Settle(session));
    const QImage projects = ws.SourcePicture;
    // The size of sample 4 shows that the project brought its picture with it and replaced sample
    // 1.
    EXPECT_EQ(projects.size(), QImage(QStringLiteral(":/pngimage_4")).size());
    // The main window reads the project's picture file into the wizard as well: it keeps the project's name.
    ASSERT_TRUE(wizard->LoadSourcePictureFile(SourcePictureFileName(folders.Path(QStringLiteral("garden")))));
    EXPECT_EQ(info->text(), QStringLiteral("Picture of garden.fmp \u2014 %1 \u00d7 %2 px")
                                .arg(projects.width())
                                .arg(projects.height()));
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QLatin1String("garden.fmp"))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QLatin1String("astronaut.png"))) << note->text().toStdString();
    EXPECT_TRUE(again->isVisible());
    EXPECT_TRUE(again->text().contains(QLatin1String("astronaut.png"))) << again->text().toStdString();
    // Compares proportions because the crop picture is scaled to the panel; the tolerance is for
    // its whole pixels.
    EXPECT_NEAR(double(wizard->CropViewPicture().width()) / wizard->CropViewPicture().height(),
                double(projects.width()) / projects.height(), 0.01)
        << "the crop view shows the project's picture (rocket's, not the square astronaut)";

    QTest::mouseClick(again, Qt::LeftButton);
    // The same pixels as before the project was opened, not only the same name. With the own
    // picture back, the note and the button have nothing more to offer and disappear.
    EXPECT_EQ(ws.SourcePicture, mine);
    EXPECT_TRUE(info->text().startsWith(QLatin1String("astronaut.png (built-in sample)"))) << info->text().toStdString();
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(again->isVisible());
}

// The preview in a window of its own, opened by the button or a double click
// on the preview: larger, made from the crop at the size Make Mosaic matches
// from, following the choices and the window's size.
TEST_F(WizardMosaicPreviewTest, TheLargePreviewOpensFromTheColumnAndFollowsTheChoices)
{
    Open();
    wizard->LoadSamplePicture(3);
    const QImage small = Settled();
    ASSERT_FALSE(small.isNull());
    QTest::mouseDClick(MosaicView(), Qt::LeftButton);
    auto* large = Find<QWidget>(wizard.get(), "FLargePreview");
    ASSERT_TRUE(large->isVisible());
    // Closed and opened again in the second way. The pointer is used again below, so closing must
    // only hide the window.
    large->close();
    QTest::mouseClick(Find<QPushButton>(wizard.get(), "Button_enlargepreview"), Qt::LeftButton);
    ASSERT_TRUE(large->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(large));

    auto* view = Find<TMosaicPreview>(large, "Img_largepreview");
    const QImage first = SettledPreview(wizard.get(), view);
    EXPECT_GT(first.width(), small.width());
    EXPECT_GT(first.height(), small.height());
    // The enlarged view cuts its crop from the source at the larger size, so it shows more detail
    // and is not the small preview blown up.
    EXPECT_EQ(view->Inputs().CropSide, TFAllSteps::kReadyMaxSize);
    EXPECT_EQ(first, ExpectedPreview(wizard.get(), ws, view));

    Find<TTrackBar>(wizard.get(), "TrackBar_sa")->setRealValue(180);
    const QImage saturated = SettledPreview(wizard.get(), view);
    EXPECT_NE(saturated, first);
    EXPECT_EQ(saturated, ExpectedPreview(wizard.get(), ws, view));

    large->resize(large->width() / 2, large->height() / 2);
    QApplication::processEvents();
    const QImage smaller = SettledPreview(wizard.get(), view);
    // After the resize the picture is computed for the new view size, again with the mosaic's
    // proportions, rather than scaled down from the old one.
    EXPECT_EQ(smaller.size(), MosaicPreviewSize(wizard->Project(), view->size()));
    EXPECT_LT(smaller.width(), saturated.width());
}
