// libFuzzer entry for a whole conversion; the properties are those of checkConversion.
#include <cstdio>
#include <cstdlib>

#include "fuzz/conversion_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = kjconv::checkConversion({data, size});
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
