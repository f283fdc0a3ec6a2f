/*
 * Reads the new person file in one go and decodes each record from its slice of the buffer.
 */
#include "kjdump/verify/new_file.h"

#include <algorithm>

namespace kjconv::verify {

NewFile readNewFile(File& file) {
  constexpr auto kRecordLength = static_cast<int64_t>(new_layout::kRecordLength);
  NewFile found;
  // Adding 54 before dividing by 109 rounds to nearest: 273 bytes count as 3 records, 272 as 2,
  // whose 54 spare bytes are not decoded.
  found.length = file.length();
  // 109 is odd, so a length never lies halfway between two whole numbers of records.
  found.count = static_cast<int>((found.length + kRecordLength / 2) / kRecordLength);
  const int readable = std::min(found.count, kHighestRecordNumber);
  std::vector<uint8_t> bytes(static_cast<size_t>(readable * kRecordLength), 0);
  file.read(0, bytes);
  const std::span<const uint8_t> all(bytes);
  // One extra element lets record numbers index directly.
  found.records.resize(static_cast<size_t>(readable) + 1);
  for (int r = 1; r <= readable; ++r) {
    found.records[static_cast<size_t>(r)] = decodeFields<NewPersonRecord, new_layout::kFields>(
        all.subspan(static_cast<size_t>((r - 1) * kRecordLength), kRecordLength));
  }
  return found;
}

}  // namespace kjconv::verify
