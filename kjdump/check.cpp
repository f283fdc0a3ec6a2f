#include "kjdump/check.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "newdb/new_person_record.h"

namespace kjconv {

namespace {

constexpr int kHighestRecordNumber = 32767;

class Problems {
 public:
  explicit Problems(std::ostream& out) : out_(out) {}

  void file(const std::string& text) { report("file: " + text); }
  void record(int number, const std::string& text) {
    report("record " + std::to_string(number) + ": " + text);
  }
  void rank(int rank, const std::string& text) {
    report("rank " + std::to_string(rank) + ": " + text);
  }
  int count() const { return count_; }

 private:
  void report(const std::string& line) {
    out_ << line << '\n';
    ++count_;
  }

  std::ostream& out_;
  int count_ = 0;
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

// A duplicated person holds its duplicate's number, the duplicate the person's number negated.
// A person split again holds only its latest duplicate's number; an earlier duplicate still
// names the person.
void checkDuplicateLink(const std::vector<NewPersonRecord>& records, int number, int count,
                        Problems& problems) {
  const int link = records[static_cast<size_t>(number)].duplicateLink;
  if (link == 0) {
    return;
  }
  const int other = std::abs(link);
  if (other > count) {
    problems.record(number,
                    "duplicateLink " + std::to_string(link) + " is " + range(-count, count));
    return;
  }
  if (other == number) {
    problems.record(number, "duplicateLink " + std::to_string(link) + " names the record itself");
    return;
  }
  const int back = records[static_cast<size_t>(other)].duplicateLink;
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

int checkNewPersonFile(File& personFile, std::ostream& out) {
  Problems problems(out);
  const int64_t length = personFile.length();
  const auto recordLength = static_cast<int64_t>(new_layout::kRecordLength);
  if (length % recordLength != 0) {
    problems.file("length " + std::to_string(length) +
                  " bytes is not a whole number of 109-byte records: record " +
                  std::to_string(length / recordLength + 1) + " holds only " +
                  std::to_string(length % recordLength) + " bytes");
  }
  const int count = countNewRecords(personFile);
  if (count == 0) {
    problems.file("no records");
  } else if (count > kHighestRecordNumber) {
    problems.file(std::to_string(count) +
                  " records, more than the 32767 that record numbers can name");
  } else {
    const std::vector<NewPersonRecord> records = readAllRecords(personFile, count);
    // rankHolder[k] is the first record found with rank k.
    std::vector<int> rankHolder(static_cast<size_t>(count) + 1, 0);
    for (int r = 1; r <= count; ++r) {
      const NewPersonRecord& record = records[static_cast<size_t>(r)];
      checkPointers(record, r, count, problems);
      checkSpouse(records, r, count, problems);
      const int rank = record.indexRank;
      if (rank < 1 || rank > count) {
        problems.record(r, "indexRank " + std::to_string(rank) + " is " + range(1, count));
      } else if (const int holder = rankHolder[static_cast<size_t>(rank)]; holder != 0) {
        problems.record(r, "indexRank " + std::to_string(rank) + " is also held by record " +
                               std::to_string(holder));
      } else {
        rankHolder[static_cast<size_t>(rank)] = r;
      }
      checkDuplicateLink(records, r, count, problems);
    }
    for (int rank = 1; rank <= count; ++rank) {
      if (rankHolder[static_cast<size_t>(rank)] == 0) {
        problems.rank(rank, "held by no record");
      }
    }
  }
  const int found = problems.count();
  out << "checked " << count << (count == 1 ? " record: " : " records: ")
      << (found == 0 ? "no problems"
                     : std::to_string(found) + (found == 1 ? " problem" : " problems"))
      << '\n';
  return found;
}

}  // namespace kjconv
