#include "collapse/repair.h"

#include <string>
#include <vector>

#include "collapse/ways.h"
#include "console/screen/number_format.h"
#include "newdb/new_person_record.h"
#include "repairs/repair_kinds.h"

namespace kjconv {

namespace {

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

// Stores the links of a record, and notes for the traversal which entries change.
void writeAndStore(CollapsePhase& phase, int16_t number, const NewPersonRecord& record) {
  noteChangedLinks(phase, number, record);
  storeHeldLinks(phase.records, number, record);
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
  appendCopy(phase.records, a);
  writeAndStore(phase, n, duplicate);
  return duplicate;
}

// The spouse's record names the duplicate as its spouse. Returns the spouse.
NamedRecord moveSpouseToDuplicate(CollapsePhase& phase, int16_t spouseNumber, int16_t duplicate) {
  NewPersonRecord spouse = heldLinkedPerson(phase.records, spouseNumber);
  spouse.spouse = duplicate;
  writeAndStore(phase, spouseNumber, spouse);
  return namedRecord(phase, spouseNumber, &spouse);
}

// Every record of the split man's children, each child's later marriages included, gets the
// duplicate as its father. Returns those records.
std::vector<NamedRecord> moveChildrenToDuplicate(CollapsePhase& phase, int16_t firstChild,
                                                 int16_t duplicate) {
  std::vector<NamedRecord> moved;
  int16_t c = firstChild;
  const NewPersonRecord first = heldLinkedPerson(phase.records, c);
  if (first.spouse != 0) {
    c = first.firstMarriage;
  }
  phase.walkMarks.startWalk();
  while (c != 0 && phase.walkMarks.pass(c)) {
    NewPersonRecord child = heldLinkedPerson(phase.records, c);
    child.father = duplicate;
    writeAndStore(phase, c, child);
    moved.push_back(namedRecord(phase, c, &child));
    c = child.otherMarriage != 0 ? child.otherMarriage : child.sibling;
  }
  return moved;
}

// Why the two records are a collapse: the marked record was reached once before, and again
// through the record that found it.
void explainCollapse(CollapsePhase& phase, const CollapseFound& found, CollapseRepair& repair) {
  const int16_t again = found.foundBy == found.splitRecord ? found.otherRecord : found.splitRecord;
  repair.reachedTwice = namedRecord(phase, again);
  const std::vector<WayPoint> first = wayTo(phase, again);
  std::vector<WayPoint> second = wayTo(phase, found.foundBy);
  if (first.empty() || second.empty()) {
    return;
  }
  second.push_back({again, found.kind});
  repair.firstWay = namedWay(phase, first);
  repair.secondWay = namedWay(phase, second);
}

}  // namespace

void repairCollapse(CollapsePhase& phase, const CollapseFound& found) {
  if (phase.collapseRepaired) {
    return;
  }
  const int16_t a = found.splitRecord;
  if (!passGuards(phase, a, found.otherRecord)) {
    return;
  }
  ++phase.collapseNumber;
  RepairEvent event{.kind = RepairKind::Collapse};
  CollapseRepair& repair = event.collapse;
  repair.number = phase.collapseNumber;
  repair.link = found.kind;
  const NewPersonRecord person = heldLinkedPerson(phase.records, a);
  repair.split = namedRecord(phase, a, &person);
  explainCollapse(phase, found, repair);

  const int16_t n = phase.nextRecordNumber;
  repair.duplicate = n;
  const NewPersonRecord duplicate = splitPerson(phase, a, person, n);
  if (duplicate.spouse != 0) {
    repair.spouse = moveSpouseToDuplicate(phase, duplicate.spouse, n);
  }
  if (duplicate.firstChild != 0) {
    repair.firstChild = namedRecord(phase, duplicate.firstChild);
    if (duplicate.sex == new_layout::kMale) {
      repair.children = moveChildrenToDuplicate(phase, duplicate.firstChild, n);
    }
  }
  repair.other = namedRecord(phase, found.otherRecord);
  reportRepair(phase.console, phase.repairs, event);
  phase.nextRecordNumber = static_cast<int16_t>(n + 1);
  phase.collapseRepaired = true;
}

}  // namespace kjconv
