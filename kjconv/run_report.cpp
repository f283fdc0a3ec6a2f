#include "kjconv/run_report.h"

namespace kjconv {

std::string incompleteLine(const RunReport& report, const std::string& why) {
  return "the conversion is incomplete: " + why + ". The old files are unchanged, " +
         report.resultName + " was not touched, and the records written so far are in " +
         report.partialRecords.value_or("no file") + ".";
}

}  // namespace kjconv
