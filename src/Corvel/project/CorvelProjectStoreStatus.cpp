// The project store's computations for the status views: the requires-helper
// test, interpreter resolution, the snapshot with its health list and
// completion words, entry-point detection, and the analysis report reader.
#include "CorvelProjectStore.h"

#include "CorvelFileManager.h"
#include "CorvelFileURL.h"
#include "CorvelJSONFile.h"
#include "CorvelJSONReader.h"
#include "CorvelProjectRuntimeFacts.h"
#include "KoJsonable.h"
#include "QelBookmark.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <unistd.h>

namespace {

// Accepts ASCII identifiers only. The pattern is anchored, so the whole string has to match:
// "my_pkg2" passes, while "my-pkg", "a.b" and "2to3" do not. Module names and completion words
// both go through it, so loosening it changes run targets as well as the word list.
const QRegularExpression& identifierPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    return pattern;
}

// Appends in call order and leaves health.severity alone; evaluateHealth derives that from the
// finished list. The id has to be plain Latin-1 text.
void addIssue(CorvelProjectHealth& health, const char* id, const QString& message, CorvelProjectHealthSeverity severity)
{
    health.issues.append(CorvelProjectHealthIssue{QLatin1String(id), message, severity});
}

}  // namespace

// Searches the file as text instead of parsing TOML, so the setting counts only in this exact
// spelling, with one space on each side of "=". A file that cannot be read gives false.
bool CorvelProjectStore::projectRequiresHelper(const QUrl& folderURL)
{
    const auto text = CorvelJSONFile::readUTF8(CorvelFileURL::path(folderURL) + QStringLiteral("/pyproject.toml"));
    return text && text->contains(QStringLiteral("[tool.corvel]")) && text->contains(QStringLiteral("requires-helper = true"));
}

// Resolves the stored choice to the mode that can be used now, with the embedded interpreter as
// the fallback; the stored setting is not changed. The custom mode ignores helperReady: it stays
// custom without a helper, and makeSnapshot reports that as an interpreter warning instead.
CorvelInterpreterMode CorvelProjectStore::effectiveInterpreterMode(bool helperReady) const
{
    switch (project.interpreterMode) {
    case CorvelInterpreterMode::embedded:
        return CorvelInterpreterMode::embedded;
    case CorvelInterpreterMode::helperVirtualEnvironment:
        return helperReady ? CorvelInterpreterMode::helperVirtualEnvironment : CorvelInterpreterMode::embedded;
    case CorvelInterpreterMode::custom:
        return project.customInterpreterPath && !project.customInterpreterPath->isEmpty() ? CorvelInterpreterMode::custom
                                                                                         : CorvelInterpreterMode::embedded;
    }
    // Reached only when the stored value is none of the enumerators above.
    return CorvelInterpreterMode::embedded;
}

// Builds every value the views show in one pass. The order matters: the mode decides the package
// list, that list and the structure feed the tool and dependency statuses, and the Python version
// set in the switch feeds the requirement check. The health list comes after all of these because
// it reads their results.
CorvelProjectSnapshot CorvelProjectStore::makeSnapshot(const std::optional<HelperStatus>& helperStatus,
                                                       const std::optional<ProjectEnvironment>& environment,
                                                       const std::optional<CorvelProjectStructure>& structure)
{
    const std::shared_ptr<const CorvelProjectRuntimeFacts> runtime = CorvelProjectRuntimeFacts::shared();
    CorvelProjectSnapshot snapshot;

    // Looking up the root can follow a moved folder and save the settings, which is why this
    // method is not const. The access status is read afterwards, once that has happened.
    const std::optional<QUrl> root = projectRootURL();
    const std::optional<QString> rootPath = root ? std::optional<QString>(CorvelFileURL::path(*root)) : std::nullopt;
    snapshot.projectAccessStatus = projectAccessStatus();

    const bool helperConnected = helperStatus && helperStatus->ok && helperStatus->authenticated == true;
    // Being connected is not enough for the project's .venv, which needs a folder too. With a
    // helper but no project, a stored helper mode therefore resolves to the embedded one, while
    // the helper itself is still shown as "On".
    const bool helperUsable = helperConnected && root.has_value();
    const CorvelInterpreterMode mode = effectiveInterpreterMode(helperUsable);
    snapshot.interpreterMode = mode;

    QStringList installed;
    // The embedded interpreter's modules can be listed in process, so they always count as
    // inspected. For the other modes the list comes from the environment passed in.
    if (mode == CorvelInterpreterMode::embedded) {
        installed = runtime->installedModuleNames();
        snapshot.packagesInspected = true;
    } else {
        installed = environment ? environment->installedPackages.value_or(QStringList{}) : QStringList{};
        // Separates "no packages" from "not asked": without an environment the list is empty and
        // marked as not inspected. An environment that carries no package list still counts as
        // inspected, with zero packages.
        snapshot.packagesInspected = environment.has_value();
    }
    snapshot.packageCount = static_cast<int>(installed.size());

    if (root) {
        // A structure passed in is used only while a project is open. Without one the folder is
        // scanned on the calling thread, so callers that must not block pass a structure they had
        // scanned on a worker.
        snapshot.structure = structure ? *structure : inspectStructure(*root);
    }
    snapshot.projectToolStatus = CorvelProjectToolStatus::make(installed, snapshot.packagesInspected, snapshot.structure,
                                                               mode == CorvelInterpreterMode::embedded);
    if (snapshot.structure) {
        snapshot.dependencyInstallDisplayName = snapshot.structure->installTarget();
    }
    snapshot.dependencyStatus = CorvelDependencyStatus::make(snapshot.structure, installed);

    switch (mode) {
    case CorvelInterpreterMode::embedded:
        snapshot.interpreterPath = QStringLiteral("Embedded runtime");
        snapshot.pythonVersion = runtime->embeddedPythonVersion();
        break;
    case CorvelInterpreterMode::helperVirtualEnvironment:
        // Without a reported environment the path is assumed: root "/work/app" gives
        // "/work/app/.venv/bin/python". This mode is chosen only when a root exists, so the empty
        // fallback for the root does not come into play here.
        snapshot.interpreterPath =
            environment ? environment->pythonExecutable : rootPath.value_or(QString()) + QStringLiteral("/.venv/bin/python");
        if (environment && environment->pythonVersion) {
            snapshot.pythonVersion = *environment->pythonVersion;
        } else {
            // Both texts stand in for a version number and are also handed to the requirement
            // check below. "Not created" covers a missing environment report as well as a report
            // that says there is no .venv.
            snapshot.pythonVersion = environment && environment->venvExists ? QStringLiteral("External Python")
                                                                            : QStringLiteral("Not created");
        }
        break;
    case CorvelInterpreterMode::custom: {
        // Not empty here, because effectiveInterpreterMode keeps the custom mode only for a path
        // that has text.
        const QString path = project.customInterpreterPath.value_or(QString());
        snapshot.interpreterPath = path;
        // Only the first failing check is reported, from the file itself outwards: existence,
        // execute permission, project folder, helper. A missing file would fail the permission
        // test too, so testing existence first gives the more precise message. evaluateHealth
        // turns the warning into an error.
        if (!CorvelFileManager::fileExists(path)) {
            snapshot.interpreterWarning = QStringLiteral("Custom interpreter does not exist.");
        } else if (::access(QFile::encodeName(path).constData(), X_OK) != 0) {
            snapshot.interpreterWarning = QStringLiteral("Custom interpreter is not executable.");
        } else if (!root) {
            snapshot.interpreterWarning = QStringLiteral("Custom interpreter requires a project folder.");
        } else if (!helperConnected) {
            snapshot.interpreterWarning = QStringLiteral("Custom interpreter requires Corvel Helper.");
        }
        // The version comes from the environment report alone; the interpreter is not started here
        // to ask for it.
        snapshot.pythonVersion = environment && environment->pythonVersion
                                     ? *environment->pythonVersion
                                     : QStringLiteral("Custom Python (version not inspected)");
        break;
    }
    }

    // A stored selection wins over the detected entry point. Detection runs in either case, but
    // its result is used and flagged as detected only when nothing is selected.
    const auto active = activeRunConfiguration();
    const auto detected = detectedEntryPointConfiguration(root, snapshot.structure);
    snapshot.selectedRunConfiguration = active ? active : detected;
    snapshot.selectedRunConfigurationIsDetected = !active && detected.has_value();

    // Falls back to the project folder, and stays unset when there is neither a setting nor a
    // project.
    snapshot.terminalWorkingDirectoryPath = project.terminalWorkingDirectoryPath ? project.terminalWorkingDirectoryPath : rootPath;
    snapshot.pythonRequirementStatus = CorvelPythonRequirementStatus::make(snapshot.structure, snapshot.pythonVersion);

    // A missing environment report counts as no .venv. With the helper mode stored and the helper
    // connected, the health list then asks the user to create one.
    snapshot.virtualEnvironmentExists = environment && environment->venvExists;
    HealthInputs inputs;
    inputs.projectURL = root;
    inputs.structure = snapshot.structure;
    // The stored mode, not the resolved one. With the helper mode stored and no helper running,
    // the snapshot shows the embedded interpreter, and only the stored value lets evaluateHealth
    // say that the helper is missing.
    inputs.storedMode = project.interpreterMode;
    inputs.helperConnected = helperConnected;
    inputs.virtualEnvironmentExists = snapshot.virtualEnvironmentExists;
    inputs.interpreterWarning = snapshot.interpreterWarning;
    inputs.accessStatus = snapshot.projectAccessStatus;
    inputs.terminalWorkingDirectoryPath = snapshot.terminalWorkingDirectoryPath;
    inputs.selectedRunConfiguration = snapshot.selectedRunConfiguration;
    inputs.dependencyStatus = snapshot.dependencyStatus;
    inputs.pythonRequirementStatus = snapshot.pythonRequirementStatus;
    inputs.storedCustomInterpreterPath = project.customInterpreterPath;
    inputs.configurationProblem = m_configurationProblem;
    snapshot.health = evaluateHealth(inputs);

    snapshot.projectName = root ? CorvelFileURL::lastPathComponent(*root) : QStringLiteral("No Project");
    snapshot.projectPath = rootPath;
    snapshot.helperAvailable = helperConnected;
    snapshot.helperStatus = helperConnected ? QStringLiteral("On") : QStringLiteral("Off");
    if (helperStatus) {
        snapshot.helperVersion = helperStatus->version;
    }

    // A path reported by the environment wins in every mode. The conventional ".venv" folder is
    // assumed only in the helper mode, so in the others the path stays unset until something
    // reports one.
    const std::optional<QString> reportedEnvironment = environment ? environment->virtualEnvironment : std::nullopt;
    if (mode == CorvelInterpreterMode::helperVirtualEnvironment && !reportedEnvironment) {
        snapshot.virtualEnvironmentPath = rootPath.value_or(QString()) + QStringLiteral("/.venv");
    } else {
        snapshot.virtualEnvironmentPath = reportedEnvironment;
    }
    if (environment && environment->runEnvironmentVariables) {
        snapshot.runEnvironmentVariables = *environment->runEnvironmentVariables;
    }
    // The resolved mode already implies a usable helper, since effectiveInterpreterMode returns it
    // only then. What really decides is whether a .venv exists already.
    snapshot.canCreateVirtualEnvironment =
        mode == CorvelInterpreterMode::helperVirtualEnvironment && helperUsable && !snapshot.virtualEnvironmentExists;
    // Installing needs a target found in the project and a connected helper, so the embedded mode
    // never offers it. The custom mode also needs a folder and a chosen interpreter; the helper
    // mode can only be in force with a folder open.
    snapshot.canInstallProjectDependencies =
        snapshot.dependencyInstallDisplayName.has_value() &&
        ((mode == CorvelInterpreterMode::helperVirtualEnvironment && helperConnected) ||
         (mode == CorvelInterpreterMode::custom && helperConnected && root && selectedCustomInterpreterPath()));

    snapshot.packageManagerState = project.packageManagerState;
    snapshot.languageServerEnabled = project.languageServerEnabled;
    snapshot.languageCompletionWords =
        languageCompletionWords(snapshot.structure, installed, project.languageServerEnabled);
    snapshot.lastTaskResult = project.lastTaskResult;
    snapshot.projectTaskArguments = project.projectTaskArguments;
    return snapshot;
}

// Runs independent checks whose issues appear in the order tested, so moving a check moves its
// line in the list. It reads no store state, only its inputs, but it does ask the file system
// whether folders and scripts exist at the time of the call.
CorvelProjectHealth CorvelProjectStore::evaluateHealth(const HealthInputs& in)
{
    using Severity = CorvelProjectHealthSeverity;
    CorvelProjectHealth health;
    // Without a folder the other checks have nothing to examine, so this is the only issue. The
    // severity has to be set by hand because the return skips the calculation at the end.
    if (!in.projectURL) {
        health.severity = Severity::error;
        addIssue(health, "project.missing", QStringLiteral("Open a project folder to enable project tools."), Severity::error);
        return health;
    }
    if (in.interpreterWarning) {
        addIssue(health, "interpreter.warning", *in.interpreterWarning, Severity::error);
    }
    if (in.configurationProblem) {
        addIssue(health, "configuration.invalid", *in.configurationProblem, Severity::warning);
    }
    if (in.accessStatus == CorvelProjectAccessStatus::savedPath) {
        addIssue(health, "project.access.pathOnly",
                 QStringLiteral("Reopen the project folder so Corvel notices when another folder takes its place."), Severity::warning);
    }
    if (in.accessStatus == CorvelProjectAccessStatus::bookmarkMissing) {
        addIssue(health, "project.access.bookmarkMissing", QStringLiteral("The project folder is no longer where it was last opened."),
                 Severity::warning);
    }
    // makeSnapshot passes the project folder when no terminal directory is set, so a project
    // folder that has vanished raises this issue as well.
    if (in.terminalWorkingDirectoryPath && !CorvelFileURL::isDirectory(*in.terminalWorkingDirectoryPath)) {
        addIssue(health, "terminal.workingDirectory.missing",
                 QStringLiteral("The terminal working directory does not exist."), Severity::warning);
    }
    // An empty stored path makes the effective mode fall back to the embedded interpreter, which
    // yields no interpreter warning. This check on the stored values is what tells the user about
    // it.
    if (in.storedMode == CorvelInterpreterMode::custom && in.storedCustomInterpreterPath.value_or(QString()).trimmed().isEmpty()) {
        addIssue(health, "interpreter.custom.missing",
                 QStringLiteral("Choose a custom Python interpreter or switch interpreter mode."), Severity::error);
    }
    // This issue and the next exclude each other: while the helper is away nothing is said about
    // the .venv, because its state cannot be known without the helper.
    if (in.storedMode == CorvelInterpreterMode::helperVirtualEnvironment && !in.helperConnected) {
        addIssue(health, "helper.missing", QStringLiteral("Start Corvel Helper to use the project .venv."), Severity::error);
    }
    if (in.storedMode == CorvelInterpreterMode::helperVirtualEnvironment && in.helperConnected &&
        !in.virtualEnvironmentExists) {
        QString suffix;
        // Points out environments the scan found in the folder, so the user learns that one is
        // there even though the project's .venv is not.
        if (in.structure && !in.structure->localVirtualEnvironmentPaths.isEmpty()) {
            suffix = QStringLiteral(" Existing local env: ") + in.structure->localVirtualEnvironmentSummary() + u'.';
        }
        addIssue(health, "venv.missing",
                 QStringLiteral("Create the project .venv or install project dependencies before running project tasks.") + suffix,
                 Severity::error);
    }
    if (in.structure) {
        const CorvelProjectStructure& s = *in.structure;
        // Metadata of an unsupported tool is tested first, so such a project gets the message
        // naming the file that was found instead of the general advice to add a manifest. The
        // second test compares with the literal text "None"; if dependencySummary words that
        // differently, the advice silently disappears.
        if (const auto metadata = s.unsupportedDependencyMetadataName()) {
            addIssue(health, "dependencies.unsupportedMetadata",
                     s.dependencyToolName + QStringLiteral(" dependency metadata was detected from ") + *metadata +
                         QStringLiteral(", but Corvel needs pyproject.toml, setup.py, setup.cfg, or requirements.txt to install dependencies."),
                     Severity::warning);
        } else if (s.dependencySummary() == QStringLiteral("None")) {
            addIssue(health, "manifest.missing",
                     QStringLiteral("Add pyproject.toml, setup.py, setup.cfg, or requirements.txt for reproducible dependencies."),
                     Severity::warning);
        }
        if (s.requirementsPath && s.declaredDependencies.isEmpty()) {
            addIssue(health, "requirements.empty",
                     QStringLiteral("requirements.txt does not declare installable dependencies."), Severity::warning);
        }
        if (in.dependencyStatus && !in.dependencyStatus->missingDependencies.isEmpty()) {
            const qsizetype count = in.dependencyStatus->missingDependencies.size();
            addIssue(health, "dependencies.missing",
                     QStringLiteral("%1 declared dependency %2 missing from the project environment.")
                         .arg(count)
                         .arg(count == 1 ? QStringLiteral("is") : QStringLiteral("are")),
                     Severity::warning);
        }
        // Only a definite false raises the issue, so a version that could not be compared must not
        // be reported as a mismatch.
        if (in.pythonRequirementStatus && in.pythonRequirementStatus->matchesRequirement == false) {
            addIssue(health, "python.version.incompatible",
                     in.pythonRequirementStatus->currentVersion.value_or(QStringLiteral("current Python")) +
                         QStringLiteral(" does not satisfy requires-python ") + in.pythonRequirementStatus->requirement + u'.',
                     Severity::warning);
        }
        // Any one sign of source is enough: a source folder, a Python file at the top level or a
        // package.
        if (!s.sourcePath && s.topLevelPythonFileCount == 0 && s.packageNames.isEmpty()) {
            addIssue(health, "source.missing", QStringLiteral("No Python source was detected at the project root."),
                     Severity::warning);
        }
        if (s.testFileCount == 0) {
            addIssue(health, "tests.missing",
                     QStringLiteral("Add a tests/ folder, test/ folder, or test_*.py files to make the project test workflow useful."),
                     Severity::warning);
        }
        // The number is written into the message and not taken from the structure, so it has to be
        // kept in step with the scanner's limit by hand.
        if (s.fileScanLimitReached) {
            addIssue(health, "source.scanLimited",
                     QStringLiteral("Project file counts are based on the first 2,000 scanned items."), Severity::warning);
        }
    }
    if (in.selectedRunConfiguration) {
        const CorvelRunConfiguration& selected = *in.selectedRunConfiguration;
        // A configuration without a script path or working directory passes, as there is nothing
        // to look for. The detected entry point is checked too, because makeSnapshot passes it
        // when nothing is selected.
        if (selected.scriptPath && !CorvelFileManager::fileExists(*selected.scriptPath)) {
            addIssue(health, "run.script.missing", QStringLiteral("The selected run script does not exist."), Severity::error);
        }
        if (selected.workingDirectoryPath && !CorvelFileURL::isDirectory(*selected.workingDirectoryPath)) {
            addIssue(health, "run.workingDirectory.missing", QStringLiteral("The run working directory does not exist."),
                     Severity::error);
        }
    }
    const bool anyError = std::any_of(health.issues.begin(), health.issues.end(),
                                      [](const CorvelProjectHealthIssue& issue) { return issue.severity == Severity::error; });
    // One error makes the whole list an error, any other issue makes it a warning, and only an
    // empty list is ok.
    health.severity = anyError ? Severity::error : (health.issues.isEmpty() ? Severity::ok : Severity::warning);
    return health;
}

// Drops anything that is not a plain identifier and anything already offered in another case:
// after "Flask", a later "flask" is skipped and the first spelling stays. seen holds the
// lower-case keys of words, so a caller has to pass the same pair throughout.
void CorvelProjectStore::appendCompletionWord(const QString& candidate, QSet<QString>& seen, QStringList& words)
{
    const QString word = candidate.trimmed();
    if (word.isEmpty() || !identifierPattern().match(word).hasMatch()) {
        return;
    }
    const QString key = word.toLower();
    if (seen.contains(key)) {
        return;
    }
    seen.insert(key);
    words.append(word);
}

// Collects from the most project-specific source to the least: own packages, frameworks, declared
// dependencies, then installed packages. Since the list is cut at its end, a large environment
// cannot push out the project's own names.
QStringList CorvelProjectStore::languageCompletionWords(const std::optional<CorvelProjectStructure>& structure,
                                                        const QStringList& installedPackages, bool languageServerEnabled)
{
    QStringList words;
    if (!languageServerEnabled) {
        return words;
    }
    QSet<QString> seen;
    // A name offers itself without extras, with "_" for "-", and its first dotted part.
    const auto offerName = [&](const QString& name) {
        // "uvicorn[standard]" gives "uvicorn" and "typing-extensions" gives "typing_extensions".
        // For "ruamel.yaml" the full name is refused because of its dot and the second call offers
        // "ruamel". A label with a space, such as "Typer CLI", fails both times and adds nothing.
        // For names without a dot the second call is a duplicate that seen absorbs.
        QString base = name.left(name.indexOf(u'[') < 0 ? name.size() : name.indexOf(u'[')).trimmed();
        base.replace(u'-', u'_');
        appendCompletionWord(base, seen, words);
        appendCompletionWord(base.left(base.indexOf(u'.') < 0 ? base.size() : base.indexOf(u'.')), seen, words);
    };
    if (structure) {
        for (const QString& name : structure->packageNames) {
            // Package names are taken unchanged, without the "-" replacement, so one that is not
            // an identifier is left out.
            appendCompletionWord(name, seen, words);
        }
        for (const QString& name : structure->frameworkNames + structure->testFrameworkNames) {
            offerName(name);
        }
        for (const QString& entry : structure->declaredDependencies + structure->dependencyGroupDependencies) {
            // Entries from which no name can be read are skipped.
            if (const auto name = CorvelProjectStructure::requirementName(entry)) {
                offerName(*name);
            }
        }
    }
    for (const QString& name : installedPackages) {
        offerName(name);
    }
    // Keeps the first 400 words, counted after duplicates are gone.
    return words.mid(0, 400);
}

// ---- Entry-point detection -------------------------------------------------

std::optional<QString> CorvelProjectStore::moduleName(const QString& relativePath)
{
    // Turns a path into a dotted import name: "shop/api/main.py" becomes "shop.api.main" and
    // "shop/__init__.py" becomes "shop". A path with a part that cannot be imported by name, such
    // as "my-app/main.py", has no module name.
    if (!relativePath.endsWith(QStringLiteral(".py"))) {
        return std::nullopt;
    }
    QStringList pieces = relativePath.split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        return std::nullopt;
    }
    // Removes ".py" from the file name only. A folder name that contains a dot stays as it is and
    // is refused by the identifier test.
    pieces.last().chop(3);
    QStringList kept;
    for (const QString& piece : pieces) {
        if (piece.isEmpty() || piece == QStringLiteral("__init__")) {
            continue;
        }
        if (!identifierPattern().match(piece).hasMatch()) {
            return std::nullopt;
        }
        kept.append(piece);
    }
    // A lone "__init__.py" ends here: it stands for the folder itself, which has no name relative
    // to its own root.
    if (kept.isEmpty()) {
        return std::nullopt;
    }
    return kept.join(u'.');
}

// Prefers the name as seen from the source folder. With source "/work/app/src", the file
// "/work/app/src/shop/main.py" is "shop.main", not "src.shop.main"; sourceRootEnvironment puts
// that folder on the import path so that the shorter name resolves. If the source folder gives no
// valid name, the project root is tried.
std::optional<QString> CorvelProjectStore::moduleName(const QUrl& fileURL, const QUrl& rootURL,
                                                      const std::optional<QString>& sourcePath)
{
    if (sourcePath) {
        const auto relative = relativePath(fileURL, CorvelFileURL::fileURL(*sourcePath, true));
        if (relative) {
            if (auto name = moduleName(*relative)) {
                return name;
            }
        }
    }
    const auto relative = relativePath(fileURL, rootURL);
    return relative ? moduleName(*relative) : std::nullopt;
}

// Finds the variable that holds the application object by searching the source text, without
// running any Python. "app = FastAPI()" in shop/main.py gives "shop.main:app". There is no target
// if the file has no module name, cannot be read or contains no matching assignment.
std::optional<QString> CorvelProjectStore::frameworkAppTarget(AppFramework framework, const QUrl& fileURL,
                                                              const QUrl& rootURL, const std::optional<QString>& sourcePath)
{
    const auto module = moduleName(fileURL, rootURL, sourcePath);
    if (!module) {
        return std::nullopt;
    }
    const auto text = CorvelJSONFile::readUTF8(CorvelFileURL::path(fileURL));
    if (!text) {
        return std::nullopt;
    }
    QString className;
    QString prefix;
    switch (framework) {
    case AppFramework::fastAPI: className = QStringLiteral("FastAPI"); prefix = QStringLiteral("fastapi"); break;
    case AppFramework::flask: className = QStringLiteral("Flask"); prefix = QStringLiteral("flask"); break;
    case AppFramework::celery: className = QStringLiteral("Celery"); prefix = QStringLiteral("celery"); break;
    }
    // Both patterns below contain the class name, so text without it cannot match and the regular
    // expressions are skipped.
    if (!text->contains(className)) {
        return std::nullopt;
    }
    // Allows the class with or without its module in front, as in "Flask(" and "flask.Flask(". An
    // import under another name, such as "fl.Flask(", is not recognised.
    const QString qualified = QStringLiteral("(?:%1\\.)?%2").arg(prefix, className);
    // The first pattern takes annotated assignments like "app: FastAPI = FastAPI(", the second
    // plain ones like "app = FastAPI(". They are tried one after the other over the whole file, so
    // an annotated assignment wins even when a plain one stands above it. (?m) lets ^ match at the
    // start of each line.
    const QStringList patterns{
        QStringLiteral("(?m)^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*:\\s*%1\\s*=\\s*%1\\s*\\(").arg(qualified),
        QStringLiteral("(?m)^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*%1\\s*\\(").arg(qualified),
    };
    for (const QString& pattern : patterns) {
        const QRegularExpression expression(pattern);
        if (!expression.isValid()) {
            continue;
        }
        const QRegularExpressionMatch match = expression.match(*text);
        if (match.hasMatch() && !match.captured(1).isEmpty()) {
            return *module + u':' + match.captured(1);
        }
    }
    return std::nullopt;
}

// With root "/work/app" and source "/work/app/src" this gives PYTHONPATH
// "/work/app/src:/work/app", so modules in the source folder are found first and those at the root
// remain importable.
QMap<QString, QString> CorvelProjectStore::sourceRootEnvironment(const QUrl& rootURL, const std::optional<QString>& sourcePath)
{
    if (!sourcePath) {
        return {};
    }
    const QString source = CorvelFileURL::path(CorvelFileURL::standardized(CorvelFileURL::fileURL(*sourcePath, true)));
    const QString root = CorvelFileURL::path(CorvelFileURL::standardized(rootURL));
    // Both paths are standardised before this because they are compared as text. The added "/"
    // keeps "/work/app2" from passing as a folder inside "/work/app". A source folder equal to the
    // root or outside it adds no variable.
    if (source == root || !source.startsWith(root + u'/')) {
        return {};
    }
    return {{QStringLiteral("PYTHONPATH"), source + u':' + root}};
}

// Walks a ladder of frameworks and stops at the first that fits, so the order decides when a
// project uses several. An entry point that fits none still gets a plain configuration; the result
// is empty only without a root, a structure or an entry point.
std::optional<CorvelRunConfiguration> CorvelProjectStore::detectedEntryPointConfiguration(
    const std::optional<QUrl>& rootURL, const std::optional<CorvelProjectStructure>& structure)
{
    if (!rootURL || !structure || !structure->entryPointPath) {
        return std::nullopt;
    }
    const QUrl entry = CorvelFileURL::standardized(CorvelFileURL::fileURL(*structure->entryPointPath));
    const QString fileName = CorvelFileURL::lastPathComponent(entry);
    const std::optional<QString> relative = relativePath(entry, rootURL);
    const QStringList& frameworks = structure->frameworkNames;
    // Compares exact labels, so these names have to match the scanner's spelling, including forms
    // such as "Typer CLI".
    const auto has = [&frameworks](const char* name) { return frameworks.contains(QLatin1String(name)); };
    const auto named = [&fileName](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return fileName == QLatin1String(n); });
    };
    const auto target = [&](AppFramework framework) {
        return frameworkAppTarget(framework, entry, *rootURL, structure->sourcePath);
    };

    CorvelRunConfiguration configuration;
    configuration.id = detectedEntryPointConfigurationID;
    // Assigned inside the conditions below, so it holds a target whenever one of the branches that
    // dereference it runs. A framework whose application variable is not found in the entry file
    // falls through to the next test.
    std::optional<QString> found;
    if (fileName == QStringLiteral("manage.py") && has("Django")) {
        configuration.name = QStringLiteral("Django server");
        configuration.arguments = {QStringLiteral("runserver")};
    } else if (has("Streamlit")) {
        configuration.name = QStringLiteral("Streamlit app");
        configuration.moduleName = QStringLiteral("streamlit");
    } else if (has("FastAPI") && (found = target(AppFramework::fastAPI))) {
        configuration.name = QStringLiteral("FastAPI app");
        configuration.moduleName = QStringLiteral("uvicorn");
        configuration.arguments = {*found};
    } else if (has("Flask") && (found = target(AppFramework::flask))) {
        configuration.name = QStringLiteral("Flask app");
        configuration.moduleName = QStringLiteral("flask");
        configuration.arguments = {QStringLiteral("--app"), *found, QStringLiteral("run")};
    } else if (has("Celery") && (found = target(AppFramework::celery))) {
        configuration.name = QStringLiteral("Celery worker");
        configuration.moduleName = QStringLiteral("celery");
        configuration.arguments = {QStringLiteral("-A"), *found, QStringLiteral("worker"), QStringLiteral("--loglevel=info")};
    } else if (named({"cli.py", "main.py", "app.py"}) && has("Typer CLI")) {
        configuration.name = QStringLiteral("Typer CLI");
    } else if (named({"cli.py", "main.py", "app.py"}) && has("Click CLI")) {
        configuration.name = QStringLiteral("Click CLI");
    } else if (named({"app.py", "main.py", "run.py", "server.py"}) && has("Gradio")) {
        configuration.name = QStringLiteral("Gradio app");
    } else if (named({"app.py", "main.py", "run.py", "server.py"}) && has("Dash")) {
        configuration.name = QStringLiteral("Dash app");
    } else {
        // Named after its path below the project root, such as "tools/job.py", or after the bare
        // file name when there is no relative path.
        configuration.name = relative.value_or(fileName);
    }
    // Set for every branch, including those that run a module, so the health check for a missing
    // script also covers them. The working directory is the project root even when the code lives
    // in a source folder; the environment below makes that folder importable.
    configuration.scriptPath = CorvelFileURL::path(entry);
    configuration.scriptRelativePath = relative;
    configuration.workingDirectoryPath = CorvelFileURL::path(*rootURL);
    configuration.environmentVariables = sourceRootEnvironment(*rootURL, structure->sourcePath);
    return configuration;
}

// ---- Analysis diagnostics and output previews ------------------------------

namespace {

using CorvelJsonFields::optional;
using CorvelJsonFields::required;

// The analyser's JSON report, read for its findings: the keys below are
// required (but "range" and "rule"); any miss makes the whole report unreadable.
struct PyrightPosition {
    // Both numbers count from zero, as the report gives them; parseDiagnostics adds one.
    qint64 line = 0;
    qint64 character = 0;

    static const CorvelJSONReader::Fields<PyrightPosition>& fields()
    {
        // Built on first use and shared by all later decodes. A new member is not read until it
        // has an entry in this table.
        static const CorvelJSONReader::Fields<PyrightPosition> table{
            required("line", &PyrightPosition::line), required("character", &PyrightPosition::character)};
        return table;
    }
    static tl::expected<PyrightPosition, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }
};

// Only the start is kept, because a diagnostic carries a single line and column.
struct PyrightRange {
    PyrightPosition start;

    static const CorvelJSONReader::Fields<PyrightRange>& fields()
    {
        static const CorvelJSONReader::Fields<PyrightRange> table{required("start", &PyrightRange::start)};
        return table;
    }
    static tl::expected<PyrightRange, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }
};

struct PyrightFinding {
    QString file;
    QString severity;
    QString message;
    std::optional<QString> rule;
    std::optional<PyrightRange> range;

    static const CorvelJSONReader::Fields<PyrightFinding>& fields()
    {
        static const CorvelJSONReader::Fields<PyrightFinding> table{
            required("file", &PyrightFinding::file), required("severity", &PyrightFinding::severity),
            required("message", &PyrightFinding::message), optional("rule", &PyrightFinding::rule),
            optional("range", &PyrightFinding::range)};
        return table;
    }
    static tl::expected<PyrightFinding, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }
};

// The top level of the report. It has no decodeJson because readPyrightReport calls its field
// table directly.
struct PyrightReport {
    QList<PyrightFinding> generalDiagnostics;

    static const CorvelJSONReader::Fields<PyrightReport>& fields()
    {
        static const CorvelJSONReader::Fields<PyrightReport> table{
            required("generalDiagnostics", &PyrightReport::generalDiagnostics)};
        return table;
    }
};

// Returns nothing for text that is not JSON or lacks a required key, as opposed to an empty list
// for a report without findings.
std::optional<QList<PyrightFinding>> readPyrightReport(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    // A top level that is not an object, such as an array, is passed on as a null value, so the
    // decoder is what turns it down.
    const auto report = PyrightReport::fields().decode(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
    if (!report) {
        return std::nullopt;
    }
    return report->generalDiagnostics;
}

}  // namespace

// No value means the task does not produce diagnostics at all. An empty list means an analysis
// with nothing to show, which includes blank output, an unreadable report and no open project, so
// callers cannot tell these apart by the result.
std::optional<QList<CorvelProjectDiagnostic>> CorvelProjectStore::parseDiagnostics(
    CorvelProjectTask task, const std::optional<QString>& standardOutput, const std::optional<QString>& standardError)
{
    if (task != CorvelProjectTask::analyze) {
        return std::nullopt;
    }
    QList<CorvelProjectDiagnostic> diagnostics;
    QString report;
    // Takes the first stream that is not blank and never joins the two. If standard output holds
    // text that is not a report, standard error is not tried.
    for (const auto& output : {standardOutput, standardError}) {
        if (output && !output->trimmed().isEmpty()) {
            report = output->trimmed();
            break;
        }
    }
    if (report.isEmpty()) {
        return diagnostics;
    }
    const auto findings = readPyrightReport(report);
    if (!findings) {
        return diagnostics;
    }
    const auto root = projectRootURL();
    if (!root) {
        return diagnostics;
    }
    // The index goes into the id, so two findings at the same place stay distinct:
    // "/work/app/main.py:1:5:0" and "/work/app/main.py:1:5:1". It counts positions in the report,
    // so skipped findings leave gaps in the numbers.
    for (qsizetype index = 0; index < findings->size(); ++index) {
        const PyrightFinding& finding = findings->at(index);
        if (finding.file.isEmpty()) {
            continue;
        }
        const QUrl file = CorvelFileURL::standardized(CorvelFileURL::fileURL(finding.file));
        CorvelProjectDiagnostic diagnostic;
        diagnostic.filePath = CorvelFileURL::path(file);
        diagnostic.relativePath = relativePath(file, root);
        diagnostic.line = finding.range ? finding.range->start.line + 1 : 1;
        diagnostic.column = finding.range ? finding.range->start.character + 1 : 1;
        // Joined, not chained arg() calls: a "%1" in a file name is text.
        diagnostic.id = diagnostic.filePath + u':' + QString::number(diagnostic.line) + u':' +
                        QString::number(diagnostic.column) + u':' + QString::number(index);
        diagnostic.severity = finding.severity;
        diagnostic.message = finding.message;
        diagnostic.rule = finding.rule;
        diagnostics.append(diagnostic);
    }
    return diagnostics;
}

// Keeps the end of the text, not its beginning. Absent and blank output both give no preview, so a
// caller never receives an empty string.
std::optional<QString> CorvelProjectStore::outputPreview(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // size() counts UTF-16 units, of which a visible character has at least one. Text within the
    // limit by this measure is therefore within it by characters too and needs no counting.
    if (trimmed.size() <= kOutputPreviewLength) {
        return trimmed;
    }
    // Count user-perceived characters back from the end.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    finder.toEnd();
    qsizetype start = trimmed.size();
    // Each step goes back one visible character, so the cut cannot split a surrogate pair or part
    // an accent from its letter.
    for (int counted = 0; counted < kOutputPreviewLength; ++counted) {
        start = finder.toPreviousBoundary();
        // Reaching the start means the text has no more than 4000 visible characters after all.
        // For example, 3000 emoji of two units each measure 6000 by size() but are returned whole,
        // without the leading dots.
        if (start <= 0) {
            return trimmed;
        }
    }
    return QStringLiteral("...\n") + trimmed.mid(start);
}
