#include "CorvelProcessMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <unistd.h>

#include <cstdlib>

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

void touchHeapAhead(std::size_t bytes, const std::function<bool()>& enough)
{
    auto* block = static_cast<volatile char*>(std::malloc(bytes));
    if (!block)
        return;
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0, pages = 0; at < bytes; at += page, ++pages) {
        if (pages % 16 == 0 && enough())
            break;
        block[at] = 0;
    }
    std::free(const_cast<char*>(block));
}

}  // namespace CorvelProcessMemory
