#include "ui/about_box.h"

#include "build_info.h"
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
    EXPECT_EQ(about.Label_title->text(), QStringLiteral("Pebblecraft 2022"));
    EXPECT_EQ(about.Label_release->text(), QStringLiteral("Released Nov. 2022"));
    EXPECT_EQ(about.Label_version->text(), QStringLiteral("Version %1").arg(QLatin1String(kVersion)));

    const QRect version = about.Label_version->geometry();
    EXPECT_TRUE(about.rect().contains(version));
    const QWidget* others[] = {about.Label_title,  about.Label_subtitle, about.Label_release,
                               about.Image1,       about.Image2,         about.Image3,
                               about.Button_forum, about.Button_homepage, about.Button_close};
    for (const QWidget* other : others)
        EXPECT_FALSE(version.intersects(other->geometry())) << other->objectName().toStdString();
    // The text fits its line at the label's font.
    EXPECT_LE(about.Label_version->fontMetrics().height(), version.height());
    ClearDisplayLanguage();
}
