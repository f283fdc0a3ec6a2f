#include "index/sort_key.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "testing/index_persons.h"

namespace kjconv {
namespace {

TEST(PersonSortKeyTest, NamesInCapitalsThenYearDigits) {
  struct Case {
    IndexPerson person;
    std::string expected;
  };
  const Case cases[] = {
      {{"Smith", "John", "", "", 1850}, "SMITH JOHN1850"},
      {{"", "", "", "", 0}, "ZZZ ZZZ0"},
      {{"Lee", "", "Ann", "", 1904}, "LEE ZZZ ANN1904"},
      {{"de la Cruz", "Ana", "Maria", "Dr+Jr", 1902}, "DE LA CRUZ ANA MARIA  JR1902"},
      // Only a to z change; the bytes next to them in the code table stay.
      {{"O'neil", "Sean", "", "", 1000}, "O'NEIL SEAN1000"},
      {{"o`{z", "@a[", "", "", 1000}, "O`{Z @A[1000"},
      // The split name adds only what follows its first "+".
      {{"Smith", "John", "", "Rev", 1850}, "SMITH JOHN1850"},
      {{"Smith", "John", "", "+III", 1850}, "SMITH JOHN  III1850"},
      {{"Smith", "John", "", "+", 1850}, "SMITH JOHN1850"},
      {{"Smith", "John", "", "Dr+", 1850}, "SMITH JOHN1850"},
      {{"Smith", "John", "", "a+b+c", 1850}, "SMITH JOHN  B+C1850"},
      // Texts of blanks only read as empty: a missing surname or given name is ZZZ, a missing
      // third name is left out with its blank.
      {{"   ", "  ", "    ", "", 7}, "ZZZ ZZZ7"},
      {{"Smith", "John", "", "", 215}, "SMITH JOHN215"},
      {{"Smith", "John", "", "", 1999}, "SMITH JOHN1999"},
  };
  IndexPersons persons;
  for (const Case& c : cases) {
    persons.add(c.person);
  }
  const NameTextFile names = persons.names();
  const SortKeys keys = buildSortKeys(persons.tables(), names, persons.count());
  ASSERT_EQ(keyCount(keys), static_cast<int>(std::size(cases)));
  for (int record = 1; record <= keyCount(keys); ++record) {
    const Case& c = cases[record - 1];
    EXPECT_EQ(sortKey(keys, record), c.expected)
        << c.person.surname << "/" << c.person.givenNames << "/" << c.person.thirdName << "/"
        << c.person.splitName;
  }
}

TEST(PersonSortKeyTest, EachRecordUsesItsOwnEntries) {
  IndexPersons persons;
  persons.add({"Smith", "John", "", "", 1850});
  persons.add({"Brown", "Ann", "Mary", "+Sr", 0});
  persons.add({"Smith", "John", "", "", 1850});
  persons.add({"Smith", "Ann", "Mary", "", 1850});
  // One item read whole as a surname and after its "+" as a split name.
  persons.add({"Dr+Jr", "Ann", "", "Dr+Jr", 5});
  const SortKeys keys = buildSortKeys(persons.tables(), persons.names(), persons.count());
  EXPECT_EQ(sortKey(keys, 1), "SMITH JOHN1850");
  EXPECT_EQ(sortKey(keys, 2), "BROWN ANN MARY  SR0");
  EXPECT_EQ(sortKey(keys, 3), "SMITH JOHN1850");
  EXPECT_EQ(sortKey(keys, 4), "SMITH ANN MARY1850");
  EXPECT_EQ(sortKey(keys, 5), "DR+JR ANN  JR5");
}

TEST(PersonSortKeyTest, ReferencesNamingNoTextGiveEmptyParts) {
  IndexPersons persons;
  persons.add({"Smith", "John", "", "", 12});
  IndexTables tables = persons.tables();
  tables.surnameRefs[1] = -3;
  tables.givenNamesRefs[1] = 32767;
  tables.thirdNameRefs[1] = -32768;
  tables.splitNameRefs[1] = 5000;
  EXPECT_EQ(sortKey(buildSortKeys(tables, persons.names(), 1), 1), "ZZZ ZZZ12");
}

}  // namespace
}  // namespace kjconv
