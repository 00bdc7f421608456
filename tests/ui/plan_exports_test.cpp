// Saving the PDF workplan from the workplan dialog and the spreadsheet from
// the main window's Plan/Order tab, as a user does it.
#include "mosaic_windows_fixture.h"
#include "session_fixtures.h"
#include "ui/plan_exports.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

using namespace pc;
using testsupport::MosaicWindows;
using testsupport::OnNextModal;

namespace {

class PlanExports : public MosaicWindows {
protected:
    void AnswerFile(const QString& file)
    {
        OnNextModal("QFileDialog", [this, file](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            chooserStart = dialog->directory().absolutePath();
            // As a user does it: the folder, then the name typed. selectFile
            // of a path in another folder loses the name to the folder
            // listing when that arrives late (a full /tmp).
            dialog->setDirectory(QFileInfo(file).absolutePath());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QFileInfo(file).fileName());
            static_cast<QDialog*>(dialog)->accept();
        });
    }
    QString chooserStart;
};

// Needs the pdfinfo tool on the search path. If it can't start, the expectation fails and the
// returned text is empty, so checks on that text fail too.
QString PdfInfo(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(p.waitForFinished());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(PlanExports, SavePdfAsksForTheOptionsAndTheFileThenWritesOnAWorker)
{
    Click(Find<QPushButton>(form.get(), "Button_wp_pic"));
    EXPECT_EQ(Find<QPushButton>(workplan, "Button_savepdf")->text(), QStringLiteral("Save PDF…"));

    // Before any mosaic there is nothing to print.
    QString said;
    OnNextModal("QMessageBox", [&said](QWidget* w) {
        said = qobject_cast<QMessageBox*>(w)->text();
        qobject_cast<QMessageBox*>(w)->accept();
    });
    Click(Find<QPushButton>(workplan, "Button_savepdf"));
    EXPECT_TRUE(said.contains(QStringLiteral("no mosaic"))) << said.toStdString();

    MakeSmallMosaic(10, 12, 12);
    Find<QSpinBox>(workplan, "sbox_shcc")->setValue(5);
    Find<QSpinBox>(workplan, "sbox_svcc")->setValue(4);
    testsupport::TempFolder out;
    // Two dialogs follow one click, options first and then the file, so both answers are set up
    // before it.
    OnNextModal("pc::TPdfOptionsDialog", [](QWidget* w) {
        auto* d = qobject_cast<TPdfOptionsDialog*>(w);
        testsupport::Child<QComboBox>(d, "ComboBox_paper")->setCurrentText(QStringLiteral("Letter"));
        testsupport::Child<QCheckBox>(d, "CheckBox_landscape")->setChecked(true);
        d->accept();
    });
    AnswerFile(out.file(QStringLiteral("plan.pdf")));
    QSignalSpy finished(workplan, &TFWPS::pdfFinished);
    Click(Find<QPushButton>(workplan, "Button_savepdf"));
    // While the worker writes, no second run can start.
    EXPECT_FALSE(Find<QPushButton>(workplan, "Button_savepdf")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(workplan, "Button1")->isEnabled());
    // The count is looked at first because wait() only notices a signal that arrives after it is
    // called.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    EXPECT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();
    EXPECT_TRUE(Find<QPushButton>(workplan, "Button_savepdf")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(workplan, "Button1")->isEnabled());
    EXPECT_EQ(chooserStart, QDir(ws->Folders.ProjectFolder).absolutePath());
    EXPECT_EQ(Find<QLabel>(workplan, "Label_prog")->text(), QStringLiteral("Saved plan.pdf"));

    // 12 x 12 cells at 5 x 4 a page: 3 x 3 sections after the cover and the parts.
    const QString info = PdfInfo(out.file(QStringLiteral("plan.pdf")));
    // 12 / 5 rounds up to 3 across and 12 / 4 is exactly 3 down, so 9 section pages plus 2 make
    // 11.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+11\\n")))) << info.toStdString();
    // Letter is 612 x 792 points upright; landscape swaps the sides.
    EXPECT_TRUE(info.contains(QStringLiteral("792 x 612 pts"))) << info.toStdString();

    // The next time the dialog offers the choices made.
    TPdfOptionsDialog again(workplan);
    EXPECT_EQ(testsupport::Child<QComboBox>(&again, "ComboBox_paper")->currentText(), QStringLiteral("Letter"));
    EXPECT_TRUE(testsupport::Child<QCheckBox>(&again, "CheckBox_landscape")->isChecked());
    // Never ticked above, so it must still be off.
    EXPECT_FALSE(testsupport::Child<QCheckBox>(&again, "CheckBox_realsize")->isChecked());
}

TEST_F(PlanExports, ExcelFileWritesTheWorkbookOfTheMosaic)
{
    MakeSmallMosaic(10, 12, 12);
    auto* button = Find<QPushButton>(form.get(), "Button_wp_excel");
    ASSERT_TRUE(button->isEnabled());
    testsupport::TempFolder out;
    // Given without a suffix on purpose; the path reported below must end in .xlsx.
    AnswerFile(out.file(QStringLiteral("plan")));
    QSignalSpy finished(form.get(), &TForm1::spreadsheetFinished);
    Click(button);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    EXPECT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();
    EXPECT_EQ(finished.first().at(1).toString(), out.file(QStringLiteral("plan.xlsx"))) << "the suffix is added";
    // An .xlsx file is a zip archive, which begins with PK; the cells inside are not checked here.
    EXPECT_TRUE(testsupport::readAll(out.file(QStringLiteral("plan.xlsx"))).startsWith("PK"));
    EXPECT_TRUE(button->isEnabled());

}

// A page of keys too small to read is told before anything is asked or
// written; the user may still save it.
TEST_F(PlanExports, SavePdfWarnsOfKeysTooSmallToRead)
{
    Click(Find<QPushButton>(form.get(), "Button_wp_pic"));
    MakeSmallMosaic(10, 60, 60);
    Find<QSpinBox>(workplan, "sbox_shcc")->setValue(60);
    Find<QSpinBox>(workplan, "sbox_svcc")->setValue(60);
    QString warned;
    workplan->AskToSaveDespite = [&warned](const QString& w) {
        warned = w;
        return false;
    };
    OnNextModal("pc::TPdfOptionsDialog", [](QWidget* w) { qobject_cast<TPdfOptionsDialog*>(w)->accept(); });
    Click(Find<QPushButton>(workplan, "Button_savepdf"));
    EXPECT_TRUE(warned.contains(QStringLiteral("6 pt"))) << warned.toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no file asked for after Cancel";

    // 20 x 20 cells a page read well: nothing to warn of.
    Find<QSpinBox>(workplan, "sbox_shcc")->setValue(20);
    Find<QSpinBox>(workplan, "sbox_svcc")->setValue(20);
    warned.clear();
    testsupport::TempFolder out;
    OnNextModal("pc::TPdfOptionsDialog", [](QWidget* w) { qobject_cast<TPdfOptionsDialog*>(w)->accept(); });
    AnswerFile(out.file(QStringLiteral("plan.pdf")));
    QSignalSpy finished(workplan, &TFWPS::pdfFinished);
    Click(Find<QPushButton>(workplan, "Button_savepdf"));
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    EXPECT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();
    EXPECT_TRUE(warned.isEmpty()) << warned.toStdString();
}
