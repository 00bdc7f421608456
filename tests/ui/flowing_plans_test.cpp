// The plans of a flowing mosaic from the windows: the cartoon from the
// workplan window and the print preview, the sheets, the workbook, the quote
// and the order list counting the tiles laid, and the project saved from the
// main window and opened again.
#include "main_window_outcomes.h"
#include "mosaic_windows_fixture.h"
#include "outputs/workplan.h"
#include "session_fixtures.h"
#include "ui/order_list_window.h"
#include "ui/plan_exports.h"
#include "ui/plan_print.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>

using namespace pc;
using testsupport::MosaicWindows;
using testsupport::OnNextModal;

namespace {

class FlowingPlans : public MosaicWindows {
protected:
    qint64 Laid() const { return qint64(session->LastFlowingMosaic()->Layout.Tiles.size()); }
    void AnswerFile(const QString& file)
    {
        OnNextModal("QFileDialog", [file](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            dialog->setDirectory(QFileInfo(file).absolutePath());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QFileInfo(file).fileName());
            static_cast<QDialog*>(dialog)->accept();
        });
    }
};

QString Output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int PdfPages(const QString& file)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Output(QStringLiteral("pdfinfo"), {file}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The sum of a column of a CSV file with a header line.
qint64 ColumnSum(const QString& file, int column)
{
    qint64 sum = 0;
    const QList<QByteArray> lines = testsupport::readAll(file).trimmed().split('\n');
    for (const QByteArray& line : lines.mid(1))
        sum += line.trimmed().split(',').value(column).toLongLong();
    return sum;
}

} // namespace

// The workplan window tells the tiles laid and the sheets, and its Save PDF
// writes the cartoon: the pages the flowing plan has, every tile on one
// section page. The print preview and the printer get the same pages.
TEST_F(FlowingPlans, TheCartoonFromTheWorkplanWindowAndItsPrintPreview)
{
    MakeSmallFlowingMosaic();
    form->Button_wp_picClick();
    Find<QSpinBox>(workplan, "sbox_shcc")->setValue(6);
    Find<QSpinBox>(workplan, "sbox_svcc")->setValue(5);
    EXPECT_EQ(Find<QLabel>(workplan, "Label_tilecount")->text(), QStringLiteral("Count %1 tiles laid").arg(Laid()));
    const PlanSnapshot snapshot(*ws);
    FlowingSheetPlan sheets;
    ASSERT_TRUE(Ok(PlanFlowingSheets(snapshot.FlowingInputs(), workplan->CurrentFlowingSettings(), sheets)));
    ASSERT_GT(sheets.Cols * sheets.Rows, 1);
    EXPECT_EQ(Find<QLabel>(workplan, "Label_sheetcount")->text(),
              QStringLiteral("%1x%2=%3 Sheets").arg(sheets.Cols).arg(sheets.Rows).arg(sheets.Cols * sheets.Rows));

    testsupport::TempFolder out;
    OnNextModal("pc::TPdfOptionsDialog", [](QWidget* w) {
        auto* d = qobject_cast<TPdfOptionsDialog*>(w);
        testsupport::Child<QCheckBox>(d, "CheckBox_realsize")->setChecked(false);
        testsupport::Child<QCheckBox>(d, "CheckBox_mirror")->setChecked(true);
        d->accept();
    });
    AnswerFile(out.file(QStringLiteral("cartoon.pdf")));
    QSignalSpy finished(workplan, &TFWPS::pdfFinished);
    Click(Find<QPushButton>(workplan, "Button_savepdf"));
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    ASSERT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();

    PdfWorkplanOptions options;
    options.Mirror = true;
    options.ColsPerPage = 6;
    options.RowsPerPage = 5;
    FlowingPdfLayout layout;
    ASSERT_TRUE(Ok(PlanFlowingPdf(snapshot.FlowingInputs(), options, layout)));
    ASSERT_GT(layout.Pages.SectionCount(), 1);
    const QString pdf = out.file(QStringLiteral("cartoon.pdf"));
    EXPECT_EQ(PdfPages(pdf), layout.Pages.PageCount());
    const QString text = Output(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Mirrored left to right")));
    qint64 onPages = 0;
    for (auto it = QRegularExpression(QStringLiteral("Tiles on this page: (\\d+) tiles")).globalMatch(text);
         it.hasNext();)
        onPages += it.next().captured(1).toLongLong();
    EXPECT_EQ(onPages, Laid()) << "every tile on one section page";

    EXPECT_EQ(PrintPreviewPages(options), layout.Pages.PageCount());

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.file(QStringLiteral("printed.pdf")));
    int printed = 0;
    ASSERT_TRUE(Ok(PrintWorkplan(printer, snapshot.FlowingInputs(), options, &printed)));
    EXPECT_EQ(printed, layout.Pages.PageCount());
    EXPECT_EQ(PdfPages(out.file(QStringLiteral("printed.pdf"))), layout.Pages.PageCount());

    // A cartoon that cannot be written says which file; the one written stays whole.
    const QByteArray written = testsupport::readAll(pdf);
    const QString missing = out.file(QStringLiteral("gone/cartoon.pdf"));
    QSignalSpy failed(workplan, &TFWPS::pdfFinished);
    workplan->SavePdfTo(missing, options);
    testsupport::Settle(*session);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_FALSE(failed.first().at(0).toBool());
    const QString message = failed.first().at(1).toString();
    EXPECT_TRUE(message.contains(QStringLiteral("gone"))) << message.toStdString();
    EXPECT_EQ(testsupport::readAll(pdf), written);
}

// The sheets of a flowing mosaic: the cover map and one sheet per section,
// as one set replacing an earlier run's; the window shows the cover map.
TEST_F(FlowingPlans, TheWorkplanSheetsAreCutInTilePitches)
{
    MakeSmallFlowingMosaic();
    form->Button_wp_picClick();
    testsupport::TempFolder out;
    const QString folder = out.mkdir(QStringLiteral("sheets"));
    testsupport::writeAll(out.file(QStringLiteral("sheets/Sheet_X9 Y9.jpg")), "an earlier run's sheet");
    const struct {
        int Across, Down;
    } runs[] = {{8, 6}, {30, 30}};
    for (const auto& run : runs) {
        Find<QSpinBox>(workplan, "sbox_shcc")->setValue(run.Across);
        Find<QSpinBox>(workplan, "sbox_svcc")->setValue(run.Down);
        FlowingSheetPlan plan;
        ASSERT_TRUE(Ok(PlanFlowingSheets(PlanSnapshot(*ws).FlowingInputs(), workplan->CurrentFlowingSettings(), plan)));
        QSignalSpy finished(workplan, &TFWPS::sheetsFinished);
        workplan->GenerateSheets(folder);
        testsupport::Settle(*session);
        ASSERT_EQ(finished.count(), 1) << run.Across;
        ASSERT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();
        QStringList expected{CoverMapFileName()};
        for (int sx = 0; sx < plan.Cols; ++sx)
            for (int sy = 0; sy < plan.Rows; ++sy)
                expected << SheetFileName(sx, sy);
        QStringList written = QDir(folder).entryList(QDir::Files);
        written.sort();
        expected.sort();
        EXPECT_EQ(written, expected) << run.Across << ": this run's sheets only";
        const QImage cover(out.file(QStringLiteral("sheets/") + CoverMapFileName()));
        EXPECT_EQ(Find<TPictureView>(workplan, "Image_wps")->Picture().size(), cover.size());
    }
}

// The workbook from the main window: a Tiles sheet, one row per tile laid.
TEST_F(FlowingPlans, TheWorkbookHasATilesSheetOfEveryTileLaid)
{
    MakeSmallFlowingMosaic();
    testsupport::TempFolder out;
    QSignalSpy finished(form.get(), &TForm1::spreadsheetFinished);
    form->SaveSpreadsheetTo(out.file(QStringLiteral("plan.xlsx")));
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    ASSERT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();
    const QString file = out.file(QStringLiteral("plan.xlsx"));
    const QString workbook =
        Output(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/workbook.xml")});
    EXPECT_TRUE(workbook.contains(QStringLiteral("<sheet name=\"Tiles\""))) << workbook.toStdString();
    const QString tiles =
        Output(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
    EXPECT_TRUE(tiles.contains(QStringLiteral("<row r=\"%1\"").arg(Laid() + 1))) << "a header and every tile";
    EXPECT_FALSE(tiles.contains(QStringLiteral("<row r=\"%1\"").arg(Laid() + 2)));
}

// The brief, the quote and the order list count the tiles laid, not the
// cells of a grid; so does the order list's CSV, and they follow painting.
TEST_F(FlowingPlans, TheQuoteAndTheOrderListCountTheTilesLaid)
{
    MakeSmallFlowingMosaic();
    const QString total = QStringLiteral("Total tile count = %1").arg(Laid());
    EXPECT_TRUE(Named<QPlainTextEdit>("Memo_brief")->toPlainText().contains(total));
    form->Button_rawpackageClick();
    EXPECT_TRUE(Find<QPlainTextEdit>(quote, "Memo1")->toPlainText().contains(total))
        << Find<QPlainTextEdit>(quote, "Memo1")->toPlainText().toStdString();

    TFOrderList list(*session);
    list.show();
    list.Refresh();
    auto placed = [&list] {
        auto* table = testsupport::Child<QTableWidget>(&list, "Table_order");
        qint64 sum = 0;
        for (int r = 0; r < table->rowCount(); ++r)
            sum += table->item(r, 4)->text().toLongLong();
        return sum;
    };
    EXPECT_EQ(placed(), Laid());
    EXPECT_TRUE(testsupport::Child<QLabel>(&list, "Label_totals")
                    ->text()
                    .startsWith(QStringLiteral("%1 tiles of ").arg(Laid())));

    // Three tiles painted with the first slot: its line grows by those the other
    // slots lose.
    const int first = session->LastFlowingMosaic()->Tiles[0] == 0 ? 1 : 0;
    const auto countOf = [this](int slot) {
        const std::vector<int32_t>& t = session->LastFlowingMosaic()->Tiles;
        return qint64(std::count(t.begin(), t.end(), slot));
    };
    ASSERT_TRUE(session->PaintFlowingTiles({0, 1, 2}, first));
    list.Refresh();
    EXPECT_EQ(placed(), Laid());
    const auto line = std::find_if(list.List().Lines.begin(), list.List().Lines.end(),
                                   [first](const PartsLine& l) { return l.Id == first; });
    ASSERT_NE(line, list.List().Lines.end());
    EXPECT_EQ(line->Count, countOf(first));

    testsupport::TempFolder out;
    const QString csv = out.file(QStringLiteral("order.csv"));
    list.AskCsvFile = [csv] { return csv; };
    QSignalSpy saved(&list, &TFOrderList::csvSaved);
    Click(testsupport::Child<QPushButton>(&list, "Button_savecsv"));
    testsupport::Settle(*session);
    ASSERT_EQ(saved.count(), 1);
    ASSERT_TRUE(saved.first().at(0).toBool()) << saved.first().at(1).toString().toStdString();
    EXPECT_EQ(ColumnSum(csv, 4), Laid()) << "placed";
}

// Saved from the main window and opened again: the same tiles in the same
// places, the painted one kept; unchanged until the next edit.
TEST_F(FlowingPlans, AFlowingProjectSavedFromTheWindowOpensToTheSameTiles)
{
    MakeSmallFlowingMosaic();
    ASSERT_TRUE(session->PaintFlowingTiles({5}, 3));
    const FlowingMosaic made = *session->LastFlowingMosaic();
    const QString file = home.mkdir(QStringLiteral("garden")) + QStringLiteral("/garden.fmp");
    QString error;
    ASSERT_TRUE(testsupport::SaveProject(*form, file, &error)) << error.toStdString();
    EXPECT_FALSE(session->IsModified());
    EXPECT_TRUE(QFileInfo::exists(home.file(QStringLiteral("garden/garden.tiles.dat"))));

    // A grid mosaic in between, then the project opened again.
    MakeSmallMosaic();
    ASSERT_EQ(session->LastFlowingMosaic(), nullptr);
    testsupport::MarkSaved(*session);
    ASSERT_TRUE(testsupport::LoadProject(*form, file, &error)) << error.toStdString();
    const FlowingMosaic* opened = session->LastFlowingMosaic();
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->Layout.Tiles.size(), made.Layout.Tiles.size());
    for (size_t i = 0; i < made.Layout.Tiles.size(); ++i) {
        EXPECT_EQ(opened->Layout.Tiles[i].X, made.Layout.Tiles[i].X) << i;
        EXPECT_EQ(opened->Layout.Tiles[i].Y, made.Layout.Tiles[i].Y) << i;
        EXPECT_EQ(opened->Layout.Tiles[i].AngleDeg, made.Layout.Tiles[i].AngleDeg) << i;
    }
    EXPECT_EQ(opened->Tiles, made.Tiles);
    EXPECT_EQ(opened->Painted, made.Painted);
    EXPECT_EQ(opened->Tiles[5], 3);
    EXPECT_FALSE(session->IsModified());

    ASSERT_TRUE(session->PaintFlowingTiles({6}, opened->Tiles[6] == 1 ? 2 : 1));
    EXPECT_TRUE(session->IsModified());

    // Saved as another project beside it: asked first, then into a folder of
    // its own; the first project's tiles stay as they were.
    const QByteArray firstTiles = testsupport::readAll(home.file(QStringLiteral("garden/garden.tiles.dat")));
    QString asked;
    OnNextModal("QMessageBox", [&asked](QWidget* w) {
        asked = qobject_cast<QMessageBox*>(w)->text();
        auto* sub = w->findChild<QAbstractButton*>(QStringLiteral("Button_subfolder"));
        ASSERT_NE(sub, nullptr);
        sub->click();
    });
    ASSERT_TRUE(testsupport::SaveProject(*form, home.file(QStringLiteral("garden/pond.fmp")), &error))
        << error.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("garden.fmp"))) << asked.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.file(QStringLiteral("garden/pond/pond.tiles.dat"))));
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("garden/pond.tiles.dat"))));
    EXPECT_EQ(testsupport::readAll(home.file(QStringLiteral("garden/garden.tiles.dat"))), firstTiles);
    EXPECT_FALSE(session->IsModified());
}

// The main window offers a flowing mosaic's plans, quote, print and saving as
// a grid's: the buttons and the print entry are enabled once it is made.
TEST_F(FlowingPlans, TheMainWindowOffersThePlansOfAFlowingMosaic)
{
    MakeSmallFlowingMosaic();
    QApplication::processEvents();
    for (const char* name : {"Button_wp_pic", "Button_wp_excel", "Button_rawpackage", "Button_importPlt", "BT_Save"})
        EXPECT_TRUE(Find<QAbstractButton>(form.get(), name)->isEnabled()) << name;
    auto* print = form->findChild<QAction*>(QStringLiteral("MenuItem_print"));
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(print->isEnabled());
}
