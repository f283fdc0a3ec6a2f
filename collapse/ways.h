// How the collapse check reached a record in the current pass: the way from record 1 that the
// arrivals noted when each record was first marked, and the records along it by name, for the
// lines that say why a person is split.
#pragma once

#include <cstdint>
#include <vector>

#include "collapse/collapse_phase.h"
#include "newdb/new_person_record.h"
#include "repairs/repair_event.h"

namespace kjconv {

// A record on a way, and the kind of link it was reached by.
struct WayPoint {
  int16_t record;
  LinkKind by;
};

// Ways of more than this many steps are shown shortened.
inline constexpr size_t kLongestWayShown = 8;
// The steps a shortened way keeps at each end.
inline constexpr size_t kWayEndShown = 3;

// The records from record 1 to `record` by which the current pass reached it, record 1 first;
// empty when the pass has not reached it.
std::vector<WayPoint> wayTo(const CollapsePhase& phase, int16_t record);

// The way with the names and sexes of its records, shortened in the middle when it is long.
Way namedWay(CollapsePhase& phase, const std::vector<WayPoint>& points);

// Record `number` of the new person file by name and sex, taken from `record` when it is given
// and from the held records otherwise, the first time the phase names it.
const NamedRecord& namedRecord(CollapsePhase& phase, int16_t number,
                               const NewPersonRecord* record = nullptr);

}  // namespace kjconv
