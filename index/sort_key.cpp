#include "index/sort_key.h"

#include <array>
#include <charconv>
#include <vector>

namespace kjconv {

namespace {

// Upper-casing changes single bytes, a to z, so each part can be upper-cased on its own.
void appendUpperCase(std::pmr::string& key, std::string_view text) {
  for (const char c : text) {
    key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
}

using ItemReader = std::string (*)(const NameTextFile&, int16_t);

// The texts that one reading of name items gives, in capitals, each item read from the name
// text file once: persons share most of their surnames and given names.
class CapitalItems {
 public:
  CapitalItems(const NameTextFile& names, ItemReader read, std::pmr::memory_resource* memory)
      : names_(names), read_(read), where_(32768, 0, memory), texts_(memory) {}

  // The view lasts until the next item is read.
  std::string_view operator[](int16_t number) {
    if (number < 1) {
      return {};
    }
    uint32_t& where = where_[static_cast<size_t>(number)];
    if (where == 0) {
      // A length byte, then the text.
      texts_.push_back('\0');
      where = static_cast<uint32_t>(texts_.size());
      appendUpperCase(texts_, read_(names_, number));
      texts_[where - 1] = static_cast<char>(texts_.size() - where);
    }
    return std::string_view(texts_).substr(where, static_cast<unsigned char>(texts_[where - 1]));
  }

 private:
  const NameTextFile& names_;
  ItemReader read_;
  std::pmr::vector<uint32_t> where_;  // by item number: 0 until read, then where its text is
  std::pmr::string texts_;
};

struct NameParts {
  CapitalItems items;
  CapitalItems afterPlus;
};

void appendSortKey(std::pmr::string& key, const IndexTables& tables, NameParts& parts, int record) {
  const size_t r = static_cast<size_t>(record);
  const std::string_view surname = parts.items[tables.surnameRefs[r]];
  key.append(surname.empty() ? "ZZZ" : surname);
  key.push_back(' ');
  const std::string_view givenNames = parts.items[tables.givenNamesRefs[r]];
  key.append(givenNames.empty() ? "ZZZ" : givenNames);
  if (const std::string_view third = parts.items[tables.thirdNameRefs[r]]; !third.empty()) {
    key.push_back(' ');
    key.append(third);
  }
  // The text after the "+" comes with a blank of its own, so two blanks precede it.
  if (const std::string_view afterPlus = parts.afterPlus[tables.splitNameRefs[r]];
      !afterPlus.empty()) {
    key.push_back(' ');
    key.append(afterPlus);
  }
  std::array<char, 8> digits;
  const auto end = std::to_chars(digits.begin(), digits.end(), tables.yearKeys[r]).ptr;
  key.append(digits.begin(), end);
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
