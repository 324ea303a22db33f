/*
 * Prints how long after a common origin each launch step comes, and passes that origin through the
 * environment to the next program executed.
 */
#include "CorvelLaunchTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <time.h>

namespace CorvelLaunchTrace {
namespace {

constexpr const char* kOriginVariable = "CORVEL_LAUNCH_TRACE_ORIGIN";

long long nowNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

struct State {
    bool enabled = false;
    long long origin = 0;
    long long previous = 0;

    State()
    {
        const char* value = std::getenv("CORVEL_LAUNCH_TRACE");
        // Unset, empty and exactly "0" leave tracing off; any other text turns it on.
        enabled = value && *value && std::strcmp(value, "0") != 0;
        if (!enabled)
            return;
        const char* origin = std::getenv(kOriginVariable);
        // An origin from another process can be compared with this one's clock because
        // CLOCK_MONOTONIC is shared by the processes of a running system.
        this->origin = origin && *origin ? std::atoll(origin) : nowNanoseconds();
        previous = this->origin;
    }
};

State& state()
{
    static State held;
    return held;
}

}  // namespace

bool enabled()
{
    return state().enabled;
}

void step(const char* name)
{
    State& traced = state();
    if (!traced.enabled)
        return;
    const long long now = nowNanoseconds();
    // Nanoseconds over 1e6 are milliseconds: an origin of 1,000,000,000 and a now of 1,412,300,000
    // print 412.3.
    std::fprintf(stderr, "[launch] %9.1f ms  (+%7.1f)  %s\n", double(now - traced.origin) / 1e6,
                 double(now - traced.previous) / 1e6, name);
    std::fflush(stderr);
    traced.previous = now;
}

void markOrigin()
{
    State& traced = state();
    if (!traced.enabled)
        return;
    ::setenv(kOriginVariable, std::to_string(traced.origin).c_str(), 1);
}

}  // namespace CorvelLaunchTrace
