#pragma once

#include <cstddef>
#include <cstdint>

// One fuzz target as the replay program calls it: the target's
// LLVMFuzzerTestOneInput under a name of its own.
struct CorvelFuzzEntry {
    const char* name;
    int (*testOneInput)(const std::uint8_t* data, std::size_t size);
};

// The table the build writes, one entry per target.
extern const CorvelFuzzEntry kCorvelFuzzEntries[];
extern const std::size_t kCorvelFuzzEntryCount;
