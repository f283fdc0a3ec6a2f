// Paths on Windows: "\" and "/" both separate components, and a drive's "X:" ends the folder part
// of a path that goes on in that drive's current folder ("c:smith"). A folder is followed by "\".
#include "console/files/paths.h"

namespace kjconv {

size_t lastComponentStart(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) {
    return separator + 1;
  }
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive ? 2 : 0;
}

char folderSeparator() {
  return '\\';
}

}  // namespace kjconv
