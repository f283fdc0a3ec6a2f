// Persons for tests of the name index without a person file: each person's four name texts
// become items of an in-memory name text file (an empty text is item 0), and the item numbers
// and the year key go straight into index tables. Persons get record numbers 1, 2, ... in the
// order they are added.
#pragma once

#include <cstdint>
#include <string_view>

#include "index/index_tables.h"
#include "olddb/name_text_file.h"
#include "testing/old_database.h"

namespace kjconv {

struct IndexPerson {
  std::string_view surname;
  std::string_view givenNames = "";
  std::string_view thirdName = "";
  std::string_view splitName = "";
  int16_t yearKey = 0;
};

class IndexPersons {
 public:
  IndexPersons() : tables_{{0}, {0}, {0}, {0}, {0}} {}

  int add(const IndexPerson& person) {
    tables_.surnameRefs.push_back(texts_.nameItem(person.surname));
    tables_.givenNamesRefs.push_back(texts_.nameItem(person.givenNames));
    tables_.thirdNameRefs.push_back(texts_.nameItem(person.thirdName));
    tables_.splitNameRefs.push_back(texts_.nameItem(person.splitName));
    tables_.yearKeys.push_back(person.yearKey);
    return count();
  }

  int count() const { return static_cast<int>(tables_.yearKeys.size()) - 1; }
  const IndexTables& tables() const { return tables_; }

  NameTextFile names() const {
    const OldDatabase::Bytes bytes = texts_.nameFile();
    return NameTextFile{static_cast<int64_t>(bytes.size()), bytes};
  }

 private:
  OldDatabase texts_;
  IndexTables tables_;
};

}  // namespace kjconv
