/*
 * Drives the tile library manager window through real button and list clicks against libraries
 * written to a built-in and a user root. Each case puts libraries on disk, calls FillLibraryList
 * so the list matches them, then selects a row and checks the info text, the previews, the shared
 * editor window or the files. Error messages and yes/no questions go to string lists instead of
 * dialogs, so a case can count them and choose the answer beforehand. Two cases also connect the
 * wizard, to prove that a save or a deletion reaches its list through librariesChanged.
 */
#include "ui/tilelib_manager.h"

#include "tilelib_windows_fixture.h"
#include "tilelib/library_folders.h"
#include "ui/display_texts.h"
#include "ui/picture_view.h"
#include "ui/value_controls.h"
#include "ui/wizard.h"
#include "ui/window_state.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace pc;
using namespace testsupport;

namespace {

// Adds the manager window to the base fixture, whose session, editor, folders and error list it
// shares. As a derived member, the manager is destroyed before the base's editor, to which it was
// given a raw pointer.
class ManagerTest : public TileLibWindowTest {
protected:
    ManagerTest()
    {
        // Starts hidden so that a later isVisible() on the editor proves that a manager button
        // opened it.
        editor->hide();
        manager = std::make_unique<TForm_Tilelibmanage>(session);
        manager->SetEditor(editor.get());
        manager->ShowError = [this](const QString& text) { errors << text; };
        // Records the question and replies at once with answerYes, which is read at the moment of
        // asking, so a case may change the reply between two clicks.
        manager->AskYesNo = [this](const QString& question) {
            questions << question;
            return answerYes;
        };
        // The window has to be shown: isVisible() on its buttons is false under a hidden parent,
        // and the simulated clicks rely on laid-out rows.
        manager->show();
    }

    // Row texts look like "builtin : 10.00 x 10.00", so a name matches as a prefix and the first
    // hit wins. The -1 for no match makes item() return null, which ClickRow reports as a failure.
    int RowNamed(const QString& prefix) const
    {
        for (int i = 0; i < manager->ListBox_tilelib->count(); ++i)
            if (manager->ListBox_tilelib->item(i)->text().startsWith(prefix))
                return i;
        return -1;
    }

    // Sends a real mouse press and release to the viewport, so selection and click handling run as
    // they do for a user. A failed ASSERT leaves only this helper; the calling case goes on.
    void ClickRow(int row) const
    {
        QListWidget* list = manager->ListBox_tilelib;
        QListWidgetItem* item = list->item(row);
        ASSERT_NE(item, nullptr);
        // visualItemRect is in viewport coordinates, so a row scrolled out of sight would put the
        // click outside the visible area.
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }

    // The names the list shows, in order.
    QStringList ListedNames() const
    {
        QStringList names;
        // Cuts at the first " :", so "twin : 10.00 x 10.00" gives "twin".
        for (int i = 0; i < manager->ListBox_tilelib->count(); ++i)
            names << manager->ListBox_tilelib->item(i)->text().section(QStringLiteral(" :"), 0, 0);
        return names;
    }

    std::unique_ptr<TForm_Tilelibmanage> manager;
    QStringList questions;
    // Declining is the default, so a deletion goes ahead only in a case that asks for it.
    bool answerYes = false;
};

// The signal count follows changes of content, not calls: three fills after the spy is attached
// give two signals, because the second fill finds the same single library.
TEST_F(ManagerTest, ListsBothRootsAtEveryFillAndTellsWhenTheListChanged)
{
    // The captions depend on the display language, so English is forced for these checks and
    // cleared again before the list is examined.
    SetDisplayLanguage(QStringLiteral("en"));
    EXPECT_EQ(manager->windowTitle(), QStringLiteral("Tile Lib Manage"));
    EXPECT_EQ(manager->size(), QSize(680, 508));
    EXPECT_EQ(manager->bt_EditTileLib->text(), QStringLiteral("Modify"));
    EXPECT_EQ(manager->Button_deltilelib->text(), QStringLiteral("Delete"));
    ClearDisplayLanguage();

    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("b"), {QStringLiteral("builtin")});
    QSignalSpy changed(manager.get(), &TForm_Tilelibmanage::librariesChanged);
    manager->FillLibraryList();
    ASSERT_EQ(manager->ListBox_tilelib->count(), 1);
    EXPECT_EQ(manager->ListBox_tilelib->item(0)->text(), QStringLiteral("builtin : 10.00 x 10.00"));
    EXPECT_EQ(changed.count(), 1);
    manager->FillLibraryList();
    EXPECT_EQ(changed.count(), 1);

    folders.AddLibrary(folders.UserRoot(), QStringLiteral("u"), {QStringLiteral("user")});
    manager->FillLibraryList();
    EXPECT_EQ(manager->ListBox_tilelib->count(), 2);
    // Row 1, because the built-in library keeps row 0 when a user library joins it.
    EXPECT_EQ(RowNamed(QStringLiteral("user")), 1);
    EXPECT_EQ(changed.count(), 2);
    // Delete is offered, for a chosen library only.
    EXPECT_TRUE(manager->Button_deltilelib->isVisible());
    EXPECT_FALSE(manager->Button_deltilelib->isEnabled());
}

TEST_F(ManagerTest, ClickShowsInfoSampleShapeAndOverviewAtOnePixelPerPixel)
{
    // Set before the click, since the preview sizes checked below are worked out from this scale.
    WindowState::Of(session).DisplayScale = 1.5f;
    LibrarySpec spec{QStringLiteral("wide")};
    spec.Colors = DistinctColors(8); // a picker map of 160 x 96
    spec.TileWidth = 20;
    folders.AddLibrary(folders.UserRoot(), QStringLiteral("wide"), spec);
    LibrarySpec withSample{QStringLiteral("sampled")};
    withSample.WithSingleSample = true;
    folders.AddLibrary(folders.UserRoot(), QStringLiteral("sampled"), withSample);
    manager->FillLibraryList();

    ClickRow(RowNamed(QStringLiteral("wide")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    const QStringList lines = manager->Memo1->toPlainText().split(QLatin1Char('\n'));
    // Stops here if the text is shorter, because the indexed reads below would run past the end of
    // the list.
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[0], QStringLiteral("-= wide =-"));
    EXPECT_EQ(lines[4], QStringLiteral("Size: 20.00,10.00mm"));
    EXPECT_EQ(manager->Img_imglibpreview->Picture().size(), QSize(160, 96));
    // The widget is sized in logical pixels: 160 / 1.5 = 106.67, rounded to 107, and 96 / 1.5 =
    // 64. At scale 1.5 one picture pixel then covers one screen pixel.
    EXPECT_EQ(manager->Img_imglibpreview->size(), QSize(107, 64));
    // No singlesample.bmp: the placeholder picture.
    EXPECT_EQ(manager->TLS_Image_singlesample->Picture().size(), QSize(40, 40));
    // The shape preview is made at the display scale.
    EXPECT_EQ(manager->TLS_Image_shapesample->Picture().size(), QSize(169, 169));

    ClickRow(RowNamed(QStringLiteral("sampled")));
    EXPECT_EQ(manager->TLS_Image_singlesample->Picture().size(), QSize(50, 50));
}

// The good library is clicked first to leave a 50 x 50 sample on show. The failing one has no
// sample of its own, so a 40 x 40 placeholder at the end would mean the pictures had been replaced
// despite the error.
TEST_F(ManagerTest, ALibraryWithoutPickerMapReportsTheFileAndKeepsThePictures)
{
    LibrarySpec spec{QStringLiteral("nomap")};
    spec.WithPickerMap = false;
    folders.AddLibrary(folders.UserRoot(), QStringLiteral("nomap"), spec);
    LibrarySpec good{QStringLiteral("good")};
    good.WithSingleSample = true;
    folders.AddLibrary(folders.UserRoot(), QStringLiteral("good"), good);
    manager->FillLibraryList();
    ClickRow(RowNamed(QStringLiteral("good")));
    ASSERT_TRUE(errors.isEmpty());

    ClickRow(RowNamed(QStringLiteral("nomap")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("pickermap.bmp"))) << errors.first().toStdString();
    // The info text does follow the click, so after this failure text and pictures belong to
    // different libraries.
    EXPECT_TRUE(manager->Memo1->toPlainText().startsWith(QStringLiteral("-= nomap =-")));
    EXPECT_EQ(manager->TLS_Image_singlesample->Picture().size(), QSize(50, 50));
}

// New starts from what the editor already holds: names, shape, unit and tile size are reset, while
// costs, weight, note, cell pixels and tiles stay. The header values set here differ from the
// reset values, so a kept field and a reset one can be told apart.
TEST_F(ManagerTest, NewAfterModifyKeepsCostsNotePixelSizesAndTiles)
{
    TestLibrary twelve = MakeTestLibrary(QStringLiteral("twelve"), DistinctColors(12), 24, 20, 15);
    // A reference into the library itself, so the edits below must come before SaveTestLibrary
    // writes it out.
    TTileLibHeader& h = twelve.Lib->Header;
    h.Shape = tsHexagon;
    h.SizeUnit = suInch;
    h.CostRaw = 11;
    h.CostFinish = 22;
    h.Weight = 3.5f;
    // Width and height differ on purpose; equal values would hide a swap of the two fields.
    h.CellWidthPx2 = 12;
    h.CellHeightPx2 = 10;
    h.Note.Assign(QStringLiteral("kept note"));
    h.Material.Assign(QStringLiteral("glass"));
    SaveTestLibrary(folders.UserRoot() + QStringLiteral("/twelve"), twelve);
    manager->FillLibraryList();

    // Modify without a selection does nothing.
    Click(manager->bt_EditTileLib);
    EXPECT_FALSE(editor->isVisible());

    ClickRow(RowNamed(QStringLiteral("twelve")));
    Click(manager->bt_EditTileLib);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Edit_tlname->text(), QStringLiteral("twelve"));
    EXPECT_EQ(editor->cbox_tileshape->currentText(), QStringLiteral("Hexagon"));
    // Rows count from 0, so row 11 is the last of the twelve tiles.
    EXPECT_EQ(editor->CellText(11, TFTilelibEditor::colShortName), QStringLiteral("twelve-11"));

    // Hidden again so that the next visibility check is about New and not left over from Modify.
    editor->hide();
    Click(manager->bt_newlib);
    EXPECT_TRUE(editor->isVisible());
    for (QLineEdit* cleared : {editor->Edit_tlname, editor->Edit_tlbrand, editor->Edit_tlmaterial,
                               editor->Edit_tlmanufacturer, editor->Edit_tlshipto, editor->Edit_tlmoq,
                               editor->Edit_tlorderlink})
        EXPECT_TRUE(cleared->text().isEmpty()) << cleared->objectName().toStdString();
    EXPECT_EQ(editor->cbox_tileshape->currentIndex(), 0);
    EXPECT_EQ(editor->CBox_sizeunit->currentText(), QStringLiteral("mm"));
    EXPECT_EQ(editor->sbox_tilewd->value(), 10);
    EXPECT_EQ(editor->sbox_tileht->value(), 10);
    EXPECT_EQ(editor->NumberBox_tlavgcost->value(), 11);
    EXPECT_EQ(editor->NumberBox_tlavgcost2->value(), 22);
    // 3.5 has an exact binary form, so the float from the header equals the double in the box
    // without a tolerance.
    EXPECT_EQ(editor->NumberBox_weight->value(), 3.5);
    EXPECT_EQ(editor->NumberBox_cellwdpx->value(), 24);
    EXPECT_EQ(editor->NumberBox_cellhtpx->value(), 24);
    EXPECT_EQ(editor->NumberBox_cellwdpxL2->value(), 12);
    EXPECT_EQ(editor->NumberBox_cellhtpxL2->value(), 10);
    EXPECT_EQ(editor->Edit_tlmemo->text(), QStringLiteral("kept note"));
    EXPECT_EQ(editor->Label1_Count->text(), QStringLiteral("12 cfg:0"));
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(editor->CellText(r, TFTilelibEditor::colShortName), QStringLiteral("twelve-%1").arg(r));
    // The row after the last tile is empty, so New has not appended a tile either.
    EXPECT_TRUE(editor->CellText(12, TFTilelibEditor::colShortName).isEmpty());
}

// With no edited library to take sizes from, New falls back to 32 pixel cells and 16 for the
// second pair. The header is checked beside the boxes, so the values must have reached the
// editor's library and not just its controls.
TEST_F(ManagerTest, NewBeforeAnyLibraryWasEditedGetsUsablePixelSizes)
{
    Click(manager->bt_newlib);
    EXPECT_EQ(editor->NumberBox_cellwdpx->value(), 32);
    EXPECT_EQ(editor->NumberBox_cellhtpx->value(), 32);
    EXPECT_EQ(editor->NumberBox_cellwdpxL2->value(), 16);
    EXPECT_EQ(editor->NumberBox_cellhtpxL2->value(), 16);
    EXPECT_EQ(editor->EditorLib().Header.CellWidthPx, 32);
    EXPECT_EQ(editor->EditorLib().Header.TileWidth, 10.0f);
}

TEST_F(ManagerTest, ModifyOfAVanishedLibraryOpensTheEditorUnchanged)
{
    const QString folder =
        folders.AddLibrary(folders.UserRoot(), QStringLiteral("gone"), {QStringLiteral("gone")});
    manager->FillLibraryList();
    ShowInEditor(MakeTestLibrary(QStringLiteral("open"), DistinctColors(2)));
    editor->hide();
    // Removed after the fill and without another one, so the row is still listed while its library
    // file is gone. The rest of the folder stays.
    QFile::remove(TileLibFileName(folder));
    ClickRow(RowNamed(QStringLiteral("gone")));
    Click(manager->bt_EditTileLib);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(errors.isEmpty());
    // Still the library shown earlier: the failed load has replaced neither the fields nor the
    // tile rows.
    EXPECT_EQ(editor->Edit_tlname->text(), QStringLiteral("open"));
    EXPECT_EQ(editor->CellText(1, TFTilelibEditor::colShortName), QStringLiteral("open-1"));
}

TEST_F(ManagerTest, ALibrarySavedByTheEditorIsListedAtTheNextOpening)
{
    TFAllSteps wizard(session);
    wizard.FillLibraryList();
    // Connected after the wizard's first fill, so the entry found later can only have come in
    // through the signal.
    QObject::connect(editor.get(), &TFTilelibEditor::librariesChanged, &wizard, &TFAllSteps::FillLibraryList);
    manager->FillLibraryList();
    EXPECT_EQ(manager->ListBox_tilelib->count(), 0);
    Click(manager->bt_newlib);
    // Queued before the click on Add, which picks the files up in place of a dialog. Two pictures
    // become two tiles, hence "Colors: 2" below.
    filesToChoose = {Picture(QStringLiteral("a.png"), 0xFF336699), Picture(QStringLiteral("b.png"), 0xFF996633)};
    Click(editor->Button_Add);
    editor->Edit_tlname->setText(QStringLiteral("photos"));
    folderToChoose = folders.UserRoot() + QStringLiteral("/photos");
    QDir().mkpath(folderToChoose);
    // Attached after the pictures were added, so the single signal expected is the one from Save.
    QSignalSpy changed(editor.get(), &TFTilelibEditor::librariesChanged);
    Click(editor->Button_Save);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(changed.count(), 1);

    // The wizard's list, connected as the program connects it, shows it at once.
    EXPECT_EQ(testsupport::Child<QListWidget>(&wizard, "ListBox_tilelib")->count(), 1);

    manager->FillLibraryList();
    const int row = RowNamed(QStringLiteral("photos"));
    ASSERT_GE(row, 0);
    ClickRow(row);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(manager->Memo1->toPlainText().contains(QStringLiteral("Colors: 2")));
    // Two tiles give a map 48 pixels high; the eight-colour library above has the same width of
    // 160 but a height of 96.
    EXPECT_EQ(manager->Img_imglibpreview->Picture().size(), QSize(160, 48));
}

} // namespace

namespace {

// The user library is created first yet expected second, so the order checked cannot be mere
// creation order.
TEST_F(ManagerTest, ShowsTheFolderOfEachLibrarySoTwinsCanBeToldApart)
{
    const QString first = folders.AddLibrary(folders.UserRoot(), QStringLiteral("first"), {QStringLiteral("twin")});
    const QString second = folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("second"), {QStringLiteral("twin")});
    manager->FillLibraryList();
    ASSERT_EQ(ListedNames(), (QStringList{QStringLiteral("twin"), QStringLiteral("twin")}));
    EXPECT_TRUE(manager->Label_folder->text().isEmpty());

    QStringList shown, tips;
    for (int row = 0; row < 2; ++row) {
        ClickRow(row);
        shown << manager->Label_folder->text();
        tips << manager->ListBox_tilelib->item(row)->toolTip();
        // Compares the folders and not the strings, so a different spelling of the same path does
        // not matter.
        EXPECT_TRUE(SameFolder(manager->Label_folder->toolTip(), tips.last())) << row;
    }
    // Built-in libraries are listed first.
    EXPECT_TRUE(SameFolder(tips[0], second)) << tips[0].toStdString();
    EXPECT_TRUE(SameFolder(tips[1], first)) << tips[1].toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Folder: "))) << shown[0].toStdString();
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("first/"))) << shown[1].toStdString();
}

TEST_F(ManagerTest, DeleteMovesAUserLibraryToTheTrashAfterAskingAndTheListsFollow)
{
    const TempFolder data;
    // On Linux the home trash lies in Trash under XDG_DATA_HOME, so this keeps deleted folders out
    // of the real one. Locals are destroyed in reverse order, so the override goes before the
    // folder it names.
    const ScopedEnv env("XDG_DATA_HOME", data.path().toUtf8());
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("demo"), {QStringLiteral("demo")});
    const QString keep = folders.AddLibrary(folders.UserRoot(), QStringLiteral("keep"), {QStringLiteral("keep")});
    const QString drop = folders.AddLibrary(folders.UserRoot(), QStringLiteral("drop"), {QStringLiteral("drop")});
    manager->FillLibraryList();

    // The wizard, connected as the program connects it, with both user
    // libraries checked and the one to go selected.
    TFAllSteps wizard(session);
    wizard.FillLibraryList();
    QObject::connect(manager.get(), &TForm_Tilelibmanage::librariesChanged, &wizard, &TFAllSteps::FillLibraryList);
    QListWidget* wizardList = testsupport::Child<QListWidget>(&wizard, "ListBox_tilelib");
    // Looked up afresh at each use, because a deletion shifts the row numbers. Including " :"
    // makes the whole name match, not just its beginning.
    auto wizardRow = [&](const char* name) {
        for (int i = 0; i < wizardList->count(); ++i)
            if (wizardList->item(i)->text().startsWith(QLatin1String(name) + QLatin1String(" :")))
                return i;
        return -1;
    };
    wizardList->item(wizardRow("keep"))->setCheckState(Qt::Checked);
    wizardList->item(wizardRow("drop"))->setCheckState(Qt::Checked);
    wizardList->setCurrentRow(wizardRow("drop"));
    // Selecting a row from code is not a click, so the handler is called by hand to let the wizard
    // take the row over as its selection.
    wizard.ListBox_tilelibClick();

    ClickRow(RowNamed(QStringLiteral("drop")));
    // A simulated click on a disabled button does nothing, which would make the refusal below pass
    // for the wrong reason.
    ASSERT_TRUE(manager->Button_deltilelib->isEnabled());

    // No: nothing happens.
    Click(manager->Button_deltilelib);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().contains(QStringLiteral("\"drop\""))) << questions.first().toStdString();
    EXPECT_TRUE(questions.first().contains(QStringLiteral("trash"))) << questions.first().toStdString();
    EXPECT_TRUE(TileLibExists(drop));
    EXPECT_EQ(manager->ListBox_tilelib->count(), 3);

    // Yes: the folder is in the trash, whole, and every list follows.
    answerYes = true;
    // Attached after the refused attempt, so it counts the signals of the real deletion alone.
    QSignalSpy changed(manager.get(), &TForm_Tilelibmanage::librariesChanged);
    Click(manager->Button_deltilelib);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(drop));
    // The trash keeps its contents under files, here with the folder's own name.
    EXPECT_TRUE(TileLibExists(data.path() + QStringLiteral("/Trash/files/drop")));
    EXPECT_TRUE(TileLibExists(keep));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ListedNames(), (QStringList{QStringLiteral("demo"), QStringLiteral("keep")}));
    EXPECT_TRUE(manager->Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(manager->Label_folder->text().isEmpty());
    EXPECT_FALSE(manager->Button_deltilelib->isEnabled());
    ASSERT_EQ(wizardList->count(), 2);
    // The check mark follows the library and not the row: "keep" stays checked after the refill,
    // while the deleted library's mark and selection are gone.
    EXPECT_EQ(wizard.CheckedLibraries(), QList<int>{wizardRow("keep")});
    EXPECT_EQ(wizard.SelectedLibrary(), -1);
}

TEST_F(ManagerTest, BuiltInLibrariesCannotBeDeleted)
{
    const QString builtin = folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("demo"), {QStringLiteral("demo")});
    manager->FillLibraryList();
    ClickRow(0);
    EXPECT_FALSE(manager->Button_deltilelib->isEnabled());
    // Asked all the same (the button is not the only way in): refused, not asked.
    answerYes = true;
    // Called directly because a click would not get past the disabled button. With answerYes
    // already true, a handler that did ask would go on to delete, and the checks below would show
    // it.
    manager->Button_deltilelibClick();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("built in"))) << errors.first().toStdString();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(TileLibExists(builtin));
    EXPECT_EQ(manager->ListBox_tilelib->count(), 1);
}

TEST_F(ManagerTest, WithoutATrashDeleteSaysSoAndKeepsTheLibrary)
{
    // A plain file stands where the data folder should be, so no Trash directory can be created
    // beneath it and the move has to fail.
    const QString blocker = folders.Path(QStringLiteral("not-a-folder"));
    writeAll(blocker, QByteArray("x"));
    const ScopedEnv env("XDG_DATA_HOME", blocker.toUtf8());
    const QString user = folders.AddLibrary(folders.UserRoot(), QStringLiteral("mine"), {QStringLiteral("mine")});
    manager->FillLibraryList();
    ClickRow(0);
    answerYes = true;
    Click(manager->Button_deltilelib);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("Nothing was deleted"))) << errors.first().toStdString();
    // The failed move must not turn into a permanent delete: the library is still on disk and
    // still listed.
    EXPECT_TRUE(TileLibExists(user));
    EXPECT_EQ(ListedNames(), QStringList{QStringLiteral("mine")});
}

} // namespace
