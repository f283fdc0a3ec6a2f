// The key by which the persons are ordered, as the verification builds it: surname, given
// names, third name and the text after the "+" of the split name, in capitals, then the year
// key in decimal digits; and the bucket of its first byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kjdump/verify/name_items.h"
#include "newdb/new_layout.h"

namespace kjconv::verify {

// From the 24-bit value V of the date's first three bytes: 1000 + V mod 1000 for V from 1 to
// 15000000, else V mod 1000.
int16_t yearKey(uint32_t eventDate);

// The key of a record: empty surnames and given names count as "ZZZ", an empty third name
// or text after the "+" is left out with its blank.
std::string sortKey(const NameTexts& names, const NewPersonRecord& record);

// 1 to 26 for a key whose first byte is A to Z, 27 for any other first byte.
int keyBucket(std::string_view key);

}  // namespace kjconv::verify
