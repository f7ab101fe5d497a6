#pragma once
// Kinds of field types: declared and stored types of one kind bind to each other.
#include "db/field.h"

namespace db {

enum class Kind { Text, Whole, Float, Date, Time, Boolean, Memo, Other };

inline Kind kindOf(DataType t) {
    switch (t) {
        case ftString:
            return Kind::Text;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            return Kind::Whole;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            return Kind::Float;
        case ftDate:
        case ftDateTime:
            return Kind::Date;
        case ftTime:
            return Kind::Time;
        case ftBoolean:
            return Kind::Boolean;
        case ftMemo:
        case ftBlob:
        case ftFmtMemo:
        case ftGraphic:
        case ftParadoxOle:
        case ftBytes:
        case ftVarBytes:
            return Kind::Memo;
        default:
            return Kind::Other;
    }
}

// The type's name in the framework's error texts; it spells the 16-bit type "SmallInt", while
// dataTypeName keeps the enumerator's spelling that listings already use.
inline const char* frameworkTypeName(DataType t) {
    return t == ftSmallint ? "SmallInt" : dataTypeName(t);
}

}  // namespace db
