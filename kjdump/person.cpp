#include "kjdump/person.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "index/index_tables.h"
#include "kjdump/shown_text.h"

namespace kjconv {

namespace {

constexpr size_t kLineWidth = 80;
// Where the text of a line begins, after its label.
constexpr size_t kTextColumn = 17;

// A pointer to follow and the field of `holder` it is read from, for the note when it leads
// nowhere.
struct Link {
  const char* field;
  int16_t to;
};

Link nextMarriage(const NewPersonRecord& record) {
  return {"otherMarriage", record.otherMarriage};
}

// The children walk goes through every marriage record of a child before the next sibling.
Link nextChild(const NewPersonRecord& record) {
  return record.otherMarriage != 0 ? nextMarriage(record) : Link{"sibling", record.sibling};
}

// One child of a children walk: the first of its records the walk met, and the further
// records of the same marriage chain that it passed.
struct Child {
  int record = 0;
  std::vector<int> more;

  bool holdsAnyOf(const std::set<int>& records) const {
    return records.contains(record) ||
           std::any_of(more.begin(), more.end(), [&](int r) { return records.contains(r); });
  }
};

// A marriage record of the father and the children its walk reaches.
struct Couple {
  int record = 0;
  std::vector<Child> children;
};

std::string sexText(uint8_t sex) {
  switch (sex) {
    case new_layout::kMale:
      return "male";
    case new_layout::kFemale:
      return "female";
    case 0:
      return "none";
    default:
      return formatted("0x%02X: neither M nor F", sex);
  }
}

// The event 1 date is shown as the value it holds, which the alphabetical order turns into the
// year key that follows the names in the sort key.
std::string yearText(uint32_t event1Date) {
  const int key = yearKey(event1Date);
  if (event1Date == 0) {
    return formatted("none  (event 1's date is 0; the order's year key %d)", key);
  }
  return formatted("%u  (the value of event 1's date; the order's year key %d)", event1Date, key);
}

class Sheet {
 public:
  Sheet(const std::vector<NewPersonRecord>& records, const std::optional<NameTextFile>& names,
        std::ostream& out)
      : records_(records), names_(names), out_(out) {}

  void show(int record);

  std::vector<std::string> problems() && { return std::move(problems_); }

 private:
  bool inFile(int pointer) const {
    return pointer >= 1 && pointer < static_cast<int>(records_.size());
  }
  const NewPersonRecord& at(int record) const { return records_[static_cast<size_t>(record)]; }
  // A deleted person's record: zero bytes but for the rank that the order stored in it.
  bool blank(int record) const {
    NewPersonRecord unranked = at(record);
    unranked.indexRank = 0;
    return unranked == NewPersonRecord{};
  }

  std::string nameOf(int record) const {
    if (blank(record)) {
      return "a blank record";
    }
    const NewPersonRecord& r = at(record);
    return names_ ? personName(*names_, r.givenNamesRef, r.surnameRef) : "";
  }

  // A person by record number and name; a duplicate also says whose, since the person's
  // father and siblings stay on that record.
  std::string who(int pointer, bool duplicateNamed = true) const {
    if (!inFile(pointer)) {
      return formatted("%d: no such record", pointer);
    }
    const std::string name = nameOf(pointer);
    std::string text = name.empty() ? formatted("record %d", pointer)
                                    : formatted("record %-5d %s", pointer, name.c_str());
    const int link = at(pointer).duplicateLink;
    if (duplicateNamed && link < 0) {
      text += formatted(", duplicate of record %d", -link);
    }
    return text;
  }

  std::string itemText(int16_t item) const {
    if (!names_) {
      return item == 0 ? "none" : formatted("item %d", item);
    }
    const std::string text = readItem(*names_, item);
    return text.empty() ? "none" : printableText(text);
  }

  // One line: the label in its column, then the text, wrapped at blanks to the line width
  // with further lines beginning in the text column.
  void line(std::string_view label, const std::string& text, size_t indent = 2) {
    std::string prefix = std::string(indent, ' ') + std::string(label);
    prefix.resize(std::max(kTextColumn, prefix.size() + 1), ' ');
    std::string_view rest = text;
    while (prefix.size() + rest.size() > kLineWidth) {
      const size_t room = kLineWidth - prefix.size();
      size_t cut = rest.rfind(' ', room);
      if (cut == std::string_view::npos || cut == 0) {
        cut = room;
      }
      out_ << prefix << rest.substr(0, cut) << '\n';
      rest = rest.substr(cut);
      rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
      prefix.assign(kTextColumn, ' ');
    }
    std::string last = prefix + std::string(rest);
    last.erase(last.find_last_not_of(' ') + 1);
    out_ << last << '\n';
  }

  // A link that names no record, or one back to a record already passed: a problem of the
  // file, and a note under the list that it cuts short.
  void damage(const std::string& text) {
    pending_.push_back(text);
    if (std::find(problems_.begin(), problems_.end(), text) == problems_.end()) {
      problems_.push_back(text);
    }
  }
  std::vector<std::string> takeNotes() { return std::exchange(pending_, {}); }
  void showNotes(const std::vector<std::string>& notes) {
    for (const std::string& note : notes) {
      line("", "stops here: " + note);
    }
  }

  // The records that `link`, read from record `holder`, leads to, each record giving the link
  // to the next through `next`, up to a pointer of 0, one that names no record, or one back to
  // a record already passed.
  std::vector<int> walk(int holder, Link link, Link (*next)(const NewPersonRecord&)) {
    std::vector<int> passed;
    std::set<int> seen;
    while (link.to != 0) {
      if (!inFile(link.to)) {
        damage(formatted("%s %d of record %d names no record", link.field, link.to, holder));
        break;
      }
      if (!seen.insert(link.to).second) {
        damage(formatted("%s %d of record %d leads back to a record already passed", link.field,
                         link.to, holder));
        break;
      }
      passed.push_back(link.to);
      holder = link.to;
      link = next(at(holder));
    }
    return passed;
  }

  // The records of the marriage chain that `record` belongs to, the record itself among them
  // even where its chain does not reach it.
  std::vector<int> marriageChain(int record) {
    const int16_t first = at(record).firstMarriage;
    if (first == 0) {
      return {record};
    }
    std::vector<int> chain = walk(record, {"firstMarriage", first}, nextMarriage);
    if (std::find(chain.begin(), chain.end(), record) == chain.end()) {
      damage(formatted("record %d is not on the marriage chain that its firstMarriage %d begins",
                       record, first));
      chain.insert(chain.begin(), record);
    }
    return chain;
  }

  // The children of the couple whose marriage record is `couple`, in the order of the walk.
  std::vector<Child> children(int couple) {
    std::vector<Child> found;
    for (const int r : walk(couple, {"firstChild", at(couple).firstChild}, nextChild)) {
      const int16_t chain = at(r).firstMarriage;
      if (!found.empty() && chain != 0 && at(found.back().record).firstMarriage == chain) {
        found.back().more.push_back(r);
      } else {
        found.push_back({r, {}});
      }
    }
    return found;
  }

  std::string childText(const Child& child) const {
    std::string text = who(child.record);
    for (size_t i = 0; i < child.more.size(); ++i) {
      text += formatted(
          "%s%d", i == 0 ? (child.more.size() == 1 ? ", also record " : ", also records ") : ", ",
          child.more[i]);
    }
    return text;
  }

  // The spouse of a marriage record, a pointer that names no record reported; "" for none.
  std::string spouseOf(int record) {
    const int16_t spouse = at(record).spouse;
    if (spouse != 0 && !inFile(spouse)) {
      damage(formatted("spouse %d of record %d names no record", spouse, record));
    }
    return spouse == 0 ? "" : who(spouse);
  }

  void showChildren(std::string_view label, const std::vector<Child>& children, size_t indent) {
    if (children.empty()) {
      line(label, "none", indent);
    }
    for (const Child& child : children) {
      line(label, childText(child), indent);
      label = "";
    }
  }

  void showParents(int record, const std::set<int>& own);
  void showMarriages(int record, const std::vector<int>& chain);
  void showDuplicate(int record);

  const std::vector<NewPersonRecord>& records_;
  const std::optional<NameTextFile>& names_;
  std::ostream& out_;
  std::vector<std::string> pending_;
  std::vector<std::string> problems_;
};

void Sheet::show(int record) {
  if (blank(record)) {
    out_ << formatted("record %d  a blank record (a deleted person)\n", record);
    return;
  }
  const NewPersonRecord& person = at(record);
  out_ << who(record) << '\n';
  line("given names", itemText(person.givenNamesRef));
  line("surname", itemText(person.surnameRef));
  line("third name", itemText(person.thirdNameRef));
  line("split name", itemText(person.splitNameRef));
  line("sex", sexText(person.sex));
  line("year", yearText(person.event1Date));
  const std::vector<int> chain = marriageChain(record);
  const std::vector<std::string> chainNotes = takeNotes();
  showParents(record, std::set<int>(chain.begin(), chain.end()));
  showNotes(takeNotes());
  showMarriages(record, chain);
  showNotes(chainNotes);
  showNotes(takeNotes());
  showDuplicate(record);
  showNotes(takeNotes());
}

// The father, the mother, and the father's other children: those of the marriage that names
// the person among its children, then, apart, those of marriages to another wife.
void Sheet::showParents(int record, const std::set<int>& own) {
  const int16_t father = at(record).father;
  if (father == 0 || !inFile(father)) {
    if (father != 0) {
      damage(formatted("father %d of record %d names no record", father, record));
    }
    line("father", father == 0 ? "none" : who(father));
    line("mother", "not known: a mother is found as the father's wife");
    line("siblings", "not known: siblings are found as the father's children");
    return;
  }
  line("father", who(father));
  std::vector<Couple> couples;
  const Couple* naming = nullptr;
  for (const int r : marriageChain(father)) {
    couples.push_back({r, children(r)});
  }
  for (const Couple& couple : couples) {
    if (std::any_of(couple.children.begin(), couple.children.end(),
                    [&](const Child& child) { return child.holdsAnyOf(own); })) {
      naming = &couple;
      break;
    }
  }
  const int16_t mother = naming ? at(naming->record).spouse : 0;
  if (!naming) {
    line("mother", "not found among the children of the father's marriages");
  } else {
    line("mother", mother == 0
                       ? formatted("none in the father's marriage record %d", naming->record)
                       : spouseOf(naming->record));
  }

  // Each child once, the person left out; a couple with the mother's record as the wife
  // counts as the mother's marriage too.
  std::set<int> listed;
  std::vector<Child> full;
  std::vector<Couple> halves;
  for (const Couple& couple : couples) {
    const bool same = !naming || &couple == naming || at(couple.record).spouse == mother;
    Couple theirs{couple.record, {}};
    for (const Child& child : couple.children) {
      if (!child.holdsAnyOf(own) && listed.insert(child.record).second) {
        (same ? full : theirs.children).push_back(child);
      }
    }
    if (!theirs.children.empty()) {
      halves.push_back(std::move(theirs));
    }
  }
  showChildren("siblings", full, 2);
  const char* label = "half-siblings";
  for (const Couple& couple : halves) {
    const std::string wife = spouseOf(couple.record);
    line(label, wife.empty()
                    ? formatted("mother: none in the father's marriage record %d", couple.record)
                    : "mother: " + wife);
    label = "";
    showChildren("", couple.children, 2);
  }
}

// Every record of the person's marriage chain, each with its spouse and children.
void Sheet::showMarriages(int record, const std::vector<int>& chain) {
  const NewPersonRecord& person = at(record);
  if (person.firstMarriage == 0 && person.spouse == 0 && person.firstChild == 0) {
    line("marriages", "none");
    return;
  }
  int number = 0;
  for (const int r : chain) {
    const std::string label = formatted("marriage %d", ++number);
    if (blank(r)) {
      line(label, who(r));
      continue;
    }
    const uint32_t date = at(r).marriageDate;
    line(label, formatted("record %d, ", r) +
                    (date == 0 ? "no marriage date" : formatted("marriage date %u", date)));
    const std::string spouse = spouseOf(r);
    line("spouse", spouse.empty() ? "none" : spouse, 4);
    showChildren("children", children(r), 4);
  }
}

// A split person names its latest duplicate, and every duplicate names the person negated.
void Sheet::showDuplicate(int record) {
  const int link = at(record).duplicateLink;
  if (link == 0) {
    line("duplicate", "none");
    return;
  }
  const int other = link > 0 ? link : -link;
  if (!inFile(other)) {
    damage(formatted("duplicateLink %d of record %d names no record", link, record));
    line("duplicate", who(other));
    return;
  }
  if (link < 0) {
    line("duplicate of", who(other, false));
    line("", formatted("record %d keeps this person's father, siblings and marriage chain; "
                       "its spouse and children moved to this record",
                       other));
    return;
  }
  line("duplicate", who(other, false));
  for (int r = 1; r < static_cast<int>(records_.size()); ++r) {
    if (r != other && at(r).duplicateLink == -record) {
      line("", who(r, false));
    }
  }
  line("", "a split person: its spouse and children moved to the duplicate");
}

}  // namespace

std::vector<std::string> dumpPerson(File& personFile, File* nameFile, NewFile kind, int record,
                                    std::ostream& out) {
  std::vector<std::string> problems = writeNewFileHeader(personFile, nameFile, kind, out);
  const std::optional<NameTextFile> names = loadNames(nameFile);
  const std::vector<NewPersonRecord> records =
      readNewRecords(personFile, countNewRecords(personFile));
  Sheet sheet(records, names, out);
  sheet.show(record);
  for (std::string& problem : std::move(sheet).problems()) {
    problems.push_back(std::move(problem));
  }
  return problems;
}

}  // namespace kjconv
