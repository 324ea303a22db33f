#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

#include "CorvelWorkspaceSubsystems.h"

class CorvelNativeWorkspaceModel;

// The packages subsystem's part of a workspace window: the picture of the
// project's Python environment (whether the helper answers, which
// interpreter, the installed packages and their newer versions, the status
// line) and the three set-up actions (the project .venv with the editor
// tools, the declared dependencies, one missing tool). Both work through
// the process-wide helper client and publish into the model's slices.
// Main thread only; every task holds the model weakly and stops without
// effect once it is gone.
namespace CorvelWorkspacePackageEnvironment {

// Installs the factories of both seams for every workspace model made
// from now on.
void install();

// What views other than Packages show of the environment picture: the
// status line and whether a set-up is preparing the environment.
struct Picture {
    QString status;
    bool preparing = false;
};
Picture picture(const CorvelNativeWorkspaceModel& model);
// Calls `changed` (in `receiver`'s context, for as long as it lives) after
// every change of the window's packages state, the picture's among them.
QMetaObject::Connection watch(const CorvelNativeWorkspaceModel& model, const QObject* receiver,
                              std::function<void()> changed);

}  // namespace CorvelWorkspacePackageEnvironment

// The environment picture, and the Docker refresh of the services browser
// (the window's cloud controller's `beginDockerRefresh()`).
class CorvelWorkspacePackageServices final : public CorvelWorkspaceServices {
public:
    explicit CorvelWorkspacePackageServices(CorvelNativeWorkspaceModel& model);
    void connectDocker() override;
    QCoro::Task<> refreshProjectEnvironment() override;

private:
    QPointer<CorvelNativeWorkspaceModel> m_model;
};

class CorvelWorkspaceProjectEnvironmentSetup final : public CorvelWorkspaceEnvironmentSetup {
public:
    explicit CorvelWorkspaceProjectEnvironmentSetup(CorvelNativeWorkspaceModel& model);
    void prepareProjectEnvironment() override;
    void installProjectDependencies() override;
    void installProjectTool(const QString& package, const QString& displayName) override;

    // The message of a dependency installation that left `missing`
    // uninstalled (one name: "is", several: "are").
    static QString missingDependenciesMessage(const QStringList& missing, bool customPython);
    static inline const QString unverifiedDependenciesMessage =
        QStringLiteral("Project setup finished, but Corvel could not verify the declared dependencies.");

private:
    static QCoro::Task<> prepare(QPointer<CorvelNativeWorkspaceModel> model);
    static QCoro::Task<> installDependencies(QPointer<CorvelNativeWorkspaceModel> model);
    static QCoro::Task<> installTool(QPointer<CorvelNativeWorkspaceModel> model, QString package, QString displayName);

    QPointer<CorvelNativeWorkspaceModel> m_model;
};
