#include "console/files/files.h"

#include <algorithm>

#include "console/system/platform_error.h"

namespace kjconv {

void readRecord(File& file, int number, std::span<uint8_t> record) {
  const int64_t offset = static_cast<int64_t>(number - 1) * static_cast<int64_t>(record.size());
  const size_t got = file.read(offset, record);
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

void requireValidName(const std::string& name) {
  if (name.find('\0') != std::string::npos || lastComponentOf(name).empty()) {
    throw PlatformError("Bad file name", name);
  }
}

}  // namespace

std::optional<std::string> FileSystem::findFile(const std::string& name) {
  requireValidName(name);
  // The exact name is tried first: a folder that may be entered but not listed still gives
  // access to a file whose name is typed as it is. A file system that itself ignores the case of
  // letters finds the name in another case: the entry then goes by the name its folder holds.
  if (entryExists(name)) {
    const std::string directory = directoryOf(name);
    const std::string component = lastComponentOf(name);
    std::optional<std::string> own;
    for (const FolderEntry& entry : entriesIfReadable(directory)) {
      if (entry.name == component) {
        return name;
      }
      if (!own && equalIgnoringCase(entry.name, component)) {
        own = directory + entry.name;
      }
    }
    return own.value_or(name);
  }
  const std::vector<std::string> matches = matchingEntries(name);
  if (matches.empty()) {
    return std::nullopt;
  }
  return matches.front();
}

std::vector<FolderEntry> FileSystem::entriesIfReadable(const std::string& directory) {
  try {
    return listFolder(directory);
  } catch (const PlatformError&) {
    return {};
  }
}

std::vector<std::string> FileSystem::matchingEntries(const std::string& name) {
  requireValidName(name);
  const std::string directory = directoryOf(name);
  const std::string component = lastComponentOf(name);
  std::vector<std::string> matches;
  try {
    for (const FolderEntry& entry : listFolder(directory)) {
      if (equalIgnoringCase(entry.name, component)) {
        matches.push_back(directory + entry.name);
      }
    }
  } catch (const PlatformError& e) {
    throw PlatformError(e.error(), name, e.failure());
  }
  std::sort(matches.begin(), matches.end());
  return matches;
}

}  // namespace kjconv
