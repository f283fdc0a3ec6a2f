// The name text file NAME.DA4 as the verification reads it, by its own reading of the rules:
// 10-byte blocks numbered from 1; an item of up to 15 characters starts at the block its number
// names, ends at a terminator (127 or 255), after 8 unflagged characters, or after 10 when the
// 8th is flagged, and continues in a second block when its 7th character is flagged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/files/files.h"

namespace kjconv::verify {

struct NameTexts {
  int64_t length = 0;          // the file's length in bytes
  std::vector<uint8_t> bytes;  // the bytes 16-bit item and block numbers can reach
};

NameTexts readNameTexts(File& file);

// The text of item `number` without leading and trailing blanks; empty for a number below 1
// or one whose block lies beyond the end of the file.
std::string nameItem(const NameTexts& names, int16_t number);

// Empty, or one blank followed by what comes after the first "+" of the item's text.
std::string textAfterPlus(const NameTexts& names, int16_t number);

}  // namespace kjconv::verify
