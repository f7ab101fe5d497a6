/*
 * Copies the current source trainee row and, for each ticked detail kind, that trainee's source
 * detail rows into the target tables, rewriting each detail row's ULASKURSIYER to the new card's
 * key. copyStudent runs every check before it writes anything. copyCard records the posted card in
 * the caller's LastCard, and a later call that ticks only detail kinds goes ahead only when that
 * record matches the current trainee and both folders. Values pass by field position, so both
 * tables of a pair must declare the same fields in the same order.
 */
#include "transfer/copy.h"

#include <vector>

#include "db/dataset.h"
#include "os/cp1254.h"

namespace studentmover {

namespace {

// Fields of a copied card that stay empty (the emergency mobile number ACILCEPTEL is kept).
constexpr const char* kEmptied[] = {"NOTLAR1",   "NOTLAR2",    "NOTLAR3",
                                    "NOTLAR4",   "NOTLAR5",    "ACILEVTEL",
                                    "ACILISTEL", "ACILERISIM", "ACILERISIMYAKINLIK"};

// Every field but the key, by position; nulls, memos and blobs go across whole.
void copyFields(const db::Dataset& from, db::Dataset& to) {
    // Starting at 1 leaves field 0, the key, uncopied; the key is read back only after post.
    for (int i = 1; i < to.fieldCount(); ++i) to.field(i).setValue(from.field(i).value());
}

std::vector<Kind> tickedKinds(const CopyChoice& c) {
    std::vector<Kind> out;
    if (c.payment) out.push_back(Kind::Payment);
    if (c.programme) out.push_back(Kind::Programme);
    if (c.exams) out.insert(out.end(), {Kind::Exam1, Kind::Exam21, Kind::Ministry});
    if (c.charges) out.push_back(Kind::Charges);
    if (c.tasks) out.push_back(Kind::Tasks);
    if (c.notes) out.push_back(Kind::Notes);
    return out;
}

std::int64_t keyOf(const db::Dataset& trainees) { return trainees.field(0).asInteger(); }

void copyCard(const PairTables& t, const Sides& sides, LastCard& last,
              const std::function<bool()>& carryGroup) {
    db::Dataset& from = *t.source[int(Kind::Trainee)];
    db::Dataset& to = *t.target[int(Kind::Trainee)];
    to.append();
    copyFields(from, to);
    // The callback is called only here, so the group question comes up only when a card is copied;
    // a No leaves GRUBU empty.
    if (!carryGroup()) to.fieldByName("GRUBU").clear();
    for (const char* name : kEmptied) to.fieldByName(name).clear();
    to.post();
    // Read after post, so newKey is the key the posted target row carries and detail rows copied
    // in the same call link to it.
    last.newKey = keyOf(to);
    last.sourceKey = keyOf(from);
    last.sourceFolder = sides.sourceFolder;
    last.targetFolder = sides.targetFolder;
}

void copyDetails(db::Dataset& from, db::Dataset& to, std::int64_t newKey) {
    from.checkActive();
    // For example, with 3 source rows and the same table on both sides, the loop still runs 3
    // times and never reaches the appended copies.
    const int n = from.recordCount();  // counted first: with one folder on both sides the copies
                                       // join the file
    from.first();
    for (int i = 0; i < n; ++i) {
        to.append();
        copyFields(from, to);
        to.fieldByName("ULASKURSIYER").setAsInteger(newKey);
        to.post();
        from.next();
    }
}

}  // namespace

Refusal copyStudent(const PairTables& t, const CopyChoice& choice, const Sides& sides,
                    LastCard& last, const std::function<bool()>& carryGroup) {
    const std::vector<Kind> details = tickedKinds(choice);
    // Nothing ticked is not a refusal, and nothing is written.
    if (!choice.card && details.empty()) return Refusal::None;
    db::Dataset& trainees = *t.source[int(Kind::Trainee)];
    if (choice.card) {
        t.target[int(Kind::Trainee)]->checkActive();
        trainees.checkActive();
        if (trainees.isEmpty()) return Refusal::NoTrainee;
    } else {
        t.source[int(details.front())]->checkActive();
        trainees.checkActive();
        if (trainees.isEmpty()) return Refusal::NoTrainee;
        // 0 is LastCard's initial value, so it means no card has been posted since `last` was
        // created.
        if (last.newKey == 0) return Refusal::NoCard;
        // File names match without regard to letter case, so the folders do too.
        if (keyOf(trainees) != last.sourceKey ||
            !os::cp1254::equalsNoCase(sides.sourceFolder, last.sourceFolder) ||
            !os::cp1254::equalsNoCase(sides.targetFolder, last.targetFolder))
            return Refusal::OtherCard;
    }
    // The card goes first so that last.newKey is current before any detail row is linked.
    if (choice.card) copyCard(t, sides, last, carryGroup);
    for (Kind k : details) copyDetails(*t.source[int(k)], *t.target[int(k)], last.newKey);
    return Refusal::None;
}

}  // namespace studentmover
