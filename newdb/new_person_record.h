// The new person file NAME.kjq: fixed 109-byte records numbered from 1, no header, fields
// packed without gaps (several 16-bit fields at odd offsets). A blank record is 109 zero bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "console/files.h"

namespace kjconv {

namespace new_layout {
inline constexpr size_t kRecordLength = 109;

inline constexpr size_t kSurnameRef = 0;
inline constexpr size_t kGivenNamesRef = 2;
inline constexpr size_t kThirdNameRef = 4;
inline constexpr size_t kSplitNameRef = 6;
inline constexpr size_t kSplitNameRef2 = 8;
inline constexpr size_t kSex = 10;
inline constexpr size_t kEvent1Date = 11;
inline constexpr size_t kEvent1Ref = 15;
inline constexpr size_t kEvent1Spare = 17;
inline constexpr size_t kEvent2Date = 23;
inline constexpr size_t kEvent2Ref = 27;
inline constexpr size_t kEvent2Spare = 29;
inline constexpr size_t kEvent3Date = 35;
inline constexpr size_t kEvent3Ref = 39;
inline constexpr size_t kEvent3Spare = 41;
inline constexpr size_t kEvent4Date = 47;
inline constexpr size_t kEvent4Ref = 51;
inline constexpr size_t kEvent4Spare = 53;
inline constexpr size_t kFather = 59;
inline constexpr size_t kMarriageDate = 61;
inline constexpr size_t kMarriageRef = 65;
inline constexpr size_t kMarriageSpare = 67;
inline constexpr size_t kSpouse = 73;
inline constexpr size_t kFirstMarriage = 75;
inline constexpr size_t kOtherMarriage = 77;
inline constexpr size_t kSibling = 79;
inline constexpr size_t kFirstChild = 81;
inline constexpr size_t kHusbandWordB = 83;
inline constexpr size_t kHusbandWordA = 85;
inline constexpr size_t kAuxCode = 87;
inline constexpr size_t kAuxValue1 = 90;
inline constexpr size_t kAuxValue2 = 95;
inline constexpr size_t kWifeCoupleData = 100;
inline constexpr size_t kIndexRank = 105;
inline constexpr size_t kDuplicateLink = 107;

inline constexpr uint8_t kMale = 'M';
inline constexpr uint8_t kFemale = 'F';
}  // namespace new_layout

using NewRecordBytes = std::array<uint8_t, new_layout::kRecordLength>;
using SpareWords = std::array<int16_t, 3>;

struct NewPersonRecord {
  int16_t surnameRef = 0;
  int16_t givenNamesRef = 0;
  int16_t thirdNameRef = 0;
  int16_t splitNameRef = 0;
  int16_t splitNameRef2 = 0;
  uint8_t sex = 0;  // 'M', 'F', or 0 in a blank record
  uint32_t event1Date = 0;
  int16_t event1Ref = 0;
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
  int16_t father = 0;
  uint32_t marriageDate = 0;
  int16_t marriageRef = 0;
  SpareWords marriageSpare{};
  int16_t spouse = 0;
  int16_t firstMarriage = 0;
  int16_t otherMarriage = 0;
  int16_t sibling = 0;
  int16_t firstChild = 0;
  int16_t husbandWordB = 0;
  int16_t husbandWordA = 0;
  std::array<uint8_t, 3> auxCode{};
  std::array<uint8_t, 5> auxValue1{};
  std::array<uint8_t, 5> auxValue2{};
  std::array<uint8_t, 5> wifeCoupleData{};
  int16_t indexRank = 0;
  int16_t duplicateLink = 0;

  bool operator==(const NewPersonRecord&) const = default;
};

NewPersonRecord decodeNewPersonRecord(std::span<const uint8_t> bytes);
NewRecordBytes encodeNewPersonRecord(const NewPersonRecord& record);

NewPersonRecord readNewRecord(File& file, int number);
void writeNewRecord(File& file, int number, const NewPersonRecord& record);

// The number of records: the file length over 109, rounded to the nearest integer.
int countNewRecords(const File& file);

}  // namespace kjconv
