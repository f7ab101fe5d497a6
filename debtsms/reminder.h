// The reminder message and its outbox record: the two default templates, how a template is
// filled in for one trainee, and the record appended to Mesajlar.DB for the outside sender.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace db {
class Dataset;
class Table;
}  // namespace db

namespace debtsms {

enum class Recipient { Student = 0, Guardian = 1 };  // the radio group's items

// One row of the due-payment list. Texts are code page 1254 bytes.
struct DueRow {
    std::string ad, soy, vAdSoyad;
    double toplamborc = 0;  // an empty total reads as 0
    std::string cepTel, vCeptel;
};
// The current row of the list (fields ad, soy, V_ADSOYAD, toplamborc, cep_tel, v_ceptel).
DueRow dueRow(const db::Dataset& list);

// The default templates, three lines each ending in CR LF (133 and 130 characters).
const std::string& studentTemplate();
const std::string& guardianTemplate();
const std::string& defaultTemplate(Recipient kind);

// copy(T, start, count) with positions from 1: a start below 1 counts as 1; a start past the
// end or a negative count gives ""; a piece running past the end stops there.
std::string copyText(std::string_view text, long start, long count);
// The debt rounded to a whole number, a half going to the even neighbour, in plain digits.
std::string wholeAmount(double total);

// Fills the template in for one row. Only the first occurrence of each token, in exactly its
// form, is replaced; the pieces are cut as the course application always cut them, so a
// template without a token gives what those cuts give (see the tests).
std::string composeReminder(std::string_view templateText, Recipient kind, const DueRow& row);

// The clock: a day number with the time of day as its fraction. It is read for each record as
// the record is written, so a run across midnight dates each record by its own day.
using Clock = std::function<double()>;
// The machine's local clock.
double localNow();

// Appends one record for the row to the open outbox table and posts it, dated by `clock` when
// it is written. An engine error passes to the caller and the failed record is not left in the
// table's insert buffer.
void queueReminder(db::Table& outbox, std::string_view templateText, Recipient kind,
                   const DueRow& row, const Clock& clock);

// Queues a reminder for every row of the list from the first, in one session transaction
// (unless the caller holds one). `queued` is the number of the run's records the outbox holds,
// also when an error ends the run part-way: the records before a refused one stay; an error
// that rolls the transaction back leaves none.
void queueAll(db::Dataset& list, db::Table& outbox, std::string_view templateText, Recipient kind,
              const Clock& clock, int& queued);

}  // namespace debtsms
