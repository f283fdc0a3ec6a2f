/*
 * Checks nameItem and textAfterPlus on small name files built in memory. The helpers join plain
 * characters, flagged characters and terminators byte by byte, so the expected text follows from
 * where each byte falls in the 10-byte blocks. Each table row runs under its own trace, so a
 * failure names the row.
 */
#include "kjdump/verify/name_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kjconv::verify {
namespace {

using Bytes = std::vector<uint8_t>;

// The length equals the number of bytes held, so the check of an item's start and the end of the
// readable bytes agree.
NameTexts namesOf(const Bytes& bytes) {
  return {static_cast<int64_t>(bytes.size()), bytes};
}

// The bytes of a text, with `flags` naming the character positions (from 1) whose top bit is
// set.
Bytes text(const std::string& chars, std::initializer_list<size_t> flags = {}) {
  // A position is used unchecked as index position - 1, so it must lie within the text: {7} turns
  // the "G" of "ABCDEFG" from 0x47 into 0xC7.
  Bytes bytes(chars.begin(), chars.end());
  for (const size_t position : flags) {
    bytes[position - 1] |= 0x80;
  }
  return bytes;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kEnd = {0x7F};

// Every row reads item 1, which starts at offset 0. Block 2 starts at offset 10, right behind the
// block number, so the text joined on there continues the item; block 9 would start at offset 80
// of a 10-byte file, and the item keeps its eight characters.
TEST(VerifyNameItemsTest, ReadsEachLayoutOfAnItem) {
  const struct Case {
    const char* what;
    Bytes file;
    std::string item1;
  } cases[] = {
      {"a terminator 127", text("ABC") + kEnd + text("XYZZYX"), "ABC"},
      {"a terminator 255", text("ABC") + Bytes{0xFF} + text("XYZZYX"), "ABC"},
      {"eight unflagged characters and nothing more", text("ABCDEFGHIJ"), "ABCDEFGH"},
      {"a flagged 8th character and two more", text("ABCDEFGHIJ", {8}) + text("KL"), "ABCDEFGHIJ"},
      {"a flagged 8th character, one more and a terminator",
       text("ABCDEFGHI", {8}) + kEnd + text("KL"), "ABCDEFGHI"},
      // Byte 8 is a character even when it is a terminator value; bytes 9 and 10 name block 2.
      {"a continuation of seven characters and more",
       text("ABCDEFG", {7}) + Bytes{0x7F, 2, 0} + text("HIJKLMNOP"), "ABCDEFG\x7FHIJKLMN"},
      {"a continuation of three characters",
       text("ABCDEFGH", {7}) + Bytes{2, 0} + text("IJK") + kEnd, "ABCDEFGHIJK"},
      {"a flag on the 2nd character", text("ABC", {2}) + kEnd, "ABC"},
      {"blanks around the letters", text("  AB C ") + kEnd, "AB C"},
      {"blanks only", text("    ") + kEnd, ""},
      {"control bytes stay", Bytes{0x01, 'A', 0x00, ' '} + kEnd,
       std::string("\x01"
                   "A\0",
                   3)},
      {"the end of the file inside the item", text("ABC"), "ABC"},
      {"a continuation block beyond the end of the file", text("ABCDEFGH", {7}) + Bytes{9, 0},
       "ABCDEFGH"},
      {"a continuation block number below 1", text("ABCDEFGH", {7}) + Bytes{0, 0} + text("IJ"),
       "ABCDEFGH"},
      {"a block number cut short by the end of the file", text("ABCDEFGH", {7}) + Bytes{2},
       "ABCDEFGH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nameItem(namesOf(c.file), 1), c.item1);
  }
}

// The file is two blocks, 20 bytes. Number 3 starts at offset 20, which equals the length and
// passes the range check, so the empty text comes from the first failed read; number 4 starts at
// 30 and is turned away before reading.
TEST(VerifyNameItemsTest, NumbersThatNameNoTextGiveTheEmptyText) {
  const NameTexts names = namesOf(text("ABCDEFGHI") + kEnd + text("KLMNOPQRS") + kEnd);
  EXPECT_EQ(nameItem(names, 2), "KLMNOPQR");
  for (const int16_t number : {0, -1, -32768, 3, 4, 32767}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(nameItem(names, number), "");
  }
  EXPECT_EQ(nameItem(namesOf({}), 1), "");
}

// The added blank comes on top of the item's own, so "A+ B" gives two blanks before the "B".
TEST(VerifyNameItemsTest, TextAfterPlusKeepsWhatFollowsTheFirstPlus) {
  const struct Case {
    const char* item;
    const char* afterPlus;
  } cases[] = {
      {"DR+JR", " JR"}, {"+JR", " JR"}, {"A+ B", "  B"}, {"A+B+C", " B+C"},
      {"DR+", ""},      {"DR", ""},     {"+", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(textAfterPlus(namesOf(text(c.item) + kEnd), 1), c.afterPlus);
  }
}

}  // namespace
}  // namespace kjconv::verify
