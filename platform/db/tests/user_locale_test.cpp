// The window system switches the tools to the user's locale; names, keys and numbers must not
// follow it. Under Turkish rules 'i' does not upper-case to 'I' and the decimal point is ','.
#include <clocale>

#include "fixture.h"
#include "os/locale.h"
#include "os/path.h"
#include "paradox/sort_order.h"

namespace {

struct TurkishLocale {
    bool on = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
    ~TurkishLocale() { std::setlocale(LC_ALL, "C"); }
};

}  // namespace

TEST_F(DbTest, NamesKeysAndNumbersIgnoreTheUserLocale) {
    using P = paradox::FieldType;
    paradox::Table::create(dir / "data" / "NOTLAR.DB",
                           {{"ULAS", P::AutoInc, 0}, {"OOBP", P::Number, 0}}, 1);
    TurkishLocale tr;
    if (!tr.on) GTEST_SKIP() << "the tr_TR.UTF-8 locale is not installed";

    db::Config c(dir / "other.ini");
    c.addAlias("Deridu", "STANDARD", {{"PATH", "i:\\data"}});
    c.setDrive('i', dir);
    EXPECT_TRUE(c.hasAlias("DERIDU"));
    EXPECT_EQ(c.getAliasParams("deridu").at("PATH"), "i:\\data");
    ASSERT_EQ(c.driveMap().count('I'), 1u);
    EXPECT_EQ(os::resolvePath("i:\\data\\notlar.db", c.driveMap()), dir / "data" / "NOTLAR.DB");

    os::Locale dot;
    dot.decimalSeparator = '.';
    dot.thousandSeparator = ',';
    EXPECT_EQ(os::formatFloat(2.5, dot), "2.5");
    EXPECT_EQ(os::formatFloat(1.5e20, dot), "1.5E20");
    EXPECT_EQ(os::formatNumber(-1234.5, 2, dot), "-1,234.50");

    // Index order must not change with the locale of the process that writes.
    const paradox::SortOrder* ascii = paradox::sortOrderByName("ascii");
    ASSERT_NE(ascii, nullptr);
    EXPECT_EQ(ascii->compare("kursiyer", "KURSIYER", false), 0);
    EXPECT_EQ(paradox::sortOrderByName("DBWINUS0")->compare("idil", "IDIL", false), 0);

    db::Table t;
    t.setDatabaseName("TESTDB");
    t.setTableName("notlar.db");
    t.open();
    for (double v : {2.5, 2.0}) {
        t.append();
        t.fieldByName("OOBP").setAsFloat(v);
        t.post();
    }
    t.setFilter("oobp=2.5");
    t.setFiltered(true);
    EXPECT_EQ(t.recordCount(), 1);
}
