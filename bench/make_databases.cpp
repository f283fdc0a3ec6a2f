// Writes the databases that `make bench-compare` times into a folder, with the list of them in
// the folder's file "databases": one line per database, its name, a tab and what it is.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "testing/synthetic_database.h"

namespace kjconv {
namespace {

// The name serves both as the path given to writeFiles and as the first field of a list line.
// compare_runs cuts that line at its first tab, so a name must hold no tab or line break.
struct BenchDatabase {
  const char* name;
  const char* what;
  SyntheticOptions options;
};

// Where deleted persons are set they are one in 200, rounded down: 32751 / 200 gives 163 and 30000
// / 200 gives 150. CHILDREN asks for 8002 persons, the couple and their 8000 children.
const BenchDatabase kDatabases[] = {
    {"LARGEST",
     "32 751 persons, few collapses",
     {.persons = 32751, .collapses = 10, .deleted = 163, .seed = 2024}},
    {"REPAIRS1000",
     "30 000 persons, about 1 000 collapse repairs",
     {.persons = 30000, .collapses = 1000, .deleted = 150, .seed = 2024}},
    {"REPAIRS180",
     "30 000 persons, about 180 collapse repairs",
     {.persons = 30000, .collapses = 180, .deleted = 150, .seed = 2024}},
    {"CHILDREN",
     "one couple with 8 000 children",
     {.shape = SyntheticShape::OneFamily, .persons = 8002, .seed = 2024}},
    {"LINE",
     "a line of 32 751 persons, each the only child of the next",
     {.shape = SyntheticShape::Line, .persons = 32751, .seed = 2024}},
};

void writeDatabases(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The folder has to exist before this opens. Truncating drops the lines of an earlier run, so no
  // database is listed twice.
  std::ofstream list(folder / "databases", std::ios::trunc);
  for (const BenchDatabase& database : kDatabases) {
    const SyntheticDatabase synthetic = syntheticDatabase(database.options);
    synthetic.database.writeFiles((folder / database.name).string());
    list << database.name << '\t' << database.what << '\n';
    std::cout << database.name << ": " << database.what << " (" << synthetic.cousinMarriages
              << " cousin marriages)\n";
  }
  // A stream that failed to open or to write stays failed, so this one check after the loop covers
  // every line.
  if (!list.flush()) {
    throw std::runtime_error("cannot write the list of databases");
  }
}

}  // namespace
}  // namespace kjconv

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_bench_databases FOLDER\n";
    return 2;
  }
  try {
    kjconv::writeDatabases(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "make_bench_databases: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
