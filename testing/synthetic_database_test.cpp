#include "testing/synthetic_database.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <sstream>

#include "kjconv/conversion_run.h"
#include "olddb/name_text_file.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/virtual_console.h"

namespace kjconv {
namespace {

int countLines(const std::string& transcript, std::string_view start) {
  std::istringstream lines(transcript);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    count += line.starts_with(start) ? 1 : 0;
  }
  return count;
}

TEST(SyntheticDatabase, TheSameSeedGivesTheSameFiles) {
  const SyntheticOptions options{.persons = 700, .collapses = 5, .deleted = 4, .seed = 11};
  const SyntheticDatabase a = syntheticDatabase(options);
  const SyntheticDatabase b = syntheticDatabase(options);
  EXPECT_EQ(a.database.personFile(), b.database.personFile());
  EXPECT_EQ(a.database.nameFile(), b.database.nameFile());

  SyntheticOptions other = options;
  other.seed = 12;
  EXPECT_NE(syntheticDatabase(other).database.personFile(), a.database.personFile());
}

// The converter counts every record the generator wrote: the last one is never an unmarried
// man, whose zero flags byte would drop it from the count.
TEST(SyntheticDatabase, HoldsThePersonsAskedForUpToTheLargestFile) {
  for (const auto& [persons, deleted] :
       {std::pair{1, 0}, {2, 0}, {3, 0}, {5, 1}, {1000, 10}, {32751, 100}}) {
    SCOPED_TRACE(persons);
    const SyntheticDatabase synthetic =
        syntheticDatabase({.persons = persons, .collapses = 2, .deleted = deleted, .seed = 3});
    MemoryFileSystem files;
    synthetic.database.install(files, "SYN");
    const std::unique_ptr<File> file = files.openForReading("SYN.DA1");
    EXPECT_EQ(countPersonRecords(*file), persons + 16);
  }
  EXPECT_THROW(syntheticDatabase({.persons = 32752}), std::invalid_argument);
  EXPECT_THROW(syntheticDatabase({.persons = 0}), std::invalid_argument);
  EXPECT_THROW(syntheticDatabase({.persons = 10, .deleted = 3}), std::invalid_argument);
}

// Every living person is connected to the founder, record 17, through the family links.
TEST(SyntheticDatabase, EveryLivingPersonIsConnectedToTheFirstRecord) {
  SyntheticDatabase synthetic =
      syntheticDatabase({.persons = 3000, .collapses = 20, .deleted = 30, .seed = 5});
  OldDatabase& db = synthetic.database;
  const int last = db.lastRecord();
  std::vector<std::vector<int>> neighbours(static_cast<size_t>(last) + 1);
  int living = 0;
  for (int r = 17; r <= last; ++r) {
    const OldPersonRecord& p = db.at(r);
    living += p.flags != 0 || p.surnameRef != 0 ? 1 : 0;
    const bool wife = (p.flags & old_layout::kFemaleFlag) != 0 && p.spouse != 0;
    for (int16_t link : {p.father, p.spouse, p.firstMarriage, p.otherMarriage, p.sibling,
                         wife ? p.coupleWordB : int16_t{0}}) {
      if (link != 0) {
        neighbours[static_cast<size_t>(r)].push_back(link);
        neighbours[static_cast<size_t>(link)].push_back(r);
      }
    }
  }
  std::vector<bool> reached(static_cast<size_t>(last) + 1, false);
  std::deque<int> queue{17};
  reached[17] = true;
  int count = 0;
  while (!queue.empty()) {
    const int r = queue.front();
    queue.pop_front();
    ++count;
    for (int n : neighbours[static_cast<size_t>(r)]) {
      if (!reached[static_cast<size_t>(n)]) {
        reached[static_cast<size_t>(n)] = true;
        queue.push_back(n);
      }
    }
  }
  EXPECT_EQ(living, 3000 - 30);
  EXPECT_EQ(count, living);
}

TEST(SyntheticDatabase, NamesTakeEveryLengthOfANameItem) {
  SyntheticDatabase synthetic = syntheticDatabase({.persons = 2000, .seed = 9});
  MemoryFileSystem files;
  synthetic.database.install(files, "SYN");
  const NameTextFile names = loadNameTextFile(*files.openForReading("SYN.DA4"));
  std::set<size_t> lengths;
  for (int r = 17; r <= synthetic.database.lastRecord(); ++r) {
    const OldPersonRecord& p = synthetic.database.at(r);
    lengths.insert(readItem(names, p.surnameRef).size());
    lengths.insert(readItem(names, p.givenNamesRef).size());
  }
  EXPECT_EQ(lengths, (std::set<size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

// Each cousin marriage closes one loop of the family links, and the converter breaks each
// loop with one repair; without cousin marriages it finds nothing to repair.
TEST(SyntheticDatabase, TheConverterRepairsOneCollapsePerCousinMarriage) {
  for (const int collapses : {0, 1, 12}) {
    SCOPED_TRACE(collapses);
    const SyntheticDatabase synthetic =
        syntheticDatabase({.persons = 900, .collapses = collapses, .deleted = 6, .seed = 21});
    ASSERT_EQ(synthetic.cousinMarriages, collapses);
    MemoryFileSystem files;
    synthetic.database.install(files, "SYN");
    VirtualConsole console;
    console.type("SYN");
    console.type("Y");
    FixedClock clock;
    ASSERT_EQ(conversionRun(console, files, clock), kExitCompleted);
    const std::string transcript = console.transcript();
    EXPECT_EQ(countLines(transcript, "Deleted record found at record #"), 6);
    EXPECT_EQ(countLines(transcript, "Collapse #"), collapses);
    EXPECT_EQ(countLines(transcript, "Total database records:  " + std::to_string(900 + collapses)),
              1);
    EXPECT_EQ(files.contents("SYN.kjq").size(), static_cast<size_t>(900 + collapses) * 109);
  }
}

}  // namespace
}  // namespace kjconv
