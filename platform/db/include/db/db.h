#pragma once
// The dataset layer in one include: configuration, session, datasets, fields, tables, errors.
// The SQL dataset db::Query is declared in sql/query.h, built as target `dbsql` (link it).
#include "db/config.h"
#include "db/dataset.h"
#include "db/datasource.h"
#include "db/error.h"
#include "db/field.h"
#include "db/session.h"
#include "db/table.h"
#include "db/value.h"
