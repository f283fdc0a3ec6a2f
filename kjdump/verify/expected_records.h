// What the new person file must hold, worked out from the old person file alone: every old
// person record converted into its new record, then the collapse check and its repairs over
// the converted records, with the duplicates they append.
#pragma once

#include <cstdint>
#include <vector>

#include "kjdump/verify/collapse_check.h"
#include "kjdump/verify/old_file.h"
#include "newdb/new_layout.h"

namespace kjconv::verify {

inline constexpr uint8_t kMale = 'M';
inline constexpr uint8_t kFemale = 'F';

// A problem of one old record that the conversion repairs or carries over as it is.
struct ConversionNote {
  enum class Kind {
    PointerOutside,             // a pointer outside the person records: cleared
    PointerToDeleted,           // a pointer to a deleted person: it names a blank record
    SpouseFlagsWithoutPointer,  // the flags record a spouse, the spouse pointer is 0
    SpousePointerWithoutFlags,  // a spouse pointer, the flags record no spouse: not carried
    OwnMarriageChain,           // married without a marriage chain: the first record of its own
  };
  Kind kind;
  int oldRecord;
  const char* pointer = "";  // the pointer concerned, as the notes name it
  int16_t value = 0;         // its value
  uint8_t flags = 0;         // the record's flags byte
  int wifeRecord = 0;        // the old record of the wife a first child pointer was taken from
};

struct ExpectedFile {
  int converted = 0;  // records 1 to converted are old records 17 to lastRecord
  // By record number, 1 to the record count; element 0 unused. The ranks are left 0: the
  // order is checked on its own.
  std::vector<NewPersonRecord> records;
  // By record number: the converted record each record stands for (itself, or for a
  // duplicate the person it was split from), and for a duplicate the record split into it.
  std::vector<int> personOf;
  std::vector<int> splitFrom;
  // By converted record: its duplicates, in the order of their numbers.
  std::vector<std::vector<int>> duplicatesOf;
  CollapseCheck collapses;  // the repairs, and the stop when a repair cannot be made
  std::vector<ConversionNote> notes;

  int count() const { return static_cast<int>(records.size()) - 1; }
  bool holds(int record) const { return record >= 1 && record <= count(); }
  bool isConverted(int record) const { return record >= 1 && record <= converted; }
  const NewPersonRecord& at(int record) const { return records[static_cast<size_t>(record)]; }
  int personOfRecord(int record) const {
    return holds(record) ? personOf[static_cast<size_t>(record)] : 0;
  }
  // The run ends in the collapse check, before any rank is written.
  bool stops() const { return collapses.stop != CollapseStop::None; }
};

// For an old file that holds person records.
ExpectedFile expectedFile(const OldFile& old);

}  // namespace kjconv::verify
