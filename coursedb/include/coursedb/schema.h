// The course database as data: aliases, table file names with each tool's spellings, the
// declared layouts, keys, links, named indexes and the code values the tools rely on.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace coursedb {

// Alias names as configured for the course application.
inline constexpr std::string_view kAliasRoot = "ZRNKURSROOT";   // DERSHANE.DB, paramalt.DB
inline constexpr std::string_view kAliasCourse = "ZRNKURS001";  // one school/year folder
inline constexpr std::string_view kAliasCodes = "ZRNKURS002";   // KodAlt, prgkod, Prgtop
inline constexpr std::string_view kAliasSms = "ZRNSMS001";      // Mesajlar.DB

// Declared field types, as the tools bind them.
enum class FieldType {
    AutoInc,
    Integer,
    Smallint,
    Float,
    Date,
    DateTime,
    Boolean,
    String,
    Memo,
    Blob
};
const char* fieldTypeName(FieldType t);

// Kinds that must agree between a declaration and the stored field.
enum class FieldKind { Text, WholeNumber, Float, Date, Boolean, Bytes };
FieldKind fieldKind(FieldType t);

struct Field {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;  // String width, Memo/Blob declared size, 0 otherwise
    bool operator==(const Field&) const = default;
};
using Layout = std::vector<Field>;

enum class TableId {
    Dershane,
    Paramalt,
    Kursiyer,
    KursiyerPrg,
    Carialt,
    Mebsinav,
    SinavKurs1,
    SinavKurs21,
    Kurharc,
    Kurislem,
    KursiyerNot,
    TmpKursiyer,
    TmpKursiyerPrg,
    Gruptop,
    Personel,
    KodAlt,
    Prgkod,
    Prgtop,
    Mesajlar
};

// A secondary index: named, or unnamed (empty name) on a single field.
struct Index {
    std::string name;
    std::vector<std::string> fields;
};

struct TableInfo {
    TableId id;
    std::string_view fileName;                // as the course application writes it
    std::string_view alias;                   // alias it is reached through
    std::vector<std::string_view> spellings;  // every way a tool writes it (names, paths, SQL)
    std::vector<Index> indexes;
    std::string_view linkField;  // parent key in a detail table, empty otherwise
};

const std::vector<TableInfo>& tables();
const TableInfo& table(TableId id);
// The table a file name or SQL name stands for, in any letter case, with or without ".db"
// and a leading backslash.
std::optional<TableId> tableByName(std::string_view name);

// Every field as stored, in stored order, with the widest declared width; the first field is
// the key. KURSIYERPRG.DB and Tmp_KURSIYERPRG.DB are stored in layout A.
const Layout& storedLayout(TableId id);

// The two declarations of the programme rows.
enum class ProgrammeLayout { A, B };  // A: GRUBU last, 100 wide; B: GRUBU fourth, 16 wide
Layout programmeLayout(ProgrammeLayout which);

// The whole declaration the copying tools use: every stored field in stored order.
Layout fullLayout(TableId id);
// The first `count` fields (DERSHANE.DB as declared by the student mover: 62).
Layout firstFields(TableId id, int count);

// One field of a tool's own declaration: the name as the tool spells it, and its own width
// for a text (0 keeps the stored width).
struct Pick {
    std::string_view name;
    int width = 0;
};
// A tool's subset in its own order and widths; types come from the stored layout. Throws
// std::invalid_argument for a name the table does not have.
Layout declare(TableId id, std::initializer_list<Pick> picks);

// The same fields as an SQL result declares them: a key arrives there as a plain Integer
// (the group list, code and programme-code queries declare ULAS Integer).
Layout queryFields(Layout layout);

// Code values.
namespace codes {
inline constexpr int kExamTypeGroup = 28;  // KodAlt.ULASKODTOP: exam types (MEBSINAV.SINAVKODU)
inline constexpr int kProgrammeStatusGroup =
    13;  // KodAlt.ULASKODTOP: programme status (KURSIYERPRG.DURUM)
inline constexpr std::string_view kSrcExempt = "002";      // KURSIYER.KAYIT_TURU
inline constexpr std::string_view kSrcNoTcNumber = "000";  // KURSIYER.OZEL1
inline constexpr std::string_view kSrcNotExamined = "001";
inline constexpr std::string_view kSrcCardPrinting = "003";
inline constexpr std::string_view kSrcCardPosted = "004";
inline constexpr std::string_view kMale = "E";  // KURSIYER.CINS
inline constexpr std::string_view kFemale = "K";
inline constexpr int kEducationLevels = 8;  // KURSIYER.TAHSIL "000".."007"
inline constexpr int kExamPassed = 1;       // MEBSINAV.DURUM
inline constexpr int kExamFailed = 2;
inline constexpr int kExamPassMark = 60;
inline constexpr int kInstalmentUnpaid = 0;                                    // Carialt.DURUM
inline constexpr std::string_view kActiveSchoolTitle = "Aktif Dershane Kodu";  // paramalt.BASLIK
}  // namespace codes

}  // namespace coursedb
