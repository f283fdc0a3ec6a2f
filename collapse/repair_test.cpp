/*
 * Checks repairCollapse by calling it directly on a small converted family, with no traversal
 * before it. Each test builds the family, converts it, prepares a pass and requests a repair, then
 * compares the printed lines, the records and the phase state with expected values. The first test
 * covers what a split moves, the second that a pass makes one repair, and the third when a
 * returning collapse ends the run. Record numbers follow the order in which the constructor
 * creates the persons, so reordering those calls would invalidate the expected links.
 */
#include "collapse/repair.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/converted_run.h"

namespace kjconv {

namespace {

// Records: 1 Martin, 2 his wife Frieda, 3 their son Karl, 4 Karl's first wife, 5 Karl's second
// marriage record, 6 his second wife, 7 the daughter Klara, 8 and 9 Martin's parents, his
// mother without given names.
struct MossFamily {
  OldDatabase db;
  int martin, frieda, karl, karlAgain, klara, george, grace;

  MossFamily() {
    martin = db.man("Moss", "Martin");
    frieda = db.woman("Moss", "Frieda");
    karl = db.man("Moss", "Karl");
    // The wife is created inside the call, so Sara takes number 4 between Karl's two records; Tina
    // takes 6 in the same way.
    db.marry(karl, db.woman("Berg", "Sara"));
    karlAgain = db.nextMarriage(karl);
    db.marry(karlAgain, db.woman("Dahl", "Tina"));
    klara = db.woman("Moss", "Klara");
    george = db.man("Moss", "George");
    grace = db.woman("Moss", "");
    db.marry(martin, frieda, 0x010203);
    db.addChild(frieda, karl);
    db.addChild(frieda, klara);
    // Karl's later marriage record also names his father and, as the last record of his
    // marriage chain, his next sibling.
    db.at(karlAgain).father = int16_t(martin);
    // The children walk prefers the other marriage to the sibling, so it goes from 3 to 5 and only
    // there follows the sibling link to Klara, 7. Without this link the walk would end at 5 and
    // miss her.
    db.at(karlAgain).sibling = int16_t(klara);
    db.marry(george, grace);
    db.addChild(grace, martin);
  }
};

// The family fills records 1 to 9, so the first duplicate is appended as 10.
constexpr int16_t kDuplicate = 10;

void expectTablesMirrorFile(ConvertedRun& converted) {
  const std::vector<NewPersonRecord> records = converted.records();
  const LinkTables& links = converted.links();
  for (size_t k = 1; k < records.size(); ++k) {
    const NewPersonRecord& r = records[k];
    // The duplicate link has no table, so the record's own value fills that place and the
    // comparison rests on the other six fields.
    EXPECT_EQ((LinkFields{links.fatherLinks[k], links.spouseLinks[k], links.firstMarriageLinks[k],
                          links.otherMarriageLinks[k], links.siblingLinks[k],
                          links.firstChildLinks[k], r.duplicateLink}),
              linkFields(r))
        << "record " << k;
  }
}

TEST(RepairTest, SplitsThePersonIntoChildAndSpouseParent) {
  const std::string martinsCollapse =
      "Collapse # 1  between     1 and     8: Parent to Child link\n"
      "Martin Moss\n"
      "George Moss\n"
      "\n";
  // father, spouse, firstMarriage, otherMarriage, sibling, firstChild, duplicateLink
  const std::map<int, LinkFields> martinSplit = {
      {1, {8, 0, 1, 0, 0, 0, 10}},           // keeps his father, loses wife and children
      {2, {0, 10, 2, 0, 0, 3, 0}},           // his wife is married to the duplicate
      {3, {10, 4, 3, 5, 7, 0, 0}},           // each record of the children walk:
      {5, {10, 6, 3, 0, 7, 0, 0}},           // both of Karl's marriages
      {7, {10, 0, 0, 0, 0, 0, 0}},           // and Klara
      {kDuplicate, {0, 2, 10, 0, 0, 3, -1}}  // husband and father
  };
  // The cases differ in which parts of the split run. Splitting Frieda moves her husband's spouse
  // link but leaves the fathers of her children alone, since only a man's children name him as
  // father. Klara has neither spouse nor children, so only her own record and the duplicate
  // change.
  const struct Case {
    const char* name;
    // Alters the old database before conversion to steer the children walk. With record 5 as first
    // child, the walk steps back to its first marriage, 3, and still covers 3, 5 and 7. With
    // Karl's first marriage set to 0, it starts at 0 and moves no child. With Klara's sibling set
    // to Karl, it meets 3 a second time and stops.
    std::function<void(MossFamily&)> damage;
    int16_t split;
    int16_t other;
    LinkKind kind;
    std::string transcript;
    std::map<int, LinkFields> changed;  // links after the repair; all other records unchanged
  } cases[] = {
      {"a man with a wife and children", [](MossFamily&) {}, 1, 8, LinkKind::ParentToChild,
       martinsCollapse, martinSplit},
      {"a woman with a husband and children",
       [](MossFamily&) {},
       2,
       1,
       LinkKind::SpouseToSpouse,
       "Collapse # 1  between     2 and     1: Spouse to Spouse link\n"
       "Frieda Moss\n"
       "Martin Moss\n"
       "\n",
       {{2, {0, 0, 2, 0, 0, 0, 10}},
        {1, {8, 10, 1, 0, 0, 3, 0}},
        {kDuplicate, {0, 1, 10, 0, 0, 3, -2}}}},
      {"a person with neither spouse nor children",
       [](MossFamily&) {},
       7,
       9,
       LinkKind::SiblingToSibling,
       "Collapse # 1  between     7 and     9: Sibling to Sibling link\n"
       "Klara Moss\n"
       " Moss\n"
       "\n",
       {{7, {1, 0, 0, 0, 0, 0, 10}}, {kDuplicate, {0, 0, 10, 0, 0, 0, -7}}}},
      {"a first child named by its later marriage record",
       [](MossFamily& f) { f.db.at(f.frieda).coupleWordB = int16_t(f.karlAgain); },
       1,
       8,
       LinkKind::ParentToChild,
       martinsCollapse,
       {{1, {8, 0, 1, 0, 0, 0, 10}},
        {2, {0, 10, 2, 0, 0, 5, 0}},
        {3, {10, 4, 3, 5, 7, 0, 0}},
        {5, {10, 6, 3, 0, 7, 0, 0}},
        {7, {10, 0, 0, 0, 0, 0, 0}},
        {kDuplicate, {0, 2, 10, 0, 0, 5, -1}}}},
      {"a married first child without a first marriage record",
       [](MossFamily& f) { f.db.at(f.karl).firstMarriage = 0; },
       1,
       8,
       LinkKind::ParentToChild,
       martinsCollapse,
       {{1, {8, 0, 1, 0, 0, 0, 10}},
        {2, {0, 10, 2, 0, 0, 3, 0}},
        {kDuplicate, {0, 2, 10, 0, 0, 3, -1}}}},
      {"a children walk that comes back to the first child",
       [](MossFamily& f) { f.db.at(f.klara).sibling = int16_t(f.karl); },
       1,
       8,
       LinkKind::ParentToChild,
       martinsCollapse,
       {{1, {8, 0, 1, 0, 0, 0, 10}},
        {2, {0, 10, 2, 0, 0, 3, 0}},
        {3, {10, 4, 3, 5, 7, 0, 0}},
        {5, {10, 6, 3, 0, 7, 0, 0}},
        {7, {10, 0, 0, 0, 3, 0, 0}},
        {kDuplicate, {0, 2, 10, 0, 0, 3, -1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MossFamily family;
    c.damage(family);
    ConvertedRun converted(family.db);
    // Taken before the repair, as both the unchanged records and the duplicate are checked against
    // it.
    const std::vector<NewPersonRecord> before = converted.records();
    CollapsePhase phase(converted.collapseInputs());
    preparePass(phase);

    // The split record is also given as the finder, which makes the other record the one reached
    // twice.
    repairCollapse(phase, {c.split, c.other, c.kind, c.split});

    EXPECT_EQ(converted.phaseTranscript(), c.transcript);
    // The repair reported what it moved: the records whose spouse or father is now the
    // duplicate, the children in the order of the walk, and the duplicate's first child.
    ASSERT_EQ(converted.repairs().size(), 1u);
    const CollapseRepair& repair = converted.repairs()[0].collapse;
    EXPECT_EQ(repair.split.record, c.split);
    EXPECT_EQ(repair.other.record, c.other);
    EXPECT_EQ(repair.duplicate, kDuplicate);
    int16_t spouse = 0;
    std::vector<int16_t> fathered;
    // The expected report is derived from the expected links, so the two cannot drift apart. The
    // map runs in ascending record order, which for these cases is also the walk order 3, 5, 7.
    // The spouse stays 0 when nobody is married to the duplicate.
    for (const auto& [k, links] : c.changed) {
      if (k != kDuplicate && links.spouse == kDuplicate) {
        spouse = static_cast<int16_t>(k);
      }
      if (k != kDuplicate && links.father == kDuplicate) {
        fathered.push_back(static_cast<int16_t>(k));
      }
    }
    EXPECT_EQ(repair.spouse.record, spouse);
    EXPECT_EQ(repair.firstChild.record, c.changed.at(kDuplicate).firstChild);
    std::vector<int16_t> children;
    for (const NamedRecord& child : repair.children) {
      children.push_back(child.record);
    }
    EXPECT_EQ(children, fathered);
    const std::vector<NewPersonRecord> after = converted.records();
    // Element 0 stands before the ten records, which makes eleven.
    ASSERT_EQ(after.size(), 11u);
    for (int k = 1; k <= kDuplicate; ++k) {
      // The duplicate is a copy of the split person, so its expected content starts from that
      // record as it was before the repair.
      const NewPersonRecord& source = before[k == kDuplicate ? c.split : k];
      const LinkFields links = c.changed.count(k) ? c.changed.at(k) : linkFields(source);
      EXPECT_EQ(linkFields(after[k]), links) << "record " << k;
      // Comparing whole records shows that nothing besides the links has changed, such as the sex.
      EXPECT_EQ(after[k], withLinks(source, links)) << "record " << k;
    }
    expectTablesMirrorFile(converted);
    EXPECT_EQ(phase.nextRecordNumber, 11);
    EXPECT_TRUE(phase.collapseRepaired);
    EXPECT_EQ(phase.stop, CollapseStop::None);
  }
}

TEST(RepairTest, ASecondRequestInTheSamePassDoesNothing) {
  MossFamily family;
  ConvertedRun converted(family.db);
  CollapsePhase phase(converted.collapseInputs());
  preparePass(phase);
  repairCollapse(phase, {1, 8, LinkKind::ParentToChild, 1});
  const std::string transcript = converted.phaseTranscript();
  const std::vector<NewPersonRecord> records = converted.records();

  // Klara and record 9 would be a valid repair in a new pass, so only the repair already made in
  // this pass can hold it back.
  repairCollapse(phase, {7, 9, LinkKind::SiblingToSibling, 7});

  EXPECT_EQ(converted.phaseTranscript(), transcript);
  EXPECT_EQ(converted.records(), records);
  expectTablesMirrorFile(converted);
  EXPECT_EQ(phase.nextRecordNumber, 11);
  EXPECT_EQ(phase.collapseNumber, 1);
  // The guards overwrite the remembered collapse, so finding 1 and 8 here shows that the second
  // request returned before reaching them.
  EXPECT_EQ(phase.lastCollapse.splitRecord, 1);
  EXPECT_EQ(phase.lastCollapse.otherRecord, 8);
}

TEST(RepairTest, TheSameCollapseAgainEndsTheRun) {
  // After Martin (1) was split from George (8) into record 10, a later pass asks again.
  const std::string firstRepair =
      "Collapse # 1  between     1 and     8: Parent to Child link\n"
      "Martin Moss\n"
      "George Moss\n"
      "\n";
  // Numbers are printed with a space on either side, hence the double spaces. The added person is
  // the next record number less one, 11 - 1 = 10.
  const auto stopLines = [](const char* split) {
    return std::string(
               "Unable to remove the previous collapse.  Contact Orvanel\n"
               "at the address in your manual to receive assistance with the following\n"
               "information:\n"
               "\n"
               "Previous collapse was  1  and  8 \n"
               "Collapsed added person  10 \n"
               "This collapse is  ") +
           split + "  and  8 \n";
  };
  // A repeat needs the same other record, 8, together with either the split record, 1, or its
  // duplicate, 10. The last two cases each break one half of that condition: 9 is another other
  // record, and 3 is neither 1 nor 10.
  const struct Case {
    const char* name;
    int16_t split;
    int16_t other;
    bool stops;
    std::string printed;
  } cases[] = {
      {"the same split and other record", 1, 8, true, stopLines("1")},
      {"the duplicate and the same other record", 10, 8, true, stopLines("10")},
      {"another other record", 1, 9, false,
       "Collapse # 2  between     1 and     9: Parent to Child link\n"
       "Martin Moss\n"
       " Moss\n"
       "\n"},
      {"another split record", 3, 8, false,
       "Collapse # 2  between     3 and     8: Parent to Child link\n"
       "Karl Moss\n"
       "George Moss\n"
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MossFamily family;
    ConvertedRun converted(family.db);
    CollapsePhase phase(converted.collapseInputs());
    preparePass(phase);
    repairCollapse(phase, {1, 8, LinkKind::ParentToChild, 1});
    // A new pass has to begin here, or the second request would be ignored as in the test above
    // and the guard never reached.
    preparePass(phase);

    repairCollapse(phase, {c.split, c.other, LinkKind::ParentToChild, c.split});

    EXPECT_EQ(converted.phaseTranscript(), firstRepair + c.printed);
    EXPECT_EQ(phase.stop, c.stops ? CollapseStop::RepeatedCollapse : CollapseStop::None);
    // The guard stops the run before anything is appended, leaving ten records; a repair that goes
    // on adds an eleventh. Element 0 accounts for the extra one in both sizes.
    EXPECT_EQ(converted.records().size(), c.stops ? 11u : 12u);
  }
}

}  // namespace
}  // namespace kjconv
