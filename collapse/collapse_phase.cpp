/*
 * Keeps the bookkeeping of a pass: which records are marked, which link entries a repair changes,
 * and which records a walk has passed. A repair calls noteChangedLinks while the tables still hold
 * the old links, because the comparison finds nothing once they are stored. It calls startWalk
 * before following a chain of children.
 */
#include "collapse/collapse_phase.h"

#include <algorithm>
#include <utility>

namespace kjconv {

const std::pmr::vector<int16_t>& linkTable(const LinkTables& links, LinkTable table) {
  switch (table) {
    case LinkTable::FirstMarriage:
      return links.firstMarriageLinks;
    case LinkTable::OtherMarriage:
      return links.otherMarriageLinks;
    case LinkTable::Sibling:
      return links.siblingLinks;
    case LinkTable::Spouse:
      return links.spouseLinks;
    case LinkTable::FirstChild:
      return links.firstChildLinks;
    case LinkTable::Father:
      break;
  }
  return links.fatherLinks;
}

void startFreshMarks(CollapsePhase& phase) {
  const size_t size = static_cast<size_t>(phase.nextRecordNumber) + 1;
  // Room for every record repairs can append, so that a later pass grows them in place.
  const auto most = static_cast<size_t>(phase.links.length()) + 1;
  phase.visitedMarks.reserve(most);
  phase.visitedMarks.assign(size, 0);
  phase.arrivals.reserve(most);
  // A blank arrival reads as from 0 by Start, which is already right for record 1.
  phase.arrivals.assign(size, Arrival{});
  phase.walkMarks.reset(size, most);
  phase.visitedMarks[1] = 1;
}

void noteChangedLinks(CollapsePhase& phase, int16_t number, const NewPersonRecord& record) {
  // The duplicate link is left out because no link table mirrors it.
  const std::pair<LinkTable, int16_t> fields[] = {
      {LinkTable::FirstMarriage, record.firstMarriage},
      {LinkTable::OtherMarriage, record.otherMarriage},
      {LinkTable::Sibling, record.sibling},
      {LinkTable::Spouse, record.spouse},
      {LinkTable::FirstChild, record.firstChild},
      {LinkTable::Father, record.father},
  };
  for (const auto& [table, value] : fields) {
    if (linkTable(phase.links, table)[static_cast<size_t>(number)] != value) {
      phase.changedEntries.push_back({table, number});
    }
  }
}

void WalkMarks::reset(size_t size, size_t most) {
  stamps_.reserve(most);
  stamps_.assign(size, 0);
  // Walk 0 equals the blank stamps, so pass refuses every record until startWalk has run.
  walk_ = 0;
}

void WalkMarks::startWalk() {
  // A new number makes the old stamps stale without clearing them. When it wraps to 0, stamps of
  // long past walks could match again, so they are wiped.
  if (++walk_ == 0) {
    std::fill(stamps_.begin(), stamps_.end(), 0);
    walk_ = 1;
  }
}

}  // namespace kjconv
