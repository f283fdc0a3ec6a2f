// The layout of the old person file NAME.DA1: fixed 64-byte records, the header in record 1
// and person records after it, each written down once as a list of its fields. The list is all
// this header holds, so that a reader of the file that must not share the converter's code
// can include it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "console/records/record_fields.h"

namespace kjconv {

namespace old_layout {
inline constexpr size_t kRecordLength = 64;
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
}  // namespace old_layout

}  // namespace kjconv
