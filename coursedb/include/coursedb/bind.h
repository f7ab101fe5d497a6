// The layouts turned into what the layers below take: Paradox field descriptions for the
// stored tables, and field declarations of a dataset.
#pragma once

#include <vector>

#include "coursedb/schema.h"
#include "db/field.h"
#include "paradox/table.h"

namespace db {
class Dataset;
}

namespace coursedb {

// Stored type of a declared type: AutoInc '+', Integer 'I', Smallint 'S', Float 'N', Date 'D',
// DateTime '@', Boolean 'L', String 'A' (declared width), Memo 'M', Blob 'B'.
paradox::FieldDesc physicalField(const Field& field);
std::vector<paradox::FieldDesc> physicalFields(TableId id);

db::DataType dataType(FieldType type);
// Declares the layout's fields on a closed dataset, in layout order; AutoInc fields read-only.
void declareFields(db::Dataset& dataset, const Layout& layout);

}  // namespace coursedb
