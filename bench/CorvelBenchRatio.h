#pragma once

// What every benchmark here ends with: the mean real time of each side, kept
// while Google Benchmark reports, for the ratio printed at the end.
#include "CorvelBenchRow.h"

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class CorvelBenchRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                m_realMilliseconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
    }

    // The mean real time of the benchmark whose name begins with `prefix`
    // (names carry suffixes such as "/real_time"); none when it did not run.
    std::optional<double> milliseconds(const std::string& prefix) const
    {
        for (const auto& [name, value] : m_realMilliseconds) {
            if (name.rfind(prefix, 0) == 0) {
                return value;
            }
        }
        return std::nullopt;
    }

private:
    std::map<std::string, double> m_realMilliseconds;
};
