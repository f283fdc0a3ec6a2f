/*
 * Checks the old person file code on in-memory images of 64-byte records. The first tests compare
 * the field lists and the decoder with a layout written out separately; the next cover the record
 * count at rounding limits and the version line. The last ones set link words in zeroed records,
 * run walkDeletedChain, and compare both the console transcript and the marks it leaves. They pass
 * no repair sink, so the repairs are seen through the console alone.
 */
#include "olddb/old_person_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/records/coding.h"
#include "testing/layout_rows.h"
#include "testing/memory_file_system.h"
#include "testing/virtual_console.h"

namespace kjconv {
namespace {

using Bytes = std::vector<uint8_t>;

// The tests use the returned file after the local file system is gone, so what it reads must not
// live in that object.
std::unique_ptr<File> openBytes(Bytes bytes) {
  MemoryFileSystem files;
  files.addFile("db.DA1", std::move(bytes));
  return files.openForReading("db.DA1");
}

// Record numbers start at 1, so at(17, 62) is 16 * 64 + 62 = 1086.
size_t at(int record, size_t offset) {
  return static_cast<size_t>(record - 1) * 64 + offset;
}

// The image must already be long enough to hold the word; nothing here extends it.
void putWord(Bytes& bytes, int record, size_t offset, int16_t value) {
  encodeInt16(bytes, at(record, offset), value);
}

// The layouts of the old person record and of the header, written out apart from the field
// lists, with the bytes that no field covers.
const LayoutRow kPersonLayout[] = {
    {"surnameRef", 2, 2},   {"givenNamesRef", 4, 2},    {"thirdNameRef", 6, 2},
    {"splitNameRef", 8, 2}, {"event1Date", 10, 3},      {"event2Date", 13, 3},
    {"event1Ref", 16, 2},   {"event2Ref", 18, 2},       {"event3Date", 20, 3},
    {"event3Ref", 23, 2},   {"event4Date", 25, 3},      {"event4Ref", 28, 2},
    {"father", 30, 2},      {"auxCode", 32, 3},         {"auxValue1", 35, 4},
    {"auxValue2", 39, 4},   {"deletedNextV120", 43, 2}, {"coupleWordA", 47, 2},
    {"coupleDate", 49, 3},  {"coupleByte", 52, 1},      {"spouse", 53, 2},
    {"flags", 55, 1},       {"firstMarriage", 56, 2},   {"otherMarriage", 58, 2},
    {"sibling", 60, 2},     {"coupleWordB", 62, 2},
};
// The 26 fields take 60 bytes, and these four make up the 64.
const size_t kPersonBytesUnread[] = {0, 1, 45, 46};
const LayoutRow kHeaderLayout[] = {{"formatVersion", 2, 2}, {"deletedHead", 6, 2}};

TEST(OldPersonRecordTest, FieldListsAreTheLayoutsAndCoverTheReadBytesOnce) {
  EXPECT_EQ(layoutRows(old_layout::kPersonFields),
            std::vector<LayoutRow>(std::begin(kPersonLayout), std::end(kPersonLayout)));
  // A byte covered once counts 1, so a gap between fields and an overlap of two fields would both
  // differ from this vector.
  std::vector<int> personBytes(64, 1);
  for (const size_t i : kPersonBytesUnread) {
    personBytes[i] = 0;
  }
  EXPECT_EQ(fieldsPerByte(old_layout::kPersonFields, 64), personBytes);

  EXPECT_EQ(layoutRows(old_layout::kHeaderFields),
            std::vector<LayoutRow>(std::begin(kHeaderLayout), std::end(kHeaderLayout)));
  std::vector<int> headerBytes(64, 0);
  // Only the version word at 2 and the chain head at 6 are read from the header; a new header
  // field must be entered here as well as in the layout rows.
  headerBytes[2] = headerBytes[3] = headerBytes[6] = headerBytes[7] = 1;
  EXPECT_EQ(fieldsPerByte(old_layout::kHeaderFields, 64), headerBytes);
}

TEST(OldPersonRecordTest, FieldsAtTheirOffsets) {
  // Every byte a field occupies gets a distinct value; the bytes no field reads (0, 1, 45, 46)
  // stay 0 so that encoding gives the same 64 bytes back.
  Bytes b(64, 0);
  // Each byte holds its own offset, so an expected value shows where it was read and in which
  // order: 0x0302 is bytes 2 and 3 with the low byte first, and 0x0C0B0A is the three bytes from
  // 10.
  for (size_t i = 2; i < 64; ++i) {
    b[i] = static_cast<uint8_t>(i);
  }
  b[45] = b[46] = 0;
  const OldPersonRecord r = decodeOldPersonRecord(b);
  EXPECT_EQ(r.surnameRef, 0x0302);
  EXPECT_EQ(r.givenNamesRef, 0x0504);
  EXPECT_EQ(r.thirdNameRef, 0x0706);
  EXPECT_EQ(r.splitNameRef, 0x0908);
  EXPECT_EQ(r.event1Date, 0x0C0B0Au);
  EXPECT_EQ(r.event2Date, 0x0F0E0Du);
  EXPECT_EQ(r.event1Ref, 0x1110);
  EXPECT_EQ(r.event2Ref, 0x1312);
  EXPECT_EQ(r.event3Date, 0x161514u);
  EXPECT_EQ(r.event3Ref, 0x1817);
  EXPECT_EQ(r.event4Date, 0x1B1A19u);
  EXPECT_EQ(r.event4Ref, 0x1D1C);
  EXPECT_EQ(r.father, 0x1F1E);
  EXPECT_EQ(r.auxCode, (std::array<uint8_t, 3>{0x20, 0x21, 0x22}));
  EXPECT_EQ(r.auxValue1, (std::array<uint8_t, 4>{0x23, 0x24, 0x25, 0x26}));
  EXPECT_EQ(r.auxValue2, (std::array<uint8_t, 4>{0x27, 0x28, 0x29, 0x2A}));
  EXPECT_EQ(r.deletedNextV120, 0x2C2B);
  EXPECT_EQ(r.coupleWordA, 0x302F);
  EXPECT_EQ(r.coupleDate, 0x333231u);
  EXPECT_EQ(r.coupleByte, 0x34);
  EXPECT_EQ(r.spouse, 0x3635);
  EXPECT_EQ(r.flags, 0x37);
  EXPECT_EQ(r.firstMarriage, 0x3938);
  EXPECT_EQ(r.otherMarriage, 0x3B3A);
  EXPECT_EQ(r.sibling, 0x3D3C);
  EXPECT_EQ(r.coupleWordB, 0x3F3E);

  // Encoding must put every field back at its place. A field that was decoded but not encoded
  // would leave zeros where the image has its offsets.
  const OldRecordBytes again = encodeOldPersonRecord(r);
  EXPECT_EQ(Bytes(again.begin(), again.end()), b);

  // Words are signed.
  Bytes negative(64, 0);
  // The bytes FB FF form 0xFFFB, which is 65531 without a sign and -5 as a signed word.
  negative[30] = 0xFB;
  negative[31] = 0xFF;
  EXPECT_EQ(decodeOldPersonRecord(negative).father, -5);
}

TEST(OldPersonFileTest, CountFromFileLength) {
  struct Case {
    int64_t length;
    std::vector<int> flagless;  // complete records whose flags byte is 0; all others are 0x80
    long expected;
  };
  // The last record counts only if its flags byte, at offset 55, is present and non-zero. With 18
  // * 64 + 56 bytes, record 19 is cut short but still has that byte, so the count is 19. A length
  // of 31 or 32 rounds to 0, and no record is read. At 32767.5 records the half goes to the even
  // 32768, whose flags byte is missing, so 32767 remains.
  const Case cases[] = {
      {20 * 64, {20}, 19},
      {20 * 64, {}, 20},
      {20 * 64, {19, 20}, 19},  // only the last record is examined
      // 19.5 rounds to 20, whose flags byte lies beyond the end.
      {19 * 64 + 32, {}, 19},
      // ... and it rounded up: a count of 19 would have dropped record 19.
      {19 * 64 + 32, {19}, 19},
      // 18.5 rounds to 18, a complete record.
      {18 * 64 + 32, {}, 18},
      {18 * 64 + 32, {18}, 17},
      {18 * 64 + 31, {}, 18},
      {18 * 64 + 31, {18}, 17},
      // 18 + 33/64 rounds to 19, which lacks its flags byte.
      {18 * 64 + 33, {}, 18},
      {18 * 64 + 33, {18}, 18},
      // A complete last record with its flags byte present: 56 bytes of record 19.
      {18 * 64 + 56, {}, 19},
      {0, {}, 0},
      {31, {}, 0},
      {32, {}, 0},
      {32767 * 64, {}, 32767},
      {32768 * 64, {32768}, 32767},
      {32768 * 64, {}, 32768},
      {32767 * 64 + 32, {}, 32767},
  };
  for (const Case& c : cases) {
    Bytes bytes(static_cast<size_t>(c.length), 0);
    // The loop also flags a last record that is cut short, provided that its byte 55 is inside the
    // image. Without this, every record would look flagless and each count would drop by one.
    for (int record = 1; at(record, 55) < bytes.size(); ++record) {
      bytes[at(record, 55)] = 0x80;
    }
    for (int record : c.flagless) {
      // A record listed here must have its flags byte inside the image, since the index is not
      // checked.
      bytes[at(record, 55)] = 0;
    }
    std::unique_ptr<File> file = openBytes(std::move(bytes));
    EXPECT_EQ(countPersonRecords(*file), c.expected) << "length " << c.length;
  }
}

TEST(OldPersonFileTest, CountOfAFileFarTooLargeStaysAboveTheLimit) {
  // 32769 records, the last one flagless: too large either way.
  std::unique_ptr<File> file = openBytes(Bytes(32769 * 64, 0));
  // 32769 is above the range in which the last record is examined, so nothing is deducted and the
  // count still shows that the file is too large.
  EXPECT_GT(countPersonRecords(*file), 32767);
}

TEST(OldPersonFileTest, VersionLineAndEffectiveVersion) {
  struct Case {
    int16_t stored;
    const char* line;
    int16_t effective;
  };
  // 118 and 119 lie on either side of the limit below which every version counts as 117, negative
  // ones included. 1000 is version 10.00, which has one digit too many for the mask and so gets
  // the % in front.
  const Case cases[] = {
      {118, "Database supports KJ version 1.17 or earlier", 117},
      {119, "Database supports KJ version 1.19", 119},
      {120, "Database supports KJ version 1.20", 120},
      {121, "Database supports KJ version 1.21", 121},
      {0, "Database supports KJ version 1.17 or earlier", 117},
      {-120, "Database supports KJ version 1.17 or earlier", 117},
      {1000, "Database supports KJ version %10.00", 1000},
  };
  for (const Case& c : cases) {
    VirtualConsole console;
    EXPECT_EQ(interpretHeader(OldHeader{c.stored, 0}, console), c.effective) << c.stored;
    EXPECT_EQ(console.transcript(), std::string(c.line) + "\n") << c.stored;
  }
}

TEST(OldPersonFileTest, HeaderFieldsAtTheirOffsets) {
  // The filler 0xEE makes a word read from a wrong offset differ from both expected values.
  Bytes b(64, 0xEE);
  encodeInt16(b, 2, 121);
  encodeInt16(b, 6, 25);
  const OldHeader header = decodeOldHeader(b);
  EXPECT_EQ(header.formatVersion, 121);
  EXPECT_EQ(header.deletedHead, 25);
}

// A file of records 1 to lastRecord, all zero.
Bytes emptyRecords(int lastRecord) {
  // Zeroed records hold no pointers, and their links are 0, which ends a chain. A test therefore
  // sets just the words it is about.
  return Bytes(static_cast<size_t>(lastRecord) * 64, 0);
}

// Returns the marked record numbers in rising order, not in the order of the chain. It also fails
// the test when an entry is neither -1 nor 0, so stray writes to the marks show up.
std::vector<int> markedRecords(const std::vector<int16_t>& deletedMark) {
  std::vector<int> marked;
  for (size_t r = 0; r < deletedMark.size(); ++r) {
    if (deletedMark[r] == -1) {
      marked.push_back(static_cast<int>(r));
    } else {
      EXPECT_EQ(deletedMark[r], 0) << "record " << r;
    }
  }
  return marked;
}

TEST(OldPersonFileTest, DeletedChainLinkMovesWithTheVersion) {
  // The chain is 17 -> 19. Each of the other link places points to 18 instead, so reading the
  // wrong one marks 18.
  struct Case {
    int16_t stored;
    size_t linkOffset;
  };
  // -1 and 118 become version 117 and share offset 62 with 119. 120 alone uses 43, and versions
  // above it use 6.
  const Case cases[] = {{-1, 62}, {118, 62}, {119, 62}, {120, 43}, {121, 6}, {300, 6}};
  for (const Case& c : cases) {
    Bytes bytes = emptyRecords(20);
    for (size_t offset : {size_t{62}, size_t{43}, size_t{6}}) {
      putWord(bytes, 17, offset, offset == c.linkOffset ? 19 : 18);
    }
    std::unique_ptr<File> file = openBytes(std::move(bytes));
    VirtualConsole console;
    // The walk gets the version that interpretHeader returns, not the stored one, so the two
    // functions are tested together.
    const int16_t effective = interpretHeader(OldHeader{c.stored, 17}, console);
    // The marks are indexed by record number, so 20 records need 21 entries; entry 0 is never
    // used.
    std::vector<int16_t> marks(21, 0);
    walkDeletedChain(*file, OldHeader{c.stored, 17}, effective, 20, marks, console);
    EXPECT_EQ(markedRecords(marks), (std::vector<int>{17, 19})) << c.stored;
  }
}

TEST(OldPersonFileTest, DeletedChainReport) {
  // 17 -> 18 -> ... -> 22 (links at offset 43). Records 17 to 21 each carry one non-zero
  // pointer word, record 22 all five; record 23 is not on the chain.
  Bytes bytes = emptyRecords(24);
  const size_t words[] = {30, 58, 60, 53, 56};  // father, otherMarriage, sibling, spouse, first
  // Each of these five records has a different pointer set, which ties each message to its own
  // field. -7 is no record number, yet it gets the same message as any other non-zero value.
  for (int r = 17; r <= 21; ++r) {
    putWord(bytes, r, 43, static_cast<int16_t>(r + 1));
    putWord(bytes, r, words[r - 17], -7);
  }
  // 23 is a record in the file, but a pointer in a deleted record is reported all the same. It is
  // not followed either: 23 must stay unmarked. Record 22 has no link at offset 43, so the chain
  // ends there without a complaint.
  for (size_t offset : words) {
    putWord(bytes, 22, offset, 23);
  }
  std::unique_ptr<File> file = openBytes(std::move(bytes));
  VirtualConsole console;
  std::vector<int16_t> marks(25, 0);
  walkDeletedChain(*file, OldHeader{120, 17}, 120, 24, marks, console);

  // The messages for record 22 fix the order of the five checks. The first marriage pointer is the
  // one printed as "record pointer", and a blank line closes the report of each record.
  EXPECT_EQ(console.transcript(),
            "Deleted record found at record # 17 \n"
            "Invalid father pointer; data area corrupted\n"
            "\n"
            "Deleted record found at record # 18 \n"
            "Invalid other marriage pointer; data area corrupted\n"
            "\n"
            "Deleted record found at record # 19 \n"
            "Invalid sibling pointer; data area corrupted\n"
            "\n"
            "Deleted record found at record # 20 \n"
            "Invalid spouse pointer; data area corrupted\n"
            "\n"
            "Deleted record found at record # 21 \n"
            "Invalid record pointer; data area corrupted\n"
            "\n"
            "Deleted record found at record # 22 \n"
            "Invalid father pointer; data area corrupted\n"
            "Invalid other marriage pointer; data area corrupted\n"
            "Invalid sibling pointer; data area corrupted\n"
            "Invalid spouse pointer; data area corrupted\n"
            "Invalid record pointer; data area corrupted\n"
            "\n");
  EXPECT_EQ(markedRecords(marks), (std::vector<int>{17, 18, 19, 20, 21, 22}));
}

TEST(OldPersonFileTest, NoDeletedRecords) {
  // Record 17 carries a link that must not be followed.
  Bytes bytes = emptyRecords(20);
  // A head of 0 must end the work before any record is looked at, so 18 must not be marked through
  // this link.
  putWord(bytes, 17, 43, 18);
  std::unique_ptr<File> file = openBytes(std::move(bytes));
  VirtualConsole console;
  std::vector<int16_t> marks(21, 0);
  walkDeletedChain(*file, OldHeader{120, 0}, 120, 20, marks, console);
  EXPECT_EQ(console.transcript(), "No deleted records marked in file structure\n\n");
  EXPECT_TRUE(markedRecords(marks).empty());
}

TEST(OldPersonFileTest, InvalidDeletedLinkEndsTheWalk) {
  // lastRecord 40; links at offset 62 (version 119).
  struct Case {
    const char* name;
    int16_t head;
    std::vector<std::pair<int, int16_t>> links;  // record, its link
    std::vector<int> found;                      // the records reported, in order
  };
  // A bad head reports no record at all; a bad link comes after the records that led to it. In the
  // last case the chain runs 30, 40, 17 and then names 40 again, which is in range and is refused
  // because it is already marked.
  const Case cases[] = {
      {"head below the person records", 16, {}, {}},
      {"head beyond lastRecord", 41, {}, {}},
      {"head negative", -17, {}, {}},
      {"link beyond lastRecord", 17, {{17, 41}}, {17}},
      {"link negative", 17, {{17, -5}}, {17}},
      {"link to record 1", 17, {{17, 1}}, {17}},
      {"link to itself", 17, {{17, 17}}, {17}},
      {"link back along the chain", 30, {{30, 40}, {40, 17}, {17, 40}}, {30, 40, 17}},
  };
  for (const Case& c : cases) {
    Bytes bytes = emptyRecords(40);
    for (const auto& [record, link] : c.links) {
      putWord(bytes, record, 62, link);
    }
    std::unique_ptr<File> file = openBytes(std::move(bytes));
    VirtualConsole console;
    // The entries go from 0 to 40, so a head or link of 41 has to be refused before it is used as
    // an index.
    std::vector<int16_t> marks(41, 0);
    walkDeletedChain(*file, OldHeader{119, c.head}, 119, 40, marks, console);

    std::string expected;
    for (int record : c.found) {
      // These records hold no pointers, so each heading is followed directly by its blank line.
      expected += "Deleted record found at record # " + std::to_string(record) + " \n\n";
    }
    expected += "Invalid deleted record pointer; data area corrupted\n\n";
    EXPECT_EQ(console.transcript(), expected) << c.name;
    std::vector<int> marked = c.found;
    // found follows the chain, as in 30, 40, 17, while markedRecords gives 17, 30, 40. The
    // comparison also shows that records reached before the bad link keep their marks.
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(markedRecords(marks), marked) << c.name;
  }
}

}  // namespace
}  // namespace kjconv
