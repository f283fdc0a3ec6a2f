/*
 * Lays fixed-length records over a byte-addressed File and finds the existing file that a name
 * denotes. findFile splits the name at its last slash, gets the directory's entries from the
 * derived class and compares only the last component with them.
 */
#include "console/files.h"

#include <algorithm>

#include "console/platform_error.h"

namespace kjconv {

void readRecord(File& file, int number, std::span<uint8_t> record) {
  // Widened before the multiplication, so that a large offset does not overflow int. Record 3 of
  // 109 bytes starts at 218.
  const int64_t offset = static_cast<int64_t>(number - 1) * static_cast<int64_t>(record.size());
  const size_t got = file.read(offset, record);
  // Clears what a short read left untouched, or the caller's old bytes would pass for file data.
  std::fill(record.begin() + static_cast<std::ptrdiff_t>(got), record.end(), uint8_t{0});
}

void writeRecord(File& file, int number, std::span<const uint8_t> record) {
  file.write(static_cast<int64_t>(number - 1) * static_cast<int64_t>(record.size()), record);
}

namespace {

char lowerLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerLetter(x) == lowerLetter(y);
         });
}

}  // namespace

std::optional<std::string> FileSystem::findFile(const std::string& name) {
  if (name.find('\0') != std::string::npos) {
    throw PlatformError("Bad file name", name);
  }
  const size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string component = slash == std::string::npos ? name : name.substr(slash + 1);
  if (component.empty()) {
    throw PlatformError("Bad file name", name);
  }
  std::vector<std::string> entries = listDirectory(directory, name);
  // Listing order is arbitrary; sorting makes SMITH.DA1 win over Smith.da1 every time.
  std::sort(entries.begin(), entries.end());
  if (std::find(entries.begin(), entries.end(), component) != entries.end()) {
    return name;
  }
  for (const std::string& entry : entries) {
    if (equalIgnoringCase(entry, component)) {
      return directory + entry;
    }
  }
  return std::nullopt;
}

}  // namespace kjconv
