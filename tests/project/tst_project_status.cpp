// Status values, interpreter resolution, the snapshot's health list and
// completion words, entry-point detection, diagnostics and previews, and the
// structure record's texts.
#include "CorvelTest.h"

#include "CorvelDependencyStatus.h"
#include "CorvelProjectRuntimeFacts.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectTestSupport.h"
#include "CorvelProjectToolStatus.h"
#include "CorvelPythonRequirementStatus.h"

#include <QTest>

#include <limits>

namespace {

// Returns the same structure for every URL and never looks at the disk. A snapshot built with a
// default-constructed one depends only on the stored mode, the helper and the environment that the
// test passes in.
struct FixedScanner final : CorvelProjectStructureScanner {
    CorvelProjectStructure structure;
    CorvelProjectStructure inspect(const QUrl&) const override { return structure; }
};

// Gives embedded-runtime checks a known answer: only "lint" is available, and exactly two modules
// are installed. interpreterResolution compares the package count with that 2, so adding a name
// here means changing the number there as well.
struct LintToolchain final : CorvelProjectRuntimeFacts {
    bool toolchainIsAvailable(const QString& capability) const override { return capability == "lint"; }
    QStringList installedModuleNames() const override { return {"requests", "Django"}; }
};

using HelperStatus = CorvelProjectStore::HelperStatus;
using ProjectEnvironment = CorvelProjectStore::ProjectEnvironment;

// authenticated has three states, and nullopt is not the same as being connected: a helper with ok
// set but authenticated left empty is reported as "Off" in interpreterResolution. The default
// version is there so that a test can see it passed through to the snapshot.
HelperStatus helperStatus(bool ok, std::optional<bool> authenticated, std::optional<QString> version = "1.2.0")
{
    HelperStatus status;
    status.ok = ok;
    status.authenticated = authenticated;
    status.version = version;
    return status;
}

// Returns an optional rather than a plain ProjectEnvironment so that the result goes into a test
// column of that exact type without a cast. Leaving version out models an environment whose Python
// was found but whose version is unknown; with venvExists true the snapshot then says "External
// Python".
std::optional<ProjectEnvironment> environment(bool venvExists, std::optional<QString> version = std::nullopt)
{
    ProjectEnvironment env;
    env.ok = true;
    env.pythonExecutable = "/env/bin/python";
    env.venvExists = venvExists;
    env.pythonVersion = version;
    env.virtualEnvironment = "/env";
    env.installedPackages = QStringList{"pytest", "Flask"};
    return env;
}

// Keeps the order and any repeated entries, so comparing the result checks which issues were
// raised, how often, and in which sequence.
QStringList issueIDs(const CorvelProjectHealth& health)
{
    QStringList ids;
    for (const CorvelProjectHealthIssue& issue : health.issues) {
        ids.append(issue.id);
    }
    return ids;
}

}  // namespace

// Test data travels through QVariant, which finds these optionals by their registered meta types.
// The macro specialises a Qt template, so it has to stand at global scope, after the aliases and
// outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<HelperStatus>)
Q_DECLARE_METATYPE(std::optional<ProjectEnvironment>)

class TestProjectStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds these slots by name through the meta-object. A slot ending in _data runs first
    // and fills the table, then the slot with the same name minus that ending runs once per row.
    // Renaming one of a pair without the other leaves the test without its data.
    void requirementName_data();
    void requirementName();
    void dependencyStatus();
    void expectedTools();
    void toolStatusAndToolchain();
    void requirementEvaluation_data();
    void requirementEvaluation();
    void versionParsingHasNoOverflow();
    void requiresHelper_data();
    void requiresHelper();

    void interpreterResolution_data();
    void interpreterResolution();
    void healthList_data();
    void healthList();
    void noProjectFolder();
    void completionWords();

    void entryPointDetection_data();
    void entryPointDetection();
    void diagnostics_data();
    void diagnostics();
    void outputPreview();

    void structureTexts_data();
    void structureTexts();
    void defaultScannerFillsWhatIsCheap();
};

void TestProjectStatus::requirementName_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");  // empty: none
    QTest::newRow("bound") << "Django>=4.2" << "Django";
    QTest::newRow("extras") << "requests[socks] ~= 2.31" << "requests";
    // Three things are cut away here: the leading blanks, the environment marker after ";" and the
    // trailing comment, which leaves "tomli".
    QTest::newRow("marker and comment") << "  tomli ; python_version < '3.11'  # old" << "tomli";
    QTest::newRow("direct reference") << "pkg @ https://example.org/pkg.whl" << "pkg";
    // A bare URL has no name, although "https" alone would look like one. In the row before, the
    // name is taken because it stands ahead of the "@".
    QTest::newRow("url without name") << "https://example.org/pkg.whl" << "";
    QTest::newRow("option") << "-r base.txt" << "";
    QTest::newRow("comment") << "# nothing" << "";
    QTest::newRow("not equal") << "numpy!=1.0" << "numpy";
    QTest::newRow("case kept") << "PyYAML" << "PyYAML";
}

void TestProjectStatus::requirementName()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    // value_or folds "no name" and an empty name into the same text, so the table cannot tell the
    // two apart; an empty expectation accepts either.
    QCOMPARE(CorvelProjectStructure::requirementName(line).value_or(QString()), name);
}

void TestProjectStatus::dependencyStatus()
{
    CorvelProjectStructure s;
    s.dependencyGroupDependencies = {"pytest"};
    // Dependency groups alone do not count as declared dependencies: with only "pytest" in a group
    // there is no status at all, rather than one that reads 0 of 0.
    QCOMPARE(CorvelDependencyStatus::make(s, {}), std::nullopt);
    s.declaredDependencies = {"Django>=4", "typing_extensions", "zope.interface", "# comment", "missing-one", "https://x/y.whl"};
    const auto status = CorvelDependencyStatus::make(s, {"django", "typing-extensions", "zope-interface"});
    // The declared count takes every entry of the list, including the comment and the bare URL,
    // which have no name to look up. Those two are neither installed nor missing, so the numbers
    // need not add up: 6 declared, 3 installed, 1 missing. "pytest" from the group is in none of
    // them.
    QCOMPARE(status->declaredCount, 6);
    QCOMPARE(status->installedCount, 3);
    QCOMPARE(status->missingDependencies, QStringList{"missing-one"});
    QCOMPARE(status->installedSummary(), QStringLiteral("3/6 installed"));
    // Letters are lowered and each separator becomes a hyphen of its own. Runs are not merged, so
    // the two underscores give two hyphens. Both sides of a comparison must go through this same
    // function to match.
    QCOMPARE(corvelNormalizedPackageName("A__b.C"), QStringLiteral("a--b-c"));
    // Five names are shown and the rest are counted: 7 - 5 gives "+2 more".
    const CorvelDependencyStatus many{7, 0, QStringList{"a", "b", "c", "d", "e", "f", "g"}};
    QCOMPARE(many.missingDependencySummary(), QStringLiteral("a, b, c, d, e, +2 more"));
    const CorvelDependencyStatus none{0, 0, QStringList{}};
    QCOMPARE(none.installedSummary(), QStringLiteral("None declared"));
}

void TestProjectStatus::expectedTools()
{
    CorvelProjectStructure s;
    s.ruffConfigPath = "/p/ruff.toml";
    s.coverageConfigPath = "/p/.coveragerc";
    s.requirementFilePaths = {"/p/requirements.in"};
    s.declaredDependencies = {"pytest-cov", "poethepoet"};
    s.dependencyToolName = "Poetry";
    s.testFrameworkNames = {"pytest"};
    // The comparison fixes the order of the list as well as its content. Evidence comes from
    // different fields: the .in file leads to pip-tools, the declared "poethepoet" to Poe, and the
    // dependency tool name is taken over as it is. coverage.py appears once, though a config file
    // and "pytest-cov" are both present.
    QCOMPARE(CorvelProjectToolStatus::expectedToolNamesFor(s),
             (QStringList{"pytest", "ruff", "coverage.py", "pip-tools", "Poetry", "Poe"}));
    QVERIFY(CorvelProjectToolStatus::expectedToolNamesFor(std::nullopt).isEmpty());
}

void TestProjectStatus::toolStatusAndToolchain()
{
    // This check has to come before setShared, because the two after it differ only in what the
    // shared facts and the last argument say. Ruff is reported only when the toolchain offers
    // "lint" and that last argument is true; with no installed packages listed, neither is enough
    // alone.
    QVERIFY(!CorvelProjectToolStatus::make({}, true, std::nullopt, true).ruffAvailable);
    CorvelProjectRuntimeFacts::setShared(std::make_shared<LintToolchain>());
    QVERIFY(CorvelProjectToolStatus::make({}, true, std::nullopt, true).ruffAvailable);
    QVERIFY(!CorvelProjectToolStatus::make({}, true, std::nullopt, false).ruffAvailable);
    // Installed names are compared normalised: "pip_tools" is pip-tools, "Poe" is poe.
    const auto status = CorvelProjectToolStatus::make({"pip_tools", "basedpyright", "Poe"}, false, std::nullopt, false);
    QVERIFY(status.pipToolsAvailable && status.pyrightAvailable && status.poeAvailable);
    QVERIFY(!status.toolsInspected && !status.pytestAvailable);
    // The shared facts belong to the class, not to this test, so the test's own object is
    // withdrawn here; otherwise tests that run later would see its answer for "lint".
    CorvelProjectRuntimeFacts::setShared(nullptr);
}

void TestProjectStatus::requirementEvaluation_data()
{
    QTest::addColumn<QString>("requirement");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");  // "yes", "no", "unknown"
    // All clauses between commas must hold, and the word in front of the version is ignored:
    // 3.11.4 is at least 3.9 and below 3.13.
    QTest::newRow("range") << ">=3.9,<3.13" << "Python 3.11.4" << "yes";
    QTest::newRow("range upper") << ">=3.9,<3.13" << "3.13.0" << "no";
    QTest::newRow("wildcard") << "==3.11.*" << "3.11.4" << "yes";
    // A wildcard needs every one of its numbers to be present in the version. "3" has no second
    // number to set against 11, so it does not match.
    QTest::newRow("wildcard short version") << "==3.11.*" << "3" << "no";
    QTest::newRow("not wildcard") << "!=3.10.*" << "3.10.2" << "no";
    // With two numbers the last one may grow but the first may not: ~=3.10 means from 3.10 up to,
    // but not including, 4.0. With three numbers, as in ~=3.10.2 below, the range ends before
    // 3.11.0.
    QTest::newRow("compatible minor") << "~=3.10" << "3.12.1" << "yes";
    QTest::newRow("compatible major") << "~=3.10" << "4.0" << "no";
    QTest::newRow("compatible patch") << "~=3.10.2" << "3.10.9" << "yes";
    QTest::newRow("compatible patch upper") << "~=3.10.2" << "3.11.0" << "no";
    // A version without an operator asks for equality, not for a prefix. The missing third number
    // counts as 0, so 3.11 stands for 3.11.0 and 3.11.4 fails.
    QTest::newRow("bare version") << "3.11" << "3.11.4" << "no";
    // A bound that cannot be read makes the answer unknown instead of false. The same goes for a
    // requirement whose clauses are all blank, as in the next row.
    QTest::newRow("no digits after operator") << ">=abc" << "3.11.4" << "unknown";
    QTest::newRow("no clauses") << " , " << "3.11.4" << "unknown";
    // The star has no numbers in front of it, so the prefix to compare is empty and every version
    // matches.
    QTest::newRow("star") << "==*" << "3.11" << "yes";
    // Missing numbers are filled with 0 for ordering too: 3.11 and 3.11.0 are equal, so the second
    // is not greater.
    QTest::newRow("greater") << ">3.11" << "3.11.0" << "no";
    // The upper bound would be the largest qint64 plus one, which cannot be stored.
    // compatibleReleaseUpperBound then gives no bound, and the lower one decides alone: the
    // version has the same first number and a further .5, so it passes.
    QTest::newRow("huge bound does not overflow") << "~=9223372036854775807" << "9223372036854775807.5" << "yes";
    QTest::newRow("huge minor does not overflow") << "~=3.9223372036854775807.1" << "3.9223372036854775807.4" << "yes";
}

void TestProjectStatus::requirementEvaluation()
{
    QFETCH(QString, requirement);
    QFETCH(QString, version);
    QFETCH(QString, expected);
    CorvelProjectStructure s;
    s.requiredPythonVersion = requirement;
    const auto status = CorvelPythonRequirementStatus::make(s, version);
    // A status exists even when the requirement makes no sense; what is unknown shows in its empty
    // matchesRequirement. The three-way text below keeps "unknown" apart from "no".
    QVERIFY(status);
    const QString answer = !status->matchesRequirement ? "unknown" : (*status->matchesRequirement ? "yes" : "no");
    QCOMPARE(answer, expected);
}

void TestProjectStatus::versionParsingHasNoOverflow()
{
    using S = CorvelPythonRequirementStatus;
    // At most three numbers are kept, so the fourth one never takes part in a comparison.
    QCOMPARE(S::versionComponents("3.11.4.1"), (QList<qint64>{3, 11, 4}));
    // The first number is larger than 9223372036854775807, the qint64 maximum. It is left out
    // rather than wrapped or clamped, and the list starts with the 2 that follows.
    QCOMPARE(S::versionComponents("v99999999999999999999.2"), (QList<qint64>{2}));
    QCOMPARE(S::versionComponents("none"), std::nullopt);
    const qint64 max = std::numeric_limits<qint64>::max();
    // Raising the number that matters by one would overflow, so there is no upper bound. For one
    // or two numbers that is the first, for three numbers the second: {3, 10} gives {4, 0}, while
    // {3, 10, 2} gives {3, 11, 0}.
    QCOMPARE(S::compatibleReleaseUpperBound({max}), std::nullopt);
    QCOMPARE(S::compatibleReleaseUpperBound({3, max, 1}), std::nullopt);
    QCOMPARE(S::compatibleReleaseUpperBound({3, 10}), (QList<qint64>{4, 0}));
    QCOMPARE(S::compatibleReleaseUpperBound({3, 10, 2}), (QList<qint64>{3, 11, 0}));
    QCOMPARE(S::wildcardComponents(" 3.11.* "), (QList<qint64>{3, 11}));
    // An empty list and nullopt mean different things: the first is a wildcard that matches
    // everything, the second says that the text is not a wildcard at all.
    QCOMPARE(S::wildcardComponents(".*"), QList<qint64>{});
    QCOMPARE(S::wildcardComponents("3.11"), std::nullopt);
    CorvelProjectStructure s;
    s.requiredPythonVersion = ">=3.9";
    const auto noDigits = S::make(s, "Python");
    // A version text without digits still gives a status. Both the current version and the answer
    // are empty, so callers must check matchesRequirement before they read it.
    QVERIFY(!noDigits->currentVersion && !noDigits->matchesRequirement);
}

void TestProjectStatus::requiresHelper_data()
{
    QTest::addColumn<QByteArray>("pyproject");
    QTest::addColumn<bool>("required");
    QTest::newRow("both") << QByteArray("[tool.corvel]\nrequires-helper = true\n") << true;
    // The table header and the setting are looked for as separate pieces of text, so the setting
    // counts even under another table. The next row shows that its spelling has to match exactly,
    // spaces around the equals sign included.
    QTest::newRow("setting under another table") << QByteArray("[tool.corvel]\n[other]\nrequires-helper = true\n") << true;
    QTest::newRow("no spaces") << QByteArray("[tool.corvel]\nrequires-helper=true\n") << false;
    QTest::newRow("no table") << QByteArray("requires-helper = true\n") << false;
    QTest::newRow("no file") << QByteArray() << false;
}

void TestProjectStatus::requiresHelper()
{
    QFETCH(QByteArray, pyproject);
    QFETCH(bool, required);
    ProjectSandbox sandbox;
    const QUrl folder = sandbox.makeFolder("Demo");
    // The row without content writes nothing, so it covers a project that has no pyproject.toml
    // rather than one whose file is empty.
    if (!pyproject.isEmpty()) {
        ProjectSandbox::writeFile(sandbox.root() + "/Demo/pyproject.toml", pyproject);
    }
    QCOMPARE(CorvelProjectStore::projectRequiresHelper(folder), required);
}

void TestProjectStatus::interpreterResolution_data()
{
    QTest::addColumn<CorvelInterpreterMode>("stored");
    // The sandbox does not exist yet when the rows are built, so paths inside it are written as
    // placeholders and filled in by the test itself.
    QTest::addColumn<QString>("customPath");  // "<exe>" for an executable file of the test
    QTest::addColumn<bool>("folder");
    QTest::addColumn<std::optional<HelperStatus>>("helper");
    QTest::addColumn<std::optional<ProjectEnvironment>>("env");
    QTest::addColumn<CorvelInterpreterMode>("effective");
    QTest::addColumn<QString>("path");  // "<venv>" for the folder's .venv/bin/python
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("helperText");
    QTest::addColumn<bool>("canCreate");
    QTest::addColumn<bool>("inspected");

    using M = CorvelInterpreterMode;
    const std::optional<HelperStatus> connected = helperStatus(true, true);
    const std::optional<HelperStatus> none;
    const std::optional<ProjectEnvironment> noEnv;
    QTest::newRow("embedded") << M::embedded << QString() << true << none << noEnv << M::embedded << "Embedded runtime"
                              << "Python 3.11" << QString() << "Off" << false << true;
    QTest::newRow("custom with empty path") << M::custom << "" << true << connected << noEnv << M::embedded
                                            << "Embedded runtime" << "Python 3.11" << QString() << "On" << false << true;
    // The path is not trimmed here: three blanks stay a custom interpreter that does not exist,
    // and are reported back unchanged. This row and the next three each lack just one thing: an
    // existing file, the right to execute it, a project folder, or the helper. Each one keeps the
    // custom mode and explains itself with its own warning.
    QTest::newRow("custom of blanks") << M::custom << "   " << true << connected << noEnv << M::custom << "   "
                                      << "Custom Python (version not inspected)" << "Custom interpreter does not exist." << "On"
                                      << false << false;
    QTest::newRow("custom not executable") << M::custom << "<file>" << true << connected << noEnv << M::custom << "<file>"
                                           << "Custom Python (version not inspected)" << "Custom interpreter is not executable."
                                           << "On" << false << false;
    QTest::newRow("custom without folder") << M::custom << "<exe>" << false << connected << noEnv << M::custom << "<exe>"
                                           << "Custom Python (version not inspected)"
                                           << "Custom interpreter requires a project folder." << "On" << false << false;
    // The environment record still supplies the version and counts as inspected although the
    // helper is off; only the warning tells that the interpreter cannot be used.
    QTest::newRow("custom without helper") << M::custom << "<exe>" << true << none << environment(true, "3.12.1") << M::custom
                                           << "<exe>" << "3.12.1" << "Custom interpreter requires Corvel Helper." << "Off" << false
                                           << true;
    // The helper answers but is not authenticated, which counts as "Off": the mode falls back to
    // the embedded runtime without a warning. The optional is spelled out because Qt Test requires
    // the type of each value to be exactly that of its column.
    QTest::newRow("venv, helper not authenticated") << M::helperVirtualEnvironment << QString() << true
                                                    << std::optional<HelperStatus>(helperStatus(true, std::nullopt)) << noEnv
                                                    << M::embedded << "Embedded runtime" << "Python 3.11" << QString() << "Off"
                                                    << false << true;
    // With a connected helper the mode is kept even though no environment is known. The path is
    // then where the environment would be, and this is the only row in which one can be created.
    QTest::newRow("venv without record") << M::helperVirtualEnvironment << QString() << true << connected << noEnv
                                         << M::helperVirtualEnvironment << "<venv>" << "Not created" << QString() << "On" << true
                                         << false;
    // When there is a record, its own Python path wins over the folder's .venv path. An
    // environment that exists can't be created again, hence the false.
    QTest::newRow("venv external python") << M::helperVirtualEnvironment << QString() << true << connected << environment(true)
                                          << M::helperVirtualEnvironment << "/env/bin/python" << "External Python" << QString()
                                          << "On" << false << true;
    QTest::newRow("venv without folder") << M::helperVirtualEnvironment << QString() << false << connected << noEnv
                                         << M::embedded << "Embedded runtime" << "Python 3.11" << QString() << "On" << false << true;
}

void TestProjectStatus::interpreterResolution()
{
    QFETCH(CorvelInterpreterMode, stored);
    QFETCH(QString, customPath);
    QFETCH(bool, folder);
    QFETCH(std::optional<HelperStatus>, helper);
    QFETCH(std::optional<ProjectEnvironment>, env);
    QFETCH(CorvelInterpreterMode, effective);
    QFETCH(QString, path);
    QFETCH(QString, version);
    QFETCH(QString, warning);
    QFETCH(QString, helperText);
    QFETCH(bool, canCreate);
    QFETCH(bool, inspected);

    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QString exe = sandbox.root() + "/python-exe";
    const QString file = sandbox.root() + "/python-file";
    ProjectSandbox::writeFile(exe, "#!/bin/sh\n");
    // Only this file gets the right to execute. The second one is written with default
    // permissions, and that difference is what the "not executable" row relies on.
    QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ProjectSandbox::writeFile(file, "");
    // Takes the text by value because QString::replace changes it in place. Text without a
    // placeholder comes back unchanged, so it can be used on every row. The folder name has to be
    // the same "Demo" that the store is opened with.
    const auto substitute = [&](QString text) {
        return text.replace("<exe>", exe).replace("<file>", file).replace("<venv>", sandbox.root() + "/Demo/.venv/bin/python");
    };

    CorvelProjectStore store(folder ? std::optional<QUrl>(sandbox.makeFolder("Demo")) : std::nullopt, false);
    store.setStructureScanner(std::make_shared<FixedScanner>());
    store.project.interpreterMode = stored;
    // A null path leaves the new project's own value alone; any other text, blanks included, is
    // stored after the placeholders are filled in.
    if (!customPath.isNull()) {
        store.project.customInterpreterPath = substitute(customPath);
    }
    // The facts must be in place before the snapshot is made, since it reads the embedded modules
    // from them. They are withdrawn before the first comparison because a failing QCOMPARE returns
    // from the function at once and would skip any clean-up after it.
    CorvelProjectRuntimeFacts::setShared(std::make_shared<LintToolchain>());
    const CorvelProjectSnapshot snapshot = store.makeSnapshot(helper, env);
    CorvelProjectRuntimeFacts::setShared(nullptr);

    QCOMPARE(snapshot.interpreterMode, effective);
    QCOMPARE(snapshot.interpreterPath, substitute(path));
    // Only the start is compared, so "Python 3.11" also accepts a text that goes on with a patch
    // number.
    QVERIFY2(snapshot.pythonVersion.startsWith(version), qPrintable(snapshot.pythonVersion));
    QCOMPARE(snapshot.interpreterWarning.value_or(QString()), warning);
    QCOMPARE(snapshot.helperStatus, helperText);
    // The version is passed on whenever a helper was given, even one shown as "Off": the row
    // without authentication still expects "1.2.0".
    QCOMPARE(snapshot.helperVersion, helper ? helper->version : std::nullopt);
    QCOMPARE(snapshot.canCreateVirtualEnvironment, canCreate);
    QCOMPARE(snapshot.packagesInspected, inspected);
    if (effective == CorvelInterpreterMode::embedded) {
        QCOMPARE(snapshot.packageCount, 2);
    }
}

void TestProjectStatus::healthList_data()
{
    // A keyword that healthList turns into changes to an otherwise healthy project. A keyword it
    // does not know changes nothing, so a new row here needs a branch there.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("issues");
    QTest::addColumn<CorvelProjectHealthSeverity>("severity");
    QTest::newRow("healthy") << "" << QStringList{} << CorvelProjectHealthSeverity::ok;
    QTest::newRow("deleted terminal folder") << "terminal" << QStringList{"terminal.workingDirectory.missing"}
                                             << CorvelProjectHealthSeverity::warning;
    QTest::newRow("custom without a path") << "custom-empty" << QStringList{"interpreter.custom.missing"}
                                           << CorvelProjectHealthSeverity::error;
    QTest::newRow("venv, helper off") << "venv-off" << QStringList{"helper.missing"} << CorvelProjectHealthSeverity::error;
    QTest::newRow("venv missing with local envs") << "venv-missing" << QStringList{"venv.missing"}
                                                  << CorvelProjectHealthSeverity::error;
    // Pixi metadata counts as a manifest that is not supported, so its own issue takes the place
    // of "manifest.missing".
    QTest::newRow("pixi only") << "pixi" << QStringList{"dependencies.unsupportedMetadata"} << CorvelProjectHealthSeverity::warning;
    QTest::newRow("nothing at all") << "bare"
                                    << QStringList{"manifest.missing", "source.missing", "tests.missing", "source.scanLimited"}
                                    << CorvelProjectHealthSeverity::warning;
    // The requirements file is known but no dependency was declared, so "requirements.empty" is
    // the only issue; nothing can be missing when nothing is asked for.
    QTest::newRow("empty requirements and missing deps") << "requirements" << QStringList{"requirements.empty"}
                                                         << CorvelProjectHealthSeverity::warning;
    QTest::newRow("missing dependencies, old python") << "deps"
                                                      << QStringList{"dependencies.missing", "python.version.incompatible"}
                                                      << CorvelProjectHealthSeverity::warning;
    // The list has a fixed order that does not depend on the order in which the inputs are set:
    // interpreter first, then access, then the run configuration.
    QTest::newRow("order: warning first, run last") << "order"
                                                    << QStringList{"interpreter.warning", "project.access.pathOnly",
                                                                   "run.script.missing", "run.workingDirectory.missing"}
                                                    << CorvelProjectHealthSeverity::error;
}

void TestProjectStatus::healthList()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, issues);
    QFETCH(CorvelProjectHealthSeverity, severity);

    // This is the healthy base: one manifest, one top-level Python file and one test file are just
    // enough to keep "manifest.missing", "source.missing" and "tests.missing" away. Setup "bare"
    // replaces the whole structure, which is why it gets all three.
    CorvelProjectStructure s;
    s.pyprojectPath = "/p/pyproject.toml";
    s.topLevelPythonFileCount = 1;
    s.testFileCount = 1;
    CorvelProjectStore::HealthInputs in;
    in.projectURL = QUrl::fromLocalFile("/tmp/");
    in.accessStatus = CorvelProjectAccessStatus::bookmark;
    in.helperConnected = true;

    if (setup == "terminal") {
        in.terminalWorkingDirectoryPath = "/does/not/exist";
    } else if (setup == "custom-empty") {
        in.storedMode = CorvelInterpreterMode::custom;
        // Whitespace alone counts as no path here, so the issue is that the path is missing and
        // not that the file does not exist.
        in.storedCustomInterpreterPath = " \n";
    } else if (setup == "venv-off") {
        in.storedMode = CorvelInterpreterMode::helperVirtualEnvironment;
        in.helperConnected = false;
    } else if (setup == "venv-missing") {
        in.storedMode = CorvelInterpreterMode::helperVirtualEnvironment;
        s.localVirtualEnvironmentPaths = {"/p/.venv-old", "/p/env"};
    } else if (setup == "pixi") {
        s.pyprojectPath.reset();
        s.pixiPath = "/p/pixi.toml";
        s.dependencyToolName = "Pixi";
    } else if (setup == "bare") {
        s = CorvelProjectStructure();
        s.fileScanLimitReached = true;
    } else if (setup == "requirements") {
        s.requirementsPath = "/p/requirements.txt";
    } else if (setup == "deps") {
        in.dependencyStatus = CorvelDependencyStatus{3, 0, {"a", "b", "c"}};
        // The answer is a definite false, not an empty optional, which would mean unknown. As
        // there is no current version, the message speaks of "current Python" instead of a number.
        in.pythonRequirementStatus = CorvelPythonRequirementStatus{">=3.12", std::nullopt, false};
    } else if (setup == "order") {
        in.interpreterWarning = "Custom interpreter does not exist.";
        in.accessStatus = CorvelProjectAccessStatus::savedPath;
        CorvelRunConfiguration run;
        run.scriptPath = "/no/script.py";
        run.workingDirectoryPath = "/no/folder";
        in.selectedRunConfiguration = run;
    }
    // The structure is handed over only now because the branches above still change s; copying it
    // earlier would lose those changes.
    in.structure = s;
    const CorvelProjectHealth health = CorvelProjectStore::evaluateHealth(in);
    QCOMPARE(issueIDs(health), issues);
    QCOMPARE(health.severity, severity);
    if (setup == "venv-missing") {
        // Local environments are listed by folder name, not by full path: "/p/.venv-old" appears
        // as ".venv-old".
        QVERIFY(health.issues.first().message.endsWith(" Existing local env: .venv-old, env."));
    }
    if (setup == "deps") {
        QCOMPARE(health.issues.at(0).message, QStringLiteral("3 declared dependency are missing from the project environment."));
        QCOMPARE(health.issues.at(1).message, QStringLiteral("current Python does not satisfy requires-python >=3.12."));
    }
}

void TestProjectStatus::noProjectFolder()
{
    ProjectSandbox sandbox;
    CorvelProjectStore store;
    store.project = CorvelProject::empty();
    store.project.terminalWorkingDirectoryPath = "/stored";
    const CorvelProjectSnapshot snapshot = store.makeSnapshot(std::nullopt, std::nullopt);
    QCOMPARE(snapshot.projectName, QStringLiteral("No Project"));
    QCOMPARE(snapshot.projectPath, std::nullopt);
    QVERIFY(!snapshot.structure);
    // Without a folder this one issue stands for the whole list. The stored terminal folder is
    // still passed on, but no issue is raised for it.
    QCOMPARE(issueIDs(snapshot.health), QStringList{"project.missing"});
    QCOMPARE(snapshot.health.severity, CorvelProjectHealthSeverity::error);
    QCOMPARE(snapshot.terminalWorkingDirectoryPath, QStringLiteral("/stored"));
    QCOMPARE(snapshot.helperStatus, QStringLiteral("Off"));
    QCOMPARE(snapshot.helperVersion, std::nullopt);
}

void TestProjectStatus::completionWords()
{
    CorvelProjectStructure s;
    s.packageNames = {"mypkg", "my-bad"};
    s.frameworkNames = {"FastAPI"};
    s.declaredDependencies = {"Django-Rest[extra]>=1", "# skip"};
    const QStringList words = CorvelProjectStore::languageCompletionWords(
        s, {"zope.interface", "Requests", "requests", "fastapi"}, true);
    // Package names must already be valid identifiers, so "my-bad" is dropped, while requirement
    // names are turned into import form: "Django-Rest[extra]>=1" becomes "Django_Rest". Installed
    // names keep the part before the dot. Repeats are found without regard to case and the first
    // spelling wins, so "requests" and "fastapi" add nothing.
    QCOMPARE(words, (QStringList{"mypkg", "FastAPI", "Django_Rest", "zope", "Requests"}));
    QVERIFY(CorvelProjectStore::languageCompletionWords(s, {"a"}, false).isEmpty());
    QStringList many;
    for (int i = 0; i < 450; ++i) {
        many.append(QStringLiteral("pkg%1").arg(i));
    }
    // The list stops at 400 entries, so 50 of the 450 names are left out.
    QCOMPARE(CorvelProjectStore::languageCompletionWords(std::nullopt, many, true).size(), 400);
}

void TestProjectStatus::entryPointDetection_data()
{
    QTest::addColumn<QString>("entry");  // relative to the project
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("frameworks");
    QTest::addColumn<bool>("sourceFolder");  // sourcePath = <project>/src
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("pythonPath");

    QTest::newRow("fastapi") << "main.py" << QByteArray("from fastapi import FastAPI\napp = FastAPI()\n") << QStringList{"FastAPI"}
                             << false << "FastAPI app" << "uvicorn" << QStringList{"main:app"} << false;
    // An annotated assignment is preferred to a plain one even when it comes later in the file, so
    // the target is "main:api" and not "main:app".
    QTest::newRow("annotated first") << "main.py"
                                     << QByteArray("app = FastAPI()\n\napi: FastAPI = FastAPI(title='x')\n")
                                     << QStringList{"FastAPI"} << false << "FastAPI app" << "uvicorn" << QStringList{"main:api"} << false;
    // The module name is counted from the source folder, and __init__.py stands for its package:
    // src/pkg/__init__.py becomes "pkg". That import works only with the source folder on
    // PYTHONPATH, hence the true at the end.
    QTest::newRow("flask in a source folder") << "src/pkg/__init__.py" << QByteArray("from flask import Flask\napp = Flask(__name__)\n")
                                              << QStringList{"Flask"} << true << "Flask app" << "flask"
                                              << QStringList{"--app", "pkg:app", "run"} << true;
    // "my-app" cannot be imported as a module, so there is no target for uvicorn. The file is run
    // as a script and named by its relative path.
    QTest::newRow("hyphenated folder falls to script") << "my-app/main.py" << QByteArray("app = FastAPI()\n")
                                                       << QStringList{"FastAPI"} << false << "my-app/main.py" << QString()
                                                       << QStringList{} << false;
    // In a regular expression "$" also matches before a final line break, so a name check that
    // ends that way would accept "app\n". The check must reach the true end of the text.
    QTest::newRow("folder ending in a line break falls to script")
        << "app\n/main.py" << QByteArray("app = FastAPI()\n") << QStringList{"FastAPI"} << false << "app\n/main.py" << QString()
        << QStringList{} << false;
    QTest::newRow("manage.py without Django") << "manage.py" << QByteArray() << QStringList{} << false << "manage.py" << QString()
                                              << QStringList{} << false;
    QTest::newRow("Django with app.py") << "app.py" << QByteArray() << QStringList{"Django"} << false << "app.py" << QString()
                                        << QStringList{} << false;
    // Django is run through manage.py itself, so there is an argument but no module. It wins
    // although the file contains a Celery object that could be used.
    QTest::newRow("Django beats Celery") << "manage.py" << QByteArray("from celery import Celery\napp = Celery('x')\n")
                                         << QStringList{"Django", "Celery"} << false << "Django server" << QString()
                                         << QStringList{"runserver"} << false;
    // The order of the framework names does not matter: Celery is listed first and Streamlit is
    // still chosen. The Typer and Click row below shows the same.
    QTest::newRow("Streamlit beats Celery") << "app.py" << QByteArray("app = Celery('x')\n") << QStringList{"Celery", "Streamlit"}
                                            << false << "Streamlit app" << "streamlit" << QStringList{} << false;
    // The qualified call celery.Celery is recognised, and the variable may have any name. The
    // first "worker" in the arguments is that variable, the second is Celery's own command.
    QTest::newRow("celery") << "tasks.py" << QByteArray("import celery\nworker = celery.Celery('t')\n") << QStringList{"Celery"}
                            << false << "Celery worker" << "celery"
                            << QStringList{"-A", "tasks:worker", "worker", "--loglevel=info"} << false;
    QTest::newRow("Typer before Click") << "cli.py" << QByteArray() << QStringList{"Click CLI", "Typer CLI"} << false << "Typer CLI"
                                        << QString() << QStringList{} << false;
    QTest::newRow("Gradio not for cli.py") << "cli.py" << QByteArray() << QStringList{"Gradio"} << false << "cli.py" << QString()
                                           << QStringList{} << false;
}

void TestProjectStatus::entryPointDetection()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, frameworks);
    QFETCH(bool, sourceFolder);
    QFETCH(QString, name);
    QFETCH(QString, module);
    QFETCH(QStringList, arguments);
    QFETCH(bool, pythonPath);

    ProjectSandbox sandbox;
    const QUrl root = sandbox.makeFolder("proj");
    const QString rootPath = sandbox.root() + "/proj";
    // The file has to exist with its text, because the name of the app object is read from it. The
    // structure is filled in by hand, so no scan takes part.
    ProjectSandbox::writeFile(rootPath + u'/' + entry, text);
    CorvelProjectStructure s;
    s.entryPointPath = rootPath + u'/' + entry;
    s.frameworkNames = frameworks;
    if (sourceFolder) {
        s.sourcePath = rootPath + "/src";
    }
    const auto configuration = CorvelProjectStore::detectedEntryPointConfiguration(root, s);
    QVERIFY(configuration);
    QCOMPARE(configuration->id, QStringLiteral("detected-entry-point"));
    QCOMPARE(configuration->name, name);
    QCOMPARE(configuration->moduleName.value_or(QString()), module);
    QCOMPARE(configuration->arguments, arguments);
    QCOMPARE(configuration->workingDirectoryPath, rootPath);
    QCOMPARE(configuration->scriptRelativePath, entry);
    // The source folder comes before the project folder, so its modules are found first. In the
    // other rows the variable is absent and reads as an empty text.
    QCOMPARE(configuration->environmentVariables.value("PYTHONPATH"), pythonPath ? rootPath + "/src:" + rootPath : QString());

    s.sourcePath = rootPath;
    // When the source folder is the project folder there is nothing to add, so the environment is
    // empty.
    QVERIFY(CorvelProjectStore::sourceRootEnvironment(root, s.sourcePath).isEmpty());
    QCOMPARE(CorvelProjectStore::detectedEntryPointConfiguration(std::nullopt, s), std::nullopt);
}

void TestProjectStatus::diagnostics_data()
{
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardError");
    QTest::addColumn<QStringList>("ids");  // "<root>" stands for the project folder

    const QString report = R"({"generalDiagnostics": [
        {"file": "<root>/pkg/mod.py", "severity": "error", "message": "m", "range": {"start": {"line": 0, "character": 4}}, "rule": "r"},
        {"file": "", "severity": "warning", "message": "skipped"},
        {"file": "/elsewhere/x.py", "severity": "information", "message": "no range"}]})";
    // Each id is file, line, column and position in the report. Lines and columns count from 0 in
    // the report and from 1 in the id, so 0 and 4 become 1 and 5; an entry without a range gets
    // 1:1. The entry without a file is skipped but keeps its position, so the last id ends in 2.
    QTest::newRow("report on stdout") << report << "" << QStringList{"<root>/pkg/mod.py:1:5:0", "/elsewhere/x.py:1:1:2"};
    // Standard error is read when standard output holds nothing but whitespace.
    QTest::newRow("report on stderr") << "  \n" << report << QStringList{"<root>/pkg/mod.py:1:5:0", "/elsewhere/x.py:1:1:2"};
    // File names may contain "%1" or "%2", which chained QString::arg calls would take for
    // placeholders and replace. The id must carry such names unchanged.
    QTest::newRow("percent signs in file names")
        << R"({"generalDiagnostics": [
               {"file": "<root>/%1.py", "severity": "error", "message": "m", "range": {"start": {"line": 2, "character": 0}}},
               {"file": "<root>/%2 of %1.py", "severity": "error", "message": "m"}]})"
        << "" << QStringList{"<root>/%1.py:3:1:0", "<root>/%2 of %1.py:1:1:1"};
    // Text ahead of the JSON makes the report unreadable. The result is an empty list and not
    // nullopt, which is kept for tasks that give no diagnostics.
    QTest::newRow("progress before json") << "Loading...\n" + report << "" << QStringList{};
    QTest::newRow("element without message")
        << R"({"generalDiagnostics": [{"file": "/a.py", "severity": "error"}]})" << "" << QStringList{};
    // A range that is there but incomplete is not treated like a missing one: the entry does not
    // fall back to 1:1 and yields no diagnostic.
    QTest::newRow("range without character")
        << R"({"generalDiagnostics": [{"file": "/a.py", "severity": "error", "message": "m", "range": {"start": {"line": 1}}}]})"
        << "" << QStringList{};
}

void TestProjectStatus::diagnostics()
{
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardError);
    QFETCH(QStringList, ids);
    ProjectSandbox sandbox;
    sandbox.setUpFolders();
    const QString root = sandbox.root() + "/Demo";
    CorvelProjectStore store(sandbox.makeFolder("Demo"), false);
    QCOMPARE(store.parseDiagnostics(CorvelProjectTask::test, standardOutput, standardError), std::nullopt);
    // The outputs are copied first because replace works in place. The sandbox path is put in here
    // and taken out of the ids again below, so the table stays independent of where the sandbox
    // lies.
    const auto diagnostics = store.parseDiagnostics(CorvelProjectTask::analyze, QString(standardOutput).replace("<root>", root),
                                                    QString(standardError).replace("<root>", root));
    QVERIFY(diagnostics);
    QStringList actual;
    for (const CorvelProjectDiagnostic& d : *diagnostics) {
        actual.append(QString(d.id).replace(root, "<root>"));
    }
    QCOMPARE(actual, ids);
    // Picks the rows that use the shared report. The row with percent signs also has two ids, so
    // the size alone would not be enough. The second file lies outside the project and therefore
    // has no relative path.
    if (ids.size() == 2 && ids.first().startsWith("<root>/pkg/")) {
        QCOMPARE(diagnostics->at(0).relativePath, QStringLiteral("pkg/mod.py"));
        QCOMPARE(diagnostics->at(0).rule, QStringLiteral("r"));
        QCOMPARE(diagnostics->at(1).relativePath, std::nullopt);
    }
}

void TestProjectStatus::outputPreview()
{
    QCOMPARE(CorvelProjectStore::outputPreview(std::nullopt), std::nullopt);
    QCOMPARE(CorvelProjectStore::outputPreview(" \n\n "), std::nullopt);
    const QString exact(4000, u'x');
    QCOMPARE(CorvelProjectStore::outputPreview(exact), exact);
    // The end of the output is kept and the beginning is cut: of 4001 characters the leading "a"
    // goes, and the marker line is put in front of the remaining 4000.
    QCOMPARE(CorvelProjectStore::outputPreview(u'a' + exact), "...\n" + exact);
    // Characters are what the user sees: an emoji is one, though two code units.
    const QString emoji = QStringLiteral("\U0001F600");
    QString emojis;
    for (int i = 0; i < 4000; ++i) {
        emojis += emoji;
    }
    // These are 4000 characters but 8000 code units, so a limit counted with QString::size would
    // cut here. In the next check the cut must also fall between two emojis and never inside a
    // surrogate pair.
    QCOMPARE(CorvelProjectStore::outputPreview(emojis), emojis);
    QCOMPARE(CorvelProjectStore::outputPreview("b" + emojis), "...\n" + emojis);
}

void TestProjectStatus::structureTexts_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty: dependencies") << "" << "dependencySummary" << "None";
    QTest::newRow("empty: requirements") << "" << "requirementFilesSummary" << "Not detected";
    QTest::newRow("empty: declared") << "" << "declaredDependencySummary" << "None detected";
    QTest::newRow("empty: source") << "" << "sourceSummary" << "Not detected";
    QTest::newRow("empty: import detail") << "" << "importRootDetail" << "No import root was detected for this project.";
    QTest::newRow("empty: python files") << "" << "pythonFileCountText" << "0 Python files";
    QTest::newRow("both manifests: dependencies") << "both" << "dependencySummary" << "pyproject.toml";
    // The two answers differ on purpose of the question: the summary names pyproject.toml first,
    // while the install target prefers requirements.txt when both are present.
    QTest::newRow("both manifests: install") << "both" << "installTarget" << "requirements.txt";
    QTest::newRow("requirements folder") << "reqdir" << "requirementFilesSummary" << "requirements/dev.txt";
    QTest::newRow("requirements folder install") << "reqdir" << "installTarget" << "requirements/dev.txt";
    QTest::newRow("pixi only") << "pixi" << "unsupportedDependencyMetadataName" << "pixi.toml";
    QTest::newRow("Pipfile") << "pipfile" << "dependencySummary" << "Pipfile";
    // The same field holds both files, but a Pipfile is named as a source of dependencies and
    // poetry.lock only counts as a lockfile.
    QTest::newRow("poetry.lock") << "poetrylock" << "dependencySummary" << "Lockfile only";
    // The summary shows four names and counts the rest, 7 - 4 = 3; the detail text in the next row
    // lists them all.
    QTest::newRow("seven groups") << "groups" << "dependencyGroupSummary" << "a, b, c, d, +3 more";
    QTest::newRow("seven groups detail") << "groups" << "dependencyGroupDetail" << "Groups: a, b, c, d, e, f, g";
    // The plus sign says that the scan stopped early and there may be more files. The noun still
    // follows the number 1 and stays singular.
    QTest::newRow("limited count") << "limited" << "testFileCountText" << "1+ test file";
    QTest::newRow("main entry") << "mainentry" << "entryPointSummary" << "app/__main__.py";
    QTest::newRow("tests in source") << "srctests" << "testsSummary" << "src/pkg/tests/";
    QTest::newRow("root tests") << "roottests" << "testsSummary" << "tests/";
    QTest::newRow("git branch") << "git" << "gitDetail" << "Branch: main\nMetadata: /p/.git";
    QTest::newRow("basedpyright in pyproject") << "basedpyright" << "toolConfigurationDetail" << "basedpyright: pyproject.toml";
}

void TestProjectStatus::structureTexts()
{
    QFETCH(QString, setup);
    QFETCH(QString, property);
    QFETCH(QString, expected);
    ProjectSandbox sandbox;
    CorvelProjectStructure s;
    if (setup == "both") {
        s.pyprojectPath = "/p/pyproject.toml";
        s.requirementsPath = "/p/requirements.txt";
    } else if (setup == "reqdir") {
        s.requirementFilePaths = {"/p/requirements/dev.txt"};
    } else if (setup == "pixi") {
        s.pixiPath = "/p/pixi.toml";
    } else if (setup == "pipfile") {
        s.lockfilePath = "/p/Pipfile";
    } else if (setup == "poetrylock") {
        s.lockfilePath = "/p/poetry.lock";
    } else if (setup == "groups") {
        s.dependencyGroupNames = {"a", "b", "c", "d", "e", "f", "g"};
    } else if (setup == "limited") {
        s.testFileCount = 1;
        s.fileScanLimitReached = true;
    } else if (setup == "mainentry") {
        s.entryPointPath = "/p/src/app/__main__.py";
    } else if (setup == "srctests") {
        s.sourcePath = "/p/src";
        s.testsPath = "/p/src/pkg/tests";
    } else if (setup == "roottests") {
        s.testsPath = "/p/tests";
    } else if (setup == "git") {
        s.gitPath = "/p/.git";
        s.gitBranchName = "main";
    } else if (setup == "basedpyright") {
        // This setup needs a real file: the path alone is that of any pyproject.toml, and only the
        // table inside tells basedpyright from pyright.
        ProjectSandbox::writeFile(sandbox.root() + "/pyproject.toml", "[tool.basedpyright]\nstrict = []\n");
        s.pyrightConfigPath = sandbox.root() + "/pyproject.toml";
        QVERIFY(s.configuredToolNames().contains("basedpyright"));
    }
    // The lambdas capture s by reference and run only when called, so each reads the structure as
    // the setup left it. "nil" makes an empty optional visible in a comparison of texts.
    const QHash<QString, std::function<QString()>> properties{
        {"dependencySummary", [&] { return s.dependencySummary(); }},
        {"requirementFilesSummary", [&] { return s.requirementFilesSummary(); }},
        {"declaredDependencySummary", [&] { return s.declaredDependencySummary(); }},
        {"sourceSummary", [&] { return s.sourceSummary(); }},
        {"importRootDetail", [&] { return s.importRootDetail(); }},
        {"pythonFileCountText", [&] { return s.pythonFileCountText(); }},
        {"installTarget", [&] { return s.installTarget().value_or("nil"); }},
        {"unsupportedDependencyMetadataName", [&] { return s.unsupportedDependencyMetadataName().value_or("nil"); }},
        {"dependencyGroupSummary", [&] { return s.dependencyGroupSummary(); }},
        {"dependencyGroupDetail", [&] { return s.dependencyGroupDetail(); }},
        {"testFileCountText", [&] { return s.testFileCountText(); }},
        {"entryPointSummary", [&] { return s.entryPointSummary(); }},
        {"testsSummary", [&] { return s.testsSummary(); }},
        {"gitDetail", [&] { return s.gitDetail(); }},
        {"toolConfigurationDetail", [&] { return s.toolConfigurationDetail(); }},
    };
    // A property name that is not in the map gives an empty std::function, and calling that throws
    // std::bad_function_call. Every name used in the table needs an entry above.
    QCOMPARE(properties.value(property)(), expected);
}

void TestProjectStatus::defaultScannerFillsWhatIsCheap()
{
    ProjectSandbox sandbox;
    const QUrl root = sandbox.makeFolder("proj");
    const QString p = sandbox.root() + "/proj";
    ProjectSandbox::writeFile(p + "/requirements.txt", "flask>=3\n# comment\n-r other.txt\n");
    ProjectSandbox::writeFile(p + "/main.py", "");
    ProjectSandbox::writeFile(p + "/pkg/__init__.py", "");
    ProjectSandbox::writeFile(p + "/tests/test_main.py", "");
    ProjectSandbox::writeFile(p + "/.venv/pyvenv.cfg", "");
    ProjectSandbox::writeFile(p + "/.venv/lib/x.py", "");  // hidden: not counted
    const CorvelProjectStructure s = CorvelProjectStructureScanner::shared()->inspect(root);
    QCOMPARE(s.requirementsPath, p + "/requirements.txt");
    // Only the real requirement is kept; the comment and the "-r" line are left out, and other.txt
    // does not have to exist.
    QCOMPARE(s.declaredDependencies, QStringList{"flask>=3"});
    QCOMPARE(s.entryPointPath, p + "/main.py");
    QCOMPARE(s.packageNames, QStringList{"pkg"});
    QCOMPARE(s.testsPath, p + "/tests");
    QCOMPARE(s.localVirtualEnvironmentPaths, QStringList{p + "/.venv"});
    QCOMPARE(s.topLevelPythonFileCount, 1);
    // The three are main.py, pkg/__init__.py and tests/test_main.py. The last one is also the
    // single test file, so the counts overlap and must not be added up.
    QCOMPARE(s.pythonFileCount, 3);
    QCOMPARE(s.testFileCount, 1);
    QVERIFY(!s.fileScanLimitReached);
}

// The class with Q_OBJECT is defined in this .cpp file, so the generated moc code has to be
// included after it, at the end.
CORVEL_TEST_CLASS(TestProjectStatus)
#include "tst_project_status.moc"
