#include "srcweb/site.h"

#include <gtest/gtest.h>

namespace {

using srcweb::SiteSettings;

TEST(SiteAddress, ExamResultAddressCarriesNumberAndDate) {
  SiteSettings site{"http://sonuc.example"};
  EXPECT_EQ(srcweb::ExamResultAddress(site, "12345678901", "150309"),
            "http://sonuc.example/y/SinavSonuc/sonuc.aspx?sorgu=12345678901&no=150309");
  EXPECT_EQ(srcweb::QueryPageAddress(site), "http://sonuc.example/src.aspx");
}

TEST(SiteAddress, TrailingSlashOfTheBaseIsIgnored) {
  SiteSettings site{"https://sonuc.example:8443//"};
  EXPECT_EQ(srcweb::QueryPageAddress(site), "https://sonuc.example:8443/src.aspx");
}

TEST(SiteAddress, ValuesCannotAddOrChangeQueryKeys) {
  SiteSettings site{"http://h"};
  // "1&no=2 #", and the code page 1254 letter s-cedilla (0xFE).
  EXPECT_EQ(srcweb::ExamResultAddress(site, "1&no=2 #", "\xFE"),
            "http://h/y/SinavSonuc/sonuc.aspx?sorgu=1%26no%3D2%20%23&no=%C5%9F");
}

}  // namespace
