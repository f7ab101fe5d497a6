// The count by band, sex and education as a table of cases, the filter with its bound
// parameters, and the table password.
#include "statistics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "datasets.h"
#include "db/error.h"
#include "db/session.h"
#include "fixtures.h"
#include "os/locale.h"

namespace {

using meisstats::Band;
using mstest::date;
using mstest::Trainee;

// Where one trainee counts: "<band> <sex> <box>", "<band> <sex> -" (only in the totals), or
// "none".
std::string placeOf(db::Dataset& list, const meisstats::BirthBounds& bounds) {
    const char* const bands[] = {"18-22", "23-44", "45+"};
    const char* const boxes[] = {"Ilkokul", "Ilkogretim", "Lise", "Fakulte", "Diger"};
    std::string place = "none";
    for (int b = 0; b < 3; ++b) {
        const meisstats::BandCounts c =
            meisstats::countBand(list, meisstats::kBands[size_t(b)], bounds);
        for (int sex = 0; sex < 2; ++sex) {
            if (c.total[sex] == 0) continue;
            std::string box = "-";
            for (int e = 0; e < meisstats::kEducationBoxes; ++e)
                if (c.education[sex][e]) box = boxes[e];
            place = std::string(bands[b]) + (sex ? " K " : " E ") + box;
        }
    }
    return place;
}

TEST(Count, EachTraineeCountsInItsBandSexAndBoxForTheYear2008) {
    const paradox::Value none;
    const std::vector<std::pair<Trainee, std::string>> cases = {
        {{"lo18-22", {}, date(1986, 1, 1), "E", "001"}, "18-22 E Ilkokul"},
        {{"hi18-22", {}, date(1990, 12, 31), "K", "002"}, "18-22 K Ilkogretim"},
        {{"too-young", {}, date(1991, 1, 1), "E", "003"}, "none"},
        {{"hi23-44", {}, date(1985, 12, 31), "E", "004"}, "23-44 E Fakulte"},
        {{"lo23-44", {}, date(1964, 1, 1), "K", "005"}, "23-44 K Fakulte"},
        {{"hi45", {}, date(1963, 12, 31), "E", "006"}, "45+ E Fakulte"},
        {{"no-birth", {}, none, "K", "007"}, "45+ K Fakulte"},
        {{"leap-1988", {}, date(1988, 2, 29), "K", "003"}, "18-22 K Lise"},
        {{"leap-1964", {}, date(1964, 2, 29), "E", "000"}, "23-44 E Diger"},
        {{"no-tahsil", {}, date(1950, 6, 1), "K", ""}, "45+ K Diger"},
        {{"tahsil-008", {}, date(1970, 6, 1), "E", "008"}, "23-44 E -"},
        {{"tahsil-01", {}, date(1970, 6, 1), "K", "01"}, "23-44 K -"},
        {{"cins-lower", {}, date(1970, 6, 1), "e", "001"}, "none"},
        {{"cins-empty", {}, date(1970, 6, 1), "", "001"}, "none"},
    };
    std::vector<Trainee> trainees;
    for (const auto& c : cases) trainees.push_back(c.first);
    coursedb::CourseFixture fixture(mstest::plan(trainees));
    fixture.install();
    db::Table list("list");
    list.setDatabaseName("ZRNKURS001");
    list.setTableName("KURSIYER.DB");
    list.open();
    const meisstats::BirthBounds bounds = meisstats::birthBounds(2008);
    EXPECT_EQ(bounds.ust18, "31.12.1990");
    EXPECT_EQ(bounds.alt22, "01.01.1986");
    EXPECT_EQ(bounds.ust23, "31.12.1985");
    EXPECT_EQ(bounds.alt44, "01.01.1964");
    EXPECT_EQ(bounds.ust45, "31.12.1963");
    for (const auto& [trainee, expected] : cases) {
        list.setFilterConditions({{"DERSHANE_NO", db::FilterOp::Equal, trainee.no}});
        list.setFiltered(true);
        ASSERT_EQ(list.recordCount(), 1) << trainee.no;
        EXPECT_EQ(placeOf(list, bounds), expected) << trainee.no;
    }
}

TEST(Count, AnUnreadableBoundFailsAtTheFirstRowThatReachesItAndAnEmptyListReadsNone) {
    coursedb::CourseFixture fixture(mstest::plan({{"1", {}, date(1980, 5, 5), "E", "001"}}));
    fixture.install();
    db::Table list("list");
    list.setDatabaseName("ZRNKURS001");
    list.setTableName("KURSIYER.DB");
    list.open();
    os::Locale isoDates;
    isoDates.shortDateFormat = "yyyy-MM-dd";
    isoDates.dateSeparator = '-';
    const meisstats::BirthBounds bounds = meisstats::birthBounds(2008);
    try {
        meisstats::countBand(list, Band::From18To22, bounds, isoDates);
        FAIL() << "no error";
    } catch (const os::ConvertError& e) {
        EXPECT_STREQ(e.what(),
                     "'01.01.1986' is not a valid date");  // the lower bound is read first
    }
    list.setFilterConditions({{"DERSHANE_NO", db::FilterOp::Equal, std::string("nobody")}});
    list.setFiltered(true);
    const meisstats::BandCounts c = meisstats::countBand(list, Band::From45, bounds, isoDates);
    EXPECT_EQ(c.total[0] + c.total[1], 0);
}

class Filter : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.install();
        data.Query1.open();
    }
    // DERSHANE_NO of the listed rows, sorted.
    static std::vector<std::string> listed(db::Dataset& q) {
        std::vector<std::string> out;
        for (q.first(); !q.eof(); q.next()) out.push_back(q.fieldByName("AD").asString().substr(3));
        std::sort(out.begin(), out.end());
        return out;
    }
    coursedb::CourseFixture fixture{mstest::plan({
        {"a", date(2007, 12, 31), {}, "E", "001"},
        {"b", date(2008, 1, 1), {}, "E", "001"},
        {"c", date(2008, 3, 15), {}, "K", "001"},
        {"d", date(2008, 3, 31), {}, "E", "001"},
        {"e", date(2008, 4, 1), {}, "E", "001"},
        {"f", date(2008, 3, 15), {}, "E", "001", "C"},
        {"g", date(2008, 3, 15), {}, "E", "001", "b"},
        {"h", date(2008, 3, 15), {}, "E", "001", "BB"},
    })};
    meisstats::Datasets data;
};

TEST_F(Filter, ListsTheRangeWithBothEndsAndTheProgrammeCodeExactly) {
    struct Case {
        double from, to;
        std::string code;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {os::encodeDate(2008, 1, 1), os::encodeDate(2008, 3, 31), "B", {"b", "c", "d"}},
        {os::encodeDate(2008, 3, 15), os::encodeDate(2008, 3, 15), "B", {"c"}},
        {os::encodeDate(2008, 3, 15), os::encodeDate(2008, 3, 15), "C", {"f"}},
        {os::encodeDate(2008, 4, 1), os::encodeDate(2008, 1, 1), "B", {}},
    };
    for (const Case& c : cases) {
        meisstats::filterTrainees(data.Query1, c.from, c.to, c.code);
        EXPECT_EQ(listed(data.Query1), c.rows)
            << os::formatDate(c.from) << ".." << os::formatDate(c.to) << " " << c.code;
    }
}

TEST_F(Filter, BoundParametersListWhatTheDatesAndCodeWrittenIntoTheStatementWould) {
    meisstats::filterTrainees(data.Query1, os::encodeDate(2007, 12, 31), os::encodeDate(2008, 4, 1),
                              "B");
    db::Query pasted("pasted");
    pasted.setDatabaseName("ZRNKURS001");
    pasted.setSql(
        {"select * from kursiyer where kayit_tarihi>=\"31.12.2007\" and "
         "kayit_tarihi<=\"01.04.2008\" and "
         "kayitli_program=\"B\""});
    pasted.open();
    EXPECT_EQ(listed(data.Query1), listed(pasted));
    EXPECT_EQ(listed(data.Query1).size(), 5u);
}

TEST(Password, AnEncryptedTraineeTableOpensWithTheConfiguredPasswordOnly) {
    coursedb::CourseFixture fixture(
        mstest::plan({{"x", date(2008, 2, 2), date(1980, 1, 1), "E", "001"}}));
    mstest::encryptTrainees(fixture, 0x5A17C3E1u);
    {
        std::ifstream in(fixture.fileOf(coursedb::TableId::Kursiyer), std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        EXPECT_EQ(raw.find("SOY x"), std::string::npos) << "the rows are stored in the clear";
    }
    db::Session& session = db::Session::instance();
    session.removeAllPasswords();
    fixture.install();

    meisstats::Datasets without;
    meisstats::registerTablePassword();  // no setting: nothing is registered
    EXPECT_TRUE(session.passwords().empty());
    try {
        without.Query1.open();
        FAIL() << "opened without a password";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.kind(), db::DatabaseError::Kind::InvalidPassword);
        EXPECT_NE(std::string(e.what()).find("Invalid password."), std::string::npos) << e.what();
    }
    EXPECT_FALSE(without.Query1.active());

    db::Config config = fixture.config();
    config.setTablePassword(meisstats::kPasswordSetting, "gizli-demo");
    session.setConfig(config);
    meisstats::Datasets with;
    meisstats::registerTablePassword();
    with.Query1.open();
    EXPECT_EQ(with.Query1.recordCount(), 1);
    EXPECT_EQ(with.Query1.fieldByName("SOY").asString(), "SOY x");
    session.removeAllPasswords();
}

}  // namespace
