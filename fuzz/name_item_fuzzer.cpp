// libFuzzer entry for the name-item reader; the properties are those of checkNameItems.
#include <cstdio>
#include <cstdlib>

#include "fuzz/name_item_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = kjconv::checkNameItems({data, size});
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
