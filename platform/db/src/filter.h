#pragma once
// Filter expressions: FIELD op literal joined by AND / OR / NOT and parentheses.
// Text literals in single quotes (a quote inside doubled); "text*" compared with = is a prefix
// match, letter case significant; quoted dates are read with the locale's short date format.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/dataset.h"

namespace db {

struct FilterNode;

class Filter {
public:
    // Throws DatabaseError (unknown field, bad syntax, a date the locale cannot read).
    static std::unique_ptr<Filter> parse(const std::string& text,
                                         const std::vector<FieldDef>& stored, const Dataset& ds);
    static std::unique_ptr<Filter> fromConditions(const std::vector<FilterCondition>& conditions,
                                                  const std::vector<FieldDef>& stored,
                                                  const Dataset& ds);
    ~Filter();
    bool matches(const Record& r) const;

private:
    std::unique_ptr<FilterNode> root_;
};

// Compares values of one stored type (null before everything; text byte-wise).
int compareValues(const Value& a, const Value& b, DataType type, bool caseSensitive = true);

}  // namespace db
