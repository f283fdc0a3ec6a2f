/*
 * Turns the repair tally and the counts of the run's phases into text, as aligned lines for the
 * log or as three lines returned to the caller. Both forms go through the table of repair kinds
 * and share one calculation of the person records, so their figures agree. The log form reads the
 * tally from the log itself, so the repairs must be counted there before the summary is written.
 */
#include "kjconv/log_summary.h"

#include <string>

#include "repairs/repair_kinds.h"

namespace kjconv {

namespace {

// A summary line: the label, padded, and the count.
std::string countLine(std::string_view label, long count, std::string_view more = "") {
  std::string line = "  " + std::string(label) + ":";
  // Counts start at column 52, counted from 0: "person records converted" makes 27 characters here
  // and gets 25 spaces. A longer label still gets one space before its count.
  line.resize(std::max<size_t>(line.size() + 1, 52), ' ');
  return line + std::to_string(count) + std::string(more);
}

// " (father 1, next sibling 1)", or "" when none of the kind was counted.
std::string countsByField(const RepairTally& tally, RepairKind kind) {
  std::string byField;
  for (size_t f = 0; f < kRepairFields; ++f) {
    const auto field = static_cast<RepairField>(f);
    // Fields with a zero count are skipped, so the first one counted opens the bracket, and an
    // empty text means there is none to close.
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
    // The total is written when the group changes, so rows of one group must stand together in the
    // table; a group split in two would get its total line twice.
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

// The person records converted: the new records written, less the blank ones. A conversion
// stopped part way has reported no records written, only its repairs so far.
int personRecords(const RepairTally& tally, const RunCounts& counts) {
  const int16_t written = counts.conversion.written;
  // With 10 records written and 2 of them blank the result is 8. Without the test for zero, a
  // stopped run with 2 blank records counted would show -2.
  return written == 0 ? 0 : written - tally.count(RepairKind::BlankRecord);
}

}  // namespace

std::vector<std::string> shortSummary(const RepairTally& tally, const RunCounts& counts) {
  int repairs = 0;
  for (const RepairKindRow& row : repairKindRows()) {
    // These two kinds are left out of the sum because the text gives each its own figure.
    if (row.kind != RepairKind::BlankRecord && row.kind != RepairKind::Collapse) {
      repairs += tally.count(row.kind);
    }
  }
  const int blank = tally.count(RepairKind::BlankRecord);
  const int collapses = tally.count(RepairKind::Collapse);
  const std::string blankRecords =
      blank == 0   ? ""
      : blank == 1 ? " (and 1 blank record for a deleted person)"
                   : " (and " + std::to_string(blank) + " blank records for deleted persons)";
  return {
      "person records converted: " + std::to_string(personRecords(tally, counts)) + blankRecords,
      "repairs of pointers and of the deleted chain: " + std::to_string(repairs),
      "collapse repairs: " + std::to_string(collapses) +
          (collapses == 0 ? "" : ", each adding one duplicate record") +
          "; records in the new person file: " + std::to_string(counts.collapse.recordCount),
  };
}

void writeSummary(ConversionLog& log, const RunCounts& counts, bool complete) {
  const RepairTally& tally = log.repairs();
  const int16_t written = counts.conversion.written;
  log.line("");
  log.line("Summary");
  log.line(countLine("person records converted", personRecords(tally, counts)));
  writeRepairCounts(log, tally);
  // A record count of zero from the collapse check falls back to the number the conversion wrote.
  log.line(countLine("records in the new person file",
                     counts.collapse.recordCount == 0 ? written : counts.collapse.recordCount));
  // The lines below speak of a finished result, so a run that did not complete ends its summary
  // here.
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
