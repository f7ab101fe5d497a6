#include <coursedb/bind.h>

#include "db/dataset.h"

namespace coursedb {

db::DataType dataType(FieldType type) {
    switch (type) {
        case FieldType::AutoInc:
            return db::ftAutoInc;
        case FieldType::Integer:
            return db::ftInteger;
        case FieldType::Smallint:
            return db::ftSmallint;
        case FieldType::Float:
            return db::ftFloat;
        case FieldType::Date:
            return db::ftDate;
        case FieldType::DateTime:
            return db::ftDateTime;
        case FieldType::Boolean:
            return db::ftBoolean;
        case FieldType::String:
            return db::ftString;
        case FieldType::Memo:
            return db::ftMemo;
        case FieldType::Blob:
            return db::ftBlob;
    }
    return db::ftUnknown;
}

void declareFields(db::Dataset& dataset, const Layout& layout) {
    for (const Field& f : layout)
        dataset.addField(f.name, dataType(f.type), f.size, f.type == FieldType::AutoInc);
}

}  // namespace coursedb
