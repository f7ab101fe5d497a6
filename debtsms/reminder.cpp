#include "reminder.h"

#include <cmath>
#include <ctime>

#include "db/session.h"
#include "db/table.h"
#include "os/cp1254.h"
#include "os/locale.h"

namespace debtsms {

namespace {

constexpr std::string_view kStudentName = "<#AD#> <#SOY#>";
constexpr std::string_view kGuardianName = "<#V_ADSOY#>";
constexpr std::string_view kAmount = "<#toplamborc#>";
constexpr long kTailLength = 160;

// Values of the outbox record that identify the sender's client. Program is a five-character
// field and the sender reads "ZRKUR" there.
constexpr std::string_view kProgram = "ZRKUR";
constexpr std::string_view kFirma = "ZERNA";
constexpr int kStateQueued = 0;

// Position from 1 of the first occurrence, 0 when absent.
long position(std::string_view text, std::string_view token) {
    const auto at = text.find(token);
    return at == std::string_view::npos ? 0 : long(at) + 1;
}

std::string lines(std::initializer_list<const char*> utf8Lines) {
    std::string out;
    for (const char* line : utf8Lines) out += os::cp1254::fromUtf8(line) + "\r\n";
    return out;
}

// Ends the run's transaction after an error: keeps what was posted when it can, and sets
// `queued` to what the outbox holds of the run.
void finishAfterError(db::Session& session, int& queued) {
    try {
        if (session.transactionRolledBack()) {
            queued = 0;
            session.rollback();
        } else {
            session.commit();
        }
    } catch (...) {
        queued = 0;
        if (session.inTransaction()) session.rollback();
    }
}

}  // namespace

DueRow dueRow(const db::Dataset& list) {
    return {list.fieldByName("ad").asString(),        list.fieldByName("soy").asString(),
            list.fieldByName("V_ADSOYAD").asString(), list.fieldByName("toplamborc").asFloat(),
            list.fieldByName("cep_tel").asString(),   list.fieldByName("v_ceptel").asString()};
}

const std::string& studentTemplate() {
    static const std::string text = lines(
        {"Sayın <#AD#> <#SOY#>,", "Ödenmesi gereken <#toplamborc#> YTL borcunuz bulunmaktadır.",
         "Ödemenizi en kısa sürede yapmanızı rica ederiz."});
    return text;
}

const std::string& guardianTemplate() {
    static const std::string text =
        lines({"Sayın <#V_ADSOY#>,", "Ödenmesi gereken <#toplamborc#> YTL borcunuz bulunmaktadır.",
               "Ödemenizi en kısa sürede yapmanızı rica ederiz."});
    return text;
}

const std::string& defaultTemplate(Recipient kind) {
    return kind == Recipient::Student ? studentTemplate() : guardianTemplate();
}

std::string copyText(std::string_view text, long start, long count) {
    if (start < 1) start = 1;
    const long length = long(text.size());
    if (start > length || count < 0) return {};
    return std::string(text.substr(size_t(start - 1), size_t(std::min(count, length - start + 1))));
}

std::string wholeAmount(double total) {
    // nearbyint rounds a half to the even neighbour in the default rounding mode.
    return std::to_string(static_cast<long long>(std::nearbyint(total)));
}

std::string composeReminder(std::string_view t, Recipient kind, const DueRow& row) {
    const bool student = kind == Recipient::Student;
    const std::string_view nameToken = student ? kStudentName : kGuardianName;
    const long l = long(nameToken.size());
    const long p = position(t, nameToken);
    const long q = position(t, kAmount);
    const std::string name = student ? row.ad + " " + row.soy : row.vAdSoyad;
    return copyText(t, 1, p - 1) + name + copyText(t, p + l, q - p - l - 1) + " " +
           wholeAmount(row.toplamborc) + " " + copyText(t, q + long(kAmount.size()), kTailLength);
}

double localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return os::encodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           os::encodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
}

void queueReminder(db::Table& outbox, std::string_view templateText, Recipient kind,
                   const DueRow& row, const Clock& clock) {
    const std::string message = composeReminder(templateText, kind, row);
    const bool student = kind == Recipient::Student;
    const double now = clock();
    int year = 0, month = 0, day = 0;
    os::decodeDate(now, year, month, day);
    outbox.append();
    try {
        outbox.fieldByName("Ad").setAsString(row.ad);
        outbox.fieldByName("Soyad").setAsString(row.soy);
        outbox.fieldByName("Telefon").setAsString(student ? row.cepTel : row.vCeptel);
        outbox.fieldByName("Metin").setAsString(message);
        outbox.fieldByName("KayitTarih").setAsDateTime(std::floor(now));
        outbox.fieldByName("Durum").setAsInteger(kStateQueued);
        outbox.fieldByName("Yakinlik")
            .setAsString(os::cp1254::fromUtf8(student ? "Öğrenciye" : "Veliye"));
        outbox.fieldByName("Program").setAsString(kProgram);
        outbox.fieldByName("Firma").setAsString(kFirma);
        // The year comes from the date itself, not from characters of its text.
        outbox.fieldByName("Yil").setAsInteger(year);
        outbox.post();
    } catch (...) {
        outbox.cancel();
        throw;
    }
}

void queueAll(db::Dataset& list, db::Table& outbox, std::string_view templateText, Recipient kind,
              const Clock& clock, int& queued) {
    queued = 0;
    // One transaction for the run, so the outbox's files are written once, not per record. A
    // record refused on its own ends the run with the ones before it committed; an error that
    // rolled the transaction back leaves none of them.
    db::Session& session = db::Session::instance();
    const bool own = !session.inTransaction();
    if (own) session.startTransaction();
    try {
        for (list.first(); !list.eof(); list.next()) {
            queueReminder(outbox, templateText, kind, dueRow(list), clock);
            ++queued;
        }
    } catch (...) {
        if (own) finishAfterError(session, queued);
        throw;
    }
    if (!own) return;
    try {
        session.commit();
    } catch (...) {
        queued = 0;  // a commit that fails writes none of the run's records
        throw;
    }
}

}  // namespace debtsms
