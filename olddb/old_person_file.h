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
#include "repairs/repair_event.h"

namespace kjconv {

namespace old_layout {
inline constexpr size_t kRecordLength = 64;
inline constexpr int kFirstPersonRecord = 17;
inline constexpr int kLargestFile = 32767;
// The bytes the record count and the conversion can reach: a file whose length rounds to more
// records is refused whatever those hold.
inline constexpr int64_t kReadableLength = (kLargestFile + 1) * static_cast<int64_t>(kRecordLength);

// Bits of the flags byte.
inline constexpr uint8_t kFemaleFlag = 0x80;
inline constexpr uint8_t kSpouseBits = 0x1F;
}  // namespace old_layout

using OldRecordBytes = std::array<uint8_t, old_layout::kRecordLength>;

struct OldPersonRecord {
  int16_t surnameRef = 0;
  int16_t givenNamesRef = 0;
  int16_t thirdNameRef = 0;
  int16_t splitNameRef = 0;
  uint32_t event1Date = 0;  // 24-bit values
  uint32_t event2Date = 0;
  int16_t event1Ref = 0;
  int16_t event2Ref = 0;
  uint32_t event3Date = 0;
  int16_t event3Ref = 0;
  uint32_t event4Date = 0;
  int16_t event4Ref = 0;
  int16_t father = 0;
  std::array<uint8_t, 3> auxCode{};
  std::array<uint8_t, 4> auxValue1{};
  std::array<uint8_t, 4> auxValue2{};
  int16_t deletedNextV120 = 0;
  int16_t coupleWordA = 0;
  uint32_t coupleDate = 0;  // 24-bit: the marriage date in a husband's record
  uint8_t coupleByte = 0;
  int16_t spouse = 0;
  uint8_t flags = 0;
  int16_t firstMarriage = 0;
  int16_t otherMarriage = 0;
  int16_t sibling = 0;
  int16_t coupleWordB = 0;
};

struct OldHeader {
  int16_t formatVersion = 0;  // version times 100
  int16_t deletedHead = 0;
};

namespace old_layout {
// Bytes 0-1 and 45-46 of a person record are not read.
inline constexpr std::tuple kPersonFields{
    Field{"surnameRef", 2, 2, FieldKind::NameItem, &OldPersonRecord::surnameRef},
    Field{"givenNamesRef", 4, 2, FieldKind::NameItem, &OldPersonRecord::givenNamesRef},
    Field{"thirdNameRef", 6, 2, FieldKind::NameItem, &OldPersonRecord::thirdNameRef},
    Field{"splitNameRef", 8, 2, FieldKind::NameItem, &OldPersonRecord::splitNameRef},
    Field{"event1Date", 10, 3, FieldKind::Date, &OldPersonRecord::event1Date},
    Field{"event2Date", 13, 3, FieldKind::Date, &OldPersonRecord::event2Date},
    Field{"event1Ref", 16, 2, FieldKind::Word, &OldPersonRecord::event1Ref},
    Field{"event2Ref", 18, 2, FieldKind::Word, &OldPersonRecord::event2Ref},
    Field{"event3Date", 20, 3, FieldKind::Date, &OldPersonRecord::event3Date},
    Field{"event3Ref", 23, 2, FieldKind::Word, &OldPersonRecord::event3Ref},
    Field{"event4Date", 25, 3, FieldKind::Date, &OldPersonRecord::event4Date},
    Field{"event4Ref", 28, 2, FieldKind::Word, &OldPersonRecord::event4Ref},
    Field{"father", 30, 2, FieldKind::Pointer, &OldPersonRecord::father},
    Field{"auxCode", 32, 3, FieldKind::Bytes, &OldPersonRecord::auxCode},
    Field{"auxValue1", 35, 4, FieldKind::Bytes, &OldPersonRecord::auxValue1},
    Field{"auxValue2", 39, 4, FieldKind::Bytes, &OldPersonRecord::auxValue2},
    // The next deleted record in a deleted record of version 1.20.
    Field{"deletedNextV120", 43, 2, FieldKind::Word, &OldPersonRecord::deletedNextV120},
    Field{"coupleWordA", 47, 2, FieldKind::Word, &OldPersonRecord::coupleWordA},
    Field{"coupleDate", 49, 3, FieldKind::Date, &OldPersonRecord::coupleDate},
    Field{"coupleByte", 52, 1, FieldKind::Bytes, &OldPersonRecord::coupleByte},
    Field{"spouse", 53, 2, FieldKind::Pointer, &OldPersonRecord::spouse},
    Field{"flags", 55, 1, FieldKind::Flags, &OldPersonRecord::flags},
    Field{"firstMarriage", 56, 2, FieldKind::Pointer, &OldPersonRecord::firstMarriage},
    Field{"otherMarriage", 58, 2, FieldKind::Pointer, &OldPersonRecord::otherMarriage},
    Field{"sibling", 60, 2, FieldKind::Pointer, &OldPersonRecord::sibling},
    // The first child in a wife's record; the next deleted record in a deleted record of a
    // version before 1.20.
    Field{"coupleWordB", 62, 2, FieldKind::Word, &OldPersonRecord::coupleWordB},
};
static_assert(fieldsFit(kPersonFields, kRecordLength));

// The header is record 1; only these two words of it are read.
inline constexpr std::tuple kHeaderFields{
    Field{"formatVersion", 2, 2, FieldKind::Word, &OldHeader::formatVersion},
    Field{"deletedHead", 6, 2, FieldKind::Word, &OldHeader::deletedHead},
};
static_assert(fieldsFit(kHeaderFields, kRecordLength));

inline constexpr size_t kFormatVersion = offsetOf(kHeaderFields, &OldHeader::formatVersion);
inline constexpr size_t kDeletedHead = offsetOf(kHeaderFields, &OldHeader::deletedHead);
inline constexpr size_t kFlags = offsetOf(kPersonFields, &OldPersonRecord::flags);
}  // namespace old_layout

OldPersonRecord decodeOldPersonRecord(std::span<const uint8_t> bytes);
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
};

}  // namespace kjconv
