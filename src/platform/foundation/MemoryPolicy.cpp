#include "platform/foundation/MemoryPolicy.h"

#include <malloc.h>

namespace vortana {

void keepLargeAllocations() {
  // Serve every size from the heap rather than a private mapping (glibc
  // caps the mapping threshold at 32 MB, below a 12-megapixel picture, so
  // mappings are turned off instead), and never give the top of the heap
  // back: a render frees and reallocates the same few picture-sized blocks.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

void giveBackMemory() { malloc_trim(0); }

}  // namespace vortana
