/*
 * Checks a converted person file for structural damage and gives each finding as one line of text.
 * structureProblems first judges the file by its length and record count; if these allow it, it
 * reads the records into memory and runs the checks on one record after another, as the rules ask.
 * The checks share one collector, which ignores further lines once only a first problem is wanted,
 * and a table of rank holders, filled during the pass and searched for gaps after it.
 * checkNewPersonFile prints the lines and a closing count.
 */
#include "kjdump/check.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "newdb/new_person_record.h"

namespace kjconv {

namespace {

// The largest value an int16_t can hold, which is the type of the record pointers.
constexpr int kHighestRecordNumber = 32767;

// Collects the problems, or only the first one.
class Problems {
 public:
  explicit Problems(bool firstOnly) : firstOnly_(firstOnly) {}

  void file(const std::string& text) { report("file: " + text); }
  void record(int number, const std::string& text) {
    report("record " + std::to_string(number) + ": " + text);
  }
  // A rank that is missing belongs to no record, so its line names the rank instead.
  void rank(int rank, const std::string& text) {
    report("rank " + std::to_string(rank) + ": " + text);
  }
  // Whether no further problem is wanted.
  bool done() const { return firstOnly_ && !lines_.empty(); }
  // Moves the lines out, so it can be called only on a collector that is given up.
  std::vector<std::string> lines() && { return std::move(lines_); }

 private:
  void report(const std::string& line) {
    // A check may report several problems of one record without asking done() in between; in
    // first-problem mode the later ones are dropped here.
    if (!done()) {
      lines_.push_back(line);
    }
  }

  bool firstOnly_;
  std::vector<std::string> lines_;
};

std::string range(int low, int high) {
  return "out of range " + std::to_string(low) + " to " + std::to_string(high);
}

// Records 1 to count, at their own numbers; entry 0 is unused.
std::vector<NewPersonRecord> readAllRecords(File& personFile, int count) {
  std::vector<NewPersonRecord> records(static_cast<size_t>(count) + 1);
  for (int r = 1; r <= count; ++r) {
    records[static_cast<size_t>(r)] = readNewRecord(personFile, r);
  }
  return records;
}

// Records are numbered from 1, so 0 names no record and passes. Values are only range-checked
// here, never followed.
void checkPointers(const NewPersonRecord& record, int number, int count, Problems& problems) {
  const std::pair<const char*, int16_t> pointers[] = {
      {"father", record.father},
      {"spouse", record.spouse},
      {"firstMarriage", record.firstMarriage},
      {"otherMarriage", record.otherMarriage},
      {"sibling", record.sibling},
      {"firstChild", record.firstChild},
  };
  for (const auto& [name, value] : pointers) {
    if (value < 0 || value > count) {
      problems.record(number,
                      std::string(name) + " " + std::to_string(value) + " is " + range(0, count));
    }
  }
}

void checkSex(const NewPersonRecord& record, int number, Problems& problems) {
  if (record.sex != 0 && record.sex != new_layout::kMale && record.sex != new_layout::kFemale) {
    // Room for "0x", two hex digits of the one-byte value and the closing zero.
    char hex[5];
    std::snprintf(hex, sizeof hex, "0x%02X", record.sex);
    problems.record(number, std::string("sex ") + hex + " is not M, F or 0");
  }
}

// Requires that the spouse's own pointer leads back here. If record 5 names 1 while record 1 names
// 2, record 5 is reported. A spouse outside 1 to count is skipped: it cannot be looked up, and
// checkPointers has already reported it unless it is 0.
void checkSpouse(const std::vector<NewPersonRecord>& records, int number, int count,
                 Problems& problems) {
  const int spouse = records[static_cast<size_t>(number)].spouse;
  if (spouse == number) {
    problems.record(number, "spouse names the record itself");
  } else if (spouse >= 1 && spouse <= count) {
    const int back = records[static_cast<size_t>(spouse)].spouse;
    if (back != number) {
      problems.record(number, "spouse " + std::to_string(spouse) + ", but the spouse of record " +
                                  std::to_string(spouse) + " is " + std::to_string(back));
    }
  }
}

// The rank of record `number` lies in 1 to count and no record before it holds it;
// rankHolder[k] is the first record found with rank k.
void checkRank(int rank, int number, int count, std::vector<int>& rankHolder, Problems& problems) {
  // The range test must come first, because the rank is then used as an index into rankHolder,
  // which has count + 1 entries.
  if (rank < 1 || rank > count) {
    problems.record(number, "indexRank " + std::to_string(rank) + " is " + range(1, count));
  } else if (const int holder = rankHolder[static_cast<size_t>(rank)]; holder != 0) {
    problems.record(number, "indexRank " + std::to_string(rank) + " is also held by record " +
                                std::to_string(holder));
  } else {
    // Only the first holder is stored, so a third record with the same rank is also reported
    // against the first.
    rankHolder[static_cast<size_t>(rank)] = number;
  }
}

// A duplicate link names a record of the file, negated or not. With the pairs checked, a
// duplicated person holds its duplicate's number and the duplicate the person's number negated;
// a person split again holds only its latest duplicate's number, while an earlier duplicate
// still names the person.
void checkDuplicateLink(const std::vector<NewPersonRecord>& records, int number, int count,
                        bool pairsChecked, Problems& problems) {
  const int link = records[static_cast<size_t>(number)].duplicateLink;
  if (link == 0) {
    return;
  }
  // The link is widened to int before its sign is dropped, so -32768 becomes 32768 and fails the
  // range test instead of overflowing.
  const int other = std::abs(link);
  if (other > count) {
    problems.record(number,
                    "duplicateLink " + std::to_string(link) + " is " + range(-count, count));
    // Returning here keeps a number beyond the last record from being used as an index below.
    return;
  }
  if (!pairsChecked) {
    return;
  }
  if (other == number) {
    problems.record(number, "duplicateLink " + std::to_string(link) + " names the record itself");
    return;
  }
  const int back = records[static_cast<size_t>(other)].duplicateLink;
  // A positive link needs an exact answer, a negative one only a sign that the person was split.
  // With 3 holding 4 and 4 holding -3, both pass. If 3 is split again and holds 6, record 4 still
  // passes, because 6 is positive.
  if (link > 0 && back != -number) {
    problems.record(number, "duplicateLink " + std::to_string(link) +
                                ", but the duplicateLink of record " + std::to_string(other) +
                                " is " + std::to_string(back) + ", not " + std::to_string(-number));
  } else if (link < 0 && back <= 0) {
    problems.record(number, "duplicateLink " + std::to_string(link) + ", but record " +
                                std::to_string(other) + " was not split: its duplicateLink is " +
                                std::to_string(back));
  }
}

}  // namespace

std::vector<std::string> structureProblems(File& personFile, const StructureRules& rules) {
  Problems problems(rules.firstProblemOnly);
  const int64_t length = personFile.length();
  const auto recordLength = static_cast<int64_t>(new_layout::kRecordLength);
  // For 555 bytes, 555 / 109 is 5 with 10 left over, so record 6 is named as holding only 10
  // bytes.
  if (length % recordLength != 0) {
    problems.file("length " + std::to_string(length) +
                  " bytes is not a whole number of 109-byte records: record " +
                  std::to_string(length / recordLength + 1) + " holds only " +
                  std::to_string(length % recordLength) + " bytes");
  }
  // The count is rounded, so a cut-off last record may be included: 605 bytes count as six
  // records, 555 as five.
  const int count = countNewRecords(personFile);
  if (count == 0) {
    problems.file("no records");
  } else if (count > kHighestRecordNumber) {
    problems.file(std::to_string(count) +
                  " records, more than the 32767 that record numbers can name");
  } else if (!problems.done()) {
    // Spouses and duplicates may have higher numbers than the record naming them, so the records
    // are all loaded before the first is checked.
    const std::vector<NewPersonRecord> records = readAllRecords(personFile, count);
    std::vector<int> rankHolder(static_cast<size_t>(count) + 1, 0);
    for (int r = 1; r <= count && !problems.done(); ++r) {
      const NewPersonRecord& record = records[static_cast<size_t>(r)];
      if (rules.sexChecked) {
        checkSex(record, r, problems);
      }
      checkPointers(record, r, count, problems);
      if (rules.pairsNameEachOther) {
        checkSpouse(records, r, count, problems);
      }
      if (rules.ranksChecked) {
        checkRank(record.indexRank, r, count, rankHolder, problems);
      }
      checkDuplicateLink(records, r, count, rules.pairsNameEachOther, problems);
    }
    // Gaps can be told only after the whole pass, since the last record may hold rank 1. If a
    // first problem ended the pass early, many ranks look free, but the collector drops those
    // lines.
    for (int rank = 1; rank <= count && rules.ranksChecked; ++rank) {
      if (rankHolder[static_cast<size_t>(rank)] == 0) {
        problems.rank(rank, "held by no record");
      }
    }
  }
  return std::move(problems).lines();
}

int checkNewPersonFile(File& personFile, const StructureRules& rules, std::ostream& out) {
  const std::vector<std::string> problems = structureProblems(personFile, rules);
  for (const std::string& problem : problems) {
    out << problem << '\n';
  }
  // Counted again for the closing line, which is written even when the records were never
  // examined.
  const int count = countNewRecords(personFile);
  const int found = static_cast<int>(problems.size());
  out << "checked " << count << (count == 1 ? " record: " : " records: ")
      << (found == 0 ? "no problems"
                     : std::to_string(found) + (found == 1 ? " problem" : " problems"))
      << (rules.ranksChecked ? "" : "; ranks not checked (a .partial file holds none)") << '\n';
  return found;
}

}  // namespace kjconv
