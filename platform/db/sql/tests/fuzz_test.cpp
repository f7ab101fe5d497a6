// Random and mutated statements never crash or hang: each either runs or fails with the
// engine's error.
#include <gtest/gtest.h>

#include <random>

#include "fixture.h"
#include "sql/engine.h"

namespace {

using namespace sqltest;

// Seeds shaped like the tools' statements: joins, parameters, CR LF line breaks, double-quoted
// dates, grouping, HAVING, ORDER BY position, and a CREATE TABLE.
const char* const kSeeds[] = {
    "select a.ulas,a.ad,a.soy,a.tckimlik,b.* from kursiyer a, mebsinav b\r\nwhere "
    "a.ulas=b.ulaskursiyer\r\nand b.tarih= :tarih1 and sinavkodu= :snvkodu",
    "SELECT A.*,B.* FROM GRUPTOP A, PERSONEL B\r\nWHERE A.ULASPERSONEL1=B.ULAS\r\nORDER BY "
    "A.GRUP_ADI",
    "select a.ulas,a.ad,a.soy,a.V_ADSOYAD,sum(b.tutari)as toplamborc,a.cep_tel,a.v_ceptel from "
    "kursiyer a,carialt b\r\n"
    "where a.ulas=b.ulaskursiyer and b.durum=0 and b.vade_tar>=\"01.03.2024\" and "
    "b.vade_tar<=\"31.03.2024\"\r\n"
    "group by a.ulas,a.ad,a.soy,a.cep_tel,a.v_ceptel,a.V_ADSOYAD",
    "select * from kursiyer where kayit_tarihi>=\"01.01.2024\" and kayit_tarihi<=\"31.12.2024\" "
    "and kayitli_program=\"B\"",
    "select distinct ulaskursiyer, count(*), min(vade_tar) from carialt where tutari / 2 > -1 or "
    "ulas in (1,2) group by ulaskursiyer having count(*) > 1 order by 2 desc",
    "select ad from kursiyer where ad like 'A%' and not (notlar1 is null) and ulas * 2 - 1 <> 0",
    "CREATE TABLE \"/x/DeriduIslemi.db\" (Id Autoinc, Tipi Smallint, Klasor Varchar(255), "
    "Baslangic TimeStamp, Yedek Boolean, Bitis TimeStamp, PRIMARY KEY(Id))",
};

// Besides keywords, names and operators these include a lone quote, a lone colon, a number too
// large for a double, one too large for int64, a byte that is never valid UTF-8 and a semicolon.
const char* const kTokens[] = {
    "select",  "from",     "where",    "group",    "by",
    "having",  "order",    "asc",      "desc",     "distinct",
    "as",      "and",      "or",       "not",      "is",
    "null",    "like",     "in",       "sum",      "count",
    "min",     "max",      "avg",      "(",        ")",
    ",",       ".",        "*",        "+",        "-",
    "/",       "||",       "=",        "<>",       "<",
    "<=",      ">",        ">=",       "'x'",      "\"01.01.2024\"",
    "1",       "2.5",      ":tarih1",  ":snvkodu", "kursiyer",
    "carialt", "mebsinav", "a",        "b",        "ulas",
    "ad",      "tutari",   "vade_tar", "a.ulas",   "b.*",
    "create",  "table",    "primary",  "key",      "\r\n",
    "'",       "\"",       ":",        "1e400",    "99999999999999999999",
    "\xfe",    ";"};

// Runs the text as a SELECT asking for a live result, or else as CREATE TABLE. Only DatabaseError
// is caught; any other exception, a crash or a hang fails the test.
void runOne(MemoryCatalog& cat, const std::string& text) {
    // Built once and shared by every call; the names match :tarih1 and :snvkodu in the first seed
    // and in the token list.
    static const std::vector<sql::ParamValue> params = {
        {"tarih1", db::ftDate, 40000.0}, {"snvkodu", db::ftString, std::string("E")}};
    try {
        sql::Statement st(text);
        if (st.isSelect())
            st.select(cat, params, os::currentLocale(), true);
        else
            st.createTable();
    } catch (const db::DatabaseError&) {
    }
}

TEST(Fuzz, RandomTokenSequences) {
    MemoryCatalog cat;
    fillCourse(cat);
    // A fixed seed makes every run feed the same statements, so a failure can be reproduced.
    std::mt19937 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        // Half the texts start with select; each then gets 1 to 25 tokens, about one in four glued
        // to the next with no space.
        std::string text = rng() % 2 ? "select " : "";
        int n = 1 + static_cast<int>(rng() % 25);
        for (int k = 0; k < n; ++k) {
            text += kTokens[rng() % std::size(kTokens)];
            text += rng() % 4 ? " " : "";
        }
        runOne(cat, text);
    }
}

TEST(Fuzz, MutatedStatements) {
    MemoryCatalog cat;
    fillCourse(cat);
    std::mt19937 rng(777);
    for (int i = 0; i < 20000; ++i) {
        std::string text = kSeeds[rng() % std::size(kSeeds)];
        int edits = 1 + static_cast<int>(rng() % 4);
        // The loop stops early if an erase empties the text, since rng() % text.size() would then
        // divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            std::size_t at = rng() % text.size();
            switch (rng() % 4) {
                case 0:
                    // Erases 1 to 8 characters; erase clamps the count at the end of the string.
                    text.erase(at, 1 + rng() % 8);
                    break;
                case 1:
                    text.insert(at, kTokens[rng() % std::size(kTokens)]);
                    break;
                case 2:
                    // Any byte value, including zero and bytes above 127.
                    text[at] = static_cast<char>(rng() % 256);
                    break;
                default:
                    // Copies a piece of up to 19 characters from a random place back into the
                    // text; substr clamps the length at the end.
                    text.insert(at, text.substr(rng() % text.size(), rng() % 20));
                    break;
            }
        }
        runOne(cat, text);
    }
}

TEST(Fuzz, DeepNestingIsRefusedNotRecursed) {
    MemoryCatalog cat;
    fillCourse(cat);
    // Each text nests 100000 levels: parentheses, a chain of NOT, a chain of +, a chain of unary
    // minus and a chain of IS NULL.
    const int n = 100000;
    std::vector<std::string> deep = {
        "select ulas from kursiyer where " + std::string(n, '(') + "ulas = 1" + std::string(n, ')'),
        "select ulas from kursiyer where " +
            [&] {
                std::string s;
                for (int i = 0; i < n; ++i) s += "not ";
                return s;
            }() +
            "ulas = 1",
        "select ulas from kursiyer where ulas = " +
            [&] {
                std::string s = "1";
                for (int i = 0; i < n; ++i) s += "+1";
                return s;
            }(),
        "select ulas from kursiyer where ulas = " + std::string(n, '-') + "1",
        "select ulas from kursiyer where ad is null" +
            [&] {
                std::string s;
                for (int i = 0; i < n; ++i) s += " is null";
                return s;
            }(),
    };
    // Only the constructor runs, so the parse itself must throw DatabaseError on such depth
    // instead of recursing through every level.
    for (const std::string& text : deep) EXPECT_THROW(sql::Statement{text}, db::DatabaseError);
}

}  // namespace
