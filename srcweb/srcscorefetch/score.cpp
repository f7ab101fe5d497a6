/*
 * Turns an exam-result page into a Score and writes it into the exam table. readScore finds the
 * first marker and the digit run after it, and logLine formats the result for the run log.
 * writeScore filters the table to one record and posts PUAN together with the DURUM that resultOf
 * derives from the score. examDateNumber and examTypeCode build the query keys that the window
 * sends.
 */
#include "score.h"

#include <cstdio>

#include "coursedb/schema.h"
#include "db/dataset.h"
#include "os/ascii.h"
#include "srcweb/record.h"

namespace srcscorefetch {

Score readScore(std::string_view page) {
    Score score;
    const auto at = page.find(kScoreMarker);
    if (at == std::string_view::npos) return score;
    const std::string_view rest = page.substr(at + kScoreMarker.size());
    std::size_t digits = 0;
    while (digits < rest.size() && os::ascii::isDigit(static_cast<unsigned char>(rest[digits])))
        ++digits;
    // No digits, or more than three, is not taken as a score, and only the two characters after
    // the marker are kept for the log: "1000" keeps "10", " 75" keeps " 7", and a marker at the
    // end of the page keeps nothing.
    if (digits == 0 || digits > 3) {
        score.kind = Score::NotWholeNumber;
        score.text = std::string(rest.substr(0, 2));
        return score;
    }
    score.kind = Score::Read;
    score.text = std::string(rest.substr(0, digits));
    for (char c : score.text) score.value = score.value * 10 + (c - '0');
    return score;
}

int resultOf(int score) {
    return score >= coursedb::codes::kExamPassMark ? coursedb::codes::kExamPassed
                                                   : coursedb::codes::kExamFailed;
}

std::string logLine(std::string_view tcNumber, const Score& score) {
    std::string line(tcNumber);
    line += score.kind == Score::NoMarker ? "- 0" : "-" + score.text;
    return line;
}

std::string examDateNumber(int year, int month, int day) {
    char text[16];
    // Each part is cut to two digits with leading zeros, so year 2010, month 1, day 5 gives
    // "050110".
    std::snprintf(text, sizeof text, "%02d%02d%02d", day % 100, month % 100, year % 100);
    return text;
}

std::string examTypeCode(std::string_view item) {
    return std::string(item.substr(0, item.find('-')));
}

WriteResult writeScore(db::Dataset& tbmebsinav, std::int64_t examKey, const Score& score) {
    // Because the table is filtered first, edit() can only change an existing record; a missing
    // key returns before anything is posted.
    if (!srcweb::filterToKey(tbmebsinav, "ULAS", examKey)) return WriteResult::RecordMissing;
    const int value = score.kind == Score::Read ? score.value : 0;
    tbmebsinav.edit();
    tbmebsinav.fieldByName("PUAN").setAsInteger(value);
    tbmebsinav.fieldByName("DURUM").setAsInteger(resultOf(value));
    tbmebsinav.post();
    return WriteResult::Written;
}

}  // namespace srcscorefetch
