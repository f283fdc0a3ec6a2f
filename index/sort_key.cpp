#include "index/sort_key.h"

#include <array>
#include <charconv>

namespace kjconv {

namespace {

// Upper-casing changes single bytes, a to z, so each part can be upper-cased on its own.
void appendUpperCase(std::string& key, std::string_view text) {
  for (const char c : text) {
    key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
}

void appendSortKey(std::string& key, const IndexTables& tables, const NameTextFile& names,
                   int record) {
  const size_t r = static_cast<size_t>(record);
  const std::string surname = readItem(names, tables.surnameRefs[r]);
  appendUpperCase(key, surname.empty() ? "ZZZ" : surname);
  key.push_back(' ');
  const std::string givenNames = readItem(names, tables.givenNamesRefs[r]);
  appendUpperCase(key, givenNames.empty() ? "ZZZ" : givenNames);
  if (const std::string third = readItem(names, tables.thirdNameRefs[r]); !third.empty()) {
    key.push_back(' ');
    appendUpperCase(key, third);
  }
  // The text after the "+" comes with a blank of its own, so two blanks precede it.
  if (const std::string afterPlus = readItemAfterPlus(names, tables.splitNameRefs[r]);
      !afterPlus.empty()) {
    key.push_back(' ');
    appendUpperCase(key, afterPlus);
  }
  std::array<char, 8> digits;
  const auto end = std::to_chars(digits.begin(), digits.end(), tables.yearKeys[r]).ptr;
  key.append(digits.begin(), end);
}

}  // namespace

SortKeys buildSortKeys(const IndexTables& tables, const NameTextFile& names, int count) {
  SortKeys keys;
  keys.ends.reserve(static_cast<size_t>(count) + 1);
  for (int r = 1; r <= count; ++r) {
    appendSortKey(keys.bytes, tables, names, r);
    keys.ends.push_back(static_cast<uint32_t>(keys.bytes.size()));
  }
  return keys;
}

std::string personSortKey(const IndexTables& tables, const NameTextFile& names, int record) {
  std::string key;
  appendSortKey(key, tables, names, record);
  return key;
}

}  // namespace kjconv
