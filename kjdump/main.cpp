// kjdump: shows what is inside the files of a family-tree database (NAME.DA1, NAME.DA4 and
// the converted NAME.kjq) and checks the structure of a converted file.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "console/files/disk_file_system.h"
#include "console/screen/standard_streams.h"
#include "console/system/command_line.h"
#include "console/system/platform_error.h"
#include "kjdump/command.h"

int main(int argc, char** argv) {
  using namespace kjconv;
  prepareStandardStreams();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments = commandLineArguments(argc, argv);
  DiskFileSystem fileSystem;
  std::string error;
  try {
    return runKjdump(arguments, fileSystem, std::cout, std::cerr);
  } catch (const PlatformError& e) {
    error = e.what();
  } catch (const std::bad_alloc&) {
    error = "Out of memory";
  }
  std::cout.flush();
  std::cerr << "kjdump: " << error << '\n';
  return kDumpUsage;
}
