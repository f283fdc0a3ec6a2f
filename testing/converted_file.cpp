/*
 * Makes new person files in memory: one function drives a whole conversion through a scripted
 * console, the other joins the encoded records directly.
 */
#include "testing/converted_file.h"

#include <stdexcept>

#include "kjconv/conversion_run.h"
#include "testing/fixed_clock.h"
#include "testing/virtual_console.h"

namespace kjconv {

MemoryFileSystem::Bytes convertDatabase(const OldDatabase& database) {
  MemoryFileSystem files;
  database.install(files, "db");
  VirtualConsole console;
  console.type("db");
  console.type("Y");
  FixedClock clock;
  // Both the exit code and the file are checked, and the transcript in the error shows how far the
  // run came.
  if (conversionRun(console, files, clock) != kExitCompleted || !files.exists("db.kjq")) {
    throw std::runtime_error("the conversion did not complete:\n" + console.transcript());
  }
  return files.contents("db.kjq");
}

MemoryFileSystem::Bytes newPersonFile(const std::vector<NewPersonRecord>& records) {
  MemoryFileSystem::Bytes bytes;
  for (const NewPersonRecord& record : records) {
    const NewRecordBytes encoded = encodeNewPersonRecord(record);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  return bytes;
}

}  // namespace kjconv
