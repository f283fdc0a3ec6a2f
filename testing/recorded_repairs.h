// A repair sink that keeps every repair it is handed, in order, for tests to compare.
#pragma once

#include <vector>

#include "repairs/repair_event.h"

namespace kjconv {

class RecordedRepairs : public RepairSink {
 public:
  void repaired(const RepairEvent& event) override { events.push_back(event); }

  std::vector<RepairEvent> events;
};

}  // namespace kjconv
