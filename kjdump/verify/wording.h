// How the verification's report words what it finds: records by their new and old numbers and
// the person's name, field values by their kind, the old file's problems, the collapse repairs
// and the summary lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/records/record_fields.h"
#include "kjdump/verify/collapse_check.h"
#include "kjdump/verify/expected_records.h"
#include "kjdump/verify/name_items.h"
#include "kjdump/verify/new_file.h"
#include "kjdump/verify/old_file.h"
#include "kjdump/verify/text_format.h"

namespace kjconv::verify {

// Why an old file that holds no person records, or too many, gives nothing to compare.
std::string refusalText(const OldFile& old);

// The label the collapse report gives a link kind.
std::string_view linkLabel(LinkKind kind);

class Naming {
 public:
  Naming(const OldFile& old, const NameTexts& names, const ExpectedFile& expected,
         const NewFile& found)
      : old_(old), names_(names), expected_(expected), found_(found) {}

  std::string oldName(int oldRecord) const;
  // "old record 20 (new record 4, Henry Charles Ashcroft)"; "header" for 0.
  std::string oldPlace(int oldRecord) const;
  // "new record 4 (old record 20, Henry Charles Ashcroft)", or a duplicate with its person.
  std::string newPlace(int record) const;
  // A record number with the person it names in the new file.
  std::string pointerText(int16_t pointer) const;

  std::string valueText(FieldKind kind, int16_t value) const;
  std::string valueText(FieldKind kind, uint8_t value) const;
  std::string valueText(FieldKind, uint32_t value) const { return formatted("%u", value); }
  template <size_t N>
  std::string valueText(FieldKind, const std::array<uint8_t, N>& bytes) const {
    std::string text;
    for (const uint8_t byte : bytes) {
      text += formatted(text.empty() ? "%02X" : " %02X", byte);
    }
    return text;
  }
  std::string valueText(FieldKind, const std::array<int16_t, 3>& words) const {
    return formatted("%d %d %d", words[0], words[1], words[2]);
  }

  // A problem the conversion repairs in an old record, as it follows that record's place.
  std::string noteText(const ConversionNote& note) const;
  // "collapse #1 between 4 and 10 (Parent to Child link)"
  std::string collapseText(const CollapseRepair& repair, int number) const;
  // What the collapse check does after its repairs: finds no collapse, or ends the run.
  std::string collapseEnd() const;

 private:
  const OldFile& old_;
  const NameTexts& names_;
  const ExpectedFile& expected_;
  const NewFile& found_;
};

}  // namespace kjconv::verify
