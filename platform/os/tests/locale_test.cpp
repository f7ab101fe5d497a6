#include "os/locale.h"

#include <gtest/gtest.h>

TEST(Locale, DayNumbersUseTheOldEpoch) {
    EXPECT_EQ(os::encodeDate(1899, 12, 30), 0);
    EXPECT_EQ(os::encodeDate(1900, 1, 1), 2);
    EXPECT_EQ(os::encodeDate(2007, 3, 24), 39165);
    int y, m, d;
    os::decodeDate(39165.75, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20070324);
    EXPECT_THROW(os::encodeDate(2007, 2, 29), os::ConvertError);
}

TEST(Locale, FormatsDates) {
    os::Locale l;
    EXPECT_EQ(os::formatDate(0, l), "30.12.1899");
    EXPECT_EQ(os::formatDate(os::encodeDate(2005, 1, 2), l), "02.01.2005");
    l.shortDateFormat = "d/M/yy";
    l.dateSeparator = '-';
    EXPECT_EQ(os::formatDate(os::encodeDate(2005, 1, 2), l), "2-1-05");
    EXPECT_EQ(
        os::formatDateTime(os::encodeDate(2005, 1, 2) + os::encodeTime(13, 5, 0, 0), os::Locale{}),
        "02.01.2005 13:05:00");
}

TEST(Locale, ParsesDates) {
    os::Locale l;
    struct Case {
        const char* text;
        bool ok;
        int y, m, d;
    } cases[] = {{"24.03.2007", true, 2007, 3, 24},
                 {" 1.1.2005", true, 2005, 1, 1},
                 {"31.12.05", true, 2005, 12, 31},
                 {"01.01.99", true, 1999, 1, 1},
                 {"31.02.2007", false, 0, 0, 0},
                 {"24/03/2007", false, 0, 0, 0},
                 {"", false, 0, 0, 0},
                 {"24.03.2007x", false, 0, 0, 0},
                 {"24..2007", false, 0, 0, 0},
                 {"24.03.", false, 0, 0, 0}};
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(os::tryParseDate(c.text, v, l), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, os::encodeDate(c.y, c.m, c.d)) << c.text;
        }
    }
    try {
        os::parseDate("2,5", l);
        FAIL();
    } catch (const os::ConvertError& e) {
        EXPECT_STREQ(e.what(), "'2,5' is not a valid date");
    }
}

TEST(Locale, FloatsUseTheConfiguredSeparator) {
    os::Locale l;
    EXPECT_EQ(os::formatFloat(2.5, l), "2,5");
    EXPECT_EQ(os::formatFloat(100, l), "100");
    EXPECT_EQ(os::formatFloat(1e20, l), "1E20");
    EXPECT_EQ(os::formatFloat(0.00001, l), "1E-5");
    EXPECT_EQ(os::formatNumber(1234567.5, 2, l), "1.234.567,50");
    EXPECT_EQ(os::formatNumber(-0.001, 2, l), "0,00");
    EXPECT_EQ(os::formatCurrency(1234.5, l), "1.234,50 TL");
    EXPECT_EQ(os::parseFloat("2,5", l), 2.5);
    EXPECT_EQ(os::parseFloat("-1,5E3", l), -1500);
    double v;
    EXPECT_FALSE(os::tryParseFloat("2.5", v, l));
    EXPECT_FALSE(os::tryParseFloat("1.234,5", v, l));
    l.decimalSeparator = '.';
    EXPECT_EQ(os::formatFloat(2.5, l), "2.5");
    EXPECT_EQ(os::parseFloat("2.5", l), 2.5);
}

TEST(Locale, Integers) {
    EXPECT_EQ(os::parseInt("3"), 3);
    EXPECT_EQ(os::parseInt("-12"), -12);
    struct {
        const char* text;
    } bad[] = {{"2,5"}, {""}, {"3 "}, {"x"}, {"2147483648"}};
    for (const auto& b : bad) {
        try {
            os::parseInt(b.text);
            FAIL() << b.text;
        } catch (const os::ConvertError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("'") + b.text + "' is not a valid integer value");
        }
    }
}
