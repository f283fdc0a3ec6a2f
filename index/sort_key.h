// The key by which persons are ordered: surname, given names, third name and the text after
// the "+" of the split name, in capitals, followed by the year key in decimal digits.
#pragma once

#include <string>

#include "index/index_tables.h"
#include "olddb/name_text_file.h"

namespace kjconv {

// The key of record r, built afresh from the index tables and the name text file; empty
// surnames and given names count as "ZZZ".
std::string personSortKey(const IndexTables& tables, const NameTextFile& names, int record);

}  // namespace kjconv
