#include "kjdump/verify/name_items.h"

#include <algorithm>
#include <optional>

namespace kjconv::verify {

namespace {

constexpr int64_t kBlockLength = 10;
// An item starts in a block numbered up to 32767 and reads no further than that block, or
// than a continuation block numbered up to 32767.
constexpr int64_t kReachableBytes = 32767 * kBlockLength;

// The bytes of one item, read on from where the reader stands.
class ItemBytes {
 public:
  ItemBytes(const NameTexts& names, int64_t start) : names_(names), at_(start) {}

  std::optional<uint8_t> next() {
    if (at_ < 0 || at_ >= static_cast<int64_t>(names_.bytes.size())) {
      return std::nullopt;
    }
    return names_.bytes[static_cast<size_t>(at_++)];
  }
  void moveToBlock(int16_t block) { at_ = (block - 1) * kBlockLength; }

 private:
  const NameTexts& names_;
  int64_t at_;
};

char withoutFlag(uint8_t byte) {
  return static_cast<char>(byte & 0x7F);
}

}  // namespace

NameTexts readNameTexts(File& file) {
  NameTexts names;
  names.length = file.length();
  names.bytes.resize(static_cast<size_t>(std::min(names.length, kReachableBytes)));
  names.bytes.resize(file.read(0, names.bytes));
  return names;
}

std::string nameItem(const NameTexts& names, int16_t number) {
  const int64_t start = (number - 1) * kBlockLength;
  if (start < 0 || start > names.length) {
    return "";
  }
  ItemBytes bytes(names, start);
  std::string text;
  size_t limit = 15;
  for (;;) {
    const std::optional<uint8_t> byte = bytes.next();
    if (!byte || *byte == 127 || *byte == 255) {
      break;
    }
    if (*byte < 128) {
      text.push_back(static_cast<char>(*byte));
      // Eight unflagged characters fill an item that has no terminator.
      if (text.size() == 8) {
        break;
      }
    } else {
      text.push_back(withoutFlag(*byte));
      // A flagged 8th character: the 9th and 10th follow and end the item.
      if (text.size() == 8) {
        limit = 10;
      }
      // A flagged 7th character: the 8th follows whatever it is, then the number of the block
      // that holds the rest. An item cut short there, or whose block number is below 1, ends
      // with what it has.
      if (text.size() == 7) {
        const std::optional<uint8_t> eighth = bytes.next();
        if (!eighth) {
          break;
        }
        text.push_back(withoutFlag(*eighth));
        const std::optional<uint8_t> low = bytes.next();
        const std::optional<uint8_t> high = bytes.next();
        if (!low || !high) {
          break;
        }
        const auto block = static_cast<int16_t>(*low | *high << 8);
        if (block < 1) {
          break;
        }
        bytes.moveToBlock(block);
      }
    }
    if (text.size() >= limit) {
      break;
    }
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string textAfterPlus(const NameTexts& names, int16_t number) {
  const std::string text = nameItem(names, number);
  const size_t plus = text.find('+');
  if (plus == std::string::npos || plus + 1 == text.size()) {
    return "";
  }
  std::string after(1, ' ');
  after.append(text, plus + 1);
  return after;
}

}  // namespace kjconv::verify
