/*
 * Turns a coverage request into target and filter arguments, packs them with the report's path
 * into one JSON argument for an embedded Python program, and reads back the report that program
 * leaves on disk. The functions keep no state between calls. The report path given to
 * driverArgument has to end in the name from reportFileName, because readReport looks for exactly
 * that name in the folder.
 */
#include "CorvelHelperCoverageRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>

namespace CorvelHelperCoverageRun {

QString omitOption()
{
    return QStringLiteral("--omit=*/.venv/*,*/venv/*,*/.env/*,*/env/*,*/.corvel-packages/*,*/.corvel-run/*,"
                          "*/site-packages/*,*/dist-packages/*,*/build/*,*/dist/*");
}

StepsOrProblem steps(const QString& projectPath, bool usePytest, const std::optional<QString>& currentFilePath)
{
    Steps steps;
    if (currentFilePath) {
        const QString project = QDir::cleanPath(projectPath);
        const QString file = QDir::cleanPath(project + QLatin1Char('/') + *currentFilePath);
        // Cleaning folds ".." before the prefix test: in /p/app, "../x.py" becomes /p/x.py and is
        // refused. The slash added after the project keeps "../app2/x.py" from passing, since
        // /p/app2 also begins with /p/app.
        if (currentFilePath->isEmpty() || QDir::isAbsolutePath(*currentFilePath) ||
            !file.startsWith(project + QLatin1Char('/'))) {
            return {std::nullopt, QStringLiteral("The current file must be a path inside the project folder.")};
        }
        if (!usePytest) {
            steps.include = {QStringLiteral("--include=") + file};
            steps.target = {file};
        }
    }
    if (usePytest) {
        // The project's tests measure the whole project: the open file
        // (checked above all the same) filters nothing.
        steps.target = {QStringLiteral("-m"), QStringLiteral("pytest")};
    } else if (!currentFilePath) {
        return {std::nullopt, QStringLiteral("Open a Python file or install pytest before running coverage.")};
    }
    return {steps, QString()};
}

// Run 2 with report 0 exits with 2; a step killed by a signal has a negative status, which becomes
// 1. A failed JSON step changes no status and only removes the report file.
QString driverProgram()
{
    // The report step's status wins when it failed, else the run step's.
    return QStringLiteral(R"(import json, os, subprocess, sys
request = json.loads(sys.argv[1])
def coverage(arguments, **options):
    sys.stdout.flush()
    sys.stderr.flush()
    return subprocess.call([sys.executable, "-m", "coverage"] + arguments, **options)
omit = request["omit"]
run = coverage(["run", "--branch", "--source=.", omit] + request["target"])
report = coverage(["report", "-m", omit] + request["include"])
with open(request["reportPath"], "wb") as report_file:
    written = coverage(["json", "-q", "-o", "-", omit] + request["include"], stdout=report_file)
if written != 0:
    os.remove(request["reportPath"])
status = report if report != 0 else run
sys.exit(status if 0 <= status < 256 else 1)
)");
}

QString driverArgument(const Steps& steps, const QString& reportPath)
{
    const QJsonObject request{{QStringLiteral("omit"), omitOption()},
                              {QStringLiteral("target"), QJsonArray::fromStringList(steps.target)},
                              {QStringLiteral("include"), QJsonArray::fromStringList(steps.include)},
                              {QStringLiteral("reportPath"), reportPath}};
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

QString reportFileName()
{
    return QStringLiteral("coverage.json");
}

std::optional<QString> makeReportFolder()
{
    // The byte array is both template and result: mkdtemp replaces the six X in place, so it needs
    // a writable buffer.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/corvel-helper-coverage-XXXXXX"));
    // mkdtemp makes it 0700: the report names the project's files.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return QFile::decodeName(pattern);
}

std::optional<QString> readReport(const QString& folder)
{
    QFile file(folder + QLatin1Char('/') + reportFileName());
    // The driver deletes the file when its JSON step failed, so a file that does not open means
    // there is no report.
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

}  // namespace CorvelHelperCoverageRun
