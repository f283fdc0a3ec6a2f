// The key by which persons are ordered: surname, given names, third name and the text after
// the "+" of the split name, in capitals, followed by the year key in decimal digits.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_tables.h"
#include "olddb/name_text_file.h"

namespace kjconv {

// The keys of records 1 to count, one after the other in one byte array: key r is the bytes
// from ends[r - 1] to ends[r]. ends[0] is 0.
struct SortKeys {
  std::pmr::string bytes;
  std::pmr::vector<uint32_t> ends{0};
};

inline int keyCount(const SortKeys& keys) {
  return static_cast<int>(keys.ends.size()) - 1;
}

inline std::string_view sortKey(const SortKeys& keys, int record) {
  const size_t r = static_cast<size_t>(record);
  return std::string_view(keys.bytes).substr(keys.ends[r - 1], keys.ends[r] - keys.ends[r - 1]);
}

// The keys of records 1 to count, built from the index tables and the name text file, each
// name item read once; empty surnames and given names count as "ZZZ". They take their memory
// where the tables have theirs.
SortKeys buildSortKeys(const IndexTables& tables, const NameTextFile& names, int count);

}  // namespace kjconv
