// Every kind of repair in one table: the lines the screen shows when the repair is made, the
// lines the conversion log adds under them, and how the log's summary counts it. Adding a kind
// of repair means adding a row.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/console.h"
#include "repairs/repair_event.h"

namespace kjconv {

struct RepairKindRow {
  RepairKind kind;
  // Prints the lines the screen shows for the repair.
  void (*screen)(Console& console, const RepairEvent& event);
  // Adds the lines the conversion log shows under them.
  void (*details)(const RepairEvent& event, std::vector<std::string>& lines);
  // The screen lines end with an empty line, which the log's lines come before.
  bool endsWithEmptyLine;
  // The summary: what the count of this kind is called, the group whose total it adds to (""
  // for none), words after the count, and whether the count is broken down by field.
  std::string_view counted;
  std::string_view group;
  std::string_view countNote;
  bool byField;
};

// The rows in the order of RepairKind, which is the order of the summary.
std::span<const RepairKindRow> repairKindRows();
const RepairKindRow& repairKindRow(RepairKind kind);

// Prints the screen lines of the repair and hands it to `sink`, which may be null.
void reportRepair(Console& console, RepairSink* sink, const RepairEvent& event);

// The lines the conversion log shows under the repair's screen lines.
std::vector<std::string> detailLines(const RepairEvent& event);

// A field as the summary names it: plain words ("father").
std::string_view fieldWords(RepairField field);

// The repairs of a run counted by kind and field.
class RepairTally {
 public:
  void add(const RepairEvent& event) {
    ++counts_[static_cast<size_t>(event.kind)][static_cast<size_t>(event.field)];
  }
  int count(RepairKind kind) const;
  int count(RepairKind kind, RepairField field) const {
    return counts_[static_cast<size_t>(kind)][static_cast<size_t>(field)];
  }

 private:
  std::array<std::array<int, kRepairFields>, kRepairKinds> counts_{};
};

}  // namespace kjconv
