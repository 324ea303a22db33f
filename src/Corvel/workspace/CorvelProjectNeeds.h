#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "CorvelExecutionSubject.h"
#include "CorvelProjectNeed.h"

class CorvelPackagesController;
class CorvelProjectStore;
struct CorvelProjectSnapshot;

// What the project of one window lacks before a run, a project task, the
// tests, coverage or the profiler, and what resolves it: the recovery
// cards' and the runs' one answer. It keeps no state of its own; it reads
// the window's. A child of the workspace model; main thread only.
class CorvelProjectNeeds : public QObject {
    Q_OBJECT
public:
    // What the needs read of their window and ask it to do.
    struct Window {
        std::function<QUrl()> projectURL;
        std::function<CorvelProjectStore&()> projectStore;
        std::function<CorvelPackagesController&()> packages;
        std::function<bool()> helperAvailable;
        // The snapshot of the helper's status and environment the checks use.
        std::function<const std::optional<CorvelProjectSnapshot>&()> snapshot;
        std::function<int()> projectTestFileCount;
        // What resolves a need.
        std::function<void()> presentHelperSetup;
        // The helper's status is asked for again.
        std::function<void()> recheckHelper;
        std::function<void()> installDependencies;
        std::function<void(const QString& package, const QString& displayName)> installTool;
        std::function<void()> prepareEnvironment;
        std::function<void()> presentProjectSettings;
        std::function<void()> showPackages;
    };

    explicit CorvelProjectNeeds(Window window, QObject* parent = nullptr);

    // The first thing the project lacks for `subject`; `output` turns a
    // tool's failure text into a need.
    std::optional<CorvelProjectNeed> projectNeed(const CorvelExecutionSubject& subject,
                                                 const std::optional<QString>& output = std::nullopt) const;
    // The project's .venv has its interpreter (a link counts even when its
    // target is gone).
    bool hasProjectVenvInterpreter() const;
    // What resolves `need`, for the recovery card: the primary action (set
    // up the helper, install, prepare the environment or open the
    // interpreter settings of a custom one), the secondary (check the helper
    // again, open Packages, open the project settings), and the environment
    // preparation the primary button waits on. Each holds these needs
    // weakly; once they are gone they do nothing.
    CorvelProjectNeedActions actions(const CorvelProjectNeed& need);

private:
    std::optional<CorvelProjectNeed> outputProjectNeed(const QString& output, const CorvelExecutionSubject& subject) const;
    std::optional<CorvelProjectNeed> refinedProjectNeed(const CorvelProjectNeed& need,
                                                        const CorvelExecutionSubject& subject) const;
    std::optional<CorvelProjectNeed> toolNeed(const CorvelExecutionSubject& subject,
                                              const CorvelProjectSnapshot& snapshot) const;
    bool needsHelper(const CorvelExecutionSubject& subject) const;
    void resolve(const CorvelProjectNeed& need);
    void resolveOtherwise(const CorvelProjectNeed& need);

    Window m_window;
};
