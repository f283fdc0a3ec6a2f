/*
 * Builds a small family database in memory that takes the converter through a deleted record, a
 * second marriage and one pedigree collapse. People are created first, then linked by the record
 * numbers creation returned, and dated last. Creation order fixes those numbers, which the tests
 * and committed files rely on, so a person inserted midway shifts the later ones.
 */
#include "examples/sample_database.h"

namespace kjconv {

namespace {

struct Person {
  int record;
  uint32_t born;
  uint32_t died;
};

void dates(OldDatabase& db, const Person& p) {
  db.at(p.record).event1Date = p.born;
  db.at(p.record).event2Date = p.died;
}

}  // namespace

OldDatabase sampleDatabase() {
  OldDatabase db;
  // Records in the order of their numbers, from 17.
  const int maryElizabeth = db.woman("Ashcroft", "Mary Elizabeth");
  const int thomas = db.man("Ashcroft", "Thomas");
  const int maryFox = db.woman("Fox", "Mary");
  const int henry = db.man("Ashcroft", "Henry Charles");
  const int eleanor = db.woman("Ashcroft", "Eleanor");
  const int j = db.man("Ashcroft", "J");
  const int grace = db.woman("Fiennes-Clinton", "Grace");
  const int george = db.man("Blackwood", "George Augustus");
  const int thomasAgain = db.man("Ashcroft", "Thomas");
  const int william = db.man("Ashcroft", "William John");
  const int charlotte = db.woman("Blackwood", "Charlotte");

  db.marry(thomas, maryFox, 1822);
  db.addChild(maryFox, henry);
  db.addChild(maryFox, eleanor);
  db.addChild(maryFox, j);

  db.marry(henry, grace, 1850);
  db.addChild(grace, william);
  db.marry(george, eleanor, 1853);
  db.addChild(eleanor, charlotte);

  // George's second marriage has its own record, 28, and Wilhelmina is married to that one, not to
  // 24.
  const int georgeAgain = db.nextMarriage(george);
  const int wilhelmina = db.woman("Ng", "Wilhelmina");
  db.marry(georgeAgain, wilhelmina, 1860);
  const int bartholomew = db.man("Blackwood", "Bartholomew");
  db.addChild(wilhelmina, bartholomew);

  const int infant = db.woman("Ashcroft");
  // Both are grandchildren of Thomas and Mary Fox, so this marriage closes the loop that
  // conversion breaks by splitting Henry.
  db.marry(william, charlotte, 1879);
  db.addChild(charlotte, maryElizabeth);
  db.addChild(charlotte, infant);

  // Record 25 keeps its place in the numbering and converts to blank record 9 (25 - 16).
  db.deletePerson(thomasAgain);

  for (const Person& p : {Person{maryElizabeth, 1881, 0},
                          {thomas, 1798, 1871},
                          {maryFox, 1801, 1866},
                          {henry, 1824, 1890},
                          {eleanor, 1827, 1858},
                          {j, 1830, 0},
                          {grace, 1829, 1901},
                          {george, 1822, 1889},
                          {william, 1852, 0},
                          {charlotte, 1855, 0},
                          {wilhelmina, 1835, 0},
                          {bartholomew, 1861, 0},
                          {infant, 1884, 0}}) {
    dates(db, p);
  }
  // Repeats the dates of George's first record; change both together.
  dates(db, {georgeAgain, 1822, 1889});
  return db;
}

}  // namespace kjconv
