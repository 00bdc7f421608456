/*
 * Drives the workplan sheet dialog through its real widgets and checks its labels, limits, files
 * and messages. Each test prepares the workspace state, opens the dialog through the main window
 * and finds controls by object name. Modal boxes are answered by handlers queued with OnNextModal,
 * which have to be in place before the click or call that raises the box. Sheet writing goes on
 * after that call returns, so the tests that write sheets run Settle on the session before they
 * look at results.
 */
#include "mosaic_windows_fixture.h"
#include "session_fixtures.h"
#include "ui/picture_view.h"

#include <QToolButton>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace pc;
using testsupport::MosaicWindows;
using testsupport::OnNextModal;

namespace {

// Shared steps for the tests below. The handlers set up by AnswerFolder write into the fixture's
// string fields, which the tests read once the boxes have closed.
class WorkplanDialog : public MosaicWindows {
protected:
    // The main window's "Create Workplan" (enabled once there is a mosaic).
    void OpenFromMainWindow()
    {
        // Tests may write RenderState directly, so the form is told of the change before the
        // button's enabled state is compared with MosaicReady.
        form->MosaicChanged();
        auto* button = Find<QPushButton>(form.get(), "Button_wp_pic");
        EXPECT_EQ(button->isEnabled(), ws->RenderState->MosaicReady != 0);
        // A disabled button ignores mouse clicks, so the slot is called directly in that case.
        if (button->isEnabled())
            Click(button);
        else
            form->Button_wp_picClick(); // the dialog's controls as they are before any mosaic
    }
    QString Text(const char* name) { return Find<QLabel>(workplan, name)->text(); }
    QSpinBox* ColsPerSheet() { return Find<QSpinBox>(workplan, "sbox_shcc"); }
    QSpinBox* RowsPerSheet() { return Find<QSpinBox>(workplan, "sbox_svcc"); }
    QPushButton* CreateButton() { return Find<QPushButton>(workplan, "Button1"); }
    static void TypeValue(QSpinBox* box, const QString& text)
    {
        // Selecting everything first makes the typed digits replace the old value instead of
        // joining it. Enter then commits the text, so input passes through the spin box's own
        // validation, which setValue would bypass.
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Enter);
    }
    // Answers the folder chooser with the folder (or cancels it) and then
    // closes the "Done!" box, recording its text.
    void AnswerFolder(const QString& folder)
    {
        // The folder is captured by value because the handler runs after AnswerFolder has
        // returned. An empty folder string means cancel.
        OnNextModal("QFileDialog", [this, folder](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            chooserTitle = dialog->windowTitle();
            chooserStart = dialog->directory().absolutePath();
            if (folder.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(folder);
            dialog->selectFile(folder);
            // QFileDialog declares accept() protected, while QDialog has it public. The call
            // through the base class compiles and still reaches the override, as accept() is
            // virtual.
            static_cast<QDialog*>(dialog)->accept();
        });
        OnNextModal("QMessageBox", [this](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            message = box->text();
            box->accept();
        }, 20000);
    }

    // An empty message also means that no box has been answered yet, which the create test relies
    // on.
    QString chooserTitle, chooserStart, message;
};

} // namespace

TEST_F(WorkplanDialog, ControlsBeforeAnyMosaic)
{
    OpenFromMainWindow();
    ASSERT_TRUE(workplan->isVisible());
    EXPECT_EQ(workplan->windowTitle(), QStringLiteral("Workplan Sheet Generator"));
    EXPECT_EQ(workplan->size(), QSize(640, 480));
    struct Case { const char* name; const char* text; };
    // The sheet label's initial text has spaces around its signs, while computed text such as
    // "7x5=35 Sheets" has none, so the two can't be confused.
    const Case labels[] = {{"Label_Mosaicsize", "MS"}, {"Label_tilecount", "TC"},
                           {"Label_sheetcount", "2 x 2 = 4 Sheets"}, {"Label_prog", "Prog"},
                           {"Label9", "WP_Horz Tile Count ( Col )"}, {"Label10", "WP_Vert Tile Count ( Row )"},
                           {"Label2", "Text Size"}};
    for (const Case& c : labels)
        EXPECT_EQ(Text(c.name), QString::fromLatin1(c.text)) << c.name;
    EXPECT_EQ(Find<QGroupBox>(workplan, "GroupBox1")->title(), QStringLiteral("Mosaic Size Info"));
    EXPECT_EQ(Find<QGroupBox>(workplan, "GroupBox2")->title(), QStringLiteral("Page Option"));
    EXPECT_EQ(Find<QGroupBox>(workplan, "GroupBox3")->title(), QStringLiteral("Cell Option"));
    EXPECT_EQ(CreateButton()->text(), QStringLiteral("Create Workplan"));
    EXPECT_EQ(Find<QCheckBox>(workplan, "CheckBox_Extendcontent")->text(), QStringLiteral("Extra Info"));
    EXPECT_EQ(Find<QCheckBox>(workplan, "CheckBox_fillcolor")->text(), QStringLiteral("Fill cell with color"));
    EXPECT_TRUE(Find<QCheckBox>(workplan, "CheckBox_Extendcontent")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(workplan, "CheckBox_fillcolor")->isChecked());
    EXPECT_EQ(ColsPerSheet()->value(), 30);
    EXPECT_EQ(RowsPerSheet()->value(), 30);
    EXPECT_EQ(Find<QSpinBox>(workplan, "SpinBox_fontsize")->value(), 12);

    // Page sizes the sheet layout cannot divide by cannot be entered.
    TypeValue(ColsPerSheet(), QStringLiteral("0"));
    TypeValue(RowsPerSheet(), QStringLiteral("2"));
    // Typed input is only checked against the lower bounds, since a rejected entry may leave
    // either the earlier value or the minimum. The setValue calls below clamp, so there the exact
    // minimums 1 and 3 are expected.
    EXPECT_GE(ColsPerSheet()->value(), 1);
    EXPECT_GE(RowsPerSheet()->value(), 3);
    ColsPerSheet()->setValue(0);
    RowsPerSheet()->setValue(0);
    EXPECT_EQ(ColsPerSheet()->value(), 1);
    EXPECT_EQ(RowsPerSheet()->value(), 3);
    EXPECT_EQ(Text("Label_sheetcount"), QStringLiteral("2 x 2 = 4 Sheets")) << "no mosaic: labels kept";
}

TEST_F(WorkplanDialog, LabelsForA181By145Mosaic)
{
    UseLibrary(4);
    // No mosaic is rendered here; the labels work from these numbers alone. They agree with an 11
    // mm pitch: 181 x 11 = 1991 and 145 x 11 = 1595.
    ws->CurrentProject().RealWidth = 1991;
    ws->CurrentProject().RealHeight = 1595;
    ws->CurrentProject().SizeUnit = suMM;
    ws->RenderState->GridCols = 181;
    ws->RenderState->GridRows = 145;
    ws->RenderState->MosaicReady = 1;
    OpenFromMainWindow();
    EXPECT_EQ(Text("Label_Mosaicsize"), QStringLiteral("Size 1991.00x1595.00mm"));
    EXPECT_EQ(Text("Label_tilecount"), QStringLiteral("Count 181x145=26245"));
    // Partly filled sheets count as whole ones: 181 / 30 rounds up to 7 and 145 / 30 rounds up to
    // 5.
    EXPECT_EQ(Text("Label_sheetcount"), QStringLiteral("7x5=35 Sheets"));

    TypeValue(ColsPerSheet(), QStringLiteral("100"));
    EXPECT_EQ(Text("Label_sheetcount"), QStringLiteral("2x5=10 Sheets"));
    RowsPerSheet()->setValue(3);
    // 145 rows at 3 per sheet need 49 sheets, the last holding a single row, and 2 x 49 = 98.
    EXPECT_EQ(Text("Label_sheetcount"), QStringLiteral("2x49=98 Sheets"));
}

TEST_F(WorkplanDialog, CreateWorkplanWritesTheSheetSetAndSaysDone)
{
    MakeSmallMosaic(12, 12, 10);
    OpenFromMainWindow();
    ColsPerSheet()->setValue(5);
    RowsPerSheet()->setValue(4);
    // 12 columns at 5 per sheet and 12 rows at 4 per sheet both give 3.
    EXPECT_EQ(Text("Label_sheetcount"), QStringLiteral("3x3=9 Sheets"));

    testsupport::TempFolder out;
    AnswerFolder(out.path());
    // The click returns while the sheets are written; "Done!" follows.
    Click(CreateButton());
    // These three checks must come before Settle, as they describe the run while it is still under
    // way.
    EXPECT_TRUE(session->IsBusy());
    EXPECT_FALSE(CreateButton()->isEnabled());
    EXPECT_TRUE(message.isEmpty());
    testsupport::Settle(*session);
    EXPECT_EQ(chooserTitle, QStringLiteral("Select or create an empty Directory"));
    EXPECT_EQ(chooserStart, QDir(ws->Folders.ProjectFolder).absolutePath());
    EXPECT_EQ(message, QStringLiteral("Done!"));
    // Sheet numbers in file names start at 0, so nine sheets run from X0 Y0 to X2 Y2. With the
    // cover map that makes ten files, though the progress label counts only the nine sheets.
    QStringList expected{QStringLiteral("Sheet_Covermap.jpg")};
    for (int sx = 0; sx < 3; ++sx)
        for (int sy = 0; sy < 3; ++sy)
            expected << QStringLiteral("Sheet_X%1 Y%2.jpg").arg(sx).arg(sy);
    QStringList written = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(Text("Label_prog"), QStringLiteral("Current 9 / Total 9"));
    // The dialog shows the sheet written last.
    const QImage last(out.file(QStringLiteral("Sheet_X2 Y2.jpg")));
    EXPECT_EQ(Find<TPictureView>(workplan, "Image_wps")->Picture().size(), last.size());
    EXPECT_TRUE(CreateButton()->isEnabled());

    // A cancelled choice writes nothing and still says "Done!".
    testsupport::TempFolder none;
    // Without this the "Done!" left from the first run would satisfy the check below.
    message.clear();
    AnswerFolder(QString());
    Click(CreateButton());
    EXPECT_EQ(message, QStringLiteral("Done!"));
}

// A run that cannot write into the folder says so, naming it, once, and
// tells its end as failed; the dialog can start again.
TEST_F(WorkplanDialog, ASheetsRunThatCannotWriteSaysWhy)
{
    MakeSmallMosaic(12, 12, 10);
    OpenFromMainWindow();
    testsupport::TempFolder out;
    const QString notAFolder = out.file(QStringLiteral("plan"));
    // A plain file occupies the path, so no folder can be made or opened there.
    testsupport::writeAll(notAFolder, "a file where the folder should be");
    QStringList shown;
    OnNextModal("QMessageBox", [&shown](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        shown << box->text();
        box->accept();
    });
    QSignalSpy finished(workplan, &TFWPS::sheetsFinished);
    // Called directly, so no folder chooser appears and only the message box needs a handler.
    workplan->GenerateSheets(notAFolder);
    testsupport::Settle(*session);
    // Has to stop the test on failure, because first() on an empty list is invalid.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().at(0).toBool());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(notAFolder)) << shown.first().toStdString();
    EXPECT_EQ(shown.first(), finished.first().at(1).toString());
    EXPECT_TRUE(CreateButton()->isEnabled());
}

// The folder chooser of the sheets can make the new folder they go into.
TEST_F(WorkplanDialog, TheFolderChooserCanCreateAFolder)
{
    MakeSmallMosaic(12, 12, 10);
    OpenFromMainWindow();
    bool offered = false;
    OnNextModal("QFileDialog", [&offered](QWidget* w) {
        // This is the object name inside Qt's own file dialog. If the button is missing the
        // pointer is null and offered stays false, so the test fails without a crash.
        auto* newFolder = w->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
        offered = newFolder && newFolder->isVisible() && newFolder->isEnabled();
        qobject_cast<QDialog*>(w)->reject();
    });
    // Cancelling the chooser still raises the "Done!" box, which needs an answer before the click
    // can return.
    OnNextModal("QMessageBox", [](QWidget* w) { qobject_cast<QMessageBox*>(w)->accept(); });
    Click(CreateButton());
    EXPECT_TRUE(offered);
}
