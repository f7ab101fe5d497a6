#include "status.h"

#include "coursedb/schema.h"
#include "db/dataset.h"
#include "os/cp1254.h"
#include "srcweb/record.h"

namespace srcstatus {

namespace {

std::string engine(const char* utf8) { return os::cp1254::fromUtf8(utf8); }

bool holds(std::string_view text, const std::string& phrase) {
    return text.find(phrase) != std::string_view::npos;
}

// The card phrases decide OZEL1: printing, then posted, which wins.
void cardState(std::string_view text, StatusAnswer& answer) {
    if (holds(text, "KARTINIZ BASIMDADIR"))
        answer.ozel1 = std::string(coursedb::codes::kSrcCardPrinting);
    if (holds(text, engine("Postalanmıştır")))
        answer.ozel1 = std::string(coursedb::codes::kSrcCardPosted);
}

constexpr std::size_t kStoredWidth = 30;
// From the label marker's first character to the status text's first (44 past the marker's
// end), and how far the end marker is looked for.
constexpr std::size_t kStatusOffset = 280;
constexpr std::size_t kStatusWindow = 100;
// "</SPAN>" and one more character stand between the status text and the end marker.
constexpr std::size_t kBeforeEnd = 7;

// The not-examined phrase decides alone, in both builds.
std::optional<StatusAnswer> notExamined(std::string_view page) {
    if (!holds(page, engine("red>Yapmış olduğunuz başvuru incelenmemiştir."))) return std::nullopt;
    StatusAnswer answer;
    answer.understood = true;
    answer.ozel1 = std::string(coursedb::codes::kSrcNotExamined);
    answer.shown = engine("Başvuru incelenmemiştir.");
    answer.notlar[0] = answer.shown;
    return answer;
}

}  // namespace

StatusAnswer readStatus(std::string_view page) {
    if (auto answer = notExamined(page)) return *answer;
    StatusAnswer answer;
    static const char* const kLines[] = {
        "SRC1 ULUSLARARASI YOLCU TASIMACILIGI", "SRC2 YURTICI YOLCU TASIMACILIGI",
        "SRC3 ULUSLARARASI ESYA-KARGO TASIMACILIGI", "SRC4 YURTICI ESYA-KARGO TASIMACILIGI"};
    for (int i = 0; i < 4; ++i) {
        const auto at = page.find(kLines[i]);
        if (at == std::string_view::npos) continue;
        answer.understood = true;
        answer.notlar[i] = std::string(page.substr(at, kStoredWidth));
    }
    if (answer.understood) cardState(page, answer);
    return answer;
}

StatusAnswer readBasicStatus(std::string_view page) {
    if (auto answer = notExamined(page)) return *answer;
    static const std::string kMarker =
        "<SPAN id=ctl00_ContentPlaceHolder1_Label6 style=\"DISPLAY: inline-block; FONT-WEIGHT: "
        "bold; WIDTH: "
        "674px; COLOR: blue; HEIGHT: 16px\"></SPAN><BR><BR><SPAN "
        "id=ctl00_ContentPlaceHolder1_Label10 "
        "style=\"DISPLAY: inline-block; FONT-WEIGHT: bol";
    StatusAnswer answer;
    const auto at = page.find(kMarker);
    if (at == std::string_view::npos) return answer;
    const std::size_t start = at + kStatusOffset;
    if (start > page.size()) return answer;
    const std::string_view window = page.substr(start, kStatusWindow);
    const auto end = window.find("&nbsp;</TD></TR>");
    // An end marker outside the window (a status text of 78 characters or more) or too close
    // to its start (a changed page): not understood, rather than emptying the notes.
    if (end == std::string_view::npos || end < kBeforeEnd) return answer;
    const std::string status(page.substr(start, end - kBeforeEnd));
    answer.understood = true;
    answer.shown = status;
    answer.notlar[0] = status.substr(0, kStoredWidth);
    answer.notlar[1] =
        status.size() > kStoredWidth ? status.substr(kStoredWidth, kStoredWidth) : std::string();
    cardState(status, answer);
    return answer;
}

StatusAnswer readAnswer(Build build, std::string_view page) {
    return build == Build::Full ? readStatus(page) : readBasicStatus(page);
}

StatusAnswer noTcNumber() {
    StatusAnswer answer;
    answer.understood = true;
    answer.ozel1 = std::string(coursedb::codes::kSrcNoTcNumber);
    answer.notlar[0] = "TC NO YOK";
    return answer;
}

WriteResult writeStatus(db::Dataset& table1, std::int64_t key, const StatusAnswer& answer) {
    if (!srcweb::filterToKey(table1, "ULAS", key)) return WriteResult::RecordMissing;
    table1.edit();
    if (answer.ozel1) table1.fieldByName("OZEL1").setAsString(*answer.ozel1);
    static const char* const kNotes[] = {"NOTLAR1", "NOTLAR2", "NOTLAR3", "NOTLAR4"};
    for (int i = 0; i < 4; ++i)
        if (answer.notlar[i])
            if (db::Field* f = table1.findField(kNotes[i])) f->setAsString(*answer.notlar[i]);
    table1.post();
    return WriteResult::Written;
}

}  // namespace srcstatus
