/*
 * Checks yearKey at the edges of its range and the file-reading filler against records written to
 * an in-memory file. The records are filled with a non-zero pattern before the references and date
 * are set, so that neighbouring bytes can't pass for the right ones. The expected tables start
 * with the unused entry 0, which is why each list is one longer than the count asked for.
 */
#include "index/index_tables.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/records/coding.h"
#include "newdb/new_person_record.h"
#include "testing/memory_file_system.h"

namespace kjconv {
namespace {

TEST(YearKeyTest, LastThreeDigitsOfTheLowThreeBytes) {
  struct Case {
    uint32_t eventDate;  // the four bytes read little-endian
    int16_t expected;
  };
  // 0x00E4E1C0 is 15000000, the last value that gets 1000 added, and 0x00E4E1C1 is the first that
  // doesn't. 0x00FFFFFF is 16777215, the largest 24-bit value, hence 215.
  const Case cases[] = {
      {0x00000000, 0},
      {0x00000001, 1001},
      {999, 1999},
      {1000, 1000},
      {0x0000073A, 1850},
      {2000, 1000},
      {999999, 1999},
      {0x00E4E1C0, 1000},
      {0x00E4E1C1, 1},
      {15000999, 999},
      {15001000, 0},
      {0x00FFFFFF, 215},
      // The fourth byte plays no part.
      {0xFF000000, 0},
      {0x01000001, 1001},
      {0xFF00073A, 1850},
      {0x80E4E1C0, 1000},
      {0x7FE4E1C1, 1},
      {0xFFFFFFFF, 215},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(yearKey(c.eventDate), c.expected) << std::hex << c.eventDate;
  }
}

// A record whose every byte is set, so that a field read from the wrong offset shows.
NewRecordBytes patternedRecord(int record, std::vector<int16_t> refs, std::vector<uint8_t> date) {
  NewRecordBytes bytes;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The record number shifts the pattern, so byte 0 is 0x48 in record 1 and 0x4F in record 2,
    // and reading the wrong record shows too. The cast wraps the sum at 256.
    bytes[i] = static_cast<uint8_t>(0x41 + record * 7 + i);
  }
  for (size_t k = 0; k < refs.size(); ++k) {
    // This relies on the references lying two bytes apart in the order surname, given names, third
    // name, split name. A fifth value lands just behind the split name reference, and the tables
    // must not pick it up.
    encodeInt16(bytes, new_layout::kSurnameRef + 2 * k, refs[k]);
  }
  for (size_t k = 0; k < date.size(); ++k) {
    bytes[new_layout::kEvent1Date + k] = date[k];
  }
  return bytes;
}

// A pmr vector has another allocator type than a plain one, so the two can't be compared with ==
// until the entries are copied.
std::vector<int16_t> entries(const std::pmr::vector<int16_t>& table) {
  return {table.begin(), table.end()};
}

TEST(FillIndexTablesTest, CopiesNameReferencesAndKeysTheFirstEventDate) {
  MemoryFileSystem files;
  std::unique_ptr<File> file = files.createNew("T.kjq");
  // Record 3 is a duplicate of record 1 with the same name items and a date of its own.
  writeRecord(*file, 1, patternedRecord(1, {5, 6, 7, 8, 9}, {0x3A, 0x07, 0x00, 0xFF}));
  // The references take in both ends of the 16-bit range, so a lost sign or a clamped value would
  // show. The date bytes read little-endian as 15000001, so the year key is 1.
  writeRecord(*file, 2, patternedRecord(2, {-1, 0, 32767, -32768}, {0xC1, 0xE1, 0xE4, 0x00}));
  writeRecord(*file, 3, patternedRecord(3, {5, 6, 7, 8, 9}, {0x00, 0x00, 0x00, 0x7F}));
  writeRecord(*file, 4, NewRecordBytes{});
  // Taken before the call so that the last check can show that filling the tables leaves the
  // file's bytes as they were.
  const std::vector<uint8_t> before = files.contents("T.kjq");

  const IndexTables tables = fillIndexTables(*file, 4);

  EXPECT_EQ(entries(tables.surnameRefs), (std::vector<int16_t>{0, 5, -1, 5, 0}));
  EXPECT_EQ(entries(tables.givenNamesRefs), (std::vector<int16_t>{0, 6, 0, 6, 0}));
  EXPECT_EQ(entries(tables.thirdNameRefs), (std::vector<int16_t>{0, 7, 32767, 7, 0}));
  EXPECT_EQ(entries(tables.splitNameRefs), (std::vector<int16_t>{0, 8, -32768, 8, 0}));
  EXPECT_EQ(entries(tables.yearKeys), (std::vector<int16_t>{0, 1850, 1, 0, 0}));
  EXPECT_EQ(files.contents("T.kjq"), before);
}

TEST(FillIndexTablesTest, HoldsExactlyCountRecords) {
  MemoryFileSystem files;
  std::unique_ptr<File> file = files.createNew("T.kjq");
  writeRecord(*file, 1, patternedRecord(1, {1, 2, 3, 4}, {1, 0, 0, 0}));
  writeRecord(*file, 2, patternedRecord(2, {5, 6, 7, 8}, {2, 0, 0, 0}));

  // The file holds two records, so it is count, not the file's length, that ends the reading.
  const IndexTables tables = fillIndexTables(*file, 1);
  EXPECT_EQ(entries(tables.surnameRefs), (std::vector<int16_t>{0, 1}));
  EXPECT_EQ(entries(tables.yearKeys), (std::vector<int16_t>{0, 1001}));
  // With a count of 0 no record is read and only entry 0 remains.
  EXPECT_EQ(entries(fillIndexTables(*file, 0).yearKeys), (std::vector<int16_t>{0}));
}

}  // namespace
}  // namespace kjconv
