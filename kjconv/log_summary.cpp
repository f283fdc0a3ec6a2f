#include "kjconv/log_summary.h"

#include <numeric>
#include <string>

namespace kjconv {

namespace {

// A summary line: the label, padded, and the count.
std::string countLine(const std::string& label, long count, const std::string& more = "") {
  std::string line = "  " + label + ":";
  line.resize(std::max<size_t>(line.size() + 1, 52), ' ');
  return line + std::to_string(count) + more;
}

}  // namespace

void writeSummary(ConversionLog& log, const RunCounts& counts, bool complete) {
  const ConversionCounts& c = counts.conversion;
  log.line("");
  log.line("Summary");
  log.line(countLine("persons converted", c.written - c.blankRecords));
  log.line(countLine("blank records for deleted persons", c.blankRecords));
  if (counts.deletedChain.broken) {
    log.line("  the deleted chain is broken: only the records before the break count as deleted");
  }
  log.line(countLine("pointers found in deleted records",
                     counts.deletedChain.pointersInDeletedRecords,
                     " (dropped with their records)"));
  const int cleared = std::accumulate(c.pointersCleared.begin(), c.pointersCleared.end(), 0);
  log.line(countLine("pointer repairs", cleared + c.spousesMissing + c.firstMarriagesSet));
  std::string byField;
  for (int f = 0; f < kPointerFields; ++f) {
    if (const int n = c.pointersCleared[static_cast<size_t>(f)]; n != 0) {
      byField += std::string(byField.empty() ? " (" : ", ") +
                 pointerFieldName(static_cast<PointerField>(f)) + " " + std::to_string(n);
    }
  }
  log.line(countLine("  pointers outside the file set to none", cleared,
                     byField.empty() ? "" : byField + ")"));
  log.line(countLine("  spouses recorded without a spouse pointer", c.spousesMissing));
  log.line(countLine("  first marriage pointers set to the record", c.firstMarriagesSet));
  const int repairs =
      counts.collapse.recordCount == 0 ? 0 : counts.collapse.recordCount - c.written;
  log.line(countLine("collapse repairs", repairs));
  log.line(countLine("duplicate persons added", repairs));
  log.line(countLine("records in the new person file",
                     counts.collapse.recordCount == 0 ? c.written : counts.collapse.recordCount));
  if (complete) {
    log.line(countLine(
        "persons not connected to record 1", counts.collapse.unreachedPersons,
        counts.collapse.unreachedPersons == 0 ? "" : " (the collapse check cannot reach them)"));
    log.line(
        "Every person of the old file is in the new one with all its data; "
        "kjdump --verify checks this independently.");
  }
}

}  // namespace kjconv
