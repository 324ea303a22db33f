/*
 * Converts the window layout's enum cases to their stored names and back. Each class hands its own
 * name table to the shared CorvelNamedCases templates and holds no lookup code itself. Reading a
 * name gives an optional, so a caller has to provide for text that yields no case.
 */
#include "CorvelWorkspaceLayoutIdentifiers.h"

#include "CorvelNamedCases.h"

namespace {

// Names stand in the order of the enum's cases (top is 0, bottom is 1), here and in the two tables
// below, so a table and its enum must change together.
constexpr std::array<const char*, 2> kLeftSlots = {"top", "bottom"};
constexpr std::array<const char*, 3> kViewModes = {"editor", "split", "preview"};
constexpr std::array<const char*, 3> kRightSurfaces = {"assistant", "services", "ollama"};

}  // namespace

std::optional<CorvelLeftSlot> CorvelLeftSlot::fromRawValue(const QString& raw)
{
    return CorvelNamedCases::caseFromRawValue<CorvelLeftSlot>(kLeftSlots, raw);
}

QString CorvelLeftSlot::rawValue() const
{
    return CorvelNamedCases::rawValue(kLeftSlots, m_value);
}

std::optional<CorvelEditorViewMode> CorvelEditorViewMode::fromRawValue(const QString& raw)
{
    return CorvelNamedCases::caseFromRawValue<CorvelEditorViewMode>(kViewModes, raw);
}

QList<CorvelEditorViewMode> CorvelEditorViewMode::allCases()
{
    return CorvelNamedCases::allCases<CorvelEditorViewMode>(kViewModes);
}

QString CorvelEditorViewMode::rawValue() const
{
    return CorvelNamedCases::rawValue(kViewModes, m_value);
}

std::optional<CorvelRightColumnSurface> CorvelRightColumnSurface::fromRawValue(const QString& raw)
{
    return CorvelNamedCases::caseFromRawValue<CorvelRightColumnSurface>(kRightSurfaces, raw);
}

QList<CorvelRightColumnSurface> CorvelRightColumnSurface::allCases()
{
    return CorvelNamedCases::allCases<CorvelRightColumnSurface>(kRightSurfaces);
}

QString CorvelRightColumnSurface::rawValue() const
{
    return CorvelNamedCases::rawValue(kRightSurfaces, m_value);
}
