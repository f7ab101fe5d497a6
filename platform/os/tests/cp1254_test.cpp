#include "os/cp1254.h"

#include <gtest/gtest.h>

TEST(Cp1254, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(os::cp1254::fromUtf8(os::cp1254::toUtf8(all)), all);
}

TEST(Cp1254, TurkishLettersAndEuro) {
    struct Case {
        std::string bytes, utf8;
    } cases[] = {{"\xD0\xF0", "Ğğ"}, {"\xDD\xFD", "İı"},
                 {"\xDE\xFE", "Şş"}, {"\xC7\xE7\xD6\xF6\xDC\xFC", "ÇçÖöÜü"},
                 {"\x80", "€"},      {"abc", "abc"}};
    for (const auto& c : cases) {
        EXPECT_EQ(os::cp1254::toUtf8(c.bytes), c.utf8);
        EXPECT_EQ(os::cp1254::fromUtf8(c.utf8), c.bytes);
    }
}

TEST(Cp1254, UnmappableAndMalformedBecomeReplacement) {
    EXPECT_EQ(os::cp1254::fromUtf8("a\xE4\xB8\xAD"
                                   "b"),
              "a?b");                                // a CJK character
    EXPECT_EQ(os::cp1254::fromUtf8("a\xC3"), "a?");  // cut sequence
    EXPECT_EQ(os::cp1254::fromUtf8("\xFF"
                                   "x",
                                   '_'),
              "_x");
}

TEST(Cp1254, CaseFoldForFileNames) {
    EXPECT_TRUE(os::cp1254::equalsNoCase("KursiyerPrg.DB", "KURSIYERPRG.db"));
    EXPECT_TRUE(os::cp1254::equalsNoCase("\xE7\xFE", "\xC7\xDE"));  // çş / ÇŞ
    EXPECT_FALSE(os::cp1254::equalsNoCase("abc", "abd"));
}
