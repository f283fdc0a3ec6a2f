// Memory regions on Windows: committed pages from VirtualAlloc, which start as zeros. Large pages
// need a privilege that an ordinary user does not hold, so the advice is not taken.
#include <windows.h>

#include "console/system/memory_region.h"

namespace kjconv {

uint8_t* MemoryRegion::mapZeros(size_t size) {
  return static_cast<uint8_t*>(
      ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void MemoryRegion::unmap(uint8_t* mapping, size_t) {
  ::VirtualFree(mapping, 0, MEM_RELEASE);
}

void MemoryRegion::adviseHugePages(uint8_t*, size_t) {}

}  // namespace kjconv
