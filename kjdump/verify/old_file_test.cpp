#include "kjdump/verify/old_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/records/coding.h"
#include "testing/memory_file_system.h"

namespace kjconv::verify {
namespace {

using Bytes = std::vector<uint8_t>;

OldFile readBytes(const Bytes& bytes) {
  MemoryFileSystem files;
  files.addFile("db.DA1", bytes);
  return readOldFile(*files.openForReading("db.DA1"));
}

size_t at(int record, size_t offset) {
  return static_cast<size_t>(record - 1) * 64 + offset;
}

// A file of `records` records, each with a flags byte of 0x80 (a woman) unless listed.
Bytes personFile(int records, std::initializer_list<int> zeroFlags = {}) {
  Bytes bytes(static_cast<size_t>(records) * 64, 0);
  for (int r = 17; r <= records; ++r) {
    bytes[at(r, 55)] = 0x80;
  }
  for (const int r : zeroFlags) {
    bytes[at(r, 55)] = 0;
  }
  return bytes;
}

Bytes cut(Bytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

TEST(VerifyOldFileTest, LastRecordFromTheLengthAndTheLastFlags) {
  const struct Case {
    const char* what;
    Bytes file;
    long lastRecord;
  } cases[] = {
      {"20 records, the last a man without a spouse", personFile(20, {20}), 19},
      {"20 records, the last a woman", personFile(20), 20},
      // 19.5 goes to 20, whose flags byte lies beyond the end of the file; record 19, a man,
      // is not looked at.
      {"19 and a half records", cut(personFile(20, {19}), 19 * 64 + 32), 19},
      // With record 18 a man: 18.5 goes to 18 and 18 + 31/64 to 18, which then does not
      // count; 18 + 33/64 goes to 19, which lacks its flags byte, and 18 is not looked at.
      {"18 and a half records", cut(personFile(19, {18}), 18 * 64 + 32), 17},
      {"18 records and 31 bytes", cut(personFile(19, {18}), 18 * 64 + 31), 17},
      {"18 records and 33 bytes", cut(personFile(19, {18}), 18 * 64 + 33), 18},
      {"no person record", personFile(10), 9},
      {"more records than the format allows", personFile(32769), 32769},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OldFile old = readBytes(c.file);
    EXPECT_EQ(old.lastRecord, c.lastRecord);
    EXPECT_EQ(old.holdsPersons(), c.lastRecord >= 17 && c.lastRecord <= 32767);
  }
}

// A chain of deleted records 18 -> 20 -> 0 in a file of 21 records, its links at the offset
// of `version`; the words at the other two offsets name record 19.
Bytes chainFile(int16_t version) {
  Bytes bytes = personFile(21);
  encodeInt16(bytes, at(1, 2), version);
  encodeInt16(bytes, at(1, 6), 18);
  const size_t link = version < 120 ? 62 : version == 120 ? 43 : 6;
  for (const size_t offset : {62, 43, 6}) {
    encodeInt16(bytes, at(18, offset), offset == link ? 20 : 19);
  }
  for (const size_t offset : {62, 43, 6}) {
    encodeInt16(bytes, at(20, offset), offset == link ? 0 : 19);
  }
  return bytes;
}

std::vector<int> deletedRecords(const OldFile& old) {
  std::vector<int> records;
  for (int r = 17; r <= old.lastRecord; ++r) {
    if (old.isDeleted(r)) {
      records.push_back(r);
    }
  }
  return records;
}

TEST(VerifyOldFileTest, TheDeletedChainTakesItsLinksWhereTheVersionKeepsThem) {
  const struct Case {
    int16_t stored;
    int16_t effective;
  } cases[] = {{-3, 117}, {118, 117}, {119, 119}, {120, 120}, {121, 121}, {300, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const OldFile old = readBytes(chainFile(c.stored));
    EXPECT_EQ(old.effectiveVersion, c.effective);
    EXPECT_EQ(deletedRecords(old), (std::vector<int>{18, 20}));
    EXPECT_EQ(old.strayLink, 0);
  }
  Bytes none = chainFile(120);
  encodeInt16(none, at(1, 6), 0);
  EXPECT_EQ(deletedRecords(readBytes(none)), std::vector<int>{});
}

TEST(VerifyOldFileTest, AChainEndsAtALinkOutsideThePersonsOrBackIntoTheChain) {
  const struct Case {
    const char* what;
    int record;  // whose link is changed; 1 for the header's deletedHead
    int16_t link;
    std::vector<int> deleted;
    int strayLinkFrom;
  } cases[] = {
      {"back to itself", 20, 20, {18, 20}, 20},   {"back to the first", 20, 18, {18, 20}, 20},
      {"past the last record", 18, 22, {18}, 18}, {"a negative link", 18, -18, {18}, 18},
      {"to the header's records", 1, 16, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = chainFile(120);
    encodeInt16(bytes, at(c.record, c.record == 1 ? 6 : 43), c.link);
    const OldFile old = readBytes(bytes);
    EXPECT_EQ(deletedRecords(old), c.deleted);
    EXPECT_EQ(old.strayLink, c.link);
    EXPECT_EQ(old.strayLinkFrom, c.strayLinkFrom);
  }
}

}  // namespace
}  // namespace kjconv::verify
