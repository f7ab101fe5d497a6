#include "srcweb/site.h"

#include <QUrl>
#include <charconv>
#include <stdexcept>

#include "db/config.h"
#include "os/cp1254.h"

namespace srcweb {

namespace {

QString base(const SiteSettings& site) {
  QString address = QString::fromStdString(site.baseAddress);
  while (address.endsWith('/')) address.chop(1);
  return address;
}

QString queryValue(std::string_view cp1254) {
  return QString::fromLatin1(
      QUrl::toPercentEncoding(QString::fromStdString(os::cp1254::toUtf8(cp1254))));
}

std::chrono::milliseconds seconds(const db::Config& config, const char* key,
                                  std::chrono::milliseconds fallback) {
  const auto text = config.get("ResultsSite", key);
  if (!text) return fallback;
  long value = 0;
  const char* end = text->data() + text->size();
  auto [at, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || at != end || value <= 0 || value > 24 * 3600)
    throw std::invalid_argument(std::string("[ResultsSite] ") + key +
                                " is not a number of seconds: " + *text);
  return std::chrono::seconds(value);
}

}  // namespace

SiteSettings siteSettingsFrom(const db::Config& config) {
  SiteSettings site;
  site.baseAddress = config.resultsSiteBaseAddress();
  site.pageWait = seconds(config, "PageWaitSeconds", site.pageWait);
  site.requestLimit = seconds(config, "RequestTimeoutSeconds", site.requestLimit);
  return site;
}

QString examResultAddress(const SiteSettings& site, std::string_view tcNumber,
                          std::string_view examDateNumber) {
  return base(site) + "/y/SinavSonuc/sonuc.aspx?sorgu=" + queryValue(tcNumber) +
         "&no=" + queryValue(examDateNumber);
}

QString queryPageAddress(const SiteSettings& site) { return base(site) + "/src.aspx"; }

}  // namespace srcweb
