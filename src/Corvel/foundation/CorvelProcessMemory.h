#pragma once

#include <cstddef>
#include <functional>

// How the process's allocator treats large blocks. Call once, first thing
// in main, before any thread starts.
namespace CorvelProcessMemory {

// Opening a document moves its text through several buffers of about a
// megabyte (the file, its JSON record, the page call and the web engine's
// copies of it). By default each such block is mapped fresh from the system
// and given back when freed, so every open pays a page fault per 4 KB of
// every buffer again. Keeps blocks up to 32 MB in the heap and up to 64 MB
// of freed heap for reuse instead.
void keepFreedBlocksForReuse();

// Writes to up to `bytes` of fresh heap, a page at a time, until `enough`
// says so (asked every 16 pages), and frees it again: kept by the rule
// above, those pages are the next blocks this thread takes, whose first
// writes then fault no page in. For a thread that is waiting anyway.
void touchHeapAhead(std::size_t bytes, const std::function<bool()>& enough);

}  // namespace CorvelProcessMemory
