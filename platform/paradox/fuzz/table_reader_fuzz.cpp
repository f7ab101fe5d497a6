// libFuzzer target: any bytes as a table family (data, memo, primary and secondary index files;
// see family_input.h) are read, checked, then written by a short program of appends, updates,
// removes, transactions, rollbacks, packs and reopens, and read and checked again: an Error or
// a table, never a crash, a hang or unbounded memory. Built with COURSETOOLS_FUZZ=ON (Clang);
// paradox_fuzz_seeds makes the seeds.
#include <paradox/secondary_index.h>
#include <paradox/table.h>
#include <paradox/validate.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "family_input.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

bool isBlob(FieldType t) {
    return t == FieldType::Memo || t == FieldType::Blob || t == FieldType::FmtMemo ||
           t == FieldType::OLE || t == FieldType::Graphic;
}

class Program {
public:
    Program(const std::vector<uint8_t>& p) : p_(p) {}
    bool more() const { return at_ < p_.size(); }
    uint8_t byte() { return at_ < p_.size() ? p_[at_++] : 0; }
    unsigned word() { return unsigned(byte()) << 8 | byte(); }

private:
    const std::vector<uint8_t>& p_;
    size_t at_ = 0;
};

// Values from 0 to ~12 KB: in the record, suballocated, or runs of their own.
std::string blobValue(Program& prog) {
    const size_t len = prog.word() % 12289;
    std::string s(len, '\0');
    for (size_t i = 0; i < len; ++i) s[i] = char('a' + (i * 7 + len) % 26);
    return s;
}

// A new key for each written record, so that appends mostly succeed.
Value keyValue(FieldType t, int size, int64_t n) {
    switch (t) {
        case FieldType::Alpha:
            return Value(("k" + std::to_string(n)).substr(0, size_t(std::max(size, 1))));
        case FieldType::Short:
            return Value(int(n % 32000));
        case FieldType::Long:
            return Value(int64_t(1000000 + n));
        case FieldType::Number:
        case FieldType::Money:
        case FieldType::BCD:
            return Value(double(n) + 0.25);
        case FieldType::Date:
            return Value(Date{int32_t(730000 + n)});
        case FieldType::Time:
            return Value(Time{int32_t(n * 1000 % 86400000)});
        case FieldType::Timestamp:
            return Value(Timestamp{6.3e13 + double(n) * 1000});
        case FieldType::Logical:
            return Value(n % 2 == 0);
        default:
            return Value();
    }
}

void readEverything(Table& t) {
    t.scan([](uint32_t, const Record&) {});
    for (int f = 0; f < int(t.fields().size()) && t.recordCount() > 0; ++f) (void)t.readField(0, f);
}

void runWrites(const fs::path& db, Program& prog) {
    std::unique_ptr<Table> t;
    try {
        t = Table::open(db, OpenMode::ReadWrite);
    } catch (const Error&) {
        return;
    }
    int64_t serial = 0;
    for (int step = 0; prog.more() && step < 24; ++step) {
        const uint8_t op = prog.byte();
        try {
            const uint32_t n = t->recordCount();
            switch (op % 10) {
                case 0:
                case 1: {
                    Record r = n ? t->read(prog.word() % n) : Record(t->fields().size());
                    for (size_t f = 0; f < r.size(); ++f) {
                        const auto& fd = t->fields()[f];
                        if (int(f) < t->keyFieldCount())
                            r[f] = keyValue(fd.type, fd.size, 7919 * ++serial + op);
                        else if (fd.type == FieldType::AutoInc)
                            r[f] = Value();
                        else if (isBlob(fd.type))
                            r[f] = Value(blobValue(prog));
                    }
                    t->append(r);
                    break;
                }
                case 2:
                    if (n) {
                        const uint32_t o = prog.word() % n;
                        Record r = t->read(o);
                        for (size_t f = 0; f < r.size(); ++f)
                            if (isBlob(t->fields()[f].type)) r[f] = Value(blobValue(prog));
                        t->update(o, r);
                    }
                    break;
                case 3:
                    if (n) t->remove(prog.word() % n);
                    break;
                case 4:
                    if (!t->inTransaction()) t->beginTransaction();
                    break;
                case 5:
                    if (t->inTransaction()) t->commit();
                    break;
                case 6:
                    t->rollback();
                    break;
                case 7:
                    if (!t->inTransaction()) op & 0x80 ? t->empty() : t->pack();
                    break;
                case 8:
                    t.reset();  // an open transaction is dropped with the table
                    t = Table::open(db, OpenMode::ReadWrite);
                    break;
                case 9:
                    if (n) (void)t->read(prog.word() % n);
                    break;
            }
        } catch (const Error&) {
        }
        if (!t) return;
    }
    try {
        if (t->inTransaction()) t->commit();
    } catch (const Error&) {
    }
}

void check(const fs::path& db) {
    try {
        auto t = Table::open(db);
        readEverything(*t);
        (void)validateSecondaryIndexes(*t);
    } catch (const Error&) {
    }
    (void)validateTable(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("paradox-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    const fuzz::FamilyInput in = fuzz::unpack(data, size);
    for (const auto& [ext, bytes] : in.files)
        std::ofstream(dir / ("FUZZ." + ext), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const fs::path db = dir / "FUZZ.DB";
    if (!fs::exists(db)) return 0;
    check(db);
    if (!in.program.empty()) {
        Program prog(in.program);
        runWrites(db, prog);
        check(db);
    }
    return 0;
}
