// Seeded synthetic old databases of any size the format allows, for the benchmark and for
// tests that need a large family. The usual shape is one founding couple and its descendants
// over many generations, each descendant who marries taking a spouse from outside the family,
// a few marrying twice, and some persons deleted. Every living person is connected to the
// founder, record 17, through the family links, so the collapse check from the first record
// reaches the whole family. A chosen number of marriages are between first cousins: each
// closes one loop of the family links, a pedigree collapse. Two other shapes stress long
// chains: one couple with every other person their child (one long sibling chain), and a
// line of generations in which each person is the only child of the next.
//
// Names come from fixed lists and share their name items; together the lists hold names of
// every length from 1 to 15 characters, so every item layout of the name text file occurs.
// The same options always give the same bytes.
#pragma once

#include <cstdint>

#include "testing/old_database.h"

namespace kjconv {

enum class SyntheticShape {
  Descendants,  // the founders' descendants over many generations
  OneFamily,    // the founders and, as their children, every other person
  // Record 17 the youngest, each person the only child of the man in the next record, with
  // the founding couple in the last two records: from the first record the family links
  // lead up through every generation.
  Line,
};

struct SyntheticOptions {
  SyntheticShape shape = SyntheticShape::Descendants;
  // Person records, deleted ones included: 1 to 32751 (a file of at most 32767 records).
  int persons = 1000;
  // Marriages between first cousins; only descendants marry cousins.
  int collapses = 0;
  // Deleted records, spread evenly over the file; at most a quarter of the persons.
  int deleted = 0;
  uint32_t seed = 1;
};

struct SyntheticDatabase {
  OldDatabase database;
  // The cousin marriages made: options.collapses unless the family ran out of unmarried
  // cousins first.
  int cousinMarriages = 0;
  // Couples, cousins and second marriages included.
  int marriages = 0;
  // Couples whose husband or wife was married before: a further record of that person.
  int secondMarriages = 0;
};

// Throws std::invalid_argument for options outside the ranges above.
SyntheticDatabase syntheticDatabase(const SyntheticOptions& options);

}  // namespace kjconv
