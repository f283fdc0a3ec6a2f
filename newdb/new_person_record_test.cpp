/*
 * Checks the person record's byte layout from several sides: the field list itself, encoding and
 * decoding of a record with known bytes, round trips of arbitrary bytes, and record positions in a
 * file. countingRecord() and countingBytes() state the same record as values and as bytes, and
 * must be changed together. Because nearly every byte there has a different value, a field that is
 * shifted or has its bytes swapped shows up as a mismatch.
 */
#include "newdb/new_person_record.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "testing/layout_rows.h"
#include "testing/memory_file_system.h"

namespace kjconv {
namespace {

using Bytes = std::vector<uint8_t>;

// Each field (its offset on the right) holds the values that put byte i + 1 at offset i when
// the fields are packed in order, little-endian; the last field is negative.
NewPersonRecord countingRecord() {
  NewPersonRecord r;
  r.surnameRef = 0x0201;                              // 0
  r.givenNamesRef = 0x0403;                           // 2
  r.thirdNameRef = 0x0605;                            // 4
  r.splitNameRef = 0x0807;                            // 6
  r.splitNameRef2 = 0x0A09;                           // 8
  r.sex = 0x0B;                                       // 10
  // The lowest byte comes first: offsets 11 to 14 hold 0C, 0D, 0E and 0F.
  r.event1Date = 0x0F0E0D0C;                          // 11
  r.event1Ref = 0x1110;                               // 15
  r.event1Spare = {0x1312, 0x1514, 0x1716};           // 17
  r.event2Date = 0x1B1A1918;                          // 23
  r.event2Ref = 0x1D1C;                               // 27
  r.event2Spare = {0x1F1E, 0x2120, 0x2322};           // 29
  r.event3Date = 0x27262524;                          // 35
  r.event3Ref = 0x2928;                               // 39
  r.event3Spare = {0x2B2A, 0x2D2C, 0x2F2E};           // 41
  r.event4Date = 0x33323130;                          // 47
  r.event4Ref = 0x3534;                               // 51
  r.event4Spare = {0x3736, 0x3938, 0x3B3A};           // 53
  r.father = 0x3D3C;                                  // 59
  r.marriageDate = 0x41403F3E;                        // 61
  r.marriageRef = 0x4342;                             // 65
  r.marriageSpare = {0x4544, 0x4746, 0x4948};         // 67
  r.spouse = 0x4B4A;                                  // 73
  r.firstMarriage = 0x4D4C;                           // 75
  r.otherMarriage = 0x4F4E;                           // 77
  r.sibling = 0x5150;                                 // 79
  r.firstChild = 0x5352;                              // 81
  r.husbandWordB = 0x5554;                            // 83
  r.husbandWordA = 0x5756;                            // 85
  r.auxCode = {0x58, 0x59, 0x5A};                     // 87
  r.auxValue1 = {0x5B, 0x5C, 0x5D, 0x5E, 0x5F};       // 90
  r.auxValue2 = {0x60, 0x61, 0x62, 0x63, 0x64};       // 95
  r.wifeCoupleData = {0x65, 0x66, 0x67, 0x68, 0x69};  // 100
  r.indexRank = 0x6B6A;                               // 105
  // A negative value checks that the sign survives; as 16 bits it is 0xFFFE.
  r.duplicateLink = -2;                               // 107
  return r;
}

Bytes countingBytes() {
  Bytes b(109);
  // Stops after indexRank, whose last byte at offset 106 is 107, or 0x6B.
  for (size_t i = 0; i < 107; ++i) {
    b[i] = static_cast<uint8_t>(i + 1);
  }
  // The -2 of duplicateLink, low byte first.
  b[107] = 0xFE;
  b[108] = 0xFF;
  return b;
}

TEST(NewPersonRecordTest, FieldListIsTheLayoutAndCoversEveryByteOnce) {
  EXPECT_EQ(layoutRows(new_layout::kFields),
            std::vector<LayoutRow>(std::begin(kNewPersonLayout), std::end(kNewPersonLayout)));
  // A count of 1 for each byte rules out both a gap, which would count 0, and an overlap, which
  // would count 2.
  EXPECT_EQ(fieldsPerByte(new_layout::kFields, 109), std::vector<int>(109, 1));
}

TEST(NewPersonRecordTest, FieldsPackedLittleEndianAtTheirOffsets) {
  const NewRecordBytes encoded = encodeNewPersonRecord(countingRecord());
  const Bytes expected = countingBytes();
  // Comparing one field at a time lets a failure name the row that is wrong.
  for (const LayoutRow& row : kNewPersonLayout) {
    const auto at = [&](const auto& bytes) {
      return Bytes(bytes.begin() + row.offset, bytes.begin() + row.offset + row.width);
    };
    EXPECT_EQ(at(encoded), at(expected)) << row;
  }
  EXPECT_EQ(decodeNewPersonRecord(countingBytes()), countingRecord());
}

TEST(NewPersonRecordTest, ArbitraryBytesSurviveDecodeAndEncode) {
  // The fixed seed makes the bytes the same on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int round = 0; round < 20; ++round) {
    Bytes bytes(109);
    for (uint8_t& byte : bytes) {
      // The unsigned product wraps at 32 bits, as this kind of generator needs. The byte is taken
      // from bits 16 to 23 because the lowest bits repeat after short cycles.
      seed = seed * 1103515245u + 12345u;
      byte = static_cast<uint8_t>(seed >> 16);
    }
    const NewRecordBytes again = encodeNewPersonRecord(decodeNewPersonRecord(bytes));
    // Holds for values no real record has, such as a sex byte other than 'M', 'F' or 0: neither
    // direction may normalise a field.
    EXPECT_EQ(Bytes(again.begin(), again.end()), bytes) << round;
  }
}

TEST(NewPersonRecordTest, RecordsOf109BytesNumberedFromOne) {
  MemoryFileSystem files;
  std::unique_ptr<File> file = files.createNew("db.kjq");
  NewPersonRecord third = countingRecord();
  writeRecord(*file, 1, encodeNewPersonRecord(NewPersonRecord{}));
  // Record 2 is skipped on purpose, which leaves a gap in the file.
  writeRecord(*file, 3, encodeNewPersonRecord(third));

  const Bytes bytes = files.contents("db.kjq");
  ASSERT_EQ(bytes.size(), 3u * 109);
  // Record 3 starts at (3 - 1) * 109 = 218.
  EXPECT_EQ(Bytes(bytes.begin() + 218, bytes.end()), countingBytes());
  EXPECT_EQ(countNewRecords(*file), 3);
  EXPECT_EQ(readNewRecord(*file, 3), third);
  // The gap counts as a record and reads as zero bytes, hence as a blank one.
  EXPECT_EQ(readNewRecord(*file, 2), NewPersonRecord{});
  // A number past the end also gives a blank record, not an error, so a caller can't tell the two
  // apart by the result.
  EXPECT_EQ(readNewRecord(*file, 4), NewPersonRecord{});
}

}  // namespace
}  // namespace kjconv
