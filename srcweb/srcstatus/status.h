#pragma once
// The application-status answer and what is written from it, apart from the window: the two
// reads of the query page (srcstatusfetch's phrases, srcstatusbasic's status label) and the
// write into the trainee record.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace db {
class Dataset;
}

namespace srcstatus {

// srcstatusfetch reads the answer phrases; srcstatusbasic, the earlier build, the status label.
enum class Build { Full, Basic };

// What an answer page says, ready to be written (texts in code page 1254).
struct StatusAnswer {
    bool understood = false;                           // false: nothing is written or counted
    std::optional<std::string> ozel1;                  // OZEL1, when it changes
    std::array<std::optional<std::string>, 4> notlar;  // NOTLAR1..NOTLAR4, those that change
    std::optional<std::string> shown;                  // what edit2 shows, when it changes
};

// srcstatusfetch: the not-examined phrase alone decides; otherwise the four SRC lines (30
// characters each from where they stand) with the card phrases.
StatusAnswer readStatus(std::string_view page);

// srcstatusbasic: the not-examined phrase as in readStatus; otherwise the status text between
// the label marker and "&nbsp;</TD></TR>", which must end within the 100 characters read;
// NOTLAR1 and NOTLAR2 take its first 60 characters.
StatusAnswer readBasicStatus(std::string_view page);

StatusAnswer readAnswer(Build build, std::string_view page);

// A trainee without a TC identity number: "000" and "TC NO YOK".
StatusAnswer noTcNumber();

enum class WriteResult { Written, RecordMissing };
// Writes the answer into the trainee record whose ULAS is `key`; the table is filtered to it.
// When the record is gone nothing is written (never an insert). NOTLAR fields the table does
// not declare are left alone.
WriteResult writeStatus(db::Dataset& table1, std::int64_t key, const StatusAnswer& answer);

}  // namespace srcstatus
