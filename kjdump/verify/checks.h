// The checks of a new person file against what the old files give it: its length, every
// record field by field, the duplicates against the collapse repairs, the family relations of
// the old file, and the ranks. Each difference and each problem of the old file goes into the
// result, worded for the report.
#pragma once

#include "kjdump/verify/expected_records.h"
#include "kjdump/verify/name_items.h"
#include "kjdump/verify/new_file.h"
#include "kjdump/verify/old_file.h"
#include "kjdump/verify/verify.h"

namespace kjconv::verify {

// For an old file that holds person records.
void reconcile(const OldFile& old, const NameTexts& names, const ExpectedFile& expected,
               const NewFile& found, VerifyResult& result);

}  // namespace kjconv::verify
