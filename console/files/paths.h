// Paths split into the folder they lie in and their last component, at the separators of the
// platform's file names. Every split of a path goes through here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kjconv {

// The platform part: where the last component of `path` begins, just after its last separator;
// 0 for a bare name.
size_t lastComponentStart(std::string_view path);

// The platform part: the separator that follows a folder's name in the path of an entry in it.
char folderSeparator();

// The folder part of a path, with its final separator; "" for a bare name.
inline std::string directoryOf(std::string_view path) {
  return std::string(path.substr(0, lastComponentStart(path)));
}

// The folder part of a path as a user names the folder: without its final separator ("gen"),
// unless that separator is the folder's root ("/", "c:\" on Windows); a drive's "c:", its
// current folder, stays as it is. "" for a bare name.
inline std::string folderNameOf(std::string_view path) {
  std::string folder = directoryOf(path);
  if (folder.size() < 2 || folder.back() == ':') {
    return folder;
  }
  const std::string_view rest = std::string_view(folder).substr(0, folder.size() - 1);
  if (lastComponentStart(rest) != rest.size()) {
    folder.pop_back();
  }
  return folder;
}

// The last component of a path: the name of the entry it denotes in its folder.
inline std::string lastComponentOf(std::string_view path) {
  return std::string(path.substr(lastComponentStart(path)));
}

}  // namespace kjconv
