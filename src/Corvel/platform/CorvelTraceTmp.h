#pragma once
#include <cstdio>
#include <ctime>
#include <vector>
#include <utility>
inline std::vector<std::pair<const char*, long long>>& corvelTraceLog() { static std::vector<std::pair<const char*, long long>> log; return log; }
inline void corvelTrace(const char* what) {
    timespec t; clock_gettime(CLOCK_MONOTONIC, &t);
    corvelTraceLog().emplace_back(what, (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
}
inline void corvelTraceDump(const char* path) {
    FILE* f = std::fopen(path, "w");
    for (auto& [w, t] : corvelTraceLog()) std::fprintf(f, "%lld C %s\n", t, w);
    std::fclose(f);
}
