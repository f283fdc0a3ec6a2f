// A run state just after the record conversion of an old database, held in memory: the three
// files open, the deleted marks and link tables filled, nextRecordNumber one past the last
// converted record. The console keeps everything printed; phaseTranscript() is what was
// printed after the conversion, so a test of a later phase sees only that phase's lines.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "collapse/collapse_phase.h"
#include "kjconv/run_state.h"
#include "newdb/new_person_record.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"
#include "testing/virtual_console.h"

namespace kjconv {

class ConvertedRun {
 public:
  explicit ConvertedRun(const OldDatabase& database);
  ConvertedRun(const ConvertedRun&) = delete;
  ConvertedRun& operator=(const ConvertedRun&) = delete;

  RunState& state() { return run_; }

  // The lines printed since the conversion ended, joined by "\n".
  std::string phaseTranscript() const;

  // Every record of the new person file; element k is record k, element 0 a blank record.
  std::vector<NewPersonRecord> records();

 private:
  VirtualConsole console_;
  MemoryFileSystem files_;
  FixedClock clock_;
  RunState run_;
  std::unique_ptr<File> newPersonFile_;
  size_t phaseStart_ = 0;
};

// Sets up a collapse pass over the records now in the file as the pass loop does: the repair
// flag cleared, fresh marks with only record 1 marked, walk marks of the same size.
void preparePass(CollapsePhase& phase);

// The seven family-link fields of a new record, written as one value so that tests can state
// them in a line.
struct LinkFields {
  int16_t father = 0;
  int16_t spouse = 0;
  int16_t firstMarriage = 0;
  int16_t otherMarriage = 0;
  int16_t sibling = 0;
  int16_t firstChild = 0;
  int16_t duplicateLink = 0;

  bool operator==(const LinkFields&) const = default;
};

LinkFields linkFields(const NewPersonRecord& record);
// The record with its link fields replaced by `links`; every other field kept.
NewPersonRecord withLinks(NewPersonRecord record, const LinkFields& links);

void PrintTo(const LinkFields& links, std::ostream* out);
void PrintTo(const NewPersonRecord& record, std::ostream* out);

}  // namespace kjconv
