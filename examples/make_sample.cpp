// make_sample [BASE]: writes the sample database as BASE.DA1 and BASE.DA4, by default the
// committed files examples/ASHCROFT.DA1 and examples/ASHCROFT.DA4 of the source tree.
#include <cstdio>
#include <exception>
#include <string>

#include "examples/sample_database.h"

int main(int argc, char** argv) {
  const std::string base =
      argc > 1 ? argv[1] : std::string(KJCONV_SOURCE_DIR "/examples/") + kjconv::kSampleName;
  try {
    kjconv::sampleDatabase().writeFiles(base);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample: %s\n", e.what());
    return 1;
  }
  std::printf("wrote %s.DA1 and %s.DA4\n", base.c_str(), base.c_str());
  return 0;
}
