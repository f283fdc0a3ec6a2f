#include "collapse/collapse_passes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/converted_run.h"

namespace kjconv {
namespace {

// Adds the child of two first cousins, then the rest of the family: the husband's father and
// the wife's mother are brother and sister, the brother the first child of their parents.
// Added to an empty database the records are, new numbers: 1 the child, 2 the husband, 3 the
// wife, 4 the husband's father, 5 the husband's mother, 6 the wife's father, 7 the wife's
// mother, 8 and 9 the grandparents.
void addCousinsWhoMarried(OldDatabase& db) {
  const int child = db.woman("Hart", "Ivy");
  const int husband = db.man("Hart", "Henry");
  const int wife = db.woman("Lane", "Wendy");
  const int husbandsFather = db.man("Hart", "Frank");
  const int husbandsMother = db.woman("Hart", "Alice");
  const int wifesFather = db.man("Lane", "Victor");
  const int wifesMother = db.woman("Lane", "Mary");
  const int grandfather = db.man("Hart", "George");
  const int grandmother = db.woman("Hart", "Grace");
  db.marry(grandfather, grandmother);
  db.addChild(grandmother, husbandsFather);
  db.addChild(grandmother, wifesMother);
  db.marry(husbandsFather, husbandsMother, 0x0A0B0C);
  db.at(husbandsFather).event1Date = 0x123456;
  db.at(husbandsFather).event1Ref = 77;
  db.addChild(husbandsMother, husband);
  db.marry(wifesFather, wifesMother);
  db.addChild(wifesMother, wife);
  db.marry(husband, wife);
  db.addChild(wife, child);
}

// `pairs` brothers married to `pairs` sisters, record 1 the child of the eldest couple.
// Records: 1 the child, then each brother followed by his wife (2 and 3, 4 and 5, ...), then
// the brothers' parents and the sisters' parents.
OldDatabase brothersMarriedToSisters(int pairs) {
  const char* const brothers[] = {"Adam", "Carl", "Evan"};
  const char* const sisters[] = {"Beth", "Dora", "Faye"};
  OldDatabase db;
  const int child = db.woman("Brown", "Iris");
  std::vector<std::pair<int, int>> couples;
  for (int i = 0; i < pairs; ++i) {
    const int brother = db.man("Brown", brothers[i]);
    couples.emplace_back(brother, db.woman("Cole", sisters[i]));
  }
  const int brothersFather = db.man("Brown", "Paul");
  const int brothersMother = db.woman("Brown", "Pia");
  const int sistersFather = db.man("Cole", "Quinn");
  const int sistersMother = db.woman("Cole", "Rose");
  db.marry(brothersFather, brothersMother);
  db.marry(sistersFather, sistersMother);
  for (const auto& [brother, sister] : couples) {
    db.addChild(brothersMother, brother);
    db.addChild(sistersMother, sister);
    db.marry(brother, sister);
  }
  db.addChild(couples[0].second, child);
  return db;
}

// Expects record k of `after` to hold links[k] and otherwise the fields of record k of
// `before`; a record past the end of `before` is a duplicate and keeps the other fields of
// record `sourceOf[k]`.
void expectRecords(const std::vector<NewPersonRecord>& before,
                   const std::vector<NewPersonRecord>& after, const std::vector<LinkFields>& links,
                   const std::map<size_t, size_t>& sourceOf) {
  ASSERT_EQ(after.size(), links.size());
  for (size_t k = 1; k < after.size(); ++k) {
    const size_t source = k < before.size() ? k : sourceOf.at(k);
    EXPECT_EQ(linkFields(after[k]), links[k]) << "record " << k;
    EXPECT_EQ(after[k], withLinks(before[source], links[k])) << "record " << k;
  }
}

TEST(CollapsePassesTest, FirstCousinsWhoMarried) {
  OldDatabase db;
  addCousinsWhoMarried(db);
  ConvertedRun converted(db);
  const std::vector<NewPersonRecord> before = converted.records();

  EXPECT_EQ(runCollapsePasses(converted.collapseInputs()).stop, CollapseStop::None);

  EXPECT_EQ(converted.phaseTranscript(),
            "Checking for pedigree collapse\n"
            "\n"
            "Collapse # 1  between     4 and     2: Parent to Child link\n"
            "Frank Hart\n"
            "Henry Hart\n"
            "\n"
            "Total database records:  10 \n");
  // father, spouse, firstMarriage, otherMarriage, sibling, firstChild, duplicateLink
  const std::vector<LinkFields> links = {
      {},
      {2, 0, 0, 0, 0, 0, 0},    // the child
      {10, 3, 2, 0, 0, 1, 0},   // the husband, now a child of the duplicate
      {6, 2, 3, 0, 0, 1, 0},    // the wife
      {8, 0, 4, 0, 7, 0, 10},   // the husband's father, split: still a child and a brother
      {0, 10, 5, 0, 0, 2, 0},   // the husband's mother, now married to the duplicate
      {0, 7, 6, 0, 0, 3, 0},    // the wife's father
      {8, 6, 7, 0, 0, 3, 0},    // the wife's mother
      {0, 9, 8, 0, 0, 4, 0},    // the grandfather
      {0, 8, 9, 0, 0, 4, 0},    // the grandmother
      {0, 5, 10, 0, 0, 2, -4},  // the duplicate: husband and father
  };
  expectRecords(before, converted.records(), links, {{10, 4}});
  EXPECT_EQ(converted.records()[10].marriageDate, 0x0A0B0Cu);
  EXPECT_EQ(converted.records()[10].event1Ref, 77);
}

TEST(CollapsePassesTest, TwoBrothersMarriedToTwoSisters) {
  ConvertedRun converted(brothersMarriedToSisters(2));
  const std::vector<NewPersonRecord> before = converted.records();

  EXPECT_EQ(runCollapsePasses(converted.collapseInputs()).stop, CollapseStop::None);

  EXPECT_EQ(converted.phaseTranscript(),
            "Checking for pedigree collapse\n"
            "\n"
            "Collapse # 1  between     4 and     2: Sibling to Sibling link\n"
            "Carl Brown\n"
            "Adam Brown\n"
            "\n"
            "Total database records:  10 \n");
  const std::vector<LinkFields> links = {
      {},
      {2, 0, 0, 0, 0, 0, 0},    // the child
      {6, 3, 2, 0, 4, 1, 0},    // the elder brother
      {8, 2, 3, 0, 5, 1, 0},    // the elder sister
      {6, 0, 4, 0, 0, 0, 10},   // the younger brother, split
      {8, 10, 5, 0, 0, 0, 0},   // the younger sister, now married to the duplicate
      {0, 7, 6, 0, 0, 2, 0},    // the brothers' father
      {0, 6, 7, 0, 0, 2, 0},    // the brothers' mother
      {0, 9, 8, 0, 0, 3, 0},    // the sisters' father
      {0, 8, 9, 0, 0, 3, 0},    // the sisters' mother
      {0, 5, 10, 0, 0, 0, -4},  // the duplicate of the younger brother
  };
  expectRecords(before, converted.records(), links, {{10, 4}});
}

TEST(CollapsePassesTest, OneRepairPerPassUntilAPassFindsNone) {
  ConvertedRun converted(brothersMarriedToSisters(3));

  EXPECT_EQ(runCollapsePasses(converted.collapseInputs()).stop, CollapseStop::None);

  EXPECT_EQ(converted.phaseTranscript(),
            "Checking for pedigree collapse\n"
            "\n"
            "Collapse # 1  between     4 and     2: Sibling to Sibling link\n"
            "Carl Brown\n"
            "Adam Brown\n"
            "\n"
            "Collapse # 2  between     6 and     2: Sibling to Sibling link\n"
            "Evan Brown\n"
            "Adam Brown\n"
            "\n"
            "Total database records:  13 \n");
  const std::vector<NewPersonRecord> after = converted.records();
  ASSERT_EQ(after.size(), 14u);
  EXPECT_EQ(linkFields(after[12]), (LinkFields{0, 5, 12, 0, 0, 0, -4}));
  EXPECT_EQ(linkFields(after[13]), (LinkFields{0, 7, 13, 0, 0, 0, -6}));
}

TEST(CollapsePassesTest, OnlyWhatIsLinkedToRecordOneIsExamined) {
  const struct Case {
    const char* name;
    std::function<void(OldDatabase&)> build;
    const char* total;
  } cases[] = {
      {"a couple with children",
       [](OldDatabase& db) {
         const int husband = db.man("Ames", "Hugo");
         const int wife = db.woman("Ames", "Wilma");
         db.marry(husband, wife);
         for (const char* given : {"Ann", "Ben", "Cora"}) {
           db.addChild(wife, db.woman("Ames", given));
         }
       },
       "5"},
      {"a person without relatives first",
       [](OldDatabase& db) {
         db.woman("Lone", "Lena");
         addCousinsWhoMarried(db);
       },
       "10"},
      {"a deleted person first",
       [](OldDatabase& db) {
         db.deletePerson(db.woman("Gone", "Gina"));
         addCousinsWhoMarried(db);
       },
       "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OldDatabase db;
    c.build(db);
    ConvertedRun converted(db);
    const std::vector<NewPersonRecord> before = converted.records();

    EXPECT_EQ(runCollapsePasses(converted.collapseInputs()).stop, CollapseStop::None);

    EXPECT_EQ(converted.phaseTranscript(), std::string("Checking for pedigree collapse\n\n") +
                                               "Total database records:  " + c.total + " \n");
    EXPECT_EQ(converted.records(), before);
  }
}

// A man whose second wife is his half-sister, both children of a father without a recorded
// wife: the traversal reaches the father through the second marriage before it looks up from
// the man. Splitting the man keeps his father and his marriage chain, so the next pass finds
// the same collapse. Records: 1 the man, 2 his first wife, 3 his second marriage record,
// 4 the father, 5 the second wife.
OldDatabase collapseThatComesBack() {
  OldDatabase db;
  const int man = db.man("Ross", "Peter");
  db.marry(man, db.woman("Ross", "Ruth"));
  const int secondMarriage = db.nextMarriage(man);
  const int father = db.man("Ross", "Fred");
  const int secondWife = db.woman("Ross", "Wanda");
  db.marry(secondMarriage, secondWife);
  db.at(man).father = static_cast<int16_t>(father);
  db.at(secondWife).father = static_cast<int16_t>(father);
  return db;
}

TEST(CollapsePassesTest, ACollapseThatComesBackEndsTheRun) {
  ConvertedRun converted(collapseThatComesBack());

  EXPECT_EQ(runCollapsePasses(converted.collapseInputs()).stop, CollapseStop::RepeatedCollapse);

  EXPECT_EQ(converted.phaseTranscript(),
            "Checking for pedigree collapse\n"
            "\n"
            "Collapse # 1  between     1 and     4: Child to Parent link\n"
            "Peter Ross\n"
            "Fred Ross\n"
            "\n"
            "Unable to remove the previous collapse.  Contact Orvanel\n"
            "at the address in your manual to receive assistance with the following\n"
            "information:\n"
            "\n"
            "Previous collapse was  1  and  4 \n"
            "Collapsed added person  6 \n"
            "This collapse is  1  and  4 \n");
  EXPECT_EQ(converted.records().size(), 7u);
}

TEST(CollapsePassesTest, TooDeepANestingEndsTheRunAtTheNextRepair) {
  // A couple whose four children nest five levels deep through the sibling links; the wife,
  // reached afterwards at the second level, names the first child as the first record of her
  // marriage chain.
  OldDatabase db;
  const int husband = db.man("Ames", "Hugo");
  const int wife = db.woman("Ames", "Wilma");
  db.marry(husband, wife);
  std::vector<int> children;
  for (const char* given : {"Ann", "Ben", "Cora", "Dina"}) {
    children.push_back(db.woman("Ames", given));
    db.addChild(wife, children.back());
  }
  db.at(wife).firstMarriage = static_cast<int16_t>(children[0]);
  ConvertedRun converted(db);

  EXPECT_EQ(runCollapsePasses(converted.collapseInputs(), 2).stop, CollapseStop::StackExhausted);

  EXPECT_EQ(converted.phaseTranscript(),
            "Checking for pedigree collapse\n"
            "\n"
            "Unable to continue conversion process - family tree exceeds available\n"
            "stack space.  Contact Orvanel at the address in your\n"
            "manual to receive assistance.\n");
  EXPECT_EQ(converted.records().size(), 7u);
}

TEST(CollapsePassesTest, NoRoomInTheLinkTablesEndsTheRun) {
  // Tables with room for one duplicate beyond the eleven converted records.
  ConvertedRun converted(brothersMarriedToSisters(3));
  LinkTables& links = converted.links();
  for (std::pmr::vector<int16_t>* table :
       {&links.firstMarriageLinks, &links.otherMarriageLinks, &links.siblingLinks,
        &links.spouseLinks, &links.firstChildLinks, &links.fatherLinks}) {
    table->resize(13);
  }

  EXPECT_EQ(runCollapsePasses(converted.collapseInputs()).stop, CollapseStop::TooManyRepairs);

  EXPECT_EQ(converted.phaseTranscript(),
            "Checking for pedigree collapse\n"
            "\n"
            "Collapse # 1  between     4 and     2: Sibling to Sibling link\n"
            "Carl Brown\n"
            "Adam Brown\n"
            "\n"
            "Unable to continue conversion process - too many collapse repairs\n");
  EXPECT_EQ(converted.records().size(), 13u);
}

}  // namespace
}  // namespace kjconv
