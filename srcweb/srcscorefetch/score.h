#pragma once
// The exam-score answer and what is written from it, apart from the window: the score read
// from the exam-result page, the exam date number, the exam type code of a choice, and the
// write into the exam record.
#include <cstdint>
#include <string>
#include <string_view>

namespace db {
class Dataset;
}

namespace srcscorefetch {

// The marker the score cell of the exam-result page stands behind.
inline constexpr std::string_view kScoreMarker = "-4>&nbsp;";

struct Score {
    enum Kind {
        Read,            // digits after the first marker: `value`
        NoMarker,        // the page holds no marker: no score (written as 0, failed)
        NotWholeNumber,  // the marker is followed by no digit, or by more than three
    };
    Kind kind = NoMarker;
    int value = 0;
    std::string text;  // the digits as they stood (Read), what followed the marker otherwise
};

// Reads the page text (code page 1254): the run of one to three digits right after the first
// "-4>&nbsp;".
Score readScore(std::string_view page);

// DURUM of a score: passed from 60 up, failed below.
int resultOf(int score);

// The run log line of an answer: TC number + "-" + the digits, or TC number + "- 0".
std::string logLine(std::string_view tcNumber, const Score& score);

// Query key "no": day, month and the year's last two digits, two digits each.
std::string examDateNumber(int year, int month, int day);

// The exam type code of a choice "KODU-ACIKLAMA": the text before its first "-".
std::string examTypeCode(std::string_view item);

enum class WriteResult { Written, RecordMissing };
// Writes PUAN and DURUM of the exam record whose ULAS is `examKey` (Read: the score; NoMarker:
// 0 and failed). The table is filtered to that record; when it is gone nothing is written
// (never an insert). Not for NotWholeNumber.
WriteResult writeScore(db::Dataset& tbmebsinav, std::int64_t examKey, const Score& score);

}  // namespace srcscorefetch
