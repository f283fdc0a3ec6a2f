/*
 * Fills an OldDatabase with invented persons, drawn from a seeded random engine, in one of three
 * family shapes. The descendants shape works through a queue of couples: raising a couple's
 * children adds records, and the marriages of those children queue new couples until the record
 * count is reached. The other two shapes build their records directly. A living record is made
 * between beforeRecord, which slips in deleted records at their positions, and afterRecord, which
 * keeps the surname list in step with the record numbers. The draws share one engine, so a change
 * in their number or order alters what follows for a given seed.
 */
#include "testing/synthetic_database.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kjconv {

namespace {

// Between them the lists hold names of every length from 1 to 15.
constexpr std::array<std::string_view, 50> kSurnames = {"O",
                                                        "Ng",
                                                        "Li",
                                                        "Ek",
                                                        "Lee",
                                                        "Fox",
                                                        "Orr",
                                                        "Day",
                                                        "Hale",
                                                        "Ward",
                                                        "Cole",
                                                        "Dunn",
                                                        "Smith",
                                                        "Baker",
                                                        "Moore",
                                                        "Evans",
                                                        "Porter",
                                                        "Lawson",
                                                        "Fisher",
                                                        "O'Neil",
                                                        "Whitley",
                                                        "Hawkins",
                                                        "Fleming",
                                                        "Garrett",
                                                        "Ashcroft",
                                                        "Chambers",
                                                        "Hastings",
                                                        "van Dyke",
                                                        "St. John",
                                                        "Blackwood",
                                                        "Fairbanks",
                                                        "Ellington",
                                                        "Whitfield",
                                                        "Rutherford",
                                                        "Montgomery",
                                                        "Hargreaves",
                                                        "de la Cruz",
                                                        "Abercrombie",
                                                        "Butterfield",
                                                        "Fitzpatrick",
                                                        "Hetherington",
                                                        "Wolstenholme",
                                                        "Fotheringham",
                                                        "Postlethwaite",
                                                        "Shufflebotham",
                                                        "Blennerhassett",
                                                        "Ffoulkes-Brown",
                                                        "Heathcote-Drury",
                                                        "Montmorency-Lee",
                                                        "Fiennes-Clinton"};

// A name may have at most 15 characters, or encodeNameItem throws. The array size must match the
// count of names: a missing one would be an empty view, drawn as a person without given names.
constexpr std::array<std::string_view, 30> kMaleNames = {"J",
                                                         "Al",
                                                         "Ed",
                                                         "Tom",
                                                         "Sam",
                                                         "Ian",
                                                         "John",
                                                         "Hugh",
                                                         "Henry",
                                                         "James",
                                                         "Arthur",
                                                         "Thomas",
                                                         "Walter",
                                                         "William",
                                                         "Charles",
                                                         "Benjamin",
                                                         "Geoffrey",
                                                         "Frederick",
                                                         "Sebastian",
                                                         "John Henry",
                                                         "Maximilian",
                                                         "Bartholomew",
                                                         "Peter James",
                                                         "William John",
                                                         "Thomas Arthur",
                                                         "Henry Charles",
                                                         "Frederick John",
                                                         "Charles Edward",
                                                         "Richard Anthony",
                                                         "George Augustus"};

// Also used by run() when it turns the last record into a woman.
constexpr std::array<std::string_view, 30> kFemaleNames = {"M",
                                                           "Jo",
                                                           "Di",
                                                           "Ann",
                                                           "Amy",
                                                           "Eve",
                                                           "Mary",
                                                           "Jane",
                                                           "Ruth",
                                                           "Alice",
                                                           "Emily",
                                                           "Grace",
                                                           "Martha",
                                                           "Louisa",
                                                           "Eleanor",
                                                           "Harriet",
                                                           "Margaret",
                                                           "Caroline",
                                                           "Elizabeth",
                                                           "Charlotte",
                                                           "Wilhelmina",
                                                           "Anne Marie",
                                                           "Mary Louise",
                                                           "Ada Matilda",
                                                           "Ellen Louise",
                                                           "Jane Margaret",
                                                           "Mary Elizabeth",
                                                           "Anne Catherine",
                                                           "Margaret Louisa",
                                                           "Alexandra Marie"};

// Third names: the name a person was known by.
constexpr std::array<std::string_view, 8> kThirdNames = {"Jack", "Kit",   "Bess", "Polly",
                                                         "Ned",  "Dolly", "Bill", "Nan"};

// Titles and suffixes; the part after "+" goes into the sort key.
constexpr std::array<std::string_view, 6> kSplitNames = {"Rev",      "Dr+Jr",  "+Sr",
                                                         "Capt+III", "Sir+Bt", "Col"};

// Children per couple, drawn evenly from this table: 2.9 on average, so that with six in
// ten children marrying every generation has more couples than the one before.
constexpr std::array<int, 20> kChildCounts = {0, 0, 1, 1, 1, 2, 2, 2, 2, 3,
                                              3, 3, 3, 4, 4, 4, 5, 5, 6, 7};
// With 2.9 children per couple this gives about 2.9 * 0.6 = 1.74 new couples from each, leaving
// cousin marriages aside.
constexpr int kMarryingPercent = 60;
// Rolled once for a child who marries outside the family, and only while two more records fit.
constexpr int kSecondMarriagePercent = 8;
// Founders get a year from 1700 to 1709. A line starts 35 years per person above this and falls by
// at most 34 a generation, so its oldest man still lies after it.
constexpr int kFounderYear = 1700;

// A family is known by its index in families_, which only grows at the end, so an index stays
// good. The queue, the parents field and the keys of singles_ hold such indexes.
struct Family {
  int mother;      // the wife's record: the couple's children hang from it
  int parents;     // the family the descendant partner was born into; -1 for the founders
  int descendant;  // the first record of the partner born into the family; -1 for the founders
  std::string_view surname;  // the husband's, which the children take
  int year;                  // of the marriage
};

// A child who has not married (yet): a cousin marriage may still take them.
struct Single {
  int record;
  bool female;
  int parentPerson;  // the descendant partner of the couple they were born to
  // The year passed to person(), kept here because the record's own event1Date may have been left
  // at 0.
  int year;
};

// Good for one run(), which moves the result out. The count in created_ takes in living records,
// deleted ones and the further records of remarried persons, so the persons option is a count of
// records and not of distinct people.
class Generator {
 public:
  explicit Generator(const SyntheticOptions& options)
      : options_(options), rng_(options.seed), deletedLeft_(options.deleted) {}

  SyntheticDatabase run() {
    switch (options_.shape) {
      case SyntheticShape::Descendants:
        descendants();
        break;
      case SyntheticShape::OneFamily:
        oneFamily();
        break;
      case SyntheticShape::Line:
        line();
        break;
    }
    // The count of persons drops a last record whose flags byte is 0: an unmarried man.
    OldPersonRecord& last = result_.database.at(result_.database.lastRecord());
    // A married person has the spouse bit set and is left alone. An unmarried man keeps his
    // surname and dates and gets a woman's given name; he has no spouse or children, so no link
    // depends on his sex.
    if (last.flags == 0) {
      last.flags = old_layout::kFemaleFlag;
      last.givenNamesRef = result_.database.nameItem(pick(kFemaleNames));
    }
    return std::move(result_);
  }

 private:
  OldDatabase& db() { return result_.database; }
  // Needs n above 0. For example, below(7) gives 0 to 6.
  uint32_t below(uint32_t n) { return rng_() % n; }
  // chance(8) is true for the draws 0 to 7 out of 0 to 99.
  bool chance(uint32_t percent) { return below(100) < percent; }
  template <size_t N>
  std::string_view pick(const std::array<std::string_view, N>& list) {
    return list[below(N)];
  }

  void descendants() {
    const int founderYear = kFounderYear + static_cast<int>(below(10));
    // There is room for fewer than two only when a single person is asked for, since at most a
    // quarter of the records may be deleted.
    if (room() >= 2) {
      const int husband = person(false, pick(kSurnames), founderYear);
      const int wife = person(true, pick(kSurnames), founderYear + 2);
      // The -1 for parents keeps the founders' children out of the cousin search, as they have no
      // grandparents here to share.
      wed(husband, wife, founderYear + 24, -1, -1);
    } else {
      person(true, pick(kSurnames), founderYear);
    }
    // Index 0 is the founders' family. A single person has no family, but then no room is left and
    // the loop is not entered.
    int latest = 0;
    while (room() > 0) {
      // A line that has died out leaves the latest couple more children.
      if (queue_.empty()) {
        // The queue runs empty only when none of this couple's children has married. So no further
        // marriage record exists whose copied sibling link would be outdated once more children
        // join the chain.
        queue_.push_back(latest);
      }
      latest = queue_.front();
      // First in, first out: couples are raised in the order they were wed, and the last one taken
      // has the highest index when the queue runs empty.
      queue_.pop_front();
      raiseChildren(latest);
    }
  }

  void oneFamily() {
    const int founderYear = kFounderYear + static_cast<int>(below(10));
    if (room() < 2) {
      person(true, pick(kSurnames), founderYear);
      return;
    }
    const std::string_view surname = pick(kSurnames);
    const int husband = person(false, surname, founderYear);
    const int wife = person(true, pick(kSurnames), founderYear + 2);
    // Calls marry directly and not wed(), so no family is queued: the children of this shape stay
    // unmarried.
    db().marry(husband, wife, static_cast<uint32_t>(founderYear + 24));
    while (room() > 0) {
      const int child = person(chance(50), surname, founderYear + 25 + static_cast<int>(below(40)));
      db().addChild(wife, child);
    }
  }

  // Builds the line from the youngest man back to the oldest couple, so a father's record comes
  // after his child's. Five persons without deletions give men 17, 18 and 19, then husband 20 and
  // wife 21, with the fathers 17 to 18, 18 to 19 and 19 to 20.
  void line() {
    const std::string_view surname = pick(kSurnames);
    // Years fall from record to record, by at most 34 a generation.
    int year = kFounderYear + 35 * options_.persons;
    int child = 0;  // the last person made, whose father comes next
    // Stops with two records left for the couple at the top.
    while (room() > 2) {
      const int man = person(false, surname, year);
      // 0 is no person's record number, so it can stand for the youngest man having no child.
      if (child != 0) {
        db().at(child).father = static_cast<int16_t>(man);
      }
      child = man;
      year -= 20 + static_cast<int>(below(15));
    }
    // True only when one person was asked for; the loop has then made nobody and there is no child
    // to link.
    if (room() < 2) {
      person(true, surname, year);
      return;
    }
    const int husband = person(false, surname, year);
    const int wife = person(true, pick(kSurnames), year + 2);
    db().marry(husband, wife, static_cast<uint32_t>(year + 24));
    if (child != 0) {
      // Sets the last father link of the line and gives this child a mother, which the men made in
      // the loop before him don't have.
      db().addChild(wife, child);
    }
  }

  // Living records still to be made.
  int room() const { return options_.persons - created_ - deletedLeft_; }

  // Deleted records fall on the positions k * persons / (deleted + 1), k = 1 to deleted.
  void beforeRecord() {
    for (;;) {
      const int k = options_.deleted - deletedLeft_ + 1;
      // With 100 records and 3 deletions the positions are 25, 50 and 75. The last one lies below
      // the record count, so the file ends with a living record.
      const int64_t at = static_cast<int64_t>(k) * options_.persons / (options_.deleted + 1);
      // The test for deletedLeft_ is needed: once all deletions are made, k is deleted + 1 and the
      // position equals the record count, which would match before the last record and delete one
      // too many.
      if (deletedLeft_ == 0 || created_ + 1 != at) {
        return;
      }
      const int record = db().man("");
      db().deletePerson(record);
      // A deleted record needs its entry as well, or surnameOf would be off by one for the records
      // after it.
      surnames_.push_back("");
      // One moves from the deletions left to the records made, so room() is unchanged and callers
      // need not allow for deletions.
      ++created_;
      --deletedLeft_;
    }
  }

  void afterRecord(std::string_view surname) {
    // The views point into the constant name lists, so they outlast the generator.
    surnames_.push_back(surname);
    ++created_;
  }

  // The records hold only item numbers for names, so the text is looked up here.
  std::string_view surnameOf(int record) const {
    return surnames_[static_cast<size_t>(record - old_layout::kFirstPersonRecord)];
  }

  int person(bool female, std::string_view surname, int year) {
    // Must come before the record is made, as it may add a deleted one that takes the next number.
    beforeRecord();
    const std::string_view given = female ? pick(kFemaleNames) : pick(kMaleNames);
    const int record = female ? db().woman(surname, given) : db().man(surname, given);
    // The reference stays valid to the end of the method, because nameItem adds to the names and
    // not to the persons.
    OldPersonRecord& r = db().at(record);
    // About eight in a hundred have no date for event 1. Event 2 is counted from the year itself,
    // so it can be set all the same, 20 to 89 years later.
    r.event1Date = chance(8) ? 0 : static_cast<uint32_t>(year);
    if (chance(60)) {
      r.event2Date = static_cast<uint32_t>(year + 20 + static_cast<int>(below(70)));
    }
    if (chance(10)) {
      r.thirdNameRef = db().nameItem(pick(kThirdNames));
    }
    if (chance(3)) {
      r.splitNameRef = db().nameItem(pick(kSplitNames));
    }
    afterRecord(surname);
    return record;
  }

  // A couple: the husband is the man of the two. Its children will be raised in turn.
  void wed(int a, int b, int year, int parents, int descendant) {
    // Only the flag of a is looked at, so the two may come in either order but must differ in sex.
    const bool aIsWife = (db().at(a).flags & old_layout::kFemaleFlag) != 0;
    const int husband = aIsWife ? b : a;
    const int wife = aIsWife ? a : b;
    db().marry(husband, wife, static_cast<uint32_t>(year));
    // The children take the husband's surname even where the descendant is the wife, so a
    // daughter's children leave the family name.
    families_.push_back(Family{wife, parents, descendant, surnameOf(husband), year});
    queue_.push_back(static_cast<int>(families_.size()) - 1);
    ++result_.marriages;
  }

  // A spouse from outside the family, for the child `record`.
  void marryOutside(int record, bool female, int year, int family) {
    // The caller must have room for one record, the spouse. A child of 1750 marries between 1768
    // and 1779, and the spouse's year lies between 1747 and 1753.
    const int marriageYear = year + 18 + static_cast<int>(below(12));
    const int spouse = person(!female, pick(kSurnames), year - 3 + static_cast<int>(below(7)));
    wed(record, spouse, marriageYear, family, record);
    // Takes two records, one for the person again and one for the new spouse.
    if (room() >= 2 && chance(kSecondMarriagePercent)) {
      // A later marriage is a further record of the same person; like the first it names
      // the person's father and next sibling.
      beforeRecord();
      const int again = db().nextMarriage(record);
      // nextMarriage clears both links, so they are copied back from the first record.
      db().at(again).father = db().at(record).father;
      db().at(again).sibling = db().at(record).sibling;
      afterRecord(surnameOf(record));
      const int second = person(!female, pick(kSurnames), year + static_cast<int>(below(10)));
      // The descendant is still the first record, not the new one. Children of both marriages thus
      // share a parentPerson, and takeCousin won't pair half-siblings.
      wed(again, second, marriageYear + 8 + static_cast<int>(below(15)), family, record);
      ++result_.secondMarriages;
    }
  }

  // The cousin marriages fall due evenly over the first nine tenths of the file, so that
  // the last of them still finds unmarried cousins.
  bool cousinDue() const {
    if (result_.cousinMarriages >= options_.collapses) {
      return false;
    }
    // With 1000 records and 2 cousin marriages they fall due at 300 and 600 records. One that
    // finds no cousin stays due for the next child, so the number asked for is an upper limit.
    const int64_t at = static_cast<int64_t>(result_.cousinMarriages + 1) * options_.persons * 9 /
                       (10 * (options_.collapses + 1));
    return created_ >= at;
  }

  // Takes an unmarried first cousin of the other sex out of the singles, if there is one.
  std::optional<Single> takeCousin(int grandparents, int parentPerson, bool female) {
    std::vector<Single>& singles = singles_[grandparents];
    // Takes the one who has waited longest. The shared grandparents come from the list searched,
    // and the differing parent rules out brothers and sisters.
    const auto it = std::find_if(singles.begin(), singles.end(), [&](const Single& s) {
      return s.female != female && s.parentPerson != parentPerson;
    });
    if (it == singles.end()) {
      return std::nullopt;
    }
    // Copied out first, because erase shifts later entries into this place.
    const Single cousin = *it;
    singles.erase(it);
    return cousin;
  }

  void raiseChildren(int index) {
    // A copy, since the weddings below append to families_ and could leave a reference dangling.
    const Family family = families_[static_cast<size_t>(index)];
    // The number drawn is cut to the room left, so a large family can't overrun the record count.
    const int count = std::min(kChildCounts[below(kChildCounts.size())], room());
    std::vector<Single> children;
    for (int i = 0; i < count; ++i) {
      const bool female = chance(50);
      const int year = family.year + 1 + static_cast<int>(below(20));
      const int child = person(female, family.surname, year);
      db().addChild(family.mother, child);
      children.push_back(Single{child, female, family.descendant, year});
    }
    // Marriages once the sibling chain is complete, so that a second marriage record can
    // name the next sibling.
    for (const Single& child : children) {
      // An outside marriage needs a record for the spouse, so it must not be tried without room.
      if (room() == 0) {
        break;
      }
      if (family.parents >= 0 && cousinDue()) {
        if (const std::optional<Single> cousin =
                takeCousin(family.parents, family.descendant, child.female)) {
          // Both partners exist already, so no record is added. The couple is entered under this
          // child's parents only: their children will look for cousins among the grandchildren of
          // the family raised here, not on the other partner's side.
          wed(child.record, cousin->record, std::max(child.year, cousin->year) + 20, index,
              child.record);
          ++result_.cousinMarriages;
          continue;
        }
      }
      if (chance(kMarryingPercent)) {
        marryOutside(child.record, child.female, child.year, index);
      } else if (family.parents >= 0) {
        // Filed under the grandparents, where children of the parent's brothers and sisters raised
        // later can find them. The founders' own children are not filed.
        singles_[family.parents].push_back(child);
      }
    }
  }

  SyntheticOptions options_;
  std::mt19937 rng_;
  SyntheticDatabase result_;
  int created_ = 0;
  int deletedLeft_;
  std::vector<std::string_view> surnames_;  // by record, from record 17
  std::vector<Family> families_;
  std::deque<int> queue_;
  std::map<int, std::vector<Single>> singles_;  // by the family of the grandparents
};

}  // namespace

SyntheticDatabase syntheticDatabase(const SyntheticOptions& options) {
  // Persons start at kFirstPersonRecord, so the record numbers below it are taken off the largest
  // file.
  constexpr int kMaxPersons = old_layout::kLargestFile - old_layout::kFirstPersonRecord + 1;
  if (options.persons < 1 || options.persons > kMaxPersons) {
    throw std::invalid_argument("persons must lie between 1 and 32751");
  }
  // The quarter is an integer division, so fewer than four records allow no deletion. It also
  // keeps the positions in beforeRecord at least two apart, so that deleted records don't adjoin.
  if (options.collapses < 0 || options.deleted < 0 || options.deleted > options.persons / 4) {
    throw std::invalid_argument("collapses and deleted records out of range");
  }
  // The other shapes don't ask cousinDue, so the number would be ignored without a word.
  if (options.collapses > 0 && options.shape != SyntheticShape::Descendants) {
    throw std::invalid_argument("only descendants marry cousins");
  }
  return Generator(options).run();
}

}  // namespace kjconv
