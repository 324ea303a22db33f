// The status records' texts, the run-text helpers, the snapshot's derived
// texts and the presentations built from it.
#include "CorvelTest.h"
#include "StatusTestSupport.h"

#include "CorvelHelperStatusPresentation.h"
#include "CorvelProjectStatusPresentations.h"
#include "CorvelProjectTaskAvailability.h"
#include "CorvelRunArgumentsValidation.h"
#include "CorvelShellArguments.h"
#include "ToolsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;


namespace {

using Severity = CorvelProjectHealthSeverity;
using LS = CorvelProjectLanguageServerReadiness;
namespace Status = CorvelProjectSnapshotStatus;

// The starting point of most tests below: a project in embedded mode, without helper, warning or
// Python requirement. Tests change single fields of it, so a new default here shifts many
// expectations. The path can be replaced where a folder must really exist.
CorvelProjectSnapshot project(const QString& path = u"/p"_s)
{
    CorvelProjectSnapshot snapshot;
    snapshot.projectName = u"demo"_s;
    snapshot.projectPath = path;
    snapshot.pythonVersion = u"3.11.4"_s;
    snapshot.interpreterPath = u"/p/.venv/bin/python"_s;
    return snapshot;
}

// Issues are numbered from 1 in the order given: {error, warning} yields "Message 1." as an error
// and "Message 2." as a warning. The overall severity is left at its default.
CorvelProjectHealth health(const QList<Severity>& severities)
{
    CorvelProjectHealth made;
    int n = 0;
    for (Severity severity : severities) {
        made.issues.append({u"issue.%1"_s.arg(++n), u"Message %1."_s.arg(n), severity});
    }
    return made;
}

// A toolchain with every capability, or none at all.
struct Toolchains {
    // Declared before the toolchain that reads from it, so the directory is removed only after
    // that toolchain is gone.
    QTemporaryDir dir;
    std::unique_ptr<CorvelBundledToolchain::Folder> full;
    // Built from no folder at all, this one offers no capability but can still say why through
    // unavailableMessage.
    CorvelBundledToolchain::Folder empty{std::nullopt};

    Toolchains()
    {
        // The manifest and the folder are made for the architecture the test runs on, so the full
        // toolchain matches its host on any machine.
        const QString arch = CorvelBundledToolchain::hostArchitecture();
        ToolsTest::makeToolchainFolder(dir.path(), ToolsTest::acceptedManifest(arch), arch);
        // Made only after the files have been written, which is why it is a pointer and not a
        // plain member like the empty one.
        full = std::make_unique<CorvelBundledToolchain::Folder>(dir.path());
    }
};

}  // namespace

// Qt Test stores data columns by meta type, and QFETCH_VALUE asks for the same type when it reads
// them back. The declarations have to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(CorvelProjectSnapshot)
Q_DECLARE_METATYPE(CorvelProjectHealth)
Q_DECLARE_METATYPE(LS)

class TestStatusRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void healthTexts_data()
    {
        QTest::addColumn<CorvelProjectHealth>("health");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("detail");
        QTest::newRow("none") << CorvelProjectHealth{} << u"Ready"_s << u"No project setup issues detected."_s;
        QTest::newRow("one warning") << health({Severity::warning}) << u"1 warning"_s << u"Warnings: Message 1."_s;
        // The two texts treat an ok finding differently: the summary counts it among the warnings,
        // while the detail labels it Ready.
        QTest::newRow("ok finding counts as a warning") << health({Severity::ok}) << u"1 warning"_s << u"Ready: Message 1."_s;
        // As soon as there is an error, the summary counts errors only: two errors and three
        // warnings read "2 setup issues". The detail still lists all five, in their stored order
        // and not sorted by severity.
        QTest::newRow("errors counted alone")
            << health({Severity::warning, Severity::error, Severity::warning, Severity::error, Severity::warning})
            << u"2 setup issues"_s
            << u"Warnings: Message 1.\nNeeds Setup: Message 2.\nWarnings: Message 3.\nNeeds Setup: Message 4.\nWarnings: Message 5."_s;
        QTest::newRow("one error") << health({Severity::error, Severity::warning}) << u"1 setup issue"_s
                                   << u"Needs Setup: Message 1.\nWarnings: Message 2."_s;
    }
    void healthTexts()
    {
        QFETCH(CorvelProjectHealth, health);
        QFETCH(QString, summary);
        QFETCH(QString, detail);
        // The stored severity is not consulted.
        health.severity = Severity::ok;
        QCOMPARE(health.summaryText(), summary);
        QCOMPARE(health.detailText(), detail);
    }

    void requirementTexts_data()
    {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<std::optional<bool>>("matches");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("third");
        // A missing version decides the summary even though matches is true, while the third
        // detail line follows matches alone and reports a satisfied requirement.
        QTest::newRow("no version") << std::optional<QString>() << std::optional<bool>(true) << u"Requires >=3.10"_s
                                    << u"Requirement is satisfied."_s;
        // An empty matches means the check came to no result, which must not read as either
        // satisfied or incompatible.
        QTest::newRow("undecided") << std::optional<QString>(u"3.9"_s) << std::optional<bool>() << u"3.9, requires >=3.10"_s
                                   << u"Requirement could not be fully verified."_s;
        QTest::newRow("false") << std::optional<QString>(u"3.9"_s) << std::optional<bool>(false) << u"3.9 incompatible"_s
                               << u"Requirement is not satisfied."_s;
        QTest::newRow("true") << std::optional<QString>(u"3.12"_s) << std::optional<bool>(true) << u"3.12 OK"_s
                              << u"Requirement is satisfied."_s;
    }
    void requirementTexts()
    {
        QFETCH(std::optional<QString>, version);
        QFETCH(std::optional<bool>, matches);
        const CorvelPythonRequirementStatus status{u">=3.10"_s, version, matches};
        // QFETCH_VALUE reads a column within an expression, without a local variable. The type
        // given must be exactly the one used in addColumn, since the data is cast to it.
        QCOMPARE(status.summary(), QFETCH_VALUE(QString, summary));
        // The argument is the text used when the status has no version of its own, as in the "no
        // version" row.
        const QStringList lines = status.detailLines(u"not inspected"_s);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], u"Requires Python >=3.10."_s);
        QCOMPARE(lines[1], u"Current version: "_s + version.value_or(u"not inspected"_s) + u"."_s);
        QCOMPARE(lines[2], QFETCH_VALUE(QString, third));
    }

    void dependencyTexts_data()
    {
        QTest::addColumn<int>("declared");
        QTest::addColumn<int>("installed");
        QTest::addColumn<int>("missing");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("missingText");
        QTest::newRow("two missing") << 4 << 2 << 2 << u"2/4 installed"_s << u"m1, m2"_s;
        // With nothing missing, the summary shows the declared count on both sides: 4 declared and
        // 3 installed read "4/4 installed", not "3/4".
        QTest::newRow("nothing missing reads complete") << 4 << 3 << 0 << u"4/4 installed"_s << u"None"_s;
        QTest::newRow("none declared") << 0 << 0 << 0 << u"None declared"_s << u"None"_s;
        QTest::newRow("five") << 5 << 0 << 5 << u"0/5 installed"_s << u"m1, m2, m3, m4, m5"_s;
        // Five names are the limit. From the sixth on the rest is only counted, so 6 missing end
        // in "+1 more" and 12 in "+7 more".
        QTest::newRow("six") << 6 << 0 << 6 << u"0/6 installed"_s << u"m1, m2, m3, m4, m5, +1 more"_s;
        QTest::newRow("twelve") << 12 << 0 << 12 << u"0/12 installed"_s << u"m1, m2, m3, m4, m5, +7 more"_s;
    }
    void dependencyTexts()
    {
        QFETCH(int, missing);
        CorvelDependencyStatus status{QFETCH_VALUE(int, declared), QFETCH_VALUE(int, installed), {}};
        // The names are made from the missing column alone. The declared and installed counts are
        // passed separately, so a row can hold counts that do not add up.
        for (int i = 1; i <= missing; ++i) {
            status.missingDependencies.append(u"m%1"_s.arg(i));
        }
        QCOMPARE(status.installedSummary(), QFETCH_VALUE(QString, summary));
        QCOMPARE(status.missingDependencySummary(), QFETCH_VALUE(QString, missingText));
    }

    void durations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.0004") << 0.0004 << u"0 ms"_s;
        // The unit is chosen before rounding: 0.9996 is below one second, so its 999.6 ms become
        // "1000 ms" and not "1.0 s".
        QTest::newRow("0.9996") << 0.9996 << u"1000 ms"_s;
        QTest::newRow("1") << 1.0 << u"1.0 s"_s;
        // The same holds at the next border: 59.96 is still below 60 and keeps its seconds,
        // rounded to one decimal as "60.0 s".
        QTest::newRow("59.96") << 59.96 << u"60.0 s"_s;
        QTest::newRow("60") << 60.0 << u"1m 0s"_s;
        // The total is rounded before it is split: 3599.5 becomes 3600, which is 60 minutes and 0
        // seconds. Splitting first could give "59m 60s". There is no unit above minutes.
        QTest::newRow("3599.5 rounds up") << 3599.5 << u"60m 0s"_s;
        QTest::newRow("125.4") << 125.4 << u"2m 5s"_s;
        // A negative value is below one second and so is shown in milliseconds with its sign.
        QTest::newRow("negative") << -0.25 << u"-250 ms"_s;
        // Values that are not finite have no meaningful digits and get a dash instead.
        QTest::newRow("nan") << std::nan("") << u"\u2014"_s;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << u"\u2014"_s;
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << u"\u2014"_s;
        // A number this large is finite but does not fit a 64-bit integer, and converting it to
        // one is undefined in C++. It must get the dash before any such conversion; the next row
        // checks the negative side.
        QTest::newRow("past 64 bits") << 1e300 << u"\u2014"_s;
        QTest::newRow("past 64 bits below zero") << -1e19 << u"\u2014"_s;
    }
    void durations() { QCOMPARE(formatDuration(QFETCH_VALUE(double, seconds)), QFETCH_VALUE(QString, text)); }

    void argumentsRoundTrip()
    {
        // One argument for each quoting case: a single quote, a space, a backslash, double quotes,
        // an empty string, and a word that needs nothing.
        const QStringList list{u"it's"_s, u"a b"_s, u"c\\d"_s, u"\"q\""_s, u""_s, u"plain"_s};
        const QString line = quoteShellArguments(list);
        // Quoted arguments get double quotes, inside which only the backslash and the double quote
        // are escaped; the single quote stays as it is. The empty argument has to appear as a pair
        // of quotes or it would vanish from the line.
        QCOMPARE(line, u"\"it's\" \"a b\" \"c\\\\d\" \"\\\"q\\\"\" \"\" plain"_s);
        // Parsing the quoted line must give back the very same list, so a change to the quoting
        // rules needs a matching change in the parser.
        QCOMPARE(CorvelRunArgumentsValidation::parse(line).arguments, list);
        QCOMPARE(quoteShellArguments({u"a"_s, u""_s, u"b"_s}), u"a \"\" b"_s);

        const auto parsed = CorvelRunArgumentsValidation::parse(u"a \"b c\" d"_s);
        QCOMPARE(parsed.arguments, (QStringList{u"a"_s, u"b c"_s, u"d"_s}));
        // An open quote does not lose text: what follows it is still returned as an argument,
        // together with the quote character that was never closed.
        const auto open = CorvelRunArgumentsValidation::parse(u"a 'b c"_s);
        QCOMPARE(open.arguments, (QStringList{u"a"_s, u"b c"_s}));
        QCOMPARE(open.unterminatedQuote, std::optional<QChar>(u'\''));
        // A backslash at the end has nothing to escape and is kept as an ordinary character.
        QCOMPARE(CorvelRunArgumentsValidation::parse(u"x\\"_s).arguments, QStringList{u"x\\"_s});
        // Blanks alone give no argument at all, in contrast to an explicit pair of quotes, which
        // gives an empty one.
        QVERIFY(CorvelRunArgumentsValidation::parse(u"  \t "_s).arguments.isEmpty());
    }

    void environmentText()
    {
        // Six lines with two good ones. In " B = two " the name loses its blanks and the value
        // keeps the leading one but loses the trailing one, giving " two".
        const auto parsed = parseEnvironmentText(u"A=1\n\nbad\n B = two \n=x\nC D=3"_s);
        QCOMPARE(parsed.variables, (QMap<QString, QString>{{u"A"_s, u"1"_s}, {u"B"_s, u" two"_s}}));
        QCOMPARE(parsed.invalidLines, (QList<int>{3, 5, 6}));
        // Sorted by name with case taken into account, so "B" comes before "a". The value "=x"
        // gives "a==x", which stays readable because the first equals sign ends the name.
        QCOMPARE(formatEnvironmentText({{u"b"_s, u"2"_s}, {u"B"_s, u"1"_s}, {u"a"_s, u"=x"_s}}), u"B=1\na==x\nb=2"_s);
        QCOMPARE(formatEnvironmentText({}), QString());
    }

    void pathValidators()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"python"_s);
        QFile f(file);
        // Creates an empty file without execute permission. It is reported as usable below, so the
        // validator asks for an existing file and not for a runnable one.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        using I = CorvelCustomInterpreterPathStatus;
        QCOMPARE(validateCustomInterpreterPath(u"   "_s).status, I::empty);
        QCOMPARE(validateCustomInterpreterPath(u"bin/python"_s).status, I::notAbsolute);
        // Surrounding blanks are removed before the checks, and the cleaned path is what the
        // caller gets back.
        const auto trimmed = validateCustomInterpreterPath(u"  "_s + file + u" "_s);
        QCOMPARE(trimmed.path, file);
        QCOMPARE(trimmed.status, I::usable);
        QCOMPARE(validateCustomInterpreterPath(dir.path()).status, I::directory);
        // A path that continues below a regular file cannot exist and counts as missing.
        QCOMPARE(validateCustomInterpreterPath(file + u"/below"_s).status, I::missing);

        using W = CorvelWorkingDirectoryPathStatus;
        // A blank entry is a valid choice here, unlike for the interpreter: it means the project
        // folder, and the returned path stays empty. Only without a project folder is there
        // nothing to fall back on.
        const auto empty = validateWorkingDirectoryPath(u"   "_s, u"/p"_s);
        QCOMPARE(empty.status, W::usesProjectFolder);
        QCOMPARE(empty.path, QString());
        QCOMPARE(validateWorkingDirectoryPath(u""_s, u""_s).status, W::noProjectFolder);
        QCOMPARE(validateWorkingDirectoryPath(dir.path(), u"/p"_s).status, W::directory);
        QCOMPARE(validateWorkingDirectoryPath(file, u"/p"_s).status, W::notDirectory);
        QCOMPARE(validateWorkingDirectoryPath(dir.filePath(u"gone"_s), u"/p"_s).status, W::missing);
    }
};

class TestSnapshotTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows follow the order in which the conditions are checked. Several snapshots break more
    // than one condition, so that the expected value shows which one wins, and later rows repair
    // the helper snapshot one field at a time.
    void languageServerReadiness_data()
    {
        QTest::addColumn<CorvelProjectSnapshot>("snapshot");
        QTest::addColumn<bool>("toolchainAnalyzes");
        QTest::addColumn<LS>("readiness");
        auto base = project();
        // Lacks the project as well, so that the expected disabled shows the switch being checked
        // first.
        auto off = base;
        off.languageServerEnabled = false;
        off.projectPath.reset();
        QTest::newRow("switched off wins over no project") << off << true << LS::disabled;
        auto none = base;
        none.projectPath.reset();
        QTest::newRow("no project") << none << true << LS::noProject;
        // A custom interpreter runs through the helper, so even a toolchain that can analyze does
        // not make up for its absence.
        auto custom = base;
        custom.interpreterMode = CorvelInterpreterMode::custom;
        QTest::newRow("custom without helper") << custom << true << LS::helperRequired;
        // Without the helper the missing .venv and the warning are both passed over: the answer is
        // ready or pyrightMissing depending on the toolchain alone.
        auto venv = base;
        venv.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        venv.interpreterWarning = u"Broken."_s;
        QTest::newRow("no helper: only the toolchain decides") << venv << true << LS::ready;
        QTest::newRow("no helper, no analyze tool") << venv << false << LS::pyrightMissing;
        // The same snapshot with the helper present: now the warning and the missing .venv count,
        // in that order.
        auto helper = venv;
        helper.helperAvailable = true;
        QTest::newRow("warning before missing venv") << helper << true << LS::interpreterIssue;
        helper.interpreterWarning.reset();
        QTest::newRow("venv missing") << helper << true << LS::virtualEnvironmentMissing;
        helper.virtualEnvironmentExists = true;
        // The editors ask the toolchain's Pyright whenever it is there: what
        // the project environment lacks then does not stop them.
        QTest::newRow("tools not inspected, the toolchain answers") << helper << true << LS::ready;
        // Only without the toolchain does it matter what was found in the project environment, and
        // uninspected tools are then reported before a missing pyright.
        QTest::newRow("tools not inspected") << helper << false << LS::toolsNotInspected;
        helper.projectToolStatus.toolsInspected = true;
        QTest::newRow("no pyright in the environment, the toolchain answers") << helper << true << LS::ready;
        QTest::newRow("pyright missing") << helper << false << LS::pyrightMissing;
        helper.projectToolStatus.pyrightAvailable = true;
        // The reverse case: the project's own pyright is enough when the toolchain cannot analyze.
        QTest::newRow("ready") << helper << false << LS::ready;
    }
    void languageServerReadiness()
    {
        // This slot runs once for each data row. Being static, the folder is written once and
        // shared, which is fine because the rows only read it.
        static Toolchains toolchains;
        QFETCH(CorvelProjectSnapshot, snapshot);
        const auto* toolchain = QFETCH_VALUE(bool, toolchainAnalyzes) ? toolchains.full.get() : &toolchains.empty;
        QCOMPARE(Status::languageServerReadiness(snapshot, toolchain), QFETCH_VALUE(LS, readiness));
    }

    void languageServerHelp()
    {
        Toolchains toolchains;
        // Without a project the help ends by asking for a folder, even though the toolchain could
        // analyze.
        auto none = project();
        none.projectPath.reset();
        QCOMPARE(Status::languageServerHelp(none, toolchains.full.get()),
                 u"Language server is enabled for this project.\nAnalysis interpreter: Bundled Python 3.11\n"
                 u"Open a project folder to enable project language analysis."_s);
        QVERIFY(Status::statusSummary(none, toolchains.full.get()).contains(u"\nPath: No project selected\n"_s));
        QVERIFY(!Status::statusSummary(none, toolchains.full.get()).contains(u"Config: "_s));

        auto off = project();
        off.languageServerEnabled = false;
        // A disabled server gets a single sentence; interpreter, tools and configuration are left
        // out.
        QCOMPARE(Status::languageServerHelp(off),
                 u"Language server is disabled for this project. Enable it in Project Settings."_s);

        auto custom = project();
        custom.helperAvailable = true;
        custom.interpreterMode = CorvelInterpreterMode::custom;
        custom.interpreterPath = u"/opt/py"_s;
        custom.projectToolStatus.toolsInspected = true;
        custom.structure = CorvelProjectStructure{};
        custom.structure->pyrightConfigPath = u"/p/pyrightconfig.json"_s;
        // The project environment decides: no toolchain.
        const QStringList lines = Status::languageServerHelp(custom, &toolchains.empty).split(u'\n');
        // Six lines in a fixed order: state, interpreter, how requests run, where the readiness
        // comes from, what to do about it, and the configuration file. The fifth is there because
        // pyright was inspected and not found.
        QCOMPARE(lines, (QStringList{u"Language server is enabled for this project."_s, u"Analysis interpreter: /opt/py"_s,
                                     u"Feature requests run through Corvel Helper using the configured custom interpreter."_s,
                                     u"Tool readiness comes from the Helper package snapshot for that interpreter."_s,
                                     u"Install pyright or basedpyright in the active project environment for project-aware analysis."_s,
                                     u"Config: /p/pyrightconfig.json"_s}));
        // The configuration file is the last line of the status summary too, and it is left out
        // when there is none, as the check on the snapshot without a project shows.
        QVERIFY(Status::statusSummary(custom).endsWith(u"\nConfig: /p/pyrightconfig.json"_s));

        auto offline = project();
        // With neither helper nor toolchain, the last line is the toolchain's own explanation. It
        // is compared with the function's result, so its wording can change in one place.
        QCOMPARE(Status::languageServerHelp(offline, &toolchains.empty).split(u'\n').last(),
                 toolchains.empty.unavailableMessage(CorvelBundledToolchain::ToolCapability::analyze));
    }

    void statusSummaryLines()
    {
        auto snapshot = project();
        snapshot.health = health({Severity::warning});
        snapshot.terminalWorkingDirectoryPath = u"/p/src"_s;
        // A structure, even an empty one, brings its full block of lines into the summary; the
        // index sums below depend on that.
        snapshot.structure = CorvelProjectStructure{};
        snapshot.dependencyStatus = CorvelDependencyStatus{3, 3, {}};
        snapshot.packageManagerState.lastInstalledPackageName = u"rich"_s;
        const QStringList lines = Status::statusSummary(snapshot).split(u'\n');
        // The first nine lines are the general ones and the tenth, "Type: Folder", already opens
        // the structure block. lines[5] is compared with itself because its text depends on the
        // toolchain at hand; its label is checked separately below.
        QCOMPARE(lines.mid(0, 10),
                 (QStringList{u"Project: demo"_s, u"Health: 1 warning"_s, u"Access: No project"_s, u"Interpreter: Embedded"_s,
                              u"Python: 3.11.4"_s, lines[5], CorvelHelperStatusPresentation(snapshot).statusStripText,
                              u"Path: /p"_s, u"Terminal directory: /p/src"_s, u"Type: Folder"_s}));
        QVERIFY(lines[5].startsWith(u"Language server: "_s));
        // The structure block starts at index 9 and has 28 lines, so it ends at 36 and the
        // dependency line stands at 37. A line added to the structure moves this and the two
        // indexes below.
        QCOMPARE(lines[9 + 28], u"Installed: 3/3 installed"_s);
        QCOMPARE(lines[10 + 28], u"Last package install: rich via Sandbox"_s);
        QCOMPARE(lines[11 + 28], u"Package manager: Last install: rich"_s);
    }

    void structureLines()
    {
        CorvelProjectStructure s;
        QStringList lines = CorvelProjectSnapshot::structureSummaryLines(s);
        // An empty structure yields all 28 lines, with a placeholder where nothing was found.
        // statusSummaryLines counts on this number.
        QCOMPARE(lines.size(), 28);
        const QStringList labels{u"Type: "_s, u"Dependencies: "_s, u"Install target: "_s, u"Requirements files: "_s,
                                 u"Dependency tool: "_s, u"Build backend: "_s, u"Declared: "_s, u"Dependency groups: "_s,
                                 u"Group deps: "_s, u"Requires Python: "_s, u"Python hint: "_s, u"Framework: "_s,
                                 u"Source: "_s, u"Import root: "_s, u"Packages: "_s, u"Local envs: "_s, u"Env files: "_s,
                                 u"Entry point: "_s, u"Project scripts: "_s, u"Tool configs: "_s, u"Task runners: "_s,
                                 u"Git: "_s, u"Python files: "_s, u"Test files: "_s, u"Notebooks: "_s,
                                 u"Test framework: "_s, u"File scan: "_s, u"Tests: "_s};
        // Fixes the order of the labels, so that the plain indexes used in the rest of this test
        // are sure to mean the intended lines.
        for (int i = 0; i < 28; ++i) {
            QVERIFY2(lines[i].startsWith(labels[i]), qPrintable(lines[i]));
        }
        QCOMPARE(lines[0], u"Type: Folder"_s);
        QCOMPARE(lines[2], u"Install target: Not supported"_s);
        QCOMPARE(lines[9], u"Requires Python: Not declared"_s);
        QCOMPARE(lines[10], u"Python hint: Not detected"_s);
        QCOMPARE(lines[11], u"Framework: Not detected"_s);
        QCOMPARE(lines[19], u"Tool configs: Not detected"_s);
        QCOMPARE(lines[21], u"Git: No"_s);
        QCOMPARE(lines[25], u"Test framework: Not detected"_s);
        QCOMPARE(lines[26], u"File scan: Complete scan"_s);

        // One Python file at the top level is enough to turn "Folder" into "Python project".
        s.topLevelPythonFileCount = 1;
        // With a git path but no branch name the line can only say "Yes"; the branch name set
        // further down replaces it.
        s.gitPath = u"/p/.git"_s;
        s.frameworkNames = {u"Flask"_s, u"Django"_s};
        s.pythonFileCount = 12;
        // When the scan stopped at its limit the counts may be too low, and this line is what
        // tells the reader so.
        s.fileScanLimitReached = true;
        lines = CorvelProjectSnapshot::structureSummaryLines(s);
        QCOMPARE(lines[0], u"Type: Python project"_s);
        QCOMPARE(lines[11], u"Framework: Flask, Django"_s);
        QCOMPARE(lines[21], u"Git: Yes"_s);
        QCOMPARE(lines[22], u"Python files: 12"_s);
        QCOMPARE(lines[26], u"File scan: Limited scan"_s);
        // A setup.py outranks the loose Python files counted above: the type becomes "Python
        // package" although those are still set.
        s.setupPath = u"/p/setup.py"_s;
        s.gitBranchName = u"main"_s;
        lines = CorvelProjectSnapshot::structureSummaryLines(s);
        QCOMPARE(lines[0], u"Type: Python package"_s);
        QCOMPARE(lines[21], u"Git: main"_s);
    }

    void runEnvironment()
    {
        auto snapshot = project();
        QCOMPARE(snapshot.runEnvironmentSummary(), u"None"_s);
        QVERIFY(snapshot.runEnvironmentEntries().isEmpty());
        snapshot.runEnvironmentVariables = {{u"Z"_s, u"1"_s}};
        QCOMPARE(snapshot.runEnvironmentSummary(), u"1 variable"_s);
        snapshot.runEnvironmentVariables.insert(u"A"_s, u"2"_s);
        QCOMPARE(snapshot.runEnvironmentSummary(), u"2 variables"_s);
        // Z was put in before A, but the entries come out sorted by name.
        QCOMPARE(snapshot.runEnvironmentEntries(),
                 (QList<CorvelRunEnvironmentEntry>{{u"A"_s, u"2"_s}, {u"Z"_s, u"1"_s}}));
    }
};


class TestPresentations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void interpreter_data()
    {
        QTest::addColumn<CorvelProjectSnapshot>("snapshot");
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("symbol");
        auto base = project();
        base.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        // Breaks two things at once, a warning and a requirement that is not met, to show that the
        // warning decides all four texts.
        auto both = base;
        both.interpreterWarning = u"Broken."_s;
        both.pythonRequirementStatus = CorvelPythonRequirementStatus{u">=3.12"_s, u"3.11"_s, false};
        QTest::newRow("warning over incompatible") << both << u"Interpreter issue"_s << u"Interpreter: Project .venv Issue"_s
                                                   << u"Project .venv Issue"_s << u"exclamationmark.triangle"_s;
        auto bad = base;
        bad.pythonRequirementStatus = CorvelPythonRequirementStatus{u">=3.12"_s, u"3.11"_s, false};
        QTest::newRow("incompatible") << bad << u"Python incompatible"_s << u"Interpreter: Python incompatible"_s
                                      << u"Python incompatible"_s << u"exclamationmark.triangle"_s;
        // An undecided requirement is milder than a failed one: the overview and the strip mention
        // it, but the badge and the symbol stay those of a ready interpreter.
        auto unknown = base;
        unknown.pythonRequirementStatus = CorvelPythonRequirementStatus{u"~=3"_s, u"3.11"_s, std::nullopt};
        QTest::newRow("unknown") << unknown << u"Python requirement not verified"_s << u"Interpreter: Project .venv Check"_s
                                 << u"Project .venv"_s << u"terminal"_s;
        auto good = base;
        good.pythonRequirementStatus = CorvelPythonRequirementStatus{u">=3.10"_s, u"3.11"_s, true};
        QTest::newRow("ready") << good << u"Ready"_s << u"Interpreter: Project .venv"_s << u"Project .venv"_s << u"terminal"_s;
        // No requirement at all reads "Not verified" in the overview, while the strip shows just
        // the mode without any mark.
        QTest::newRow("unverified") << project() << u"Not verified"_s << u"Interpreter: Embedded"_s << u"Embedded"_s
                                    << u"terminal"_s;
    }
    void interpreter()
    {
        const CorvelInterpreterPresentation p(QFETCH_VALUE(CorvelProjectSnapshot, snapshot));
        QCOMPARE(p.overviewText, QFETCH_VALUE(QString, overview));
        QCOMPARE(p.statusStripText, QFETCH_VALUE(QString, strip));
        QCOMPARE(p.sidebarBadgeText, QFETCH_VALUE(QString, badge));
        QCOMPARE(p.sidebarSystemImage, QFETCH_VALUE(QString, symbol));
    }

    void interpreterHelp()
    {
        auto snapshot = project();
        snapshot.interpreterMode = CorvelInterpreterMode::custom;
        snapshot.interpreterPath = u"/opt/py"_s;
        // The requirement has no version of its own, so the help falls back to the snapshot's
        // 3.11.4 in its "Current version" sentence.
        snapshot.pythonRequirementStatus = CorvelPythonRequirementStatus{u">=3.10"_s, std::nullopt, std::nullopt};
        snapshot.interpreterWarning = u"Custom interpreter requires Corvel Helper."_s;
        // Given in reverse order; the expected help lists A before B.
        snapshot.runEnvironmentVariables = {{u"B"_s, u"2"_s}, {u"A"_s, u"1"_s}};
        QCOMPARE(CorvelInterpreterPresentation(snapshot).help,
                 u"Interpreter: Custom\nPython: 3.11.4\nExecutable: /opt/py\nRuns through Corvel Helper.\n"
                 u"Requires Python >=3.10. Current version: 3.11.4. Requirement could not be fully verified.\n"
                 u"Issue: Custom interpreter requires Corvel Helper.\nRun environment:\nA=1\nB=2"_s);
        // Lines for the helper, the requirement, the issue and the run environment appear only
        // when they apply, which leaves three for the plain project.
        QCOMPARE(CorvelInterpreterPresentation(project()).help,
                 u"Interpreter: Embedded\nPython: 3.11.4\nExecutable: /p/.venv/bin/python"_s);
    }

    void languageServer_data()
    {
        QTest::addColumn<CorvelProjectSnapshot>("snapshot");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("symbol");
        auto off = project();
        off.languageServerEnabled = false;
        QTest::newRow("disabled") << off << u"LSP: Disabled"_s << u"LSP Off"_s << u"magnifyingglass"_s;
        auto none = project();
        none.projectPath.reset();
        QTest::newRow("no project") << none << u"LSP: No Project"_s << u"LSP No Project"_s << u"magnifyingglass"_s;
        auto custom = project();
        custom.interpreterMode = CorvelInterpreterMode::custom;
        QTest::newRow("helper") << custom << u"LSP: Needs Helper"_s << u"LSP Helper"_s << u"exclamationmark.triangle"_s;
        // From here on the rows share one snapshot that is repaired step by step: the warning
        // goes, the .venv appears, the tools are inspected, pyright is found. Moving a row
        // therefore changes what it tests.
        auto helper = project();
        helper.helperAvailable = true;
        helper.interpreterWarning = u"x"_s;
        QTest::newRow("issue") << helper << u"LSP: Interpreter issue"_s << u"LSP Issue"_s << u"exclamationmark.triangle"_s;
        // The mode changes together with the warning, because the missing .venv only matters when
        // the project uses one.
        helper.interpreterWarning.reset();
        helper.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        QTest::newRow("venv") << helper << u"LSP: Needs .venv"_s << u"LSP .venv"_s << u"circle.dotted"_s;
        helper.virtualEnvironmentExists = true;
        QTest::newRow("inspect") << helper << u"LSP: Not inspected"_s << u"LSP Inspect"_s << u"magnifyingglass"_s;
        helper.projectToolStatus.toolsInspected = true;
        QTest::newRow("pyright") << helper << u"LSP: Needs Pyright"_s << u"LSP Pyright"_s << u"circle.dotted"_s;
        helper.projectToolStatus.pyrightAvailable = true;
        QTest::newRow("ready") << helper << u"LSP: Pyright ready"_s << u"LSP Ready"_s << u"checkmark.circle"_s;
    }
    void languageServer()
    {
        // The project environment decides here: no toolchain.
        const Toolchains toolchains;
        // The empty toolchain is passed on purpose: with one that can analyze, the last rows would
        // read ready before pyright is found.
        const CorvelLanguageServerPresentation p(QFETCH_VALUE(CorvelProjectSnapshot, snapshot), &toolchains.empty);
        QCOMPARE(p.statusStripText, QFETCH_VALUE(QString, strip));
        QCOMPARE(p.sidebarBadgeText, QFETCH_VALUE(QString, badge));
        QCOMPARE(p.sidebarSystemImage, QFETCH_VALUE(QString, symbol));
        // Must hold in each row: the strip is the overview text with its prefix, so the two can
        // never tell different stories.
        QCOMPARE(u"LSP: "_s + p.overviewText, p.statusStripText);
    }

    // With the helper and a project environment without pyright, the strip
    // says what is true: the toolchain's Pyright answers, nothing to install.
    void languageServerReadyThroughTheToolchain()
    {
        Toolchains toolchains;
        auto helper = project();
        helper.helperAvailable = true;
        helper.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        helper.virtualEnvironmentExists = true;
        helper.interpreterPath = u"/p/.venv/bin/python"_s;
        helper.projectToolStatus.toolsInspected = true;
        // The project environment was inspected and has no pyright. In the data rows above this
        // reads "Needs Pyright"; the only difference here is the full toolchain.
        helper.projectToolStatus.pyrightAvailable = false;
        const CorvelLanguageServerPresentation p(helper, toolchains.full.get());
        QCOMPARE(p.statusStripText, u"LSP: Pyright ready"_s);
        QCOMPARE(p.sidebarBadgeText, u"LSP Ready"_s);
        // Advice to install something would be wrong when the toolchain already answers, so the
        // word must not occur in the help.
        QVERIFY2(!p.help.contains(u"Install"_s), qPrintable(p.help));
        QVERIFY2(p.help.contains(u"The application's Pyright answers completion, definition, hover, references and rename"_s),
                 qPrintable(p.help));
        QVERIFY(p.help.contains(u"It resolves imports with the project interpreter."_s));
    }

    void languageServerReadyOffline()
    {
        Toolchains toolchains;
        const CorvelLanguageServerPresentation p(project(), toolchains.full.get());
        QCOMPARE(p.statusStripText, u"LSP: Pyright ready"_s);
        // The snapshot names an interpreter in a .venv, but without the helper the analysis runs
        // with the bundled Python, and that is what must be shown.
        QCOMPARE(p.analysisInterpreter, u"Bundled Python 3.11"_s);
        QVERIFY2(p.help.endsWith(u"Helper is offline, so analysis uses the bundled Pyright toolchain with embedded Python."_s),
                 qPrintable(p.help));
    }

    void pythonVersion()
    {
        auto custom = project();
        custom.interpreterMode = CorvelInterpreterMode::custom;
        custom.interpreterPath = u"/opt/py"_s;
        // Stands for a custom interpreter whose version is not known yet. The check then reads
        // "Not inspected"; once there is a real version, 3.12.1 below, it becomes "No
        // requirement".
        custom.pythonVersion = u"Custom Python (version not inspected)"_s;
        CorvelPythonVersionPresentation p(custom);
        QCOMPARE(p.versionCheckText, std::optional<QString>(u"Not inspected"_s));
        QCOMPARE(p.statusStripText, u"Python: Custom Python (version not inspected)"_s);
        QCOMPARE(p.help, u"Custom interpreter executable: /opt/py\nRuns through Corvel Helper.\n"
                         u"Corvel does not inspect this interpreter version before execution."_s);
        custom.pythonVersion = u"3.12.1"_s;
        p = CorvelPythonVersionPresentation(custom);
        QCOMPARE(p.versionCheckText, std::optional<QString>(u"No requirement"_s));
        QCOMPARE(p.versionCheckHelp, std::optional<QString>(u"Custom Python version was inspected through Corvel Helper. "
                                                            u"No project Python requirement was declared."_s));
        QVERIFY(p.help.endsWith(u"Inspected version: 3.12.1"_s));

        auto embedded = project();
        p = CorvelPythonVersionPresentation(embedded);
        // An embedded Python without a requirement has nothing to check, so the text is absent and
        // not merely empty.
        QVERIFY(!p.versionCheckText);
        QCOMPARE(p.help, u"Active Python version: 3.11.4"_s);
        embedded.pythonRequirementStatus = CorvelPythonRequirementStatus{u">=3.10"_s, u"3.11.4"_s, true};
        p = CorvelPythonVersionPresentation(embedded);
        QCOMPARE(p.statusStripText, u"Python: 3.11.4 OK"_s);
        QCOMPARE(p.versionCheckHelp,
                 std::optional<QString>(u"Requires Python >=3.10. Current version: 3.11.4. Requirement is satisfied."_s));
        // Two line breaks mean three lines of help.
        QCOMPARE(p.help.count(u'\n'), 2);
    }

    void packages()
    {
        auto snapshot = project();
        // Declared, installed, missing: the strip shortens this to "3/5" and the help names the
        // two missing packages.
        snapshot.dependencyStatus = CorvelDependencyStatus{5, 3, {u"a"_s, u"b"_s}};
        CorvelPackageStatusPresentation p(snapshot);
        QCOMPARE(p.statusStripText, u"Deps: 3/5"_s);
        QCOMPARE(p.overviewValue, u"3/5 installed"_s);
        QCOMPARE(p.help, u"Missing: a, b"_s);
        // Nothing declared is worded in the overview but stays a bare "0/0" in the strip.
        snapshot.dependencyStatus = CorvelDependencyStatus{0, 0, {}};
        p = CorvelPackageStatusPresentation(snapshot);
        QCOMPARE(p.overviewValue, u"None declared"_s);
        QCOMPARE(p.statusStripText, u"Deps: 0/0"_s);
        QCOMPARE(p.help, u"No missing declared dependencies."_s);
        snapshot.dependencyStatus.reset();
        // Without any dependency status, which is different from a status with nothing declared,
        // the sidebar shows a dash.
        QCOMPARE(CorvelPackageStatusPresentation(snapshot).sidebarValue, u"-"_s);
    }

    void runConfiguration()
    {
        auto none = project();
        none.projectPath.reset();
        // The terminal directory is kept without a project, while the working directory can only
        // be described as "Project folder".
        none.terminalWorkingDirectoryPath = u"/t"_s;
        CorvelRunConfigurationPresentation p(none, true);
        QCOMPARE(p.statusText, u"Run: No Project"_s);
        QCOMPARE(p.terminalDirectory, u"/t"_s);
        QCOMPARE(p.workingDirectory, u"Project folder"_s);

        // With a project but no chosen configuration, a run means the current editor, and both
        // directories fall back to the project folder.
        p = CorvelRunConfigurationPresentation(project(), true);
        QCOMPARE(p.statusText, u"Run: Current Editor"_s);
        QCOMPARE(p.workingDirectory, u"/p"_s);
        QCOMPARE(p.terminalDirectory, u"/p"_s);

        auto saved = project();
        CorvelRunConfiguration c;
        c.id = u"app"_s;
        c.name = u"App"_s;
        // The two paths serve different places: the short script text uses the relative one, the
        // help the absolute one.
        c.scriptPath = u"/p/src/app.py"_s;
        c.scriptRelativePath = u"src/app.py"_s;
        // The second argument contains a space, so the displayed line has to quote it to keep the
        // two arguments apart.
        c.arguments = {u"--name"_s, u"a b"_s};
        c.environmentVariables = {{u"K"_s, u"v"_s}};
        saved.selectedRunConfiguration = c;
        saved.selectedRunConfigurationIsDetected = true;
        p = CorvelRunConfigurationPresentation(saved, true);
        QCOMPARE(p.name, u"App"_s);
        QCOMPARE(p.source, u"Detected entry point"_s);
        QCOMPARE(p.script, u"src/app.py"_s);
        QCOMPARE(p.arguments, u"--name \"a b\""_s);
        QCOMPARE(p.environment, u"1 variable"_s);
        QCOMPARE(p.help, u"Source: Detected project entry point\nRun configuration: App\nScript: /p/src/app.py\n"
                         u"Working directory: /p\nArguments: --name \"a b\"\nEnvironment:\nK=v"_s);
        // The flag decides how much of the environment the help reveals: true lists names and
        // values, false gives only their number.
        QVERIFY(CorvelRunConfigurationPresentation(saved, false).help.endsWith(u"\nEnvironment: 1 variable"_s));
    }

    // The thirteen reasons, in their order; each row's snapshot also fails
    // every later rule where that can be arranged.
    void runBlockReason()
    {
        QTemporaryDir dir;
        // The script must really exist, because the check looks at the disk. The same file later
        // stands in for a working directory that is not a directory.
        const QString script = dir.filePath(u"main.py"_s);
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        Status::RunningFlags idle;
        auto ok = project(dir.path());
        CorvelRunConfiguration c;
        c.name = u"Main"_s;
        c.scriptPath = script;
        ok.selectedRunConfiguration = c;
        // The baseline has to be allowed. Only then can the refusals below be put down to the one
        // thing changed in each copy.
        QCOMPARE(Status::runConfigurationBlockReason(ok, idle), std::nullopt);

        // Turns an allowed run into a visible text, so that a failed comparison prints something
        // readable instead of an empty optional.
        auto reason = [](const CorvelProjectSnapshot& s, Status::RunningFlags flags = {}) {
            return Status::runConfigurationBlockReason(s, flags).value_or(u"<none>"_s);
        };
        Status::RunningFlags flags;
        // Two activities are flagged at a time, and the one reported is then cleared and the next
        // added. This walks through the order: run, project task, .venv creation, dependency
        // installation.
        flags.isRunningRunConfiguration = true;
        flags.runningProjectTask = CorvelProjectTask::test;
        QCOMPARE(reason(ok, flags), u"Run configuration is already running."_s);
        flags.isRunningRunConfiguration = false;
        flags.isCreatingVirtualEnvironment = true;
        QCOMPARE(reason(ok, flags), u"Wait for the running project task to finish."_s);
        flags.runningProjectTask.reset();
        flags.isInstallingProjectDependencies = true;
        QCOMPARE(reason(ok, flags), u"Wait for project .venv creation before running the configuration."_s);
        flags.isCreatingVirtualEnvironment = false;
        QCOMPARE(reason(ok, flags), u"Wait for dependency installation before running the configuration."_s);
        auto s = ok;
        s.projectPath.reset();
        QCOMPARE(reason(s), u"Open a project folder to run a project configuration."_s);
        s = ok;
        s.selectedRunConfiguration.reset();
        QCOMPARE(reason(s), u"No project run configuration is selected."_s);
        s = ok;
        s.selectedRunConfiguration->scriptPath.reset();
        // A relative path alone does not count as a script target.
        s.selectedRunConfiguration->scriptRelativePath = u"main.py"_s;
        QCOMPARE(reason(s), u"The selected run configuration does not have a script target."_s);
        s = ok;
        s.selectedRunConfiguration->scriptPath = dir.filePath(u"gone.py"_s);
        QCOMPARE(reason(s), dir.filePath(u"gone.py"_s) + u" does not exist."_s);
        s = ok;
        // A module run needs the helper. The working directory is wrong too, yet the helper is
        // asked for first; once it is there, the directory is reported.
        s.selectedRunConfiguration->moduleName = u"flask"_s;
        s.selectedRunConfiguration->workingDirectoryPath = script;
        QCOMPARE(reason(s), u"Start Corvel Helper to run module-based configurations."_s);
        s.helperAvailable = true;
        QCOMPARE(reason(s), script + u" is not a valid working directory."_s);
        s = ok;
        // Both a warning and the missing helper stand in the way here. The warning comes first,
        // and clearing it reveals the helper.
        s.interpreterMode = CorvelInterpreterMode::custom;
        s.interpreterWarning = u"Custom interpreter does not exist."_s;
        QCOMPARE(reason(s), u"Fix the interpreter issue before running: Custom interpreter does not exist."_s);
        s.interpreterWarning.reset();
        QCOMPARE(reason(s), u"Start Corvel Helper to run with the custom interpreter."_s);
        s = ok;
        s.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        s.interpreterWarning = u"x"_s;
        QCOMPARE(reason(s), u"<none>"_s);  // a warning without the helper does not block here
        s.interpreterWarning.reset();
        // With the helper present the missing .venv blocks the run, and it has to exist before the
        // run is allowed.
        s.helperAvailable = true;
        QCOMPARE(reason(s), u"Create the project .venv before running this configuration."_s);
        s.virtualEnvironmentExists = true;
        QCOMPARE(reason(s), u"<none>"_s);
    }

    void taskHelp()
    {
        Toolchains toolchains;
        const auto* full = toolchains.full.get();
        Status::RunningFlags flags;
        flags.runningProjectTask = CorvelProjectTask::ruff;
        // The help asked for is that of the tests, but while another task runs it names the
        // running one.
        QCOMPARE(Status::projectTaskHelp(project(), CorvelProjectTask::test, flags, full), u"Ruff Check is running"_s);
        flags.isStoppingProjectTask = true;
        QCOMPARE(Status::projectTaskHelp(project(), CorvelProjectTask::test, flags, full), u"Ruff Check is stopping"_s);
        flags = {};
        flags.isRunningRunConfiguration = true;
        // No project is open and a run is in progress: the run is reported first, and the next
        // check without it gets the text about the folder.
        auto none = project();
        none.projectPath.reset();
        QCOMPARE(Status::projectTaskHelp(none, CorvelProjectTask::mypy, flags, full),
                 u"Wait for the run configuration to finish before running Mypy Check."_s);
        QCOMPARE(Status::projectTaskHelp(none, CorvelProjectTask::mypy, {}, full), u"Open a project folder to run Mypy Check."_s);
        QCOMPARE(Status::projectTaskHelp(project(), CorvelProjectTask::analyze, {}, &toolchains.empty),
                 toolchains.empty.unavailableMessage(CorvelBundledToolchain::ToolCapability::analyze));

        auto withArgs = project();
        // The arguments are kept under the task's name, and the help adds a line for them only
        // when there are some.
        withArgs.projectTaskArguments.insert(u"ruff"_s, {u"--fix"_s});
        QCOMPARE(Status::projectTaskHelp(withArgs, CorvelProjectTask::ruff, {}, full),
                 u"Ruff Check\nUses the bundled Ruff checker.\nArguments: --fix"_s);
        QCOMPARE(Status::projectTaskHelp(project(), CorvelProjectTask::compile, {}, full),
                 u"Compile Project\nUses the bundled offline IDE toolchain with embedded Python."_s);

        auto helper = project();
        helper.helperAvailable = true;
        // No tools have been inspected, so the tests cannot run, whereas building a package does
        // not depend on an inspected tool.
        QVERIFY(!CorvelProjectTaskAvailability::canRunProjectTask(helper, CorvelProjectTask::test, &toolchains.empty));
        QVERIFY(CorvelProjectTaskAvailability::canRunProjectTask(helper, CorvelProjectTask::package, &toolchains.empty));
        QVERIFY(CorvelProjectTaskAvailability::canRunProjectTask(helper, CorvelProjectTask::ruff, full));
        QVERIFY(!CorvelProjectTaskAvailability::canRunProjectTask(helper, CorvelProjectTask::ruff, &toolchains.empty));
        // Ruff has two sources: the toolchain, or the project environment once it was inspected
        // and found there. Either one is enough.
        helper.projectToolStatus.toolsInspected = true;
        helper.projectToolStatus.ruffAvailable = true;
        QVERIFY(CorvelProjectTaskAvailability::canRunProjectTask(helper, CorvelProjectTask::ruff, &toolchains.empty));
        QCOMPARE(Status::projectTaskHelp(helper, CorvelProjectTask::package, {}, full), u"Build Package"_s);
        // With this mode and no .venv yet, the same task that was just allowed is refused.
        helper.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        QCOMPARE(Status::projectTaskHelp(helper, CorvelProjectTask::package, {}, full),
                 u"Create the project .venv before running project tasks."_s);
    }

    void virtualEnvironment_data()
    {
        using R = CorvelProjectVirtualEnvironmentReadiness;
        QTest::addColumn<CorvelProjectSnapshot>("snapshot");
        // Carried as an int, so this enumeration needs no meta type declaration like those at the
        // top; the test converts its value the same way.
        QTest::addColumn<int>("readiness");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QString>("help");
        auto none = project();
        none.projectPath.reset();
        // Lacks the helper as well, so the row shows that the missing project is reported first.
        none.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        QTest::newRow("no project") << none << int(R::noProject) << u".venv: No Project"_s
                                    << u"Open a project folder to use a project .venv."_s;
        auto embedded = project();
        embedded.helperAvailable = true;
        QTest::newRow("embedded") << embedded << int(R::embeddedRuntime) << u".venv: Not Used"_s
                                  << u"Embedded mode uses the bundled runtime and does not use the project .venv."_s;
        auto custom = project();
        // No helper either, but a custom interpreter does not use the .venv, so its state is named
        // instead of the missing helper.
        custom.interpreterMode = CorvelInterpreterMode::custom;
        QTest::newRow("custom") << custom << int(R::customInterpreter) << u"Env: Custom Python"_s
                                << u"Custom interpreter mode runs through Corvel Helper using the selected Python executable, not the project .venv."_s;
        auto venv = project();
        venv.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        // The .venv is marked as existing and still reads "Helper Required", because its state is
        // only reported with the helper present.
        venv.virtualEnvironmentExists = true;
        QTest::newRow("helper required") << venv << int(R::helperRequired) << u".venv: Helper Required"_s
                                         << u"Start Corvel Helper to inspect or create the project .venv."_s;
        venv.helperAvailable = true;
        // Without a known path the help has to fall back to a sentence; with one, it is just the
        // path.
        QTest::newRow("ready without path") << venv << int(R::ready) << u".venv: Ready"_s << u"Project .venv is available."_s;
        venv.virtualEnvironmentPath = u"/p/.venv"_s;
        QTest::newRow("ready") << venv << int(R::ready) << u".venv: Ready"_s << u"/p/.venv"_s;
        // The path from the row before stays set. Whether the .venv exists is decided by this flag
        // and not by there being a path.
        venv.virtualEnvironmentExists = false;
        QTest::newRow("missing") << venv << int(R::missing) << u".venv: Missing"_s
                                 << u"Create the project .venv before running project tasks or installing project dependencies."_s;
    }
    void virtualEnvironment()
    {
        const CorvelVirtualEnvironmentPresentation p(QFETCH_VALUE(CorvelProjectSnapshot, snapshot));
        QCOMPARE(int(p.readiness), QFETCH_VALUE(int, readiness));
        QCOMPARE(p.statusStripText, QFETCH_VALUE(QString, strip));
        QCOMPARE(p.help, QFETCH_VALUE(QString, help));
    }

    void helperSetupAction()
    {
        auto s = project();
        // The embedded mode works without the helper, so nothing is offered; the custom
        // interpreter below is what calls for it.
        QVERIFY(!Status::helperSetupAction(s));
        s.interpreterMode = CorvelInterpreterMode::custom;
        QCOMPARE(Status::helperSetupAction(s)->kind, CorvelProjectEnvironmentAction::Kind::downloadHelper);
        s.helperAvailable = true;
        QVERIFY(!Status::helperSetupAction(s));
        s.helperAvailable = false;
        // Mode and helper are as in the case that offered the download, but without a project
        // there is nothing to set the helper up for.
        s.projectPath.reset();
        QVERIFY(!Status::helperSetupAction(s));
    }
};

// The three classes are registered one by one, and a new one needs its own line here. They declare
// Q_OBJECT in this file, hence the .moc include at the end.
CORVEL_TEST_CLASS(TestStatusRecords)
CORVEL_TEST_CLASS(TestSnapshotTexts)
CORVEL_TEST_CLASS(TestPresentations)

#include "tst_status_presentations.moc"
