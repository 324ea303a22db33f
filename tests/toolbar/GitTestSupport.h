#pragma once

// Git states of the tests of the Git menus: branches as the helper lists
// them, the helper's version, and a repository whose helper can do
// everything.
#include "CorvelControllerTestAccess.h"
#include "CorvelNativeWorkspaceModel.h"
#include "WorkspaceTestSupport.h"

#include <QDir>

namespace GitTest {

using GitBranch = CorvelExternalHelperClient::GitBranch;

inline GitBranch branch(const QString& name, bool current = false, bool remote = false)
{
    GitBranch result;
    result.fullName = (remote ? QStringLiteral("refs/remotes/") : QStringLiteral("refs/heads/")) + name;
    result.name = name;
    result.isCurrent = current;
    result.isRemote = remote;
    return result;
}

inline void setHelper(CorvelNativeWorkspaceModel& model, bool available, const std::optional<QString>& version)
{
    model.updateHelper([&](CorvelWorkspaceHelperState& helper) {
        helper.helperAvailable = available;
        helper.helperVersion = version;
    });
}

// A repository with a ready helper: the whole menu.
inline std::unique_ptr<CorvelNativeWorkspaceModel> repositoryModel(WorkspaceFixture& fixture)
{
    QDir().mkpath(fixture.path(QStringLiteral(".git")));
    auto model = fixture.makeModel();
    setHelper(*model, true, QStringLiteral("0.5.0"));
    updateGit(*model, [](CorvelWorkspaceVersionControlState& git) { git.gitBranch = QStringLiteral("main"); });
    return model;
}

}  // namespace GitTest
