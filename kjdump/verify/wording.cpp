/*
 * Turns the outcome of a verification into English text. The Naming methods build on one another:
 * places and pointers get their person names through oldName or the expected records, and
 * collapseEnd words its last repair through collapseText. Naming keeps references to the old file,
 * the names, the expected file and the new file, so all four must outlive it. verifyReport needs
 * none of them: it lays out the finished texts and counts held in a VerifyResult.
 */
#include "kjdump/verify/wording.h"

#include <algorithm>

#include "kjdump/verify/verify.h"

namespace kjconv::verify {

// Call this only for a file that is refused: whatever is not too short gets the text for too many
// records, without a check of the upper limit.
std::string refusalText(const OldFile& old) {
  return old.lastRecord < kFirstPersonRecord
             ? "the old file holds no person records (they start at record 17): the conversion "
               "converts nothing"
             : "the old file holds more than 32767 records: the conversion refuses it";
}

// Start, which has no label of its own, leaves the switch and yields an empty text.
std::string_view linkLabel(LinkKind kind) {
  switch (kind) {
    case LinkKind::Start:
      break;
    case LinkKind::ParentToChild:
      return "Parent to Child link";
    case LinkKind::SpouseToSpouse:
      return "Spouse to Spouse link";
    case LinkKind::OtherMarriage:
      return "Other Marriage link";
    case LinkKind::SiblingToSibling:
      return "Sibling to Sibling link";
    case LinkKind::ChildToParent:
      return "Child to Parent link";
  }
  return "";
}

// The name comes from the old record, so a wrong name reference in the new file cannot change how
// a difference names its person.
std::string Naming::oldName(int oldRecord) const {
  const OldPersonRecord& r = old_.at(oldRecord);
  return personName(nameItem(names_, r.givenNamesRef), nameItem(names_, r.surnameRef));
}

std::string Naming::oldPlace(int oldRecord) const {
  // Record 0 must be caught before the renumbering and the name lookup, which apply to person
  // records: old record 20 becomes new record 4.
  if (oldRecord == 0) {
    return "header";
  }
  const int record = oldRecord - kRenumbering;
  return old_.isDeleted(oldRecord)
             ? formatted("old record %d (deleted, new record %d)", oldRecord, record)
             : formatted("old record %d (new record %d, %s)", oldRecord, record,
                         oldName(oldRecord).c_str());
}

// A converted record is described by its old record. Any other, such as duplicate 16 in a file
// with 15 converted records, gets its wording from pointerText, so the number must fit in 16 bits.
std::string Naming::newPlace(int record) const {
  if (expected_.isConverted(record)) {
    const int oldRecord = record + kRenumbering;
    return old_.isDeleted(oldRecord)
               ? formatted("new record %d (old record %d, deleted)", record, oldRecord)
               : formatted("new record %d (old record %d, %s)", record, oldRecord,
                           oldName(oldRecord).c_str());
  }
  return "new record " + pointerText(static_cast<int16_t>(record));
}

// The order of the checks matters: each one rules out numbers that the later lookups could not
// handle. A number the new file does not hold, such as 0, is printed bare.
std::string Naming::pointerText(int16_t pointer) const {
  if (!found_.holds(pointer)) {
    return formatted("%d", pointer);
  }
  // Adding kRenumbering gives an old record only for a converted one, hence the test of
  // isConverted first: new record 9 leads to deleted old record 25.
  if (expected_.isConverted(pointer) && old_.isDeleted(pointer + kRenumbering)) {
    return formatted("%d (a blank record)", pointer);
  }
  // The new file can hold more records than are expected. Such an extra one has no expected record
  // to take a name from, so it must return before the at() below.
  if (!expected_.holds(pointer)) {
    return formatted("%d (a duplicate)", pointer);
  }
  // The name is the expected one, not the one found, so damage in the new file does not alter it.
  const NewPersonRecord& record = expected_.at(pointer);
  const std::string name =
      personName(nameItem(names_, record.givenNamesRef), nameItem(names_, record.surnameRef));
  if (expected_.isConverted(pointer)) {
    return formatted("%d (%s)", pointer, name.c_str());
  }
  return formatted("%d (duplicate of new record %d, %s)", pointer,
                   expected_.splitFrom[static_cast<size_t>(pointer)], name.c_str());
}

// A name reference is shown with its text because the number alone tells a reader little. Dates
// and other plain numbers take the default.
std::string Naming::valueText(FieldKind kind, int16_t value) const {
  switch (kind) {
    case FieldKind::NameItem:
      return formatted("%d %s", value, quotedText(nameItem(names_, value)).c_str());
    case FieldKind::Pointer:
      return pointerText(value);
    default:
      return formatted("%d", value);
  }
}

std::string Naming::valueText(FieldKind kind, uint8_t value) const {
  // Only the two known letters are printed as characters; any other byte appears in hex, so a
  // damaged one stays readable.
  if (kind == FieldKind::Sex && (value == kMale || value == kFemale)) {
    return std::string(1, static_cast<char>(value));
  }
  return formatted("0x%02X", value);
}

std::string Naming::noteText(const ConversionNote& note) const {
  using Kind = ConversionNote::Kind;
  // Shared opening of the two pointer cases. A nonzero wifeRecord tells that the pointer was taken
  // from the wife's record.
  const std::string pointer =
      formatted("%s %d", note.pointer, note.value) +
      (note.wifeRecord == 0 ? "" : formatted(" from its wife's old record %d", note.wifeRecord));
  switch (note.kind) {
    case Kind::PointerOutside:
      return pointer + formatted(
                           " lies outside the person records 17 to %ld; the conversion "
                           "cleared it",
                           old_.lastRecord);
    case Kind::PointerToDeleted:
      return pointer + formatted(" names a deleted record; new record %d is blank",
                                 note.value - kRenumbering);
    case Kind::SpouseFlagsWithoutPointer:
      return formatted(
          "its flags (0x%02X) record a spouse, but its spouse pointer is 0; it stays "
          "without a spouse",
          note.flags);
    case Kind::SpousePointerWithoutFlags:
      return formatted(
          "spouse pointer %d without a spouse in its flags (0x%02X): the conversion "
          "does not carry it over",
          note.value, note.flags);
    case Kind::OwnMarriageChain:
      break;
  }
  return "married without a firstMarriage or otherMarriage pointer: the conversion makes it the "
         "first record of its own marriage chain";
}

std::string Naming::collapseText(const CollapseRepair& repair, int number) const {
  return formatted("collapse #%d between %d and %d (%s)", number, repair.split, repair.other,
                   std::string(linkLabel(repair.kind)).c_str());
}

// The refused collapse was not repaired, so it is numbered one past the repairs: after 2 repairs
// it is collapse #3.
std::string Naming::collapseEnd() const {
  const CollapseCheck& collapses = expected_.collapses;
  const int repairs = static_cast<int>(collapses.repairs.size());
  const std::string made =
      formatted("the collapse check makes %d repair%s", repairs, repairs == 1 ? "" : "s");
  // Read only in the two cases that end the run.
  const CollapseRepair& refused = collapses.refused;
  switch (collapses.stop) {
    case CollapseStop::None:
      break;
    case CollapseStop::RepeatedCollapse:
      return made + " and then ends the run: " + collapseText(refused, repairs + 1) +
             " comes back after its repair";
    // The tables hold one record fewer than the number needed: if record 101 is refused, the text
    // gives 100.
    case CollapseStop::TablesFull:
      return made + " and then ends the run: " + collapseText(refused, repairs + 1) +
             formatted(" needs record %d, beyond the %d records the link tables hold",
                       refused.duplicate, refused.duplicate - 1);
  }
  return made + ", and after them it finds no collapse";
}

}  // namespace kjconv::verify

namespace kjconv {

namespace {

// Indexed by kind, like result.counts and the texts in verifyReport, so all three must keep the
// same order. A kind added without a name here would leave a null pointer for %s.
const char* const kKindNames[kVerifyKinds] = {"records", "persons", "deleted", "duplicates",
                                              "fathers", "spouses", "mothers", "ranks"};

std::string countsText(const VerifyCount& count) {
  if (count.differing == 0) {
    return formatted("%5d checked, none differ", count.checked);
  }
  return formatted("%5d checked, %d differ%s", count.checked, count.differing,
                   count.differing == 1 ? "s" : "");
}

}  // namespace

// Labels fill 11 columns and a space, which lines the summary up with the "difference" and
// "inherited" lines.
std::vector<std::string> verifyReport(const VerifyResult& result) {
  std::vector<std::string> lines;
  for (const VerifyDifference& difference : result.differences) {
    lines.push_back("difference  " + difference.text);
  }
  for (const InheritedProblem& problem : result.inherited) {
    lines.push_back("inherited   " + problem.text);
  }
  // Negative when the new file holds fewer records than were converted: 13 records against 15 give
  // -2, which is printed as 0.
  const int duplicates = result.records - result.converted;
  const int problems = result.count(VerifyKind::Records).differing;
  lines.push_back(
      (result.converted == 0
           ? formatted("%-11s none converted: the old file holds no records to convert",
                       kKindNames[0])
           : formatted("%-11s %5d: %d converted from old records 17 to %d, %d %s", kKindNames[0],
                       result.records, result.converted, result.lastRecord, std::max(duplicates, 0),
                       duplicates == 1 ? "duplicate" : "duplicates")) +
      (problems == 0 ? "" : formatted("; %d problem%s", problems, problems == 1 ? "" : "s")));
  const bool stopped = !result.stopped.empty();
  // The first entry stays empty because the records line is built separately above and the loop
  // starts at 1.
  const std::string what[kVerifyKinds] = {
      "",
      "old persons, field by field",
      "deleted records, blank",
      "copies of their persons, linked to them",
      "children and their fathers",
      "couples",
      "children reached from their mothers",
      stopped ? "none ranked, as the run ends before the alphabetical order"
              : "each rank once, in alphabetical order",
  };
  for (size_t kind = 1; kind < kVerifyKinds; ++kind) {
    lines.push_back(
        formatted("%-11s %s: ", kKindNames[kind], countsText(result.counts[kind]).c_str()) +
        what[kind]);
  }
  lines.push_back(
      formatted("%-11s %5zu problem%s of the old file, listed above; none fails the check",
                "inherited", result.inherited.size(), result.inherited.size() == 1 ? "" : "s"));
  if (stopped) {
    lines.push_back(formatted("%-11s %s", "stopped", result.stopped.c_str()));
  }
  // Differences outweigh an early end of the run: a stopped run is reported as verified only if
  // nothing differs. Inherited problems do not appear in this verdict.
  if (!result.holds()) {
    lines.push_back(
        formatted("not verified: %zu difference%s between the new file and what the "
                  "old file gives",
                  result.differences.size(), result.differences.size() == 1 ? "" : "s"));
  } else if (stopped) {
    lines.push_back(
        "verified: the new file holds every person of the old file with all its "
        "data, as the run that ends in the collapse check leaves it, without ranks");
  } else {
    lines.push_back("verified: the new file holds every person of the old file with all its data");
  }
  return lines;
}

}  // namespace kjconv
