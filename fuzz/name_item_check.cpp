/*
 * Reads arbitrary bytes as a name text file, asks the item reader for many item numbers and
 * returns the first broken property as text. checkNameItems takes explicit numbers from the front
 * of the input, loads the rest as the file and adds numbers around its block range; checkItem then
 * tests each result by itself.
 */
#include "fuzz/name_item_check.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "olddb/name_text_file.h"
#include "testing/memory_file_system.h"

namespace kjconv {

namespace {

// Used as a modulus, so an input asks for at most seven explicit numbers.
constexpr size_t kMaxExplicitItems = 8;
constexpr int64_t kBlockLength = 10;

std::string describe(int16_t itemNumber, const std::string& fault, const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    // Holds a backslash, an x, two digits and the closing zero.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    shown += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string(hex);
  }
  return "item " + std::to_string(itemNumber) + ": " + fault + " [" + shown + "]";
}

std::string checkItem(const NameTextFile& names, int16_t itemNumber) {
  const std::string text = readItem(names, itemNumber);
  if (text.size() > 15) {
    return describe(itemNumber, "more than 15 characters", text);
  }
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
    return describe(itemNumber, "blank left at an end", text);
  }
  for (unsigned char c : text) {
    if (c > 127) {
      return describe(itemNumber, "byte above 127", text);
    }
  }
  // Item 3 starts at byte 20 and item 0 at -10, before the file. The 64-bit type keeps even -32768
  // from overflowing.
  const int64_t start = (static_cast<int64_t>(itemNumber) - 1) * kBlockLength;
  if ((start < 0 || start >= names.length) && !text.empty()) {
    return describe(itemNumber, "text for an item outside the file", text);
  }

  const std::string afterPlus = readItemAfterPlus(names, itemNumber);
  const size_t plus = text.find('+');
  // The first plus counts: "Dr+Jr" must give " Jr", while a text with no plus, or with its first
  // plus at the end, must give nothing.
  const std::string expected = plus == std::string::npos || plus + 1 == text.size()
                                   ? ""
                                   : std::string(" ").append(text, plus + 1);
  if (afterPlus != expected) {
    return describe(itemNumber, "text after the plus differs from the item's", afterPlus);
  }
  return "";
}

}  // namespace

std::string checkNameItems(std::span<const uint8_t> input) {
  std::vector<int16_t> itemNumbers;
  size_t pos = 0;
  if (!input.empty()) {
    const size_t k = input[0] % kMaxExplicitItems;
    pos = 1;
    // A number needs both its bytes; a lone last byte is left to the file.
    for (size_t i = 0; i < k && pos + 1 < input.size(); ++i, pos += 2) {
      itemNumbers.push_back(static_cast<int16_t>(input[pos] | (input[pos + 1] << 8)));
    }
  }
  const std::span<const uint8_t> fileBytes = input.subspan(std::min(pos, input.size()));

  MemoryFileSystem files;
  files.addFile("names.DA4", std::vector<uint8_t>(fileBytes.begin(), fileBytes.end()));
  const NameTextFile names = loadNameTextFile(*files.openForReading("names.DA4"));

  // Rounds up, so 25 bytes count as 3 blocks and items -1 to 5 are asked for.
  const int64_t blocks = (static_cast<int64_t>(fileBytes.size()) + kBlockLength - 1) / kBlockLength;
  // The cap keeps the cast to 16 bits exact for huge files.
  for (int64_t n = -1; n <= std::min<int64_t>(blocks + 2, std::numeric_limits<int16_t>::max());
       ++n) {
    itemNumbers.push_back(static_cast<int16_t>(n));
  }
  itemNumbers.push_back(std::numeric_limits<int16_t>::min());
  itemNumbers.push_back(std::numeric_limits<int16_t>::max());

  for (int16_t itemNumber : itemNumbers) {
    if (std::string fault = checkItem(names, itemNumber); !fault.empty()) {
      return fault;
    }
  }
  return "";
}

}  // namespace kjconv
