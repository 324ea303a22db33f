#pragma once

// The line each figure of a benchmark ends with, beside its own report, for
// scripts/bench to gather into one table: tab-separated after "row", with
// the work, the anchor, both sides' figures, the ratio, the goal and whether
// it was met. Tabs and line breaks inside a field become spaces.
#include <cstdio>
#include <string>

namespace CorvelBench {

inline std::string rowField(std::string text)
{
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// "12.3 ms", "0.812 ms": three significant places for small figures.
inline std::string milliseconds(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, value < 10 ? "%.3f ms" : value < 100 ? "%.2f ms" : "%.1f ms", value);
    return text;
}

inline std::string figure(double value, const char* unit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

inline void row(const std::string& work, const std::string& anchor, const std::string& ours, const std::string& theirs,
                double ratio, const std::string& goal, bool met)
{
    char ratioText[32];
    std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
    std::printf("row\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", rowField(work).c_str(), rowField(anchor).c_str(),
                rowField(ours).c_str(), rowField(theirs).c_str(), ratioText, rowField(goal).c_str(),
                met ? "met" : "missed");
    std::fflush(stdout);
}

// The usual row: two times, the ratio ours / theirs and a goal of at most `goal` times.
inline void timeRow(const std::string& work, const std::string& anchor, double oursMs, double theirsMs, double goal)
{
    const double ratio = theirsMs > 0 ? oursMs / theirsMs : 0;
    char goalText[32];
    std::snprintf(goalText, sizeof goalText, "<= %gx", goal);
    row(work, anchor, milliseconds(oursMs), milliseconds(theirsMs), ratio, goalText, theirsMs > 0 && ratio <= goal);
}

}  // namespace CorvelBench
