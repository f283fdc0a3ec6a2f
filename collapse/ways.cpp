/*
 * Turns the arrivals a pass noted into a way that can be shown. wayTo follows them back to the
 * start and yields numbers and link kinds; namedWay cuts the middle out of a long list and gets
 * each shown record through namedRecord, which stores what it reads in the phase for later ways.
 */
#include "collapse/ways.h"

#include <algorithm>

#include "olddb/name_text_file.h"

namespace kjconv {

std::vector<WayPoint> wayTo(const CollapsePhase& phase, int16_t record) {
  const size_t size = std::min(phase.visitedMarks.size(), phase.arrivals.size());
  std::vector<WayPoint> points;
  // An arrival tells just the record before it, so the way is gathered from its end and reversed
  // below.
  for (int16_t r = record;;) {
    const auto k = static_cast<size_t>(r);
    // A record the pass has not reached has no way; a way never passes a record twice, so a
    // longer one cannot be.
    if (r <= 0 || k >= size || phase.visitedMarks[k] != 1 || points.size() == size) {
      return {};
    }
    const Arrival& arrival = phase.arrivals[k];
    points.push_back({r, arrival.by});
    if (arrival.by == LinkKind::Start) {
      break;
    }
    r = arrival.from;
  }
  std::reverse(points.begin(), points.end());
  return points;
}

Way namedWay(CollapsePhase& phase, const std::vector<WayPoint>& points) {
  Way way;
  const bool shortened = points.size() > kLongestWayShown;
  uint8_t fromSex = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    // Of 10 points, 0 to 2 are shown, 4 are omitted and i jumps to 7, whose fromSex comes from the
    // omitted point 6.
    if (shortened && i == kWayEndShown) {
      way.omittedBefore = way.steps.size();
      way.omitted = static_cast<int>(points.size() - 2 * kWayEndShown);
      i = points.size() - kWayEndShown;
      fromSex = namedRecord(phase, points[i - 1].record).sex;
    }
    way.steps.push_back({points[i].by, fromSex, namedRecord(phase, points[i].record)});
    fromSex = way.steps.back().person.sex;
  }
  return way;
}

const NamedRecord& namedRecord(CollapsePhase& phase, int16_t number,
                               const NewPersonRecord* record) {
  if (phase.namedAt.empty()) {
    phase.namedAt.assign(static_cast<size_t>(phase.links.length()) + 1, 0);
  }
  // Holds the position in namedRecords plus one, so that 0 can mean not yet named.
  uint16_t& at = phase.namedAt[static_cast<size_t>(number)];
  if (at != 0) {
    return phase.namedRecords[at - 1];
  }
  const NewPersonRecord read =
      record != nullptr ? *record : heldPersonFields(phase.records, number);
  phase.namedRecords.push_back(
      NamedRecord{number, nameLine(phase.names, read.givenNamesRef, read.surnameRef), read.sex});
  at = static_cast<uint16_t>(phase.namedRecords.size());
  return phase.namedRecords.back();
}

}  // namespace kjconv
