// The fields of a record layout as rows of name, offset and width, so that a test can hold the
// field list against a table written out by hand.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "console/records/record_fields.h"

namespace kjconv {

struct LayoutRow {
  std::string name;
  size_t offset;
  size_t width;

  bool operator==(const LayoutRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LayoutRow& row) {
  return out << row.name << " at " << row.offset << ", " << row.width << " bytes";
}

template <class Fields>
std::vector<LayoutRow> layoutRows(const Fields& fields) {
  std::vector<LayoutRow> rows;
  forEachField(fields, [&](const auto& field) {
    rows.push_back({field.name, field.offset, field.width});
  });
  return rows;
}

// For each byte of a record of `length` bytes, the number of fields of the list that cover it.
template <class Fields>
std::vector<int> fieldsPerByte(const Fields& fields, size_t length) {
  std::vector<int> count(length, 0);
  forEachField(fields, [&](const auto& field) {
    for (size_t i = field.offset; i < field.offset + field.width && i < length; ++i) {
      ++count[i];
    }
  });
  return count;
}

// The layout of a new person record, written out by hand apart from the field list, for the
// tests that check the list and those that read converted files.
inline const LayoutRow kNewPersonLayout[] = {
    {"surnameRef", 0, 2},     {"givenNamesRef", 2, 2},   {"thirdNameRef", 4, 2},
    {"splitNameRef", 6, 2},   {"splitNameRef2", 8, 2},   {"sex", 10, 1},
    {"event1Date", 11, 4},    {"event1Ref", 15, 2},      {"event1Spare", 17, 6},
    {"event2Date", 23, 4},    {"event2Ref", 27, 2},      {"event2Spare", 29, 6},
    {"event3Date", 35, 4},    {"event3Ref", 39, 2},      {"event3Spare", 41, 6},
    {"event4Date", 47, 4},    {"event4Ref", 51, 2},      {"event4Spare", 53, 6},
    {"father", 59, 2},        {"marriageDate", 61, 4},   {"marriageRef", 65, 2},
    {"marriageSpare", 67, 6}, {"spouse", 73, 2},         {"firstMarriage", 75, 2},
    {"otherMarriage", 77, 2}, {"sibling", 79, 2},        {"firstChild", 81, 2},
    {"husbandWordB", 83, 2},  {"husbandWordA", 85, 2},   {"auxCode", 87, 3},
    {"auxValue1", 90, 5},     {"auxValue2", 95, 5},      {"wifeCoupleData", 100, 5},
    {"indexRank", 105, 2},    {"duplicateLink", 107, 2},
};

}  // namespace kjconv
