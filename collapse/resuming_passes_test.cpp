// The passes that resume after a repair, and their sibling scans that resume, checked against
// the plain passes on random, damaged and synthetic databases: the same transcript, stop,
// records and link tables, and the same repairs with the same ways from record 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "collapse/collapse_passes.h"
#include "collapse/traversal.h"
#include "testing/converted_run.h"
#include "testing/synthetic_database.h"

namespace kjconv {
namespace {

// Persons with random sexes and names, and the family links their new records get; element k
// is record k.
struct RandomFamily {
  std::vector<bool> female;
  std::vector<LinkFields> links;
};

// How a random family is drawn.
struct Shape {
  int persons;
  int damagePercent;       // the chance of each link field to be set to any record or 0
  int firstCouplePercent;  // the share of children born to the first couple
};

// Random couples, some persons married more than once, most persons the child of a random
// couple, and then damage: any link may name any record, the record itself included, so that
// chains loop, marriage chains cross and records name themselves.
RandomFamily randomFamily(std::mt19937& rng, const Shape& shape) {
  const int n = shape.persons;
  const auto below = [&](int bound) {
    return static_cast<int>(rng() % static_cast<unsigned>(bound));
  };
  const auto any = [&] { return 1 + below(n); };
  RandomFamily family;
  family.female.assign(static_cast<size_t>(n) + 1, false);
  family.links.assign(static_cast<size_t>(n) + 1, LinkFields{});
  const auto female = [&](int r) { return family.female[static_cast<size_t>(r)]; };
  const auto at = [&](int r) -> LinkFields& { return family.links[static_cast<size_t>(r)]; };
  for (int r = 1; r <= n; ++r) {
    family.female[static_cast<size_t>(r)] = below(2) == 0;
  }
  // Further marriage records of one person name the first record as their chain's start.
  for (int i = 0; i < n / 8; ++i) {
    const int a = any();
    const int b = any();
    if (a != b && at(a).firstMarriage == 0 && at(b).firstMarriage == 0 && female(a) == female(b)) {
      at(a).firstMarriage = static_cast<int16_t>(a);
      at(b).firstMarriage = static_cast<int16_t>(a);
      at(a).otherMarriage = static_cast<int16_t>(b);
    }
  }
  struct Couple {
    int husband;
    int wife;
    int lastChild = 0;
  };
  std::vector<Couple> couples;
  for (int r = 1; r <= n; ++r) {
    const int q = any();
    if (below(10) < 7 && at(r).spouse == 0 && at(q).spouse == 0 && female(r) != female(q)) {
      at(r).spouse = static_cast<int16_t>(q);
      at(q).spouse = static_cast<int16_t>(r);
      for (const int p : {r, q}) {
        if (at(p).firstMarriage == 0) {
          at(p).firstMarriage = static_cast<int16_t>(p);
        }
      }
      couples.push_back(female(r) ? Couple{q, r} : Couple{r, q});
    }
  }
  for (int r = 1; r <= n && !couples.empty(); ++r) {
    if (below(4) == 0) {
      continue;
    }
    Couple& parents =
        couples[below(100) < shape.firstCouplePercent ? 0
                                                      : below(static_cast<int>(couples.size()))];
    if (parents.husband == r || parents.wife == r) {
      continue;
    }
    at(r).father = static_cast<int16_t>(parents.husband);
    if (parents.lastChild == 0) {
      at(parents.husband).firstChild = static_cast<int16_t>(r);
      at(parents.wife).firstChild = static_cast<int16_t>(r);
    } else {
      at(parents.lastChild).sibling = static_cast<int16_t>(r);
    }
    parents.lastChild = r;
  }
  for (int r = 1; r <= n; ++r) {
    for (int16_t* field : {&at(r).father, &at(r).spouse, &at(r).firstMarriage, &at(r).otherMarriage,
                           &at(r).sibling, &at(r).firstChild}) {
      if (below(100) < shape.damagePercent) {
        *field = static_cast<int16_t>(below(n + 1));
      }
    }
  }
  return family;
}

OldDatabase personsOf(const RandomFamily& family) {
  const char* const surnames[] = {"Ames", "Berg", "Cole", "Dahl"};
  const char* const given[] = {"Ann", "Ben", "Cy", "Di", "Ed", "Flo"};
  OldDatabase db;
  for (size_t r = 1; r < family.female.size(); ++r) {
    const char* surname = surnames[r % 4];
    const char* name = given[r % 6];
    // A last record of an unmarried man would not be counted.
    if (family.female[r] || r + 1 == family.female.size()) {
      db.woman(surname, name);
    } else {
      db.man(surname, name);
    }
  }
  return db;
}

// Gives every record the family links of `links`.
void setLinks(ConvertedRun& converted, const std::vector<LinkFields>& links) {
  HeldRecords& records = converted.heldRecords();
  for (size_t k = 1; k < links.size(); ++k) {
    const auto number = static_cast<int16_t>(k);
    storeHeldLinks(records, number, withLinks(heldRecord(records, number), links[k]));
  }
}

std::vector<LinkFields> linksOf(const std::vector<NewPersonRecord>& records) {
  std::vector<LinkFields> links;
  for (const NewPersonRecord& record : records) {
    links.push_back(linkFields(record));
  }
  return links;
}

// A collapse phase to run: the database, links that replace the converted ones, the length
// the link tables are cut to, and the nesting bound.
struct PhaseCase {
  OldDatabase database;
  std::optional<std::vector<LinkFields>> links = std::nullopt;
  std::optional<int> tableLength = std::nullopt;
  int nestingLimit = kDefaultNestingLimit;
};

struct PhaseOutcome {
  CollapseResult result;
  std::string transcript;
  std::vector<NewPersonRecord> records;
  LinkTables links;
  std::vector<RepairEvent> repairs;
};

PhaseOutcome runPhase(const PhaseCase& c, bool plain) {
  ConvertedRun converted(c.database);
  if (c.links) {
    setLinks(converted, *c.links);
  }
  if (c.tableLength) {
    LinkTables& links = converted.links();
    for (std::pmr::vector<int16_t>* table :
         {&links.firstMarriageLinks, &links.otherMarriageLinks, &links.siblingLinks,
          &links.spouseLinks, &links.firstChildLinks, &links.fatherLinks}) {
      table->resize(static_cast<size_t>(*c.tableLength) + 1);
    }
  }
  PhaseOutcome outcome;
  outcome.result = plain ? runPlainCollapsePasses(converted.collapseInputs(), c.nestingLimit)
                         : runCollapsePasses(converted.collapseInputs(), c.nestingLimit);
  outcome.transcript = converted.phaseTranscript();
  outcome.records = converted.records();
  outcome.links = converted.links();
  outcome.repairs = converted.repairs();
  return outcome;
}

// Every repair of a pass from record 1 says how the marked record was reached twice: both
// ways run from record 1 to it, the second through the link that found the collapse.
void expectWaysToTheRecordReachedTwice(const std::vector<RepairEvent>& repairs) {
  for (const RepairEvent& event : repairs) {
    const CollapseRepair& c = event.collapse;
    SCOPED_TRACE(testing::Message() << "collapse " << c.number);
    for (const Way* way : {&c.firstWay, &c.secondWay}) {
      ASSERT_FALSE(way->steps.empty());
      EXPECT_EQ(way->steps.front().person.record, 1);
      EXPECT_EQ(way->steps.front().by, LinkKind::Start);
      EXPECT_EQ(way->steps.back().person, c.reachedTwice);
    }
    ASSERT_GE(c.secondWay.steps.size(), 2u);
    EXPECT_EQ(c.secondWay.steps.back().by, c.link);
    const int16_t foundBy = c.secondWay.steps[c.secondWay.steps.size() - 2].person.record;
    EXPECT_TRUE(foundBy == c.split.record || foundBy == c.other.record) << foundBy;
  }
}

// Runs the phase both ways and expects the same outcome; returns the plain one.
PhaseOutcome expectSameAsPlain(const PhaseCase& c) {
  const PhaseOutcome plain = runPhase(c, true);
  const PhaseOutcome resuming = runPhase(c, false);
  EXPECT_EQ(resuming.transcript, plain.transcript);
  EXPECT_EQ(resuming.result.stop, plain.result.stop);
  EXPECT_EQ(resuming.result.recordCount, plain.result.recordCount);
  EXPECT_EQ(resuming.records, plain.records);
  EXPECT_TRUE(sameLinks(resuming.links, plain.links));
  EXPECT_EQ(resuming.repairs, plain.repairs);
  expectWaysToTheRecordReachedTwice(plain.repairs);
  return plain;
}

int repairsIn(const std::string& transcript) {
  int repairs = 0;
  for (size_t at = transcript.find("Collapse #"); at != std::string::npos;
       at = transcript.find("Collapse #", at + 1)) {
    ++repairs;
  }
  return repairs;
}

TEST(ResumingPassesTest, MatchThePlainPassesOnRandomDamagedDatabases) {
  constexpr std::array<int, 4> kDamage = {0, 2, 8, 25};
  std::map<CollapseStop, int> stops;
  int repairs = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const Shape shape{2 + static_cast<int>(rng() % 90), kDamage[seed % 4], seed % 5 == 0 ? 50 : 0};
    const RandomFamily family = randomFamily(rng, shape);
    PhaseCase c{.database = personsOf(family), .links = family.links};
    // Now and then tables with room for only a few duplicates, or a low nesting bound.
    if (seed % 7 == 0) {
      c.tableLength = shape.persons + static_cast<int>(rng() % 4);
    }
    if (seed % 11 == 0) {
      c.nestingLimit = 2 + static_cast<int>(rng() % 30);
    }
    const PhaseOutcome plain = expectSameAsPlain(c);
    ++stops[plain.result.stop];
    repairs += repairsIn(plain.transcript);
    if (HasFailure()) {
      return;
    }
  }
  // The cases reach every way a phase can end, and repair many collapses.
  EXPECT_GT(stops[CollapseStop::None], 120);
  EXPECT_GT(stops[CollapseStop::RepeatedCollapse], 100);
  EXPECT_GT(stops[CollapseStop::StackExhausted], 8);
  EXPECT_GT(stops[CollapseStop::TooManyRepairs], 20);
  EXPECT_GT(repairs, 1000);
}

TEST(ResumingPassesTest, MatchThePlainPassesOnSyntheticFamilies) {
  // Whole families with cousin marriages, second marriages and deleted persons, as they come
  // and with a few links rewired.
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const SyntheticDatabase synthetic =
        syntheticDatabase({.persons = 2000, .collapses = 30, .deleted = 10, .seed = seed});
    PhaseCase c{.database = synthetic.database};
    if (seed % 2 == 0) {
      ConvertedRun converted(c.database);
      std::vector<LinkFields> links = linksOf(converted.records());
      std::mt19937 rng(seed);
      const auto any = [&] { return static_cast<int16_t>(rng() % links.size()); };
      for (int i = 0; i < 12; ++i) {
        LinkFields& record = links[1 + rng() % (links.size() - 1)];
        std::array<int16_t*, 6> fields = {&record.father,        &record.spouse,
                                          &record.firstMarriage, &record.otherMarriage,
                                          &record.sibling,       &record.firstChild};
        *fields[rng() % fields.size()] = any();
      }
      c.links = links;
    }
    const PhaseOutcome plain = expectSameAsPlain(c);
    if (!c.links) {
      // Each cousin marriage closes one loop, broken by one repair.
      EXPECT_EQ(repairsIn(plain.transcript), synthetic.cousinMarriages);
    }
  }
}

TEST(ResumingPassesTest, MatchThePlainPassesOnLargeFamilies) {
  // Most persons children of one couple and married at random, so that long sibling scans go
  // on from where earlier ones stopped while repairs send the traversal back.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const RandomFamily family =
        randomFamily(rng, {150 + static_cast<int>(rng() % 100), seed % 3 == 0 ? 1 : 0, 60});
    expectSameAsPlain({.database = personsOf(family), .links = family.links});
  }
}

// The entries that differ between two sets of tables.
std::set<std::tuple<int, int>> differences(const LinkTables& before, const LinkTables& after) {
  std::set<std::tuple<int, int>> entries;
  for (size_t t = 0; t < kLinkTableCount; ++t) {
    const std::pmr::vector<int16_t>& a = linkTable(before, static_cast<LinkTable>(t));
    const std::pmr::vector<int16_t>& b = linkTable(after, static_cast<LinkTable>(t));
    for (size_t k = 0; k < a.size(); ++k) {
      if (a[k] != b[k]) {
        entries.insert({static_cast<int>(t), static_cast<int>(k)});
      }
    }
  }
  return entries;
}

TEST(ResumingPassesTest, EveryRepairNotesExactlyTheEntriesItChanges) {
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const RandomFamily family = randomFamily(rng, {2 + static_cast<int>(rng() % 60), 8, 0});
    ConvertedRun converted(personsOf(family));
    setLinks(converted, family.links);
    CollapsePhase phase(converted.collapseInputs());
    do {
      const LinkTables before = converted.links();
      preparePass(phase);
      phase.changedEntries.clear();
      visitPerson(phase, 1, LinkKind::Start);
      std::set<std::tuple<int, int>> noted;
      for (const LinkEntry& entry : phase.changedEntries) {
        noted.insert({static_cast<int>(entry.table), entry.record});
      }
      EXPECT_EQ(noted, differences(before, converted.links()));
    } while (phase.collapseRepaired && phase.stop == CollapseStop::None);
  }
}

}  // namespace
}  // namespace kjconv
