#include "kjdump/verify/checks.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "kjdump/verify/alphabetical_order.h"
#include "kjdump/verify/sort_key.h"
#include "kjdump/verify/wording.h"

namespace kjconv::verify {

namespace {

class Reconciliation {
 public:
  Reconciliation(const OldFile& old, const NameTexts& names, const ExpectedFile& expected,
                 const NewFile& found, VerifyResult& result)
      : old_(old),
        names_(names),
        expected_(expected),
        found_(found),
        result_(result),
        naming_(old, names, expected, found) {}

  void noteOldFileProblems();
  void checkLength();
  void compareRecords();
  void checkFathers();
  void checkSpouses();
  void checkMothers();
  void checkRanks();
  void sortInherited();

 private:
  // The converted record that a record of the new file stands for: itself, or for a duplicate
  // the person it was split from; 0 for none.
  int personOf(int record) const {
    return found_.holds(record) ? expected_.personOfRecord(record) : 0;
  }
  // Calls visit(r) for each record r of the new file that stands for the converted record
  // `person`: the record itself, then its duplicates.
  template <class Visit>
  void forEachRecordOf(int person, const Visit& visit) const {
    visit(person);
    for (const int duplicate : expected_.duplicatesOf[static_cast<size_t>(person)]) {
      if (found_.holds(duplicate)) {
        visit(duplicate);
      }
    }
  }
  const NewPersonRecord& foundAt(int record) const { return found_.at(record); }
  const NewPersonRecord& expectedAt(int record) const { return expected_.at(record); }

  void inherit(int oldRecord, const std::string& what) {
    result_.inherited.push_back({oldRecord, naming_.oldPlace(oldRecord) + ": " + what});
  }
  void differ(VerifyKind kind, int record, const std::string& text) {
    const int oldRecord = expected_.isConverted(record) ? record + kRenumbering : 0;
    result_.differences.push_back({kind, record, oldRecord, text});
  }
  // A relation of the old file that does not hold in the new one, `what` telling how. When
  // the fields concerned are what the rules give, the old file's own links made it so: it is
  // inherited.
  void relationFails(VerifyKind kind, int record, bool fieldsAsTheRulesGive,
                     const std::string& what);
  void compareRecord(VerifyKind kind, int record);
  void checkUnranked();
  void checkOrder(const std::vector<int>& holder);

  const OldFile& old_;
  const NameTexts& names_;
  const ExpectedFile& expected_;
  const NewFile& found_;
  VerifyResult& result_;
  const Naming naming_;
};

void Reconciliation::relationFails(VerifyKind kind, int record, bool fieldsAsTheRulesGive,
                                   const std::string& what) {
  if (fieldsAsTheRulesGive) {
    inherit(record + kRenumbering, what + ", which is what the rules make of the old file's links");
    return;
  }
  ++result_.count(kind).differing;
  differ(kind, record, naming_.newPlace(record) + ": " + what);
}

void Reconciliation::noteOldFileProblems() {
  if (old_.strayLink != 0) {
    const int16_t link = old_.strayLink;
    inherit(
        old_.strayLinkFrom,
        formatted(
            "%s, %d, %s; the chain of deleted records ends there",
            old_.strayLinkFrom == 0 ? "deletedHead" : "the link to the next deleted record", link,
            old_.isPerson(link)
                ? "names a record already on the chain"
                : formatted("lies outside the person records 17 to %ld", old_.lastRecord).c_str()));
  }
  for (int r = kFirstPersonRecord; r <= old_.lastRecord; ++r) {
    if (!old_.isDeleted(r)) {
      continue;
    }
    const OldPersonRecord& record = old_.at(r);
    std::string held;
    for (const auto& [name, value] :
         {std::pair{"father", record.father}, std::pair{"otherMarriage", record.otherMarriage},
          std::pair{"sibling", record.sibling}, std::pair{"spouse", record.spouse},
          std::pair{"firstMarriage", record.firstMarriage}}) {
      if (value != 0) {
        held += formatted("%s%s %d", held.empty() ? "" : ", ", name, value);
      }
    }
    if (!held.empty()) {
      inherit(r, "a deleted record that holds pointers (" + held + "); its new record is blank");
    }
  }
  for (const ConversionNote& note : expected_.notes) {
    inherit(note.oldRecord, naming_.noteText(note));
  }
}

void Reconciliation::checkLength() {
  VerifyCount& records = result_.count(VerifyKind::Records);
  const auto recordLength = static_cast<int64_t>(new_layout::kRecordLength);
  if (found_.length % recordLength != 0) {
    differ(VerifyKind::Records, 0,
           formatted("the new file's length, %lld bytes, is not a whole number of 109-byte "
                     "records",
                     static_cast<long long>(found_.length)));
    ++records.differing;
  }
  if (found_.count > kHighestRecordNumber) {
    differ(VerifyKind::Records, 0,
           formatted("the new file holds %d records, more than record numbers can name; those "
                     "after record 32767 are not checked",
                     found_.count));
    ++records.differing;
  }
  const int count = found_.readable();
  if (count < expected_.converted) {
    differ(VerifyKind::Records, count + 1,
           formatted("the new file ends after record %d: new records %d to %d, converted from "
                     "old records %d to %d, are missing",
                     count, count + 1, expected_.converted, count + 1 + kRenumbering,
                     static_cast<int>(old_.lastRecord)));
    ++records.differing;
  }
  records.checked = count;
  result_.records = count;
}

void Reconciliation::compareRecord(VerifyKind kind, int record) {
  const NewPersonRecord& found = foundAt(record);
  const NewPersonRecord& expected = expectedAt(record);
  VerifyCount& count = result_.count(kind);
  ++count.checked;
  bool differs = false;
  forEachField(new_layout::kFields, [&](const auto& field) {
    // The ranks are checked on their own.
    if (isField(field, &NewPersonRecord::indexRank) ||
        found.*field.member == expected.*field.member) {
      return;
    }
    differs = true;
    differ(kind, record,
           naming_.newPlace(record) + ": " + field.name + " " +
               naming_.valueText(field.kind, found.*field.member) + ", expected " +
               naming_.valueText(field.kind, expected.*field.member));
  });
  count.differing += differs ? 1 : 0;
}

void Reconciliation::compareRecords() {
  for (int r = kFirstPersonRecord; r <= old_.lastRecord; ++r) {
    const int record = r - kRenumbering;
    const VerifyKind kind = old_.isDeleted(r) ? VerifyKind::Deleted : VerifyKind::Persons;
    if (found_.holds(record)) {
      compareRecord(kind, record);
    } else {
      // Missing: the file's length tells.
      ++result_.count(kind).checked;
      ++result_.count(kind).differing;
    }
  }
  // The duplicates: one for each collapse repair, in the order of the repairs.
  VerifyCount& duplicates = result_.count(VerifyKind::Duplicates);
  const std::vector<CollapseRepair>& repairs = expected_.collapses.repairs;
  for (int n = expected_.converted + 1; n <= std::max(expected_.count(), found_.readable()); ++n) {
    if (expected_.holds(n) && found_.holds(n)) {
      compareRecord(VerifyKind::Duplicates, n);
      continue;
    }
    ++duplicates.checked;
    ++duplicates.differing;
    if (expected_.holds(n)) {
      const int number = n - expected_.converted;
      const CollapseRepair& repair = repairs[static_cast<size_t>(number - 1)];
      differ(VerifyKind::Duplicates, n,
             naming_.collapseText(repair, number) + " splits " + naming_.newPlace(repair.split) +
                 formatted(" into new record %d, which the new file lacks", n));
    } else {
      differ(VerifyKind::Duplicates, n,
             formatted("new record %d (a duplicate): no collapse repair makes it: ", n) +
                 naming_.collapseEnd());
    }
  }
}

void Reconciliation::checkFathers() {
  for (int r = kFirstPersonRecord; r <= old_.lastRecord; ++r) {
    const int16_t father = old_.at(r).father;
    // A father pointer that the conversion clears, or one to a blank record, is inherited.
    if (old_.isDeleted(r) || !old_.isPerson(father) || old_.isDeleted(father)) {
      continue;
    }
    const OldPersonRecord& fatherRecord = old_.at(father);
    if (!recordsSpouse(fatherRecord) || !old_.isPerson(fatherRecord.spouse)) {
      inherit(r, "its father, " + naming_.oldPlace(father) +
                     ", has no spouse: no mother's children chain leads to it");
    }
    const int record = r - kRenumbering;
    if (!found_.holds(record)) {
      continue;
    }
    ++result_.count(VerifyKind::Fathers).checked;
    const int16_t pointer = foundAt(record).father;
    if (personOf(pointer) == father - kRenumbering) {
      continue;
    }
    relationFails(VerifyKind::Fathers, record, pointer == expectedAt(record).father,
                  "its father in the old file is " + naming_.oldPlace(father) +
                      ", but its father pointer is " + naming_.pointerText(pointer));
  }
}

void Reconciliation::checkSpouses() {
  // Whether a record of the person names a record of the other as its spouse.
  const auto namesSpouse = [&](int person, int other) {
    bool names = false;
    forEachRecordOf(person, [&](int r) { names = names || personOf(foundAt(r).spouse) == other; });
    return names;
  };
  const auto spousePointers = [&](int person) {
    std::string text;
    forEachRecordOf(person, [&](int r) {
      text += formatted("%s%d", text.empty() ? "" : ", ", foundAt(r).spouse);
    });
    return text;
  };
  const auto asTheRulesGive = [&](int person) {
    bool asGiven = true;
    forEachRecordOf(person,
                    [&](int r) { asGiven = asGiven && foundAt(r).spouse == expectedAt(r).spouse; });
    return asGiven;
  };
  for (int r = kFirstPersonRecord; r <= old_.lastRecord; ++r) {
    const OldPersonRecord& own = old_.at(r);
    const int16_t spouse = own.spouse;
    if (old_.isDeleted(r) || !recordsSpouse(own) || !old_.isPerson(spouse) ||
        old_.isDeleted(spouse)) {
      continue;
    }
    if (spouse == r) {
      inherit(r, "its spouse pointer names the record itself");
      continue;
    }
    const OldPersonRecord& other = old_.at(spouse);
    if (!recordsSpouse(other) || other.spouse != r) {
      inherit(r, formatted("one-sided spouse pointer: it names %s, whose spouse pointer is %d%s",
                           naming_.oldPlace(spouse).c_str(), other.spouse,
                           recordsSpouse(other) ? "" : " without a spouse in its flags"));
      continue;
    }
    const int a = r - kRenumbering;
    const int b = spouse - kRenumbering;
    // Each couple once.
    if (spouse < r || !found_.holds(a) || !found_.holds(b)) {
      continue;
    }
    ++result_.count(VerifyKind::Spouses).checked;
    if (namesSpouse(a, b) && namesSpouse(b, a)) {
      continue;
    }
    relationFails(VerifyKind::Spouses, a, asTheRulesGive(a) && asTheRulesGive(b),
                  "married in the old file to " + naming_.newPlace(b) +
                      ", but the spouse pointers are " + spousePointers(a) + " and " +
                      spousePointers(b));
  }
}

void Reconciliation::checkMothers() {
  // reached[r] is the mother whose children chain in the new file reached record r last.
  std::vector<int> reached(static_cast<size_t>(found_.readable()) + 1, 0);
  // onChain[r] is the mother whose children chain in the old file passed old record r last.
  std::vector<int> onChain(static_cast<size_t>(old_.lastRecord) + 1, 0);
  for (int r = kFirstPersonRecord; r <= old_.lastRecord; ++r) {
    const OldPersonRecord& mother = old_.at(r);
    // Only a married woman's coupleWordB is a first child pointer.
    if (old_.isDeleted(r) || !isFemale(mother) || !recordsSpouse(mother) ||
        !old_.isPerson(mother.spouse)) {
      continue;
    }
    std::vector<int> children;
    int16_t child = mother.coupleWordB;
    while (old_.isPerson(child) && !old_.isDeleted(child) &&
           onChain[static_cast<size_t>(child)] != r) {
      onChain[static_cast<size_t>(child)] = r;
      children.push_back(child);
      const OldPersonRecord& record = old_.at(child);
      if (record.father != mother.spouse) {
        inherit(child, formatted("on the children chain of %s, but its father pointer is %d, "
                                 "not her husband's record %d",
                                 naming_.oldPlace(r).c_str(), record.father, mother.spouse));
      }
      child = record.sibling;
    }
    if (old_.isPerson(child) && !old_.isDeleted(child)) {
      inherit(r, formatted("its children chain comes back to old record %d and ends there",
                           static_cast<int>(child)));
    }
    const int m = r - kRenumbering;
    if (children.empty() || !found_.holds(m)) {
      continue;
    }
    bool firstChildAsTheRulesGive = true;
    forEachRecordOf(m, [&](int record) {
      firstChildAsTheRulesGive =
          firstChildAsTheRulesGive && foundAt(record).firstChild == expectedAt(record).firstChild;
      for (int c = foundAt(record).firstChild;
           found_.holds(c) && reached[static_cast<size_t>(c)] != m; c = foundAt(c).sibling) {
        reached[static_cast<size_t>(c)] = m;
      }
    });
    bool siblingsAsTheRulesGive = true;
    for (const int c : children) {
      const int record = c - kRenumbering;
      siblingsAsTheRulesGive = siblingsAsTheRulesGive && found_.holds(record) &&
                               foundAt(record).sibling == expectedAt(record).sibling;
    }
    for (const int c : children) {
      const int record = c - kRenumbering;
      if (!found_.holds(record)) {
        continue;
      }
      ++result_.count(VerifyKind::Mothers).checked;
      if (reached[static_cast<size_t>(record)] == m) {
        continue;
      }
      relationFails(VerifyKind::Mothers, record, firstChildAsTheRulesGive && siblingsAsTheRulesGive,
                    "a child of " + naming_.newPlace(m) +
                        " in the old file, but her first child and its siblings do not reach it");
    }
  }
}

// A run that ends in the collapse check writes no rank.
void Reconciliation::checkUnranked() {
  VerifyCount& count = result_.count(VerifyKind::Ranks);
  for (int r = 1; r <= found_.readable(); ++r) {
    if (const int rank = foundAt(r).indexRank; rank != 0) {
      differ(VerifyKind::Ranks, r,
             formatted("%s: indexRank %d, but the run ends in the collapse check before any "
                       "rank is written",
                       naming_.newPlace(r).c_str(), rank));
      ++count.differing;
    }
  }
}

void Reconciliation::checkRanks() {
  const int records = found_.readable();
  VerifyCount& count = result_.count(VerifyKind::Ranks);
  count.checked = records;
  if (expected_.stops()) {
    result_.stopped = naming_.collapseEnd();
    checkUnranked();
    return;
  }
  if (records > 0 && std::all_of(found_.records.begin() + 1, found_.records.end(),
                                 [](const NewPersonRecord& r) { return r.indexRank == 0; })) {
    differ(VerifyKind::Ranks, 0, "no record has a rank: the alphabetical order was not stored");
    count.differing = records;
    return;
  }
  // holder[p] is the first record found with rank p.
  std::vector<int> holder(static_cast<size_t>(records) + 1, 0);
  for (int r = 1; r <= records; ++r) {
    const int rank = foundAt(r).indexRank;
    if (rank < 1 || rank > records) {
      differ(VerifyKind::Ranks, r,
             formatted("%s: indexRank %d lies outside 1 to %d", naming_.newPlace(r).c_str(), rank,
                       records));
    } else if (const int first = holder[static_cast<size_t>(rank)]; first != 0) {
      differ(VerifyKind::Ranks, r,
             formatted("%s: indexRank %d, which new record %d holds too",
                       naming_.newPlace(r).c_str(), rank, first));
    } else {
      holder[static_cast<size_t>(rank)] = r;
      continue;
    }
    ++count.differing;
  }
  bool permutation = count.differing == 0;
  for (int rank = 1; rank <= records; ++rank) {
    if (holder[static_cast<size_t>(rank)] == 0) {
      differ(VerifyKind::Ranks, 0, formatted("rank %d is held by no record", rank));
      ++count.differing;
      permutation = false;
    }
  }
  if (permutation && records > 0) {
    checkOrder(holder);
  }
}

// The ranks against the order that inserting the records one by one gives, from the sort keys
// of the names and dates the file holds: first the keys taken by rank, which must go through
// the buckets A to Z and then the rest, ascending inside each; then every record's own rank,
// which among equal keys only the insertion decides.
void Reconciliation::checkOrder(const std::vector<int>& holder) {
  const int records = found_.readable();
  VerifyCount& count = result_.count(VerifyKind::Ranks);
  std::vector<std::string> keys(static_cast<size_t>(records) + 1);
  for (int r = 1; r <= records; ++r) {
    keys[static_cast<size_t>(r)] = sortKey(names_, foundAt(r));
  }
  const auto keyOf = [&](int record) -> const std::string& {
    return keys[static_cast<size_t>(record)];
  };
  std::vector<bool> reported(static_cast<size_t>(records) + 1, false);
  for (int rank = 2; rank <= records; ++rank) {
    const int r = holder[static_cast<size_t>(rank)];
    const std::string& before = keyOf(holder[static_cast<size_t>(rank) - 1]);
    const std::string& key = keyOf(r);
    const int bucketBefore = keyBucket(before);
    const int bucket = keyBucket(key);
    if (bucketBefore > bucket || (bucketBefore == bucket && before > key)) {
      differ(VerifyKind::Ranks, r,
             formatted("%s: rank %d with the sort key %s, after the key %s of rank %d",
                       naming_.newPlace(r).c_str(), rank, quotedText(key).c_str(),
                       quotedText(before).c_str(), rank - 1));
      ++count.differing;
      reported[static_cast<size_t>(r)] = true;
    }
  }
  const std::vector<int> order = alphabeticalOrder(keys);
  // How many records share each key, counted at the first rank that differs.
  std::unordered_map<std::string, int> sharing;
  for (int p = 1; p <= records; ++p) {
    const int r = order[static_cast<size_t>(p)];
    const int rank = foundAt(r).indexRank;
    if (rank == p || reported[static_cast<size_t>(r)]) {
      continue;
    }
    if (sharing.empty()) {
      for (int q = 1; q <= records; ++q) {
        ++sharing[keyOf(q)];
      }
    }
    // Among equal keys only the order of insertion decides.
    const bool amongEqualKeys = keyOf(holder[static_cast<size_t>(p)]) == keyOf(r);
    differ(VerifyKind::Ranks, r,
           formatted("%s: indexRank %d, expected %d", naming_.newPlace(r).c_str(), rank, p) +
               (amongEqualKeys ? formatted(", its place among the %d records with the sort key "
                                           "%s in the order of their insertion",
                                           sharing[keyOf(r)], quotedText(keyOf(r)).c_str())
                               : " by its sort key " + quotedText(keyOf(r))));
    ++count.differing;
  }
}

void Reconciliation::sortInherited() {
  std::stable_sort(result_.inherited.begin(), result_.inherited.end(),
                   [](const InheritedProblem& a, const InheritedProblem& b) {
                     return a.oldRecord < b.oldRecord;
                   });
}

}  // namespace

void reconcile(const OldFile& old, const NameTexts& names, const ExpectedFile& expected,
               const NewFile& found, VerifyResult& result) {
  Reconciliation reconciliation(old, names, expected, found, result);
  reconciliation.noteOldFileProblems();
  reconciliation.checkLength();
  reconciliation.compareRecords();
  reconciliation.checkFathers();
  reconciliation.checkSpouses();
  reconciliation.checkMothers();
  reconciliation.checkRanks();
  reconciliation.sortInherited();
}

}  // namespace kjconv::verify
