// Six tables that mirror the family-link fields of every record of the new person file, so
// that the collapse check can follow the links without reading the file. Entry k describes
// record k; entry 0 stands for "no record" and stays 0. The record conversion fills them, the
// collapse repair keeps them in step with the records it rewrites.
#pragma once

#include <cstdint>
#include <vector>

#include "newdb/new_person_record.h"

namespace kjconv {

struct LinkTables {
  std::vector<int16_t> firstMarriageLinks;
  std::vector<int16_t> otherMarriageLinks;
  std::vector<int16_t> siblingLinks;
  std::vector<int16_t> spouseLinks;
  std::vector<int16_t> firstChildLinks;
  std::vector<int16_t> fatherLinks;

  // The highest record number the tables have entries for.
  int length() const { return static_cast<int>(fatherLinks.size()) - 1; }
};

// Twice lastRecord while lastRecord is below 16382, else 32764: room for the converted records
// and for the duplicates appended by collapse repairs.
inline int linkTableLength(int lastRecord) {
  return lastRecord < 16382 ? 2 * lastRecord : 32764;
}

// Tables with entries 1 to length, all 0.
inline LinkTables createLinkTables(int length) {
  const std::vector<int16_t> zeros(static_cast<size_t>(length) + 1, 0);
  return LinkTables{zeros, zeros, zeros, zeros, zeros, zeros};
}

// Enters the link fields of `record`, as it is written to the file, as entry `number`.
inline void storeLinks(LinkTables& links, int16_t number, const NewPersonRecord& record) {
  const auto k = static_cast<size_t>(number);
  links.firstMarriageLinks[k] = record.firstMarriage;
  links.otherMarriageLinks[k] = record.otherMarriage;
  links.siblingLinks[k] = record.sibling;
  links.spouseLinks[k] = record.spouse;
  links.firstChildLinks[k] = record.firstChild;
  links.fatherLinks[k] = record.father;
}

}  // namespace kjconv
