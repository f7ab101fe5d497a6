// Secondary indexes kept in step with table writes, read in index order, created for our tables.
#include <gtest/gtest.h>
#include <paradox/hooks.h>
#include <paradox/secondary_index.h>
#include <paradox/table.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>

#include "secondary_index_file.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

// Sample tables come from PARADOX_SAMPLES_DIR's paradoxdriver-db folder.
fs::path samples() { return fs::path(PARADOX_SAMPLES_DIR) / "paradoxdriver-db"; }

// Each Dir gets a unique temporary directory named from the process id and a function-local
// counter. The destructor removes it with its contents.
struct Dir {
    fs::path path;
    Dir() {
        static int n = 0;
        path = fs::temp_directory_path() /
               ("pxtab-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(path);
    }
    ~Dir() { fs::remove_all(path); }
    // Copies every file of a sample family (same stem).
    fs::path family(const std::string& stem) const {
        // Every sample whose stem matches is copied, whatever its extension, and made
        // owner-read-write. The returned path always uses the upper-case .DB extension.
        for (const auto& e : fs::directory_iterator(samples()))
            if (e.path().stem() == stem) {
                fs::copy_file(e.path(), path / e.path().filename());
                fs::permissions(path / e.path().filename(),
                                fs::perms::owner_read | fs::perms::owner_write);
            }
        return path / (stem + ".DB");
    }
};

// bytesOf reads the whole file in binary into one string.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// xRecords swaps the table's extension for the index's X and Y extensions and reads every index
// record read-only.
std::vector<std::string> xRecords(const fs::path& db, const std::string& xExt,
                                  const std::string& yExt) {
    fs::path x = db, y = db;
    x.replace_extension(xExt);
    y.replace_extension(yExt);
    return detail::IndexFile::open(x, y, false)->records();
}

// kNone is the empty problem list a validator returns when it finds nothing wrong.
const std::vector<std::string> kNone;

// The trainee-detail layout: key, link to the trainee, surname, name.
fs::path makeCourseTable(const fs::path& dir, int blockKB = 1) {
    // Field 0 (ULAS, AutoInc) is the table's only key field, since 1 is passed as the key count.
    // blockKB sets the block size and defaults to 1 KB.
    fs::path db = dir / "KURSIYERNOT.DB";
    CreateOptions opt;
    opt.blockSizeKB = blockKB;
    Table::create(db,
                  {{"ULAS", FieldType::AutoInc, 0},
                   {"ULASKURSIYER", FieldType::Long, 0},
                   {"SOY", FieldType::Alpha, 25},
                   {"AD", FieldType::Alpha, 25},
                   {"TARIH", FieldType::Date, 0}},
                  1, opt);
    return db;
}

}  // namespace

// Delete records of the engine's tables and append them again through our writer: the index
// files come back equal to the engine's, record for record.
TEST(IndexTableSample, DeleteAndReappendRestoresTheEngineIndex) {
    if (!fs::exists(samples())) GTEST_SKIP() << "sample tables not found at " << samples();
    struct Case {
        const char* stem;
        const char* x;
        const char* y;
        IndexInfo info;
    };
    // CUSTOMER carries an unnamed case-sensitive index on field 5. AREACODES carries one named
    // "ste" on field 1 that ignores case. The open must report exactly these.
    const Case cases[] = {
        {"CUSTOMER", ".X06", ".Y06", {"", {5}, true, true}},
        {"AREACODES", ".XG0", ".YG0", {"ste", {1}, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        Dir dir;
        fs::path db = dir.family(c.stem);
        // The engine's index records are read before any write, for the comparison at the end.
        auto original = xRecords(db, c.x, c.y);
        {
            auto t = Table::open(db, OpenMode::ReadWrite);
            ASSERT_EQ(t->secondaryIndexes().size(), 1u);
            const auto& got = t->secondaryIndexes()[0];
            EXPECT_EQ(got.name, c.info.name);
            EXPECT_EQ(got.fieldNumbers, c.info.fieldNumbers);
            EXPECT_EQ(got.caseSensitive, c.info.caseSensitive);
            EXPECT_EQ(validateSecondaryIndexes(*t), kNone);
            std::vector<Record> taken;
            // Walking down from the last record means a removal never affects the ordinals still
            // to be visited. o % 3 == 1 takes records 1, 4, 7, ...
            for (uint32_t o = t->recordCount(); o-- > 0;)
                if (o % 3 == 1) {
                    taken.push_back(t->read(o));
                    t->remove(o);
                    ASSERT_EQ(validateSecondaryIndexes(*t), kNone);
                }
            // rec is taken by value because append may rewrite it. want keeps the values as they
            // were read.
            for (auto rec : taken) {
                Record want = rec;
                uint32_t o = t->append(rec);
                // findKey looks up the record by the number append just gave it, falling back to
                // the ordinal append returned. update then writes the original values back, old
                // key included.
                if (rec != want)
                    t->update(t->findKey(Record{rec[0]}).value_or(o),
                              want);  // AutoInc took a new number
                ASSERT_EQ(validateSecondaryIndexes(*t), kNone);
            }
        }
        // Same records in the same order; the block hints follow where our writer placed the
        // records in the .DB (checked against the data by the validator above).
        auto now = xRecords(db, c.x, c.y);
        // Counts must match, and each record must match once its last two bytes, the block hint,
        // are dropped.
        ASSERT_EQ(now.size(), original.size());
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ(now[i].substr(0, now[i].size() - 2),
                      original[i].substr(0, original[i].size() - 2))
                << i;
    }
}

// Random appends, updates and deletes on our own table with a single and a composite index;
// the validator (structure + equality with a rebuild from the data) runs after every step.
TEST(IndexTableRandom, EveryStepEqualsARebuild) {
    Dir dir;
    fs::path db = makeCourseTable(dir.path);
    // One index is on a single integer field and the other is composite over two text fields.
    Table::createIndex(db, {"IULASKURSIYER", {1}, true, true});
    // Case-sensitive: under "ascii" only ASCII letters fold, and these names are Turkish.
    Table::createIndex(db, {"ISOY_AD", {2, 3}, true, true});
    auto t = Table::open(db, OpenMode::ReadWrite);
    ASSERT_EQ(t->secondaryIndexes().size(), 2u);
    // The empty name becomes a null surname in randomRecord, and "A B" brings in a space.
    const char* names[] = {"YILMAZ",
                           "Y\xdd"
                           "LMAZ",
                           "\xc7"
                           "EL\xdd"
                           "K",
                           "\xc7"
                           "elik",
                           "KAYA",
                           "kaya",
                           "\xd6Z",
                           "",
                           "A B"};
    std::mt19937 rng(5);
    auto randomRecord = [&]() {
        // About one record in seven gets a null link, so the integer index holds nulls too.
        Record r{Value(), Value(int64_t(rng() % 30)), Value(std::string(names[rng() % 9])),
                 Value(std::string(names[rng() % 9])), Value(Date{730000 + int32_t(rng() % 100)})};
        if (rng() % 7 == 0) r[1] = Value::null();
        if (r[2].asString().empty()) r[2] = Value::null();
        return r;
    };
    for (int step = 0; step < 400; ++step) {
        int op = int(rng() % 10);
        // Ops 0-4 append (as does any op on an empty table), ops 5-7 update, and ops 8-9 remove a
        // random record.
        if (op < 5 || t->recordCount() == 0) {
            Record r = randomRecord();
            t->append(r);
        } else if (op < 8) {
            uint32_t o = uint32_t(rng() % t->recordCount());
            Record r = t->read(o), n = randomRecord();
            // Copying r[0] keeps the key, so update changes only the non-key fields.
            n[0] = r[0];
            t->update(o, n);
        } else {
            t->remove(uint32_t(rng() % t->recordCount()));
        }
        ASSERT_EQ(validateSecondaryIndexes(*t), kNone) << "step " << step;
    }
    // Packing the table must also leave every index equal to a rebuild.
    t->pack();
    EXPECT_EQ(validateSecondaryIndexes(*t), kNone);
}

TEST(IndexTableScan, WalksIndexOrderAndKeyRanges) {
    Dir dir;
    fs::path db = makeCourseTable(dir.path);
    Table::createIndex(db, {"IULASKURSIYER", {1}, true, true});
    Table::createIndex(db, {"ISOY_AD", {2, 3}, false, true});
    auto t = Table::open(db, OpenMode::ReadWrite);
    // Link 7 is on the first, third and fifth rows, so its expected keys 1, 3, 5 are the AutoInc
    // numbers those appends receive.
    const std::vector<std::tuple<int, const char*, const char*>> rows = {{7, "KAYA", "Ali"},
                                                                         {3, "ARSLAN", "Veli"},
                                                                         {7, "arslan", "Can"},
                                                                         {9, "KAYA", "Ayse"},
                                                                         {7, "DEMIR", "Ece"}};
    for (auto [link, soy, ad] : rows) {
        Record r{Value(), Value(int64_t(link)), Value(soy), Value(ad), Value::null()};
        t->append(r);
    }
    std::vector<int64_t> keys;
    // The lower-case name still finds IULASKURSIYER. The two records are the low and high bound,
    // both 7, so only rows with link 7 come back.
    scanByIndex(
        *t, "iulaskursiyer", [&](uint32_t, const Record& r) { keys.push_back(r[0].asInt()); },
        Record{Value(int64_t(7))}, Record{Value(int64_t(7))});
    EXPECT_EQ(keys, (std::vector<int64_t>{1, 3, 5}));  // trainee 7's rows, in key order
    std::vector<std::string> names;
    // ISOY_AD ignores case, so "arslan" and "ARSLAN" tie on the surname and AD decides between
    // them: Can before Veli.
    scanByIndex(*t, "ISOY_AD", [&](uint32_t, const Record& r) {
        names.push_back(r[2].asString() + "/" + r[3].asString());
    });
    EXPECT_EQ(names, (std::vector<std::string>{"arslan/Can", "ARSLAN/Veli", "DEMIR/Ece", "KAYA/Ali",
                                               "KAYA/Ayse"}));
    // A name that matches no index throws.
    EXPECT_THROW(scanByIndex(*t, "IAdi", [](uint32_t, const Record&) {}), Error);
}

TEST(IndexTableScan, SampleCityIndexOrder) {
    if (!fs::exists(samples())) GTEST_SKIP() << "sample tables not found at " << samples();
    auto t = Table::open(samples() / "CUSTOMER.DB");
    std::vector<std::string> cities;
    // Field 5 is the one CUSTOMER's City index covers.
    scanByIndex(*t, "City", [&](uint32_t, const Record& r) { cities.push_back(r[5].asString()); });
    ASSERT_EQ(cities.size(), 20u);
    EXPECT_TRUE(std::is_sorted(cities.begin(), cities.end()));
    EXPECT_EQ(cities.front(), "Aptos");
    std::vector<int64_t> los;
    // Equal low and high bounds select only the Los Gatos customers, returned in key order.
    scanByIndex(
        *t, "City", [&](uint32_t, const Record& r) { los.push_back(r[0].asInt()); },
        Record{Value("Los Gatos")}, Record{Value("Los Gatos")});
    EXPECT_EQ(los, (std::vector<int64_t>{2, 7, 9, 15, 16, 17}));
}

TEST(IndexTableCreate, NamedIndexesOfTheCourseTables) {
    Dir dir;
    // This table uses 4 KB blocks instead of the default 1 KB.
    fs::path db = makeCourseTable(dir.path, 4);
    Table::createIndex(db, {"IULASKURSIYER", {1}, true, true});
    Table::createIndex(db, {"ISOY_AD", {2, 3}, false, true});
    // The unnamed index on field 4 gets .X05 and .Y05, just as CUSTOMER's unnamed index on field 5
    // lives in .X06. The named indexes take .XGn and .YGn files.
    Table::createIndex(db, {"", {4}, true, true});
    EXPECT_TRUE(fs::exists(dir.path / "KURSIYERNOT.XG0") &&
                fs::exists(dir.path / "KURSIYERNOT.YG0"));
    EXPECT_TRUE(fs::exists(dir.path / "KURSIYERNOT.XG1"));
    EXPECT_TRUE(fs::exists(dir.path / "KURSIYERNOT.X05") &&
                fs::exists(dir.path / "KURSIYERNOT.Y05"));
    auto t = Table::open(db);
    const auto& idx = t->secondaryIndexes();
    ASSERT_EQ(idx.size(), 3u);
    std::map<std::string, std::vector<int>> byName;
    for (const auto& i : idx) byName[i.name] = i.fieldNumbers;
    EXPECT_EQ(byName["IULASKURSIYER"], std::vector<int>{1});
    EXPECT_EQ(byName["ISOY_AD"], (std::vector<int>{2, 3}));
    EXPECT_EQ(byName[""], std::vector<int>{4});
    // A second index under an existing name throws even when it covers other fields.
    EXPECT_THROW(Table::createIndex(db, {"ISOY_AD", {2}, true, true}), Error);
    // Unkeyed tables cannot carry secondary indexes.
    fs::path flat = dir.path / "FLAT.DB";
    // A key field count of 0 makes the table unkeyed.
    Table::create(flat, {{"A", FieldType::Long, 0}}, 0);
    EXPECT_THROW(Table::createIndex(flat, {"IA", {0}, true, true}), Error);
}

// Tables of the older levels get indexes in their own header layout (field list at 0x58 before
// level 4, a 79-byte name area before level 7), which a new open reads and keeps in step.
TEST(IndexTableCreate, OlderLevelsGetIndexesInTheirOwnLayout) {
    const fs::path root = PARADOX_SAMPLES_DIR;
    if (!fs::exists(root)) GTEST_SKIP() << "sample tables not found at " << root;
    struct Case {
        const char* folder;
        const char* stem;
        IndexInfo index;
        int level;
    };
    // The cases cover levels 3, 4 and 5, so both the layout before level 4 and the one before
    // level 7 are built.
    const Case cases[] = {
        {"paradoxdriver-fields", "long", {"ILONG", {1}, true, true}, 5},
        {"paradoxdriver-fields", "memo", {"", {0}, true, true}, 5},
        {"rparadox", "country", {"IAREA", {3}, true, true}, 4},
        {"paradoxdriver-mtdemo", "CUSTOMER", {"ILAST", {1}, true, true}, 3},
        {"paradoxdriver-mtdemo", "RENTAL", {"", {2}, true, true}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        Dir dir;
        fs::path db;
        // Files are matched by stem whatever the case of their extension. The one whose
        // lower-cased extension is .db becomes the table path.
        for (const auto& e : fs::directory_iterator(root / c.folder))
            if (e.path().stem() == c.stem) {
                fs::copy_file(e.path(), dir.path / e.path().filename());
                fs::permissions(dir.path / e.path().filename(),
                                fs::perms::owner_read | fs::perms::owner_write);
                std::string ext = e.path().extension().string();
                std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
                if (ext == ".db") db = dir.path / e.path().filename();
            }
        ASSERT_FALSE(db.empty());
        // The record count is taken before the index exists, to compare with the new index file's
        // size below.
        const uint32_t records = Table::open(db)->recordCount();
        ASSERT_EQ(Table::open(db)->level(), c.level);
        Table::createIndex(db, c.index);

        auto t = Table::open(db, OpenMode::ReadWrite);
        ASSERT_EQ(t->secondaryIndexes().size(), 1u);
        EXPECT_EQ(t->secondaryIndexes()[0].fieldNumbers, c.index.fieldNumbers);
        EXPECT_EQ(validateSecondaryIndexes(*t), kNone);
        // The index file's own header: the table's version, and the key field's type code
        // where that level keeps its field list.
        fs::path x;
        for (const auto& e : fs::directory_iterator(dir.path)) {
            std::string ext = e.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            // rfind(".x", 0) == 0 is a prefix test, so the single X file is found whether its
            // extension is upper or lower case.
            if (ext.rfind(".x", 0) == 0) x = e.path();
        }
        ASSERT_FALSE(x.empty());
        const std::string dbHead = bytesOf(db), xHead = bytesOf(x);
        EXPECT_EQ(xHead.at(0x39), dbHead.at(0x39));
        // The field list sits at 0x78 from level 4 when byte 0x39 is at least 5, otherwise at
        // 0x58. The .DB keeps two bytes per field there, while the X header starts with the key
        // field's byte. For example, key 3 in the 0x58 layout reads .DB byte 0x5E.
        const size_t dbFields = c.level >= 4 && dbHead.at(0x39) >= 5 ? 0x78 : 0x58;
        const int key = c.index.fieldNumbers.front();
        EXPECT_EQ(xHead.at(dbFields), dbHead.at(dbFields + 2 * size_t(key)));
        fs::path y = x;
        // The Y extension reuses the X one's suffix with Y in the same case, so .XG0 gives .YG0
        // and .x01 gives .y01.
        y.replace_extension(std::string(".") + (x.extension().string()[1] == 'X' ? "Y" : "y") +
                            x.extension().string().substr(2));
        EXPECT_EQ(detail::IndexFile::open(x, y, false)->records().size(), records);

        // A write keeps the new index in step.
        Record r = t->read(0);
        // Alpha key fields become "ZZ" and Long or Number key fields become 987654. Key fields of
        // any other type keep the values read from record 0.
        for (int f = 0; f < t->keyFieldCount(); ++f) {
            const FieldType type = t->fields()[size_t(f)].type;
            if (type == FieldType::Alpha) r[size_t(f)] = Value("ZZ");
            if (type == FieldType::Long || type == FieldType::Number)
                r[size_t(f)] = Value(int64_t(987654));
        }
        t->append(r);
        EXPECT_EQ(validateSecondaryIndexes(*t), kNone);
        // The index must now hold one record more than the count taken before it was created.
        EXPECT_EQ(detail::IndexFile::open(x, y, false)->records().size(), records + 1);
    }
}

// A table open for writing while an index is created beside it does not write on with the new
// index left behind: the write is refused, and a new open keeps every index in step.
TEST(IndexTableCreate, WriterOpenBeforeAnIndexIsCreatedIsRefusedUntilOpenedAgain) {
    Dir dir;
    fs::path db = makeCourseTable(dir.path);
    // The writer opens the table before any index exists.
    auto writer = Table::open(db, OpenMode::ReadWrite);
    Record ali{Value(), Value(7), Value("ARSLAN"), Value("ALI"), Value()};
    Record ayse{Value(), Value(8), Value("BALCI"), Value("AYSE"), Value()};
    writer->append(ali);
    // The index is created while the writer still has the table open. The writer's next append
    // must then throw IndexOutOfDate rather than write without the new index.
    Table::createIndex(db, {"IULASKURSIYER", {1}, true, true});
    try {
        writer->append(ayse);
        ADD_FAILURE() << "written past the new index";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::IndexOutOfDate) << e.what();
    }
    // After the writer closes, a new open sees the index, the append succeeds, and both records
    // validate.
    writer.reset();
    auto again = Table::open(db, OpenMode::ReadWrite);
    again->append(ayse);
    EXPECT_EQ(again->recordCount(), 2u);
    EXPECT_EQ(validateSecondaryIndexes(*again), kNone);
}

// A write that would have to order text under an order we do not implement is refused, and no
// file of the family changes.
TEST(IndexTableRefusal, UnknownSortOrderOrUnestablishedKeyLeavesFilesUntouched) {
    if (!fs::exists(samples())) GTEST_SKIP() << "sample tables not found at " << samples();
    struct Case {
        bool renameOrder;  // make the table's order one we do not implement
        const char* city;
    };
    // Three cases: the table's order renamed to one that is not implemented, with an ordinary
    // city; "APTOS" against the existing "Aptos" under ANSII850; and a city containing a non-ASCII
    // byte.
    for (const Case c : {Case{true, "Aptos"}, Case{false, "APTOS"}, Case{false, "S\xe3o Paulo"}}) {
        SCOPED_TRACE(c.city);
        Dir dir;
        fs::path db = dir.family("CUSTOMER");
        if (c.renameOrder)
            for (const char* f : {"CUSTOMER.DB", "CUSTOMER.X06"}) {
                std::string b = bytesOf(dir.path / f);
                auto p = b.find("ANSII850");
                ASSERT_NE(p, std::string::npos);
                // The order name is overwritten with eight bytes, "swedfin" and a zero, in both
                // the .DB and the .X06 so the two agree. KnownNamesOnly expects no sort order
                // under that name.
                b.replace(p, 8, std::string("swedfin\0", 8));
                std::ofstream(dir.path / f, std::ios::binary).write(b.data(), long(b.size()));
            }
        // Every file of the family is captured before the write, to compare byte for byte
        // afterwards.
        std::map<std::string, std::string> before;
        for (const auto& e : fs::directory_iterator(dir.path))
            before[e.path().filename().string()] = bytesOf(e.path());
        {
            auto t = Table::open(db, OpenMode::ReadWrite);
            // r[5] is the City field, which CUSTOMER.X06 indexes.
            Record r = t->read(0);
            r[5] = Value(c.city);
            try {
                t->append(r);
                ADD_FAILURE() << "write was not refused";
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), ErrorKind::UnsupportedSortOrder) << e.what();
            }
        }
        for (const auto& e : fs::directory_iterator(dir.path))
            EXPECT_EQ(bytesOf(e.path()), before[e.path().filename().string()])
                << e.path().filename();
    }
}

// An unkeyed table's index names records by number ("Tup No", "Tup Offset"): the validator
// reports it as a kind we do not maintain, and writes to the table are refused cleanly.
TEST(IndexUnkeyedTable, ReportedAsNotMaintainedAndWritesRefused) {
    Dir dir;
    const fs::path db = dir.path / "PLAIN.DB";
    // A key field count of 0 makes PLAIN an unkeyed table.
    Table::create(db, {{"AD", FieldType::Alpha, 20}, {"N", FieldType::Long, 0}}, 0);
    {
        auto t = Table::open(db, OpenMode::ReadWrite);
        for (const char* ad : {"KAYA", "DEMIR"}) {
            Record r{Value(ad), Value(1)};
            t->append(r);
        }
    }
    // Table::createIndex refuses unkeyed tables, so the index is made directly with
    // IndexFile::create. The list {0, 1, 2} puts AD, "Tup No" and "Tup Offset" into the index
    // record, in that order.
    detail::TableShape shape;
    shape.fields = {{"AD", FieldType::Alpha, 20},
                    {"Tup No", FieldType::Long, 0},
                    {"Tup Offset", FieldType::Short, 0}};
    shape.blockSizeBytes = 4096;
    shape.sortOrderName = "ascii";
    // dbHeader is filled with the first 0x78 bytes of the PLAIN.DB just written.
    shape.dbHeader.resize(0x78);
    std::ifstream(db, std::ios::binary).read(reinterpret_cast<char*>(shape.dbHeader.data()), 0x78);
    detail::IndexFile::create(dir.path / "PLAIN.X01", dir.path / "PLAIN.Y01", shape, {0, 1, 2}, "",
                              false, true, true);

    // The files are captured after the index exists, so the comparison covers only what the open,
    // the validation and the refused append do.
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(dir.path))
        before[e.path().filename().string()] = bytesOf(e.path());
    auto t = Table::open(db, OpenMode::ReadWrite);
    EXPECT_EQ(t->recordCount(), 2u);
    const auto problems = validateSecondaryIndexes(*t);
    // Exactly one problem must be reported, and it must name PLAIN.X01.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("PLAIN.X01: an index of an unkeyed table"), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[0].find("does not maintain"), std::string::npos) << problems[0];
    Record r{Value("ARSLAN"), Value(3)};
    try {
        t->append(r);
        ADD_FAILURE() << "written";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::IndexOutOfDate) << e.what();
    }
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(bytesOf(e.path()), before[e.path().filename().string()]);
}
