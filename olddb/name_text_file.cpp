/*
 * Decodes the variable-length name texts of NAME.DA4 from a copy of the file held in memory.
 * loadNameTextFile fills that copy once; readItem then moves a cursor through it byte by byte, and
 * readItemAfterPlus and nameLine build their strings from what readItem returns. Damaged or
 * missing data shortens the text, down to an empty one.
 */
#include "olddb/name_text_file.h"

#include <optional>

#include "console/records/text.h"

namespace kjconv {

namespace {

// Eight characters come from the first block and at most seven from the continuation, so reading
// stays inside both blocks.
constexpr size_t kMaxItemLength = 15;
constexpr size_t kTwoByteItemLength = 10;

bool isTerminator(uint8_t byte) {
  return byte == 127 || byte == 255;
}

char withoutFlag(uint8_t byte) {
  return static_cast<char>(byte & 0x7F);
}

}  // namespace

NameTextFile loadNameTextFile(File& file) {
  NameTextFile text;
  text.length = file.length();
  text.bytes.resize(static_cast<size_t>(std::min(text.length, kReachableNameBytes)));
  text.bytes.resize(file.read(0, text.bytes));
  return text;
}

std::string readItem(const NameTextFile& file, int16_t itemNumber) {
  const int64_t start = (static_cast<int64_t>(itemNumber) - 1) * kNameBlockLength;
  if (start < 0 || start > file.length) {
    return "";
  }
  int64_t pos = start;
  auto next = [&]() -> std::optional<uint8_t> {
    if (pos < 0 || pos >= static_cast<int64_t>(file.bytes.size())) {
      return std::nullopt;
    }
    return file.bytes[static_cast<size_t>(pos++)];
  };

  std::string text;
  size_t limit = kMaxItemLength;
  for (;;) {
    const std::optional<uint8_t> byte = next();
    if (!byte || isTerminator(*byte)) {
      break;
    }
    // 255 has ended the loop above, so it is never taken here for a flagged 127.
    if (*byte >= 128) {
      text.push_back(withoutFlag(*byte));
      if (text.size() == 8) {
        limit = kTwoByteItemLength;
      }
      if (text.size() == 7) {
        // A flagged 7th character: the 8th follows, then the continuation block number.
        const std::optional<uint8_t> eighth = next();
        if (!eighth) {
          break;
        }
        text.push_back(withoutFlag(*eighth));
        const std::optional<uint8_t> low = next();
        const std::optional<uint8_t> high = next();
        if (!low || !high) {
          break;
        }
        const int16_t block = static_cast<int16_t>(*low | (*high << 8));
        if (block < 1) {
          break;
        }
        // Block 3 starts at byte 20. A block past the end makes the next read fail, which keeps
        // the 8 characters read so far.
        pos = (static_cast<int64_t>(block) - 1) * kNameBlockLength;
      }
    } else {
      text.push_back(static_cast<char>(*byte));
      // After a continuation the text already holds 8 characters, so this stop applies to the
      // first block alone.
      if (text.size() == 8) {
        break;
      }
    }
    if (text.size() >= limit) {
      break;
    }
  }

  return std::string(trimBlanks(text));
}

std::string readItemAfterPlus(const NameTextFile& file, int16_t itemNumber) {
  const std::string text = readItem(file, itemNumber);
  const size_t plus = text.find('+');
  // readItem has trimmed the text, so "A+  " arrives as "A+" and gives nothing.
  if (plus == std::string::npos || plus + 1 == text.size()) {
    return "";
  }
  return std::string(" ").append(text, plus + 1);
}

std::string nameLine(const NameTextFile& file, int16_t givenNamesRef, int16_t surnameRef) {
  return readItem(file, givenNamesRef) + " " + readItem(file, surnameRef);
}

}  // namespace kjconv
