#include "ui/wizard.h"

#include "library_fixture.h"
#include "test_support.h"
#include "ui/crop_view.h"
#include "ui/display_texts.h"
#include "ui/picture_view.h"
#include "ui/value_controls.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pc;
using namespace testsupport;

namespace {

// Answers every message box that opens while it lives, keeping the texts.
class MessageCatcher {
public:
    MessageCatcher()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(5);
    }
    QStringList texts;

private:
    QTimer timer_;
};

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
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
            tabs->setCurrentWidget(w);
            return;
        }
}

int RowStartingWith(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(text))
            return i;
    return -1;
}

void ClickRow(QListWidget* list, int row)
{
    ShowTabOf(list);
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

void ClickCheckBox(QListWidget* list, int row)
{
    ShowTabOf(list);
    QListWidgetItem* item = list->item(row);
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.rect = list->visualItemRect(item);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

void TypeValue(TNumberBox* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en"))); }
    void TearDown() override
    {
        wizard.reset();
        ClearDisplayLanguage();
    }

    // Starts the workspace and makes the wizard, filled as at the main window's first show.
    void Open(bool fill = true)
    {
        folders.Start(ws);
        wizard = std::make_unique<TFAllSteps>(ws, nullptr);
        wizard->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        if (!fill)
            return;
        wizard->FillLibraryList();
        wizard->SelectDefaultTileLib();
        wizard->LibrarySelectionChanged();
    }
    QListWidget* Libraries() { return Find<QListWidget>(wizard.get(), "ListBox_tilelib"); }

    ProgramFolders folders;
    Workspace ws;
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
    demo.Colors = {0xFF101010, 0xFF202020, 0xFF303030};
    folders.AddLibrary(folders.UserRoot(), QStringLiteral("c"), demo);
    Open();

    QListWidget* list = Libraries();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("demo10 : 10.00 x 10.00")) << "builtin root first";
    EXPECT_EQ(wizard->SelectedLibrary(), 2);
    EXPECT_EQ(ws.WorkingLib.TileCount, 3) << "the user root's demo10 is loaded";
    EXPECT_EQ(ws.WizardLibHeader.LibName.ToQString(), QStringLiteral("demo10"));

    auto* memo = Find<QPlainTextEdit>(wizard.get(), "Memo1");
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[0], QStringLiteral("-= demo10 =-"));
    EXPECT_EQ(lines[4], QStringLiteral("Size: 10.00,10.00mm"));
    // The picker map is shown at its own pixel size; no single sample shows na.bmp.
    auto* picker = Find<TPictureView>(wizard.get(), "Img_imglibpreview");
    EXPECT_EQ(picker->picture().size(), QSize(160, 48));
    EXPECT_EQ(picker->size(), QSize(160, 48));
    auto* single = Find<TPictureView>(wizard.get(), "TLS_Image_singlesample");
    EXPECT_EQ(single->picture().size(), QSize(40, 40));

    // Clicking "other" shows its own single sample; the working library stays.
    ClickRow(list, RowStartingWith(list, QStringLiteral("other :")));
    EXPECT_EQ(single->picture().size(), QSize(50, 50));
    EXPECT_EQ(memo->toPlainText().section(QLatin1Char('\n'), 0, 0), QStringLiteral("-= other =-"));
    EXPECT_EQ(ws.WizardLibHeader.LibName.ToQString(), QStringLiteral("other"));
    EXPECT_EQ(ws.WorkingLib.TileCount, 3);
}

TEST_F(WizardTest, CheckingALibraryDisablesTheIncompatibleOnes)
{
    struct Lib {
        const char* name;
        int32_t shape;
        float w, h;
        bool compatible; // with the first one
    };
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
    const auto row = [&](const char* name) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(QLatin1String(name) + QLatin1String(" :")))
                return i;
        return -1;
    };
    const auto enabled = [&](int i) { return bool(list->item(i)->flags() & Qt::ItemIsEnabled); };

    ClickCheckBox(list, row("sq10"));
    ASSERT_EQ(wizard->CheckedLibraries(), QList<int>{row("sq10")});
    for (const Lib& l : libs)
        EXPECT_EQ(enabled(row(l.name)), l.compatible) << l.name;
    EXPECT_EQ(ws.WizardLibHeader.LibName.ToQString(), QStringLiteral("sq10")) << "the first checked library counts";

    // A disabled library cannot be checked; a compatible one can.
    ClickCheckBox(list, row("round10"));
    ClickCheckBox(list, row("sq10b"));
    QList<int> both{row("sq10"), row("sq10b")};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(wizard->CheckedLibraries(), both);

    ClickCheckBox(list, row("sq10"));
    ClickCheckBox(list, row("sq10b"));
    EXPECT_TRUE(wizard->CheckedLibraries().isEmpty());
    for (int i = 0; i < list->count(); ++i)
        EXPECT_TRUE(enabled(i)) << i;
}

TEST_F(WizardTest, LibraryWithoutPickerMapIsReportedAndChangesNothing)
{
    LibrarySpec good;
    good.Name = QStringLiteral("demo10");
    LibrarySpec broken;
    broken.Name = QStringLiteral("broken");
    broken.TileWidth = 20;
    broken.WithPickerMap = false;
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("good"), good);
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("broken"), broken);
    Open();
    const QString before = Find<QLabel>(wizard.get(), "Label_tilesize")->text();
    QListWidget* list = Libraries();
    MessageCatcher messages;
    ClickRow(list, RowStartingWith(list, QStringLiteral("broken :")));
    ASSERT_FALSE(messages.texts.isEmpty());
    EXPECT_TRUE(messages.texts.first().contains(QLatin1String("pickermap.bmp"))) << messages.texts.first().toStdString();
    EXPECT_EQ(ws.WizardLibHeader.LibName.ToQString(), QStringLiteral("demo10"));
    EXPECT_EQ(Find<QLabel>(wizard.get(), "Label_tilesize")->text(), before);
}

// ------------------------------------------------------------------ patterns
class WizardPatternTest : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        LibrarySpec demo;
        demo.Name = QStringLiteral("demo10");
        folder = folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("demo10"), demo);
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
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(paths->item(i)->text(), folder + QLatin1Char('/') + names->item(i)->text());
    EXPECT_EQ(names->currentRow(), Row(QStringLiteral("default.pat")));
    EXPECT_FLOAT_EQ(ws.WizardProject.Pattern.DefaultGap, 2.0f);
    auto* gap = Find<TNumberBox>(wizard.get(), "NumberBox_Gapsize");
    EXPECT_DOUBLE_EQ(gap->value(), 2.0);
    EXPECT_FLOAT_EQ(ws.WizardProject.GapSize, 2.0f);
    EXPECT_EQ(Find<TPictureView>(wizard.get(), "Img_patternov")->picture().size(), QSize(30, 20));
}

TEST_F(WizardPatternTest, PatternWithoutEditableGapDisablesTheGapBox)
{
    Open();
    auto* gap = Find<TNumberBox>(wizard.get(), "NumberBox_Gapsize");
    ASSERT_TRUE(gap->isEnabled());
    ClickRow(Find<QListWidget>(wizard.get(), "lb_Patterns"), Row(QStringLiteral("fixed.pat")));
    EXPECT_FALSE(gap->isEnabled());
    EXPECT_DOUBLE_EQ(gap->value(), 3.0);
    EXPECT_EQ(ws.WizardProject.Pattern.GapEditable, 0);
    EXPECT_FLOAT_EQ(ws.WizardProject.GapSize, 3.0f);
    EXPECT_EQ(ws.WizardProject.Cols, 153) << "2000 / (10 + 3)";
    EXPECT_EQ(Find<QLabel>(wizard.get(), "Label_HCC")->text(), QStringLiteral("153"));

    ClickRow(Find<QListWidget>(wizard.get(), "lb_Patterns"), Row(QStringLiteral("default.pat")));
    EXPECT_TRUE(gap->isEnabled());
}

TEST_F(WizardPatternTest, MissingThumbnailIsReportedAndThePatternStillUsed)
{
    Open();
    auto* thumb = Find<TPictureView>(wizard.get(), "Img_patternov");
    const QImage before = thumb->picture();
    MessageCatcher messages;
    ClickRow(Find<QListWidget>(wizard.get(), "lb_Patterns"), Row(QStringLiteral("nothumb.pat")));
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("Miss pattern thumbview file")});
    EXPECT_EQ(thumb->picture(), before);
    EXPECT_FLOAT_EQ(ws.WizardProject.Pattern.StepFactorY, 0.5f);
    EXPECT_EQ(ws.WizardProject.Rows, 278) << "1600 / ((10 + 1.5) x 0.5)";
}

TEST_F(WizardTest, FolderWithoutDefaultPatKeepsGapBoxAndUsesTheDefaultPattern)
{
    LibrarySpec demo;
    demo.Name = QStringLiteral("demo10");
    const QString folder = folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("demo10"), demo);
    TPatternRec p = DefaultPattern();
    p.StepFactorX = 2;
    WritePattern(folder + QStringLiteral("/Default.pat"), p, true);
    Open(false);
    ws.WizardProject.Pattern.StepFactorX = 7;
    wizard->SetGapSizeValue(4);
    wizard->FillLibraryList();
    wizard->SelectDefaultTileLib();
    wizard->LibrarySelectionChanged();
    auto* names = Find<QListWidget>(wizard.get(), "lb_Patterns");
    EXPECT_EQ(names->count(), 1);
    EXPECT_TRUE(names->selectedItems().isEmpty());
    EXPECT_FLOAT_EQ(ws.WizardProject.Pattern.StepFactorX, 1.0f);
    EXPECT_DOUBLE_EQ(wizard->GapSizeValue(), 4.0);
}

// ------------------------------------------------------------------ sizes
TEST_F(WizardTest, SizeFiguresOfTheDefaultSettings)
{
    LibrarySpec demo;
    demo.Name = QStringLiteral("demo10");
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("demo10"), demo);
    Open(false);
    wizard->SetGapSizeValue(1);
    wizard->FillLibraryList();
    wizard->SelectDefaultTileLib();
    wizard->LibrarySelectionChanged();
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
    LibrarySpec demo;
    demo.Name = QStringLiteral("demo10");
    folders.AddLibrary(folders.BuiltinRoot(), QStringLiteral("demo10"), demo);
    Open();
    wizard->LoadSamplePicture(1);
    QSignalSpy recomputed(wizard.get(), &TFAllSteps::sizeSettingsRecomputed);
    auto* width = Find<TNumberBox>(wizard.get(), "NumberBox_Mosaicwidth");
    TypeValue(width, QStringLiteral("1100"));
    EXPECT_EQ(recomputed.count(), 1);
    EXPECT_EQ(ws.WizardProject.Cols, 100);
    EXPECT_EQ(Find<QLabel>(wizard.get(), "Label_HCC")->text(), QStringLiteral("100"));

    // The crop takes the new proportions, centred, 90 % in its limiting direction.
    const QRectF crop = wizard->CropRect();
    const QSizeF view(ws.CropViewPicture.width() / ws.DisplayScale, ws.CropViewPicture.height() / ws.DisplayScale);
    EXPECT_NEAR(crop.width() / crop.height(), ws.WizardProject.RealWidth / ws.WizardProject.RealHeight, 1e-3);
    EXPECT_NEAR(crop.center().x(), view.width() / 2, 1e-3);
    EXPECT_NEAR(crop.center().y(), view.height() / 2, 1e-3);
    EXPECT_TRUE(std::abs(crop.width() - 0.9 * view.width()) < 1e-3 ||
                std::abs(crop.height() - 0.9 * view.height()) < 1e-3);

    // Writing the boxes from a project starts no recomputation.
    recomputed.clear();
    TMosaicProject p = ws.WizardProject;
    p.Width = 500;
    wizard->ShowSizeInfo(p, ws.WizardLibHeader);
    EXPECT_EQ(recomputed.count(), 0);
    EXPECT_DOUBLE_EQ(width->value(), 500.0);
    EXPECT_EQ(ws.WizardProject.Cols, 100);
}
