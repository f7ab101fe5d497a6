#include "srcweb/testing/answer_pages.h"

namespace srcweb::testing {

namespace {

const char* const kHead =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
    "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
    "<title>\r\n\tSRC Sorgulama\r\n</title></head>\r\n";

const char* const kLabelStyle =
    "display:inline-block;color:Blue;font-weight:bold;height:16px;width:674px;";

std::string labels(std::string_view statusText, bool endMarker) {
    std::string html = "<table class=\"sonuc\">\r\n  <tr>\r\n    <td>";
    html += "<span id=\"ctl00_ContentPlaceHolder1_Label6\" style=\"";
    html += kLabelStyle;
    html += "\"></span><br /><br /><span id=\"ctl00_ContentPlaceHolder1_Label10\" style=\"";
    html += kLabelStyle;
    html += "\">";
    html += statusText;
    html += "</span>";
    html +=
        endMarker ? "&nbsp;</td>\r\n  </tr>\r\n</table>\r\n" : "</td>\r\n  </tr>\r\n</table>\r\n";
    return html;
}

}  // namespace

std::string examResultPage(std::initializer_list<std::string_view> scoreCells) {
    std::string html = kHead;
    html +=
        "<body>\r\n<form name=\"form1\" method=\"post\" action=\"sonuc.aspx\" id=\"form1\">\r\n";
    html += "<table class=\"tablo\" cellspacing=\"0\">\r\n";
    for (auto cell : scoreCells) {
        html +=
            "  <tr>\r\n    <td class=\"baslik-3\">Puan</td>\r\n    <td class=\"deger-4\">&nbsp;";
        html += cell;
        html += "</td>\r\n  </tr>\r\n";
    }
    if (scoreCells.size() == 0) html += "  <tr>\r\n    <td>Kayıt bulunamadı.</td>\r\n  </tr>\r\n";
    html += "</table>\r\n</form>\r\n</body>\r\n</html>\r\n";
    return html;
}

std::string queryPage(std::string_view answer) {
    std::string html = kHead;
    html +=
        "<body>\r\n"
        "<form name=\"aspnetForm\" method=\"post\" action=\"src.aspx\" id=\"aspnetForm\">\r\n"
        "<div>\r\n<input type=\"hidden\" name=\"__VIEWSTATE\" id=\"__VIEWSTATE\" "
        "value=\"/wEPDwUKMTY1NDU2MTA1MmRk\" />\r\n</div>\r\n"
        "<div class=\"sorgu\">\r\n"
        "  <span>T.C. Kimlik No</span>\r\n"
        "  <input name=\"ctl00$ContentPlaceHolder1$TextBox1\" type=\"text\" maxlength=\"11\" "
        "id=\"ctl00_ContentPlaceHolder1_TextBox1\" />\r\n"
        "  <input type=\"submit\" name=\"ctl00$ContentPlaceHolder1$Button1\" value=\"Sorgula\" "
        "id=\"ctl00_ContentPlaceHolder1_Button1\" />\r\n"
        "</div>\r\n";
    html += answer;
    html += "</form>\r\n</body>\r\n</html>\r\n";
    return html;
}

std::string notExaminedAnswer() {
    return "<p><font color=\"red\">Yapmış olduğunuz başvuru incelenmemiştir.</font></p>\r\n";
}

std::string notExaminedCapitalAnswer() {
    return "<p><font color=\"Red\">Yapmış olduğunuz başvuru incelenmemiştir.</font></p>\r\n";
}

std::string srcLinesAnswer(int lines, bool printing, bool posted) {
    static const char* const kLines[] = {
        "SRC1 ULUSLARARASI YOLCU TASIMACILIGI", "SRC2 YURTICI YOLCU TASIMACILIGI",
        "SRC3 ULUSLARARASI ESYA-KARGO TASIMACILIGI", "SRC4 YURTICI ESYA-KARGO TASIMACILIGI"};
    std::string html = "<table class=\"sonuc\">\r\n";
    for (int i = 0; i < 4; ++i) {
        if (!(lines & (1 << i))) continue;
        html += "  <tr>\r\n    <td>";
        html += kLines[i];
        html += "</td>\r\n  </tr>\r\n";
    }
    if (printing) html += "  <tr>\r\n    <td>KARTINIZ BASIMDADIR</td>\r\n  </tr>\r\n";
    if (posted) html += "  <tr>\r\n    <td>Kartınız Postalanmıştır</td>\r\n  </tr>\r\n";
    html += "</table>\r\n";
    return html;
}

std::string labelStatusAnswer(std::string_view statusText) { return labels(statusText, true); }

std::string labelStatusWithoutEndAnswer(std::string_view statusText) {
    return labels(statusText, false);
}

std::string noPhraseAnswer() { return "<p>Kayıt bulunamadı.</p>\r\n"; }

std::string errorPage() {
    return "<html><head><title>Runtime Error</title></head><body>"
           "<h1>Server Error in '/' Application.</h1></body></html>";
}

}  // namespace srcweb::testing
