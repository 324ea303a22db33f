// The model's side of tests, coverage and the small neighbouring actions:
// what the surfaces ask of the published results; the runs themselves are
// the tests subsystem's.
#include "CorvelHelperSetupController.h"
#include "CorvelNativeWorkspaceModel.h"

#include "CorvelTestStates.h"

QStringList CorvelNativeWorkspaceModel::projectTestArguments()
{
    return {QStringLiteral("-vv"), QStringLiteral("--tb=short"), QStringLiteral("--durations=0")};
}

void CorvelNativeWorkspaceModel::runProjectTests()
{
    runTests(projectTestArguments(), {});
}

bool CorvelNativeWorkspaceModel::hasFailedTests() const
{
    return std::any_of(m_testing.testResults.cbegin(), m_testing.testResults.cend(),
                       [](const CorvelTestCaseResult& result) { return CorvelTestStates::isFailed(result.status); });
}

void CorvelNativeWorkspaceModel::rerunFailedTests()
{
    QSet<QString> failed;
    for (const CorvelTestCaseResult& result : std::as_const(m_testing.testResults)) {
        if (CorvelTestStates::isFailed(result.status)) {
            failed.insert(result.id);
        }
    }
    if (failed.isEmpty()) {
        return;
    }
    runTests(QStringList{QStringLiteral("--last-failed")} + projectTestArguments(), failed);
}

void CorvelNativeWorkspaceModel::setShowCoverageInEditor(bool show)
{
    updateTesting([show](CorvelWorkspaceTestingState& testing) { testing.showCoverageInEditor = show; });
}

void CorvelNativeWorkspaceModel::presentCloneRepository()
{
    // Cloning needs Corvel Helper: its set-up first.
    if (!m_helper.helperAvailable) {
        helperSetup().present();
    } else {
        updateProject([](CorvelWorkspaceProjectState& project) { project.cloneRepositoryPresented = true; });
    }
}

void CorvelNativeWorkspaceModel::editRunConfigurations()
{
    presentProjectSettings(CorvelProjectSettingsSection::run);
}
