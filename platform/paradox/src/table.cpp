// Stub while the reader and writer are built.
#include <paradox/hooks.h>

namespace paradox {

struct Table::Impl {
    std::filesystem::path path;
    OpenMode mode = OpenMode::ReadOnly;
    std::vector<FieldDesc> fields;
    std::vector<IndexInfo> indexes;
};

[[noreturn]] static void notYet() { throw Error(ErrorKind::Unsupported, "Paradox tables are not available yet"); }

const char* fieldTypeName(FieldType) { return ""; }
int32_t dateFromYmd(int, int, int) { return 0; }
void ymdFromDate(int32_t, int&, int&, int&) {}
int compareValues(FieldType, const Value&, const Value&) { return 0; }

Table::Table(std::unique_ptr<Impl> d) : d_(std::move(d)) {}
Table::~Table() = default;
std::unique_ptr<Table> Table::open(const std::filesystem::path&, OpenMode, const PasswordProvider*) { notYet(); }
void Table::create(const std::filesystem::path&, std::vector<FieldDesc>, int, CreateOptions) { notYet(); }
void Table::createIndex(const std::filesystem::path&, const IndexInfo&) { notYet(); }
const std::filesystem::path& Table::path() const { return d_->path; }
OpenMode Table::mode() const { return d_->mode; }
const std::vector<FieldDesc>& Table::fields() const { return d_->fields; }
int Table::fieldIndex(std::string_view) const { return -1; }
int Table::keyFieldCount() const { return 0; }
uint32_t Table::recordCount() const { return 0; }
int Table::codePage() const { return 0; }
std::string Table::sortOrderName() const { return {}; }
bool Table::isEncrypted() const { return false; }
bool Table::checkPassword(std::string_view) const { return false; }
int Table::level() const { return 0; }
int Table::fileVersionByte() const { return 0; }
int Table::blockSizeBytes() const { return 0; }
int64_t Table::nextAutoInc() const { return 1; }
const std::vector<IndexInfo>& Table::secondaryIndexes() const { return d_->indexes; }
Record Table::read(uint32_t) { notYet(); }
void Table::scan(const std::function<void(uint32_t, const Record&)>&) { notYet(); }
uint32_t Table::append(Record&) { notYet(); }
uint32_t Table::update(uint32_t, const Record&) { notYet(); }
void Table::remove(uint32_t) { notYet(); }
std::optional<uint32_t> Table::findKey(const Record&) { notYet(); }
RecordLocation Table::location(uint32_t) { notYet(); }
void Table::empty() { notYet(); }
void Table::pack() { notYet(); }
uint64_t Table::generation() const { return 0; }
bool Table::changedOnDisk() const { return false; }
void Table::reload() {}

void addTableExtension(std::shared_ptr<TableExtension>) {}
void removeTableExtension(const std::shared_ptr<TableExtension>&) {}

}  // namespace paradox
