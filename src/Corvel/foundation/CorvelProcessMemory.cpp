#include "CorvelProcessMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace CorvelProcessMemory {

void keepFreedBlocksForReuse()
{
#if defined(__GLIBC__)
    // The ceiling glibc's own adaptive threshold stops at, fixed from the
    // start; the heap is trimmed only past twice that, as glibc's adaptive
    // rule would.
    constexpr int kLargestHeapBlock = 32 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, 2 * kLargestHeapBlock);
#endif
}

}  // namespace CorvelProcessMemory
