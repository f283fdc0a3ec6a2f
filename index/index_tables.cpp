#include "index/index_tables.h"

#include "newdb/new_person_record.h"

namespace kjconv {

int16_t yearKey(uint32_t eventDate) {
  const uint32_t value = eventDate & 0xFFFFFF;
  const uint32_t lastDigits = value % 1000;
  if (value >= 1 && value <= 15000000) {
    return static_cast<int16_t>(1000 + lastDigits);
  }
  return static_cast<int16_t>(lastDigits);
}

IndexTables fillIndexTables(File& newPersonFile, int count) {
  const size_t size = static_cast<size_t>(count) + 1;
  IndexTables tables{std::vector<int16_t>(size), std::vector<int16_t>(size),
                     std::vector<int16_t>(size), std::vector<int16_t>(size),
                     std::vector<int16_t>(size)};
  for (int r = 1; r <= count; ++r) {
    const NewPersonRecord record = readNewRecord(newPersonFile, r);
    tables.surnameRefs[r] = record.surnameRef;
    tables.givenNamesRefs[r] = record.givenNamesRef;
    tables.thirdNameRefs[r] = record.thirdNameRef;
    tables.splitNameRefs[r] = record.splitNameRef;
    tables.yearKeys[r] = yearKey(record.event1Date);
  }
  return tables;
}

}  // namespace kjconv
