// The main window's first showing fills the workspace: English texts, the
// library list, the default library and pattern, the first project and a
// sample picture; later showings repeat only the per-showing steps.
#include "session_fixtures.h"
#include "library_fixture.h"
#include "ui/display_texts.h"
#include "ui/main_window.h"
#include "ui/picture_view.h"
#include "ui/wizard.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace pc;
using testsupport::LibrarySpec;
using testsupport::ProgramFolders;

namespace {

class FirstShow : public ::testing::Test {
protected:
    void SetUp() override { ClearDisplayLanguage(); }
    void TearDown() override
    {
        form.reset();
        ClearDisplayLanguage();
    }
    // The main window with its wizard, as the program creates them.
    void Create()
    {
        form = std::make_unique<TForm1>(session, folders.Path(QStringLiteral("program")),
                                        folders.Path(QStringLiteral("docs")));
        wizard = new TFAllSteps(session, form.get());
        form->SetWizard(wizard);
    }
    template <typename T>
    T* Find(const char* name)
    {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    ProgramFolders folders;
    Session session;
    Workspace& ws = testsupport::FixtureWorkspace(session);
    std::unique_ptr<TForm1> form;
    TFAllSteps* wizard = nullptr;
};

} // namespace

TEST_F(FirstShow, LoadsTheLastDemo10WithItsDefaultPatternAndASamplePicture)
{
    LibrarySpec demo;
    demo.Name = QStringLiteral("demo10");
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("a"), demo);
    LibrarySpec other;
    other.Name = QStringLiteral("other");
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("b"), other);
    demo.Colors = {0xFF101010, 0xFF202020, 0xFF303030};
    const QString userDemo = folders.AddLibrary(folders.UserRoot(), QStringLiteral("c"), demo);
    TPatternRec pattern = DefaultPattern();
    pattern.DefaultGap = 2;
    testsupport::WritePattern(userDemo + QStringLiteral("/default.pat"), pattern, true);

    Create();
    ASSERT_TRUE(ws.SourcePicture.isNull());
    form->show();
    // The wizard chose the library; the session loads it off the window thread.
    testsupport::Settle(session);

    EXPECT_EQ(ActiveDisplayLanguage(), QStringLiteral("en"));
    EXPECT_EQ(wizard->LibraryItemCount(), 3);
    EXPECT_EQ(ws.WorkingLib.Header.LibName.ToQString(), QStringLiteral("demo10"));
    EXPECT_EQ(ws.WorkingLib.TileCount, 3) << "the user folder's demo10, listed last";
    EXPECT_EQ(std::memcmp(&ws.CurrentProject().Pattern, &pattern, sizeof pattern), 0) << "its default.pat";
    EXPECT_EQ(std::memcmp(&ws.CurrentProject(), &wizard->Project(), sizeof(TMosaicProject)), 0);
    EXPECT_EQ(ws.CurrentProject().Width, 2000.0f);
    EXPECT_EQ(ws.CurrentProject().Height, 1600.0f);
    EXPECT_EQ(ws.CurrentProject().GapSize, 2.0f) << "the gap box takes the pattern's default gap";
    EXPECT_EQ(wizard->GapSizeValue(), 2.0);
    EXPECT_EQ(ws.CurrentProject().Cols, 166) << "2000 / (10 + 2)";
    EXPECT_EQ(Find<QGroupBox>("GroupBox_F1size")->title(), QStringLiteral("2000.00 x 1600.00 mm"));

    // The picker display shows the working library at its pixel size, with the counts.
    auto* picker = Find<TPictureView>("F1_Image_picker");
    EXPECT_EQ(picker->Picture().size(), ws.PickerMap.size());
    EXPECT_EQ(picker->size(), ws.PickerMap.size());
    EXPECT_NE(Find<QLabel>("Label_enablevstotal")->text(), QStringLiteral("Enable: 0 / Total: 0"));
    EXPECT_TRUE(Find<QLabel>("Label_enablevstotal")->text().contains(QLatin1Char('3')));

    // One of the four built-in samples, shown in the wizard's crop view.
    ASSERT_FALSE(ws.SourcePicture.isNull());
    bool isSample = false;
    for (int n = 1; n <= 4; ++n)
        isSample = isSample || QImage(QStringLiteral(":/pngimage_%1").arg(n)).convertToFormat(QImage::Format_ARGB32) ==
                                   ws.SourcePicture;
    EXPECT_TRUE(isSample);
    EXPECT_FALSE(wizard->CropViewPicture().isNull());
    EXPECT_EQ(ws.RenderState->MosaicReady, 0);

    // A second showing neither lists the libraries again nor loads another sample.
    const qint64 sampleKey = ws.SourcePicture.cacheKey();
    folders.AddLibrary(folders.UserRoot(), QStringLiteral("d"), other);
    ws.RenderState->MosaicReady = 1;
    form->hide();
    form->show();
    testsupport::Settle(session);
    EXPECT_EQ(wizard->LibraryItemCount(), 3);
    EXPECT_EQ(ws.SourcePicture.cacheKey(), sampleKey);
    EXPECT_EQ(ws.RenderState->MosaicReady, 0);
}

TEST_F(FirstShow, WithoutLibrariesTheWorkspaceStaysEmpty)
{
    Create();
    form->show();
    testsupport::Settle(session);
    EXPECT_EQ(wizard->LibraryItemCount(), 0);
    EXPECT_EQ(ws.WorkingLib.TileCount, 0);
    EXPECT_EQ(wizard->GapSizeValue(), 0.0);
    EXPECT_EQ(ws.CurrentProject().Cols, 0);
    EXPECT_EQ(std::memcmp(&ws.CurrentProject(), &wizard->Project(), sizeof(TMosaicProject)), 0);
    EXPECT_FALSE(ws.SourcePicture.isNull()) << "the sample picture comes all the same";
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("Scale:1.00")));
}
