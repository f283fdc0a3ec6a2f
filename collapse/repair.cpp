#include "collapse/repair.h"

#include "console/number_format.h"
#include "newdb/new_person_record.h"
#include "olddb/name_text_file.h"

namespace kjconv {

namespace {

void printNameLine(RunState& run, const NewPersonRecord& record) {
  run.console.printName(readItem(run.nameText, record.givenNamesRef) + " " +
                        readItem(run.nameText, record.surnameRef));
  run.console.endLine();
}

bool sameCollapseAgain(const CollapsePhase& phase, int16_t a, int16_t b) {
  const CollapsePhase::Collapse& last = phase.lastCollapse;
  return (a == last.splitRecord || a == phase.run.nextRecordNumber - 1) && b == last.otherRecord;
}

void stopForRepeat(CollapsePhase& phase, int16_t a, int16_t b) {
  Console& console = phase.run.console;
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
  console.print(freeFormat(phase.run.nextRecordNumber - 1));
  console.endLine();
  console.print("This collapse is ");
  console.print(freeFormat(a));
  console.print(" and ");
  console.print(freeFormat(b));
  console.endLine();
  phase.stop = CollapseStop::RepeatedCollapse;
}

void stopForStack(CollapsePhase& phase) {
  Console& console = phase.run.console;
  console.printLine("Unable to continue conversion process - family tree exceeds available");
  console.printLine("stack space.  Contact Orvanel at the address in your");
  console.printLine("manual to receive assistance.");
  phase.stop = CollapseStop::StackExhausted;
}

// Every record of the split man's children, each child's later marriages included, gets the
// duplicate as its father.
void moveChildrenToDuplicate(CollapsePhase& phase, int16_t firstChild, int16_t duplicate) {
  RunState& run = phase.run;
  int16_t c = firstChild;
  const NewPersonRecord first = readNewRecord(*run.newPersonFile, c);
  if (first.spouse != 0) {
    c = first.firstMarriage;
  }
  phase.walkMarks.startWalk();
  while (c != 0 && phase.walkMarks.pass(c)) {
    NewPersonRecord child = readNewRecord(*run.newPersonFile, c);
    child.father = duplicate;
    run.links.fatherLinks[c] = duplicate;
    writeNewRecord(*run.newPersonFile, c, child);
    c = child.otherMarriage != 0 ? child.otherMarriage : child.sibling;
  }
}

}  // namespace

void repairCollapse(CollapsePhase& phase, int16_t splitRecord, int16_t otherRecord, LinkKind kind) {
  if (phase.collapseRepaired) {
    return;
  }
  RunState& run = phase.run;
  Console& console = run.console;
  const int16_t a = splitRecord;
  const int16_t b = otherRecord;
  if (sameCollapseAgain(phase, a, b)) {
    stopForRepeat(phase, a, b);
    return;
  }
  phase.lastCollapse = {a, b};
  if (phase.deepestNesting > phase.nestingLimit) {
    stopForStack(phase);
    return;
  }
  const int16_t n = run.nextRecordNumber;
  if (n > run.links.length()) {
    console.printLine("Unable to continue conversion process - too many collapse repairs");
    phase.stop = CollapseStop::TooManyRepairs;
    return;
  }

  ++phase.collapseNumber;
  console.print("Collapse #");
  console.print(freeFormat(phase.collapseNumber));
  console.print(" between ");
  console.print(formatMasked("#####", a));
  console.print(" and ");
  console.print(formatMasked("#####", b));
  console.print(": ");
  console.print(linkLabel(kind));
  console.endLine();

  NewPersonRecord work = readNewRecord(*run.newPersonFile, a);
  printNameLine(run, work);

  NewPersonRecord duplicate = work;
  LinkTables& links = run.links;
  links.spouseLinks[n] = work.spouse;
  links.firstChildLinks[n] = work.firstChild;

  work.duplicateLink = n;
  work.spouse = 0;
  work.firstChild = 0;
  links.spouseLinks[a] = 0;
  links.firstChildLinks[a] = 0;
  writeNewRecord(*run.newPersonFile, a, work);

  duplicate.duplicateLink = static_cast<int16_t>(-a);
  duplicate.father = 0;
  duplicate.otherMarriage = 0;
  duplicate.sibling = 0;
  duplicate.firstMarriage = n;
  links.firstMarriageLinks[n] = n;
  writeNewRecord(*run.newPersonFile, n, duplicate);

  if (const int16_t s = duplicate.spouse; s != 0) {
    NewPersonRecord spouse = readNewRecord(*run.newPersonFile, s);
    spouse.spouse = n;
    links.spouseLinks[s] = n;
    writeNewRecord(*run.newPersonFile, s, spouse);
  }

  if (duplicate.firstChild != 0 && duplicate.sex == new_layout::kMale) {
    moveChildrenToDuplicate(phase, duplicate.firstChild, n);
  }

  printNameLine(run, readNewRecord(*run.newPersonFile, b));
  console.endLine();

  run.nextRecordNumber = static_cast<int16_t>(n + 1);
  phase.collapseRepaired = true;
}

}  // namespace kjconv
