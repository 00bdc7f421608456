/*
 * Drives the real main window the way a user does and checks what it shows, writes and reads back.
 * Each test gets a new session, workspace and window from the fixture; a test arms the answer to
 * the next dialog or message box, starts an action, lets the session settle, and then reads
 * widgets, workspace and files. The arming has to come before the action, because a modal dialog
 * holds up the code that opened it. The round-trip tests save from the fixture's window and load
 * into a second window on a session of its own, so equal state can only have come through the
 * file.
 */
#include "session_fixtures.h"
#include "build_info.h"
#include "main_window_outcomes.h"
#include "engine/colour_matching.h"
#include "engine/drawing.h"
#include "engine/pipeline.h"
#include "engine/workspace.h"
#include "test_support.h"
#include "ui/colour_error_label.h"
#include "ui/display_texts.h"
#include "ui/main_window.h"
#include "ui/picture_view.h"
#include "ui/tile_selector.h"
#include "ui/wizard.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <cstring>
#include <memory>

using namespace pc;
using testsupport::OnNextModal;
using testsupport::TempFolder;

namespace {

// The display language is cleared before the window is built and again after it is gone, so a text
// table set up during one test does not reach the next. Members are destroyed in reverse order of
// declaration, which the order of the fields below relies on.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearDisplayLanguage();
        session = std::make_unique<Session>();
        // Points into the session, which keeps ownership; the pointer is good only as long as the
        // session is.
        ws = &testsupport::FixtureWorkspace(*session);
        form = MakeForm(*session);
    }
    void TearDown() override
    {
        // The window goes first, while the session it was built on still exists.
        form.reset();
        ClearDisplayLanguage();
    }

    // A main window on the build's own program folder (with the built-in
    // libraries) and a temporary documents folder.
    std::unique_ptr<TForm1> MakeForm(Session& s)
    {
        // A second window made within a test gets the same docs folder as the first, since both
        // come from the fixture's one home folder.
        return std::make_unique<TForm1>(s, QStringLiteral(PEBBLECRAFT_BINARY_DIR "/bin"),
                                        home.mkdir(QStringLiteral("docs")));
    }

    // The lookup goes by type as well as by name, so an object of that name but of another class
    // counts as missing. The failure is recorded without ending the test, and the caller gets
    // null.
    template <typename T>
    T* Find(const char* name)
    {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Gives the text of a control whatever its class, by trying one cast after another. The search
    // is for QObject because actions are not widgets. A missing object and one without a text give
    // two different placeholders, so a failed comparison tells which of the two happened.
    QString Shown(const char* name)
    {
        QObject* o = form->findChild<QObject*>(QString::fromLatin1(name));
        if (!o)
            return QStringLiteral("<missing %1>").arg(QLatin1String(name));
        // Menu texts carry their mnemonic marks ("&Help"); the user sees them underlined.
        if (auto* m = qobject_cast<QMenu*>(o))
            return QString(m->title()).remove(QLatin1Char('&'));
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            return b->text();
        if (auto* l = qobject_cast<QLabel*>(o))
            return l->text();
        if (auto* g = qobject_cast<QGroupBox*>(o))
            return g->title();
        if (auto* a = qobject_cast<QAction*>(o))
            return QString(a->text()).remove(QLatin1Char('&'));
        return QStringLiteral("<no text>");
    }
    // Writes the file name into the file dialog that the next click opens and
    // presses its Save (Open) button.
    static void ChooseFile(const QString& fileName) { testsupport::ChooseFileInNextDialog(fileName); }
    // Closes the next message box with the button of the given object name
    // (or its default button) and records its text.
    void AnswerMessage(const char* buttonName = nullptr)
    {
        // Only arms the answer; the function returns at once and messageText is filled when the
        // box appears. The lambda keeps a pointer to the fixture and the name's pointer, so the
        // name must outlive the call, as a string literal does.
        OnNextModal("QMessageBox", [this, buttonName](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            messageText = box->text();
            // A name that is not found in the box gives null here, the same as no name at all, and
            // is then answered with Cancel.
            QAbstractButton* button =
                buttonName ? box->findChild<QAbstractButton*>(QString::fromLatin1(buttonName)) : nullptr;
            // Without a named button the box is cancelled if it has a Cancel button, as a question
            // does, and accepted otherwise, as a plain error message needs.
            if (button)
                button->click();
            else
                box->button(QMessageBox::Cancel) ? box->button(QMessageBox::Cancel)->click() : box->accept();
        });
    }

    // Declared first and so removed last, after the window and the session that may still use
    // files in it.
    TempFolder home;
    std::unique_ptr<Session> session;
    Workspace* ws = nullptr;
    std::unique_ptr<TForm1> form;
    // Holds the text of the last box answered through AnswerMessage. It keeps its value between
    // boxes, so a test that needs to know whether a new one came clears it first.
    QString messageText;
};

} // namespace

// Before the first show the controls carry lookup keys such as "F1 Save"; showing the window turns
// them into display texts, here "Save". No language has been chosen, so the English texts are
// expected.
TEST_F(MainWindow, ControlsShowKeysUntilFirstShowThenEnglishTexts)
{
    EXPECT_EQ(Shown("BT_Save"), QStringLiteral("F1 Save"));
    EXPECT_EQ(Shown("MenuItem_help"), QStringLiteral("MM1_Help"));

    form->show();
    struct Case { const char* name; const char* text; };
    const Case cases[] = {
        {"BT_NewPrj", "New"}, {"BT_Load", "Load"}, {"BT_Save", "Save"}, {"Button_importPlt", "Save Pic"},
        {"Label3", "Display Scale"}, {"Button_showthumbview", "Thumb"}, {"Button_DrawAsPhoto", "Pic"},
        {"Button_DrawAsID", "ID"}, {"Button6", "Color"}, {"Button2", "Info"},
        {"Label_enablevstotal", "Enable: 0 / Total: 0"}, {"Button1", "Pick Tile"},
        {"Label1", "Click to select Tile"}, {"Label_brushidandname", "--"}, {"Label_posandid", "X0Y0"},
        {"GroupBox_workplan", "Workplan (for manual assembling)"}, {"Button_wp_pic", "Picture"},
        {"Button_wp_excel", "Excel File"}, {"GroupBox_robot", "Mosaic Robot"},
        {"Button_robotcode", "Robot Operation CODES"}, {"Button_robotbom", "Bill of Materials"},
        {"GroupBox_buymosaic", "Buy Mosaic"}, {"Button_rawpackage", "Package of Raw Tiles"},
        {"Button_donemosaic", "Assembled Mosaic"},
        {"MenuItem_project", "Mosaic Project"}, {"MenuItem_newprj", "Create New Mosaic"},
        {"MenuItem_tilelib", "Tile Lib"}, {"menuitem_managetilelib", "Manage TileLib"},
        {"MenuItem_newtilelib", "Create Tile Lib"}, {"MenuItem_setting", "Setting"},
        {"MenuItem_renderoption", "Render Option"}, {"MenuItem_help", "Help"}, {"MenuItem_about", "About"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.name), QString::fromUtf8(c.text)) << c.name;
    auto* tabs = Find<QTabWidget>("TabControl1");
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Edit"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Plan/Order"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The start and the end of the caption are checked separately: the name with the version, then
    // the scale with two decimals, which is 1.00 for an unscaled view.
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Pebblecraft %1 Scale:").arg(QLatin1String(kVersion))));
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("Scale:1.00"))) << form->windowTitle().toStdString();

    // The brush label shows what the program writes, even a key of the table.
    SetKeyText(Find<QLabel>("Label_brushidandname"), QStringLiteral("F1 Save"));
    // The label was given "F1 Save", which became "Save" on the toolbar button above. Here it has
    // to stay as written, which shows that this label bypasses the lookup.
    EXPECT_EQ(Shown("Label_brushidandname"), QStringLiteral("F1 Save"));
    // Other labels pass program texts through the lookup; without an entry they stay.
    SetKeyText(Find<QLabel>("Label_posandid"), QStringLiteral("X3_Y4"));
    EXPECT_EQ(Shown("Label_posandid"), QStringLiteral("X3_Y4"));
}

// The states are set on each show and not only on the first, so the test shows the window,
// disturbs what the show has set, and then hides and shows it again.
TEST_F(MainWindow, EveryShowingSetsEnabledStatesAndClearsMosaicReady)
{
    form->show();
    // Plans, the quote and the picture export wait for a mosaic.
    const char* disabled[] = {"Button_robotcode", "Button_robotbom", "Button_donemosaic", "Button6",
                              "Button_wp_pic",    "Button_wp_excel", "Button_rawpackage", "Button_importPlt",
                              "BT_Save"};
    const char* enabled[] = {"Button_DrawAsPhoto", "Button_DrawAsID", "BT_NewPrj", "BT_Load",
                             "Button2",            "Button1"};
    for (const char* name : disabled)
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    for (const char* name : enabled)
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    // Menu entries are actions, not widgets, so they cannot be part of the name lists above.
    EXPECT_FALSE(Find<QAction>("MenuItem_renderoption")->isEnabled());
    EXPECT_TRUE(Find<QAction>("menuitem_managetilelib")->isEnabled());
    EXPECT_TRUE(Find<QAction>("MenuItem_newtilelib")->isEnabled());

    // A second showing: states set again, MosaicReady cleared, the caption
    // not extended twice, the view back at the top-left.
    const QString caption = form->windowTitle();
    // The picture must be larger than the visible area. A scroll bar limits a value to its range,
    // so with a small picture both bars would stay at 0 and the check for the top-left position
    // would prove nothing.
    ws->MosaicPicture = testsupport::solidImage(1500, 1200, 0xFF336699);
    form->ShowMosaicPicture();
    auto* scroll = Find<TScrollBox>("ScrollBox1");
    scroll->horizontalScrollBar()->setValue(500);
    scroll->verticalScrollBar()->setValue(300);
    // These are the opposite of what a show sets, so the checks after the second show can only
    // pass if it sets them again.
    Find<QWidget>("Button_DrawAsID")->setEnabled(false);
    Find<QAction>("MenuItem_newtilelib")->setEnabled(false);
    ws->RenderState->MosaicReady = 1;
    form->hide();
    form->show();
    EXPECT_EQ(ws->RenderState->MosaicReady, 0);
    EXPECT_TRUE(Find<QWidget>("Button_DrawAsID")->isEnabled());
    EXPECT_TRUE(Find<QAction>("MenuItem_newtilelib")->isEnabled());
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

// The slider scales the view only: picture pixels stay picture units for the
// mouse, the brush cursor keeps its cell, and the picture itself is unchanged.
TEST_F(MainWindow, DisplayScaleScalesTheMosaicViewOnly)
{
    form->show();
    ws->MosaicPicture = testsupport::solidImage(400, 300, 0xFF102030);
    form->ShowMosaicPicture();
    auto* view = Find<TPictureView>("Image1");
    auto* brush = Find<TPictureView>("Image_brush");
    brush->SetPicture(testsupport::solidImage(20, 20, 0xFFFFFFFF));
    brush->SetUnitPos(QPointF(100, 50));
    EXPECT_EQ(view->size(), QSize(400, 300));
    EXPECT_EQ(brush->geometry(), QRect(100, 50, 20, 20));

    auto* slider = Find<QSlider>("track_mainscale");
    EXPECT_DOUBLE_EQ(form->MainScale(), 1.0);
    slider->setFocus();
    // Home moves the slider to its minimum, a scale of 0.3. The 400 x 300 picture then takes 120 x
    // 90 on screen, and the 20 x 20 brush at (100, 50) becomes 6 x 6 at (30, 15).
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(form->MainScale(), 0.3);
    EXPECT_DOUBLE_EQ(view->Scale(), 0.3);
    EXPECT_EQ(view->size(), QSize(120, 90));
    EXPECT_EQ(brush->geometry(), QRect(30, 15, 6, 6));
    // The size in picture units and the picture in the workspace stay at 400 x 300; only the
    // widget has shrunk.
    EXPECT_EQ(view->UnitSize(), QSize(400, 300));
    EXPECT_EQ(ws->MosaicPicture.size(), QSize(400, 300));

    QPointF pressedAt;
    QObject::connect(view, &TPictureView::MouseDown, [&](Qt::MouseButton, QPointF units) { pressedAt = units; });
    // The click is given in widget pixels and reported in picture units: 60 / 0.3 = 200 and 45 /
    // 0.3 = 150. The checks allow a small difference because the division is done in floating
    // point.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(60, 45));
    EXPECT_NEAR(pressedAt.x(), 200, 0.01);
    EXPECT_NEAR(pressedAt.y(), 150, 0.01);

    // End is the slider's maximum, and the sizes that follow show that it is full scale. Position
    // and size must come back exactly, without rounding left over from the reduced scale.
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(view->size(), QSize(400, 300));
    EXPECT_EQ(brush->geometry(), QRect(100, 50, 20, 20));
    // A new picture at a reduced scale keeps the scale.
    QTest::keyClick(slider, Qt::Key_Home);
    ws->MosaicPicture = testsupport::solidImage(1000, 500, 0xFF102030);
    form->ShowMosaicPicture();
    // The scale of 0.3 applies to the new picture at once: 1000 x 500 gives 300 x 150.
    EXPECT_EQ(view->size(), QSize(300, 150));
}

TEST_F(MainWindow, SavePicWritesTheFormatOfTheChosenExtension)
{
    form->show();
    ws->MosaicPicture = testsupport::solidImage(64, 48, 0xFF20A040);
    ws->RenderState->MosaicReady = 1;
    // The window does not notice a flag written straight into the workspace. This call makes it
    // look again and enables the export button, which would otherwise ignore the clicks below.
    form->MosaicChanged();
    TempFolder out;
    struct Case { const char* name; QByteArray magic; };
    // The first bytes tell the real format whatever the extension says: FF D8 FF for JPEG, "BM"
    // for a bitmap, and 89 followed by "PNG" for PNG.
    const Case cases[] = {{"m.jpg", QByteArray("\xFF\xD8\xFF", 3)}, {"m.bmp", QByteArray("BM")},
                          {"m.png", QByteArray("\x89PNG", 4)}};
    auto* button = Find<QAbstractButton>("Button_importPlt");
    for (const Case& c : cases) {
        ChooseFile(out.file(QString::fromLatin1(c.name)));
        QTest::mouseClick(button, Qt::LeftButton);
        // The click returns before the worker has finished writing, so the file may be read only
        // after this.
        testsupport::Settle(*session);
        const QByteArray bytes = testsupport::readAll(out.file(QString::fromLatin1(c.name)));
        EXPECT_TRUE(bytes.startsWith(c.magic)) << c.name;
        QImage back(out.file(QString::fromLatin1(c.name)));
        EXPECT_EQ(back.size(), QSize(64, 48)) << c.name;
    }
    // The picture dialog offers the three formats, JPEG first.
    auto* dialog = Find<QFileDialog>("SaveDialog_pic");
    EXPECT_EQ(dialog->nameFilters(),
              QStringList({"JPEG (*.jpg)", "Bitmap (*.bmp)", "PNG (*.png)"}));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("jpg"));

    // No encoder for the extension: an error naming the file, nothing written.
    ChooseFile(out.file(QStringLiteral("m.gif")));
    // Two modal windows follow one click here, first the file dialog and then the error box. Both
    // answers are armed beforehand, each for its own class of window.
    AnswerMessage();
    QTest::mouseClick(button, Qt::LeftButton);
    testsupport::Settle(*session);
    EXPECT_TRUE(messageText.contains(QStringLiteral("m.gif"))) << messageText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out.file(QStringLiteral("m.gif"))));

    // No mosaic yet: the button waits for one, and an empty picture is not written.
    ws->RenderState->MosaicReady = 0;
    form->MosaicChanged();
    EXPECT_FALSE(button->isEnabled());
    ws->MosaicPicture = QImage();
    // With the button disabled, the export is started through the window's method instead. The
    // picture is empty, so the export must fail with a message and leave no file behind.
    AnswerMessage();
    QString error;
    EXPECT_FALSE(testsupport::SavePicture(*form, out.file(QStringLiteral("empty.png")), &error));
    EXPECT_TRUE(messageText.contains(QStringLiteral("empty.png")));
    EXPECT_EQ(error, messageText) << "the outcome tells what the message box said";
    EXPECT_FALSE(QFileInfo::exists(out.file(QStringLiteral("empty.png"))));
}

TEST_F(MainWindow, ProjectDialogsStartInTheProjectFolder)
{
    form->show();
    for (const char* name : {"SaveDialog_project", "OpenDialog_project"}) {
        auto* dialog = Find<QFileDialog>(name);
        EXPECT_EQ(dialog->nameFilters(), QStringList({"Mosaic Project (*.fmp)"})) << name;
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("fmp")) << name;
    }
    QString shownIn;
    // Notes the folder the dialog opens in and then cancels it, so that nothing is saved; the last
    // check confirms that the project folder stays without files.
    OnNextModal("QFileDialog", [&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        shownIn = dialog->directory().absolutePath();
        dialog->reject();
    });
    form->MenuItem_saveasClick();
    EXPECT_EQ(shownIn, QDir(ws->Folders.ProjectFolder).absolutePath());
    EXPECT_TRUE(QDir(ws->Folders.ProjectFolder).entryList(QDir::Files).isEmpty());
}

// A folder holds the side files of one project. Saving another project there
// asks first; the sub-folder named after the new project keeps both intact.
TEST_F(MainWindow, SaveIntoAFolderWithAnotherProjectAsksFirst)
{
    // The folder starts with a project and a library file beside it, both with contents that are
    // easy to recognise, so the checks can tell whether either was touched.
    form->show();
    TempFolder out;
    const QString other = out.file(QStringLiteral("first.fmp"));
    testsupport::writeAll(other, QByteArray("first"));
    testsupport::writeAll(out.file(QStringLiteral("tilelib.dat")), QByteArray("first library"));
    // Save As asks for the name every time (the toolbar's Save saves into the project's file once it has one).
    struct Case { const char* answer; bool intoSubFolder; bool replaced; };
    // The answer is the object name of the button to press, and null stands for Cancel. The
    // replacing case has to stay last: it leaves second.fmp in the folder, nothing in the loop
    // removes it, and its size is checked after the loop.
    const Case cases[] = {{nullptr, false, false}, {"Button_subfolder", true, false}, {"Button_replace", false, true}};
    for (const Case& c : cases) {
        const char* label = c.answer ? c.answer : "cancel";
        // Every round starts from the same folder: the first library is put back and the
        // sub-folder of an earlier round is removed.
        testsupport::writeAll(out.file(QStringLiteral("tilelib.dat")), QByteArray("first library"));
        QDir(out.file(QStringLiteral("second"))).removeRecursively();
        messageText.clear();
        ChooseFile(out.file(QStringLiteral("second.fmp")));
        AnswerMessage(c.answer);
        QSignalSpy saved(form.get(), &TForm1::projectSaved);
        form->MenuItem_saveasClick();
        testsupport::Settle(*session);
        // A cancelled question also ends in exactly one signal, carrying false, so whoever waits
        // for the outcome of a save is not left waiting.
        ASSERT_EQ(saved.count(), 1) << label;
        EXPECT_EQ(saved.first().first().toBool(), c.answer != nullptr) << label;
        EXPECT_TRUE(messageText.contains(QStringLiteral("first.fmp"))) << label << messageText.toStdString();
        // Only the sub-folder answer creates second/, and both the project and its library file go
        // into it. The library of the first project changes only when replacing was chosen.
        EXPECT_EQ(QFileInfo::exists(out.file(QStringLiteral("second/tilelib.dat"))), c.intoSubFolder) << label;
        EXPECT_EQ(QFileInfo::exists(out.file(QStringLiteral("second/second.fmp"))), c.intoSubFolder) << label;
        EXPECT_EQ(testsupport::readAll(out.file(QStringLiteral("tilelib.dat"))) != QByteArray("first library"),
                  c.replaced)
            << label;
        // The other project's own file stays as it was even after replacing; what gets replaced is
        // the library file beside it.
        EXPECT_EQ(testsupport::readAll(other), QByteArray("first")) << label;
    }
    EXPECT_EQ(QFileInfo(out.file(QStringLiteral("second.fmp"))).size(), kProjectFileSize);

    // A library folder is in use as well.
    TempFolder lib;
    // There is no project file here, only a tilelib.dat of the full library size. That alone must
    // bring up the question, and cancelling it must leave no p.fmp.
    testsupport::writeAll(lib.file(QStringLiteral("tilelib.dat")), QByteArray(int(kTileLibFileSize), '\0'));
    ChooseFile(lib.file(QStringLiteral("p.fmp")));
    AnswerMessage();
    messageText.clear();
    form->MenuItem_saveasClick();
    testsupport::Settle(*session);
    EXPECT_FALSE(messageText.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(lib.file(QStringLiteral("p.fmp"))));
}

TEST_F(MainWindow, ProjectSizeText)
{
    TMosaicProject p{};
    p.Width = 2000;
    p.Height = 1600;
    p.SizeUnit = suMM;
    EXPECT_EQ(TForm1::ProjectSizeText(p), QStringLiteral("2000.00 x 1600.00 mm"));
    // The nearest float to 12.345 lies slightly above it, at about 12.34500027, so two decimals
    // give 12.35 and not 12.34.
    p.Width = 12.345f;
    p.Height = 7;
    p.SizeUnit = suInch;
    EXPECT_EQ(TForm1::ProjectSizeText(p), QStringLiteral("12.35 x 7.00 inch"));
    form->show();
    // With no mosaic made yet the window shows zero sizes in millimetres.
    EXPECT_EQ(Find<QGroupBox>("GroupBox_F1size")->title(), QStringLiteral("0.00 x 0.00 mm"));
}

namespace {

// A mosaic of the built-in "demo10" library from a colour gradient, with one
// cell painted by hand and one tile switched off.
void MakeDemoMosaic(Workspace& ws, TForm1& form, const MatchSettings& matching = MatchSettings())
{
    Session& session = form.session();
    const QStringList libs = ws.ListTileLibs();
    // List entries begin with the library's name followed by " :", so the pattern cannot pick a
    // library whose name merely starts with demo10. The position in this list is what the settings
    // take as the selected library; -1 means it was not found.
    const qsizetype demo = libs.indexOf(QRegularExpression(QStringLiteral("^demo10 :.*")));
    ASSERT_GE(demo, 0) << libs.join(", ").toStdString();
    QImage gradient(240, 180, QImage::Format_ARGB32);
    // Red follows x, green follows y and blue falls from 255 to 136 across the width, so the cells
    // get many different colours to match.
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x, y, 255 - x / 2));
    ws.SourcePicture = gradient;
    MakeMosaicSettings settings;
    settings.Library.Selected = int(demo);
    settings.Project.Pattern = DefaultPattern();
    settings.Width = 200;
    settings.Height = 160;
    settings.Gap = 1;
    settings.Crop = QRectF(0, 0, 240, 180);
    settings.Matching = matching;
    // Starting only hands the work to the session; the cells may be read and painted only once
    // Wait has returned.
    ASSERT_TRUE(Ok(session.StartMakeMosaic(settings)));
    ASSERT_TRUE(Ok(session.Wait()));
    const TCellRec& painted = ws.RenderState->Cell(2, 3);
    // The next tile after the matched one, wrapping to 0 after the last, is always a valid index
    // and differs from the match as long as the library has more than one tile. The cell therefore
    // really counts as changed by hand.
    ASSERT_TRUE(session.Paint({{2, 3}}, PaintButton::Left, (painted.MatchedTile + 1) % ws.WorkingLib.TileCount));
    ws.WorkingLib.Tiles[5].Enabled = 0;
    // Draws the picture again from the cells and library as they now are, before the window is
    // told. The load test compares this picture with the one the fresh window ends up with.
    ASSERT_TRUE(Ok(DrawMosaicAsPhoto(ws, ws.CurrentProject())));
    form.MosaicMade();
}

} // namespace

TEST_F(MainWindow, SaveThenLoadInAFreshWindowGivesBackTheMosaic)
{
    form->show();
    MakeDemoMosaic(*ws, *form);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(ws->RenderState->MosaicReady, 1);
    EXPECT_EQ(Find<TPictureView>("Image1")->Picture(), ws->MosaicPicture);
    EXPECT_TRUE(Find<QPlainTextEdit>("Memo_brief")->toPlainText().contains(QStringLiteral("demo10")));
    EXPECT_EQ(Find<QGroupBox>("GroupBox_F1size")->title(), QStringLiteral("200.00 x 160.00 mm"));

    TempFolder out;
    const QString file = out.file(QStringLiteral("garden.fmp"));
    ChooseFile(file);
    QTest::mouseClick(Find<QAbstractButton>("BT_Save"), Qt::LeftButton);
    testsupport::Settle(*session);
    // A project file has one fixed size, so a save that was cut short shows up here.
    ASSERT_EQ(QFileInfo(file).size(), kProjectFileSize);

    // Declared before its window, so the window is destroyed first at the end of the test.
    Session freshSession;
    Workspace& fresh = testsupport::FixtureWorkspace(freshSession);
    std::unique_ptr<TForm1> second = MakeForm(freshSession);
    auto* wizard = new TFAllSteps(freshSession, second.get());
    second->SetWizard(wizard);
    second->show();
    testsupport::Settle(freshSession); // the library the wizard starts with
    // These two conditions make sure the fresh session does not already look like the saved one;
    // otherwise the comparisons after the load could pass without it.
    ASSERT_NE(fresh.SourcePicture.size(), ws->SourcePicture.size()) << "a sample picture at first";
    ASSERT_EQ(fresh.RenderState->MosaicReady, 0);
    ChooseFile(file);
    QTest::mouseClick(second->findChild<QAbstractButton*>(QStringLiteral("BT_Load")), Qt::LeftButton);
    testsupport::Settle(freshSession);

    // Compares the whole state byte by byte, so a field added to TRenderState later is covered
    // without a change here.
    EXPECT_EQ(std::memcmp(fresh.RenderState.get(), ws->RenderState.get(), sizeof(TRenderState)), 0)
        << "project, flags and every cell (hand-painted one and centres included)";
    EXPECT_EQ(fresh.RenderState->Cell(2, 3).Tile, ws->RenderState->Cell(2, 3).Tile);
    EXPECT_EQ(fresh.MosaicPicture, ws->MosaicPicture);
    EXPECT_EQ(second->findChild<TPictureView*>(QStringLiteral("Image1"))->Picture(), ws->MosaicPicture);
    EXPECT_EQ(fresh.WorkingLib.TileCount, ws->WorkingLib.TileCount);
    // The enabled flags and use counts belong to the library and not to the render state, so the
    // comparison above does not cover them. Tile 5 was switched off before the save.
    for (int i = 0; i < ws->WorkingLib.TileCount; ++i) {
        EXPECT_EQ(fresh.WorkingLib.Tiles[i].Enabled, ws->WorkingLib.Tiles[i].Enabled) << i;
        EXPECT_EQ(fresh.WorkingLib.Tiles[i].UseCount, ws->WorkingLib.Tiles[i].UseCount) << i;
    }
    EXPECT_EQ(second->findChild<QGroupBox*>(QStringLiteral("GroupBox_F1size"))->title(),
              QStringLiteral("200.00 x 160.00 mm"));
    // The wizard shows the loaded sizes and the project's source picture.
    EXPECT_EQ(wizard->MosaicWidthValue(), 200.0);
    EXPECT_EQ(wizard->MosaicHeightValue(), 160.0);
    EXPECT_EQ(fresh.SourcePicture.size(), ws->SourcePicture.size());
    EXPECT_FALSE(wizard->CropSourceRect().isEmpty());
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("Label_enablevstotal"))->text(),
              Find<QLabel>("Label_enablevstotal")->text());
    EXPECT_EQ(second->findChild<TPictureView*>(QStringLiteral("F1_Image_picker"))->Picture(),
              Find<TPictureView>("F1_Image_picker")->Picture());
}

// The matching choices and the stock travel with the project: a load shows
// them in the wizard and the tile selector, and the status bar the colour
// error of the loaded cells.
TEST_F(MainWindow, LoadedProjectShowsItsMatchingChoicesStockAndColourError)
{
    form->show();
    // Each choice set here differs from the default, which the second wizard is checked to have
    // before the load. The stock pairs a tile index with a number of pieces: 500 of tile 0 and 3
    // of tile 7.
    MatchSettings matching;
    matching.Distance = ColourDistance::Oklab;
    matching.Dither = Diffusion::JarvisJudiceNinke;
    matching.Serpentine = true;
    matching.Stock = {{0, 500}, {7, 3}};
    MakeDemoMosaic(*ws, *form, matching);
    ASSERT_FALSE(HasFailure());
    TempFolder out;
    const QString file = out.file(QStringLiteral("garden.fmp"));
    ASSERT_TRUE(testsupport::SaveProject(*form, file));
    auto* colourError = Find<TColourErrorLabel>("Label_colourerror");
    // The colour error is measured in the background, and its label can still be busy when the
    // save has ended. The wait keeps events running and gives up after 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([colourError] { return !colourError->Measuring(); }, 20000));
    const QString shown = colourError->text();
    EXPECT_EQ(shown, ColourErrorText(MeasureColourError(*ws->RenderState, ws->WorkingLib)));

    Session freshSession;
    std::unique_ptr<TForm1> second = MakeForm(freshSession);
    auto* wizard = new TFAllSteps(freshSession, second.get());
    second->SetWizard(wizard);
    auto* selector = new TFtileSelector(freshSession, second.get());
    second->SetTileSelector(selector);
    second->show();
    testsupport::Settle(freshSession);
    ASSERT_TRUE(wizard->MatchingValue().IsDefault());
    ASSERT_TRUE(testsupport::LoadProject(*second, file));

    // The wizard holds the choices without the stock, so the expected value drops it; the stock is
    // looked for in the workspace and in the tile selector.
    MatchSettings choices = matching;
    choices.Stock.clear();
    EXPECT_TRUE(wizard->MatchingValue() == choices);
    EXPECT_EQ(freshSession.workspace().Matching.Stock, matching.Stock);
    QTest::mouseClick(second->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton); // Pick Tile
    // Row 7 has to exist before its stock can be asked for.
    ASSERT_GT(selector->findChild<QListWidget*>(QStringLiteral("ListView1"))->count(), 7);
    EXPECT_EQ(selector->RowStock(0), 500);
    EXPECT_EQ(selector->RowStock(7), 3);
    // A tile without a stock entry reads as -1, which keeps it apart from a tile with a stock of
    // 0.
    EXPECT_EQ(selector->RowStock(1), -1);
    auto* loadedError = testsupport::Child<TColourErrorLabel>(second.get(), "Label_colourerror");
    // The figure has to be there as soon as the load has ended, without a second measurement, and
    // read the same as in the window that saved.
    EXPECT_FALSE(loadedError->Measuring()) << "the load's own figure";
    EXPECT_EQ(loadedError->text(), shown);
}

// A file the engine refuses: the message names the file, the open project stays.
TEST_F(MainWindow, LoadErrorNamesTheFileAndKeepsTheOpenProject)
{
    form->show();
    MakeDemoMosaic(*ws, *form);
    ASSERT_FALSE(HasFailure());
    TempFolder out;
    const QString good = out.file(QStringLiteral("good.fmp"));
    ASSERT_TRUE(testsupport::SaveProject(*form, good));
    const QString broken = out.file(QStringLiteral("broken.fmp"));
    // The first 1000 bytes of a good project: the beginning is genuine, but the file is far too
    // short.
    testsupport::writeAll(broken, testsupport::readAll(good).left(1000));

    // A full copy of the state taken before the attempt. Comparing all its bytes afterwards shows
    // that a refused file has not been partly taken over.
    const auto before = MakeZeroed<TRenderState>();
    std::memcpy(static_cast<void*>(before.get()), ws->RenderState.get(), sizeof(TRenderState));
    const QImage mosaicBefore = ws->MosaicPicture;
    ChooseFile(broken);
    AnswerMessage();
    QSignalSpy loaded(form.get(), &TForm1::projectLoaded);
    QTest::mouseClick(Find<QAbstractButton>("BT_Load"), Qt::LeftButton);
    testsupport::Settle(*session);
    EXPECT_TRUE(messageText.contains(QStringLiteral("broken.fmp"))) << messageText.toStdString();
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_FALSE(loaded.first().first().toBool());
    EXPECT_EQ(std::memcmp(before.get(), ws->RenderState.get(), sizeof(TRenderState)), 0);
    EXPECT_EQ(ws->MosaicPicture, mosaicBefore);
    // The view is checked as well as the workspace, since the window could have changed its
    // picture although the session kept its own.
    EXPECT_EQ(Find<TPictureView>("Image1")->Picture(), mosaicBefore);
}

// A project named on the command line comes while the library the program
// starts with is still loading: it is opened once that has ended.
TEST_F(MainWindow, AProjectNamedWhileTheStartLibraryLoadsIsOpenedAfterwards)
{
    form->show();
    MakeDemoMosaic(*ws, *form);
    ASSERT_FALSE(HasFailure());
    TempFolder out;
    const QString file = out.file(QStringLiteral("garden.fmp"));
    ASSERT_TRUE(testsupport::SaveProject(*form, file));

    Session freshSession;
    std::unique_ptr<TForm1> second = MakeForm(freshSession);
    second->SetWizard(new TFAllSteps(freshSession, second.get()));
    second->show();
    // Without this condition the test would say nothing about waiting: the file has to be named
    // while the session is still busy.
    ASSERT_TRUE(freshSession.IsBusy()) << "the start library loads";
    // The spy is in place before the file is named, so the signal cannot be missed, and a count of
    // one shows that the postponed file is opened only once.
    QSignalSpy loaded(second.get(), &TForm1::projectLoaded);
    second->OpenFile(file);
    testsupport::Settle(freshSession);
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_TRUE(loaded.first().first().toBool()) << loaded.first().at(1).toString().toStdString();
    // The session records the project under its absolute path, so the expected name is made
    // absolute too.
    EXPECT_EQ(freshSession.ProjectFile(), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(std::memcmp(freshSession.workspace().RenderState.get(), ws->RenderState.get(), sizeof(TRenderState)), 0);
}
