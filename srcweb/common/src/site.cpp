#include "srcweb/site.h"

#include <QUrl>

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

}  // namespace

SiteSettings siteSettingsFrom(const db::Config& config) {
    SiteSettings site;
    site.baseAddress = config.resultsSiteBaseAddress();
    site.pageWait = config.resultsSitePageWait();
    site.requestLimit = config.resultsSiteRequestTimeout();
    return site;
}

QString examResultAddress(const SiteSettings& site, std::string_view tcNumber,
                          std::string_view examDateNumber) {
    return base(site) + "/y/SinavSonuc/sonuc.aspx?sorgu=" + queryValue(tcNumber) +
           "&no=" + queryValue(examDateNumber);
}

QString queryPageAddress(const SiteSettings& site) { return base(site) + "/src.aspx"; }

}  // namespace srcweb
