#include "index/sort_key.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

namespace kjconv {

namespace {

// Every text a key is made of has at most 15 characters: a name item, or a blank and what
// follows the "+" of one.
constexpr size_t kLongestText = 15;
// A text is kept in a slot of 16 bytes, its characters and then its length, so that a key takes
// a whole slot at a time with one fixed copy.
constexpr size_t kSlot = 16;
static_assert(kLongestText < kSlot);

using ItemReader = std::string (*)(const NameTextFile&, int16_t);

// The texts that one reading of name items gives, in capitals, each item read from the name
// text file once: persons share most of their surnames and given names.
class CapitalItems {
 public:
  CapitalItems(const NameTextFile& names, ItemReader read, std::pmr::memory_resource* memory)
      : names_(names), read_(read), slotOf_(32768, 0, memory), slots_(kSlot, 0, memory) {}

  // The slot of the item's text (the first slot holds the empty text). It lasts until the next
  // item is read.
  const char* operator[](int16_t number) {
    if (number < 1) {
      return slots_.data();
    }
    uint16_t& slot = slotOf_[static_cast<size_t>(number)];
    if (slot == 0) {
      // Upper-casing changes single bytes, a to z.
      const std::string text = read_(names_, number);
      slot = static_cast<uint16_t>(slots_.size() / kSlot);
      slots_.resize(slots_.size() + kSlot, 0);
      char* to = slots_.data() + slot * kSlot;
      for (size_t i = 0; i < text.size() && i < kLongestText; ++i) {
        const char c = text[i];
        to[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      }
      to[kLongestText] = static_cast<char>(std::min(text.size(), kLongestText));
    }
    return slots_.data() + static_cast<size_t>(slot) * kSlot;
  }

 private:
  const NameTextFile& names_;
  ItemReader read_;
  std::pmr::vector<uint16_t> slotOf_;  // by item number: 0 until it is read, then its slot
  std::pmr::vector<char> slots_;
};

size_t textLength(const char* slot) {
  return static_cast<unsigned char>(slot[kLongestText]);
}

struct NameParts {
  CapitalItems items;
  CapitalItems afterPlus;
};

// The texts "ZZZ" takes the place of.
constexpr std::array<char, kSlot> kZzz = {'Z', 'Z', 'Z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};

// Room for the longest key, 67 bytes, and a slot copied whole behind its last text.
using KeyBuffer = std::array<char, 96>;

// Copies a text's slot to the end of the key, which then ends behind the text.
void appendText(KeyBuffer& key, size_t& length, const char* slot) {
  std::memcpy(key.data() + length, slot, kSlot);
  length += textLength(slot);
}

void appendSortKey(std::pmr::string& keys, const IndexTables& tables, NameParts& parts,
                   int record) {
  const size_t r = static_cast<size_t>(record);
  KeyBuffer key;
  size_t length = 0;
  const char* surname = parts.items[tables.surnameRefs[r]];
  appendText(key, length, textLength(surname) == 0 ? kZzz.data() : surname);
  key[length++] = ' ';
  const char* givenNames = parts.items[tables.givenNamesRefs[r]];
  appendText(key, length, textLength(givenNames) == 0 ? kZzz.data() : givenNames);
  if (const char* third = parts.items[tables.thirdNameRefs[r]]; textLength(third) != 0) {
    key[length++] = ' ';
    appendText(key, length, third);
  }
  // The text after the "+" comes with a blank of its own, so two blanks precede it.
  if (const char* afterPlus = parts.afterPlus[tables.splitNameRefs[r]];
      textLength(afterPlus) != 0) {
    key[length++] = ' ';
    appendText(key, length, afterPlus);
  }
  length = static_cast<size_t>(
      std::to_chars(key.data() + length, key.data() + key.size(), tables.yearKeys[r]).ptr -
      key.data());
  keys.append(key.data(), length);
}

}  // namespace

SortKeys buildSortKeys(const IndexTables& tables, const NameTextFile& names, int count) {
  std::pmr::memory_resource* memory = tables.memory();
  SortKeys keys{std::pmr::string(memory), std::pmr::vector<uint32_t>(memory)};
  keys.ends.reserve(static_cast<size_t>(count) + 1);
  keys.ends.push_back(0);  // where key 1 starts
  // Room for keys of a usual length, so that the buffer is seldom copied as it grows.
  keys.bytes.reserve(static_cast<size_t>(count) * 32);
  NameParts parts{{names, readItem, memory}, {names, readItemAfterPlus, memory}};
  for (int r = 1; r <= count; ++r) {
    appendSortKey(keys.bytes, tables, parts, r);
    keys.ends.push_back(static_cast<uint32_t>(keys.bytes.size()));
  }
  return keys;
}

}  // namespace kjconv
