/*
 * Turns a repair event into screen output and log text through a table of rows indexed by the
 * kind's number. reportRepair looks up the row, prints its screen lines, hands the event to the
 * sink, and only then prints the closing empty line if the row asks for one; detailLines uses the
 * same row to build the log text. The detail functions compose their sentences with a small
 * append-only line class, whose overloads for pointers, persons and ways keep the wording uniform.
 * Nothing here is kept between calls except the counts inside a tally object.
 */
#include "repairs/repair_kinds.h"

#include <charconv>
#include <numeric>

#include "console/screen/number_format.h"

namespace kjconv {

namespace {

// A line of the log, built by appending its pieces: texts, numbers and the pieces below.
class Line {
 public:
  Line() { text_.reserve(160); }
  Line& operator<<(std::string_view piece) {
    text_.append(piece);
    return *this;
  }
  // Narrower integers such as int16_t record numbers convert to long and land here, so a uint8_t
  // sex passed directly would print as a number, not as a letter.
  Line& operator<<(long number) {
    // A 64-bit long needs at most 19 digits and a sign, so to_chars cannot run out of room and its
    // error code is not read.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text_.append(digits, end);
    return *this;
  }
  // Moves the text out and leaves the line's content unspecified, so this has to be the last call
  // on a line; a new sentence needs a new Line.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// Each field's plain words, and its name in the record layout shown beside them; in the order
// of RepairField.
struct FieldNames {
  std::string_view words;
  std::string_view name;
};
// Indexed by the number of the RepairField value, so a new field needs its entry at the same
// position and a higher kRepairFields. An entry left out would not stop the build: it would be two
// empty strings.
constexpr std::array<FieldNames, kRepairFields> kFieldNames = {{
    {"", ""},
    {"father", "father"},
    {"spouse", "spouse"},
    {"first marriage", "firstMarriage"},
    {"next marriage", "otherMarriage"},
    {"next sibling", "sibling"},
    {"first child", "firstChild"},
    {"flags", "flags"},
}};

std::string_view fieldName(RepairField field) {
  return kFieldNames[static_cast<size_t>(field)].name;
}

// "the next sibling pointer (sibling)"
struct PointerText {
  RepairField field;
};
// The wrapper type selects this overload. Words and layout name come from the same table entry, so
// they cannot disagree.
Line& operator<<(Line& line, PointerText pointer) {
  return line << "the " << fieldWords(pointer.field) << " pointer (" << fieldName(pointer.field)
              << ")";
}

// A name line with neither given names nor surname is just the joining blank, hence the comparison
// with " "; an empty string passes through unchanged. The result views the argument, which must
// outlive it.
std::string_view shownName(const std::string& nameLine) {
  return nameLine == " " ? "(no name)" : std::string_view(nameLine);
}

// "Grace Fiennes-Clinton (record 7)"
Line& operator<<(Line& line, const NamedRecord& record) {
  return line << shownName(record.name) << " (record " << record.record << ")";
}

std::string_view possessive(uint8_t sex) {
  return sex == 'M' ? "his" : sex == 'F' ? "her" : "their";
}

// What the person reached is to the person it was reached from.
std::string_view relation(LinkKind by, uint8_t sex) {
  // Takes the sex of the person reached, whereas possessive gets the sex of the person they were
  // reached from: a man reached as the spouse of a woman reads "her husband". Any value but 'M' or
  // 'F' gives the neutral word.
  const auto bySex = [sex](std::string_view male, std::string_view female, std::string_view any) {
    return sex == 'M' ? male : sex == 'F' ? female : any;
  };
  switch (by) {
    case LinkKind::ParentToChild:
      return bySex("son", "daughter", "child");
    case LinkKind::SpouseToSpouse:
      return bySex("husband", "wife", "spouse");
    case LinkKind::OtherMarriage:
      return "other marriage record";
    case LinkKind::SiblingToSibling:
      return bySex("brother", "sister", "sibling");
    case LinkKind::ChildToParent:
      return "father";
    case LinkKind::Start:
      break;
  }
  return "";
}

// "Mary Elizabeth Ashcroft (record 1), her father William John Ashcroft (record 10)"
Line& operator<<(Line& line, const Way& way) {
  for (size_t i = 0; i < way.steps.size(); ++i) {
    const WayStep& step = way.steps[i];
    if (i > 0) {
      line << ", ";
    }
    // With omittedBefore 2 and omitted 5 this gives "first, second, [... 5 more steps ...],
    // third". The test on omitted is needed because omittedBefore is 0 by default and would
    // otherwise match the first step of a complete way.
    if (i == way.omittedBefore && way.omitted > 0) {
      line << "[... " << way.omitted << " more steps ...], ";
    }
    // The starting record was reached from nobody, so it is named without a possessive or a
    // relation.
    if (step.by != LinkKind::Start) {
      line << possessive(step.fromSex) << " " << relation(step.by, step.person.sex) << " ";
    }
    line << step.person;
  }
  // A single step is the starting record alone; the added words explain why no links follow it.
  if (way.steps.size() == 1) {
    line << ", where the check starts";
  }
  return line;
}

// "the person records 17 to 40"
struct PersonRecords {
  // Only a reference is held, so the event must outlive the wrapper; the callers build it inside
  // the expression that prints it.
  const RepairEvent& event;
};
Line& operator<<(Line& line, PersonRecords records) {
  return line << "the person records " << records.event.firstPersonRecord << " to "
              << records.event.lastPersonRecord;
}

// "old record 21, new record 5, Zoe Zed: "
struct RecordAndPerson {
  const RepairEvent& event;
};
Line& operator<<(Line& line, RecordAndPerson of) {
  return line << "old record " << of.event.oldRecord << ", new record " << of.event.newRecord
              << ", " << shownName(of.event.person) << ": ";
}

void printWithRecordNumber(Console& console, std::string_view text, long record) {
  console.print(text);
  console.print(freeFormat(record));
  console.endLine();
}

// Four fields have a message of their own; first marriage, first child, flags and no field share
// the general one.
void screenPointerInDeletedRecord(Console& console, const RepairEvent& event) {
  switch (event.field) {
    case RepairField::Father:
      console.printLine("Invalid father pointer; data area corrupted");
      return;
    case RepairField::OtherMarriage:
      console.printLine("Invalid other marriage pointer; data area corrupted");
      return;
    case RepairField::Sibling:
      console.printLine("Invalid sibling pointer; data area corrupted");
      return;
    case RepairField::Spouse:
      console.printLine("Invalid spouse pointer; data area corrupted");
      return;
    default:
      console.printLine("Invalid record pointer; data area corrupted");
  }
}

// The screen message names neither record nor value, so this line supplies both, along with the
// field.
void detailPointerInDeletedRecord(const RepairEvent& event, std::vector<std::string>& lines) {
  Line line;
  line << "old record " << event.oldRecord << " is on the deleted chain, but "
       << PointerText{event.field} << " is " << event.found
       << " where a deleted record holds 0; it becomes a blank record all the same";
  lines.push_back(line.take());
}

void screenDeletedChainBroken(Console& console, const RepairEvent&) {
  console.printLine("Invalid deleted record pointer; data area corrupted");
}

void detailDeletedChainBroken(const RepairEvent& event, std::vector<std::string>& lines) {
  // Within the person records, the link can only have been refused for naming a record
  // already on the chain.
  const bool inRange =
      event.found >= event.firstPersonRecord && event.found <= event.lastPersonRecord;
  Line line;
  // Record 0 stands for the file header, where the chain begins; any other value is the deleted
  // record holding the link.
  if (event.relatedRecord == 0) {
    line << "the header's link to the first deleted record (deletedHead) is ";
  } else {
    line << "the link of deleted record " << event.relatedRecord
         << " to the next deleted record is ";
  }
  line << event.found;
  if (inRange) {
    line << ", a record already on the chain";
  } else {
    line << ", outside " << PersonRecords{event};
  }
  line << "; the chain ends there, and every record not on it is converted as a person";
  lines.push_back(line.take());
}

void screenBlankRecord(Console& console, const RepairEvent& event) {
  printWithRecordNumber(console, "Substituted blank record for deleted person in record #",
                        event.oldRecord);
}

void detailBlankRecord(const RepairEvent& event, std::vector<std::string>& lines) {
  Line line;
  line << "old record " << event.oldRecord << " is on the deleted chain: new record "
       << event.newRecord << " is a blank record, with no name and no links";
  lines.push_back(line.take());
}

void screenPointerOutOfRange(Console& console, const RepairEvent&) {
  console.printLine("Error located in pointer assignment - Corrected");
}

void detailPointerOutOfRange(const RepairEvent& event, std::vector<std::string>& lines) {
  Line line;
  line << RecordAndPerson{event} << PointerText{event.field};
  // Set when the pointer was copied from the wife's record; without this clause the reader would
  // look for the value in the old record named at the start of the line.
  if (event.relatedRecord != 0) {
    line << ", taken from the wife's old record " << event.relatedRecord << ",";
  }
  line << " is " << event.found << ", outside " << PersonRecords{event} << "; it is now 0 (none)";
  lines.push_back(line.take());
}

void screenSpouseMissing(Console& console, const RepairEvent& event) {
  printWithRecordNumber(console, "Invalid spouse pointer found and corrected in record ",
                        event.oldRecord);
}

void detailSpouseMissing(const RepairEvent& event, std::vector<std::string>& lines) {
  constexpr char kHex[] = "0123456789ABCDEF";
  // Shows the low byte of the value as two hex digits: 26 gives 26 >> 4 = 1 and 26 & 15 = 10, so
  // "0x1A". The array has no terminating zero, which is why its length is passed explicitly below.
  const char flags[] = {'0', 'x', kHex[(event.found >> 4) & 0xF], kHex[event.found & 0xF]};
  Line line;
  line << RecordAndPerson{event} << "the flags byte (flags " << std::string_view(flags, 4)
       << ") marks the person as married, but the spouse pointer (spouse) is 0; the record "
          "stays without a spouse";
  lines.push_back(line.take());
}

void screenFirstMarriageSet(Console& console, const RepairEvent&) {
  console.printLine("Error in first marriage pointer assignment - Corrected");
}

// The sentence calls the new value "the record itself", so it relies on the event's became being
// equal to its newRecord.
void detailFirstMarriageSet(const RepairEvent& event, std::vector<std::string>& lines) {
  Line line;
  line << RecordAndPerson{event} << "married (spouse: new record " << event.relatedRecord
       << ") but with neither a first nor a next marriage pointer; "
       << PointerText{RepairField::FirstMarriage} << " is now " << event.became
       << ", the record itself, the only record of the person's marriage chain";
  lines.push_back(line.take());
}

// Reads only the collapse part of the event, which must be filled in for this kind. The closing
// empty line is left to reportRepair, so that the sink gets the event before it.
void screenCollapse(Console& console, const RepairEvent& event) {
  const CollapseRepair& c = event.collapse;
  console.print("Collapse #");
  console.print(freeFormat(c.number));
  console.print(" between ");
  console.print(formatMasked("#####", c.split.record));
  console.print(" and ");
  console.print(formatMasked("#####", c.other.record));
  console.print(": ");
  console.print(linkLabel(c.link));
  console.endLine();
  console.printName(c.split.name);
  console.endLine();
  console.printName(c.other.name);
  console.endLine();
}

// Adds the lines in the order cause, split, cross-links, spouse, children. The cause may be
// absent; the other four are added for every collapse, even if there was nothing to move.
void detailCollapse(const RepairEvent& event, std::vector<std::string>& lines) {
  const CollapseRepair& c = event.collapse;
  // Both ways are needed to show a loop, so if either is empty the whole explanation is dropped.
  if (!c.firstWay.steps.empty() && !c.secondWay.steps.empty()) {
    Line reached;
    reached << c.reachedTwice << " is reached twice from record 1:";
    lines.push_back(reached.take());
    Line first;
    first << "  first: " << c.firstWay;
    lines.push_back(first.take());
    Line again;
    again << "  again: " << c.secondWay;
    lines.push_back(again.take());
  }
  const std::string_view his = possessive(c.split.sex);
  Line split;
  split << "to break the loop, " << c.split << " is split in two: record " << c.split.record
        << " keeps " << his
        << " place as a child and sibling (father, siblings, marriage chain), the new record "
        << c.duplicate << " takes " << his << " place as spouse and parent";
  lines.push_back(split.take());
  Line links;
  // The sign tells the two records apart: if record 12 is split and its duplicate is 85, the line
  // reads "85 on record 12, -12 on record 85". The negation is done in int, so it cannot overflow
  // an int16_t.
  links << "the two records are one person and name each other in duplicateLink: " << c.duplicate
        << " on record " << c.split.record << ", " << -c.split.record << " on record "
        << c.duplicate;
  lines.push_back(links.take());
  Line spouse;
  if (c.spouse.record == 0) {
    spouse << "no spouse to move";
  } else {
    spouse << "moved to record " << c.duplicate << ": " << his << " "
           << relation(LinkKind::SpouseToSpouse, c.spouse.sex) << " " << c.spouse
           << ", whose spouse pointer now names record " << c.duplicate;
  }
  lines.push_back(spouse.take());
  Line children;
  // Three cases: no first child, so nothing moved; a first child but no children listed, so only
  // the first child pointer moved and the father pointers stay; or a list of the children whose
  // father is now the duplicate.
  if (c.firstChild.record == 0) {
    children << "no children to move";
  } else if (c.children.empty()) {
    children << "moved to record " << c.duplicate << ": " << his << " first child " << c.firstChild
             << "; the children's father pointers stay as they are";
  } else {
    children << "moved to record " << c.duplicate << ", which is now their father: ";
    for (size_t i = 0; i < c.children.size(); ++i) {
      // The separator goes before each child except the first, so the list has no trailing comma.
      children << (i == 0 ? "" : ", ") << c.children[i];
    }
  }
  lines.push_back(children.take());
}

// The three kinds that share the group "pointer repairs" add to one total, so that text must stay
// identical in their rows. Only pointers out of range are broken down by field, and only a
// collapse ends with an empty line.
constexpr std::array<RepairKindRow, kRepairKinds> kRows = {{
    {RepairKind::BlankRecord, screenBlankRecord, detailBlankRecord, false,
     "blank records for deleted persons", "", "", false},
    {RepairKind::PointerInDeletedRecord, screenPointerInDeletedRecord, detailPointerInDeletedRecord,
     false, "pointers found in deleted records", "", " (dropped with their records)", false},
    {RepairKind::DeletedChainBroken, screenDeletedChainBroken, detailDeletedChainBroken, false,
     "deleted chain ended at a wrong link", "", "", false},
    {RepairKind::PointerOutOfRange, screenPointerOutOfRange, detailPointerOutOfRange, false,
     "pointers outside the file set to none", "pointer repairs", "", true},
    {RepairKind::SpouseMissing, screenSpouseMissing, detailSpouseMissing, false,
     "married persons without a spouse pointer", "pointer repairs", "", false},
    {RepairKind::FirstMarriageSet, screenFirstMarriageSet, detailFirstMarriageSet, false,
     "first marriage pointers set to the record itself", "pointer repairs", "", false},
    {RepairKind::Collapse, screenCollapse, detailCollapse, true, "collapse repairs", "",
     " (one duplicate record added for each)", false},
}};

// Checked at compile time. A row in the wrong place fails, and so does a missing one once
// kRepairKinds is raised: the unfilled last row has kind 0, which does not match its index.
constexpr bool rowsInTheOrderOfTheKinds() {
  for (size_t k = 0; k < kRows.size(); ++k) {
    if (static_cast<size_t>(kRows[k].kind) != k) {
      return false;
    }
  }
  return true;
}
static_assert(rowsInTheOrderOfTheKinds(), "repairKindRow finds a kind's row at its number");

}  // namespace

// The span refers to a constant table that lasts as long as the program, so callers may keep it.
std::span<const RepairKindRow> repairKindRows() {
  return kRows;
}

// The index is not checked, so the kind must be one of the enum's values.
const RepairKindRow& repairKindRow(RepairKind kind) {
  return kRows[static_cast<size_t>(kind)];
}

void reportRepair(Console& console, RepairSink* sink, const RepairEvent& event) {
  const RepairKindRow& row = repairKindRow(event.kind);
  row.screen(console, event);
  if (sink != nullptr) {
    sink->repaired(event);
  }
  // Printed after the sink has had the event, so whatever the sink writes for the repair comes
  // before the gap.
  if (row.endsWithEmptyLine) {
    console.endLine();
  }
}

// The strings are built anew on every call and own their text, so they stay valid after the event
// is gone.
std::vector<std::string> detailLines(const RepairEvent& event) {
  std::vector<std::string> lines;
  repairKindRow(event.kind).details(event, lines);
  return lines;
}

std::string_view fieldWords(RepairField field) {
  return kFieldNames[static_cast<size_t>(field)].words;
}

// Sums over the fields, including None, under which repairs that name no field are counted: 3 for
// father and 2 for sibling give 5.
int RepairTally::count(RepairKind kind) const {
  const auto& byField = counts_[static_cast<size_t>(kind)];
  return std::accumulate(byField.begin(), byField.end(), 0);
}

}  // namespace kjconv
