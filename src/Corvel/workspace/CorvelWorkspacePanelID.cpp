/*
 * Maps the window's panels to their stored names and to the tool window or results surface each
 * one shows. One table, indexed by the enum value, answers the forward questions, and a scan of
 * the same table answers the reverse ones. Execution stands apart: it serves several surfaces but
 * its row can name only one, so the methods that deal with surfaces and titles treat it
 * separately.
 */
#include "CorvelWorkspacePanelID.h"

#include "CorvelNamedCases.h"

namespace {

constexpr std::size_t kCount = 16;

// Same order as the enum's cases, as is `kRows`. A std::array accepts too few entries without an
// error and leaves the rest null, so a new panel needs its entry in both tables as well as a new
// `kCount`.
constexpr std::array<const char*, kCount> kRawValues = {
    "project", "search", "commit", "learn", "structure", "bookmarks", "execution", "tests", "coverage",
    "profiler", "terminal", "problems", "packages", "services", "ollama", "gitLog"};

using Panel = CorvelWorkspacePanelID;
using Tool = CorvelToolWindowID;
using Surface = CorvelResultsSurface;

// Titles and symbols are not kept here: a sidebar panel takes those of its
// tool window, a result panel those of its surface (Execution excepted).
struct PanelRow {
    // Exactly one of the two is set in each row; title() and systemImage() rely on it.
    std::optional<Tool::Value> toolWindow;
    std::optional<Surface::Value> surface;
};

constexpr std::array<PanelRow, kCount> kRows = {{
    {Tool::project, std::nullopt},
    {Tool::search, std::nullopt},
    {Tool::commit, std::nullopt},
    {Tool::learn, std::nullopt},
    {Tool::structure, std::nullopt},
    {Tool::bookmarks, std::nullopt},
    {std::nullopt, Surface::run},
    {std::nullopt, Surface::tests},
    {std::nullopt, Surface::coverage},
    {std::nullopt, Surface::profiler},
    {std::nullopt, Surface::terminal},
    {std::nullopt, Surface::problems},
    {std::nullopt, Surface::packages},
    {std::nullopt, Surface::services},
    {std::nullopt, Surface::ollama},
    {std::nullopt, Surface::gitLog},
}};

const PanelRow& rowOf(Panel::Value value)
{
    // The case's number is the index: terminal is 10 and gives the eleventh row.
    return kRows[static_cast<std::size_t>(value)];
}

}  // namespace

CorvelWorkspacePanelID::CorvelWorkspacePanelID(CorvelResultsSurface surface) : m_value(execution)
{
    if (surface.isExecutionSurface()) {
        return;
    }
    // Sidebar rows have an empty surface, which equals no value, so they are passed over; problems
    // is found at 11. A surface without a row leaves the panel at Execution.
    for (std::size_t i = 0; i < kCount; ++i) {
        if (kRows[i].surface == surface.value()) {
            m_value = static_cast<Value>(i);
            return;
        }
    }
}

std::optional<CorvelWorkspacePanelID> CorvelWorkspacePanelID::fromRawValue(const QString& raw)
{
    return CorvelNamedCases::caseFromRawValue<CorvelWorkspacePanelID>(kRawValues, raw);
}

std::optional<CorvelWorkspacePanelID> CorvelWorkspacePanelID::fromToolWindowID(CorvelToolWindowID toolWindow)
{
    for (std::size_t i = 0; i < kCount; ++i) {
        // Result rows hold no tool window and cannot match, so a tool window without a panel runs
        // through to the empty result.
        if (kRows[i].toolWindow == toolWindow.value()) {
            return CorvelWorkspacePanelID(static_cast<Value>(i));
        }
    }
    return std::nullopt;
}

QList<CorvelWorkspacePanelID> CorvelWorkspacePanelID::allCases()
{
    return CorvelNamedCases::allCases<CorvelWorkspacePanelID>(kRawValues);
}

QString CorvelWorkspacePanelID::rawValue() const
{
    return CorvelNamedCases::rawValue(kRawValues, m_value);
}

std::optional<CorvelToolWindowID> CorvelWorkspacePanelID::toolWindowID() const
{
    const auto tool = rowOf(m_value).toolWindow;
    return tool ? std::optional<CorvelToolWindowID>(*tool) : std::nullopt;
}

std::optional<CorvelResultsSurface> CorvelWorkspacePanelID::resultsSurface() const
{
    const auto surface = rowOf(m_value).surface;
    return surface ? std::optional<CorvelResultsSurface>(*surface) : std::nullopt;
}

bool CorvelWorkspacePanelID::hostsSurface(CorvelResultsSurface surface) const
{
    // The row names only run, so comparing with it would turn away the other execution surfaces.
    if (m_value == execution) {
        return surface.isExecutionSurface();
    }
    return rowOf(m_value).surface == surface.value();
}

QString CorvelWorkspacePanelID::title() const
{
    if (const auto tool = toolWindowID()) {
        return tool->title();
    }
    // Tested before the surface's title is used, as the panel would otherwise carry the title of
    // run alone.
    if (m_value == execution) {
        return QStringLiteral("Execution");
    }
    // The optional is set here: a row without a tool window has a surface.
    return resultsSurface()->title();
}

QString CorvelWorkspacePanelID::systemImage(std::optional<CorvelWorkspacePanelID> panel)
{
    if (!panel) {
        return QStringLiteral("square");
    }
    if (const auto tool = panel->toolWindowID()) {
        return tool->systemImage();
    }
    // Same order of tests as in title(), for the same reason.
    if (*panel == execution) {
        return QStringLiteral("play");
    }
    return panel->resultsSurface()->systemImage();
}
