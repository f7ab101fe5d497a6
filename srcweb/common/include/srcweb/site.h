#pragma once
// The results site as the tools see it: its settings and the addresses of its two pages.
#include <QString>
#include <chrono>
#include <string>
#include <string_view>

namespace db {
class Config;
}

namespace srcweb {

// Filled by each tool from the configuration file.
struct SiteSettings {
    // Scheme and host (a port too, if any), e.g. "https://sonuc.example"; a trailing "/" is
    // ignored.
    std::string baseAddress;
    // How long waitForPage waits for the page to become complete.
    std::chrono::milliseconds pageWait{10000};
    // How long a request may stay out before the next tick may send again.
    std::chrono::milliseconds requestLimit{30000};
};

// From the configuration's typed [ResultsSite] settings (db::Config): the base address and the
// two time limits. Throws db::DatabaseError naming the key when a time limit is not 1 to 86400
// seconds.
SiteSettings siteSettingsFrom(const db::Config& config);

// Element ids of the application-query page.
inline constexpr const char* kQueryTextBoxId = "ctl00_ContentPlaceHolder1_TextBox1";
inline constexpr const char* kQueryButtonId = "ctl00_ContentPlaceHolder1_Button1";

// base + "/y/SinavSonuc/sonuc.aspx?sorgu=" + TC number + "&no=" + exam date number, both
// values (code page 1254 bytes, as stored) percent-encoded so that no value can add or
// change a query key.
QString examResultAddress(const SiteSettings& site, std::string_view tcNumber,
                          std::string_view examDateNumber);
// base + "/src.aspx".
QString queryPageAddress(const SiteSettings& site);

}  // namespace srcweb
