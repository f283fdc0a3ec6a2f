// Writes the fuzzers' starting inputs: write_seeds CONVERSION_DIR NAME_ITEM_DIR.
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/seeds.h"

namespace {

// Stops at the first input that fails, leaving the files already written in place. The directory
// must exist, since opening a stream does not create it.
bool writeAll(const std::string& directory, const std::vector<kjconv::NamedInput>& inputs) {
  for (const auto& [name, bytes] : inputs) {
    // Binary mode keeps newline bytes in the input from being translated on some platforms.
    std::ofstream out(directory + "/seed_" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open also sets the stream's fail state, so this covers it too.
    if (!out) {
      std::fprintf(stderr, "write_seeds: cannot write %s/seed_%s\n", directory.c_str(),
                   name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_seeds CONVERSION_DIR NAME_ITEM_DIR\n");
    return 2;
  }
  // If the first directory fails, the second is not attempted.
  return writeAll(argv[1], kjconv::conversionSeeds()) && writeAll(argv[2], kjconv::nameItemSeeds())
             ? 0
             : 1;
}
