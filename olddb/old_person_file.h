// The old person file NAME.DA1: fixed 64-byte records numbered from 1. Record 1 is the header,
// records 2 to 16 are never read, person records are 17 to lastRecord. Deleted records stay in
// place and form a chain whose link word moves with the format version.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/files/files.h"
#include "console/records/record_fields.h"
#include "console/screen/console.h"
#include "olddb/old_layout.h"
#include "repairs/repair_event.h"

namespace kjconv {

namespace old_layout {
inline constexpr int kFirstPersonRecord = 17;
inline constexpr int kLargestFile = 32767;
// The bytes the record count and the conversion can reach: a file whose length rounds to more
// records is refused whatever those hold.
inline constexpr int64_t kReadableLength = (kLargestFile + 1) * static_cast<int64_t>(kRecordLength);

// Bits of the flags byte.
inline constexpr uint8_t kFemaleFlag = 0x80;
inline constexpr uint8_t kSpouseBits = 0x1F;

inline constexpr size_t kFormatVersion = offsetOf(kHeaderFields, &OldHeader::formatVersion);
inline constexpr size_t kDeletedHead = offsetOf(kHeaderFields, &OldHeader::deletedHead);
inline constexpr size_t kFlags = offsetOf(kPersonFields, &OldPersonRecord::flags);
}  // namespace old_layout

OldPersonRecord decodeOldPersonRecord(std::span<const uint8_t> bytes);
// Only the fields that give a person's family links and name it: the two name references, the
// flags, the four pointers and the couple word that names a wife's first child; the others 0.
OldPersonRecord decodeOldPersonLinks(std::span<const uint8_t> bytes);
OldRecordBytes encodeOldPersonRecord(const OldPersonRecord& record);

OldHeader decodeOldHeader(std::span<const uint8_t> bytes);

// Record n (n >= 1) of the old person file; bytes beyond the end of the file read as zeros. A
// record the file holds whole is decoded where the file keeps it.
OldPersonRecord readOldRecord(File& file, int number);

// The number of the last person record: the file length over 64, rounded to the nearest
// integer (a half to the even neighbour), less one when that record's flags byte is 0. The
// result is not limited to 16 bits so that a file too large or too small can be refused.
long countPersonRecords(File& file);

// Prints the version line and returns the effective version: 117 for every stored version
// below 119, else the stored version.
int16_t interpretHeader(const OldHeader& header, Console& console);

// The link of a deleted record to the next one on the chain: the word at offset 62 before
// version 1.20, at offset 43 in 1.20, at offset 6 after it.
int16_t nextDeletedLink(const OldPersonRecord& record, int16_t effectiveVersion);

// Walks the deleted chain from deletedHead, printing the report and setting deletedMark[r] to
// -1 for every record r on it. deletedMark has an entry for every record number up to
// lastRecord. A link outside 17 to lastRecord, or one that names a record already on the
// chain, is reported as corrupted and ends the walk. Each pointer a deleted record holds and
// a wrong link are repairs, reported to `repairs` too when it is not null.
void walkDeletedChain(File& file, const OldHeader& header, int16_t effectiveVersion,
                      int16_t lastRecord, std::vector<int16_t>& deletedMark, Console& console,
                      RepairSink* repairs = nullptr);

// The old person file as the record conversion reads it.
struct OldPersons {
  File& file;
  int16_t lastRecord;
  // -1 for each record number on the deleted chain, else 0; indexed by old record number.
  const std::vector<int16_t>& deletedMark;
  // The bytes the file took at its opening, where its records are read.
  std::span<const uint8_t> heldBytes = file.heldBytes();
};

}  // namespace kjconv
