/*
 * Checks the decoding of name items against byte images built by hand. Small helpers put an image
 * together from plain characters, flagged bytes and block numbers; load passes it through an
 * in-memory file to loadNameTextFile, and the tests compare what readItem and readItemAfterPlus
 * return. The cases go from well-formed layouts through damaged continuations to the limits of
 * item numbers and file length. One test and the plus cases take their images from encodeNameItem
 * instead.
 */
#include "olddb/name_text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/records/coding.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"

namespace kjconv {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kEnd = 127;
// This terminator has its top bit set, so code that cleared the flag before testing for an end
// would read it as character 127.
constexpr uint8_t kEnd2 = 255;

// The result owns its bytes, so it stays usable after the file and the file system are gone.
NameTextFile load(Bytes bytes) {
  MemoryFileSystem files;
  files.addFile("db.DA4", std::move(bytes));
  return loadNameTextFile(*files.openForReading("db.DA4"));
}

uint8_t flagged(char c) {
  return static_cast<uint8_t>(static_cast<uint8_t>(c) | 0x80);
}

// The bytes of a text, unflagged.
Bytes chars(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Taking the left side by value lets a chain of + grow one image from left to right without
// changing the named parts.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The low byte comes first, the order in which readItem puts a block number together: 2 becomes
// the bytes 2, 0.
Bytes word(int16_t value) {
  Bytes bytes(2);
  encodeInt16(bytes, 0, value);
  return bytes;
}

// Characters 1 to 6, a flagged 7th, the 8th byte and the continuation block number.
Bytes continued(std::string_view firstSix, char seventh, uint8_t eighth, int16_t block) {
  // These are 6 + 1 + 1 + 2 = 10 bytes, exactly one block, so whatever a test appends starts block
  // 2.
  return chars(firstSix) + Bytes{flagged(seventh), eighth} + word(block);
}

TEST(NameTextFileTest, ItemLayouts) {
  struct Case {
    const char* name;
    Bytes bytes;  // item 1 starts at the first byte
    std::string expected;
  };
  // Bytes after the expected end, such as XYZ behind a terminator, show that reading stops in
  // time. For the later block, ten X's fill block 2 and IJKL starts at byte 20, which is block 3.
  // An 8th byte of 127 or 255 before a block number is not tested as a terminator; 255 loses its
  // top bit, so both give \x7F. With the continuation back to block 1, the flagged G is the 15th
  // character and ends the item.
  const Case cases[] = {
      {"up to 7, terminator 127", chars("ABC") + Bytes{kEnd} + chars("XYZ"), "ABC"},
      {"up to 7, terminator 255", chars("ABC") + Bytes{kEnd2} + chars("XYZ"), "ABC"},
      {"7 and a terminator", chars("ABCDEFG") + Bytes{kEnd} + chars("XY"), "ABCDEFG"},
      {"7 ended by the file", chars("ABCDEFG"), "ABCDEFG"},
      {"control bytes and 0 are characters", Bytes{'A', 0, 1, 'B', kEnd}, std::string("A\0\1B", 4)},
      {"8 unflagged, bytes 9 and 10 not read", chars("ABCDEFGHIJ"), "ABCDEFGH"},
      {"8th flagged: 10 characters", chars("ABCDEFG") + Bytes{flagged('H')} + chars("IJKL"),
       "ABCDEFGHIJ"},
      {"8th flagged: 9 characters", chars("ABCDEFG") + Bytes{flagged('H'), 'I', kEnd2},
       "ABCDEFGHI"},
      {"8th flagged, 9th a terminator", chars("ABCDEFG") + Bytes{flagged('H'), kEnd, 'J'},
       "ABCDEFGH"},
      {"8th flagged, flags on 9 and 10 cleared",
       chars("ABCDEFG") + Bytes{flagged('H'), flagged('I'), flagged('J')}, "ABCDEFGHIJ"},
      {"flags on 1 to 6 only cleared",
       Bytes{flagged('A'), flagged('B'), flagged('C'), flagged('D'), flagged('E'), flagged('F')} +
           chars("GHIJ"),
       "ABCDEFGH"},
      {"flag on the 2nd", Bytes{'A', flagged('B'), 'C', kEnd}, "ABC"},
      {"continuation of 7 and more", continued("ABCDEF", 'G', 'H', 2) + chars("IJKLMNOPQR"),
       "ABCDEFGHIJKLMNO"},
      {"continuation of 3",
       continued("ABCDEF", 'G', 'H', 2) + chars("IJK") + Bytes{kEnd} + chars("XYZ"), "ABCDEFGHIJK"},
      {"continuation ended by the file", continued("ABCDEF", 'G', 'H', 2) + chars("IJ"),
       "ABCDEFGHIJ"},
      {"continuation in a later block",
       continued("ABCDEF", 'G', 'H', 3) + chars("XXXXXXXXXX") + chars("IJKL") + Bytes{kEnd2},
       "ABCDEFGHIJKL"},
      {"flags in the continuation cleared",
       continued("ABCDEF", 'G', 'H', 2) + Bytes{flagged('I'), 'J', flagged('K'), kEnd},
       "ABCDEFGHIJK"},
      {"8th byte flagged", continued("ABCDEF", 'G', flagged('H'), 2) + chars("IJ") + Bytes{kEnd},
       "ABCDEFGHIJ"},
      {"8th byte 127 is a character", continued("ABCDEF", 'G', kEnd, 2) + chars("I") + Bytes{kEnd},
       "ABCDEFG\x7FI"},
      {"8th byte 255 is a character", continued("ABCDEF", 'G', kEnd2, 2) + chars("I") + Bytes{kEnd},
       "ABCDEFG\x7FI"},
      // A continuation that names the item's own block is read once: no second continuation.
      {"continuation back to the first block", continued("ABCDEF", 'G', 'H', 1), "ABCDEFGHABCDEFG"},
      {"surrounding blanks trimmed", chars("  A B ") + Bytes{kEnd}, "A B"},
      {"blanks only", chars("   ") + Bytes{kEnd}, ""},
      {"only blanks are trimmed", chars("\t A ") + Bytes{kEnd}, "\t A"},
      {"trimmed after a continuation",
       continued("   ABC", 'D', 'E', 2) + chars("F  ") + Bytes{kEnd}, "ABCDEF"},
      {"empty item", Bytes{kEnd, 'A'}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readItem(load(c.bytes), 1), c.expected) << c.name;
  }
}

// The cases stop readItem in three ways. A missing 8th byte or half a block number ends it inside
// the flagged 7th character; a number below 1 is refused before the cursor moves; a block at or
// past the end moves the cursor, and the next read finds nothing. IJK after a bad number must not
// show up in the text.
TEST(NameTextFileTest, DamagedContinuationGivesTheFirstBlockReadSoFar) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"8th byte cut off", chars("ABCDEF") + Bytes{flagged('G')}, "ABCDEFG"},
      {"block number cut off", chars("ABCDEF") + Bytes{flagged('G'), 'H'}, "ABCDEFGH"},
      {"high byte of the block number cut off", chars("ABCDEF") + Bytes{flagged('G'), 'H', 2},
       "ABCDEFGH"},
      {"block number 0", continued("ABCDEF", 'G', 'H', 0) + chars("IJK"), "ABCDEFGH"},
      {"block number -1", continued("ABCDEF", 'G', 'H', -1) + chars("IJK"), "ABCDEFGH"},
      {"block number -32768", continued("ABCDEF", 'G', 'H', -32768) + chars("IJK"), "ABCDEFGH"},
      {"block beyond the end", continued("ABCDEF", 'G', 'H', 3) + chars("IJKLMNOPQR"), "ABCDEFGH"},
      {"block just at the end", continued("ABCDEF", 'G', 'H', 2), "ABCDEFGH"},
      {"highest block number", continued("ABCDEF", 'G', 'H', 32767), "ABCDEFGH"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readItem(load(c.bytes), 1), c.expected) << c.name;
  }
}

TEST(NameTextFileTest, ItemNumbers) {
  // Three full blocks: items 1 to 3 hold texts, 4 is where the file ends.
  const NameTextFile file = load(chars("ONE") + Bytes(7, kEnd) + chars("TWO") + Bytes(7, kEnd) +
                                 chars("THREEXYZ") + Bytes(2, kEnd));
  struct Case {
    int16_t item;
    std::string expected;
  };
  // The file has 30 bytes. Item 4 starts at byte 30, equal to the length, so it passes the range
  // test and ends at the first read; item 5 would start at 40 and is refused. Item -32768 gives a
  // start of -327690, refused as negative.
  const Case cases[] = {
      {1, "ONE"}, {2, "TWO"}, {3, "THREEXYZ"}, {4, ""},     {5, ""},
      {0, ""},    {-1, ""},   {-32768, ""},    {32767, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readItem(file, c.item), c.expected) << c.item;
  }
}

TEST(NameTextFileTest, LastBlockCutShort) {
  // The file has 13 bytes: item 2 starts at byte 10 and is ended by the file after three
  // characters, while item 3 would start at 20.
  const NameTextFile file = load(Bytes(10, kEnd) + chars("XYZ"));
  EXPECT_EQ(readItem(file, 2), "XYZ");
  EXPECT_EQ(readItem(file, 3), "");
}

TEST(NameTextFileTest, EmptyFile) {
  const NameTextFile file = load({});
  // Item 1 starts at 0, which is not beyond a length of 0, so it is the empty byte vector that
  // ends it; the other two fail the range test.
  for (int16_t item : {int16_t{1}, int16_t{2}, int16_t{32767}}) {
    EXPECT_EQ(readItem(file, item), "") << item;
    EXPECT_EQ(readItemAfterPlus(file, item), "") << item;
  }
}

TEST(NameTextFileTest, HighestItemOfAFileLongerThanItsReach) {
  // 32767 blocks and a little more; item 32767 is the last that can be named, and its
  // continuation may be block 32767 too.
  Bytes bytes(32767 * 10 + 25, kEnd);
  // Item 32767 starts at byte 327660, and its ten bytes end at 327670, exactly where the loaded
  // part of the file ends.
  const size_t last = 32766 * 10;
  const Bytes item = continued("ABCDEF", 'G', 'H', 32767);
  std::copy(item.begin(), item.end(), bytes.begin() + static_cast<std::ptrdiff_t>(last));
  // Item 32766 fills its block without a terminator, so it must stop by its count of 10 and not
  // run into the next item.
  Bytes tenth = chars("ABCDEFG") + Bytes{flagged('H')} + chars("IJ");
  std::copy(tenth.begin(), tenth.end(), bytes.begin() + static_cast<std::ptrdiff_t>(last - 10));
  const NameTextFile file = load(std::move(bytes));
  EXPECT_EQ(readItem(file, 32766), "ABCDEFGHIJ");
  EXPECT_EQ(readItem(file, 32767), "ABCDEFGHABCDEFG");
}

TEST(NameTextFileTest, WellFormedItemsReadBackWhole) {
  // The builder's items, every length: the continuation goes right after the first block.
  const std::string alphabet = "ABCDEFGHIJKLMNO";
  // Lengths 1 to 15 pass through every layout: terminated up to 7, exactly 8, a flagged 8th for 9
  // and 10, and a continuation from 11.
  for (size_t n = 1; n <= alphabet.size(); ++n) {
    const std::string text = alphabet.substr(0, n);
    EXPECT_EQ(readItem(load(encodeNameItem(text, 2)), 1), text) << n;
  }
}

TEST(NameTextFileTest, ReadItemAfterPlus) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // "A+ B" gives two blanks, one added and one from the text. In "ABCDEFGH+IJKLM" the plus is the
  // 9th character, so it is found only if the continuation has been joined first.
  const Case cases[] = {
      {"DR+JR", " JR"},
      {"+JR", " JR"},
      {"A+ B", "  B"},
      {"A+B+C", " B+C"},
      {"DR+", ""},
      {"DR", ""},
      {"A+  ", ""},
      {"+", ""},
      {"  X+Y  ", " Y"},
      {"", ""},
      {"ABCDEFGH+IJKLM", " IJKLM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readItemAfterPlus(load(encodeNameItem(c.text, 2)), 1), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace kjconv
