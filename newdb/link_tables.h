// Six tables that mirror the family-link fields of every record of the new person file, so
// that the collapse check can follow the links without reading the file. Entry k describes
// record k; entry 0 stands for "no record" and stays 0. The record conversion fills them, the
// collapse repair keeps them in step with the records it rewrites.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "newdb/new_person_record.h"

namespace kjconv {

struct LinkTables {
  std::pmr::vector<int16_t> firstMarriageLinks;
  std::pmr::vector<int16_t> otherMarriageLinks;
  std::pmr::vector<int16_t> siblingLinks;
  std::pmr::vector<int16_t> spouseLinks;
  std::pmr::vector<int16_t> firstChildLinks;
  std::pmr::vector<int16_t> fatherLinks;

  // The highest record number the tables have entries for.
  int length() const { return static_cast<int>(fatherLinks.size()) - 1; }
  // Where the tables' memory comes from.
  std::pmr::memory_resource* memory() const { return fatherLinks.get_allocator().resource(); }
};

// Twice lastRecord while lastRecord is below 16382, else 32764: room for the converted records
// and for the duplicates appended by collapse repairs.
inline int linkTableLength(int lastRecord) {
  return lastRecord < 16382 ? 2 * lastRecord : 32764;
}

// Tables with entries 1 to length, all 0, their memory from `memory`.
inline LinkTables createLinkTables(
    int length, std::pmr::memory_resource* memory = std::pmr::get_default_resource()) {
  const auto table = [&] {
    return std::pmr::vector<int16_t>(static_cast<size_t>(length) + 1, 0, memory);
  };
  return LinkTables{table(), table(), table(), table(), table(), table()};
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
