// The state of the collapse phase: the marks of the current pass, the repair's memory of the
// latest collapse, and the guards that stop the run when a repair cannot go on.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "console/screen/console.h"
#include "newdb/held_records.h"
#include "newdb/link_tables.h"
#include "olddb/name_text_file.h"
#include "repairs/link_kind.h"
#include "repairs/repair_event.h"

namespace kjconv {

// Why a repair ended the run, if it did.
enum class CollapseStop {
  None,
  RepeatedCollapse,  // the collapse just repaired came back
  StackExhausted,    // the traversal nested deeper than its bound
  TooManyRepairs,    // the link tables have no room for another duplicate
};

// Above the deepest nesting any database can reach: the traversal nests at most once per
// record of the new person file, and that file never holds more than 32764 records.
inline constexpr int kDefaultNestingLimit = 32767;

// The six link tables, named by the record field each mirrors.
enum class LinkTable : uint8_t {
  FirstMarriage,
  OtherMarriage,
  Sibling,
  Spouse,
  FirstChild,
  Father,
};
inline constexpr size_t kLinkTableCount = 6;

const std::pmr::vector<int16_t>& linkTable(const LinkTables& links, LinkTable table);

// One entry of one link table: the link of `record` that the table mirrors.
struct LinkEntry {
  LinkTable table;
  int16_t record;
};

// Marks the records passed in one walk along link chains, so that a chain that comes back to
// a record it has passed (a damaged file) ends there as if it had met 0.
class WalkMarks {
 public:
  WalkMarks(size_t size, std::pmr::memory_resource* memory) : stamps_(size, 0, memory) {}
  // Makes room for records up to size - 1; the walk under way goes on.
  void grow(size_t size) { stamps_.resize(size, 0); }
  // Starts afresh with room for records up to size - 1, and memory for up to most - 1.
  void reset(size_t size, size_t most);
  void startWalk();
  // False when the record was already passed in this walk, or lies outside the tables.
  bool pass(int16_t record) {
    const auto k = static_cast<size_t>(record);
    if (record <= 0 || k >= stamps_.size() || stamps_[k] == walk_) {
      return false;
    }
    stamps_[k] = walk_;
    return true;
  }

 private:
  std::pmr::vector<uint32_t> stamps_;
  uint32_t walk_ = 0;
};

// What the collapse phase works on: the records of the new person file after the record
// conversion, with the link tables that hold their links, the name text file for the names in
// the report, the console, and where the repairs go beside it (none when null).
struct CollapseInputs {
  HeldRecords& records;
  const NameTextFile& names;
  Console& console;
  RepairSink* repairs = nullptr;
};

// How the traversal first reached a record in the current pass: from which record (0 for
// record 1, where the pass starts) and by which kind of link.
struct Arrival {
  int16_t from = 0;
  LinkKind by = LinkKind::Start;
};

struct CollapsePhase {
  explicit CollapsePhase(const CollapseInputs& inputs, int limit = kDefaultNestingLimit)
      : records(inputs.records),
        links(inputs.records.links),
        names(inputs.names),
        console(inputs.console),
        repairs(inputs.repairs),
        nextRecordNumber(static_cast<int16_t>(inputs.records.count + 1)),
        visitedMarks(links.memory()),
        arrivals(links.memory()),
        walkMarks(0, links.memory()),
        namedAt(links.memory()),
        nestingLimit(limit) {}

  HeldRecords& records;
  LinkTables& links;
  const NameTextFile& names;
  Console& console;
  RepairSink* repairs;
  // The number the next duplicate appended to the new person file gets.
  int16_t nextRecordNumber;

  // 1 for every record the traversal has reached in this pass; indices 1 to nextRecordNumber.
  std::pmr::vector<int16_t> visitedMarks;
  // For every marked record, how it was reached; sized like visitedMarks.
  std::pmr::vector<Arrival> arrivals;
  // The records passed by the walk under way, sized like visitedMarks.
  WalkMarks walkMarks;
  bool collapseRepaired = false;

  struct Collapse {
    int16_t splitRecord = 0;
    int16_t otherRecord = 0;
  };
  Collapse lastCollapse;
  int16_t collapseNumber = 0;

  // Every link entry the repairs of the run have changed since the traversal last went back
  // to before them.
  std::vector<LinkEntry> changedEntries;

  // The records the lines of the repairs have named so far, and by record number where each
  // is among them (0 for none, else its place from 1; made with the first name): the repairs
  // change only links, so a record's names and sex stay as they are for the whole phase.
  std::deque<NamedRecord> namedRecords;
  std::pmr::vector<uint16_t> namedAt;

  // The deepest nesting of the traversal so far in the run, and the bound it must stay within.
  int nestingLimit;
  int deepestNesting = 0;

  // Set when a repair has ended the run: the conversion is incomplete.
  CollapseStop stop = CollapseStop::None;
};

// Marks for a pass that starts afresh over the records now in the file: only record 1 is
// marked, reached at the start.
void startFreshMarks(CollapsePhase& phase);

// Notes in phase.changedEntries each link entry of record `number` that storing `record`
// changes; called before the record's links are stored.
void noteChangedLinks(CollapsePhase& phase, int16_t number, const NewPersonRecord& record);

}  // namespace kjconv
