// Orders all persons alphabetically by their sort keys and stores each person's rank. The order
// is that of inserting the records one at a time, in record order, into a table of record
// numbers divided into 27 buckets by the first byte of the key (A to Z, then everything else),
// where a binary search on the keys finds each record's place inside its bucket.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/screen/console.h"
#include "index/index_tables.h"
#include "index/sort_key.h"
#include "olddb/name_text_file.h"

namespace kjconv {

// The bucket of a sort key: 1 to 26 for a first byte A to Z, 27 for any other. The order takes
// the buckets in turn, so bucket 27 comes after Z although digits compare lower than letters.
int keyBucket(std::string_view key);

// The records 1 to count in the order of their buckets and then of their keys as unsigned
// bytes; records of equal keys in no particular order.
std::vector<int16_t> recordsByKey(const SortKeys& keys);

// Positions 1 to count of the result hold the record numbers 1 to count in index order
// (position 0 is unused). Prints the progress line and leaves the cursor right after it.
std::vector<int16_t> orderRecords(const SortKeys& keys, Console& console);

// Orders the records 1 to count and returns each record's position in that order, its index
// rank, by record number (entry 0 is unused).
std::vector<int16_t> rankRecords(const IndexTables& tables, const NameTextFile& names, int count,
                                 Console& console);

}  // namespace kjconv
