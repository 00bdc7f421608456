/*
 * Drives the tile library editor through its buttons, boxes and grid, and checks the library it
 * holds, the texts it shows and the files it writes. A test sets filesToChoose or folderToChoose
 * before the click that needs them, and reads errors and warnings afterwards. Shape, unit and
 * sizes go into the held library as they are changed, while the grid rows and the other boxes wait
 * for Save; loading fills the controls from a file. The build goes on after the click on Save has
 * returned, so its results count only once the session has settled.
 */
#include "ui/tilelib_editor.h"

#include "tilelib_windows_fixture.h"
#include "ui/display_texts.h"
#include "ui/picture_view.h"
#include "ui/value_controls.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace pc;
using namespace testsupport;

namespace {

using EditorTest = TileLibWindowTest;

// Holds copies of the cell texts, so a row taken before a change can be compared with the grid
// after it.
struct Row {
    QString Id, Name, File, Count, Cost;
};

Row RowOf(const TFTilelibEditor& e, int r)
{
    using C = TFTilelibEditor;
    return {e.CellText(r, C::colID), e.CellText(r, C::colShortName), e.CellText(r, C::colSampleFile),
            e.CellText(r, C::colSampleCount), e.CellText(r, C::colCost)};
}

// A row as the grid shows it: all five text columns.
std::string Describe(const Row& r)
{
    // An emptied row has five empty texts joined by four bars, so it reads "||||". That includes
    // the ID, which a row in use always shows.
    return QStringList{r.Id, r.Name, r.File, r.Count, r.Cost}.join(QLatin1Char('|')).toStdString();
}

TEST_F(EditorTest, ShapeAndUnitIndicesMapToCodesBothWays)
{
    // The position in this table is the index in the combo box. The codes have gaps, so neither
    // can be worked out from the other and both directions need the table.
    const int32_t codes[] = {0, 10, 20, 30, 40, 41, 42, 60, 80};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(TFTilelibEditor::ShapeCodeOfIndex(i), codes[i]);
        EXPECT_EQ(TFTilelibEditor::ShapeIndexOfCode(codes[i]), i);
    }
    // A combo box without a selection reports -1, so an index outside the table must give a usable
    // code, here 0.
    for (int index : {-1, 9, 100})
        EXPECT_EQ(TFTilelibEditor::ShapeCodeOfIndex(index), 0) << index;
    // An unknown code is not taken to a neighbour: 32 gives index 0, not the index of 30. Going
    // back from there gives code 0, so an unknown code does not survive the way through the combo
    // box.
    for (int32_t code : {32, 61, 99, -1})
        EXPECT_EQ(TFTilelibEditor::ShapeIndexOfCode(code), 0) << code;
    const struct {
        int Index;
        int32_t Unit;
    } units[] = {{0, 0}, {1, 1}, {2, 2}};
    for (const auto& u : units) {
        EXPECT_EQ(TFTilelibEditor::SizeUnitOfIndex(u.Index), u.Unit);
        EXPECT_EQ(TFTilelibEditor::SizeUnitIndexOf(u.Unit), u.Index);
    }
    // Units follow the same rule as shapes: whatever is not in the table falls back to 0 in both
    // directions.
    EXPECT_EQ(TFTilelibEditor::SizeUnitOfIndex(5), 0);
    EXPECT_EQ(TFTilelibEditor::SizeUnitIndexOf(7), 0);
}

TEST_F(EditorTest, StartsWithDesignValuesAndEnglishCaptions)
{
    // The captions compared below are English, so the language is fixed first and not left to the
    // system's own.
    SetDisplayLanguage(QStringLiteral("en"));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Tile Lib Editor"));
    EXPECT_EQ(editor->size(), QSize(960, 698));
    EXPECT_EQ(InEditor<QPushButton>("Button_Del")->text(), QStringLiteral("Delete Tiles"));
    EXPECT_EQ(InEditor<QGroupBox>("GroupBox_tilelist")->title(), QStringLiteral("Tile List"));
    EXPECT_EQ(InEditor<QComboBox>("cbox_tileshape")->currentText(), QStringLiteral("Square (Rectangle)"));
    EXPECT_EQ(InEditor<QComboBox>("CBox_sizeunit")->currentText(), QStringLiteral("mm"));
    EXPECT_EQ(InEditor<QDoubleSpinBox>("sbox_tilewd")->value(), 10);
    EXPECT_EQ(InEditor<TNumberBox>("NumberBox_cellwdpx")->value(), 32);
    EXPECT_EQ(InEditor<TNumberBox>("NumberBox_cellhtpxL2")->value(), 16);
    // The grid has a fixed 1000 rows, whatever the size of the library, which makes 999 the last
    // row in the tests of deleting.
    EXPECT_EQ(InEditor<QTableWidget>("sgrid1")->rowCount(), 1000);
    EXPECT_EQ(InEditor<QTableWidget>("sgrid1")->columnCount(), 6);
    // This is the bare caption; once a library is loaded the label carries its counts instead.
    EXPECT_EQ(InEditor<QLabel>("Label1_Count")->text(), QStringLiteral("Count"));
    // Ends the fixed language so it does not reach later tests. The checks above are all EXPECT,
    // so a failed one does not skip this line.
    ClearDisplayLanguage();
}

TEST_F(EditorTest, GeometryControlsStoreIntoTheLibraryAtOnce)
{
    // setCurrentIndex sends the same change signal as a choice by the user, so the library is
    // reached by the same way.
    InEditor<QComboBox>("cbox_tileshape")->setCurrentIndex(7);
    EXPECT_EQ(editor->EditorLib().Header.Shape, tsHexagon);
    InEditor<QComboBox>("CBox_sizeunit")->setCurrentIndex(2);
    EXPECT_EQ(editor->EditorLib().Header.SizeUnit, suPixel);
    InEditor<QDoubleSpinBox>("sbox_tilewd")->setValue(20);
    EXPECT_EQ(editor->EditorLib().Header.TileWidth, 20.0f);
    // Pixel sizes are rounded half to even.
    InEditor<TNumberBox>("NumberBox_cellwdpx")->setValue(32.5);
    InEditor<TNumberBox>("NumberBox_cellhtpx")->setValue(33.5);
    // The two values tell the kinds of rounding apart: 32.5 and 33.5 give 32 and 34 here, but
    // rounding half up would give 33 and 34, and cutting off would give 32 and 33.
    EXPECT_EQ(editor->EditorLib().Header.CellWidthPx, 32);
    EXPECT_EQ(editor->EditorLib().Header.CellHeightPx, 34);
    // The preview follows at the control's own size.
    EXPECT_EQ(InEditor<TPictureView>("Image_ShapeSample")->Picture().size(), QSize(120, 120));
    // Other boxes are read only by Save.
    InEditor<TNumberBox>("NumberBox_weight")->setValue(7);
    // No Save has run, so the 7 is still in the box only and the library keeps its first value.
    EXPECT_EQ(editor->EditorLib().Header.Weight, 0.0f);
}

TEST_F(EditorTest, AddFillsNamesAndFilesFromTheTopOnly)
{
    const TestLibrary ten = MakeTestLibrary(QStringLiteral("ten"), DistinctColors(10));
    ShowInEditor(ten);
    QList<Row> before;
    for (int r = 0; r < 10; ++r)
        before << RowOf(*editor, r);

    // Only the last suffix is cut from a file name, so a.b.png becomes the name a.b.
    filesToChoose = {Picture(QStringLiteral("red.png"), 0xFFFF0000), Picture(QStringLiteral("a.b.png"), 0xFF00FF00),
                     Picture(QStringLiteral("blue.jpg"), 0xFF0000FF)};
    // Add starts at row 0 even when the grid is filled. The three files take over rows 0 to 2,
    // where only name and file change; ID, count and cost still belong to the row as it was.
    Click(InEditor<QPushButton>("Button_Add"));
    const QStringList names = {QStringLiteral("red"), QStringLiteral("a.b"), QStringLiteral("blue")};
    for (int r = 0; r < 3; ++r) {
        const Row now = RowOf(*editor, r);
        EXPECT_EQ(now.Name, names[r]);
        EXPECT_EQ(now.File, filesToChoose[r]);
        EXPECT_EQ(now.Id, before[r].Id);
        EXPECT_EQ(now.Count, before[r].Count);
        EXPECT_EQ(now.Cost, before[r].Cost);
    }
    for (int r = 3; r < 10; ++r)
        EXPECT_EQ(Describe(RowOf(*editor, r)), Describe(before[r])) << r;

    // A cancelled dialog changes nothing.
    filesToChoose.clear();
    Click(InEditor<QPushButton>("Button_Add"));
    EXPECT_EQ(RowOf(*editor, 0).Name, QStringLiteral("red"));
}

TEST_F(EditorTest, DeleteShiftsRowsUpAndClearsTheRowLeftOver)
{
    const TestLibrary five = MakeTestLibrary(QStringLiteral("five"), DistinctColors(5));
    auto fillFive = [&] {
        ShowInEditor(five);
        // Each row gets a file of its own, so it can be seen that the file moves up together with
        // the name.
        for (int r = 0; r < 5; ++r)
            editor->SetCellText(r, TFTilelibEditor::colSampleFile, QStringLiteral("/s/%1.png").arg(r));
    };

    // Row 2 selected: rows 3 and 4 move up, row 4 is emptied, the IDs stay.
    fillFive();
    ClickCell(2, 1);
    EXPECT_EQ(editor->SelectedRow(), 2);
    EXPECT_EQ(InEditor<QLabel>("Label_ID")->text(), QStringLiteral("2"));
    Click(InEditor<QPushButton>("Button_Del"));
    const QStringList names = {QStringLiteral("five-0"), QStringLiteral("five-1"), QStringLiteral("five-3"),
                               QStringLiteral("five-4")};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(RowOf(*editor, r).Id, QString::number(r));
        EXPECT_EQ(RowOf(*editor, r).Name, names[r]);
    }
    EXPECT_EQ(RowOf(*editor, 2).File, QStringLiteral("/s/3.png"));
    // Row 3 now holds what was tile 4, with its cost. The IDs checked above did not move with the
    // tiles, because an ID is the number of the row.
    EXPECT_EQ(RowOf(*editor, 3).Cost, QStringLiteral("4.50"));
    EXPECT_EQ(Describe(RowOf(*editor, 4)), "||||");

    // The last row cannot be deleted.
    fillFive();
    // Row 999 has no row below it that could move up, so the delete must leave the grid alone.
    ClickCell(999, 0);
    EXPECT_EQ(editor->SelectedRow(), 999);
    Click(InEditor<QPushButton>("Button_Del"));
    EXPECT_EQ(RowOf(*editor, 4).Name, QStringLiteral("five-4"));
    EXPECT_EQ(RowOf(*editor, 0).Name, QStringLiteral("five-0"));
}

TEST_F(EditorTest, DeleteBeforeAnyClickRemovesRowZero)
{
    ShowInEditor(MakeTestLibrary(QStringLiteral("three"), DistinctColors(3)));
    for (int r = 0; r < 3; ++r)
        editor->SetCellText(r, TFTilelibEditor::colSampleFile, QStringLiteral("/s/%1.png").arg(r));
    // No cell has been clicked, and the selection then counts as row 0: tiles 1 and 2 move up and
    // row 2 is left empty.
    Click(InEditor<QPushButton>("Button_Del"));
    EXPECT_EQ(RowOf(*editor, 0).Name, QStringLiteral("three-1"));
    EXPECT_EQ(RowOf(*editor, 1).Name, QStringLiteral("three-2"));
    EXPECT_EQ(Describe(RowOf(*editor, 2)), "||||");
}

TEST_F(EditorTest, DeleteWithEveryRowFilledClearsTheDuplicatedLastRow)
{
    for (int r = 0; r < 1000; ++r) {
        editor->SetCellText(r, TFTilelibEditor::colShortName, QStringLiteral("n%1").arg(r));
        editor->SetCellText(r, TFTilelibEditor::colSampleFile, QStringLiteral("/s/%1.png").arg(r));
    }
    // Rows 998 and 999 move up to 997 and 998. No empty row follows to be copied into 999, so it
    // would keep n999 a second time if it were not cleared.
    ClickCell(997, 1);
    Click(InEditor<QPushButton>("Button_Del"));
    EXPECT_EQ(RowOf(*editor, 997).Name, QStringLiteral("n998"));
    EXPECT_EQ(RowOf(*editor, 998).Name, QStringLiteral("n999"));
    EXPECT_EQ(Describe(RowOf(*editor, 999)), "||||");
}

TEST_F(EditorTest, SaveSkipsMissingSamplesAndWritesTheLibraryFolder)
{
    const QString folder = folders.UserRoot() + QStringLiteral("/mine");
    QDir().mkpath(folder);
    folderToChoose = folder;
    const QString red = Picture(QStringLiteral("red.png"), 0xFFFF0000);
    const QString blue = Picture(QStringLiteral("blue.png"), 0xFF0000FF);
    // The file in the middle is never made. Add lists it all the same, and only Save finds that it
    // is missing.
    filesToChoose = {red, pictures.file(QStringLiteral("gone.png")), blue};
    Click(InEditor<QPushButton>("Button_Add"));
    // Row 2 becomes tile 1 in the saved library, because the missing file of row 1 is left out.
    // The cost must follow the row's picture, not the row number.
    editor->SetCellText(2, TFTilelibEditor::colCost, QStringLiteral("2.25"));
    QTest::keyClicks(InEditor<QLineEdit>("Edit_tlname"), QStringLiteral("My glass"));
    QTest::keyClicks(InEditor<QLineEdit>("Edit_tlmemo"), QStringLiteral("note"));
    InEditor<TNumberBox>("NumberBox_tlavgcost")->setValue(12.5);
    QSignalSpy changed(editor.get(), &TFTilelibEditor::librariesChanged);

    // While the build runs, its texts are shown and Save cannot start again.
    bool saveEnabledDuringBuild = true;
    QString textDuringBuild;
    // The Save button is read at the first report that comes, while the text is renewed at each
    // one. The editor is the context object, so the connection would also end with it.
    const auto watch = QObject::connect(&session, &Session::progressChanged, editor.get(), [&] {
        if (textDuringBuild.isEmpty())
            saveEnabledDuringBuild = InEditor<QPushButton>("Button_Save")->isEnabled();
        textDuringBuild = InEditor<QLabel>("Label_progress")->text();
    });
    // Clicked directly and settled further down, so that the time between, with the session busy
    // and no signal sent yet, can be checked.
    Click(InEditor<QPushButton>("Button_Save"));
    EXPECT_TRUE(session.IsBusy()) << "the click returns while the library is built";
    EXPECT_EQ(changed.count(), 0);
    Settle(session);
    // The lambda refers to local variables of this test, so the connection must not outlive them.
    QObject::disconnect(watch);

    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(chooserCaption, QStringLiteral("Select Directory"));
    // The chooser opened in a new folder named after the library, which goes
    // again when another folder is chosen.
    EXPECT_EQ(chooserStart, QDir(ws.Folders.UserTileLibFolder).filePath(QStringLiteral("My glass")));
    EXPECT_TRUE(chooserStartExisted);
    EXPECT_FALSE(QFileInfo::exists(chooserStart));
    EXPECT_FALSE(saveEnabledDuringBuild);
    EXPECT_FALSE(textDuringBuild.isEmpty());
    EXPECT_EQ(InEditor<QLabel>("Label_progress")->text(), QStringLiteral("Sample Ready"));
    EXPECT_TRUE(InEditor<QPushButton>("Button_Save")->isEnabled());
    EXPECT_EQ(changed.count(), 1);

    const auto lib = ReadLibrary(folder);
    EXPECT_EQ(lib->Header.Magic, kTileLibMagic);
    EXPECT_EQ(lib->Header.Version, kTileLibVersion);
    // Three rows were listed but two tiles are saved, which is how a missing sample differs from
    // an unreadable one: it is skipped and reported by no error.
    EXPECT_EQ(lib->TileCount, 2);
    EXPECT_EQ(lib->Header.ColorCount, 2);
    EXPECT_EQ(lib->Header.LibName.ToQString(), QStringLiteral("My glass"));
    EXPECT_EQ(lib->Header.Note.ToQString(), QStringLiteral("note"));
    EXPECT_EQ(lib->Header.CostRaw, 12.5f);
    EXPECT_EQ(lib->Header.CellWidthPx, 32);
    EXPECT_EQ(lib->Tiles[0].SampleFile.ToQString(), red);
    EXPECT_EQ(lib->Tiles[1].SampleFile.ToQString(), blue);
    EXPECT_EQ(lib->Tiles[1].ShortName.ToQString(), QStringLiteral("blue"));
    EXPECT_EQ(lib->Tiles[1].Cost, 2.25f);
    EXPECT_EQ(lib->Tiles[1].AvgColor.B, 255);
    EXPECT_EQ(lib->Tiles[1].AvgColor.R, 0);
    for (const char* name : {"srcmap.bmp", "fastmap.bmp", "pickermap.bmp"})
        EXPECT_TRUE(FilesIn(folder).contains(QLatin1String(name))) << name;
    EXPECT_EQ(editor->EditorLib().TileCount, 2);
    EXPECT_EQ(InEditor<TPictureView>("Img_imglibpreview")->Picture().size(), QSize(160, 48));
    // The grid is not refilled: the row of the missing file stays.
    EXPECT_EQ(RowOf(*editor, 1).Name, QStringLiteral("gone"));
}

// The editor may be gone (the program closed) before the build it started
// ends: the library is written all the same and the editor is left alone.
TEST_F(EditorTest, AnEditorGoneBeforeItsBuildEndsIsLeftAlone)
{
    const QString folder = folders.UserRoot() + QStringLiteral("/left");
    QDir().mkpath(folder);
    folderToChoose = folder;
    filesToChoose = {Picture(QStringLiteral("red.png"), 0xFFFF0000)};
    Click(InEditor<QPushButton>("Button_Add"));
    Click(InEditor<QPushButton>("Button_Save"));
    // If the build were already over, taking the editor away would prove nothing, so the test
    // stops here in that case.
    ASSERT_TRUE(session.IsBusy());
    // Destroys the editor in the middle of the build. From here on the session alone brings the
    // build to its end, and nothing may reach for the window.
    editor.reset();
    EXPECT_TRUE(Ok(Settle(session)));
    EXPECT_EQ(ReadLibrary(folder)->TileCount, 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(EditorTest, SaveWithAnUnreadableSampleWritesNothingAndSaysWhich)
{
    // A library already in the folder must survive the failed save.
    const QString folder = folders.UserRoot() + QStringLiteral("/kept");
    const TestLibrary old = MakeTestLibrary(QStringLiteral("old"), DistinctColors(3));
    SaveTestLibrary(folder, old);
    const QByteArray oldBytes = readAll(TileLibFileName(folder));
    const QStringList oldFiles = FilesIn(folder);
    folderToChoose = folder;

    const QString bad = pictures.file(QStringLiteral("broken.png"));
    // The file exists but cannot be read as a picture. Unlike a missing file this stops the whole
    // save, even though the first sample is good.
    writeAll(bad, QByteArray("this is not a picture"));
    filesToChoose = {Picture(QStringLiteral("ok.png"), 0xFF00FF00), bad};
    Click(InEditor<QPushButton>("Button_Add"));
    QSignalSpy changed(editor.get(), &TFTilelibEditor::librariesChanged);
    Save();

    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("broken.png"))) << errors.first().toStdString();
    // The bytes show that the old library file was not touched, and the list of names that no new
    // file was left beside it.
    EXPECT_EQ(readAll(TileLibFileName(folder)), oldBytes);
    EXPECT_EQ(FilesIn(folder), oldFiles);
    // The library held by the editor must not be filled halfway either, so it still has no tiles.
    EXPECT_EQ(editor->EditorLib().TileCount, 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(InEditor<QPushButton>("Button_Save")->isEnabled());
}

TEST_F(EditorTest, CancelledFolderChooserChangesNothing)
{
    filesToChoose = {Picture(QStringLiteral("ok.png"), 0xFF00FF00)};
    Click(InEditor<QPushButton>("Button_Add"));
    // An empty folder stands for a cancelled chooser.
    folderToChoose.clear();
    Save();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(editor->EditorLib().TileCount, 0);
    // The header of a saved library carries kTileLibMagic. A 0 here shows that the save stopped
    // before it prepared the header.
    EXPECT_EQ(editor->EditorLib().Header.Magic, 0u);
}

TEST_F(EditorTest, SaveProposesAFolderOfItsOwnInTheUserLibraryFolder)
{
    // The user's library folder is made again when it has gone.
    ASSERT_TRUE(QDir(ws.Folders.UserTileLibFolder).removeRecursively());
    filesToChoose = {Picture(QStringLiteral("red.png"), 0xFFFF0000)};
    Click(InEditor<QPushButton>("Button_Add"));
    // A colon is not allowed in Windows file names, so the folder gets an underscore in its place:
    // "Garden: glass" becomes "Garden_ glass". The name in the box keeps the colon.
    InEditor<QLineEdit>("Edit_tlname")->setText(QStringLiteral("Garden: glass"));
    // The chooser now answers with the very folder it was opened in.
    takeStartFolder = true;
    QSignalSpy changed(editor.get(), &TFTilelibEditor::librariesChanged);
    Save();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    const QString garden = QDir(ws.Folders.UserTileLibFolder).filePath(QStringLiteral("Garden_ glass"));
    EXPECT_EQ(chooserStart, garden);
    EXPECT_EQ(ReadLibrary(garden)->TileCount, 1);
    EXPECT_EQ(changed.count(), 1);

    // Saved again, the library goes back into its own folder.
    Save();
    EXPECT_EQ(chooserStart, garden);

    // A new library of the same name does not take the other one's folder.
    NewTileLib(editor->EditorLib());
    InEditor<QLineEdit>("Edit_tlname")->setText(QStringLiteral("Garden: glass"));
    Save();
    // The first folder has no number, and the count for further ones starts at 2.
    const QString second = QDir(ws.Folders.UserTileLibFolder).filePath(QStringLiteral("Garden_ glass (2)"));
    EXPECT_EQ(chooserStart, second);
    EXPECT_EQ(ReadLibrary(garden)->TileCount, 1);
    EXPECT_EQ(ReadLibrary(second)->TileCount, 1);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // Cancelled: the proposed folder goes again.
    NewTileLib(editor->EditorLib());
    InEditor<QLineEdit>("Edit_tlname")->setText(QStringLiteral("Garden: glass"));
    takeStartFolder = false;
    folderToChoose.clear();
    Save();
    EXPECT_EQ(chooserStart, QDir(ws.Folders.UserTileLibFolder).filePath(QStringLiteral("Garden_ glass (3)")));
    EXPECT_TRUE(chooserStartExisted);
    EXPECT_FALSE(QFileInfo::exists(chooserStart));
    // One signal for each finished save: twice into the first folder and once into the second. The
    // cancelled one adds none.
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(EditorTest, SaveNeverWritesIntoALibraryRootItself)
{
    filesToChoose = {Picture(QStringLiteral("red.png"), 0xFFFF0000)};
    Click(InEditor<QPushButton>("Button_Add"));
    InEditor<QLineEdit>("Edit_tlname")->setText(QStringLiteral("rooted"));
    QSignalSpy changed(editor.get(), &TFTilelibEditor::librariesChanged);
    // The same folder is given with and without a slash at the end, so comparing the plain texts
    // of the paths would not be enough to recognise it.
    const QString roots[] = {ws.Folders.UserTileLibFolder, ws.Folders.UserTileLibFolder + QStringLiteral("/"),
                             ws.Folders.BuiltinTileLibFolder};
    for (const QString& root : roots) {
        // Emptied in each round, because exactly one error per root is expected.
        errors.clear();
        const QStringList before = FilesIn(root);
        folderToChoose = root;
        Save();
        ASSERT_EQ(errors.size(), 1) << root.toStdString();
        EXPECT_TRUE(errors.first().contains(QStringLiteral("sub-folder"))) << errors.first().toStdString();
        EXPECT_EQ(FilesIn(root), before) << root.toStdString();
        EXPECT_FALSE(QFileInfo::exists(chooserStart)) << "the unused proposal goes";
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(editor->EditorLib().TileCount, 0);
}

TEST_F(EditorTest, LoadShowsTheLibraryAndCutsValuesToTheBoxRanges)
{
    // The cells are 8 pixels wide and the tiles 150 by 150, more than the size boxes can show.
    TestLibrary twelve = MakeTestLibrary(QStringLiteral("twelve"), DistinctColors(12), 8, 150, 150);
    twelve.Lib->Header.Shape = tsRound;
    twelve.Lib->Header.SizeUnit = suInch;
    twelve.Lib->Header.Note.Assign(QStringLiteral("a note"));
    twelve.Lib->Tiles[11].SampleFile.Assign(QStringLiteral("/samples/eleven.png"));
    const QString source = folders.UserRoot() + QStringLiteral("/twelve");
    SaveTestLibrary(source, twelve);

    // Two files are chosen, but only the first is loaded; the second does not even exist as a
    // library.
    filesToChoose = {TileLibFileName(source), QStringLiteral("/ignored/second")};
    Click(InEditor<QPushButton>("Button_load"));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(InEditor<QLabel>("Label1_Count")->text(), QStringLiteral("12 cfg:12"));
    EXPECT_EQ(Describe(RowOf(*editor, 11)), "11|twelve-11|/samples/eleven.png|1|11.50");
    // The library ends at row 11, so this first row after it must be empty.
    EXPECT_EQ(Describe(RowOf(*editor, 12)), "||||");
    EXPECT_EQ(InEditor<QComboBox>("cbox_tileshape")->currentText(), QStringLiteral("Round (Ellipse)"));
    EXPECT_EQ(InEditor<QComboBox>("CBox_sizeunit")->currentText(), QStringLiteral("inch"));
    EXPECT_EQ(InEditor<QLineEdit>("Edit_tlname")->text(), QStringLiteral("twelve"));
    EXPECT_EQ(InEditor<QLineEdit>("Edit_tlmemo")->text(), QStringLiteral("a note"));
    EXPECT_EQ(InEditor<TNumberBox>("NumberBox_cellwdpx")->value(), 8);
    EXPECT_EQ(InEditor<TPictureView>("Img_imglibpreview")->Picture().size(), twelve.PickerMap.size());
    // 150 is shown as 100; filling the window stores nothing.
    EXPECT_EQ(InEditor<QDoubleSpinBox>("sbox_tilewd")->value(), 100);
    // Changing the size box normally stores into the library at once. If filling the window did so
    // too, merely opening a library would turn its 150 into 100.
    EXPECT_EQ(editor->EditorLib().Header.TileWidth, 150.0f);

    const QString target = folders.UserRoot() + QStringLiteral("/resaved");
    QDir().mkpath(target);
    folderToChoose = target;
    Save();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    const auto saved = ReadLibrary(target);
    // Save reads the boxes, so the 100 shown now replaces the 150 that the library had kept until
    // here.
    EXPECT_EQ(saved->Header.TileWidth, 100.0f);
    EXPECT_EQ(saved->Header.TileHeight, 100.0f);
    EXPECT_EQ(saved->Header.Shape, tsRound);
    EXPECT_EQ(saved->Header.SizeUnit, suInch);
}

TEST_F(EditorTest, SavesAndLoadsThePackAndCostsOfGlass)
{
    const QString folder = folders.UserRoot() + QStringLiteral("/smalti");
    QDir().mkpath(folder);
    folderToChoose = folder;
    filesToChoose = {Picture(QStringLiteral("gold.png"), 0xFFD4AF37)};
    Click(InEditor<QPushButton>("Button_Add"));
    QTest::keyClicks(InEditor<QLineEdit>("Edit_tlname"), QStringLiteral("Smalti"));
    InEditor<TNumberBox>("NumberBox_tlavgcost")->setValue(25000);
    InEditor<TNumberBox>("NumberBox_tlavgcost2")->setValue(25000);
    QTest::keyClicks(InEditor<QLineEdit>("Edit_packtiles"), QStringLiteral("225"));
    // The price is typed as the current locale writes it, with a decimal comma where that is
    // usual, because the field is read in the same way.
    QTest::keyClicks(InEditor<QLineEdit>("Edit_packprice"), QLocale().toString(450.75));
    Save();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ReadLibrary(folder)->Header.CostRaw, 25000.0f);
    EXPECT_EQ(ReadLibrary(folder)->Header.CostFinish, 25000.0f);
    std::optional<TilePack> pack;
    // The pack lies in a file of its own in the library's folder, so it is read apart from the
    // library.
    ASSERT_TRUE(Ok(ReadTilePack(folder, pack)));
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->TilesPerPack, 225);
    EXPECT_EQ(pack->PricePerPack, 450.75);

    // Loaded again, the fields show the pack; emptied, the pack goes at the next save.
    InEditor<QLineEdit>("Edit_packtiles")->clear();
    InEditor<QLineEdit>("Edit_packprice")->clear();
    ASSERT_TRUE(editor->LoadEditorLib(TileLibFileName(folder)));
    EXPECT_EQ(InEditor<QLineEdit>("Edit_packtiles")->text(), QStringLiteral("225"));
    // The price is shown with two decimals in the current locale, whatever number of digits was
    // typed.
    EXPECT_EQ(InEditor<QLineEdit>("Edit_packprice")->text(), QLocale().toString(450.75, 'f', 2));
    EXPECT_EQ(InEditor<TNumberBox>("NumberBox_tlavgcost")->value(), 25000);
    InEditor<QLineEdit>("Edit_packtiles")->clear();
    InEditor<QLineEdit>("Edit_packprice")->clear();
    Save();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // With both fields empty there is no pack, and the old file must go as well, or the next load
    // would bring the pack back.
    EXPECT_FALSE(QFileInfo::exists(TilePackFileName(folder)));
    EXPECT_FALSE(editor->EditorPack().has_value());
}

TEST_F(EditorTest, APackTheFieldsCannotGiveIsRefusedBeforeTheFolderIsAsked)
{
    // One field without the other is refused, while both empty would be a library without a pack.
    // Tiles must be a whole number from 1, but a price may be 0. Each message is compared by its
    // beginning only, so the shorter ones leave the rest open.
    const struct {
        const char* Tiles;
        const char* Price;
        const char* Message;
    } cases[] = {
        {"225", "", "A pack needs both the tiles per pack and the price per pack (\"225\" and \"\")"},
        {"", "4", "A pack needs both"},
        {"0", "4", "Tiles per pack \"0\": expected a whole number from 1 to 1000000"},
        {"2.5", "4", "Tiles per pack \"2.5\""},
        {"many", "4", "Tiles per pack \"many\""},
        {"225", "-1", "Price per pack \"-1\": expected a number from 0 to 1000000"},
        {"225", "cheap", "Price per pack \"cheap\""},
    };
    // The folder is only named and not made, so finding it later would mean that a refused save
    // had created it.
    const QString folder = folders.UserRoot() + QStringLiteral("/refused");
    folderToChoose = folder;
    filesToChoose = {Picture(QStringLiteral("gold.png"), 0xFFD4AF37)};
    Click(InEditor<QPushButton>("Button_Add"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        errors.clear();
        // The caption is emptied in each round; if it stays empty, the chooser was not opened.
        chooserCaption.clear();
        InEditor<QLineEdit>("Edit_packtiles")->setText(QLatin1String(c.Tiles));
        InEditor<QLineEdit>("Edit_packprice")->setText(QLatin1String(c.Price));
        Save();
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(QLatin1String(c.Message))) << errors.first().toStdString();
        EXPECT_TRUE(chooserCaption.isEmpty()) << "the folder chooser was opened";
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

TEST_F(EditorTest, ADamagedPackFileIsReportedAndTheLibraryLoadsWithoutIt)
{
    const QString source = folders.UserRoot() + QStringLiteral("/twelve");
    SaveTestLibrary(source, MakeTestLibrary(QStringLiteral("twelve"), DistinctColors(12)));
    writeAll(TilePackFileName(source), R"({"tilesPerPack": 225, "pricePerPack": "cheap"})");
    // A pack left over from before. The load must clear it, or the new library would appear with
    // the pack of another one.
    editor->SetEditorPack(TilePack{10, 1});
    ASSERT_TRUE(editor->LoadEditorLib(TileLibFileName(source)));
    EXPECT_TRUE(errors.isEmpty());
    // A damaged pack is a warning and not an error, because the library itself has been loaded.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("The pack file \"%1\" is damaged: \"pricePerPack\" is "
                                                           "\"cheap\", not a number")
                                                .arg(TilePackFileName(source))))
        << warnings.first().toStdString();
    EXPECT_EQ(InEditor<QLineEdit>("Edit_tlname")->text(), QStringLiteral("twelve"));
    EXPECT_FALSE(editor->EditorPack().has_value());
    EXPECT_TRUE(InEditor<QLineEdit>("Edit_packtiles")->text().isEmpty());
}

TEST_F(EditorTest, LoadOfAFileThatIsNoLibraryKeepsTheEditor)
{
    ShowInEditor(MakeTestLibrary(QStringLiteral("kept"), DistinctColors(2)));
    filesToChoose = {Picture(QStringLiteral("photo.png"), 0xFF00FF00)};
    Click(InEditor<QPushButton>("Button_load"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("photo.png")));
    // The file must be found to be no library before anything in the editor is replaced, so both
    // tiles and the grid are still there.
    EXPECT_EQ(editor->EditorLib().TileCount, 2);
    EXPECT_EQ(RowOf(*editor, 1).Name, QStringLiteral("kept-1"));
}

} // namespace

TEST_F(EditorTest, WarnsWhileTwoTilesShareAName)
{
    using C = TFTilelibEditor;
    auto warning = [this] {
        QCoreApplication::processEvents(); // the check runs once the grid's changes are done
        return InEditor<QLabel>("Label_namewarning")->text();
    };
    filesToChoose = {Picture(QStringLiteral("red.png"), 0xFFFF0000), Picture(QStringLiteral("blue.png"), 0xFF0000FF),
                     Picture(QStringLiteral("green.png"), 0xFF00FF00)};
    Click(InEditor<QPushButton>("Button_Add"));
    EXPECT_EQ(warning(), QString());

    // Capitals and the space at the end do not count when names are compared, so "Red " and "red"
    // are the same name. The message gives it as "red".
    editor->SetCellText(2, C::colShortName, QStringLiteral("Red "));
    EXPECT_TRUE(warning().contains(QStringLiteral("Rows 0 and 2 share the name \"red\""))) << warning().toStdString();
    // A row without a sample file is no tile.
    editor->SetCellText(5, C::colShortName, QStringLiteral("blue"));
    EXPECT_FALSE(warning().contains(QStringLiteral("\"blue\""))) << warning().toStdString();
    editor->SetCellText(2, C::colShortName, QStringLiteral("green"));
    EXPECT_EQ(warning(), QString());

    // A loaded library is checked as it is shown; Clear All ends the warning.
    editor->SetCellText(1, C::colShortName, QStringLiteral("red"));
    // Makes sure there is a warning for Clear All to end.
    EXPECT_FALSE(warning().isEmpty());
    Click(InEditor<QPushButton>("Button_Clear"));
    EXPECT_EQ(warning(), QString());
}
