/*
 * Checks the texts and layout of the About box, and that the start screen closes with Escape and
 * remembers its check box. Each test sets something shared by the whole program, the display
 * language or the settings file, and lets go of it at the end.
 */
#include "ui/about_box.h"

#include "build_info.h"
#include "session_fixtures.h"
#include "test_support.h"
#include "ui/display_texts.h"
#include "ui/start_screen.h"
#include "ui/ui_settings.h"
#include <QCheckBox>
#include <QTest>

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace pc;

// The version line joins the box's texts without moving or covering any of them.
TEST(AboutBox, ShowsTheVersionBesideTheReleaseLine)
{
    // The expected texts are English, so the language is fixed before the box is built.
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    TFAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about.size(), QSize(351, 371));
    EXPECT_EQ(testsupport::Child<QLabel>(&about, "Label_title")->text(), QStringLiteral("Pebblecraft 2022"));
    // One version, this build's, in the release line.
    EXPECT_EQ(testsupport::Child<QLabel>(&about, "Label_release")->text(), QStringLiteral("Version %1").arg(QLatin1String(kVersion)));
    // isHidden() asks whether the label itself was hidden. isVisible() would be false for every
    // label here, since the box is never shown.
    EXPECT_TRUE(testsupport::Child<QLabel>(&about, "Label_version")->isHidden());

    const QRect version = testsupport::Child<QWidget>(&about, "Label_version")->geometry();
    EXPECT_TRUE(about.rect().contains(version));
    const QWidget* others[] = {testsupport::Child<QWidget>(&about, "Label_title"),  testsupport::Child<QWidget>(&about, "Label_subtitle"), testsupport::Child<QWidget>(&about, "Label_release"),
                               testsupport::Child<QWidget>(&about, "Image1"),       testsupport::Child<QWidget>(&about, "Image2"),         testsupport::Child<QWidget>(&about, "Image3"),
                               testsupport::Child<QWidget>(&about, "Button_forum"), testsupport::Child<QWidget>(&about, "Button_homepage"), testsupport::Child<QWidget>(&about, "Button_close")};
    for (const QWidget* other : others)
        EXPECT_FALSE(version.intersects(other->geometry())) << other->objectName().toStdString();
    // The text fits its line at the label's font.
    EXPECT_LE(testsupport::Child<QWidget>(&about, "Label_version")->fontMetrics().height(), version.height());
    ClearDisplayLanguage();
}

// The start screen closes with Escape, and "Show at start" is remembered.
TEST(StartScreen, ClosesWithEscapeAndRemembersWhetherToShowAtStart)
{
    testsupport::TempFolder dir;
    // A fresh file in a temporary folder holds no stored choice, so the first read gives the
    // default.
    pc::UiSettings::Open(dir.file(QStringLiteral("start.ini")));
    EXPECT_TRUE(pc::UiSettings::ShowStartScreen()) << "shown by default";
    {
        // The first window is destroyed at the end of this block, before the setting is read back.
        pc::TFStartScreen start;
        start.show();
        auto* show = testsupport::Child<QCheckBox>(&start, "CheckBox_showatstart");
        EXPECT_TRUE(show->isChecked());
        show->setChecked(false);
        QTest::keyClick(&start, Qt::Key_Escape);
        EXPECT_FALSE(start.isVisible());
    }
    EXPECT_FALSE(pc::UiSettings::ShowStartScreen());
    // A second window must take its check mark from the stored setting, as nothing else carries
    // over.
    pc::TFStartScreen again;
    EXPECT_FALSE(testsupport::Child<QCheckBox>(&again, "CheckBox_showatstart")->isChecked());
    pc::UiSettings::SetShowStartScreen(true);
    // Closed while the temporary folder that holds the file still exists.
    pc::UiSettings::Close();
}
