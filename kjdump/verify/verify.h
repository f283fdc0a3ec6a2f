// kjdump --verify: reconciles a converted person file with the old database it was converted
// from. It works out from the old files alone what every new record must hold: the record
// count, the deleted chain, the conversion of each record, the collapse check with its repairs
// and the duplicates they append, the names and sort keys, and the rank of every record in the
// alphabetical order; it compares field by field and rank by rank. It checks too that the
// family relations of the old file hold between the same persons in the new one, a split
// person and its duplicates counting as one. Every rule it checks is written out again in its
// own code, which shares with the converter only the byte codec and the field lists of the two
// record layouts, so that a fault in the conversion shows. Problems the old file already had
// are listed apart: they do not fail it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "console/files/files.h"

namespace kjconv {

// The kinds of check, in the order of the report.
enum class VerifyKind {
  Records,     // the new file's length: every converted record there, whole records
  Persons,     // each old person record at its new number, with the data the rules give it
  Deleted,     // each record of the deleted chain blank
  Duplicates,  // each duplicate the collapse check appends, with its person's data
  Fathers,     // each child and its father
  Spouses,     // each couple
  Mothers,     // each child reached from its mother's first child through the siblings
  Ranks,       // each record's rank, the place the alphabetical order gives it
};
inline constexpr size_t kVerifyKinds = 8;

struct VerifyCount {
  int checked = 0;
  int differing = 0;
};

struct VerifyDifference {
  VerifyKind kind;
  int newRecord = 0;  // the record of the new file concerned; 0 for the file as a whole
  int oldRecord = 0;  // the old record it was converted from; 0 for a duplicate or none
  std::string text;   // the whole finding, naming the records and the persons
};

// A problem of the old file that the conversion repaired or carried over as it is.
struct InheritedProblem {
  int oldRecord = 0;  // 0 for the header
  std::string text;
};

struct VerifyResult {
  int lastRecord = 0;  // the last person record of the old file
  int converted = 0;   // the new records converted from old records 17 to lastRecord
  int records = 0;     // the records of the new file, duplicates included
  // Empty when the conversion runs to its end. Otherwise why the collapse check ends the run,
  // which leaves the records written until then and no ranks.
  std::string stopped;
  std::array<VerifyCount, kVerifyKinds> counts{};
  std::vector<VerifyDifference> differences;
  std::vector<InheritedProblem> inherited;

  VerifyCount& count(VerifyKind kind) { return counts[static_cast<size_t>(kind)]; }
  const VerifyCount& count(VerifyKind kind) const { return counts[static_cast<size_t>(kind)]; }
  // Whether the new file holds what the old one gives.
  bool holds() const { return differences.empty(); }
};

// Reconciles the new person file with the old person file and the name text file, all open
// for reading. Reads each file once; a PlatformError from reading passes through.
VerifyResult verifyConversion(File& oldPersonFile, File& nameTextFile, File& newPersonFile);

// The report: one line per difference, one per inherited problem, one summary line per kind of
// check with its counts, and a closing line that says whether the new file holds the old one.
std::vector<std::string> verifyReport(const VerifyResult& result);

}  // namespace kjconv
