#include "kjdump/verify/collapse_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace kjconv::verify {

void PrintTo(const FamilyLinks& l, std::ostream* out) {
  *out << "{father " << l.father << ", spouse " << l.spouse << ", firstMarriage " << l.firstMarriage
       << ", otherMarriage " << l.otherMarriage << ", sibling " << l.sibling << ", firstChild "
       << l.firstChild << ", duplicateLink " << l.duplicateLink
       << (l.male ? ", a man}" : ", a woman}");
}

void PrintTo(const CollapseRepair& r, std::ostream* out) {
  *out << "{split " << r.split << ", other " << r.other << ", kind " << static_cast<int>(r.kind)
       << ", duplicate " << r.duplicate << "}";
}

namespace {

using K = LinkKind;

// A record's links as the tests write them: father, spouse, firstMarriage, otherMarriage,
// sibling, firstChild, and duplicateLink where it is not 0.
FamilyLinks man(int16_t father, int16_t spouse, int16_t firstMarriage, int16_t otherMarriage,
                int16_t sibling, int16_t firstChild, int16_t duplicateLink = 0) {
  return {father, spouse, firstMarriage, otherMarriage, sibling, firstChild, duplicateLink, true};
}

FamilyLinks woman(int16_t father, int16_t spouse, int16_t firstMarriage, int16_t otherMarriage,
                  int16_t sibling, int16_t firstChild, int16_t duplicateLink = 0) {
  FamilyLinks links =
      man(father, spouse, firstMarriage, otherMarriage, sibling, firstChild, duplicateLink);
  links.male = false;
  return links;
}

// Element k for record k; element 0, no record, has no links.
std::vector<FamilyLinks> records(std::vector<FamilyLinks> links) {
  links.insert(links.begin(), FamilyLinks{});
  return links;
}

// The child (1) of first cousins: the husband (2) and the wife (3); the husband's father (4)
// and the wife's mother (7) are brother and sister, children of 8 and 9.
std::vector<FamilyLinks> cousinsWhoMarried() {
  return records({
      woman(2, 0, 0, 0, 0, 0),  // the child
      man(4, 3, 2, 0, 0, 1),    // the husband
      woman(6, 2, 3, 0, 0, 1),  // the wife
      man(8, 5, 4, 0, 7, 2),    // the husband's father
      woman(0, 4, 5, 0, 0, 2),  // the husband's mother
      man(0, 7, 6, 0, 0, 3),    // the wife's father
      woman(8, 6, 7, 0, 0, 3),  // the wife's mother
      man(0, 9, 8, 0, 0, 4),    // the grandfather
      woman(0, 8, 9, 0, 0, 4),  // the grandmother
  });
}

// `pairs` brothers married to `pairs` sisters, record 1 the child of the eldest couple: each
// brother followed by his wife from record 2 on, then the brothers' parents and the sisters'.
std::vector<FamilyLinks> brothersMarriedToSisters(int16_t pairs) {
  const auto father = static_cast<int16_t>(2 * pairs + 2);
  const auto fathersWife = static_cast<int16_t>(father + 1);
  const auto wifesFather = static_cast<int16_t>(father + 2);
  const auto wifesMother = static_cast<int16_t>(father + 3);
  std::vector<FamilyLinks> links = {woman(2, 0, 0, 0, 0, 0)};
  for (int16_t i = 0; i < pairs; ++i) {
    const auto brother = static_cast<int16_t>(2 + 2 * i);
    const auto sister = static_cast<int16_t>(brother + 1);
    const auto next = [&](int16_t r) { return static_cast<int16_t>(i + 1 < pairs ? r + 2 : 0); };
    const int16_t child = i == 0 ? 1 : 0;
    links.push_back(man(father, sister, brother, 0, next(brother), child));
    links.push_back(woman(wifesFather, brother, sister, 0, next(sister), child));
  }
  links.push_back(man(0, fathersWife, father, 0, 0, 2));
  links.push_back(woman(0, father, fathersWife, 0, 0, 2));
  links.push_back(man(0, wifesMother, wifesFather, 0, 0, 3));
  links.push_back(woman(0, wifesFather, wifesMother, 0, 0, 3));
  return records(links);
}

// A man (1) married twice, first to Ruth (2); his second marriage record (3) is married to
// Wanda (5). He and Wanda are children of Fred (4), who has no recorded wife, so Fred is
// reached through the second marriage first, and again as the man's father. The man's son
// (6) is married twice too, to 7 and, in his second marriage record (8), to 9.
std::vector<FamilyLinks> collapseThatComesBack() {
  return records({
      man(4, 2, 1, 3, 0, 6),    // the man
      woman(0, 1, 2, 0, 0, 6),  // Ruth
      man(0, 5, 1, 0, 0, 0),    // the man's second marriage
      man(0, 0, 0, 0, 0, 0),    // Fred
      woman(4, 3, 5, 0, 0, 0),  // Wanda
      man(1, 7, 6, 8, 0, 0),    // the son
      woman(0, 6, 7, 0, 0, 0),  // the son's first wife
      man(0, 9, 6, 0, 0, 0),    // the son's second marriage
      woman(0, 8, 9, 0, 0, 0),  // the son's second wife
  });
}

// Adam (1) and Ann (2), Bea (3) and Ben (4): Adam and Bea are the children of Gus (8) and
// Gwen (9), and their children Cora (6) and Carl (5) married, first cousins. Cora's brother
// Dan (7) has a spouse pointer that names his aunt Bea, who does not name him; as Bea's
// husband he holds her couple data, her son Carl as his first child.
std::vector<FamilyLinks> auntNamedAsWife() {
  return records({
      man(8, 2, 1, 0, 3, 6),    // Adam
      woman(0, 1, 2, 0, 0, 6),  // Ann
      woman(8, 4, 3, 0, 0, 5),  // Bea
      man(0, 3, 4, 0, 0, 5),    // Ben
      man(4, 6, 5, 0, 0, 0),    // Carl
      woman(1, 5, 6, 0, 7, 0),  // Cora
      man(1, 3, 7, 0, 0, 5),    // Dan
      man(0, 9, 8, 0, 0, 1),    // Gus
      woman(0, 8, 9, 0, 0, 1),  // Gwen
  });
}

// Rewired links: a man (1) and his son (2) each name the other as father, the son's second
// marriage record (6) is also the man's next sibling, the son's wife (4) names the man as her
// first child, and the man's daughter (3) names the son's wife as her spouse.
std::vector<FamilyLinks> rewiredFatherAndSon() {
  return records({
      man(2, 7, 1, 0, 6, 2),    // the man
      man(1, 4, 2, 6, 3, 1),    // his son
      woman(1, 4, 3, 0, 5, 0),  // his daughter
      woman(0, 2, 4, 0, 0, 1),  // the son's wife
      man(1, 0, 0, 0, 0, 0),    // his younger son
      man(2, 0, 2, 0, 0, 0),    // the son's second marriage
      woman(0, 1, 7, 0, 0, 2),  // the man's wife
  });
}

struct Case {
  const char* what;
  std::vector<FamilyLinks> links;
  int tableLength;
  std::vector<CollapseRepair> repairs;
  CollapseStop stop;
  CollapseRepair refused;
  std::vector<FamilyLinks> after;  // records 1 on, as the repairs leave them
};

TEST(VerifyCollapseCheckTest, RepairsEachCollapseUntilAPassFindsNone) {
  const Case cases[] = {
      {"first cousins who married: the husband's father split, his son now the duplicate's",
       cousinsWhoMarried(),
       18,
       {{4, 2, K::ParentToChild, 10}},
       CollapseStop::None,
       {},
       {woman(2, 0, 0, 0, 0, 0), man(10, 3, 2, 0, 0, 1), woman(6, 2, 3, 0, 0, 1),
        man(8, 0, 4, 0, 7, 0, 10), woman(0, 10, 5, 0, 0, 2), man(0, 7, 6, 0, 0, 3),
        woman(8, 6, 7, 0, 0, 3), man(0, 9, 8, 0, 0, 4), woman(0, 8, 9, 0, 0, 4),
        man(0, 5, 10, 0, 0, 2, -4)}},
      {"two brothers married to two sisters: the younger brother split",
       brothersMarriedToSisters(2),
       18,
       {{4, 2, K::SiblingToSibling, 10}},
       CollapseStop::None,
       {},
       {woman(2, 0, 0, 0, 0, 0), man(6, 3, 2, 0, 4, 1), woman(8, 2, 3, 0, 5, 1),
        man(6, 0, 4, 0, 0, 0, 10), woman(8, 10, 5, 0, 0, 0), man(0, 7, 6, 0, 0, 2),
        woman(0, 6, 7, 0, 0, 2), man(0, 9, 8, 0, 0, 3), woman(0, 8, 9, 0, 0, 3),
        man(0, 5, 10, 0, 0, 0, -4)}},
      {"three brothers married to three sisters: one pass for each younger brother",
       brothersMarriedToSisters(3),
       22,
       {{4, 2, K::SiblingToSibling, 12}, {6, 2, K::SiblingToSibling, 13}},
       CollapseStop::None,
       {},
       {woman(2, 0, 0, 0, 0, 0), man(8, 3, 2, 0, 4, 1), woman(10, 2, 3, 0, 5, 1),
        man(8, 0, 4, 0, 6, 0, 12), woman(10, 12, 5, 0, 7, 0), man(8, 0, 6, 0, 0, 0, 13),
        woman(10, 13, 7, 0, 0, 0), man(0, 9, 8, 0, 0, 2), woman(0, 8, 9, 0, 0, 2),
        man(0, 11, 10, 0, 0, 3), woman(0, 10, 11, 0, 0, 3), man(0, 5, 12, 0, 0, 0, -4),
        man(0, 7, 13, 0, 0, 0, -6)}},
      {"no room in the link tables for the second duplicate",
       brothersMarriedToSisters(3),
       12,
       {{4, 2, K::SiblingToSibling, 12}},
       CollapseStop::TablesFull,
       {6, 2, K::SiblingToSibling, 13},
       {woman(2, 0, 0, 0, 0, 0), man(8, 3, 2, 0, 4, 1), woman(10, 2, 3, 0, 5, 1),
        man(8, 0, 4, 0, 6, 0, 12), woman(10, 12, 5, 0, 7, 0), man(8, 7, 6, 0, 0, 0),
        woman(10, 6, 7, 0, 0, 0), man(0, 9, 8, 0, 0, 2), woman(0, 8, 9, 0, 0, 2),
        man(0, 11, 10, 0, 0, 3), woman(0, 10, 11, 0, 0, 3), man(0, 5, 12, 0, 0, 0, -4)}},
      // Every record of the children walk names the duplicate as father, the son's second
      // marriage record too; the man keeps his father, so the same collapse comes back.
      {"a collapse that comes back after its repair",
       collapseThatComesBack(),
       18,
       {{1, 4, K::ChildToParent, 10}},
       CollapseStop::RepeatedCollapse,
       {1, 4, K::ChildToParent, 11},
       {man(4, 0, 1, 3, 0, 0, 10), woman(0, 10, 2, 0, 0, 6), man(0, 5, 1, 0, 0, 0),
        man(0, 0, 0, 0, 0, 0), woman(4, 3, 5, 0, 0, 0), man(10, 7, 6, 8, 0, 0),
        woman(0, 6, 7, 0, 0, 0), man(10, 9, 6, 0, 0, 0), woman(0, 8, 9, 0, 0, 0),
        man(0, 2, 10, 0, 0, 6, -1)}},
      // Bea is split first, found through her brother Adam; Dan is split next, found through
      // Carl, whose father becomes Dan's duplicate; that duplicate takes Bea as its wife, so
      // she is reached again as a spouse and split a second time.
      {"a person split twice",
       auntNamedAsWife(),
       18,
       {{3, 1, K::SiblingToSibling, 10},
        {7, 5, K::ParentToChild, 11},
        {3, 1, K::SiblingToSibling, 12}},
       CollapseStop::None,
       {},
       {man(8, 2, 1, 0, 3, 6), woman(0, 1, 2, 0, 0, 6), woman(8, 0, 3, 0, 0, 0, 12),
        man(0, 10, 4, 0, 0, 5), man(11, 6, 5, 0, 0, 0), woman(1, 5, 6, 0, 7, 0),
        man(1, 0, 7, 0, 0, 0, 11), man(0, 9, 8, 0, 0, 1), woman(0, 8, 9, 0, 0, 1),
        woman(0, 4, 10, 0, 0, 5, -3), man(0, 12, 11, 0, 0, 5, -7), woman(0, 11, 12, 0, 0, 0, -3)}},
      // The son is split from the man, his duplicate (8) becoming the man's father; the man is
      // split from the son's second marriage record; the duplicate 8, reached from the man,
      // finds its wife already reached and is split in turn, its link to the son replaced.
      {"a duplicate split",
       rewiredFatherAndSon(),
       14,
       {{2, 1, K::ParentToChild, 8}, {1, 6, K::SiblingToSibling, 9}, {8, 4, K::SpouseToSpouse, 10}},
       CollapseStop::None,
       {},
       {man(10, 0, 1, 0, 6, 0, 9), man(9, 0, 2, 6, 3, 0, 8), woman(1, 4, 3, 0, 5, 0),
        woman(0, 10, 4, 0, 0, 1), man(1, 0, 0, 0, 0, 0), man(10, 0, 2, 0, 0, 0),
        woman(0, 9, 7, 0, 0, 2), man(0, 0, 8, 0, 0, 0, 10), man(0, 7, 9, 0, 0, 2, -1),
        man(0, 4, 10, 0, 0, 1, -8)}},
      // Splitting a woman leaves her children's father links as they are.
      {"a woman split, and no room for the next duplicate",
       auntNamedAsWife(),
       10,
       {{3, 1, K::SiblingToSibling, 10}},
       CollapseStop::TablesFull,
       {7, 5, K::ParentToChild, 11},
       {man(8, 2, 1, 0, 3, 6), woman(0, 1, 2, 0, 0, 6), woman(8, 0, 3, 0, 0, 0, 10),
        man(0, 10, 4, 0, 0, 5), man(4, 6, 5, 0, 0, 0), woman(1, 5, 6, 0, 7, 0),
        man(1, 3, 7, 0, 0, 5), man(0, 9, 8, 0, 0, 1), woman(0, 8, 9, 0, 0, 1),
        woman(0, 4, 10, 0, 0, 5, -3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CollapseCheck check = checkCollapses(c.links, c.tableLength);
    EXPECT_EQ(check.repairs, c.repairs);
    EXPECT_EQ(check.stop, c.stop);
    EXPECT_EQ(check.refused, c.refused);
    EXPECT_EQ(check.links, records(c.after));
  }
}

// Damaged chains that come back to a record they passed end there: a sibling chain that loops
// between the two children (whose marriage chains are both 0, so neither is a collapse of the
// other), and a marriage chain that names itself.
TEST(VerifyCollapseCheckTest, ChainsThatComeBackEndWithoutAReport) {
  const std::vector<FamilyLinks> links = records({
      man(0, 2, 1, 1, 0, 3),    // the father, his marriage chain naming itself
      woman(0, 1, 2, 0, 0, 3),  // the mother
      woman(1, 0, 0, 0, 4, 0),  // the first child
      woman(1, 0, 0, 0, 3, 0),  // the second child, whose sibling is the first
  });
  const CollapseCheck check = checkCollapses(links, 8);
  EXPECT_TRUE(check.repairs.empty());
  EXPECT_EQ(check.stop, CollapseStop::None);
  EXPECT_EQ(check.links, links);
}

TEST(VerifyCollapseCheckTest, LinkTablesHoldTwiceTheLastRecordUpToTheirLimit) {
  EXPECT_EQ(linkTableLength(17), 34);
  EXPECT_EQ(linkTableLength(16381), 32762);
  EXPECT_EQ(linkTableLength(16382), 32764);
  EXPECT_EQ(linkTableLength(32767), 32764);
}

}  // namespace
}  // namespace kjconv::verify
