/*
 * Gives each surface of the results dock its stored name, title and symbol name. A case's numeric
 * value is the index into three parallel tables, so the order of every table must follow the enum
 * in the header. Parsing, listing and raw names go through the CorvelNamedCases templates with the
 * raw-value table, while titles and symbols are indexed directly.
 */
#include "CorvelResultsSurface.h"

#include "CorvelNamedCases.h"

#include <algorithm>

namespace {

// Must equal the number of enum cases: a table with too many entries does not compile, but one
// with too few does and ends in null pointers.
constexpr std::size_t kCount = 12;

constexpr std::array<const char*, kCount> kRawValues = {
    "run", "debug", "tests", "coverage", "profiler", "terminal", "console", "problems", "packages", "services",
    "ollama", "gitLog"};

constexpr std::array<const char*, kCount> kTitles = {
    "Run", "Debug", "Tests", "Coverage", "Profiler", "Terminal", "Python Console", "Diagnostics", "Packages",
    "Services", "Ollama", "Git Log"};

constexpr std::array<const char*, kCount> kSymbols = {
    "play", "ant", "checkmark.diamond", "shield.lefthalf.filled", "gauge.with.dots.needle.67percent",
    "apple.terminal", "chevron.left.forwardslash.chevron.right", "exclamationmark.circle", "shippingbox",
    "switch.2", "cpu", "arrow.triangle.branch"};

// The one list that both the execution test and the Execution panel use.
constexpr std::array<CorvelResultsSurface::Value, 3> kExecutionSurfaces = {
    CorvelResultsSurface::run, CorvelResultsSurface::debug, CorvelResultsSurface::console};

}  // namespace

std::optional<CorvelResultsSurface> CorvelResultsSurface::fromRawValue(const QString& raw)
{
    return CorvelNamedCases::caseFromRawValue<CorvelResultsSurface>(kRawValues, raw);
}

QList<CorvelResultsSurface> CorvelResultsSurface::allCases()
{
    return CorvelNamedCases::allCases<CorvelResultsSurface>(kRawValues);
}

QString CorvelResultsSurface::rawValue() const
{
    return CorvelNamedCases::rawValue(kRawValues, m_value);
}

QString CorvelResultsSurface::title() const
{
    // The title may differ from the raw name: problems has the value 7, which gives "Diagnostics".
    return QString::fromUtf8(kTitles[static_cast<std::size_t>(m_value)]);
}

QString CorvelResultsSurface::systemImage() const
{
    return QString::fromUtf8(kSymbols[static_cast<std::size_t>(m_value)]);
}

bool CorvelResultsSurface::isExecutionSurface() const
{
    return std::find(kExecutionSurfaces.begin(), kExecutionSurfaces.end(), m_value) != kExecutionSurfaces.end();
}
