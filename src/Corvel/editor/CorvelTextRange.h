#pragma once

#include <QtGlobal>

#include <algorithm>

// A span of text in UTF-16 code units, as the editor counts every position:
// a location and a length, never negative once clamped.
struct CorvelTextRange {
    int location = 0;
    int length = 0;

    constexpr int end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }
    // Whether `other` lies inside this range (both ends included).
    constexpr bool contains(const CorvelTextRange& other) const
    {
        return location <= other.location && other.end() <= end();
    }
    // Whether the two share at least one position.
    constexpr bool intersects(const CorvelTextRange& other) const
    {
        return location < other.end() && other.location < end();
    }
    // Clamped into a text of `textLength` units.
    constexpr CorvelTextRange clamped(int textLength) const
    {
        const int loc = std::min(std::max(location, 0), textLength);
        return {loc, std::min(textLength - loc, std::max(length, 0))};
    }
    static constexpr CorvelTextRange fromBounds(int start, int stop) { return {start, stop - start}; }

    bool operator==(const CorvelTextRange&) const = default;
};
