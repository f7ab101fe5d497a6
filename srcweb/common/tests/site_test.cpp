#include "srcweb/site.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "db/config.h"
#include "db/error.h"

namespace {

using srcweb::SiteSettings;

TEST(SiteAddress, ExamResultAddressCarriesNumberAndDate) {
    SiteSettings site{"http://sonuc.example"};
    EXPECT_EQ(srcweb::examResultAddress(site, "12345678901", "150309"),
              "http://sonuc.example/y/SinavSonuc/sonuc.aspx?sorgu=12345678901&no=150309");
    EXPECT_EQ(srcweb::queryPageAddress(site), "http://sonuc.example/src.aspx");
}

TEST(SiteAddress, TrailingSlashOfTheBaseIsIgnored) {
    SiteSettings site{"https://sonuc.example:8443//"};
    EXPECT_EQ(srcweb::queryPageAddress(site), "https://sonuc.example:8443/src.aspx");
}

TEST(SiteAddress, ValuesCannotAddOrChangeQueryKeys) {
    SiteSettings site{"http://h"};
    // "1&no=2 #", and the code page 1254 letter s-cedilla (0xFE).
    EXPECT_EQ(srcweb::examResultAddress(site, "1&no=2 #", "\xFE"),
              "http://h/y/SinavSonuc/sonuc.aspx?sorgu=1%26no%3D2%20%23&no=%C5%9F");
}

TEST(siteSettingsFrom, ReadsTheResultsSiteSection) {
    using namespace std::chrono_literals;
    db::Config config;
    config.setResultsSiteBaseAddress("https://sonuc.example");
    auto site = srcweb::siteSettingsFrom(config);
    EXPECT_EQ(site.baseAddress, "https://sonuc.example");
    EXPECT_EQ(site.pageWait, SiteSettings{}.pageWait);
    EXPECT_EQ(site.requestLimit, SiteSettings{}.requestLimit);

    config.set("ResultsSite", "PageWaitSeconds", "5");
    config.set("ResultsSite", "RequestTimeoutSeconds", "45");
    site = srcweb::siteSettingsFrom(config);
    EXPECT_EQ(site.pageWait, 5s);
    EXPECT_EQ(site.requestLimit, 45s);

    for (const char* bad : {"", "0", "-3", "5s", "99999999999999999999"}) {
        config.set("ResultsSite", "PageWaitSeconds", bad);
        EXPECT_THROW(srcweb::siteSettingsFrom(config), db::DatabaseError) << bad;
    }
}

}  // namespace
