#pragma once

// Helpers of the toolbar tests: menu rows as short texts, a row found by
// its title, the hooks recorded.
#include "CorvelMenuRows.h"
#include "CorvelWorkspaceToolbarHooks.h"

#include <QStringList>

namespace ToolbarTest {

// One row as "Title", with " [symbol]" when it has one and " (off)" when
// disabled; a separator is "—", a submenu "Title >", a section "# Title".
inline QString text(const CorvelMenuRow& row)
{
    switch (row.kind) {
    case CorvelMenuRow::Kind::separator:
        return QStringLiteral("—");
    case CorvelMenuRow::Kind::submenu:
        return row.title + QStringLiteral(" >");
    case CorvelMenuRow::Kind::section:
        return QStringLiteral("# ") + row.title;
    case CorvelMenuRow::Kind::action:
        break;
    }
    QString result = row.title;
    if (!row.symbol.isEmpty()) {
        result += QStringLiteral(" [") + row.symbol + u']';
    }
    if (!row.enabled) {
        result += QStringLiteral(" (off)");
    }
    return result;
}

// The rows as shown (tidied), a section's rows after its heading.
inline QStringList texts(const QList<CorvelMenuRow>& rows)
{
    QStringList result;
    for (const CorvelMenuRow& row : CorvelMenuRows::tidied(rows)) {
        result.append(text(row));
        if (row.kind == CorvelMenuRow::Kind::section) {
            result.append(texts(row.rows));
        }
    }
    return result;
}

// The first row titled `title`, in submenus and sections too.
inline const CorvelMenuRow* find(const QList<CorvelMenuRow>& rows, const QString& title)
{
    for (const CorvelMenuRow& row : rows) {
        if (row.kind != CorvelMenuRow::Kind::separator && row.title == title) {
            return &row;
        }
        if (const CorvelMenuRow* inner = find(row.rows, title)) {
            return inner;
        }
    }
    return nullptr;
}

// Chooses the row titled `title`; fails the test when there is none.
inline bool choose(const QList<CorvelMenuRow>& rows, const QString& title)
{
    const CorvelMenuRow* row = find(rows, title);
    if (!row || !row->action) {
        return false;
    }
    row->action();
    return true;
}

// Every symbol the rows name, submenus included.
inline QStringList symbols(const QList<CorvelMenuRow>& rows)
{
    QStringList result;
    for (const CorvelMenuRow& row : rows) {
        if (!row.symbol.isEmpty()) {
            result.append(row.symbol);
        }
        result.append(symbols(row.rows));
    }
    return result;
}

// The hooks installed for one test, recording what reaches them.
struct RecordingHooks {
    QList<CorvelGitOperationRequest> gitRequests;
    QList<QUrl> openedProjects;
    QStringList revealed;
    QList<QUrl> consoleRuns;
    int openPanels = 0;
    int launchers = 0;
    int preferences = 0;
    int debugStarts = 0;
    QList<CorvelRecentProject> recent;

    RecordingHooks()
    {
        CorvelWorkspaceToolbarHooks& hooks = CorvelWorkspaceToolbarHooks::installed();
        hooks = {};
        hooks.runGitOperation = [this](CorvelNativeWorkspaceModel&, const CorvelGitOperationRequest& request) {
            gitRequests.append(request);
        };
        hooks.openProject = [this](const QUrl& folder) { openedProjects.append(folder); };
        hooks.revealInFileManager = [this](const QString& path) { revealed.append(path); };
        hooks.runInPythonConsole = [this](CorvelNativeWorkspaceModel&, const CorvelConfiguredExecution& execution) {
            consoleRuns.append(execution.targetURL);
        };
        hooks.showOpenProjectPanel = [this] { ++openPanels; };
        hooks.showLauncher = [this] { ++launchers; };
        hooks.showPreferences = [this] { ++preferences; };
        hooks.startDebugging = [this](CorvelNativeWorkspaceModel&) { ++debugStarts; };
        hooks.recentProjects = [this] { return recent; };
    }
    ~RecordingHooks() { CorvelWorkspaceToolbarHooks::installed() = {}; }
    RecordingHooks(const RecordingHooks&) = delete;
    RecordingHooks& operator=(const RecordingHooks&) = delete;
};

}  // namespace ToolbarTest
