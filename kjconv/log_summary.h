// The summary at the end of the conversion log: what was carried over, repaired and changed.
#pragma once

#include <string>
#include <vector>

#include "collapse/collapse_passes.h"
#include "kjconv/conversion_log.h"
#include "newdb/record_conversion.h"

namespace kjconv {

// What the phases of a run reported, as far as they came; the repairs are counted by the log.
struct RunCounts {
  ConversionCounts conversion;
  CollapseResult collapse;
  bool withoutNames = false;  // NAME.DA4 was missing or empty: every name is empty
};

// Writes the summary. `complete`: the run ended with its result in place.
void writeSummary(ConversionLog& log, const RunCounts& counts, bool complete);

// The summary in three lines, for standard error at the end of a complete run: the person
// records converted, the repairs of the old data, the collapse repairs with their duplicates.
std::vector<std::string> shortSummary(const RepairTally& tally, const RunCounts& counts);

}  // namespace kjconv
