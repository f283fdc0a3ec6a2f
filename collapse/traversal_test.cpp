#include "collapse/traversal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/converted_run.h"

namespace kjconv {
namespace {

// Runs one pass from record 1 and returns what it printed.
std::string runOnePass(ConvertedRun& converted, CollapsePhase& phase) {
  preparePass(phase);
  visitPerson(phase, 1, LinkKind::Start);
  return converted.phaseTranscript();
}

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// The records of a way and the kinds of link they were reached by.
std::vector<std::pair<int16_t, LinkKind>> pointsOf(const Way& way) {
  std::vector<std::pair<int16_t, LinkKind>> points;
  for (const WayStep& step : way.steps) {
    points.emplace_back(step.person.record, step.by);
  }
  return points;
}

// A couple and their three children: records 1 the husband, 2 the wife, 3 to 5 the children.
struct Couple {
  OldDatabase db;
  int husband = db.man("Ames", "Hugo");
  int wife = db.woman("Ames", "Wilma");
  int first = db.woman("Ames", "Ann");
  int second = db.woman("Ames", "Bea");
  int third = db.woman("Ames", "Cora");

  Couple() {
    db.marry(husband, wife);
    for (int child : {first, second, third}) {
      db.addChild(wife, child);
    }
  }
};

TEST(TraversalTest, MarksWhatTheLinksReach) {
  const struct Case {
    const char* name;
    std::function<void(Couple&)> damage;
    std::vector<int16_t> marks;  // of records 1 to 5
  } cases[] = {
      {"a couple with children", [](Couple&) {}, {1, 1, 1, 1, 1}},
      // The first child has no father, so its sibling scan does not run and the later
      // children are not reached.
      {"a first child without a father",
       [](Couple& c) { c.db.at(c.first).father = 0; },
       {1, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Couple couple;
    c.damage(couple);
    ConvertedRun converted(couple.db);
    CollapsePhase phase(converted.collapseInputs());

    EXPECT_EQ(runOnePass(converted, phase), "");

    EXPECT_FALSE(phase.collapseRepaired);
    EXPECT_EQ(std::vector<int16_t>(phase.visitedMarks.begin() + 1, phase.visitedMarks.end() - 1),
              c.marks);
  }
}

// The husband (record 1) with his wife (2), their children (3 and 4) and his parents (5 and
// 6), without any collapse until a test points a link at a record already reached.
struct ThreeGenerations {
  OldDatabase db;
  int husband = db.man("Ames", "Hugo");
  int wife = db.woman("Ames", "Wilma");
  int son = db.man("Ames", "Carl");
  int daughter = db.woman("Ames", "Dora");
  int grandfather = db.man("Ames", "Gus");
  int grandmother = db.woman("Ames", "Gwen");

  ThreeGenerations() {
    db.marry(grandfather, grandmother);
    db.addChild(grandmother, husband);
    db.marry(husband, wife);
    db.addChild(wife, son);
    db.addChild(wife, daughter);
  }
};

TEST(TraversalTest, ReportedRecordsFollowHowThePersonWasReached) {
  // The traversal reaches, in this order: the husband, the son (from a parent), the daughter
  // (from a sibling), the wife (from a spouse), the grandfather (from a child).
  const struct Case {
    const char* name;
    std::function<void(ThreeGenerations&)> damage;
    const char* collapseLine;
  } cases[] = {
      {"marriage chain, reached from a parent",
       [](ThreeGenerations& f) { f.db.at(f.son).firstMarriage = int16_t(f.husband); },
       "Collapse # 1  between     1 and     3: Other Marriage link"},
      {"marriage chain, reached from a sibling",
       [](ThreeGenerations& f) { f.db.at(f.daughter).firstMarriage = int16_t(f.husband); },
       "Collapse # 1  between     1 and     4: Other Marriage link"},
      {"marriage chain, at the start",
       [](ThreeGenerations& f) { f.db.at(f.husband).otherMarriage = int16_t(f.son); },
       "Collapse # 1  between     3 and     1: Other Marriage link"},
      {"marriage chain, reached from a spouse",
       [](ThreeGenerations& f) { f.db.at(f.wife).firstMarriage = int16_t(f.son); },
       "Collapse # 1  between     2 and     3: Other Marriage link"},
      {"marriage chain, reached from a child",
       [](ThreeGenerations& f) { f.db.at(f.grandfather).firstMarriage = int16_t(f.son); },
       "Collapse # 1  between     5 and     3: Other Marriage link"},
      {"spouse already reached",
       [](ThreeGenerations& f) {
         f.db.at(f.daughter).spouse = int16_t(f.son);
         f.db.at(f.daughter).flags |= 0x01;
       },
       "Collapse # 1  between     4 and     3: Spouse to Spouse link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeGenerations family;
    c.damage(family);
    ConvertedRun converted(family.db);
    CollapsePhase phase(converted.collapseInputs());

    EXPECT_EQ(firstLine(runOnePass(converted, phase)), c.collapseLine);
    EXPECT_TRUE(phase.collapseRepaired);
  }
}

TEST(TraversalTest, ChildrenCheckReportsTheFirstReachedRecordOfTheWalk) {
  // Record 1 is the child of a second marriage of the younger son of Henry (2). The walk
  // reaches that second marriage record (7) before Henry, who is reached from his elder
  // brother; Henry's children walk passes his unmarried first child and the son's first
  // marriage record before it meets record 7.
  OldDatabase db;
  const int child = db.woman("Hart", "Zoe");
  const int henry = db.man("Hart", "Henry");
  const int henrysWife = db.woman("Hart", "Wilma");
  const int elderChild = db.woman("Hart", "Clara");
  const int son = db.man("Hart", "Carl");
  const int sonsFirstWife = db.woman("Xu", "Xena");
  db.marry(son, sonsFirstWife);
  const int sonAgain = db.nextMarriage(son);
  const int sonsSecondWife = db.woman("Hart", "Yvonne");
  const int uncle = db.man("Hart", "Edgar");
  const int aunt = db.woman("Hart", "Edna");
  const int grandfather = db.man("Hart", "George");
  const int grandmother = db.woman("Hart", "Grace");
  db.marry(grandfather, grandmother);
  db.addChild(grandmother, uncle);
  db.addChild(grandmother, henry);
  db.marry(henry, henrysWife);
  db.addChild(henrysWife, elderChild);
  db.addChild(henrysWife, son);
  db.marry(sonAgain, sonsSecondWife);
  db.marry(uncle, aunt);
  db.addChild(aunt, sonsSecondWife);
  db.addChild(sonsSecondWife, child);
  ConvertedRun converted(db);
  CollapsePhase phase(converted.collapseInputs());

  EXPECT_EQ(runOnePass(converted, phase),
            "Collapse # 1  between     2 and     7: Parent to Child link\n"
            "Henry Hart\n"
            "Carl Hart\n"
            "\n");
  // Carl's second marriage record (7) was first reached as Zoe's father, and again as
  // Henry's son, Henry reached from Zoe through her father, his wife Yvonne (8), her father
  // Edgar (9) and Edgar's brother.
  ASSERT_EQ(converted.repairs().size(), 1u);
  const CollapseRepair& repair = converted.repairs()[0].collapse;
  EXPECT_EQ(repair.reachedTwice, (NamedRecord{7, "Carl Hart", 'M'}));
  using K = LinkKind;
  EXPECT_EQ(pointsOf(repair.firstWay),
            (std::vector<std::pair<int16_t, LinkKind>>{{1, K::Start}, {7, K::ChildToParent}}));
  EXPECT_EQ(pointsOf(repair.secondWay),
            (std::vector<std::pair<int16_t, LinkKind>>{{1, K::Start},
                                                       {7, K::ChildToParent},
                                                       {8, K::SpouseToSpouse},
                                                       {9, K::ChildToParent},
                                                       {2, K::SiblingToSibling},
                                                       {7, K::ParentToChild}}));
  EXPECT_EQ(repair.secondWay.steps[3].person.name, "Edgar Hart");
  EXPECT_EQ(repair.secondWay.steps[3].fromSex, 'F');  // Yvonne's father
  EXPECT_EQ(repair.secondWay.omitted, 0);
}

TEST(TraversalTest, ALongWayKeepsItsEndsAndCountsWhatItLeavesOut) {
  // Twenty children, all daughters but record 20, record 1 the eldest; each is reached from
  // the one before, and the youngest (22) names the eldest as her spouse: a way of 21 steps,
  // of which the first three and the last three are kept. Record 20 is left out, but the
  // sister after him is still reached from a man.
  OldDatabase db;
  const int eldest = db.woman("Lund", "Ada");
  const int father = db.man("Lund", "Per");
  const int mother = db.woman("Lund", "Kari");
  db.marry(father, mother);
  db.addChild(mother, eldest);
  int youngest = 0;
  for (int i = 2; i <= 20; ++i) {
    youngest = i == 18 ? db.man("Lund", "Ole") : db.woman("Lund", "Liv");
    db.addChild(mother, youngest);
  }
  db.at(youngest).spouse = int16_t(eldest);
  db.at(youngest).flags |= 0x01;
  ConvertedRun converted(db);
  CollapsePhase phase(converted.collapseInputs());

  EXPECT_EQ(firstLine(runOnePass(converted, phase)),
            "Collapse # 1  between    22 and     1: Spouse to Spouse link");
  ASSERT_EQ(converted.repairs().size(), 1u);
  const CollapseRepair& repair = converted.repairs()[0].collapse;
  using K = LinkKind;
  EXPECT_EQ(pointsOf(repair.firstWay), (std::vector<std::pair<int16_t, LinkKind>>{{1, K::Start}}));
  EXPECT_EQ(pointsOf(repair.secondWay), (std::vector<std::pair<int16_t, LinkKind>>{
                                            {1, K::Start},
                                            {4, K::SiblingToSibling},
                                            {5, K::SiblingToSibling},
                                            {21, K::SiblingToSibling},
                                            {22, K::SiblingToSibling},
                                            {1, K::SpouseToSpouse},
                                        }));
  EXPECT_EQ(repair.secondWay.omittedBefore, 3u);
  EXPECT_EQ(repair.secondWay.omitted, 15);  // records 6 to 20
  EXPECT_EQ(repair.secondWay.steps[3].fromSex, 'M');
  EXPECT_EQ(repair.secondWay.steps[4].fromSex, 'F');
}

// A man married twice (records of both marriages in his parents' sibling chain, both naming
// his father) with a younger brother; record 1 is either the man's child or the brother.
OldDatabase marriedTwice(bool childFirst) {
  OldDatabase db;
  const int first = childFirst ? db.woman("Dunn", "Ivy") : db.man("Dunn", "Eric");
  const int man = db.man("Dunn", "Felix");
  const int firstWife = db.woman("Dunn", "Una");
  db.marry(man, firstWife);
  const int manAgain = db.nextMarriage(man);
  const int secondWife = db.woman("Dunn", "Vera");
  db.marry(manAgain, secondWife);
  const int other = childFirst ? db.man("Dunn", "Eric") : db.woman("Dunn", "Ivy");
  const int child = childFirst ? first : other;
  const int brother = childFirst ? other : first;
  const int father = db.man("Dunn", "Gus");
  const int mother = db.woman("Dunn", "Gwen");
  db.marry(father, mother);
  db.addChild(mother, man);
  db.addChild(firstWife, child);
  db.at(man).sibling = int16_t(manAgain);
  db.at(manAgain).sibling = int16_t(brother);
  db.at(manAgain).father = int16_t(father);
  db.at(brother).father = int16_t(father);
  return db;
}

TEST(TraversalTest, RecordsOfOneMarriageChainAreNotACollapse) {
  // From the child: the man is reached from his child, his second record through his marriage
  // chain, which must not look at the siblings, where it would reach the brother before the
  // man's own sibling scan; that scan meets the second record, of the same marriage chain.
  // From the brother: the man is reached as a sibling, his second record through his chain,
  // which would otherwise report the brother as a sibling or go up to the father before the
  // brother does.
  for (bool childFirst : {true, false}) {
    SCOPED_TRACE(childFirst ? "from the child" : "from the brother");
    ConvertedRun converted(marriedTwice(childFirst));
    CollapsePhase phase(converted.collapseInputs());

    EXPECT_EQ(runOnePass(converted, phase), "");

    EXPECT_FALSE(phase.collapseRepaired);
    EXPECT_EQ(std::vector<int16_t>(phase.visitedMarks.begin() + 1, phase.visitedMarks.end() - 1),
              std::vector<int16_t>(8, 1));
  }
}

TEST(TraversalTest, WalksThatComeBackToARecordEnd) {
  const struct Case {
    const char* name;
    std::function<void(Couple&)> damage;
  } cases[] = {
      {"sibling chain back to the first child",
       [](Couple& c) { c.db.at(c.third).sibling = int16_t(c.first); }},
      {"a sibling that names itself",
       [](Couple& c) { c.db.at(c.second).sibling = int16_t(c.second); }},
      {"a marriage record that names itself as the next",
       [](Couple& c) {
         c.db.at(c.second).firstMarriage = int16_t(c.second);
         c.db.at(c.second).otherMarriage = int16_t(c.second);
       }},
      {"a marriage chain that comes back past its first record",
       [](Couple& c) {
         c.db.at(c.second).firstMarriage = int16_t(c.second);
         c.db.at(c.second).otherMarriage = int16_t(c.third);
         c.db.at(c.third).firstMarriage = int16_t(c.second);
         c.db.at(c.third).otherMarriage = int16_t(c.second);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Couple couple;
    c.damage(couple);
    ConvertedRun converted(couple.db);
    CollapsePhase phase(converted.collapseInputs());

    EXPECT_EQ(runOnePass(converted, phase), "");
    EXPECT_FALSE(phase.collapseRepaired);
  }
}

}  // namespace
}  // namespace kjconv
