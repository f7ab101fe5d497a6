// The statements the tools run, and the dialect's features, with their answers on the fixture.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "fixture.h"
#include "sql/engine.h"

namespace sqltest {

inline std::string typeName(db::DataType t) {
    switch (t) {
        case db::ftString:
            return "String";
        case db::ftSmallint:
            return "Smallint";
        case db::ftInteger:
            return "Integer";
        case db::ftFloat:
            return "Float";
        case db::ftDate:
            return "Date";
        case db::ftDateTime:
            return "DateTime";
        case db::ftBoolean:
            return "Boolean";
        case db::ftAutoInc:
            return "AutoInc";
        default:
            return "Other";
    }
}

inline std::string render(const Value& v, db::DataType t) {
    if (db::isNull(v)) return "-";
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* b = std::get_if<bool>(&v)) return *b ? "T" : "F";
    double d = std::get<double>(v);
    if (t == db::ftDate) return os::formatDate(d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", d);
    return buf;
}

inline std::string columnsOf(const sql::ResultSet& rs) {
    std::string out;
    for (const sql::Column& c : rs.columns)
        out += (out.empty() ? "" : ",") + c.name + ":" + typeName(c.type);
    return out;
}

inline std::vector<std::string> rowsOf(const sql::ResultSet& rs, const std::vector<int>& pick) {
    std::vector<std::string> rows;
    for (const db::Record& r : rs.rows) {
        std::string line;
        for (std::size_t i = 0; i < pick.size(); ++i)
            line += (i ? "|" : "") + render(r[pick[i]], rs.columns[pick[i]].type);
        rows.push_back(line);
    }
    return rows;
}

struct Case {
    const char* name;
    std::string sql;
    std::vector<sql::ParamValue> params;
    std::string columns;    // empty: not checked
    std::vector<int> pick;  // columns shown in rows
    std::vector<std::string> rows;
};

inline sql::ParamValue date(const char* n, int d, int m, int y) {
    return {n, db::ftDate, os::encodeDate(y, m, d)};
}
inline sql::ParamValue text(const char* n, const char* v) {
    return {n, db::ftString, std::string(v)};
}
inline sql::ParamValue integer(const char* n, std::int64_t v) { return {n, db::ftInteger, v}; }

inline const char* kDue =
    "select a.ulas,a.ad,a.soy,a.V_ADSOYAD,sum(b.tutari)as toplamborc,a.cep_tel,a.v_ceptel from "
    "kursiyer a,carialt b\r\n"
    "where a.ulas=b.ulaskursiyer and b.durum=0\r\n"
    "group by a.ulas,a.ad,a.soy,a.cep_tel,a.v_ceptel,a.V_ADSOYAD";

inline std::string dueBetween(const char* from, const char* to) {
    return std::string(
               "select a.ulas,a.ad,a.soy,a.V_ADSOYAD,sum(b.tutari)as "
               "toplamborc,a.cep_tel,a.v_ceptel from kursiyer a,carialt b\r\n"
               "where a.ulas=b.ulaskursiyer and b.durum=0 and b.vade_tar>=\"") +
           from + "\" and b.vade_tar<=\"" + to + "\"\r\n" +
           "group by a.ulas,a.ad,a.soy,a.cep_tel,a.v_ceptel,a.V_ADSOYAD";
}

// The statements the tools run, and the dialect's features, on the fixture.
inline const std::vector<Case>& cases() {
    static const std::vector<Case> k = {
        {"exam list",
         "select a.ulas,a.ad,a.soy,a.tckimlik,b.* from kursiyer a, mebsinav b\r\nwhere "
         "a.ulas=b.ulaskursiyer\r\nand b.tarih= :tarih1 and sinavkodu= :snvkodu",
         {date("tarih1", 5, 1, 2010), text("snvkodu", "E")},
         "ulas:Integer,ad:String,soy:String,tckimlik:String,ULAS_1:Integer,ULASKURSIYER:Integer,"
         "SINAVKODU:String,"
         "SINAVTIPI:String,TARIH:Date,PUAN:Smallint,DURUM:Smallint,HAK:Smallint",
         {0, 1, 4, 5, 6, 8, 9, 10, 11},
         {"1|Ali|1|1|E|05.01.2010|-|-|1", "2|Ayse|2|2|E|05.01.2010|70|1|1"}},
        {"exempt trainees",
         "select tckimlik,notlar1,ad,soy,ulas from kursiyer where kayit_tarihi>=:tarih1 and "
         "kayit_tarihi<=:tarih2 and kayit_turu='002'",
         {date("tarih1", 1, 1, 2024), date("tarih2", 31, 12, 2024)},
         "tckimlik:String,notlar1:String,ad:String,soy:String,ulas:Integer",
         {0, 1, 4},
         {"111|n1|1", "333|-|3"}},
        {"exempt trainees of a group",
         "select tckimlik,notlar1,ad,soy,ulas from kursiyer where kayit_tarihi>=:tarih1 and "
         "kayit_tarihi<=:tarih2 and kayit_turu='002' and grubu=:grubu",
         {date("tarih1", 1, 1, 2023), date("tarih2", 31, 12, 2024), text("grubu", "G1")},
         "",
         {4},
         {"1", "3", "4"}},
        {"dates include both ends",
         "select ulas from kursiyer where kayit_tarihi>=:tarih1 and kayit_tarihi<=:tarih2",
         {date("tarih1", 10, 1, 2024), date("tarih2", 20, 3, 2024)},
         "",
         {0},
         {"1", "2", "3"}},
        {"group list",
         "SELECT A.*,B.* FROM GRUPTOP A, PERSONEL B\r\nWHERE A.ULASPERSONEL1=B.ULAS\r\nORDER BY "
         "A.GRUP_ADI",
         {},
         "ULAS:Integer,GRUP_ADI:String,ULASPERSONEL1:Integer,BASLAMA_TARIHI:Date,ULAS_1:Integer,AD:"
         "String,SOY:String",
         {0, 1, 3, 4, 5},
         {"2|Alfa|-|11|Mert", "1|Zeta|01.02.2024|10|Ahmet", "4|alfa|04.02.2024|10|Ahmet"}},
        {"status codes",
         "select * from kodalt \r\nwhere ulaskodtop=13",
         {},
         "ULAS:Integer,ULASKODTOP:Integer,KODU:String,ACIKLAMA:String",
         {2, 3},
         {"K|Kayitli", "T|Tamam"}},
        {"programme codes in table order",
         "select * from prgkod",
         {},
         "ULAS:Integer,SIRA:Integer,KODU:String,ACIKLAMA:String,SAAT:Smallint,FIYAT:Float",
         {0, 2, 5},
         {"5|P2|150", "4|P1|99.5"}},
        {"search by group and date",
         "select * from kursiyer a, kursiyerprg b where a.ulas=b.ulaskursiyer and b.grubu=:grubu "
         "and b.tarih=:tarih",
         {text("grubu", "G1"), date("tarih", 11, 1, 2007)},
         "ULAS:Integer,DERSHANE_NO:String,KAYIT_TARIHI:Date,AD:String,SOY:String,KAYIT_TURU:String,"
         "CEP_TEL:String,"
         "V_ADSOYAD:String,V_CEPTEL:String,TCKIMLIK:String,NOTLAR1:String,KAYITLI_PROGRAM:String,"
         "GRUBU:String,"
         "ULAS_1:Integer,ULASKURSIYER:Integer,KODU:String,TARIH:Date,DURUM:String,PUAN:Smallint,"
         "GRUBU_1:String",
         {0, 3, 13, 19},
         {"1|Ali|1|G1", "3|Mehmet|3|G1"}},
        {"all trainees", "select * from kursiyer", {}, "", {0}, {"1", "2", "3", "4"}},
        {"trainee filter with dates in double quotes",
         "select * from kursiyer where kayit_tarihi>=\"01.01.2024\" and "
         "kayit_tarihi<=\"31.12.2024\" and kayitli_program=\"B\"",
         {},
         "",
         {0, 3},
         {"1|Ali", "2|Ayse"}},
        {"due payments",
         kDue,
         {},
         "ulas:Integer,ad:String,soy:String,V_ADSOYAD:String,toplamborc:Float,cep_tel:String,v_"
         "ceptel:String",
         {0, 1, 3, 4, 5, 6},
         {"1|Ali|Veli Kaya|300.5|5551|5561", "2|Ayse|Fatma Demir|50|5552|5562",
          "4|Zeynep|-|10|5554|-"}},
        {"due payments in March",
         dueBetween("01.03.2024", "31.03.2024"),
         {},
         "",
         {0, 4},
         {"1|100.5", "2|50", "4|10"}},
        {"a sum of nulls only is null",
         dueBetween("01.04.2024", "30.04.2024"),
         {},
         "",
         {0, 4},
         {"1|200", "2|-"}},
        {"no rows in range", dueBetween("01.01.2030", "31.01.2030"), {}, "", {0}, {}},
        // Dialect features.
        {"like and not",
         "select ad from kursiyer where ad like 'A%' and not soy = 'Kaya'",
         {},
         "",
         {0},
         {"Ayse"}},
        {"like is case-sensitive, _ one character",
         "select ad from kursiyer where ad like '_li' or ad like 'a%'",
         {},
         "",
         {0},
         {"Ali"}},
        {"in and not in",
         "select ulas from kursiyer where ulas in (1, 3, 9) or dershane_no not in "
         "('001','002','003')",
         {},
         "",
         {0},
         {"1", "3", "4"}},
        {"null compares false both ways",
         "select ulas from kursiyer where notlar1 = 'n1' or notlar1 <> 'n1'",
         {},
         "",
         {0},
         {"1"}},
        {"is null, is not null",
         "select ulas from kursiyer where cep_tel is null or (v_ceptel is not null and ulas > 1)",
         {},
         "",
         {0},
         {"2", "3"}},
        {"or with parentheses",
         "select ulas from kursiyer where (ulas = 1 or ulas = 2) and kayit_turu <> '001'",
         {},
         "",
         {0},
         {"1"}},
        {"order by desc then asc",
         "select kayitli_program, ad from kursiyer order by kayitli_program desc, ad",
         {},
         "",
         {0, 1},
         {"B|Ali", "B|Ayse", "B|Zeynep", "A|Mehmet"}},
        {"order by an alias and a position",
         "select ad as isim, ulas from kursiyer order by isim desc",
         {},
         "isim:String,ulas:Integer",
         {0},
         {"Zeynep", "Mehmet", "Ayse", "Ali"}},
        {"order by a position",
         "select ad, ulas from kursiyer order by 2 desc",
         {},
         "",
         {1},
         {"4", "3", "2", "1"}},
        {"distinct", "select distinct kayitli_program from kursiyer", {}, "", {0}, {"B", "A"}},
        {"aggregates without group",
         "select count(*), sum(tutari), min(vade_tar), max(tutari), avg(tutari), count(tutari) "
         "from carialt",
         {},
         "COUNT OF *:Integer,SUM OF TUTARI:Float,MIN OF VADE_TAR:Date,MAX OF TUTARI:Float,AVG OF "
         "TUTARI:Float,COUNT OF TUTARI:Integer",
         {0, 1, 2, 3, 4, 5},
         {"7|735.5|01.03.2024|300|122.583|6"}},
        {"count over no rows is one row of 0",
         "select count(*) from carialt where durum = 5",
         {},
         "",
         {0},
         {"0"}},
        {"group by with having, groups in key order",
         "select ulaskursiyer, count(*) as n from carialt group by ulaskursiyer having count(*) >= "
         "2",
         {},
         "ulaskursiyer:Integer,n:Integer",
         {0, 1},
         {"1|3", "2|2"}},
        {"sum of whole numbers",
         "select sum(durum) from carialt",
         {},
         "SUM OF DURUM:Integer",
         {0},
         {"2"}},
        {"count distinct", "select count(distinct ulaskursiyer) from carialt", {}, "", {0}, {"4"}},
        {"order by an aggregate",
         "select ulaskursiyer, sum(tutari) as t from carialt group by ulaskursiyer order by t desc",
         {},
         "",
         {0},
         {"1", "3", "2", "4"}},
        {"a decimal literal",
         "select ulas from carialt where tutari = 100.5 or tutari < 1.5e1",
         {},
         "",
         {0},
         {"1", "7"}},
        {"arithmetic",
         "select ulas * 10 + 1, tutari / 2 from carialt where ulas = 1",
         {},
         "",
         {0, 1},
         {"11|50.25"}},
        {"a date literal in single quotes",
         "select ulas from carialt where vade_tar = '15.03.2024'",
         {},
         "",
         {0},
         {"7"}},
        {"integer parameter",
         "select ulas from kursiyer where ulas >= :u",
         {integer("u", 3)},
         "",
         {0},
         {"3", "4"}},
        {"string parameter read as a date",
         "select ulas from carialt where vade_tar = :d",
         {text("d", "15.03.2024")},
         "",
         {0},
         {"7"}},
        {"parameter is data, not text",
         "select ulas from kursiyer where ad = :a",
         {text("a", "x' or 'a'='a")},
         "",
         {0},
         {}},
        {"table name with extension and table-qualified column",
         "select kursiyer.ad from kursiyer.db where kursiyer.ulas = 2",
         {},
         "",
         {0},
         {"Ayse"}},
        {"three tables, join conditions in any order",
         "select a.ad, p.kodu, c.tutari from carialt c, kursiyerprg p, kursiyer a where "
         "p.ulaskursiyer = a.ulas and a.ulas = c.ulaskursiyer and c.durum = 0 and p.kodu = 'P2'",
         {},
         "",
         {0, 1, 2},
         {"Ali|P2|100.5", "Ali|P2|200"}},
        {"a comma join without condition pairs every row",
         "select a.ulas, b.ulas from kursiyer a, personel b where a.ulas < 3",
         {},
         "",
         {0, 1},
         {"1|10", "1|11", "2|10", "2|11"}},
        {"a % in the pattern matches any run, also one holding a %",
         "select metin from etiket where metin like '%'",
         {},
         "",
         {0},
         {"%x", "a%b", "abc"}},
        {"a prefix pattern keeps a text with a % after the prefix",
         "select metin from etiket where metin like 'a%'",
         {},
         "",
         {0},
         {"a%b", "abc"}},
        {"not like is the complement",
         "select metin from etiket where metin not like 'a%' or metin not like '%b'",
         {},
         "",
         {0},
         {"%x", "abc"}},
        {"_ matches a stored %",
         "select metin from etiket where metin like '_x' or metin like 'a_b'",
         {},
         "",
         {0},
         {"%x", "a%b"}},
        {"like with stored wildcards through a join and a sum",
         "select count(*), sum(a.ulas) from etiket a, personel b where a.metin like '%' and b.ulas "
         "= 10",
         {},
         "",
         {0, 1},
         {"3|6"}},
        // 2^53 + 1 is no double; converting the integer would make it equal 2^53.
        {"an integer and a float compare exactly",
         "select ulas from kursiyer where ulas + 9007199254740991 = 9007199254740992.0",
         {},
         "",
         {0},
         {"1"}},
        {"an integer and a float order exactly",
         "select ulas from kursiyer where ulas + 9007199254740991 > 9007199254740992.0 and ulas < "
         "4",
         {},
         "",
         {0},
         {"2", "3"}},
        {"an integer in a list of floats compares exactly",
         "select ulas from kursiyer where ulas + 9007199254740991 in (9007199254740992.0)",
         {},
         "",
         {0},
         {"1"}},
        {"constant integer and float compare exactly",
         "select ulas from personel where not 9007199254740993 = 9007199254740992.0",
         {},
         "",
         {0},
         {"10", "11"}},
        {"a hashed join on an integer and a float",
         "select count(*) from kursiyer a, carialt b where a.ulas + 9007199254740991 = b.durum + "
         "9007199254740992.0",
         {},
         "",
         {0},
         {"7"}},
        {"the same condition unhashed gives the same rows",
         "select count(*) from kursiyer a, carialt b where a.ulas + 9007199254740991 = b.durum + "
         "9007199254740992.0 or a.ulas = 0",
         {},
         "",
         {0},
         {"7"}},
        // 19-digit integers are integers: read as floats they would round to 2^63.
        {"the largest integer literal is exact",
         "select ulas from kursiyer where ulas + 9223372036854775806 = 9223372036854775807",
         {},
         "",
         {0},
         {"1"}},
        {"the largest integer literal is not the float above it",
         "select ulas from personel where 9223372036854775807 = 9223372036854775808.0",
         {},
         "",
         {0},
         {}},
        {"the smallest integer literal is exact",
         "select ulas from personel where -9223372036854775808 < -9223372036854775807 and ulas = "
         "10",
         {},
         "",
         {0},
         {"10"}},
        {"an integer literal past 64 bits is a float",
         "select ulas from personel where 9223372036854775808 = 9223372036854775808.0 and ulas = "
         "10",
         {},
         "",
         {0},
         {"10"}},
        {"a sum of integers up to the largest stays exact",
         "select sum(ulas + 2305843009213693949) from kursiyer",
         {},
         "",
         {0},
         {"9223372036854775806"}},
        {"statement ends with a semicolon",
         "select ulas from personel;",
         {},
         "",
         {0},
         {"10", "11"}},
    };
    return k;
}

}  // namespace sqltest
