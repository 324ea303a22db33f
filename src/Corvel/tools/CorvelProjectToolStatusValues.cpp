/*
 * Turns one tool status into the texts and the tint of a status row. toolAvailability lists the
 * separate flags as named rows, and the counts, the missing names and the summary are worked out
 * from those rows on each call. Expected names are matched to the rows by their exact text. The
 * presentation built at the end keeps the status beside its texts, because tint() reads it again
 * later.
 */
#include "CorvelProjectToolStatusValues.h"

#include "CorvelProjectTaskValues.h"

namespace CorvelProjectToolStatusValues {

// The row names are keys as well as labels: missingToolNames and installedExpectedToolCount look
// expected names up here, so renaming a row changes what counts as installed. The number of rows
// is also the total after the slash in summaryText.
QList<std::pair<QString, bool>> toolAvailability(const CorvelProjectToolStatus& s)
{
    return {
        {QStringLiteral("pytest"), s.pytestAvailable},
        {QStringLiteral("ruff"), s.ruffAvailable},
        {QStringLiteral("mypy"), s.mypyAvailable},
        {QStringLiteral("black"), s.blackAvailable},
        {QStringLiteral("isort"), s.isortAvailable},
        {QStringLiteral("pyright"), s.pyrightAvailable},
        {QStringLiteral("coverage.py"), s.coverageAvailable},
        {QStringLiteral("pre-commit"), s.preCommitAvailable},
        {QStringLiteral("pip-tools"), s.pipToolsAvailable},
        {QStringLiteral("tox"), s.toxAvailable},
        {QStringLiteral("nox"), s.noxAvailable},
        {QStringLiteral("uv"), s.uvAvailable},
        {QStringLiteral("Poetry"), s.poetryAvailable},
        {QStringLiteral("Pixi"), s.pixiAvailable},
        {QStringLiteral("doit"), s.doitAvailable},
        {QStringLiteral("Invoke"), s.invokeAvailable},
        {QStringLiteral("Poe"), s.poeAvailable},
        {QStringLiteral("PDM"), s.pdmAvailable},
        {QStringLiteral("Hatch"), s.hatchAvailable},
        {QStringLiteral("Rye"), s.ryeAvailable},
        {QStringLiteral("Pipenv"), s.pipenvAvailable},
    };
}

namespace {

// The comparison is case-sensitive, so an expected "poetry" does not match the row "Poetry" and is
// treated as missing.
bool isInstalled(const QList<std::pair<QString, bool>>& table, const QString& name)
{
    for (const auto& [row, installed] : table) {
        if (row == name) {
            return installed;
        }
    }
    return false;  // a name that matches no row counts as missing
}

}  // namespace

qsizetype installedToolCount(const CorvelProjectToolStatus& status)
{
    qsizetype count = 0;
    for (const auto& row : toolAvailability(status)) {
        count += row.second ? 1 : 0;
    }
    return count;
}

// With pytest as the only installed tool and pytest, ruff and foo expected, this gives 1 and
// missingToolNames gives ruff and foo. Both use the same lookup, so their results add up to the
// number of expected names, repeats included.
qsizetype installedExpectedToolCount(const CorvelProjectToolStatus& status)
{
    const auto table = toolAvailability(status);
    qsizetype count = 0;
    for (const QString& name : status.expectedToolNames) {
        count += isInstalled(table, name) ? 1 : 0;
    }
    return count;
}

QStringList missingToolNames(const CorvelProjectToolStatus& status)
{
    const auto table = toolAvailability(status);
    QStringList missing;
    for (const QString& name : status.expectedToolNames) {
        if (!isInstalled(table, name)) {
            missing.append(name);
        }
    }
    return missing;
}

// For the names a, b and c, mid gives a and b, the join makes "a, b", and the last part adds ",
// and c". The empty list needs its own case because first() and last() require at least one
// element.
QString englishList(const QStringList& names)
{
    switch (names.size()) {
    case 0:
        return QStringLiteral("no tools");
    case 1:
        return names.first();
    case 2:
        return names.at(0) + QStringLiteral(" and ") + names.at(1);
    default:
        return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(", and ") + names.last();
    }
}

QString summaryText(const CorvelProjectToolStatus& status)
{
    // Comes before any count, so a status that was not inspected never shows as 0 installed.
    if (!status.toolsInspected) {
        return QStringLiteral("Not inspected");
    }
    // Without expected names the count covers the whole table; otherwise installed tools outside
    // the expected names are left out of both numbers.
    if (status.expectedToolNames.isEmpty()) {
        return QString::number(installedToolCount(status)) + QLatin1Char('/') +
               QString::number(toolAvailability(status).size()) + QStringLiteral(" installed");
    }
    const qsizetype expected = status.expectedToolNames.size();
    return QString::number(installedExpectedToolCount(status)) + QLatin1Char('/') + QString::number(expected) +
           QStringLiteral(" configured ") + (expected == 1 ? QStringLiteral("tool") : QStringLiteral("tools")) +
           QStringLiteral(" installed");
}

QString detailText(const CorvelProjectToolStatus& status)
{
    if (!status.toolsInspected) {
        return QStringLiteral("Connect Corvel Helper and refresh project status to inspect tool availability in the "
                              "active project environment.");
    }
    if (status.expectedToolNames.isEmpty()) {
        // Every row name is listed, installed or not: the sentence tells which tools were looked
        // for, and summaryText gives the count.
        QStringList names;
        for (const auto& row : toolAvailability(status)) {
            names.append(row.first);
        }
        return QStringLiteral("No configured project tools detected. Showing installed tool availability across ") +
               englishList(names) + QLatin1Char('.');
    }
    const QStringList missing = missingToolNames(status);
    if (missing.isEmpty()) {
        return QStringLiteral("All configured project tools are installed.");
    }
    return QStringLiteral("Missing tools: ") + missing.join(QStringLiteral(", "));
}

std::optional<QString> availabilityMessage(const CorvelProjectToolStatus& status, CorvelProjectTask task)
{
    const QString title = CorvelProjectTaskValues::title(task);
    const QString available = title + QStringLiteral(" tool is available.");
    bool installed = false;
    QString missing;
    switch (task) {
    // Returned before the inspection check, so compile is reported as available even when nothing
    // was inspected.
    case CorvelProjectTask::compile:
        return available;
    case CorvelProjectTask::package:
        return std::nullopt;
    case CorvelProjectTask::test:
        installed = status.pytestAvailable;
        missing = QStringLiteral("Install pytest in the project environment to run tests.");
        break;
    case CorvelProjectTask::ruff:
        installed = status.ruffAvailable;
        missing = QStringLiteral("Install ruff in the project environment to run Ruff Check.");
        break;
    case CorvelProjectTask::mypy:
        installed = status.mypyAvailable;
        missing = QStringLiteral("Install mypy in the project environment to run Mypy Check.");
        break;
    case CorvelProjectTask::analyze:
        installed = status.pyrightAvailable;
        missing = QStringLiteral("Install pyright or basedpyright in the project environment to run project analysis.");
        break;
    }
    // Placed after the switch so that compile and package, which return early, skip it. The flag
    // read above has no effect when the tools were not inspected.
    if (!status.toolsInspected) {
        return QStringLiteral("Refresh Helper status to inspect ") + title +
               QStringLiteral(" tool availability in the active project environment.");
    }
    return installed ? available : missing;
}

}  // namespace CorvelProjectToolStatusValues

CorvelProjectToolStatusPresentation CorvelProjectToolStatusPresentation::make(const CorvelProjectToolStatus& status)
{
    return {CorvelProjectToolStatusValues::summaryText(status), CorvelProjectToolStatusValues::detailText(status), status};
}

// The empty status makes tint() give secondary.
CorvelProjectToolStatusPresentation CorvelProjectToolStatusPresentation::loading()
{
    return {QStringLiteral("Loading"), QStringLiteral("Loading project tool status."), std::nullopt};
}

CorvelProjectToolStatusPresentation::Tint CorvelProjectToolStatusPresentation::tint() const
{
    // The order of the tests matters: the optional is checked before it is dereferenced, and an
    // empty expected list is caught before missingToolNames, which would return an empty list for
    // it and so give green.
    if (!status || !status->toolsInspected || status->expectedToolNames.isEmpty()) {
        return Tint::secondary;
    }
    return CorvelProjectToolStatusValues::missingToolNames(*status).isEmpty() ? Tint::green : Tint::orange;
}
