#include "kjdump/verify/old_file.h"

#include "console/records/coding.h"

namespace kjconv::verify {

namespace {

constexpr int64_t kRecordLength = old_layout::kRecordLength;

// Records 1 to `last` as the file holds them, the bytes beyond its end 0.
std::vector<uint8_t> recordBytes(File& file, long last) {
  std::vector<uint8_t> bytes(static_cast<size_t>(last * kRecordLength), 0);
  file.read(0, bytes);
  return bytes;
}

OldPersonRecord personAt(const std::vector<uint8_t>& bytes, long record) {
  const std::span<const uint8_t> all(bytes);
  return decodeFields<OldPersonRecord, old_layout::kPersonFields>(
      all.subspan(static_cast<size_t>((record - 1) * kRecordLength), kRecordLength));
}

long lastPersonRecord(File& file) {
  const int64_t length = file.length();
  long last = static_cast<long>(length / kRecordLength);
  const int64_t rest = length % kRecordLength;
  // To the nearest whole number of records; half a record goes to the even neighbour.
  if (rest > kRecordLength / 2 || (rest == kRecordLength / 2 && last % 2 == 1)) {
    ++last;
  }
  // Past 32768 the file is refused whatever its last record holds.
  if (last >= 1 && last <= kLargestOldFile + 1) {
    OldRecordBytes bytes{};
    file.read((last - 1) * kRecordLength, bytes);
    if (decodeFields<OldPersonRecord, old_layout::kPersonFields>(bytes).flags == 0) {
      --last;
    }
  }
  return last;
}

// The word of a deleted record that names the next one moved with the format version.
size_t deletedLinkOffset(int16_t effectiveVersion) {
  if (effectiveVersion < 120) {
    return 62;
  }
  return effectiveVersion == 120 ? 43 : 6;
}

}  // namespace

OldFile readOldFile(File& file) {
  OldFile old;
  old.lastRecord = lastPersonRecord(file);
  OldRecordBytes headerBytes{};
  file.read(0, headerBytes);
  old.header = decodeFields<OldHeader, old_layout::kHeaderFields>(headerBytes);
  old.effectiveVersion = old.header.formatVersion < 119 ? int16_t{117} : old.header.formatVersion;
  if (!old.holdsPersons()) {
    return old;
  }

  const std::vector<uint8_t> bytes = recordBytes(file, old.lastRecord);
  old.records.resize(static_cast<size_t>(old.lastRecord) + 1);
  for (long r = kFirstPersonRecord; r <= old.lastRecord; ++r) {
    old.records[static_cast<size_t>(r)] = personAt(bytes, r);
  }

  // The chain from deletedHead, each record naming the next, until a link of 0. A link outside
  // the person records, or back to a record already on the chain, ends it too.
  old.deleted.assign(static_cast<size_t>(old.lastRecord) + 1, false);
  const size_t linkOffset = deletedLinkOffset(old.effectiveVersion);
  int from = 0;
  for (int16_t link = old.header.deletedHead; link != 0;) {
    if (!old.isPerson(link) || old.isDeleted(link)) {
      old.strayLink = link;
      old.strayLinkFrom = from;
      break;
    }
    old.deleted[static_cast<size_t>(link)] = true;
    from = link;
    link = decodeInt16(bytes, static_cast<size_t>((from - 1) * kRecordLength) + linkOffset);
  }
  return old;
}

}  // namespace kjconv::verify
