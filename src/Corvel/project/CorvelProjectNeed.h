#pragma once

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>

// The first thing a project still lacks before a run, a test, coverage or
// profile run, a debug or console session, or an analysis can start.
class CorvelProjectNeed {
public:
    // The action needs Corvel Helper; `feature` names the action.
    struct Helper {
        QString feature;
        bool operator==(const Helper&) const = default;
    };
    // The project's declared dependencies (possibly unnamed) are missing.
    struct Dependencies {
        QStringList names;
        bool operator==(const Dependencies&) const = default;
    };
    // A tool must be installed in the active project environment.
    struct Tool {
        QString package;
        QString displayName;
        bool operator==(const Tool&) const = default;
    };
    // The project environment is not ready.
    struct Environment {
        bool operator==(const Environment&) const = default;
    };

    enum class Case { helper, dependencies, tool, environment };

    CorvelProjectNeed(Helper need) : m_value(std::move(need)) {}              // NOLINT: a case is a value
    CorvelProjectNeed(Dependencies need) : m_value(std::move(need)) {}        // NOLINT
    CorvelProjectNeed(Tool need) : m_value(std::move(need)) {}                // NOLINT
    CorvelProjectNeed(Environment need) : m_value(need) {}                    // NOLINT

    Case kind() const { return static_cast<Case>(m_value.index()); }
    template <typename T>
    const T* as() const { return std::get_if<T>(&m_value); }

    QString title() const;
    QString message() const;
    // The recovery card's symbol for the case.
    QString systemImage() const;

    bool operator==(const CorvelProjectNeed&) const = default;

private:
    std::variant<Helper, Dependencies, Tool, Environment> m_value;
};

// What resolves a need where it is shown (the recovery card's two buttons),
// and whether the project environment is being prepared, which the primary
// button waits on. `watch` calls its function on every change of that state
// until the connection it gives is broken. Any of them may be empty.
struct CorvelProjectNeedActions {
    std::function<void()> primary;
    std::function<void()> secondary;
    std::function<bool()> preparing;
    std::function<QMetaObject::Connection(std::function<void()>)> watch;
};
