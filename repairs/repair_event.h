// A repair of the conversion as one value: what kind of repair, which records and person it
// concerns, the field, what was found there and what it became. The screen line, the lines of
// the conversion log and the summary's counts are all derived from it (repair_kinds.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "repairs/link_kind.h"

namespace kjconv {

// In the order of the log's summary.
enum class RepairKind : uint8_t {
  BlankRecord,             // a deleted person's record becomes a blank record
  PointerInDeletedRecord,  // a record on the deleted chain still holds a pointer
  DeletedChainBroken,      // a link of the deleted chain leads outside it or back into it
  PointerOutOfRange,       // a pointer outside the person records is set to none
  SpouseMissing,           // the flags mark a person as married, the spouse pointer is 0
  FirstMarriageSet,        // a married person without a marriage chain heads one of its own
  Collapse,                // a person reached twice through the family links is split
};
inline constexpr size_t kRepairKinds = 7;

// The record field a repair concerns.
enum class RepairField : uint8_t {
  None,
  Father,
  Spouse,
  FirstMarriage,
  OtherMarriage,
  Sibling,
  FirstChild,
  Flags,
};
inline constexpr size_t kRepairFields = 8;

// A record of the new person file as the lines of a collapse name it.
struct NamedRecord {
  int16_t record = 0;  // 0: none
  std::string name;    // the name line: the given names, a blank, the surname
  uint8_t sex = 0;     // 'M', 'F', or 0 in a blank record

  bool operator==(const NamedRecord&) const = default;
};

// One step of a way through the family links: the person reached, by which kind of link, and
// the sex of the person it was reached from.
struct WayStep {
  LinkKind by = LinkKind::Start;
  uint8_t fromSex = 0;
  NamedRecord person;

  bool operator==(const WayStep&) const = default;
};

// How the collapse check reached a record from record 1: the first step is record 1 itself
// (reached by Start). A long way keeps only its first and last steps: `omitted` steps are
// left out before steps[omittedBefore].
struct Way {
  std::vector<WayStep> steps;
  size_t omittedBefore = 0;
  int omitted = 0;

  bool operator==(const Way&) const = default;
};

// What a collapse repair found and did.
struct CollapseRepair {
  int16_t number = 0;  // the repairs of the run so far, this one included
  NamedRecord split;   // the person split in two
  NamedRecord other;   // the record at the other end of the link
  LinkKind link = LinkKind::Start;
  int16_t duplicate = 0;   // the record appended as the split person's duplicate
  NamedRecord spouse;      // the spouse moved to the duplicate; record 0 for none
  NamedRecord firstChild;  // the first child moved to the duplicate; record 0 for none
  // The records of the children walk that got the duplicate as their father.
  std::vector<NamedRecord> children;
  // Why: the record that was reached a second time, the way it was first reached, and the
  // way it was reached again. The ways are empty when the pass did not reach the records.
  NamedRecord reachedTwice;
  Way firstWay;
  Way secondWay;

  bool operator==(const CollapseRepair&) const = default;
};

struct RepairEvent {
  RepairKind kind = RepairKind::PointerOutOfRange;
  int16_t oldRecord = 0;  // the old record concerned, 0 for none
  int16_t newRecord = 0;  // the new record it becomes, 0 for none
  std::string person{};   // the person's name line; empty when no person is named
  RepairField field = RepairField::None;
  int32_t found = 0;   // the value found in the field
  int32_t became = 0;  // the value it became
  // Another record the repair concerns: the deleted record whose chain link is wrong (0 for
  // the header), the wife's old record a first child pointer was taken from, or the spouse's
  // new record of a person who got a first marriage pointer.
  int16_t relatedRecord = 0;
  // The person records of the old file, first to last: a pointer outside them cannot be right.
  int16_t firstPersonRecord = 0;
  int16_t lastPersonRecord = 0;
  CollapseRepair collapse{};  // for a Collapse only

  bool operator==(const RepairEvent&) const = default;
};

// Where the repairs go as they are made, beside the screen: the conversion log.
class RepairSink {
 public:
  virtual ~RepairSink() = default;
  virtual void repaired(const RepairEvent& event) = 0;
};

}  // namespace kjconv
