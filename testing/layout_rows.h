// The fields of a record layout as rows of name, offset and width, so that a test can hold the
// field list against a table written out by hand.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "console/record_fields.h"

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

}  // namespace kjconv
