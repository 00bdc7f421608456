// The user's work on screen: the caption names the project and marks unsaved
// changes, leaving unsaved changes asks first, and the windows that show the
// mosaic's state follow every change and never carry one mosaic's state over
// to the next.

#include "main_window_outcomes.h"
#include "mosaic_windows_fixture.h"
#include "session_fixtures.h"
#include "ui/buy_package.h"
#include "ui/wizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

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
    ASSERT_TRUE(testsupport::SaveProject(*form, file));
    EXPECT_EQ(form->windowTitle(), base + QStringLiteral(" \u2014 garden"));
    PaintACell();
    EXPECT_EQ(form->windowTitle(), base + QStringLiteral(" \u2014 garden *"));
}

// Quit over unsaved changes: Cancel keeps the window, Save writes the project
// it came from and closes once it is written, Discard closes without
// writing; nothing unsaved, no question. (Every showing starts without a
// mosaic, so each case makes one.)
TEST_F(UnsavedWork, ClosingOverUnsavedChangesAsksSaveDiscardOrCancel)
{
    MakeSmallMosaic();
    const QString file = home.mkdir(QStringLiteral("garden")) + QStringLiteral("/garden.fmp");
    ASSERT_TRUE(testsupport::SaveProject(*form, file));
    PaintACell();
    Answer(QMessageBox::Cancel);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(Asked().contains(QStringLiteral("garden"))) << Asked().toStdString();
    EXPECT_TRUE(session->IsModified());
    testsupport::Settle(*session);
    EXPECT_TRUE(form->isVisible()) << "Cancel keeps the window";
    const QByteArray before = testsupport::readAll(file);
    Answer(QMessageBox::Save);
    EXPECT_FALSE(form->close()) << "the window closes once the project is written";
    EXPECT_TRUE(form->isVisible());
    testsupport::Settle(*session);
    EXPECT_FALSE(form->isVisible());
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
    ASSERT_TRUE(testsupport::SaveProject(*form, file));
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
    QListWidget* tiles = Find<QListWidget>(selector, "ListView1");
    ASSERT_EQ(tiles->count(), 12);
    tiles->item(3)->setCheckState(Qt::Unchecked); // not applied yet
    PaintACell();
    EXPECT_EQ(tiles->item(3)->checkState(), Qt::Unchecked) << "kept over a paint";
    int shown = 0;
    for (int r = 0; r < tiles->count(); ++r)
        shown += selector->TileListOrder[r].Count;
    EXPECT_EQ(shown, ws->RenderState->GridCols * ws->RenderState->GridRows);

    MakeSmallMosaic(7); // another library while the selector stays open
    ASSERT_EQ(tiles->count(), 7);
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(selector->RowChecked(r), true) << r;
    Click(Find<QPushButton>(selector, "Button1")); // Render Again
    testsupport::Settle(*session);
    for (int t = 0; t < 7; ++t)
        EXPECT_EQ(ws->WorkingLib.Tiles[t].Enabled, 1) << t;
}

// The quote's tile count list follows painting and undo; a loaded project
// shows its brief.
TEST_F(UnsavedWork, QuoteCountsFollowPaintingAndALoadShowsTheBrief)
{
    MakeSmallMosaic();
    form->Button_rawpackageClick();
    QPlainTextEdit* quoteText = Find<QPlainTextEdit>(quote, "Memo1");
    const QString quoteBefore = quoteText->toPlainText();
    PaintACell();
    EXPECT_NE(quoteText->toPlainText(), quoteBefore);
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(quoteText->toPlainText(), quoteBefore);

    auto* brief = Find<QPlainTextEdit>(form.get(), "Memo_brief");
    const QString briefText = brief->toPlainText();
    ASSERT_FALSE(briefText.isEmpty());
    const QString file = home.mkdir(QStringLiteral("garden")) + QStringLiteral("/garden.fmp");
    ASSERT_TRUE(testsupport::SaveProject(*form, file));
    brief->clear();
    ASSERT_TRUE(testsupport::LoadProject(*form, file));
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

// Save in the question: what the user was about to do goes on once the
// project is written, and not at all when the save fails (the failure is
// told, the changes stay unsaved).
TEST_F(UnsavedWork, SaveInTheQuestionGoesOnOnlyOnceTheProjectIsWritten)
{
    testsupport::writeAll(home.file(QStringLiteral("blocked")), "a file, not a folder");
    struct Case {
        const char* name;
        QString file;
        bool written;
    };
    const Case cases[] = {
        {"writable", home.mkdir(QStringLiteral("garden")) + QStringLiteral("/garden.fmp"), true},
        {"blocked", home.file(QStringLiteral("blocked/garden.fmp")), false},
    };
    for (const Case& c : cases) {
        form->show();
        MakeSmallMosaic();
        testsupport::MarkSaved(*session, c.file);
        PaintACell();
        Answer(QMessageBox::Save);
        QSignalSpy saved(form.get(), &TForm1::projectSaved);
        EXPECT_FALSE(form->close()) << c.name << ": not before the save ended";
        EXPECT_TRUE(Asked().contains(QStringLiteral("garden"))) << c.name;
        QString failure;
        if (!c.written)
            testsupport::OnNextModal("QMessageBox", [&failure](QWidget* w) {
                failure = qobject_cast<QMessageBox*>(w)->text();
                qobject_cast<QMessageBox*>(w)->accept();
            });
        testsupport::Settle(*session);
        ASSERT_EQ(saved.count(), 1) << c.name;
        EXPECT_EQ(saved.first().first().toBool(), c.written) << c.name;
        EXPECT_EQ(form->isVisible(), !c.written) << c.name << ": closed only after the save";
        EXPECT_EQ(session->IsModified(), !c.written) << c.name;
        EXPECT_EQ(QFileInfo::exists(c.file), c.written) << c.name;
        EXPECT_EQ(failure.isEmpty(), c.written) << c.name << ": " << failure.toStdString();
    }
}

// Closing while an operation runs cancels it; the window closes once it has
// ended, and the cancelled save wrote nothing.
TEST_F(UnsavedWork, ClosingWhileAnOperationRunsCancelsItAndClosesAfterwards)
{
    MakeSmallMosaic();
    testsupport::MarkSaved(*session);
    const QString file = home.mkdir(QStringLiteral("garden")) + QStringLiteral("/garden.fmp");
    // The worker waits until the close has asked for the cancel.
    QSemaphore closed;
    session->SetWorkerStartHook([&closed] { closed.acquire(); });
    QSignalSpy saved(form.get(), &TForm1::projectSaved);
    form->SaveProjectFile(file);
    ASSERT_TRUE(session->IsBusy());
    EXPECT_FALSE(form->close());
    EXPECT_FALSE(form->close()) << "a second close while it ends";
    EXPECT_TRUE(form->isVisible());
    closed.release();
    const Status ended = testsupport::Settle(*session);
    session->SetWorkerStartHook({});
    EXPECT_TRUE(ended.cancelled()) << ended.message().toStdString();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_FALSE(saved.first().first().toBool());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(QFileInfo::exists(file));
}

// A save chosen before Make Mosaic: the hook keeps the mosaic for now, and
// Make Mosaic starts by itself once the painted cells are saved.
TEST_F(UnsavedWork, MakeMosaicAfterASaveChosenInTheQuestion)
{
    auto* wizard = new TFAllSteps(*session, form.get());
    form->SetWizard(wizard);
    MakeSmallMosaic();
    const QString file = home.mkdir(QStringLiteral("garden")) + QStringLiteral("/garden.fmp");
    testsupport::MarkSaved(*session, file);
    PaintACell();
    QList<Operation> ran;
    QObject::connect(session.get(), &Session::finished, form.get(),
                     [&ran](Operation op, const Status&) { ran << op; });
    Answer(QMessageBox::Save);
    testsupport::Child<QPushButton>(wizard, "Button_MakeMosaic")->click();
    EXPECT_TRUE(session->IsBusy()) << "the save runs";
    EXPECT_EQ(session->CurrentOperation(), Operation::SaveProject) << "not Make Mosaic at once";
    // The wizard here has no sizes of its own: what its Make Mosaic says
    // about that is closed as it comes.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    closer.start(10);
    testsupport::Settle(*session);
    closer.stop();
    ASSERT_GE(ran.size(), 2);
    EXPECT_EQ(ran[0], Operation::SaveProject);
    EXPECT_EQ(ran[1], Operation::MakeMosaic);
    EXPECT_TRUE(QFileInfo::exists(file));
}
