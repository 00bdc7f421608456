// The user guide: shipped in the program, its links lead somewhere, it can
// be searched, and it closes like the other tool windows.
#include "session_fixtures.h"
#include "test_support.h"
#include "ui/user_guide.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace pc;

TEST(UserGuide, EveryLinkOfTheGuideLeadsToAPlaceInIt)
{
    QFile file(QStringLiteral(":/guide/user-guide.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QSet<QString> ids;
    // The ids are gathered before the links are looked at, because a link may point to a place
    // further down the page. The pattern wants at least one character, so a bare "#" as link
    // target finds no id and fails below.
    for (const auto& m : QRegularExpression(QStringLiteral("id=\"([^\"]+)\"")).globalMatch(html))
        ids.insert(m.captured(1));
    int links = 0;
    for (const auto& m : QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).globalMatch(html)) {
        const QString target = m.captured(1);
        // Checked with ASSERT because the next line cuts the first character off with mid(1):
        // "#stock" is looked up as "stock".
        ASSERT_TRUE(target.startsWith(QLatin1Char('#'))) << "the guide links only to itself: " << target.toStdString();
        EXPECT_TRUE(ids.contains(target.mid(1))) << target.toStdString();
        ++links;
    }
    // Guards against a pattern that matches nothing: with no links found the loop above would pass
    // without having checked one.
    EXPECT_GE(links, 8);
    // What a reader comes for.
    for (const char* topic : {"Make Mosaic", "Floyd", "Stock", "Colour budget", "real size", "Order List", "Ctrl+Z"})
        EXPECT_TRUE(html.contains(QLatin1String(topic), Qt::CaseInsensitive)) << topic;
}

TEST(UserGuide, ShowsTheGuideFindsWordsAndClosesWithEscape)
{
    TFUserGuide guide;
    guide.show();
    auto* browser = testsupport::Child<QTextBrowser>(&guide, "Browser_guide");
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("From a photo to a printed plan")));
    auto* find = testsupport::Child<QLineEdit>(&guide, "Edit_find");
    find->setText(QStringLiteral("serpentine"));
    ASSERT_TRUE(guide.FindText());
    EXPECT_EQ(browser->textCursor().selectedText().toLower(), QStringLiteral("serpentine"));
    // The end position of the first hit marks where the round began. With a single hit the next
    // search comes back to this position at once and the loop ends; a search that stopped at the
    // end of the text would leave the cursor on another hit or return false.
    const int first = browser->textCursor().position();
    // Found again from the top once the end is passed.
    while (guide.FindText() && browser->textCursor().position() != first) {
    }
    // Fails if the loop ended because FindText gave up on a later hit rather than because it came
    // round.
    EXPECT_EQ(browser->textCursor().position(), first);
    find->setText(QStringLiteral("xylophone"));
    EXPECT_FALSE(guide.FindText());
    EXPECT_EQ(testsupport::Child<QLabel>(&guide, "Label_found")->text(), QStringLiteral("Not found"));

    QTest::keyClick(&guide, Qt::Key_Escape);
    EXPECT_FALSE(guide.isVisible());
}
