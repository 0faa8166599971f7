#include "platform/HeapReuse.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorvane::platform {

void keepFreedHeapForReuse() {
#if defined(__GLIBC__)
    // 1 GiB: above any frame's working set, so the heap top is never trimmed and large
    // blocks come from the heap instead of fresh mappings.
    constexpr int limit = 1 << 30;
    mallopt(M_TRIM_THRESHOLD, limit);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace quorvane::platform
