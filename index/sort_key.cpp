#include "index/sort_key.h"

#include "console/text.h"

namespace kjconv {

std::string personSortKey(const IndexTables& tables, const NameTextFile& names, int record) {
  const size_t r = static_cast<size_t>(record);
  std::string surname = readItem(names, tables.surnameRefs[r]);
  std::string givenNames = readItem(names, tables.givenNamesRefs[r]);
  std::string key =
      (surname.empty() ? "ZZZ" : surname) + " " + (givenNames.empty() ? "ZZZ" : givenNames);
  if (std::string third = readItem(names, tables.thirdNameRefs[r]); !third.empty()) {
    key += " " + third;
  }
  if (std::string afterPlus = readItemAfterPlus(names, tables.splitNameRefs[r]);
      !afterPlus.empty()) {
    key += " " + afterPlus;
  }
  return upperCase(key) + std::to_string(tables.yearKeys[r]);
}

}  // namespace kjconv
