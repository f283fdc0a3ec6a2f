// The collapse check as the verification makes it, by its own reading of the rules: passes of
// a depth-first traversal of the family links, each from record 1 with every record unmarked,
// each ending at the first pedigree collapse it finds, which is broken by splitting a person
// into two records; the passes go on until one finds no collapse, or until a repair cannot be
// made. Written for clarity, not speed: every pass starts afresh and every sibling scan at the
// first child.
#pragma once

#include <cstdint>
#include <vector>

namespace kjconv::verify {

// How the traversal reached a person.
enum class LinkKind {
  Start,             // the first person of a pass
  ParentToChild,     // from a parent, as its first child
  SpouseToSpouse,    // from the spouse
  OtherMarriage,     // from another record of the person's marriage chain
  SiblingToSibling,  // from a sibling
  ChildToParent,     // from a child, as its father
};

// The fields of a new record that the traversal follows and the repairs change, and whether
// the record is a man's (its children's father links move with him when he is split).
struct FamilyLinks {
  int16_t father = 0;
  int16_t spouse = 0;
  int16_t firstMarriage = 0;
  int16_t otherMarriage = 0;
  int16_t sibling = 0;
  int16_t firstChild = 0;
  int16_t duplicateLink = 0;
  bool male = false;

  bool operator==(const FamilyLinks&) const = default;
};

// A collapse found by a pass and its repair: `split` is split into itself and the duplicate
// appended as record `duplicate`; `other` is the record at the other end of the link.
struct CollapseRepair {
  int split = 0;
  int other = 0;
  LinkKind kind = LinkKind::Start;
  int duplicate = 0;

  bool operator==(const CollapseRepair&) const = default;
};

// Why the collapse check ends the run, if it does.
enum class CollapseStop {
  None,
  RepeatedCollapse,  // the collapse just repaired comes back: the repair makes no progress
  TablesFull,        // the link tables hold no entry for another duplicate
};

struct CollapseCheck {
  // By record number, element 0 standing for no record; the duplicates appended in order.
  std::vector<FamilyLinks> links;
  std::vector<CollapseRepair> repairs;  // in the order made
  CollapseStop stop = CollapseStop::None;
  // When the run ends: the collapse found then, whose duplicate would have been appended as
  // record `duplicate`.
  CollapseRepair refused;
};

// The link tables hold entries up to twice the old file's last record, and no more than 32764.
int linkTableLength(long lastRecord);

// Runs the passes over the records of `links` (element k for record k, element 0 all 0),
// `tableLength` being the highest record number the link tables hold. The traversal keeps its
// own stack, so no depth of nesting is too deep for it.
CollapseCheck checkCollapses(std::vector<FamilyLinks> links, int tableLength);

}  // namespace kjconv::verify
