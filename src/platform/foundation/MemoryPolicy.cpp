#include "platform/foundation/MemoryPolicy.h"

#include <malloc.h>

namespace vortana {

void keepLargeAllocations() {
  // Serve every size from the heap rather than a private mapping, and never
  // give the top of the heap back: a render frees and reallocates the same
  // few picture-sized blocks.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

}  // namespace vortana
