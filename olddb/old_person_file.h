// The old person file NAME.DA1: fixed 64-byte records numbered from 1. Record 1 is the header,
// records 2 to 16 are never read, person records are 17 to lastRecord. Deleted records stay in
// place and form a chain whose link word moves with the format version.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/console.h"
#include "console/files.h"

namespace kjconv {

namespace old_layout {
inline constexpr size_t kRecordLength = 64;
inline constexpr int kFirstPersonRecord = 17;
inline constexpr int kLargestFile = 32767;
// The bytes the record count and the conversion can reach: a file whose length rounds to more
// records is refused whatever those hold.
inline constexpr int64_t kReadableLength = (kLargestFile + 1) * static_cast<int64_t>(kRecordLength);

// Header record.
inline constexpr size_t kFormatVersion = 2;
inline constexpr size_t kDeletedHead = 6;

// Person record.
inline constexpr size_t kSurnameRef = 2;
inline constexpr size_t kGivenNamesRef = 4;
inline constexpr size_t kThirdNameRef = 6;
inline constexpr size_t kSplitNameRef = 8;
inline constexpr size_t kEvent1Date = 10;
inline constexpr size_t kEvent2Date = 13;
inline constexpr size_t kEvent1Ref = 16;
inline constexpr size_t kEvent2Ref = 18;
inline constexpr size_t kEvent3Date = 20;
inline constexpr size_t kEvent3Ref = 23;
inline constexpr size_t kEvent4Date = 25;
inline constexpr size_t kEvent4Ref = 28;
inline constexpr size_t kFather = 30;
inline constexpr size_t kAuxCode = 32;
inline constexpr size_t kAuxValue1 = 35;
inline constexpr size_t kAuxValue2 = 39;
inline constexpr size_t kDeletedNextV120 = 43;
inline constexpr size_t kCoupleWordA = 47;
inline constexpr size_t kCoupleDate = 49;
inline constexpr size_t kCoupleByte = 52;
inline constexpr size_t kSpouse = 53;
inline constexpr size_t kFlags = 55;
inline constexpr size_t kFirstMarriage = 56;
inline constexpr size_t kOtherMarriage = 58;
inline constexpr size_t kSibling = 60;
inline constexpr size_t kCoupleWordB = 62;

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

OldPersonRecord decodeOldPersonRecord(std::span<const uint8_t> bytes);
OldRecordBytes encodeOldPersonRecord(const OldPersonRecord& record);

struct OldHeader {
  int16_t formatVersion = 0;  // version times 100
  int16_t deletedHead = 0;
};

OldHeader decodeOldHeader(std::span<const uint8_t> bytes);

// Record n (n >= 1) of the old person file; bytes beyond the end of the file read as zeros.
OldPersonRecord readOldRecord(File& file, int number);

// The number of the last person record: the file length over 64, rounded to the nearest
// integer (a half to the even neighbour), less one when that record's flags byte is 0. The
// result is not limited to 16 bits so that a file too large or too small can be refused.
long countPersonRecords(File& file);

// Prints the version line and returns the effective version: 117 for every stored version
// below 119, else the stored version.
int16_t interpretHeader(const OldHeader& header, Console& console);

// Walks the deleted chain from deletedHead, printing the report and setting deletedMark[r] to
// -1 for every record r on it. deletedMark has an entry for every record number up to
// lastRecord. A link outside 17 to lastRecord, or one that names a record already on the
// chain, is reported as corrupted and ends the walk.
void walkDeletedChain(File& file, const OldHeader& header, int16_t effectiveVersion,
                      int16_t lastRecord, std::vector<int16_t>& deletedMark, Console& console);

// The old person file as the record conversion reads it.
struct OldPersons {
  File& file;
  int16_t lastRecord;
  // -1 for each record number on the deleted chain, else 0; indexed by old record number.
  const std::vector<int16_t>& deletedMark;
};

}  // namespace kjconv
