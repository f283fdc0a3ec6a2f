// The structure check of a converted person file, used by kjdump --check and by the conversion
// fuzzer, each with its own rules.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "console/files/files.h"

namespace kjconv {

// What the check asks beyond its fixed part: whole records, at least one and no more than
// record numbers can name, and every record pointer and duplicate link naming a record of the
// file.
struct StructureRules {
  // Spouses name each other, and so do a split person and its duplicate: a duplicated person
  // holds its latest duplicate's number, every duplicate the negated number of a person that
  // was split. The conversion carries spouse pointers over as the old file holds them, so a
  // damaged old database gives a converted file with one-sided spouses.
  bool pairsNameEachOther = true;
  // The sex byte is 'M', 'F', or 0.
  bool sexChecked = false;
  // The check stops at its first problem.
  bool firstProblemOnly = false;
  // Index ranks 1 to the record count, each held by exactly one record. Off for the records of
  // a run that stopped before it stored the ranks.
  bool ranksChecked = true;
};

// The structure problems of the file, one line each, in the order of the records.
std::vector<std::string> structureProblems(File& personFile, const StructureRules& rules);

// kjdump --check. Writes each problem on its own line, then a closing line that also tells
// when the ranks were not checked, and returns the number of problems.
int checkNewPersonFile(File& personFile, const StructureRules& rules, std::ostream& out);

}  // namespace kjconv
