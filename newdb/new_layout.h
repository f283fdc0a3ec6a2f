// The layout of the new person file NAME.kjq: fixed 109-byte records numbered from 1, no
// header, fields packed without gaps (several 16-bit fields at odd offsets), written down once
// as a list of its fields. The list is all this header holds, so that a reader of the file
// that must not share the converter's code can include it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "console/records/record_fields.h"

namespace kjconv {

namespace new_layout {
// The last field, duplicateLink, starts at 107 and is 2 bytes wide, which gives 109.
inline constexpr size_t kRecordLength = 109;
}  // namespace new_layout

using NewRecordBytes = std::array<uint8_t, new_layout::kRecordLength>;
using SpareWords = std::array<int16_t, 3>;

// A record in decoded form. The compiler may pad this struct, so its memory is not the file's
// image; the bytes are placed by the offsets in kFields. A new member needs a row there too, or
// encoding drops it and a decoded record no longer equals the one written. A default-constructed
// value is the blank record.
struct NewPersonRecord {
  int16_t surnameRef = 0;
  int16_t givenNamesRef = 0;
  int16_t thirdNameRef = 0;
  int16_t splitNameRef = 0;
  int16_t splitNameRef2 = 0;
  uint8_t sex = 0;  // 'M', 'F', or 0 in a blank record
  uint32_t event1Date = 0;
  int16_t event1Ref = 0;
  // Three 16-bit words, 6 bytes in the file. They are kept as values so that a decoded record
  // encodes back to the same bytes.
  SpareWords event1Spare{};
  uint32_t event2Date = 0;
  int16_t event2Ref = 0;
  SpareWords event2Spare{};
  uint32_t event3Date = 0;
  int16_t event3Ref = 0;
  SpareWords event3Spare{};
  uint32_t event4Date = 0;
  int16_t event4Ref = 0;
  SpareWords event4Spare{};
  // One of six family links, with spouse, firstMarriage, otherMarriage, sibling and firstChild:
  // record numbers in this same file, 0 for no record. LinkTables mirrors all six, so a change to
  // this set also concerns storeLinks(), withHeldLinks() and writeHeldRecords().
  int16_t father = 0;
  uint32_t marriageDate = 0;
  int16_t marriageRef = 0;
  SpareWords marriageSpare{};
  int16_t spouse = 0;
  int16_t firstMarriage = 0;
  int16_t otherMarriage = 0;
  int16_t sibling = 0;
  int16_t firstChild = 0;
  // Word B comes before word A in the file, at offsets 83 and 85.
  int16_t husbandWordB = 0;
  int16_t husbandWordA = 0;
  std::array<uint8_t, 3> auxCode{};
  std::array<uint8_t, 5> auxValue1{};
  std::array<uint8_t, 5> auxValue2{};
  std::array<uint8_t, 5> wifeCoupleData{};
  // Stays 0 in the records that heldRecord() makes; writeHeldRecords() puts the rank straight into
  // the encoded bytes.
  int16_t indexRank = 0;
  // Signed, and may be negative. It is held in HeldRecords::duplicateLinks, not in LinkTables with
  // the family links.
  int16_t duplicateLink = 0;

  // Compares every member, spare words included, so two equal records encode to the same bytes.
  bool operator==(const NewPersonRecord&) const = default;
};

namespace new_layout {
// Each row gives a name, offset, width, kind and member. A row's offset plus its width is the next
// row's offset: event1Date at 11 with 4 bytes leads to event1Ref at 15. The named offsets such as
// kFather are looked up here by member, so they follow when a row moves.
inline constexpr std::tuple kFields{
    Field{"surnameRef", 0, 2, FieldKind::NameItem, &NewPersonRecord::surnameRef},
    Field{"givenNamesRef", 2, 2, FieldKind::NameItem, &NewPersonRecord::givenNamesRef},
    Field{"thirdNameRef", 4, 2, FieldKind::NameItem, &NewPersonRecord::thirdNameRef},
    Field{"splitNameRef", 6, 2, FieldKind::NameItem, &NewPersonRecord::splitNameRef},
    Field{"splitNameRef2", 8, 2, FieldKind::NameItem, &NewPersonRecord::splitNameRef2},
    Field{"sex", 10, 1, FieldKind::Sex, &NewPersonRecord::sex},
    Field{"event1Date", 11, 4, FieldKind::Date, &NewPersonRecord::event1Date},
    Field{"event1Ref", 15, 2, FieldKind::Word, &NewPersonRecord::event1Ref},
    Field{"event1Spare", 17, 6, FieldKind::SpareWords, &NewPersonRecord::event1Spare},
    Field{"event2Date", 23, 4, FieldKind::Date, &NewPersonRecord::event2Date},
    Field{"event2Ref", 27, 2, FieldKind::Word, &NewPersonRecord::event2Ref},
    Field{"event2Spare", 29, 6, FieldKind::SpareWords, &NewPersonRecord::event2Spare},
    Field{"event3Date", 35, 4, FieldKind::Date, &NewPersonRecord::event3Date},
    Field{"event3Ref", 39, 2, FieldKind::Word, &NewPersonRecord::event3Ref},
    Field{"event3Spare", 41, 6, FieldKind::SpareWords, &NewPersonRecord::event3Spare},
    Field{"event4Date", 47, 4, FieldKind::Date, &NewPersonRecord::event4Date},
    Field{"event4Ref", 51, 2, FieldKind::Word, &NewPersonRecord::event4Ref},
    Field{"event4Spare", 53, 6, FieldKind::SpareWords, &NewPersonRecord::event4Spare},
    Field{"father", 59, 2, FieldKind::Pointer, &NewPersonRecord::father},
    Field{"marriageDate", 61, 4, FieldKind::Date, &NewPersonRecord::marriageDate},
    Field{"marriageRef", 65, 2, FieldKind::Word, &NewPersonRecord::marriageRef},
    Field{"marriageSpare", 67, 6, FieldKind::SpareWords, &NewPersonRecord::marriageSpare},
    Field{"spouse", 73, 2, FieldKind::Pointer, &NewPersonRecord::spouse},
    Field{"firstMarriage", 75, 2, FieldKind::Pointer, &NewPersonRecord::firstMarriage},
    Field{"otherMarriage", 77, 2, FieldKind::Pointer, &NewPersonRecord::otherMarriage},
    Field{"sibling", 79, 2, FieldKind::Pointer, &NewPersonRecord::sibling},
    Field{"firstChild", 81, 2, FieldKind::Pointer, &NewPersonRecord::firstChild},
    Field{"husbandWordB", 83, 2, FieldKind::Word, &NewPersonRecord::husbandWordB},
    Field{"husbandWordA", 85, 2, FieldKind::Word, &NewPersonRecord::husbandWordA},
    Field{"auxCode", 87, 3, FieldKind::Bytes, &NewPersonRecord::auxCode},
    Field{"auxValue1", 90, 5, FieldKind::Bytes, &NewPersonRecord::auxValue1},
    Field{"auxValue2", 95, 5, FieldKind::Bytes, &NewPersonRecord::auxValue2},
    Field{"wifeCoupleData", 100, 5, FieldKind::Bytes, &NewPersonRecord::wifeCoupleData},
    Field{"indexRank", 105, 2, FieldKind::Word, &NewPersonRecord::indexRank},
    Field{"duplicateLink", 107, 2, FieldKind::DuplicateLink, &NewPersonRecord::duplicateLink},
};
// Checked at compile time, so a row that breaks the record length stops the build.
static_assert(fieldsFit(kFields, kRecordLength));
}  // namespace new_layout

}  // namespace kjconv
