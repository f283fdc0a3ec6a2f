// The old person file NAME.DA1 as the verification reads it, by its own reading of the rules:
// the last person record from the file length, the header's version, and the chain of deleted
// records. Only the field list of the record layout is taken from the converter.
#pragma once

#include <cstdint>
#include <vector>

#include "console/files/files.h"
#include "olddb/old_layout.h"

namespace kjconv::verify {

// Records 2 to 16 are never read; person records start at 17.
inline constexpr int kFirstPersonRecord = 17;
// Old record r becomes new record r - 16.
inline constexpr int kRenumbering = kFirstPersonRecord - 1;
inline constexpr int kLargestOldFile = 32767;

// The flags byte: bit 7 set for a woman, bits 0 to 4 not all clear when a spouse is recorded.
inline bool isFemale(const OldPersonRecord& record) {
  return (record.flags & 0x80) != 0;
}
inline bool recordsSpouse(const OldPersonRecord& record) {
  return (record.flags & 0x1F) != 0;
}

struct OldFile {
  // The last person record: the file length over 64 to the nearest whole number, less one
  // when that record's flags byte is 0. It may lie outside 17 to 32767, where the converter
  // refuses the file.
  long lastRecord = 0;
  OldHeader header;
  // 117 for every stored version below 119, else the stored version.
  int16_t effectiveVersion = 0;
  // By record number, 0 to lastRecord; the bytes a record lacks at the end of the file are 0.
  std::vector<OldPersonRecord> records;
  // By record number: whether the record is on the deleted chain.
  std::vector<bool> deleted;
  // When the chain ends on a link that lies outside the person records or names a record
  // already on it: that link, and the record that holds it (0 for the header's deletedHead).
  int16_t strayLink = 0;
  int strayLinkFrom = 0;

  bool holdsPersons() const {
    return lastRecord >= kFirstPersonRecord && lastRecord <= kLargestOldFile;
  }
  bool isPerson(int record) const { return record >= kFirstPersonRecord && record <= lastRecord; }
  const OldPersonRecord& at(int record) const { return records[static_cast<size_t>(record)]; }
  bool isDeleted(int record) const { return deleted[static_cast<size_t>(record)]; }
};

// Reads the old person file; the records and the chain only when it holds person records.
OldFile readOldFile(File& file);

}  // namespace kjconv::verify
