#include "collapse/repair.h"

#include <string>
#include <vector>

#include "console/number_format.h"
#include "newdb/new_person_record.h"
#include "olddb/name_text_file.h"

namespace kjconv {

namespace {

void printNameLine(CollapsePhase& phase, const NewPersonRecord& record) {
  phase.console.printName(nameLine(phase.names, record.givenNamesRef, record.surnameRef));
  phase.console.endLine();
}

void stopForRepeat(CollapsePhase& phase, int16_t a, int16_t b) {
  Console& console = phase.console;
  console.printLine("Unable to remove the previous collapse.  Contact Orvanel");
  console.printLine("at the address in your manual to receive assistance with the following");
  console.printLine("information:");
  console.endLine();
  console.print("Previous collapse was ");
  console.print(freeFormat(phase.lastCollapse.splitRecord));
  console.print(" and ");
  console.print(freeFormat(phase.lastCollapse.otherRecord));
  console.endLine();
  console.print("Collapsed added person ");
  console.print(freeFormat(phase.nextRecordNumber - 1));
  console.endLine();
  console.print("This collapse is ");
  console.print(freeFormat(a));
  console.print(" and ");
  console.print(freeFormat(b));
  console.endLine();
  phase.stop = CollapseStop::RepeatedCollapse;
}

void stopForStack(CollapsePhase& phase) {
  Console& console = phase.console;
  console.printLine("Unable to continue conversion process - family tree exceeds available");
  console.printLine("stack space.  Contact Orvanel at the address in your");
  console.printLine("manual to receive assistance.");
  phase.stop = CollapseStop::StackExhausted;
}

// The guards that end the run before anything changes: the collapse just repaired (split again
// or through its duplicate) came back, the traversal has nested too deep, or the tables have no
// entry for another duplicate. Returns whether the repair may go on.
bool passGuards(CollapsePhase& phase, int16_t a, int16_t b) {
  const CollapsePhase::Collapse& last = phase.lastCollapse;
  if ((a == last.splitRecord || a == phase.nextRecordNumber - 1) && b == last.otherRecord) {
    stopForRepeat(phase, a, b);
    return false;
  }
  phase.lastCollapse = {a, b};
  if (phase.deepestNesting > phase.nestingLimit) {
    stopForStack(phase);
    return false;
  }
  if (phase.nextRecordNumber > phase.links.length()) {
    phase.console.printLine("Unable to continue conversion process - too many collapse repairs");
    phase.stop = CollapseStop::TooManyRepairs;
    return false;
  }
  return true;
}

void printCollapseLine(CollapsePhase& phase, int16_t a, int16_t b, LinkKind kind) {
  Console& console = phase.console;
  console.print("Collapse #");
  console.print(freeFormat(phase.collapseNumber));
  console.print(" between ");
  console.print(formatMasked("#####", a));
  console.print(" and ");
  console.print(formatMasked("#####", b));
  console.print(": ");
  console.print(linkLabel(kind));
  console.endLine();
}

// Writes a record to the file and its links to the tables, so that the two stay in step, and
// notes for the traversal which entries change.
void writeAndStore(CollapsePhase& phase, int16_t number, const NewPersonRecord& record) {
  writeNewRecord(phase.personFile, number, record);
  noteChangedLinks(phase, number, record);
  storeLinks(phase.links, number, record);
}

// Splits `person`, record a, into itself without spouse and children, and the duplicate,
// record n, which takes them over and has no father, sibling or other marriage. Returns the
// duplicate.
NewPersonRecord splitPerson(CollapsePhase& phase, int16_t a, NewPersonRecord person, int16_t n) {
  NewPersonRecord duplicate = person;
  person.duplicateLink = n;
  person.spouse = 0;
  person.firstChild = 0;
  writeAndStore(phase, a, person);

  duplicate.duplicateLink = static_cast<int16_t>(-a);
  duplicate.father = 0;
  duplicate.otherMarriage = 0;
  duplicate.sibling = 0;
  duplicate.firstMarriage = n;
  writeAndStore(phase, n, duplicate);
  return duplicate;
}

// "record 12 Ann Moss", for the lines that trace a repair.
std::string recordAndName(const CollapsePhase& phase, int16_t number) {
  const NewPersonRecord record = readNewRecord(phase.personFile, number);
  return "record " + std::to_string(number) + " " +
         tracedName(phase.names, record.givenNamesRef, record.surnameRef);
}

void moveSpouseToDuplicate(CollapsePhase& phase, int16_t spouseNumber, int16_t duplicate) {
  NewPersonRecord spouse = readNewRecord(phase.personFile, spouseNumber);
  spouse.spouse = duplicate;
  writeAndStore(phase, spouseNumber, spouse);
}

// Every record of the split man's children, each child's later marriages included, gets the
// duplicate as its father. Returns those records.
std::vector<int16_t> moveChildrenToDuplicate(CollapsePhase& phase, int16_t firstChild,
                                             int16_t duplicate) {
  std::vector<int16_t> moved;
  int16_t c = firstChild;
  const NewPersonRecord first = readNewRecord(phase.personFile, c);
  if (first.spouse != 0) {
    c = first.firstMarriage;
  }
  phase.walkMarks.startWalk();
  while (c != 0 && phase.walkMarks.pass(c)) {
    NewPersonRecord child = readNewRecord(phase.personFile, c);
    child.father = duplicate;
    writeAndStore(phase, c, child);
    moved.push_back(c);
    c = child.otherMarriage != 0 ? child.otherMarriage : child.sibling;
  }
  return moved;
}

// The lines under the collapse paragraph that trace the repair: the duplicate, how the two
// records link, and what the duplicate took over.
void traceRepair(CollapsePhase& phase, int16_t a, const NewPersonRecord& duplicate, int16_t n,
                 const std::vector<int16_t>& children) {
  Console& console = phase.console;
  console.detail(recordAndName(phase, a) + " is split: its duplicate is the new record " +
                 std::to_string(n) + "; record " + std::to_string(a) +
                 " keeps its father, siblings and marriage chain");
  console.detail("duplicateLink " + std::to_string(n) + " on record " + std::to_string(a) + ", " +
                 std::to_string(-a) + " on record " + std::to_string(n));
  console.detail(duplicate.spouse != 0 ? "moved to record " + std::to_string(n) + ": the spouse, " +
                                             recordAndName(phase, duplicate.spouse)
                                       : "no spouse to move");
  if (duplicate.firstChild == 0) {
    console.detail("no children to move");
  } else if (children.empty()) {
    console.detail("moved to record " + std::to_string(n) + ": the first child, " +
                   recordAndName(phase, duplicate.firstChild) +
                   "; the children's father links stay as they are");
  } else {
    std::string list;
    for (const int16_t c : children) {
      list += (list.empty() ? "" : ", ") + recordAndName(phase, c);
    }
    console.detail("moved to record " + std::to_string(n) + " as their father: " + list);
  }
}

}  // namespace

void repairCollapse(CollapsePhase& phase, int16_t splitRecord, int16_t otherRecord, LinkKind kind) {
  if (phase.collapseRepaired) {
    return;
  }
  const int16_t a = splitRecord;
  const int16_t b = otherRecord;
  if (!passGuards(phase, a, b)) {
    return;
  }
  ++phase.collapseNumber;
  printCollapseLine(phase, a, b, kind);
  const NewPersonRecord person = readNewRecord(phase.personFile, a);
  printNameLine(phase, person);

  const int16_t n = phase.nextRecordNumber;
  const NewPersonRecord duplicate = splitPerson(phase, a, person, n);
  if (duplicate.spouse != 0) {
    moveSpouseToDuplicate(phase, duplicate.spouse, n);
  }
  std::vector<int16_t> children;
  if (duplicate.firstChild != 0 && duplicate.sex == new_layout::kMale) {
    children = moveChildrenToDuplicate(phase, duplicate.firstChild, n);
  }

  printNameLine(phase, readNewRecord(phase.personFile, b));
  if (phase.console.keepsTranscript()) {
    traceRepair(phase, a, duplicate, n, children);
  }
  phase.console.endLine();
  phase.nextRecordNumber = static_cast<int16_t>(n + 1);
  phase.collapseRepaired = true;
}

}  // namespace kjconv
