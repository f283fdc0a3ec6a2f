// Memory regions on POSIX systems: anonymous mappings, with transparent huge pages where the
// system has them.
#include <sys/mman.h>

#include "console/system/memory_region.h"

namespace kjconv {

uint8_t* MemoryRegion::mapZeros(size_t size) {
  void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapping == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapping);
}

void MemoryRegion::unmap(uint8_t* mapping, size_t size) {
  ::munmap(mapping, size);
}

void MemoryRegion::adviseHugePages([[maybe_unused]] uint8_t* start, [[maybe_unused]] size_t size) {
#ifdef MADV_HUGEPAGE
  ::madvise(start, size, MADV_HUGEPAGE);
#endif
}

}  // namespace kjconv
