#include "common/rounding.h"
#include "common/short_string.h"

#include <gtest/gtest.h>

using namespace pc;

TEST(Rounding, HalfEvenTruncAndSaturation)
{
    struct Case { double x; int64_t even; int64_t trunc; };
    const Case cases[] = {{2.5, 2, 2}, {3.5, 4, 3}, {-2.5, -2, -2}, {22.5, 22, 22}, {25.5, 26, 25},
                          {-0.4, 0, 0}, {254.5, 254, 254}, {255.5, 256, 255}, {-7.9, -8, -7}};
    for (const Case& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.x), c.even) << c.x;
        EXPECT_EQ(Trunc(c.x), c.trunc) << c.x;
    }
    EXPECT_EQ(Trunc(std::nan("")), 0);
    EXPECT_EQ(Trunc(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(SaturateToInt32(int64_t(1) << 40), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(CeilDiv(81, 80), 2);
    EXPECT_EQ(CeilDiv(80, 80), 1);
    EXPECT_EQ(CeilDiv(0, 80), 0);
}

TEST(ShortString, CutsToCapacityAndKeepsLegacyCodePage)
{
    ShortString<50> s;
    std::memset(&s, 0x55, sizeof s);
    s.Assign(QString(60, QLatin1Char('a')));
    EXPECT_EQ(s.Length, 50);
    EXPECT_EQ(s.ToQString(), QString(50, QLatin1Char('a')));

    // Windows-1252: the euro sign is byte 0x80, e-acute 0xE9; others become '?'.
    s.Assign(QString::fromUtf8("\xE2\x82\xAC caf\xC3\xA9 \xE6\x97\xA5"));
    EXPECT_EQ(s.Bytes(), QByteArray("\x80 caf\xE9 ?"));
    EXPECT_EQ(s.ToQString(), QString::fromUtf8("\xE2\x82\xAC caf\xC3\xA9 ?"));

    // Every byte value reads back and writes again unchanged.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    ShortString<255> every;
    every.AssignBytes(all);
    const QString text = every.ToQString();
    EXPECT_EQ(text[0x80 - 1], QChar(0x20AC));
    EXPECT_EQ(ToLegacyCodePage(text), all);

    // Bytes beyond the text stay as they were.
    std::memset(&s, 0x55, sizeof s);
    s.Assign(QStringLiteral("ab"));
    EXPECT_EQ(s.Length, 2);
    EXPECT_EQ(uint8_t(s.Text[2]), 0x55);

    // A length byte larger than the capacity is read as the capacity.
    ShortString<4> t;
    t.Length = 200;
    std::memcpy(t.Text, "wxyz", 4);
    EXPECT_EQ(t.ToQString(), QStringLiteral("wxyz"));
}
