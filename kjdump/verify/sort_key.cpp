/*
 * Builds a person's sort key from the name items and the event 1 date, and picks a bucket by its
 * first byte.
 */
#include "kjdump/verify/sort_key.h"

#include <string>

namespace kjconv::verify {

// The top byte of the date is dropped first. 15000000 gives 1000, 15000001 gives 1, and 0 gives 0.
int16_t yearKey(uint32_t eventDate) {
  const uint32_t value = eventDate % (1u << 24);
  if (value >= 1 && value <= 15000000) {
    return static_cast<int16_t>(1000 + value % 1000);
  }
  return static_cast<int16_t>(value % 1000);
}

std::string sortKey(const NameTexts& names, const NewPersonRecord& record) {
  const std::string surname = nameItem(names, record.surnameRef);
  const std::string givenNames = nameItem(names, record.givenNamesRef);
  std::string key =
      (surname.empty() ? "ZZZ" : surname) + " " + (givenNames.empty() ? "ZZZ" : givenNames);
  if (const std::string third = nameItem(names, record.thirdNameRef); !third.empty()) {
    key += " " + third;
  }
  // The text after the "+" begins with a blank of its own.
  if (const std::string afterPlus = textAfterPlus(names, record.splitNameRef); !afterPlus.empty()) {
    // Two blanks result: "DR+JR" adds "  JR".
    key += " " + afterPlus;
  }
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  // The digits follow without blank or padding, as in "ZZZ ZZZ0".
  return key + std::to_string(yearKey(record.event1Date));
}

// The key must not be empty; one from sortKey holds at least "ZZZ" or a surname.
int keyBucket(std::string_view key) {
  const int first = static_cast<unsigned char>(key.front());
  return first >= 'A' && first <= 'Z' ? first - 'A' + 1 : 27;
}

}  // namespace kjconv::verify
