// The old name text file NAME.DA4: 10-byte blocks numbered from 1 holding the name texts that
// person records refer to by item number (the number of the item's first block). An item of
// up to 15 characters fills one block, or a block and a continuation block:
//   - up to 7 characters, then a terminator (127 or 255) or the end of the file;
//   - exactly 8 unflagged characters, no terminator;
//   - 9 or 10 characters: the 8th flagged (top bit set), the 9th and 10th in bytes 9 and 10;
//   - 11 to 15 characters: the 7th flagged, byte 8 the 8th character, bytes 9 and 10 the
//     number of the continuation block, which holds the 9th character on.
// Flagged bytes lose their top bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/files/files.h"

namespace kjconv {

inline constexpr int64_t kNameBlockLength = 10;
// The highest item or block number is 32767, and no item reads beyond the end of its block.
inline constexpr int64_t kReachableNameBytes = 32767 * kNameBlockLength;

struct NameTextFile {
  int64_t length = 0;          // the length of the file in bytes
  std::vector<uint8_t> bytes;  // every byte an item number can reach
};

// Reads the part of the file that 16-bit item and block numbers can reach.
NameTextFile loadNameTextFile(File& file);

// The text of item n, at most 15 characters, without leading and trailing blanks. An item
// number below 1, or one whose block lies beyond the file, gives the empty text. A damaged item
// whose continuation is cut short by the end of the file, or whose continuation block number is
// below 1, gives the characters of its first block read so far.
std::string readItem(const NameTextFile& file, int16_t itemNumber);

// Empty, or one blank followed by what comes after the first "+" of item n.
std::string readItemAfterPlus(const NameTextFile& file, int16_t itemNumber);

// A person's name as the collapse report prints it: the given names, one blank, the surname.
std::string nameLine(const NameTextFile& file, int16_t givenNamesRef, int16_t surnameRef);

}  // namespace kjconv
