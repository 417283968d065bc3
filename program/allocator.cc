/*
 * Asks tcmalloc to give its free memory back to the system; without KORVANE_TCMALLOC it does
 * nothing.
 */
#include "program/allocator.h"

#include <gperftools/malloc_extension.h>

namespace korvane {

void ReleaseFreeMemory() {
#ifdef KORVANE_TCMALLOC
  MallocExtension::instance()->ReleaseFreeMemory();
#endif
}

}  // namespace korvane
