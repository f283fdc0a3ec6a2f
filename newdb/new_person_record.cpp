/*
 * Converts person records to and from their 109-byte form by way of the field list, and reads and
 * counts them in a file.
 */
#include "newdb/new_person_record.h"

#include <cmath>

namespace kjconv {

using namespace new_layout;

NewPersonRecord decodeNewPersonRecord(std::span<const uint8_t> bytes) {
  return decodeFields<NewPersonRecord, kFields>(bytes);
}

NewRecordBytes encodeNewPersonRecord(const NewPersonRecord& record) {
  return encodeFields<kRecordLength, kFields>(record);
}

NewPersonRecord readNewRecord(File& file, int number) {
  NewRecordBytes bytes;
  readRecord(file, number, bytes);
  return decodeNewPersonRecord(bytes);
}

int countNewRecords(const File& file) {
  // Rounding drops or completes a partial last record: 270 bytes give 2.48, so 2, and 280 give
  // 2.57, so 3.
  return static_cast<int>(
      std::lround(static_cast<double>(file.length()) / static_cast<double>(kRecordLength)));
}

}  // namespace kjconv
