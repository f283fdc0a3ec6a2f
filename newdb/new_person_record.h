// The new person file NAME.kjq as the converter reads and writes it: records by number, the
// values of the sex field, and the offsets of the fields read without decoding a whole record.
// A blank record is 109 zero bytes.
#pragma once

#include <cstdint>
#include <span>

#include "console/files/files.h"
#include "newdb/new_layout.h"

namespace kjconv {

namespace new_layout {
inline constexpr uint8_t kMale = 'M';
inline constexpr uint8_t kFemale = 'F';

inline constexpr size_t kSurnameRef = offsetOf(kFields, &NewPersonRecord::surnameRef);
inline constexpr size_t kGivenNamesRef = offsetOf(kFields, &NewPersonRecord::givenNamesRef);
inline constexpr size_t kThirdNameRef = offsetOf(kFields, &NewPersonRecord::thirdNameRef);
inline constexpr size_t kSplitNameRef = offsetOf(kFields, &NewPersonRecord::splitNameRef);
inline constexpr size_t kEvent1Date = offsetOf(kFields, &NewPersonRecord::event1Date);
inline constexpr size_t kFather = offsetOf(kFields, &NewPersonRecord::father);
inline constexpr size_t kSpouse = offsetOf(kFields, &NewPersonRecord::spouse);
inline constexpr size_t kFirstMarriage = offsetOf(kFields, &NewPersonRecord::firstMarriage);
inline constexpr size_t kOtherMarriage = offsetOf(kFields, &NewPersonRecord::otherMarriage);
inline constexpr size_t kSibling = offsetOf(kFields, &NewPersonRecord::sibling);
inline constexpr size_t kFirstChild = offsetOf(kFields, &NewPersonRecord::firstChild);
inline constexpr size_t kIndexRank = offsetOf(kFields, &NewPersonRecord::indexRank);
inline constexpr size_t kDuplicateLink = offsetOf(kFields, &NewPersonRecord::duplicateLink);
}  // namespace new_layout

NewPersonRecord decodeNewPersonRecord(std::span<const uint8_t> bytes);
NewRecordBytes encodeNewPersonRecord(const NewPersonRecord& record);

NewPersonRecord readNewRecord(File& file, int number);

// The number of records: the file length over 109, rounded to the nearest integer.
int countNewRecords(const File& file);

}  // namespace kjconv
