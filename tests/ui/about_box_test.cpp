#include "ui/about_box.h"

#include "build_info.h"
#include "session_fixtures.h"
#include "ui/display_texts.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace pc;

// The version line joins the box's texts without moving or covering any of them.
TEST(AboutBox, ShowsTheVersionBesideTheReleaseLine)
{
    ASSERT_TRUE(SetDisplayLanguage(QStringLiteral("en")));
    TFAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about.size(), QSize(351, 371));
    EXPECT_EQ(testsupport::Child<QLabel>(&about, "Label_title")->text(), QStringLiteral("Pebblecraft 2022"));
    // One version, this build's, in the release line.
    EXPECT_EQ(testsupport::Child<QLabel>(&about, "Label_release")->text(), QStringLiteral("Version %1").arg(QLatin1String(kVersion)));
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
