#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A coverage measurement in a project's environment: one child of the
// project's interpreter runs coverage.py's run, report and JSON steps one
// after another, so that Stop of its request ends all of them at once. The
// JSON report goes to a private folder of its own and comes back in the
// reply's "coverageJSON".
namespace CorvelHelperCoverageRun {

// The one omit option of every coverage step.
QString omitOption();

// The steps' targets: "-m pytest" for the project's tests, else the file.
struct Steps {
    QStringList target;   // after "coverage run --source=. <omit>"
    QStringList include;  // after "coverage report|json … <omit>"
};
// The steps for a project; `currentFilePath` is relative to it and must stay
// inside it. A sentence for the user when the request cannot run.
struct StepsOrProblem {
    std::optional<Steps> steps;
    QString problem;
};
StepsOrProblem steps(const QString& projectPath, bool usePytest, const std::optional<QString>& currentFilePath);

// The driver's "-c" program and its one argument (the steps and the report's path).
QString driverProgram();
QString driverArgument(const Steps& steps, const QString& reportPath);

// The name of the report file inside the run's private folder.
QString reportFileName();
// A new private (0700) folder for a run's report; none when it cannot be made.
std::optional<QString> makeReportFolder();
// The report a run left, or none (the JSON step failed or never ran).
std::optional<QString> readReport(const QString& folder);

}  // namespace CorvelHelperCoverageRun
