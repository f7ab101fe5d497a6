#include <coursedb/bind.h>
#include <coursedb/schema.h>
#include <coursedb/writer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace coursedb;

namespace {

int position(const Layout& l, std::string_view name) {
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i].name == name) return int(i) + 1;
    return 0;
}

}  // namespace

TEST(Layouts, FieldCountsAndKeys) {
    struct Case {
        TableId id;
        size_t count;
        const char* key;
    } cases[] = {
        {TableId::Kursiyer, 118, "ULAS"},   {TableId::TmpKursiyer, 118, "ULAS"},
        {TableId::KursiyerPrg, 7, "ULAS"},  {TableId::TmpKursiyerPrg, 7, "ULAS"},
        {TableId::Carialt, 31, "Ulas"},     {TableId::Mebsinav, 8, "ULAS"},
        {TableId::SinavKurs1, 31, "ULAS"},  {TableId::SinavKurs21, 31, "ULAS"},
        {TableId::Kurharc, 22, "ULAS"},     {TableId::Kurislem, 5, "ULAS"},
        {TableId::KursiyerNot, 9, "ULAS"},  {TableId::Dershane, 63, "Ulas"},
        {TableId::Paramalt, 7, "ULAS"},     {TableId::Gruptop, 18, "ULAS"},
        {TableId::Personel, 101, "ULAS"},   {TableId::KodAlt, 4, "ULAS"},
        {TableId::Prgkod, 6, "ULAS"},       {TableId::Prgtop, 3, "ULAS"},
        {TableId::Mesajlar, 22, "MesajNo"},
    };
    for (const Case& c : cases) {
        const Layout& l = storedLayout(c.id);
        SCOPED_TRACE(std::string(table(c.id).fileName));
        EXPECT_EQ(l.size(), c.count);
        EXPECT_EQ(l.front().name, c.key);
        EXPECT_EQ(l.front().type, FieldType::AutoInc);
        std::set<std::string> names;
        for (const Field& f : l) EXPECT_TRUE(names.insert(f.name).second) << "duplicate " << f.name;
    }
}

TEST(Layouts, FieldsTheToolsRelyOnStandWhereDeclared) {
    const Layout& k = storedLayout(TableId::Kursiyer);
    EXPECT_EQ(position(k, "DEVRE"), 17);
    EXPECT_EQ(position(k, "TCKIMLIK"), 54);
    EXPECT_EQ(position(k, "NOTLAR1"), 71);
    EXPECT_EQ(position(k, "ACILCEPTEL"), 112);
    EXPECT_EQ(k.back(), (Field{"GRUBU", FieldType::String, 100}));
    EXPECT_EQ(k[9], (Field{"RESIM", FieldType::Blob, 50}));
    EXPECT_EQ(position(storedLayout(TableId::SinavKurs1), "ULASKURSIYER"), 4);
    EXPECT_EQ(storedLayout(TableId::Dershane).back(), (Field{"DURUM", FieldType::Boolean, 0}));
    EXPECT_EQ(storedLayout(TableId::Dershane)[2], (Field{"YIL", FieldType::String, 240}));
    EXPECT_EQ(storedLayout(TableId::Mesajlar)[10], (Field{"Metin", FieldType::String, 255}));
}

TEST(Layouts, ProgrammeRowsInBothOrders) {
    const auto names = [](const Layout& l) {
        std::string s;
        for (const Field& f : l)
            s += f.name + (f.name == "GRUBU" ? std::to_string(f.size) : "") + " ";
        return s;
    };
    EXPECT_EQ(names(programmeLayout(ProgrammeLayout::A)),
              "ULAS ULASKURSIYER KODU TARIH DURUM PUAN GRUBU100 ");
    EXPECT_EQ(names(programmeLayout(ProgrammeLayout::B)),
              "ULAS ULASKURSIYER KODU GRUBU16 TARIH DURUM PUAN ");
    // Stored in layout A, so the full group name fits.
    EXPECT_EQ(storedLayout(TableId::KursiyerPrg), programmeLayout(ProgrammeLayout::A));
}

TEST(Layouts, ToolSubsetKeepsItsOwnOrderSpellingAndWidth) {
    const Layout l = declare(TableId::Kursiyer, {{"tckimlik"}, {"NOTLAR1", 20}, {"ulas"}});
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], (Field{"tckimlik", FieldType::String, 11}));
    EXPECT_EQ(l[1], (Field{"NOTLAR1", FieldType::String, 20}));
    EXPECT_EQ(l[2], (Field{"ulas", FieldType::AutoInc, 0}));
    EXPECT_THROW(declare(TableId::Kursiyer, {{"NOSUCH"}}), std::invalid_argument);
    EXPECT_EQ(firstFields(TableId::Dershane, 62).back().name,
              storedLayout(TableId::Dershane)[61].name);
}

TEST(Layouts, StaffJoinedBehindGroupsRenamesOnlyTheKey) {
    std::set<std::string> group;
    for (const Field& f : storedLayout(TableId::Gruptop)) group.insert(f.name);
    for (const Field& f : storedLayout(TableId::Personel))
        EXPECT_TRUE(f.name == "ULAS" || !group.count(f.name)) << f.name;
}

TEST(Tables, EverySpellingNamesItsTable) {
    for (const TableInfo& t : tables())
        for (std::string_view s : t.spellings) {
            auto found = tableByName(s);
            ASSERT_TRUE(found) << s;
            EXPECT_EQ(*found, t.id) << s;
        }
    EXPECT_EQ(tableByName("kursiyerprg.db"), TableId::KursiyerPrg);
    EXPECT_EQ(tableByName("TMP_KURSIYERPRG.DB"), TableId::TmpKursiyerPrg);
    EXPECT_FALSE(tableByName("KURSIYERPRG2.DB"));
}

TEST(Tables, DetailTablesCarryTheIndexOfTheirLink) {
    struct Case {
        TableId id;
        const char* index;
    } cases[] = {
        {TableId::Carialt, "IULASKURSIYER"},    {TableId::KursiyerPrg, "IULASKURSIYER"},
        {TableId::Mebsinav, "IULASKURSIYER"},   {TableId::Kurharc, "IULASKURSIYER"},
        {TableId::Kurislem, "IULASKURSIYER"},   {TableId::SinavKurs1, "IULASOGRENCI"},
        {TableId::SinavKurs21, "IULASOGRENCI"}, {TableId::KursiyerNot, ""},
    };
    for (const Case& c : cases) {
        const TableInfo& t = table(c.id);
        ASSERT_EQ(t.indexes.size(), 1u) << t.fileName;
        EXPECT_EQ(t.indexes[0].name, c.index);
        EXPECT_EQ(t.indexes[0].fields, std::vector<std::string>{"ULASKURSIYER"});
        EXPECT_EQ(t.linkField, "ULASKURSIYER");
    }
    EXPECT_EQ(table(TableId::Dershane).indexes[0].name, "IAdi");
    EXPECT_EQ(table(TableId::TmpKursiyer).indexes[0].fields,
              (std::vector<std::string>{"SOY", "AD"}));
}

TEST(Physical, StoredTypesFollowTheDeclaredKind) {
    using P = paradox::FieldType;
    struct Case {
        Field field;
        paradox::FieldDesc stored;
    } cases[] = {
        {{"A", FieldType::AutoInc, 0}, {"A", P::AutoInc, 0}},
        {{"A", FieldType::Integer, 0}, {"A", P::Long, 0}},
        {{"A", FieldType::Smallint, 0}, {"A", P::Short, 0}},
        {{"A", FieldType::Float, 0}, {"A", P::Number, 0}},
        {{"A", FieldType::Date, 0}, {"A", P::Date, 0}},
        {{"A", FieldType::DateTime, 0}, {"A", P::Timestamp, 0}},
        {{"A", FieldType::Boolean, 0}, {"A", P::Logical, 0}},
        {{"A", FieldType::String, 31}, {"A", P::Alpha, 31}},
        {{"A", FieldType::Memo, 20}, {"A", P::Memo, 20}},
        {{"A", FieldType::Blob, 50}, {"A", P::Blob, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(physicalField(c.field), c.stored) << fieldTypeName(c.field.type);
}

TEST(Layouts, QueryResultsDeclareTheKeyAsInteger) {
    // The layouts declared in the group list, code and programme-code queries.
    for (TableId id : {TableId::Gruptop, TableId::KodAlt, TableId::Prgkod}) {
        const Layout q = queryFields(fullLayout(id));
        SCOPED_TRACE(std::string(table(id).fileName));
        ASSERT_EQ(q.size(), storedLayout(id).size());
        EXPECT_EQ(q[0], (Field{"ULAS", FieldType::Integer, 0}));
        EXPECT_TRUE(std::equal(q.begin() + 1, q.end(), storedLayout(id).begin() + 1));
    }
    const Layout picked = queryFields(declare(TableId::Kursiyer, {{"ulas"}, {"ad"}}));
    EXPECT_EQ(picked[0], (Field{"ulas", FieldType::Integer, 0}));
    EXPECT_EQ(picked[1], (Field{"ad", FieldType::String, 25}));
}
