// Small course tables in memory, with known answers.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "db/error.h"
#include "os/locale.h"
#include "sql/engine.h"

namespace sqltest {

using db::Record;
using db::Value;

// Takes day, month, year and hands them to encodeDate as year, month, day, so D(10, 1, 2024) is 10
// January 2024.
inline Value D(int d, int m, int y) { return os::encodeDate(y, m, d); }
inline Value I(std::int64_t v) { return v; }
inline Value S(const char* s) { return std::string(s); }
// A default-constructed Value, written in rows for empty cells; query_test leaves such cells unset
// when copying rows to files.
inline const Value N{};

class MemoryCatalog : public sql::Catalog {
public:
    // Upper-cases only the letters a to z by arithmetic rather than through the C locale, so
    // lookups do not change under a Turkish locale, then drops a trailing .DB. For example
    // "kursiyer.db" becomes "KURSIYER.DB" and then "KURSIYER"; a name that is exactly ".db" is
    // kept whole. An unknown name throws the TableNotFound error quoting the name as given, the
    // text engine_test expects.
    std::shared_ptr<sql::SourceTable> table(const std::string& name) override {
        std::string key;
        for (char c : name) key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (key.size() > 3 && key.substr(key.size() - 3) == ".DB") key.resize(key.size() - 3);
        auto it = tables.find(key);
        if (it == tables.end())
            throw db::DatabaseError("Table does not exist.\nFile: " + name,
                                    db::DatabaseError::Kind::TableNotFound);
        return it->second;
    }
    // Stores the key exactly as given, so callers must pass the upper-case form without extension
    // that table() looks for; adding a key again replaces the earlier table.
    std::shared_ptr<sql::MemoryTable> add(const std::string& key, std::vector<sql::Column> cols) {
        auto t = std::make_shared<sql::MemoryTable>(std::move(cols));
        tables[key] = t;
        return t;
    }
    // query_test writes each entry to a file named by its key plus .DB.
    std::map<std::string, std::shared_ptr<sql::MemoryTable>> tables;
};

// Fills nine tables whose exact rows the tests' expected answers depend on; changing a row or a
// column order changes those answers.
inline void fillCourse(MemoryCatalog& cat) {
    using namespace db;
    auto k = cat.add("KURSIYER", {{"ULAS", ftAutoInc},
                                  {"DERSHANE_NO", ftString, 10},
                                  {"KAYIT_TARIHI", ftDate},
                                  {"AD", ftString, 25},
                                  {"SOY", ftString, 25},
                                  {"KAYIT_TURU", ftString, 5},
                                  {"CEP_TEL", ftString, 25},
                                  {"V_ADSOYAD", ftString, 25},
                                  {"V_CEPTEL", ftString, 25},
                                  {"TCKIMLIK", ftString, 11},
                                  {"NOTLAR1", ftString, 31},
                                  {"KAYITLI_PROGRAM", ftString, 5},
                                  {"GRUBU", ftString, 100}});
    // Row 4's date falls in 2023 and row 3's KAYITLI_PROGRAM is A, so a filter on 2024 onward and
    // program B keeps rows 1 and 2; several rows have null CEP_TEL, V_ and NOTLAR1 cells.
    k->rows = {
        {I(1), S("001"), D(10, 1, 2024), S("Ali"), S("Kaya"), S("002"), S("5551"), S("Veli Kaya"),
         S("5561"), S("111"), S("n1"), S("B"), S("G1")},
        {I(2), S("002"), D(15, 2, 2024), S("Ayse"), S("Demir"), S("001"), S("5552"),
         S("Fatma Demir"), S("5562"), S("222"), N, S("B"), S("G2")},
        {I(3), S("003"), D(20, 3, 2024), S("Mehmet"), S("Can"), S("002"), N, S("Hasan Can"),
         S("5563"), S("333"), N, S("A"), S("G1")},
        {I(4), S("004"), D(1, 1, 2023), S("Zeynep"), S("Ak"), S("002"), S("5554"), N, N, S("444"),
         N, S("B"), S("G1")},
    };
    auto m = cat.add("MEBSINAV", {{"ULAS", ftAutoInc},
                                  {"ULASKURSIYER", ftInteger},
                                  {"SINAVKODU", ftString, 5},
                                  {"SINAVTIPI", ftString, 1},
                                  {"TARIH", ftDate},
                                  {"PUAN", ftSmallint},
                                  {"DURUM", ftSmallint},
                                  {"HAK", ftSmallint}});
    // Row 5 points at kursiyer 9, which KURSIYER lacks, so a join on ULASKURSIYER drops it;
    // kursiyer 1 has two rows, with SINAVKODU E and D.
    m->rows = {
        {I(1), I(1), S("E"), S("Y"), D(5, 1, 2010), N, N, I(1)},
        {I(2), I(2), S("E"), S("Y"), D(5, 1, 2010), I(70), I(1), I(1)},
        {I(3), I(1), S("D"), S("Y"), D(5, 1, 2010), N, N, I(1)},
        {I(4), I(3), S("E"), S("Y"), D(6, 1, 2010), N, N, I(2)},
        {I(5), I(9), S("E"), S("Y"), D(5, 1, 2010), N, N, I(1)},
    };
    // Ulas is spelled in mixed case, unlike the key column of the other tables.
    auto c = cat.add("CARIALT", {{"Ulas", ftAutoInc},
                                 {"ULASKURSIYER", ftInteger},
                                 {"VADE_TAR", ftDate},
                                 {"TUTARI", ftFloat},
                                 {"DURUM", ftSmallint}});
    // Row 5 has a null TUTARI, so aggregates over the amounts meet a null; kursiyer 1 has three
    // rows, the third with DURUM 1.
    c->rows = {
        {I(1), I(1), D(1, 3, 2024), 100.5, I(0)}, {I(2), I(1), D(1, 4, 2024), 200.0, I(0)},
        {I(3), I(1), D(1, 5, 2024), 300.0, I(1)}, {I(4), I(2), D(1, 3, 2024), 50.0, I(0)},
        {I(5), I(2), D(1, 4, 2024), N, I(0)},     {I(6), I(3), D(1, 6, 2024), 75.0, I(1)},
        {I(7), I(4), D(15, 3, 2024), 10.0, I(0)},
    };
    auto g = cat.add("GRUPTOP", {{"ULAS", ftInteger},
                                 {"GRUP_ADI", ftString, 100},
                                 {"ULASPERSONEL1", ftInteger},
                                 {"BASLAMA_TARIHI", ftDate}});
    // Alfa and alfa differ only in case, so a sort on GRUP_ADI shows how case is compared; row 3
    // refers to personnel 99, absent from PERSONEL, and row 2 has no start date.
    g->rows = {{I(1), S("Zeta"), I(10), D(1, 2, 2024)},
               {I(2), S("Alfa"), I(11), N},
               {I(3), S("Beta"), I(99), D(3, 2, 2024)},
               {I(4), S("alfa"), I(10), D(4, 2, 2024)}};
    auto p =
        cat.add("PERSONEL", {{"ULAS", ftInteger}, {"AD", ftString, 25}, {"SOY", ftString, 25}});
    p->rows = {{I(10), S("Ahmet"), S("Yilmaz")}, {I(11), S("Mert"), S("Sah")}};
    auto ka = cat.add("KODALT", {{"ULAS", ftInteger},
                                 {"ULASKODTOP", ftInteger},
                                 {"KODU", ftString, 5},
                                 {"ACIKLAMA", ftString, 50}});
    ka->rows = {{I(1), I(13), S("K"), S("Kayitli")},
                {I(2), I(28), S("E"), S("Ehliyet")},
                {I(3), I(13), S("T"), S("Tamam")}};
    auto pk = cat.add("PRGKOD", {{"ULAS", ftInteger},
                                 {"SIRA", ftInteger},
                                 {"KODU", ftString, 8},
                                 {"ACIKLAMA", ftString, 30},
                                 {"SAAT", ftSmallint},
                                 {"FIYAT", ftFloat}});
    // The rows are stored out of ULAS and SIRA order, so a result sorted on either differs from
    // storage order.
    pk->rows = {{I(5), I(2), S("P2"), S("Direksiyon"), I(10), 150.0},
                {I(4), I(1), S("P1"), S("Teorik"), I(20), 99.5}};
    auto kp = cat.add("KURSIYERPRG", {{"ULAS", ftAutoInc},
                                      {"ULASKURSIYER", ftInteger},
                                      {"KODU", ftString, 8},
                                      {"TARIH", ftDate},
                                      {"DURUM", ftString, 5},
                                      {"PUAN", ftSmallint},
                                      {"GRUBU", ftString, 100}});
    // Kursiyer 1 has two program rows, P1 and P2; the others have only P1.
    kp->rows = {{I(1), I(1), S("P1"), D(11, 1, 2007), S("K"), N, S("G1")},
                {I(2), I(2), S("P1"), D(11, 1, 2007), S("K"), N, S("G2")},
                {I(3), I(3), S("P1"), D(11, 1, 2007), S("K"), N, S("G1")},
                {I(4), I(1), S("P2"), D(12, 1, 2007), S("K"), N, S("G1")}};
    // Texts that hold LIKE's wildcard characters themselves.
    auto e = cat.add("ETIKET", {{"ULAS", ftInteger}, {"METIN", ftString, 10}});
    e->rows = {{I(1), S("%x")}, {I(2), S("a%b")}, {I(3), S("abc")}};
}

}  // namespace sqltest
