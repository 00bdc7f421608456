// The user's work on screen: the caption names the project and marks unsaved
// changes, leaving unsaved changes asks first, and the windows that show the
// mosaic's state follow every change and never carry one mosaic's state over
// to the next.

#include "mosaic_windows_fixture.h"
#include "session_fixtures.h"
#include "ui/buy_package.h"
#include "ui/wizard.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace pc;
using testsupport::MosaicWindows;

namespace {

class UnsavedWork : public MosaicWindows {
protected:
    // Paints one cell with a tile other than its matched one.
    void PaintACell()
    {
        const TCellRec& cell = ws->RenderState->Cell(1, 1);
        ASSERT_TRUE(session->Paint({{1, 1}}, PaintButton::Left, (cell.MatchedTile + 1) % ws->WorkingLib.TileCount));
    }
    // Answers the next unsaved-changes question with a button; Asked() gives its text.
    void Answer(QMessageBox::StandardButton button)
    {
        auto text = std::make_shared<QString>();
        testsupport::OnNextModal("QMessageBox", [text, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            *text = box->text();
            box->button(button)->click();
        });
        answered_ = text;
    }
    QString Asked() const { return answered_ ? *answered_ : QString(); }
    std::shared_ptr<QString> answered_;
};

} // namespace

TEST_F(UnsavedWork, CaptionNamesTheProjectAndMarksUnsavedChanges)
{
    const QString base = form->windowTitle();
    EXPECT_TRUE(base.contains(QStringLiteral("Scale:"))) << "no mosaic: the caption as before";
    MakeSmallMosaic();
    EXPECT_EQ(form->windowTitle(), base + QStringLiteral(" \u2014 Untitled *"));
    const QString file = home.mkdir(QStringLiteral("garden")) + QStringLiteral("/garden.fmp");
    ASSERT_TRUE(form->SaveProjectFile(file));
    EXPECT_EQ(form->windowTitle(), base + QStringLiteral(" \u2014 garden"));
    PaintACell();
    EXPECT_EQ(form->windowTitle(), base + QStringLiteral(" \u2014 garden *"));
}

// Quit over unsaved changes: Cancel keeps the window, Save writes the project
// it came from and closes, Discard closes without writing; nothing unsaved,
// no question. (Every showing starts without a mosaic, so each case makes one.)
TEST_F(UnsavedWork, ClosingOverUnsavedChangesAsksSaveDiscardOrCancel)
{
    MakeSmallMosaic();
    const QString file = home.mkdir(QStringLiteral("garden")) + QStringLiteral("/garden.fmp");
    ASSERT_TRUE(form->SaveProjectFile(file));
    PaintACell();
    Answer(QMessageBox::Cancel);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(Asked().contains(QStringLiteral("garden"))) << Asked().toStdString();
    EXPECT_TRUE(session->IsModified());
    const QByteArray before = testsupport::readAll(file);
    Answer(QMessageBox::Save);
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(session->IsModified());
    EXPECT_NE(testsupport::readAll(file), before) << "the painted cell was saved into the project";

    form->show();
    MakeSmallMosaic();
    const QByteArray saved = testsupport::readAll(file);
    Answer(QMessageBox::Discard);
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(Asked().contains(QStringLiteral("Untitled"))) << Asked().toStdString();
    EXPECT_EQ(testsupport::readAll(file), saved);

    form->show();
    MakeSmallMosaic();
    ASSERT_TRUE(form->SaveProjectFile(file));
    answered_.reset();
    EXPECT_TRUE(form->close()) << "nothing unsaved: no question";
    EXPECT_TRUE(Asked().isEmpty());
}

TEST_F(UnsavedWork, NewAndLoadAskFirstAndCancelKeepsTheMosaic)
{
    MakeSmallMosaic();
    PaintACell();
    const QByteArray cells(reinterpret_cast<const char*>(ws->RenderState.get()), sizeof(TRenderState));
    for (const char* button : {"BT_NewPrj", "BT_Load"}) {
        Answer(QMessageBox::Cancel);
        Click(Find<QAbstractButton>(form.get(), button));
        EXPECT_FALSE(Asked().isEmpty()) << button;
        EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(ws->RenderState.get()), sizeof(TRenderState)) == cells)
            << button;
    }
}

// A selector left open while a mosaic of another library is made shows the
// new library's tiles and flags; Render Again from it switches off nothing
// the user did not uncheck. Painting changes its counts but keeps the check
// marks the user set and has not applied yet.
TEST_F(UnsavedWork, TheTileSelectorFollowsTheMosaicAndNeverAppliesAStaleList)
{
    MakeSmallMosaic(12);
    Click(Find<QPushButton>(form.get(), "Button1"));
    ASSERT_EQ(selector->ListView1->count(), 12);
    selector->ListView1->item(3)->setCheckState(Qt::Unchecked); // not applied yet
    PaintACell();
    EXPECT_EQ(selector->ListView1->item(3)->checkState(), Qt::Unchecked) << "kept over a paint";
    int shown = 0;
    for (int r = 0; r < selector->ListView1->count(); ++r)
        shown += selector->TileListOrder[r].Count;
    EXPECT_EQ(shown, ws->RenderState->GridCols * ws->RenderState->GridRows);

    MakeSmallMosaic(7); // another library while the selector stays open
    ASSERT_EQ(selector->ListView1->count(), 7);
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(selector->RowChecked(r), true) << r;
    Click(selector->Button1);
    for (int t = 0; t < 7; ++t)
        EXPECT_EQ(ws->WorkingLib.Tiles[t].Enabled, 1) << t;
}

// The quote's tile count list follows painting and undo; a loaded project
// shows its brief.
TEST_F(UnsavedWork, QuoteCountsFollowPaintingAndALoadShowsTheBrief)
{
    MakeSmallMosaic();
    form->Button_rawpackageClick();
    const QString quoteBefore = quote->Memo1->toPlainText();
    PaintACell();
    EXPECT_NE(quote->Memo1->toPlainText(), quoteBefore);
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(quote->Memo1->toPlainText(), quoteBefore);

    auto* brief = Find<QPlainTextEdit>(form.get(), "Memo_brief");
    const QString briefText = brief->toPlainText();
    ASSERT_FALSE(briefText.isEmpty());
    const QString file = home.mkdir(QStringLiteral("garden")) + QStringLiteral("/garden.fmp");
    ASSERT_TRUE(form->SaveProjectFile(file));
    brief->clear();
    ASSERT_TRUE(form->LoadProjectFile(file));
    EXPECT_EQ(brief->toPlainText(), briefText);
}

// Make Mosaic over painted cells that are not saved asks first; a mosaic
// without painted cells is replaced without a question.
TEST_F(UnsavedWork, MakeMosaicOverPaintedCellsAsksFirst)
{
    auto* wizard = new TFAllSteps(*session, form.get());
    form->SetWizard(wizard);
    ASSERT_TRUE(wizard->ConfirmReplaceMosaic);
    // Whether the hook lets Make Mosaic proceed, once the answer is in.
    const auto confirmed = [&] {
        bool proceeded = false;
        wizard->ConfirmReplaceMosaic([&proceeded] { proceeded = true; });
        testsupport::Settle(*session);
        return proceeded;
    };
    MakeSmallMosaic();
    EXPECT_TRUE(confirmed()) << "nothing painted: no question";
    PaintACell();
    Answer(QMessageBox::Cancel);
    EXPECT_FALSE(confirmed());
    EXPECT_FALSE(Asked().isEmpty());
    Answer(QMessageBox::Discard);
    EXPECT_TRUE(confirmed());
}
