// Paths on POSIX systems: components are separated by "/", and every other byte is part of a
// name.
#include "console/files/paths.h"

namespace kjconv {

size_t lastComponentStart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

char folderSeparator() {
  return '/';
}

}  // namespace kjconv
