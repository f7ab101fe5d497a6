// The layouts turned into field declarations of a dataset.
#pragma once

#include <vector>

#include "coursedb/schema.h"
#include "db/field.h"

namespace db {
class Dataset;
}

namespace coursedb {

db::DataType dataType(FieldType type);
// Declares the layout's fields on a closed dataset, in layout order; AutoInc fields read-only.
void declareFields(db::Dataset& dataset, const Layout& layout);

}  // namespace coursedb
