#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"

namespace sql {

// Parses one statement. Throws db::DatabaseError with the engine's syntax texts.
ast::Statement parse(std::string_view text);

// Names of the ":name" parameters in order of first appearance (outside string literals).
std::vector<std::string> parameterNames(std::string_view text);

}  // namespace sql
