// Course databases for the statistics tests: trainees with the fields the count reads, and
// the programme list.
#pragma once

#include <string>
#include <vector>

#include "coursedb/fixture.h"
#include "coursedb/writer.h"
#include "paradox/table.h"

namespace mstest {

inline paradox::Value date(int y, int m, int d) {
    return paradox::Value(paradox::Date{paradox::dateFromYmd(y, m, d)});
}

// One trainee; a null birth date and empty codes are left out of the row.
struct Trainee {
    std::string no;  // DERSHANE_NO, names the case
    paradox::Value registered;
    paradox::Value birth;
    std::string cins, tahsil;
    std::string programme = "B";
};

inline const char* const kProgrammes[][2] = {
    {"B", "B Sinifi"}, {"C", "C Sinifi"}, {"A2", "A2 Sinifi"}};

inline coursedb::CoursePlan plan(const std::vector<Trainee>& trainees, int year = 2008) {
    coursedb::CoursePlan p;
    p.schools = {{"MERKEZ", std::to_string(year)}};
    p.currentYear = std::to_string(year);
    for (const auto& prg : kProgrammes)
        p.rows.push_back({"",
                          "",
                          coursedb::TableId::Prgtop,
                          {{"KODU", std::string(prg[0])}, {"ACIKLAMA", std::string(prg[1])}}});
    for (const Trainee& t : trainees) {
        coursedb::Row row = {{"DERSHANE_NO", t.no},
                             {"AD", "AD " + t.no},
                             {"SOY", "SOY " + t.no},
                             {"KAYIT_TARIHI", t.registered},
                             {"KAYITLI_PROGRAM", t.programme}};
        if (!t.birth.isNull()) row.push_back({"D_TARIHI", t.birth});
        if (!t.cins.empty()) row.push_back({"CINS", t.cins});
        if (!t.tahsil.empty()) row.push_back({"TAHSIL", t.tahsil});
        p.rows.push_back({"MERKEZ", p.currentYear, coursedb::TableId::Kursiyer, std::move(row)});
    }
    return p;
}

// Makes the fixture's KURSIYER.DB an encrypted table holding the same rows.
inline void encryptTrainees(const coursedb::CourseFixture& fixture, std::uint32_t passwordWord) {
    coursedb::encryptTable(fixture.fileOf(coursedb::TableId::Kursiyer).parent_path(),
                           coursedb::TableId::Kursiyer, passwordWord);
}

}  // namespace mstest
