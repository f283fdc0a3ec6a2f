// The inputs of the collapse phase, held in memory: an old database converted into the records
// of a new person file, with its link tables filled. The console keeps everything printed;
// phaseTranscript() is what was printed after the conversion, so a test of a later phase sees
// only that phase's lines, and repairs() the repairs the phase reported.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "collapse/collapse_passes.h"
#include "collapse/collapse_phase.h"
#include "newdb/held_records.h"
#include "newdb/link_tables.h"
#include "newdb/new_person_record.h"
#include "olddb/name_text_file.h"
#include "olddb/old_person_file.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"
#include "testing/recorded_repairs.h"
#include "testing/virtual_console.h"

namespace kjconv {

class ConvertedRun {
 public:
  using Bytes = std::vector<uint8_t>;

  explicit ConvertedRun(const OldDatabase& database);
  // The old files as bytes, converted as the run converts them: the deleted persons are those
  // on the deleted chain that the header starts. No name file reads every name as empty. The
  // person file holds 17 to 32767 records.
  ConvertedRun(const Bytes& personFile, const std::optional<Bytes>& nameFile);
  ConvertedRun(const ConvertedRun&) = delete;
  ConvertedRun& operator=(const ConvertedRun&) = delete;

  CollapseInputs collapseInputs() { return {*records_, names_, console_, &repairs_}; }
  const std::vector<RepairEvent>& repairs() const { return repairs_.events; }
  LinkTables& links() { return links_; }
  HeldRecords& heldRecords() { return *records_; }

  // The lines printed since the conversion ended, joined by "\n".
  std::string phaseTranscript() const;

  // Every record of the new person file; element k is record k, element 0 a blank record.
  std::vector<NewPersonRecord> records();

 private:
  void convert(int16_t lastRecord);

  VirtualConsole console_;
  RecordedRepairs repairs_;
  MemoryFileSystem files_;
  NameTextFile names_;
  std::unique_ptr<File> oldPersonFile_;
  std::vector<int16_t> deletedMark_;
  LinkTables links_;
  std::optional<HeldRecords> records_;
  size_t phaseStart_ = 0;
};

// Sets up a collapse pass over the records now in the file as a pass that starts afresh: the
// repair flag cleared, fresh marks with only record 1 marked, walk marks of the same size.
void preparePass(CollapsePhase& phase);

// The collapse phase as plainly defined, the reference for runCollapsePasses: every pass
// starts again from record 1 with fresh marks, and every sibling scan at the first child.
CollapseResult runPlainCollapsePasses(const CollapseInputs& inputs,
                                      int nestingLimit = kDefaultNestingLimit);

// Whether the two sets of tables hold the same entries.
bool sameLinks(const LinkTables& a, const LinkTables& b);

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
