/*
 * Builds the in-memory tables in which entry r holds record r's four name references and year key.
 * Both fillers start from zeroed tables of count + 1 entries and walk the records in ascending
 * order, writing entry r straight from record r, so no shifting is needed later. One takes the raw
 * leading bytes of each record from a file, the other takes fields from records already held. Both
 * pass the event date through yearKey, so the two sources give equal keys for equal dates.
 */
#include "index/index_tables.h"

#include <algorithm>
#include <array>

#include "console/records/coding.h"
#include "newdb/new_person_record.h"

namespace kjconv {

namespace {

// The leading bytes of a record, through its event1Date: they hold the four name references
// and the date, which is all the tables take.
constexpr size_t kKeyFieldsLength = new_layout::kEvent1Date + 4;

}  // namespace

// The result lies between 0 and 1999, so the narrowing casts lose nothing. For example 0x00E4E1C0
// is 15000000 and gives 1000, while one more, 15000001, gives 1.
int16_t yearKey(uint32_t eventDate) {
  const uint32_t value = eventDate & 0xFFFFFF;
  const uint32_t lastDigits = value % 1000;
  if (value >= 1 && value <= 15000000) {
    return static_cast<int16_t>(1000 + lastDigits);
  }
  return static_cast<int16_t>(lastDigits);
}

namespace {

// The extra entry lets record numbers index the tables directly; a count of 0 still leaves entry
// 0.
IndexTables emptyTables(int count, std::pmr::memory_resource* memory) {
  const auto table = [&] {
    return std::pmr::vector<int16_t>(static_cast<size_t>(count) + 1, 0, memory);
  };
  return IndexTables{table(), table(), table(), table(), table()};
}

}  // namespace

IndexTables fillIndexTables(File& newPersonFile, int count) {
  IndexTables tables = emptyTables(count, std::pmr::get_default_resource());
  for (int r = 1; r <= count; ++r) {
    std::array<uint8_t, kKeyFieldsLength> fields;
    // Widening r - 1 before the multiplication keeps the offset from overflowing int in a large
    // file.
    const size_t got =
        newPersonFile.read(static_cast<int64_t>(r - 1) * new_layout::kRecordLength, fields);
    // The array starts uninitialised, so what a short read leaves unfilled is zeroed; a record
    // wholly past the end then gives zero references and year key 0.
    std::fill(fields.begin() + static_cast<std::ptrdiff_t>(got), fields.end(), uint8_t{0});
    const size_t i = static_cast<size_t>(r);
    tables.surnameRefs[i] = decodeInt16(fields, new_layout::kSurnameRef);
    tables.givenNamesRefs[i] = decodeInt16(fields, new_layout::kGivenNamesRef);
    tables.thirdNameRefs[i] = decodeInt16(fields, new_layout::kThirdNameRef);
    tables.splitNameRefs[i] = decodeInt16(fields, new_layout::kSplitNameRef);
    tables.yearKeys[i] = yearKey(decodeUint32(fields, new_layout::kEvent1Date));
  }
  return tables;
}

IndexTables fillIndexTables(const HeldRecords& records) {
  IndexTables tables = emptyTables(records.count, records.links.memory());
  for (int16_t r = 1; r <= records.count; ++r) {
    const NewPersonRecord record = heldPersonFields(records, r);
    const size_t i = static_cast<size_t>(r);
    tables.surnameRefs[i] = record.surnameRef;
    tables.givenNamesRefs[i] = record.givenNamesRef;
    tables.thirdNameRefs[i] = record.thirdNameRef;
    tables.splitNameRefs[i] = record.splitNameRef;
    tables.yearKeys[i] = yearKey(record.event1Date);
  }
  return tables;
}

}  // namespace kjconv
