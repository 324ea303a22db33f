#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <optional>

#include "CorvelProjectEntity.h"
#include "CorvelProjectTask.h"

class CorvelNativeWorkspaceModel;

// The one error the intents answer with.
class CorvelAppIntentError {
public:
    enum class Case { actionUnavailable, projectUnavailable, appUnavailable, workspaceUnavailable, noPythonFile,
                      invalidFileName, failed };

    static CorvelAppIntentError actionUnavailable(QString message) { return {Case::actionUnavailable, std::move(message)}; }
    // A step that failed with its own error (a file that could not be made,
    // a run that could not run): its description unchanged.
    static CorvelAppIntentError failed(QString description) { return {Case::failed, std::move(description)}; }
    CorvelAppIntentError(Case kind) : m_case(kind) {}  // NOLINT: a case is a value

    Case kind() const { return m_case; }
    QString localizedDescription() const;

private:
    CorvelAppIntentError(Case kind, QString message) : m_case(kind), m_message(std::move(message)) {}
    Case m_case;
    QString m_message;
};

// The six actions offered to the desktop's command line (`corvel --intent`),
// each answered with a short dialog text. They run in the running instance
// on the main thread; what opens a project window is the application's.
namespace CorvelAppIntents {

template <typename T>
using Result = tl::expected<T, CorvelAppIntentError>;

struct Hooks {
    // Opens (or raises) a project folder's window.
    std::function<void(const QUrl& folder)> openProject;
    // Brings the application forward.
    std::function<void()> activate;
    // Starts a project task; false when this window cannot run one.
    std::function<bool(CorvelNativeWorkspaceModel& workspace, CorvelProjectTask task)> runProjectTask;
    // Starts pytest with the arguments; false when this window cannot run tests.
    std::function<bool(CorvelNativeWorkspaceModel& workspace, const QStringList& arguments)> runTests;
};
Hooks& hooks();

inline const QString openProjectTitle = QStringLiteral("Open Python Project");
inline const QString openLastProjectTitle = QStringLiteral("Open Last Python Project");
inline const QString createPythonFileTitle = QStringLiteral("Create Python File");
inline const QString runCurrentFileTitle = QStringLiteral("Run Current Python File");
inline const QString runTestsTitle = QStringLiteral("Run Python Project Tests");
inline const QString analyzeProjectTitle = QStringLiteral("Analyze Python Project");
const QStringList& titles();

// Polls every 100 ms, 50 times at most, for the project's window.
constexpr int kPollMilliseconds = 100;
constexpr int kPollAttempts = 50;

QCoro::Task<Result<CorvelNativeWorkspaceModel*>> openProjectWorkspace(CorvelProjectEntity entity);

QCoro::Task<Result<QString>> openProject(CorvelProjectEntity target);
QCoro::Task<Result<QString>> openLastProject();
QCoro::Task<Result<QString>> createPythonFile(CorvelProjectEntity project, QString fileName);
QCoro::Task<Result<QString>> runCurrentFile(CorvelProjectEntity project);
QCoro::Task<Result<QString>> runTests(CorvelProjectEntity project);
QCoro::Task<Result<QString>> analyzeProject(CorvelProjectEntity project);

// The file name the create intent uses: trimmed, ".py" added unless it ends
// so in any letter case; none for an empty name or one with "/" or ":".
std::optional<QString> pythonFileName(const QString& fileName);
// The entity a command line names: its identifier, else its exact name,
// else the one name containing the text.
std::optional<CorvelProjectEntity> resolveProject(const QString& idOrName);

// A request of `corvel --intent` ({"intent", "project", "fileName"}) or
// `corvel --list-projects` ({"listProjects": true}), answered with
// {"dialog"} or {"error"} (or {"projects": [{"id", "name"}]}).
QCoro::Task<QJsonObject> answer(QJsonObject request);

}  // namespace CorvelAppIntents
