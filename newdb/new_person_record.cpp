#include "newdb/new_person_record.h"

#include <algorithm>
#include <cmath>

#include "console/coding.h"

namespace kjconv {

using namespace new_layout;

namespace {

SpareWords decodeSpare(std::span<const uint8_t> b, size_t offset) {
  return {decodeInt16(b, offset), decodeInt16(b, offset + 2), decodeInt16(b, offset + 4)};
}

void encodeSpare(std::span<uint8_t> b, size_t offset, const SpareWords& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    encodeInt16(b, offset + 2 * i, words[i]);
  }
}

template <size_t N>
void decodeBytes(std::span<const uint8_t> b, size_t offset, std::array<uint8_t, N>& out) {
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}

template <size_t N>
void encodeBytes(std::span<uint8_t> b, size_t offset, const std::array<uint8_t, N>& in) {
  std::copy(in.begin(), in.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

NewPersonRecord decodeNewPersonRecord(std::span<const uint8_t> b) {
  NewPersonRecord r;
  r.surnameRef = decodeInt16(b, kSurnameRef);
  r.givenNamesRef = decodeInt16(b, kGivenNamesRef);
  r.thirdNameRef = decodeInt16(b, kThirdNameRef);
  r.splitNameRef = decodeInt16(b, kSplitNameRef);
  r.splitNameRef2 = decodeInt16(b, kSplitNameRef2);
  r.sex = b[kSex];
  r.event1Date = decodeUint32(b, kEvent1Date);
  r.event1Ref = decodeInt16(b, kEvent1Ref);
  r.event1Spare = decodeSpare(b, kEvent1Spare);
  r.event2Date = decodeUint32(b, kEvent2Date);
  r.event2Ref = decodeInt16(b, kEvent2Ref);
  r.event2Spare = decodeSpare(b, kEvent2Spare);
  r.event3Date = decodeUint32(b, kEvent3Date);
  r.event3Ref = decodeInt16(b, kEvent3Ref);
  r.event3Spare = decodeSpare(b, kEvent3Spare);
  r.event4Date = decodeUint32(b, kEvent4Date);
  r.event4Ref = decodeInt16(b, kEvent4Ref);
  r.event4Spare = decodeSpare(b, kEvent4Spare);
  r.father = decodeInt16(b, kFather);
  r.marriageDate = decodeUint32(b, kMarriageDate);
  r.marriageRef = decodeInt16(b, kMarriageRef);
  r.marriageSpare = decodeSpare(b, kMarriageSpare);
  r.spouse = decodeInt16(b, kSpouse);
  r.firstMarriage = decodeInt16(b, kFirstMarriage);
  r.otherMarriage = decodeInt16(b, kOtherMarriage);
  r.sibling = decodeInt16(b, kSibling);
  r.firstChild = decodeInt16(b, kFirstChild);
  r.husbandWordB = decodeInt16(b, kHusbandWordB);
  r.husbandWordA = decodeInt16(b, kHusbandWordA);
  decodeBytes(b, kAuxCode, r.auxCode);
  decodeBytes(b, kAuxValue1, r.auxValue1);
  decodeBytes(b, kAuxValue2, r.auxValue2);
  decodeBytes(b, kWifeCoupleData, r.wifeCoupleData);
  r.indexRank = decodeInt16(b, kIndexRank);
  r.duplicateLink = decodeInt16(b, kDuplicateLink);
  return r;
}

NewRecordBytes encodeNewPersonRecord(const NewPersonRecord& r) {
  NewRecordBytes bytes{};
  std::span<uint8_t> b(bytes);
  encodeInt16(b, kSurnameRef, r.surnameRef);
  encodeInt16(b, kGivenNamesRef, r.givenNamesRef);
  encodeInt16(b, kThirdNameRef, r.thirdNameRef);
  encodeInt16(b, kSplitNameRef, r.splitNameRef);
  encodeInt16(b, kSplitNameRef2, r.splitNameRef2);
  b[kSex] = r.sex;
  encodeUint32(b, kEvent1Date, r.event1Date);
  encodeInt16(b, kEvent1Ref, r.event1Ref);
  encodeSpare(b, kEvent1Spare, r.event1Spare);
  encodeUint32(b, kEvent2Date, r.event2Date);
  encodeInt16(b, kEvent2Ref, r.event2Ref);
  encodeSpare(b, kEvent2Spare, r.event2Spare);
  encodeUint32(b, kEvent3Date, r.event3Date);
  encodeInt16(b, kEvent3Ref, r.event3Ref);
  encodeSpare(b, kEvent3Spare, r.event3Spare);
  encodeUint32(b, kEvent4Date, r.event4Date);
  encodeInt16(b, kEvent4Ref, r.event4Ref);
  encodeSpare(b, kEvent4Spare, r.event4Spare);
  encodeInt16(b, kFather, r.father);
  encodeUint32(b, kMarriageDate, r.marriageDate);
  encodeInt16(b, kMarriageRef, r.marriageRef);
  encodeSpare(b, kMarriageSpare, r.marriageSpare);
  encodeInt16(b, kSpouse, r.spouse);
  encodeInt16(b, kFirstMarriage, r.firstMarriage);
  encodeInt16(b, kOtherMarriage, r.otherMarriage);
  encodeInt16(b, kSibling, r.sibling);
  encodeInt16(b, kFirstChild, r.firstChild);
  encodeInt16(b, kHusbandWordB, r.husbandWordB);
  encodeInt16(b, kHusbandWordA, r.husbandWordA);
  encodeBytes(b, kAuxCode, r.auxCode);
  encodeBytes(b, kAuxValue1, r.auxValue1);
  encodeBytes(b, kAuxValue2, r.auxValue2);
  encodeBytes(b, kWifeCoupleData, r.wifeCoupleData);
  encodeInt16(b, kIndexRank, r.indexRank);
  encodeInt16(b, kDuplicateLink, r.duplicateLink);
  return bytes;
}

NewPersonRecord readNewRecord(File& file, int number) {
  NewRecordBytes bytes;
  readRecord(file, number, bytes);
  return decodeNewPersonRecord(bytes);
}

void writeNewRecord(File& file, int number, const NewPersonRecord& record) {
  writeRecord(file, number, encodeNewPersonRecord(record));
}

int countNewRecords(const File& file) {
  return static_cast<int>(
      std::lround(static_cast<double>(file.length()) / static_cast<double>(kRecordLength)));
}

}  // namespace kjconv
