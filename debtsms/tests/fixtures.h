// Course databases for the reminder tests: trainees with their phones and guardians, and their
// instalments.
#pragma once

#include <string>
#include <vector>

#include "coursedb/fixture.h"
#include "coursedb/writer.h"
#include "os/cp1254.h"
#include "paradox/table.h"

namespace dstest {

inline paradox::Value date(int y, int m, int d) {
    return paradox::Value(paradox::Date{paradox::dateFromYmd(y, m, d)});
}

struct Instalment {
    paradox::Value due;
    double amount = 0;
    paradox::Value durum = paradox::Value(std::int64_t(0));  // 0 unpaid; null stays null
};

// Texts are UTF-8 here and stored in code page 1254.
struct Trainee {
    std::string ad, soy, guardian, phone, guardianPhone;
    std::vector<Instalment> instalments;
};

inline coursedb::CoursePlan plan(const std::vector<Trainee>& trainees) {
    coursedb::CoursePlan p;  // MERKEZ 2008 is the current folder
    std::int64_t key = 0;
    for (const Trainee& t : trainees) {
        ++key;
        const auto tr = [](const std::string& s) { return os::cp1254::fromUtf8(s); };
        p.rows.push_back({"MERKEZ",
                          "2008",
                          coursedb::TableId::Kursiyer,
                          {{"AD", tr(t.ad)},
                           {"SOY", tr(t.soy)},
                           {"V_ADSOYAD", tr(t.guardian)},
                           {"CEP_TEL", t.phone},
                           {"V_CEPTEL", t.guardianPhone}}});
        for (const Instalment& i : t.instalments)
            p.rows.push_back({"MERKEZ",
                              "2008",
                              coursedb::TableId::Carialt,
                              {{"ULASKURSIYER", key},
                               {"VADE_TAR", i.due},
                               {"TUTARI", i.amount},
                               {"DURUM", i.durum}}});
    }
    return p;
}

}  // namespace dstest
