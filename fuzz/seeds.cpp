/*
 * Builds the starting inputs for both fuzzers. Small family databases are put together person by
 * person and encoded under different option bits, so that one family reaches several paths through
 * the conversion. The name-item seeds are written directly as blocks, with the explicit item
 * numbers in front.
 */
#include "fuzz/seeds.h"

#include <string_view>
#include <vector>

#include "testing/old_database.h"

namespace kjconv {

using namespace conversion_input;

namespace {

// First cousins married; their child is the first person. The husband's father and the
// wife's mother are brother and sister.
OldDatabase cousinMarriage() {
  OldDatabase db;
  // The order of these calls fixes the record numbers: the husband's father, made fourth, becomes
  // new record 4 and old record 20. The regression test expects those numbers on the screen, so a
  // person added earlier would break it.
  const int child = db.man("Miller", "Tom");
  const int husband = db.man("Miller", "John");
  const int wife = db.woman("Miller", "Ann");
  const int husbandsFather = db.man("Miller", "Karl");
  const int husbandsMother = db.woman("Berg", "Eva");
  const int wifesFather = db.man("Stone", "Paul");
  const int wifesMother = db.woman("Miller", "Rosa");
  const int grandfather = db.man("Miller", "Otto");
  const int grandmother = db.woman("Lang", "Ida");
  db.marry(husband, wife, 1901);
  db.addChild(wife, child);
  db.marry(husbandsFather, husbandsMother);
  db.addChild(husbandsMother, husband);
  db.marry(wifesFather, wifesMother);
  db.addChild(wifesMother, wife);
  db.marry(grandfather, grandmother);
  // This couple is reached from the child through both of its parents, which is what makes the
  // pedigree collapse.
  db.addChild(grandmother, husbandsFather);
  db.addChild(grandmother, wifesMother);
  return db;
}

// Two brothers married to two sisters; the first person is the elder couple's child.
OldDatabase brothersMarrySisters() {
  OldDatabase db(121);
  const int child = db.woman("Hale", "May");
  const int elderBrother = db.man("Hale", "Adam");
  const int youngerBrother = db.man("Hale", "Ben");
  const int elderSister = db.woman("Fox", "Cora");
  const int youngerSister = db.woman("Fox", "Dora");
  const int halesFather = db.man("Hale", "Ed");
  const int halesMother = db.woman("Hale", "Flo");
  const int foxesFather = db.man("Fox", "Gus");
  const int foxesMother = db.woman("Fox", "Hilda");
  db.marry(elderBrother, elderSister);
  db.addChild(elderSister, child);
  // The younger couple stays childless, so the first person descends from the elder couple alone,
  // while both pairs of grandparents have a second child who is married.
  db.marry(youngerBrother, youngerSister);
  db.marry(halesFather, halesMother);
  db.addChild(halesMother, elderBrother);
  db.addChild(halesMother, youngerBrother);
  db.marry(foxesFather, foxesMother);
  db.addChild(foxesMother, elderSister);
  db.addChild(foxesMother, youngerSister);
  return db;
}

// Names of every length, a man married twice, deleted persons, dates, and damage: a pointer
// out of range, a sibling chain that comes back to its start, a continuation cut short.
OldDatabase mixedDamage() {
  OldDatabase db(119);
  constexpr std::string_view letters = "Abcdefghijklmno";
  const int first = db.man("Abcdefghijklmno", "Abcdefgh");
  const int wife = db.woman("Ab", "Abcdefghi");
  db.marry(first, wife, 1850);
  // Stands for the same man in his next marriage, so the second wife is married to this number and
  // not to first.
  const int second = db.nextMarriage(first);
  const int secondWife = db.woman("Abcdefghij", "Abc");
  db.marry(second, secondWife, 1862);
  std::vector<int> children;
  for (size_t n = 1; n <= letters.size(); ++n) {
    // Surnames grow while given names shrink, always 16 letters together: n = 3 gives a surname of
    // 3 and a given name of 13. Every length from 1 to 15 thus occurs in both places.
    const int child = (n % 2 == 0) ? db.woman(letters.substr(0, n), letters.substr(0, 16 - n))
                                   : db.man(letters.substr(0, n), letters.substr(0, 16 - n));
    // Gives each child its own value, from 1807 for the first to 1905 for the fifteenth.
    db.at(child).event1Date = static_cast<uint32_t>(1800 + 7 * n);
    // The first seven children go to the first wife and the other eight to the second.
    db.addChild(n < 8 ? wife : secondWife, child);
    children.push_back(child);
  }
  // Index 8 is the ninth child, the second given to secondWife, so the link stays inside the last
  // child's own family.
  db.at(children.back()).sibling = static_cast<int16_t>(children[8]);  // back into the chain
  // Far above the number of records built here, so the link points at nobody.
  db.at(children[1]).father = 9999;
  db.at(children[2]).splitNameRef = db.nameItem("Dr+Jr");
  db.at(children[2]).thirdNameRef = db.nameItem("Maria");
  db.at(children[3]).surnameRef = db.rawNameBlocks({'A', 'b', 'c', 'd', 'e', 'f', 0xE7, 'h'});
  const int gone = db.man("Gone", "Away");
  const int goneToo = db.woman("Gone", "Too");
  // The deleted persons stand before a live one, so their records lie inside the file and not at
  // its end.
  db.deletePerson(gone);
  db.deletePerson(goneToo);
  db.woman("Last", "One");
  return db;
}

// Enough families that the new person file passes 16 KB: rows of couples, each child of one
// row marrying a child of the next, with a collapse where two rows marry back.
OldDatabase manyFamilies() {
  OldDatabase db;
  // Forty couples give 80 persons, the loop below adds 39 * 3 = 117 and the last son makes 198. At
  // 109 bytes a record that is 21582 bytes, more than 16 KB even before duplicates are added.
  constexpr int kCouples = 40;
  std::vector<int> wives;
  for (int i = 0; i < kCouples; ++i) {
    const int husband = db.man("Row", "Husband");
    const int wife = db.woman("Row", "Wife");
    db.marry(husband, wife, static_cast<uint32_t>(1700 + i));
    wives.push_back(wife);
  }
  // Ends one couple early because each step also uses the next one: a son of couple i marries a
  // daughter of couple i + 1, which ties all the rows together.
  for (int i = 0; i + 1 < kCouples; ++i) {
    const int son = db.man("Son", "Jim");
    const int daughter = db.woman("Daughter", "Jo");
    db.addChild(wives[static_cast<size_t>(i)], son);
    db.addChild(wives[static_cast<size_t>(i) + 1], daughter);
    db.marry(son, daughter);
    db.addChild(daughter, db.woman("Grandchild", "Kim"));
  }
  db.addChild(wives.back(), db.man("Last", "Son"));
  // lastRecord names the son added just above, so no person may be created between the two calls.
  db.marry(db.lastRecord(), db.at(wives.front()).coupleWordB);
  return db;
}

}  // namespace

// Each database is built once and shared by several entries. The regression tests look up
// "cousins", "cousins_full_file" and "cancelled" by name, so these must keep their names.
std::vector<NamedInput> conversionSeeds() {
  const OldDatabase cousins = cousinMarriage();
  const OldDatabase brothers = brothersMarrySisters();
  const OldDatabase mixed = mixedDamage();
  const OldDatabase many = manyFamilies();
  const auto input = [](uint8_t options, const OldDatabase& db) {
    return encodeConversionInput(options, db.personFile(), db.nameFile());
  };
  return {
      {"cousins", input(kCompactPersonFile | kTerminal, cousins)},
      {"cousins_full_file", input(0, cousins)},
      {"brothers", input(kCompactPersonFile, brothers)},
      {"mixed", input(kCompactPersonFile | kLowerCaseExtensions, mixed)},
      {"mixed_terminal", input(kCompactPersonFile | kTerminal, mixed)},
      {"mixed_without_names", input(kCompactPersonFile | kNoNameFile, mixed)},
      {"cancelled", input(kCompactPersonFile | kCancel, cousins)},
      {"cousins_on_disk", input(kCompactPersonFile | kOnDisk | kTerminal, cousins)},
      {"mixed_on_disk", input(kCompactPersonFile | kOnDisk | kLowerCaseExtensions, mixed)},
      {"many_families_on_disk", input(kCompactPersonFile | kOnDisk, many)},
  };
}

std::vector<NamedInput> nameItemSeeds() {
  constexpr std::string_view letters = "Abcdefghijklmno";
  Bytes file;
  for (size_t n = 1; n <= letters.size(); ++n) {
    // Number of the block after the item's first one, taken before the item is appended: with 20
    // bytes written the item starts at block 3 and continues at 4.
    const int16_t next = static_cast<int16_t>(file.size() / 10 + 2);
    const Bytes item = encodeNameItem(letters.substr(0, n), next);
    file.insert(file.end(), item.begin(), item.end());
  }
  // Two whole blocks of ten bytes, written out here instead of going through encodeNameItem.
  const Bytes damaged = {' ', 'D', 'r', '+', 'J', 'r', 0xFF, 0,    0,    0,
                         'A', 'b', 'c', 'd', 'e', 'f', 0xE7, 0xFF, 0x00, 0x80};
  // A leading zero asks for no explicit item numbers, so everything after it is the file.
  Bytes items = {0};
  items.insert(items.end(), file.begin(), file.end());
  // The first byte asks for three item numbers, so the next six bytes are read as numbers and the
  // damaged blocks start at offset 7.
  Bytes withNumbers = {3, 0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00};
  withNumbers.insert(withNumbers.end(), damaged.begin(), damaged.end());
  return {{"every_length", items}, {"damaged", withNumbers}};
}

}  // namespace kjconv
