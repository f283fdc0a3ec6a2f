// The name references and year key of every record of the new person file, held in memory so
// that sort keys can be built without reading the person file again.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "console/files/files.h"
#include "newdb/held_records.h"

namespace kjconv {

// Entry r describes record r; entry 0 is unused.
struct IndexTables {
  std::pmr::vector<int16_t> surnameRefs;
  std::pmr::vector<int16_t> givenNamesRefs;
  std::pmr::vector<int16_t> thirdNameRefs;
  std::pmr::vector<int16_t> splitNameRefs;
  std::pmr::vector<int16_t> yearKeys;

  // Where the tables' memory comes from.
  std::pmr::memory_resource* memory() const { return yearKeys.get_allocator().resource(); }
};

// The year key of a 4-byte event date: from the 24-bit value V of its first three bytes,
// 1000 + V mod 1000 for V from 1 to 15000000, else V mod 1000. The fourth byte plays no part.
int16_t yearKey(uint32_t eventDate);

// Reads records 1 to count of the new person file once, in order.
IndexTables fillIndexTables(File& newPersonFile, int count);
// The same from the records the run holds, records 1 to records.count, in the memory of their
// link tables.
IndexTables fillIndexTables(const HeldRecords& records);

}  // namespace kjconv
