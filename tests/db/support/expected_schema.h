#pragma once
// The schema a current file must have, written out column by column from the
// table descriptions (independent of the migration texts).
#include <map>
#include <string>
#include <vector>

#include "db/support/sqlite_inspect.h"

namespace ventalora::db::testing {

std::map<std::string, std::vector<ColumnInfo>> expected_schema();

}  // namespace ventalora::db::testing
