// The copy of one trainee card and the ticked kinds of its detail rows from the source
// tables into the target tables, relinked to the card's new key.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "transfer/kinds.h"

namespace db {
class Dataset;
}

namespace studentmover {

// The datasets of the nine pairs, indexed by Kind.
struct PairTables {
    std::array<db::Dataset*, kKindCount> source{};
    std::array<db::Dataset*, kKindCount> target{};
};

struct CopyChoice {
    bool card = false;       // "Öğrenci Genel Bilgileri"
    bool payment = false;    // "Ödeme Planı"
    bool programme = false;  // "Program Detayları"
    bool exams = false;      // "Sınav Bilgileri": exam tables 1 and 21, then ministry exams
    bool charges = false;    // "Diğer Borçlar"
    bool tasks = false;      // "Takip Edilecek İşler"
    bool notes = false;      // "Özel Notlar"
    bool anyDetail() const { return payment || programme || exams || charges || tasks || notes; }
};

// The card posted last in this run: its new key (yeniulas), and which source trainee and
// target folder it came from and went to, so detail rows are never linked to another card.
struct LastCard {
    std::int64_t newKey = 0;
    std::int64_t sourceKey = 0;
    std::string sourceFolder, targetFolder;
};

enum class Refusal {
    None,       // copied (or nothing ticked)
    NoTrainee,  // the source list is empty
    NoCard,     // detail rows ticked without a card posted in this run
    OtherCard,  // the card posted last belongs to another trainee or went to another folder
};

// Where the two sides' tables lie (the folders of the open trainee tables).
struct Sides {
    std::string sourceFolder, targetFolder;
};

// Runs the copy. `carryGroup` asks whether the trainee's group goes along (card only).
// A closed table raises the dataset's own error at the first step that touches it; a refusal
// returns before anything is written. Rows posted before an error stay.
Refusal copyStudent(const PairTables& tables, const CopyChoice& choice, const Sides& sides,
                    LastCard& last, const std::function<bool()>& carryGroup);

}  // namespace studentmover
