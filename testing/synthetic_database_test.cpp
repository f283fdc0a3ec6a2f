/*
 * Checks generated databases in three ways: by comparing records and file bytes with the options
 * asked for, by walking the family links directly, and by running whole conversions on an
 * in-memory file system and counting lines in the console transcript. The persons start at record
 * 17, so a database of N persons ends at record N + 16, and a zero link means that there is no
 * such relative. The tests share no state: each generates its own databases from fixed seeds, so a
 * failure can be repeated.
 */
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

// Counts only lines that begin with `start`, so the same words further along a line do not count.
// The rest of the line is free: "Collapse #" matches whatever number follows it.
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

  // Changing the seed alone must change the person file; without this half, a generator that
  // ignored its seed would pass.
  SyntheticOptions other = options;
  other.seed = 12;
  EXPECT_NE(syntheticDatabase(other).database.personFile(), a.database.personFile());
}

// The converter counts every record the generator wrote: the last one is never an unmarried
// man, whose zero flags byte would drop it from the count.
TEST(SyntheticDatabase, HoldsThePersonsAskedForUpToTheLargestFile) {
  // The small sizes have no room for two cousin marriages, so the number made is not checked here.
  // Five persons allow one deletion, a quarter rounded down, and 32751 persons end at record
  // 32767.
  for (const auto& [persons, deleted] :
       {std::pair{1, 0}, {2, 0}, {3, 0}, {5, 1}, {1000, 10}, {32751, 100}}) {
    SCOPED_TRACE(persons);
    const SyntheticDatabase synthetic =
        syntheticDatabase({.persons = persons, .collapses = 2, .deleted = deleted, .seed = 3});
    MemoryFileSystem files;
    synthetic.database.install(files, "SYN");
    const std::unique_ptr<File> file = files.openForReading("SYN.DA1");
    // The count includes the 16 records before the first person, so a database of one person gives
    // 17.
    EXPECT_EQ(countPersonRecords(*file), persons + 16);
  }
  // 32752 persons would need record 32768, one more than an int16_t link can hold. Three deletions
  // among ten persons exceed a quarter.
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
  // Indexed directly by record number, hence the extra entry; the slots below 17 get no links of
  // their own.
  std::vector<std::vector<int>> neighbours(static_cast<size_t>(last) + 1);
  int living = 0;
  for (int r = 17; r <= last; ++r) {
    const OldPersonRecord& p = db.at(r);
    // An unmarried man has a zero flags byte, so the flags alone would miss him; a surname also
    // marks a record as living.
    living += p.flags != 0 || p.surnameRef != 0 ? 1 : 0;
    // A wife's coupleWordB names her first child. For anyone else the word is not followed, so
    // that it cannot pass for a family link.
    const bool wife = (p.flags & old_layout::kFemaleFlag) != 0 && p.spouse != 0;
    for (int16_t link : {p.father, p.spouse, p.firstMarriage, p.otherMarriage, p.sibling,
                         wife ? p.coupleWordB : int16_t{0}}) {
      if (link != 0) {
        // A child names its father, but the search must also get from the father to the child, so
        // each link is entered in both directions.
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
        // Marked when queued, not when taken out, so a person reached by several links enters the
        // queue once and is counted once.
        reached[static_cast<size_t>(n)] = true;
        queue.push_back(n);
      }
    }
  }
  EXPECT_EQ(living, 3000 - 30);
  // Fewer would mean that a living person is cut off from the founder; more would mean that a link
  // leads to a record that is not living.
  EXPECT_EQ(count, living);
}

// Reads the names back from the installed file, so the stored items are tested and not just the
// name lists. Surnames and given names go into one set: a length may come from either, and a
// length outside 1 to 15 fails the test as much as a missing one.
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
    // The generator makes fewer marriages when it runs out of cousins; the counts below would then
    // be compared with the wrong number, so the test stops here.
    ASSERT_EQ(synthetic.cousinMarriages, collapses);
    MemoryFileSystem files;
    synthetic.database.install(files, "SYN");
    VirtualConsole console;
    // Both answers are queued before the run, because the test gets no control back until
    // conversionRun returns.
    console.type("SYN");
    console.type("Y");
    FixedClock clock;
    ASSERT_EQ(conversionRun(console, files, clock), kExitCompleted);
    const std::string transcript = console.transcript();
    EXPECT_EQ(countLines(transcript, "Deleted record found at record #"), 6);
    EXPECT_EQ(countLines(transcript, "Collapse #"), collapses);
    // Each repair adds one record, and deleted records stay in the total: 900 persons with 12
    // collapses give 912 records, which at 109 bytes each make a file of 99408 bytes.
    EXPECT_EQ(countLines(transcript, "Total database records:  " + std::to_string(900 + collapses)),
              1);
    EXPECT_EQ(files.contents("SYN.kjq").size(), static_cast<size_t>(900 + collapses) * 109);
  }
}

// One couple, and every other living person their child: one sibling chain from the wife's
// first child, each child naming the husband as father, nobody else married.
TEST(SyntheticDatabase, OneFamilyIsOneCoupleWithEveryOtherPersonTheirChild) {
  SyntheticDatabase synthetic = syntheticDatabase(
      {.shape = SyntheticShape::OneFamily, .persons = 800, .deleted = 8, .seed = 4});
  OldDatabase& db = synthetic.database;
  const int husband = 17;
  const int wife = 18;
  EXPECT_EQ(db.lastRecord(), 16 + 800);
  EXPECT_EQ(db.at(husband).spouse, wife);
  EXPECT_EQ(db.at(wife).spouse, husband);
  int children = 0;
  // The bound on `children` ends the walk if the sibling chain runs in a circle; the count below
  // then fails instead of the test hanging.
  for (int child = db.at(wife).coupleWordB; child != 0 && children <= 800;
       child = db.at(child).sibling) {
    ++children;
    EXPECT_EQ(db.at(child).father, husband) << child;
    EXPECT_EQ(db.at(child).spouse, 0) << child;
  }
  EXPECT_EQ(children, 800 - 8 - 2);
}

// From record 17 the father pointers lead through every living person in record order up to
// the founder, whose wife names the person before him as her only child.
TEST(SyntheticDatabase, LineLeadsFromTheFirstRecordUpThroughEveryGeneration) {
  SyntheticDatabase synthetic =
      syntheticDatabase({.shape = SyntheticShape::Line, .persons = 900, .deleted = 9, .seed = 6});
  OldDatabase& db = synthetic.database;
  const int wife = db.lastRecord();
  const int husband = wife - 1;
  EXPECT_EQ(wife, 16 + 900);
  EXPECT_EQ(db.at(husband).spouse, wife);

  std::vector<int> living;
  // Stops before the wife, since the father pointers never pass through her. Deleted records are
  // recognised by their missing surname.
  for (int r = 17; r < wife; ++r) {
    if (db.at(r).surnameRef != 0) {
      living.push_back(r);
    }
  }
  std::vector<int> line;
  // The walk may collect one person more than there are living, so a circle of father pointers
  // ends and shows up as a difference between the two lists.
  for (int r = 17; r != 0 && line.size() <= living.size(); r = db.at(r).father) {
    line.push_back(r);
    EXPECT_EQ(db.at(r).sibling, 0) << r;
  }
  EXPECT_EQ(line, living);
  // The line ends with the founder, so his child is the last entry but one; with fewer than two
  // entries, that index would wrap around.
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(db.at(wife).coupleWordB, line[line.size() - 2]);
}

// Neither shape has a loop in its family links, however long its chains.
TEST(SyntheticDatabase, TheConverterFindsNoCollapseInTheLongChainShapes) {
  for (const SyntheticShape shape : {SyntheticShape::OneFamily, SyntheticShape::Line}) {
    SCOPED_TRACE(static_cast<int>(shape));
    const SyntheticDatabase synthetic =
        syntheticDatabase({.shape = shape, .persons = 4000, .deleted = 10, .seed = 8});
    MemoryFileSystem files;
    synthetic.database.install(files, "SYN");
    VirtualConsole console;
    console.type("SYN");
    console.type("Y");
    FixedClock clock;
    ASSERT_EQ(conversionRun(console, files, clock), kExitCompleted);
    const std::string transcript = console.transcript();
    EXPECT_EQ(countLines(transcript, "Collapse #"), 0);
    // The total equals the persons asked for, deleted ones included, so no record was added by a
    // repair.
    EXPECT_EQ(countLines(transcript, "Total database records:  4000"), 1);
  }
  // Cousin marriages need the Descendants shape; the number of persons is left at its default, so
  // only `collapses` can cause the exception.
  EXPECT_THROW(syntheticDatabase({.shape = SyntheticShape::Line, .collapses = 1}),
               std::invalid_argument);
}

}  // namespace
}  // namespace kjconv
