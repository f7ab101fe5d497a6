// Generated statements over Paradox tables give the same rows as SQLite over the same data:
// filters, joins, groups and orders drawn at random within the dialect, where the two agree
// on meaning (texts compared byte-wise, LIKE with letter case, no integer division).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/session.h"
#include "paradox/table.h"
#include "sql/query.h"

namespace {

namespace fs = std::filesystem;
using P = paradox::FieldType;

// Added to the day numbers kept in the rows to give the Paradox date in toParadox: a row day of
// 45000 is stored as 738594, and the edge value -693594 becomes Paradox day 0.
constexpr int kDateDelta = 693594;  // Paradox day number of 30.12.1899

// The generator picks columns and literals by Kind. Bool is used only where anyKind(true) is
// called, and in the test tables only KURS has a Bool column.
enum class Kind { Num, Text, Date, Bool };

// Describes one column for both stores. type and size go to the Paradox field description, size is
// set only for Alpha fields, and kind decides the SQLite column type and how Writer may use the
// column.
struct Col {
    const char* name;
    P type;
    int size;
    Kind kind;
};

// keys is passed to paradox::Table::create with the fields: KURS and GRUP use 1, CARI uses 0. The
// cols order is the order of every row and of both CREATE statements.
struct Tab {
    const char* name;
    int keys;
    std::vector<Col> cols;
    // Rows as SQLite takes them: null, int64, double or text (dates as day numbers).
    std::vector<std::vector<db::Value>> rows;
};

// The names include case twins ("Ali"/"ali"), prefixes ("Al", "Ali", "Alim") and the LIKE
// wildcards '_' and '%' as plain characters. This lets byte-wise comparison and case-sensitive
// LIKE separate them. The longest is five bytes, so each fits the 10- and 12-byte Alpha fields.
const char* const kNames[] = {"Al",  "Ali",  "Alim", "ali",  "Ayse", "Can",  "Cem", "Deniz",
                              "Ece", "Ela",  "Emre", "Fatm", "Hasa", "Zey",  "b",   "Ab_c",
                              "A%z", "Mete", "Mehm", "Veli", "Oya",  "Ufuk", "Z",   "zz"};
// CARI.KODU and GRUP.KODU both draw from these codes, so the join b.KODU = g.KODU finds partners.
// "ab"/"Ab" differ only by case, and "P1"/"P10" only by a suffix. Each is at most three bytes,
// within KODU's size of 4.
const char* const kCodes[] = {"E", "D", "P1", "P2", "X", "ab", "Ab", "P10"};

// One mt19937 drives both the table data and the statements, so a fixed seed reproduces the whole
// run. pick takes the draw modulo n, so n must be at least 1.
class Gen {
public:
    explicit Gen(unsigned seed) : rng_(seed) {}
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    // Both ends are included: range(-40, 40) yields one of 81 values.
    int range(int lo, int hi) { return lo + pick(hi - lo + 1); }

private:
    std::mt19937 rng_;
};

// Every value here consumes draws from g. Changing the order or number of draws changes the data
// and every statement that Writer later draws from the same Gen.
std::vector<Tab> makeTables(Gen& g) {
    std::vector<Tab> t(3);
    t[0] = {"KURS",
            1,
            {{"ULAS", P::Long, 0, Kind::Num},
             {"AD", P::Alpha, 10, Kind::Text},
             {"SOY", P::Alpha, 12, Kind::Text},
             {"YAS", P::Short, 0, Kind::Num},
             {"PUAN", P::Long, 0, Kind::Num},
             {"TUTAR", P::Money, 0, Kind::Num},
             {"TARIH", P::Date, 0, Kind::Date},
             {"AKTIF", P::Logical, 0, Kind::Bool},
             {"ORAN", P::Number, 0, Kind::Num}},
            {}};
    t[1] = {"CARI",
            0,
            {{"ULAS", P::Long, 0, Kind::Num},
             {"ULASK", P::Long, 0, Kind::Num},
             {"DURUM", P::Short, 0, Kind::Num},
             {"TUTARI", P::Money, 0, Kind::Num},
             {"VADE", P::Date, 0, Kind::Date},
             {"KODU", P::Alpha, 4, Kind::Text}},
            {}};
    t[2] = {"GRUP",
            1,
            {{"KODU", P::Alpha, 4, Kind::Text},
             {"ADI", P::Alpha, 10, Kind::Text},
             {"SINIR", P::Long, 0, Kind::Num}},
            {}};
    // The value argument is evaluated before maybe runs, so its draw happens even when the result
    // is null. The number of draws per row stays fixed.
    auto maybe = [&](int nullPercent, db::Value v) {
        return g.chance(nullPercent) ? db::Value{} : v;
    };
    auto name = [&] { return db::Value(std::string(kNames[g.pick(std::size(kNames))])); };
    auto code = [&] { return db::Value(std::string(kCodes[g.pick(std::size(kCodes))])); };
    // Day numbers run from 44960 to 45040, so dates repeat often enough for equality filters and
    // groups to match.
    auto day = [&] { return db::Value(std::int64_t(45000 + g.range(-40, 40))); };
    // Multiples of 0.25 are exact in binary floating point, so sums and comparisons of these
    // values agree exactly on both sides. For example, range(-400, 4000) gives -100.0 to 1000.0.
    auto quarter = [&](int lo, int hi) { return db::Value(g.range(lo, hi) * 0.25); };
    // KURS gets 300 rows with ULAS 1..300, unique and never null, so it serves as the join target
    // for CARI.ULASK.
    for (int i = 1; i <= 300; ++i)
        t[0].rows.push_back({std::int64_t(i), maybe(5, name()), maybe(10, name()),
                             maybe(10, std::int64_t(g.range(-5, 90))),
                             maybe(10, std::int64_t(g.range(-1000, 1000))),
                             maybe(10, quarter(-400, 4000)), maybe(10, day()),
                             maybe(20, std::int64_t(g.pick(2))), maybe(15, quarter(-40, 40))});
    // ULASK ranges over 1..320, so some CARI rows point past KURS's 300 rows and have no join
    // partner. DURUM takes only 0, 1 or 2.
    for (int i = 1; i <= 1200; ++i)
        t[1].rows.push_back({std::int64_t(i), maybe(3, std::int64_t(g.range(1, 320))),
                             maybe(5, std::int64_t(g.pick(3))), maybe(5, quarter(-20, 2000)),
                             maybe(5, day()), maybe(10, code())});
    // Each code is kept with a chance of 85 percent, so GRUP's KODU values are unique but some
    // CARI codes find no group.
    for (const char* c : kCodes)
        if (!g.chance(15))
            t[2].rows.push_back(
                {std::string(c), maybe(10, name()), maybe(10, std::int64_t(g.range(0, 10)))});
    return t;
}

// Date and Logical are checked before the variant's own type, because both arrive as int64. A date
// shifts by kDateDelta, and a logical is true for any nonzero value. Otherwise the held type
// passes through: int64 for Long/Short and double for Money/Number.
paradox::Value toParadox(const db::Value& v, P type) {
    if (db::isNull(v)) return {};
    if (type == P::Date)
        return paradox::Date{static_cast<std::int32_t>(std::get<std::int64_t>(v)) + kDateDelta};
    if (type == P::Logical) return std::get<std::int64_t>(v) != 0;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
    return std::get<double>(v);
}

// Creates NAME.DB in dir from the column list, reopens it read-write, and appends every row inside
// one writeBatch. Each record is built in column order, so a row must have exactly as many values
// as the table has columns.
void writeParadox(const fs::path& dir, const Tab& t) {
    std::vector<paradox::FieldDesc> fields;
    for (const Col& c : t.cols) fields.push_back({c.name, c.type, c.size});
    const fs::path file = dir / (std::string(t.name) + ".DB");
    paradox::Table::create(file, fields, t.keys);
    auto px = paradox::Table::open(file, paradox::OpenMode::ReadWrite);
    px->writeBatch([&] {
        for (const auto& row : t.rows) {
            paradox::Record r;
            for (std::size_t i = 0; i < row.size(); ++i)
                r.push_back(toParadox(row[i], t.cols[i].type));
            px->append(r);
        }
    });
}

// A failing ASSERT here leaves only check itself. The message carries SQLite's error text for db.
void check(int rc, sqlite3* db) { ASSERT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db); }

// Text columns become TEXT, Money and Number become REAL, and all others, Date and Logical
// included, become INTEGER. In SQLite, dates therefore stay day numbers and logicals stay 0/1,
// which is what the date arithmetic and comparisons in Writer rely on.
void writeSqlite(sqlite3* db, const Tab& t) {
    std::string create = std::string("CREATE TABLE ") + t.name + "(";
    std::string insert = std::string("INSERT INTO ") + t.name + " VALUES(";
    for (std::size_t i = 0; i < t.cols.size(); ++i) {
        const Col& c = t.cols[i];
        const char* type = c.kind == Kind::Text                        ? "TEXT"
                           : c.type == P::Money || c.type == P::Number ? "REAL"
                                                                       : "INTEGER";
        // The first column gets no comma, so CREATE gives "KURS(ULAS INTEGER, AD TEXT, ...)" and
        // INSERT gives "VALUES(?,?,...".
        create += (i ? ", " : "") + std::string(c.name) + " " + type;
        insert += i ? ",?" : "?";
    }
    check(sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    // One prepared INSERT is reused for all rows. Every parameter is bound again on each row, so
    // no binding carries over from the row before.
    check(sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr), db);
    for (const auto& row : t.rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            // SQLITE_TRANSIENT makes SQLite copy the text, so the row's string need not outlive
            // the step.
            if (auto* s = std::get_if<std::string>(&row[i]))
                sqlite3_bind_text(st, n, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            else if (auto* v = std::get_if<std::int64_t>(&row[i]))
                sqlite3_bind_int64(st, n, *v);
            else if (auto* d = std::get_if<double>(&row[i]))
                sqlite3_bind_double(st, n, *d);
            else
                sqlite3_bind_null(st, n);
        }
        // Each INSERT must finish with SQLITE_DONE. The reset then lets the same statement run for
        // the next row.
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// One value as both sides give it: numbers by value (a whole double as the integer), texts
// marked apart from numbers.
std::string numberText(double d) {
    // A whole value below 1e15 prints as an integer, so 2.0 and 2 both render "2" whatever type
    // each side returns. -0.0 also prints "0", 1e10 prints "10000000000", and 2.5 falls through to
    // "%.15g" as "2.5".
    if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(std::int64_t(d));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

// Our side may return a bool, which is rendered as 1/0 like SQLite's integers. Texts are quoted,
// so the text '1' never equals the number 1.
std::string render(const db::Value& v) {
    if (db::isNull(v)) return "NULL";
    if (auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* b = std::get_if<bool>(&v)) return *b ? "1" : "0";
    return numberText(std::get<double>(v));
}

// The default branch covers text results. The length comes from sqlite3_column_bytes, so bytes
// above 127 and embedded zeros survive into the compared string.
std::string renderSqlite(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL:
            return "NULL";
        case SQLITE_INTEGER:
            return std::to_string(sqlite3_column_int64(st, i));
        case SQLITE_FLOAT:
            return numberText(sqlite3_column_double(st, i));
        default:
            return "'" +
                   std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                               static_cast<std::size_t>(sqlite3_column_bytes(st, i))) +
                   "'";
    }
}

using Rows = std::vector<std::vector<std::string>>;

// A statement with its parameters (date day numbers) and the result columns it orders by.
struct Stmt {
    // The SQL as run on both sides, with dates written as named parameters such as :d1.
    std::string text;
    // Parameter names without the colon, each with its day number. SQLite binds the number
    // directly, and our side gets it via setAsDate.
    std::vector<std::pair<std::string, std::int64_t>> dates;
    // Zero-based result column indexes, in ORDER BY order. The SQL itself uses the one-based
    // positions.
    std::vector<int> orderColumns;
};

// Builds statements over the tables in FROM (each with its correlation name).
class Writer {
public:
    // Keeps references to g and tabs, so both must outlive the Writer.
    Writer(Gen& g, const std::vector<Tab>& tabs) : g_(g), tabs_(tabs) {}

    // shape 0–3 gives a single table, KURS as "a" or CARI as "b" with even odds. shape 4–7 joins
    // KURS and CARI, and 8–9 adds GRUP as "g". Aliases stay fixed per table, so every column
    // reference built later uses them.
    Stmt statement() {
        Stmt s;
        from_.clear();
        const int shape = g_.pick(10);
        if (shape < 4) {
            from_ = {{0, "a"}};
            if (g_.chance(50)) from_ = {{1, "b"}};
        } else if (shape < 8) {
            from_ = {{0, "a"}, {1, "b"}};
        } else {
            from_ = {{0, "a"}, {1, "b"}, {2, "g"}};
        }
        std::vector<std::string> conds;
        if (from_.size() >= 2) {
            // Joins by equality; now and then on a number of another type.
            conds.push_back(g_.chance(85) ? "a.ULAS = b.ULASK" : "a.PUAN = b.TUTARI");
            if (from_.size() == 3) conds.push_back("b.KODU = g.KODU");
        }
        // Zero to two filters, each a predicate that may nest up to two levels.
        const int filters = g_.pick(3);
        for (int i = 0; i < filters; ++i) conds.push_back(predicate(2));
        const bool grouped = g_.chance(35);
        std::vector<std::string> items;
        std::string groupBy, having;
        if (grouped) {
            // Up to two keys. If none is drawn, there is no GROUP BY clause, and the aggregates
            // run over the whole filtered join as one row.
            const int keys = g_.pick(3);
            std::vector<std::string> keyCols;
            for (int i = 0; i < keys; ++i) keyCols.push_back(column(anyKind(false)));
            // Sorting and removing duplicates turns a key drawn twice, such as a.AD and a.AD, into
            // one, so the GROUP BY list and the select list have no repeats.
            std::sort(keyCols.begin(), keyCols.end());
            keyCols.erase(std::unique(keyCols.begin(), keyCols.end()), keyCols.end());
            items = keyCols;
            for (std::size_t i = 0; i < keyCols.size(); ++i)
                groupBy += (i ? ", " : "") + keyCols[i];
            const int aggs = 1 + g_.pick(3);
            for (int i = 0; i < aggs; ++i) items.push_back(aggregate());
            // HAVING is added only when there are keys, and it always tests COUNT(*) against 1 to
            // 4.
            if (!keyCols.empty() && g_.chance(25))
                having = " HAVING COUNT(*) " + std::string(g_.chance(50) ? ">" : "<=") + " " +
                         std::to_string(g_.range(1, 4));
        } else if (g_.chance(8) && from_.size() == 1) {
            items = {from_[0].second + ".*"};
        } else {
            const int n = 1 + g_.pick(4);
            for (int i = 0; i < n; ++i) {
                const Kind k = anyKind(true);
                items.push_back(g_.chance(70) ? column(k) : expression(k, 1));
            }
        }
        // DISTINCT is never combined with grouping.
        const bool distinct = !grouped && g_.chance(15);
        s.text = std::string("SELECT ") + (distinct ? "DISTINCT " : "");
        for (std::size_t i = 0; i < items.size(); ++i) s.text += (i ? ", " : "") + items[i];
        s.text += " FROM ";
        for (std::size_t i = 0; i < from_.size(); ++i)
            s.text +=
                (i ? ", " : "") + std::string(tabs_[from_[i].first].name) + " " + from_[i].second;
        for (std::size_t i = 0; i < conds.size(); ++i)
            s.text += (i ? " AND " : " WHERE ") + conds[i];
        if (!groupBy.empty()) s.text += " GROUP BY " + groupBy;
        s.text += having;
        // The number of result columns, which bounds the ORDER BY positions. For example, "b.*"
        // over CARI gives 6.
        const int width = items[0].find(".*") != std::string::npos
                              ? static_cast<int>(tabs_[from_[0].first].cols.size())
                              : static_cast<int>(items.size());
        if (g_.chance(50)) {
            // One to min(width, 3) ordering keys. A position may repeat, as in ORDER BY 2, 2 DESC.
            const int keys = 1 + g_.pick(std::min(width, 3));
            s.text += " ORDER BY ";
            for (int i = 0; i < keys; ++i) {
                const int c = g_.pick(width);
                s.orderColumns.push_back(c);
                s.text += (i ? ", " : "") + std::to_string(c + 1) + (g_.chance(40) ? " DESC" : "");
            }
        }
        // Hands over the date parameters that literal collected during this statement and clears
        // them, so the next statement numbers from d1 again.
        s.dates = dates_;
        dates_.clear();
        return s;
    }

private:
    // Out of 10 slots, Num takes 4, Text 3, Date 2 and Bool 1. Without Bool, the first 9 slots are
    // drawn from.
    Kind anyKind(bool withBool) {
        const int k = g_.pick(withBool ? 10 : 9);
        return k < 4 ? Kind::Num : k < 7 ? Kind::Text : k < 9 ? Kind::Date : Kind::Bool;
    }

    // A column of that kind from one of the tables (a number when none has one).
    std::string column(Kind k) {
        // Every table has a Num column, so the fallback below always ends. When the only table is
        // CARI, asking for Bool yields a number column.
        std::vector<std::string> fit;
        for (const auto& [t, alias] : from_)
            for (const Col& c : tabs_[static_cast<std::size_t>(t)].cols)
                if (c.kind == k) fit.push_back(alias + "." + c.name);
        if (fit.empty()) return column(Kind::Num);
        return fit[static_cast<std::size_t>(g_.pick(static_cast<int>(fit.size())))];
    }

    // Numbers are printed inline. Texts come from the same lists as the data, so equality can
    // match. Date, and any other kind that reaches the default, becomes a named parameter.
    std::string literal(Kind k) {
        switch (k) {
            case Kind::Num:
                switch (g_.pick(4)) {
                    case 0:
                        return std::to_string(g_.range(-5, 90));
                    case 1:
                        return std::to_string(g_.range(-1000, 1000));
                    case 2:
                        // Quarters from -10 to 100, printed through numberText, so whole values
                        // appear without a fraction, as in 7.
                        return numberText(g_.range(-40, 400) * 0.25);
                    default:
                        return std::to_string(g_.range(0, 3));
                }
            case Kind::Text:
                return std::string("'") +
                       (g_.chance(70) ? kNames[g_.pick(std::size(kNames))]
                                      : kCodes[g_.pick(std::size(kCodes))]) +
                       "'";
            default: {
                // Named by count so far: the first date in a statement is d1, the second d2. The
                // day is 44955..45045, a little wider than the data's range.
                const std::string name = "d" + std::to_string(dates_.size() + 1);
                dates_.emplace_back(name, 45000 + g_.range(-45, 45));
                return ":" + name;
            }
        }
    }

    std::string expression(Kind k, int depth) {
        // At depth 0, or on a half chance, the result is a leaf: a column 75 percent of the time,
        // else a literal. Depth 1 therefore allows at most one operator level.
        if (depth <= 0 || g_.chance(50)) return g_.chance(75) ? column(k) : literal(k);
        switch (k) {
            case Kind::Num: {
                static const char* const ops[] = {"+", "-", "*"};
                return "(" + expression(k, depth - 1) + " " + ops[g_.pick(3)] + " " +
                       expression(k, depth - 1) + ")";
            }
            case Kind::Text:
                // A text concatenation always starts with a column, so it cannot be made of
                // literals alone.
                return "(" + column(k) + " || " + expression(k, depth - 1) + ")";
            case Kind::Date:
                // Adding or subtracting 0 to 20 whole days works because dates are day numbers on
                // the SQLite side.
                return "(" + column(k) + (g_.chance(50) ? " + " : " - ") +
                       std::to_string(g_.range(0, 20)) + ")";
            default:
                return column(k);
        }
    }

    std::string predicate(int depth) {
        // Shapes 8–11 (NOT, OR twice, AND) recurse with depth - 1 and are reachable only while
        // depth is above 0. At depth 0 only shapes 0–7 can come, which ends the recursion.
        const int shape = g_.pick(depth > 0 ? 12 : 8);
        static const char* const cmps[] = {"=", "<>", "<", "<=", ">", ">="};
        switch (shape) {
            case 0:
            case 1:
            case 2: {
                // Num is chosen 2 times in 5, and Text and Date 3 in 10 each.
                const Kind k = g_.pick(5) < 2 ? Kind::Num : g_.chance(50) ? Kind::Text : Kind::Date;
                return expression(k, 1) + " " + cmps[g_.pick(6)] + " " +
                       (g_.chance(70) ? literal(k) : expression(k, 1));
            }
            case 3:
                return column(anyKind(true)) + (g_.chance(50) ? " IS NULL" : " IS NOT NULL");
            case 4: {
                // The patterns use both wildcards. The comparison is case-sensitive, so "A%" must
                // not match "ali" on either side.
                static const char* const pats[] = {"A%", "%li%", "_e%", "%a", "Ali",
                                                   "%",  "A_i%", "%m",  "P%", "_"};
                return column(Kind::Text) + (g_.chance(25) ? " NOT LIKE '" : " LIKE '") +
                       pats[g_.pick(std::size(pats))] + "'";
            }
            case 5:
            case 6: {
                const Kind k = g_.chance(60) ? Kind::Num : Kind::Text;
                // An IN list holds 1 to 4 literals of the column's kind.
                std::string s = column(k) + (g_.chance(25) ? " NOT IN (" : " IN (");
                const int n = 1 + g_.pick(4);
                for (int i = 0; i < n; ++i) s += (i ? ", " : "") + literal(k);
                return s + ")";
            }
            case 7: {
                // Both sides share a kind but may be the same column, as in a.YAS < a.YAS.
                const Kind k = anyKind(false);
                return column(k) + " " + cmps[g_.pick(6)] + " " + column(k);
            }
            case 8:
                return "NOT (" + predicate(depth - 1) + ")";
            case 9:
            case 10:
                return "(" + predicate(depth - 1) + " OR " + predicate(depth - 1) + ")";
            default:
                return "(" + predicate(depth - 1) + " AND " + predicate(depth - 1) + ")";
        }
    }

    std::string aggregate() {
        // Seven forms with even odds. SUM may take an expression, while AVG takes a plain number
        // column.
        switch (g_.pick(7)) {
            case 0:
                return "COUNT(*)";
            case 1:
                return "COUNT(" + column(anyKind(true)) + ")";
            case 2:
                return "SUM(" + expression(Kind::Num, 1) + ")";
            case 3:
                return "AVG(" + column(Kind::Num) + ")";
            case 4:
                return "MIN(" + column(anyKind(false)) + ")";
            case 5:
                return "MAX(" + column(anyKind(false)) + ")";
            default:
                return "COUNT(DISTINCT " + column(anyKind(false)) + ")";
        }
    }

    Gen& g_;
    const std::vector<Tab>& tabs_;
    // Pairs of a table index into tabs_ and its alias, set anew by each statement.
    std::vector<std::pair<int, std::string>> from_;
    // Date parameters gathered by literal. They are cleared when statement hands them to the Stmt.
    std::vector<std::pair<std::string, std::int64_t>> dates_;
};

// A prepare failure returns no rows with the message in error. Each date is bound by its name with
// a colon added, and every cell is rendered as text.
Rows runSqlite(sqlite3* db, const Stmt& s, std::string& error) {
    Rows rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, s.text.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return rows;
    }
    for (const auto& [name, day] : s.dates)
        sqlite3_bind_int64(st, sqlite3_bind_parameter_index(st, (":" + name).c_str()), day);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) row.push_back(renderSqlite(st, i));
        rows.push_back(std::move(row));
    }
    // Any end other than SQLITE_DONE records an error, while the rows read so far are still
    // returned.
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return rows;
}

// Each statement gets a new Query pointed at the table directory. A parameter is named without the
// colon and set from the day number as a date. Only db::DatabaseError is caught into error.
Rows runOurs(const fs::path& dir, const Stmt& s, std::string& error) {
    Rows rows;
    try {
        db::Query q;
        q.setDatabaseName(dir.string());
        q.setSqlText(s.text);
        for (const auto& [name, day] : s.dates)
            q.paramByName(name).setAsDate(static_cast<double>(day));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            std::vector<std::string> row;
            for (int i = 0; i < q.fieldCount(); ++i) row.push_back(render(q.field(i).value()));
            rows.push_back(std::move(row));
        }
    } catch (const db::DatabaseError& e) {
        error = e.what();
    }
    return rows;
}

// Shows at most 8 rows, plus the total when there are more, to keep failure messages short.
std::string show(const Rows& rows) {
    std::string out;
    for (std::size_t r = 0; r < rows.size() && r < 8; ++r) {
        out += "\n  ";
        for (std::size_t i = 0; i < rows[r].size(); ++i) out += (i ? " | " : "") + rows[r][i];
    }
    if (rows.size() > 8) out += "\n  ... " + std::to_string(rows.size()) + " rows";
    return out;
}

class SqliteComparison : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory is per process and removed first, so files left from an earlier run cannot
        // mix in.
        dir = fs::temp_directory_path() / ("sqlcmp_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Each test starts from a default session configuration.
        db::Session::instance().setConfig(db::Config());
    }
    void TearDown() override {
        // Closed only if a test opened it.
        if (lite) sqlite3_close(lite);
        fs::remove_all(dir);
    }
    fs::path dir;
    sqlite3* lite = nullptr;
};

TEST_F(SqliteComparison, GeneratedStatementsGiveTheSameRows) {
    // The fixed seed gives the same tables and statements on every run.
    Gen g(20261217);
    const std::vector<Tab> tabs = makeTables(g);
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    // Makes SQLite's LIKE case-sensitive, as the Paradox dialect expects.
    check(sqlite3_exec(lite, "PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr), lite);
    for (const Tab& t : tabs) {
        writeParadox(dir, t);
        writeSqlite(lite, t);
    }
    // The Writer continues the same Gen that built the data.
    Writer w(g, tabs);
    int differing = 0, nonEmpty = 0;
    constexpr int kStatements = 4000;
    for (int n = 0; n < kStatements; ++n) {
        const Stmt s = w.statement();
        std::string ourError, liteError;
        Rows ours = runOurs(dir, s, ourError);
        Rows theirs = runSqlite(lite, s, liteError);
        // A SQLite error stops the test, because the generator must only produce statements that
        // both sides accept.
        ASSERT_TRUE(liteError.empty()) << s.text << "\n" << liteError;
        // An error on our side counts as a difference.
        bool same = ourError.empty();
        // Only the ordering columns are compared in sequence. For example, rows ("2","x") and
        // ("2","y") ordered by column 0 may come in either order.
        if (same && !s.orderColumns.empty()) {
            // The order: the ordering columns row by row (rows that tie may come either way).
            auto keys = [&](const Rows& rows) {
                Rows k;
                for (const auto& r : rows) {
                    std::vector<std::string> key;
                    for (int c : s.orderColumns) key.push_back(r[static_cast<std::size_t>(c)]);
                    k.push_back(std::move(key));
                }
                return k;
            };
            same = keys(ours) == keys(theirs);
        }
        // Then both results are compared as sorted multisets of rows, so row order beyond the
        // ordering keys does not matter.
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        same = same && ours == theirs;
        // Counts statements that return at least one SQLite row.
        nonEmpty += !theirs.empty();
        // Only the first 10 differences are reported, but all are counted.
        if (!same && ++differing <= 10)
            ADD_FAILURE() << s.text << (ourError.empty() ? "" : "\nour error: " + ourError)
                          << "\nours:" << show(ours) << "\nsqlite:" << show(theirs);
    }
    EXPECT_EQ(differing, 0);
    // The generator must not drift into statements that say nothing.
    EXPECT_GT(nonEmpty, kStatements / 2);
}

// Values where a comparison, a join or a group on the stored bytes could part from one on the
// values: the ends of each whole-number range, negatives, nulls, dates before 1900 and before
// day 0, texts that differ in letter case, a trailing blank or bytes above 127, whole numbers
// against fractions. Grouped statements without ORDER BY must also give their groups in the
// order of the GROUP BY fields, as SQLite orders them.
TEST_F(SqliteComparison, StoredEncodingEdgesGiveTheSameRows) {
    const db::Value null;
    auto i = [](std::int64_t v) { return db::Value(v); };
    auto t = [](const char* v) { return db::Value(std::string(v)); };
    std::vector<Tab> tabs(2);
    tabs[0] = {"EDGE",
               0,
               {{"N", P::Long, 0, Kind::Num},
                {"L", P::Long, 0, Kind::Num},
                {"S", P::Short, 0, Kind::Num},
                {"D", P::Date, 0, Kind::Date},
                {"T", P::Alpha, 6, Kind::Text},
                {"B", P::Logical, 0, Kind::Bool},
                {"M", P::Money, 0, Kind::Num}},
               {}};
    // Each row tests one edge. Row 3's day -693594 becomes Paradox day 0 and row 4's -693600
    // becomes -6. Row 7 is null except N and M, whose -0.0 renders "0". Rows 1 and 9 share L-to-T
    // values apart from B, so groups must merge them.
    const std::vector<std::vector<db::Value>> edge = {
        {i(1), i(2147483647), i(32767), i(45000), t("a"), i(1), db::Value(2.5)},
        {i(2), i(-2147483647), i(-32767), i(-18000), t("A"), i(0), db::Value(-2.5)},
        {i(3), i(0), i(0), i(-693594), t("ab"), null, db::Value(0.0)},
        {i(4), i(-1), i(-1), i(-693600), t("ab "), i(1), db::Value(-1.0)},
        {i(5), i(1), i(1), i(1), t("AB"), i(0), db::Value(2.0)},
        {i(6), i(2), i(2), i(-1),
         t("\xC7"
           "a"),
         i(1), null},
        {i(7), null, null, null, null, null, db::Value(-0.0)},
        {i(8), i(-2), i(-2), i(0), t("\xFD"), i(0), db::Value(1e10)},
        {i(9), i(2), i(-32767), i(45000), t("a"), null, db::Value(2.0)},
    };
    tabs[0].rows = edge;
    // EDGE2 holds the same rows in reverse, so every join must pair rows that are stored in
    // different places.
    tabs[1] = tabs[0];
    tabs[1].name = "EDGE2";
    std::reverse(tabs[1].rows.begin(), tabs[1].rows.end());
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    for (const Tab& tab : tabs) {
        writeParadox(dir, tab);
        writeSqlite(lite, tab);
    }
    // Literals lie beyond the Long range (10000000000, ±2147483648) and the Short range (±40000),
    // and fractions meet integer columns. For example, L = 2.0 must pick rows 6 and 9, where L is
    // 2, while L = 2.5 picks none.
    const std::vector<Stmt> filters = {
        {"L = 2147483647", {}, {}},
        {"L > -2147483647", {}, {}},
        {"L >= 0", {}, {}},
        {"L < 0", {}, {}},
        {"L <> -1", {}, {}},
        {"-1 < L", {}, {}},
        {"2 = L", {}, {}},
        {"L = 2.0", {}, {}},
        {"L = 2.5", {}, {}},
        {"L < 2.5", {}, {}},
        {"L > -2.5", {}, {}},
        {"L < 10000000000", {}, {}},
        {"L > -10000000000", {}, {}},
        {"L >= -2147483648", {}, {}},
        {"L <= 2147483648", {}, {}},
        {"S = 32767", {}, {}},
        {"S > -32767", {}, {}},
        {"S < 40000", {}, {}},
        {"S >= -40000", {}, {}},
        {"S = -1", {}, {}},
        {"S <> 0", {}, {}},
        {"M = 2", {}, {}},
        {"M = 0", {}, {}},
        {"M > -1", {}, {}},
        {"D < :d1", {{"d1", 0}}, {}},
        {"D = :d1", {{"d1", -693594}}, {}},
        {"D > :d1", {{"d1", -693600}}, {}},
        {"D <= :d1", {{"d1", -18000}}, {}},
        {"D <> :d1", {{"d1", 45000}}, {}},
        {"T = 'ab'", {}, {}},
        {"T = 'ab '", {}, {}},
        {"T > 'a'", {}, {}},
        {"T < 'B'", {}, {}},
        {"T >= 'AB'", {}, {}},
        {"T <> 'a'", {}, {}},
        {"T > ''", {}, {}},
        {"T = 'abc'", {}, {}},
        {"T < 'abcdefgh'", {}, {}},
        {"T > '\xC7'", {}, {}},
        {"'b' > T", {}, {}},
        {"T IS NULL", {}, {}},
    };
    std::vector<Stmt> statements;
    // Every filter runs as SELECT N, T FROM EDGE WHERE filter, with its date parameters carried
    // along.
    for (const Stmt& f : filters)
        statements.push_back({"SELECT N, T FROM EDGE WHERE " + f.text, f.dates, {}});
    for (const char* key : {"L", "S", "D", "T", "B", "M", "T, S", "D, T, L"})
        statements.push_back(
            {std::string("SELECT ") + key + ", COUNT(*), SUM(N) FROM EDGE GROUP BY " + key,
             {},
             {}});
    // The joins pair Long with Short and Money across the two tables, and dates and texts with
    // themselves.
    for (const char* join : {"a.L = b.S", "a.S = b.L", "a.L = b.M", "a.D = b.D", "a.T = b.T",
                             "a.L = b.L AND a.T = b.T", "a.M = b.L"})
        statements.push_back(
            {std::string("SELECT a.N, b.N FROM EDGE a, EDGE2 b WHERE ") + join, {}, {}});
    statements.push_back(
        {"SELECT a.T, b.D, SUM(a.N) FROM EDGE a, EDGE2 b WHERE a.L = b.S AND b.L >= -2 GROUP BY "
         "a.T, b.D",
         {},
         {}});
    for (const Stmt& s : statements) {
        std::string ourError, liteError;
        const Rows ours = runOurs(dir, s, ourError);
        const bool grouped = s.text.find("GROUP BY") != std::string::npos;
        Stmt ordered = s;
        // Only SQLite gets an ORDER BY, copied from the GROUP BY list. The offset 9 skips "GROUP
        // BY ", so "GROUP BY T, S" yields " ORDER BY T, S". Our side must produce that order
        // without being asked.
        if (grouped) ordered.text += " ORDER BY " + s.text.substr(s.text.find("GROUP BY") + 9);
        Rows theirs = runSqlite(lite, ordered, liteError);
        ASSERT_TRUE(liteError.empty()) << s.text << "\n" << liteError;
        ASSERT_TRUE(ourError.empty()) << s.text << "\n" << ourError;
        // Grouped results are compared in the exact order returned.
        if (grouped) {
            EXPECT_EQ(ours, theirs)
                << s.text << "\nours:" << show(ours) << "\nsqlite:" << show(theirs);
            continue;
        }
        // Ungrouped results are compared after sorting, since no order was asked for.
        Rows sortedOurs = ours;
        std::sort(sortedOurs.begin(), sortedOurs.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(sortedOurs, theirs)
            << s.text << "\nours:" << show(sortedOurs) << "\nsqlite:" << show(theirs);
    }
}

}  // namespace
