// The new person file NAME.kjq as the verification reads it: its length, and its records
// decoded through the field list of the record layout, the only part of the converter taken.
#pragma once

#include <cstdint>
#include <vector>

#include "console/files/files.h"
#include "newdb/new_layout.h"

namespace kjconv::verify {

inline constexpr int kHighestRecordNumber = 32767;

struct NewFile {
  int64_t length = 0;
  // The file length over 109 to the nearest whole number: the records the file holds.
  int count = 0;
  // By record number, 1 to count but no further than 32767, which is as far as record
  // numbers reach; a last record cut short reads as zeros where it lacks bytes.
  std::vector<NewPersonRecord> records;

  int readable() const { return static_cast<int>(records.size()) - 1; }
  bool holds(int record) const { return record >= 1 && record <= readable(); }
  const NewPersonRecord& at(int record) const { return records[static_cast<size_t>(record)]; }
};

NewFile readNewFile(File& file);

}  // namespace kjconv::verify
