#include <coursedb/bind.h>

#include "db/dataset.h"

namespace coursedb {

paradox::FieldDesc physicalField(const Field& f) {
    using P = paradox::FieldType;
    P t = P::Alpha;
    int size = 0;
    switch (f.type) {
    case FieldType::AutoInc: t = P::AutoInc; break;
    case FieldType::Integer: t = P::Long; break;
    case FieldType::Smallint: t = P::Short; break;
    case FieldType::Float: t = P::Number; break;
    case FieldType::Date: t = P::Date; break;
    case FieldType::DateTime: t = P::Timestamp; break;
    case FieldType::Boolean: t = P::Logical; break;
    case FieldType::String: t = P::Alpha; size = f.size; break;
    case FieldType::Memo: t = P::Memo; size = f.size; break;
    case FieldType::Blob: t = P::Blob; size = f.size; break;
    }
    return {f.name, t, size};
}

std::vector<paradox::FieldDesc> physicalFields(TableId id) {
    std::vector<paradox::FieldDesc> out;
    for (const Field& f : storedLayout(id)) out.push_back(physicalField(f));
    return out;
}

db::DataType dataType(FieldType type) {
    switch (type) {
    case FieldType::AutoInc: return db::ftAutoInc;
    case FieldType::Integer: return db::ftInteger;
    case FieldType::Smallint: return db::ftSmallint;
    case FieldType::Float: return db::ftFloat;
    case FieldType::Date: return db::ftDate;
    case FieldType::DateTime: return db::ftDateTime;
    case FieldType::Boolean: return db::ftBoolean;
    case FieldType::String: return db::ftString;
    case FieldType::Memo: return db::ftMemo;
    case FieldType::Blob: return db::ftBlob;
    }
    return db::ftUnknown;
}

void declareFields(db::Dataset& dataset, const Layout& layout) {
    for (const Field& f : layout)
        dataset.addField(f.name, dataType(f.type), f.size, f.type == FieldType::AutoInc);
}

}  // namespace coursedb
