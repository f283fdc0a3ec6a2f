/*
 * Runs the check from reading to result: what the new file must hold is worked out from the old
 * person file alone, then compared with what was found.
 */
#include "kjdump/verify/verify.h"

#include "kjdump/verify/checks.h"
#include "kjdump/verify/expected_records.h"
#include "kjdump/verify/name_items.h"
#include "kjdump/verify/new_file.h"
#include "kjdump/verify/old_file.h"
#include "kjdump/verify/wording.h"

namespace kjconv {

VerifyResult verifyConversion(File& oldPersonFile, File& nameTextFile, File& newPersonFile) {
  VerifyResult result;
  const verify::OldFile old = verify::readOldFile(oldPersonFile);
  result.lastRecord = static_cast<int>(old.lastRecord);
  // Without person records nothing can be expected, so one finding on the whole file ends the
  // check before the other two files are read.
  if (!old.holdsPersons()) {
    result.differences.push_back({VerifyKind::Records, 0, 0, verify::refusalText(old)});
    // holds() looks only at the list, so the count is raised separately.
    ++result.count(VerifyKind::Records).differing;
    return result;
  }
  const verify::NameTexts names = verify::readNameTexts(nameTextFile);
  const verify::NewFile found = verify::readNewFile(newPersonFile);
  const verify::ExpectedFile expected = verify::expectedFile(old);
  result.converted = expected.converted;
  verify::reconcile(old, names, expected, found, result);
  return result;
}

}  // namespace kjconv
