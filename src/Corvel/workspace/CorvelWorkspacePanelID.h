#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "CorvelResultsSurface.h"
#include "CorvelToolWindowID.h"

// The panels a user can show, hide or detach. The first six are sidebar
// panels (shown in the left column through their tool window); the other
// ten are result panels (shown in the results dock through their surface).
// The raw values are stored (hidden panels, detached-window names).
class CorvelWorkspacePanelID {
public:
    enum class Value : quint8 {
        project, search, commit, learn, structure, bookmarks,
        execution, tests, coverage, profiler, terminal, problems, packages, services, ollama, gitLog
    };
    using enum Value;

    constexpr CorvelWorkspacePanelID(Value value) : m_value(value) {}  // NOLINT: a case is a value
    // The panel that shows `surface`: Execution for run, debug and console.
    explicit CorvelWorkspacePanelID(CorvelResultsSurface surface);
    constexpr Value value() const { return m_value; }

    static std::optional<CorvelWorkspacePanelID> fromRawValue(const QString& raw);
    // The first panel whose tool window is `toolWindow`; none for the tool
    // windows without a panel.
    static std::optional<CorvelWorkspacePanelID> fromToolWindowID(CorvelToolWindowID toolWindow);
    static QList<CorvelWorkspacePanelID> allCases();

    QString rawValue() const;
    // Sidebar panels only.
    std::optional<CorvelToolWindowID> toolWindowID() const;
    // Result panels only; Execution gives run.
    std::optional<CorvelResultsSurface> resultsSurface() const;
    bool hostsSurface(CorvelResultsSurface surface) const;
    QString title() const;
    // The symbol for a panel, "square" when there is none.
    static QString systemImage(std::optional<CorvelWorkspacePanelID> panel);

    auto operator<=>(const CorvelWorkspacePanelID&) const = default;

private:
    Value m_value;
};

inline size_t qHash(CorvelWorkspacePanelID panel, size_t seed = 0)
{
    return ::qHash(static_cast<uint>(panel.value()), seed);
}
