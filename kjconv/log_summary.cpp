#include "kjconv/log_summary.h"

#include <string>

#include "repairs/repair_kinds.h"

namespace kjconv {

namespace {

// A summary line: the label, padded, and the count.
std::string countLine(std::string_view label, long count, std::string_view more = "") {
  std::string line = "  " + std::string(label) + ":";
  line.resize(std::max<size_t>(line.size() + 1, 52), ' ');
  return line + std::to_string(count) + std::string(more);
}

// " (father 1, next sibling 1)", or "" when none of the kind was counted.
std::string countsByField(const RepairTally& tally, RepairKind kind) {
  std::string byField;
  for (size_t f = 0; f < kRepairFields; ++f) {
    const auto field = static_cast<RepairField>(f);
    if (const int n = tally.count(kind, field); n != 0) {
      byField += (byField.empty() ? " (" : ", ") + std::string(fieldWords(field)) + " " +
                 std::to_string(n);
    }
  }
  return byField.empty() ? "" : byField + ")";
}

// A line for each kind of repair in the order of the table; kinds of one group are indented
// under a line with the group's total.
void writeRepairCounts(ConversionLog& log, const RepairTally& tally) {
  std::string_view group;
  for (const RepairKindRow& row : repairKindRows()) {
    if (!row.group.empty() && row.group != group) {
      int total = 0;
      for (const RepairKindRow& member : repairKindRows()) {
        total += member.group == row.group ? tally.count(member.kind) : 0;
      }
      log.line(countLine(row.group, total));
    }
    group = row.group;
    const std::string label = (group.empty() ? "" : "  ") + std::string(row.counted);
    const std::string more = row.byField ? countsByField(tally, row.kind) : "";
    log.line(countLine(label, tally.count(row.kind), more + std::string(row.countNote)));
  }
}

}  // namespace

void writeSummary(ConversionLog& log, const RunCounts& counts, bool complete) {
  const RepairTally& tally = log.repairs();
  const int16_t written = counts.conversion.written;
  log.line("");
  log.line("Summary");
  // A conversion stopped part way has reported no records written, only its repairs so far.
  const int persons = written == 0 ? 0 : written - tally.count(RepairKind::BlankRecord);
  log.line(countLine("person records converted", persons));
  writeRepairCounts(log, tally);
  log.line(countLine("records in the new person file",
                     counts.collapse.recordCount == 0 ? written : counts.collapse.recordCount));
  if (!complete) {
    return;
  }
  const int unreached = counts.collapse.unreachedRecords;
  log.line(countLine("records the collapse check did not reach", unreached,
                     unreached == 0 ? "" : " (a collapse among them is not looked for)"));
  log.line(counts.withoutNames
               ? "The name file was missing or empty: every person record of the old file is in "
                 "the new one, but without names, and the alphabetical order was built without "
                 "them."
               : "Every person of the old file is in the new one with all its data; kjdump "
                 "--verify checks this independently.");
}

}  // namespace kjconv
