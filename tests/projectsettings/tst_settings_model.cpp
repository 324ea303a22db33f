// The settings sheet's edit state: where it starts, its checks in order,
// the run configuration actions, what Save hands back, and the one
// automatic Pyright installation.
#include "CorvelTest.h"

#include "CorvelProjectSettingsModel.h"
#include "CorvelProjectSettingsViewFields.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Fields = CorvelProjectSettingsViewFields;

// Everything but the id and the name keeps its default. In particular no working directory is
// stored, which lets the tests tell a stored folder from the project folder shown in its place.
CorvelRunConfiguration configuration(const QString& id, const QString& name)
{
    CorvelRunConfiguration made;
    made.id = id;
    made.name = name;
    return made;
}

// Fields of a project at `root` with the given configurations, the first
// one selected and loaded.
Fields fieldsFor(const QString& root, const QList<CorvelRunConfiguration>& configurations)
{
    // An empty root gives an empty URL, which is how the tests below make a project without a
    // folder. Neither a last used id nor a snapshot selection is set, so nothing competes with the
    // first configuration.
    CorvelProject project;
    project.runConfigurations = configurations;
    Fields fields = Fields::make(project, QUrl::fromLocalFile(root), CorvelProjectSnapshot{},
                                 CorvelProjectSettingsSection::run);
    return fields;
}

// Makes an empty file along with its missing parent folders. Without permissions the file keeps
// those it was created with; the custom interpreter check needs one with the execute bit.
void touch(const QString& path, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    if (permissions) {
        file.setPermissions(permissions);
    }
}

}  // namespace

// The tests play the part of the form: they write into model.state as a user would type, call an
// action, then read the state or the result back. Each builds its own model, so edits never leak
// between them.
class TestSettingsModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initialStates_data();
    void initialStates();
    void validationOrder_data();
    void validationOrder();
    void namesOfNewConfigurations();
    void deletingTheLastLeavesCurrentEditor();
    void editsSurviveSelectionAndSave();
    void untouchedFieldsKeepTheirStoredValues();
    void brokenConfigurationCannotBeLeft();
    void scriptPathsAndModuleNames();
    void taskArgumentsHaveFiveKeys();
    void helperStatusAndLoading();
    void automaticInstallationOnce();
    void installPyrightTrimsAndSwitchesMode();
};

// The temporary folder's path is not known while the rows are made, so "<root>" stands for it
// until the test replaces it.
void TestSettingsModel::initialStates_data()
{
    QTest::addColumn<QList<CorvelRunConfiguration>>("saved");
    QTest::addColumn<std::optional<QString>>("lastID");
    QTest::addColumn<std::optional<CorvelRunConfiguration>>("snapshotSelection");
    QTest::addColumn<bool>("withFolder");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("workingDirectory");

    // a stores no working directory and b stores /tmp. The last column thus shows whether the
    // field was filled from the configuration or from the project folder.
    const auto a = configuration(u"a"_s, u"A"_s);
    auto b = configuration(u"b"_s, u"B"_s);
    b.workingDirectoryPath = u"/tmp"_s;
    const auto detected = configuration(u"detected"_s, u"main"_s);
    // With nothing saved the list still gets one entry, current-editor. Without a project folder
    // there is no path to fall back on, so the working directory stays empty.
    QTest::newRow("nothing, no folder") << QList<CorvelRunConfiguration>{} << std::optional<QString>()
                                        << std::optional<CorvelRunConfiguration>() << false
                                        << QStringList{u"current-editor"_s} << u"current-editor"_s << QString();
    // The snapshot's selection wins over the last used id "a". Its id is not among the saved ones,
    // so it is added at the end, giving a, b, detected.
    QTest::newRow("snapshot selection appended") << QList{a, b} << std::optional(u"a"_s) << std::optional(detected) << true
                                                 << QStringList{u"a"_s, u"b"_s, u"detected"_s} << u"detected"_s
                                                 << u"<root>"_s;
    // No configuration has the id "gone", so the first one is selected.
    QTest::newRow("stale last id") << QList{a, b} << std::optional(u"gone"_s) << std::optional<CorvelRunConfiguration>()
                                   << true << QStringList{u"a"_s, u"b"_s} << u"a"_s << u"<root>"_s;
    QTest::newRow("last id") << QList{a, b} << std::optional(u"b"_s) << std::optional<CorvelRunConfiguration>() << true
                             << QStringList{u"a"_s, u"b"_s} << u"b"_s << u"/tmp"_s;
}

void TestSettingsModel::initialStates()
{
    QFETCH(QList<CorvelRunConfiguration>, saved);
    QFETCH(std::optional<QString>, lastID);
    QFETCH(std::optional<CorvelRunConfiguration>, snapshotSelection);
    QFETCH(bool, withFolder);
    QFETCH(QStringList, ids);
    QFETCH(QString, selected);
    QFETCH(QString, workingDirectory);
    QTemporaryDir dir;
    CorvelProject project;
    project.runConfigurations = saved;
    project.lastRunConfigurationID = lastID;
    CorvelProjectSnapshot snapshot;
    snapshot.selectedRunConfiguration = snapshotSelection;
    // Without a folder the URL is empty rather than pointing at the temporary directory.
    const Fields fields = Fields::make(project, withFolder ? QUrl::fromLocalFile(dir.path()) : QUrl(), snapshot,
                                       CorvelProjectSettingsSection::interpreter);
    QStringList got;
    for (const auto& c : fields.runConfigurations) {
        got.append(c.id);
    }
    QCOMPARE(got, ids);
    QCOMPARE(fields.selectedRunConfigurationID, selected);
    // replace() changes the string it is called on, so it works on a copy of the fetched value.
    QCOMPARE(fields.runWorkingDirectoryPath, QString(workingDirectory).replace(u"<root>"_s, dir.path()));
}

// Each row changes one field of a form that is otherwise valid, so the message can only come from
// that field's check. An empty message means that saving is allowed.
void TestSettingsModel::validationOrder_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("message");
    // The typed parameter turns both texts and std::nullopt into std::optional<QString>. The
    // stream operator needs exactly the column's type, so a bare literal in its place would not
    // match.
    const auto row = [](const char* tag, const QString& field, const QString& text, const std::optional<QString>& m) {
        QTest::newRow(tag) << field << text << m;
    };
    // The five custom rows go from blank text through a bare command name, a missing path and a
    // folder to a usable file, and each failure has its own message.
    row("custom empty", u"custom"_s, u"  "_s, u"Choose a custom Python executable before saving."_s);
    row("custom bare name", u"custom"_s, u"python3"_s, u"Enter the full path to a custom Python executable before saving."_s);
    row("custom missing", u"custom"_s, u"/no/such/python"_s, u"Choose an existing custom Python executable before saving."_s);
    row("custom folder", u"custom"_s, u"<root>"_s, u"Choose a custom Python executable file before saving."_s);
    row("custom usable", u"custom"_s, u"<root>/bin/python"_s, std::nullopt);
    row("empty name", u"name"_s, u"  "_s, u"Enter a run configuration name before saving."_s);
    row("missing run folder", u"runDirectory"_s, u"<root>/nowhere"_s, u"Fix the run working directory before saving."_s);
    // notes.txt does exist, so it is the suffix that fails here. The next row shows that the
    // suffix is compared without regard to case.
    row("txt script", u"script"_s, u"<root>/notes.txt"_s, u"Choose an existing Python script before saving."_s);
    row("PY script passes", u"script"_s, u"<root>/TOOL.PY"_s, std::nullopt);
    row("open quote", u"arguments"_s, u"--name \"x"_s, u"Fix invalid run arguments before saving."_s);
    // The first line is a good entry; the second has no "=" and makes the whole text invalid.
    row("bad environment", u"environment"_s, u"A=1\nbad"_s, u"Fix invalid run environment entries before saving."_s);
    // The path exists but is a file, and a working directory has to be a folder.
    row("terminal file", u"terminal"_s, u"<root>/notes.txt"_s, u"Fix the terminal working directory before saving."_s);
    row("compile quote", u"compile"_s, u"'x"_s, u"Fix invalid Build task arguments before saving."_s);
    row("analyze quote", u"analyze"_s, u"\"x"_s, u"Fix invalid Analyze task arguments before saving."_s);
}

void TestSettingsModel::validationOrder()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, message);
    QTemporaryDir dir;
    // The file is empty but executable, and that is enough for the "custom usable" row: the check
    // does not need a working interpreter.
    touch(dir.path() + u"/bin/python"_s, QFile::ReadOwner | QFile::ExeOwner);
    touch(dir.path() + u"/notes.txt"_s);
    touch(dir.path() + u"/TOOL.PY"_s);
    CorvelProjectSettingsModel model(fieldsFor(dir.path(), {configuration(u"a"_s, u"A"_s)}));
    // The untouched form must pass first, otherwise a message below could come from the starting
    // state and not from the edit.
    QCOMPARE(model.saveValidationMessage(), std::optional<QString>());
    const QString value = QString(text).replace(u"<root>"_s, dir.path());
    auto& s = model.state;
    if (field == u"custom"_s) {
        s.interpreterMode = CorvelInterpreterMode::custom;
        s.customInterpreterPath = value;
    } else if (field == u"name"_s) {
        s.runConfigurationName = value;
    } else if (field == u"runDirectory"_s) {
        s.runWorkingDirectoryPath = value;
    } else if (field == u"script"_s) {
        s.runScriptPath = value;
    } else if (field == u"arguments"_s) {
        s.runArgumentsText = value;
    } else if (field == u"environment"_s) {
        s.runEnvironmentText = value;
    } else if (field == u"terminal"_s) {
        s.terminalWorkingDirectoryPath = value;
    } else if (field == u"compile"_s) {
        s.compileArgumentsText = value;
    } else {
        // The one field name left over is "analyze"; a new field in the table needs its own branch
        // above.
        s.analyzeArgumentsText = value;
    }
    QCOMPARE(model.saveValidationMessage(), message);

    // Save with a failing check hands nothing back.
    int saved = 0;
    s.onSave = [&saved](const CorvelProjectSettingsResult&) { ++saved; };
    model.save();
    // Only the two rows without a message, "custom usable" and "PY script passes", reach the
    // callback.
    QCOMPARE(saved, message ? 0 : 1);
}

void TestSettingsModel::namesOfNewConfigurations()
{
    QTemporaryDir dir;
    // "Python" is already taken, so numbering starts at 2: the two additions become Python 2 and
    // Python 3.
    CorvelProjectSettingsModel model(fieldsFor(dir.path(), {configuration(u"m"_s, u"Main"_s), configuration(u"p"_s, u"Python"_s)}));
    QVERIFY(model.addRunConfiguration());
    QCOMPARE(model.state.runConfigurationName, u"Python 2"_s);
    QVERIFY(model.addRunConfiguration());
    QCOMPARE(model.state.runConfigurationName, u"Python 3"_s);
    // A new configuration stores the project folder itself, unlike one made by configuration(),
    // which has none.
    QCOMPARE(model.state.runConfigurations.last().workingDirectoryPath, std::optional(dir.path()));
    // The copy is selected at once, so the name field shows the copy's name and not "Main".
    QVERIFY(model.duplicateRunConfiguration(u"m"_s));
    QCOMPARE(model.state.runConfigurationName, u"Main Copy"_s);
    // The source is again "Main", whose first copy took the plain name, so this one gets the
    // number 2.
    QVERIFY(model.duplicateRunConfiguration(u"m"_s));
    QCOMPARE(model.state.runConfigurationName, u"Main Copy 2"_s);
    // Two to start with, two added and two duplicated.
    QCOMPARE(model.state.runConfigurations.size(), 6);
    QVERIFY(!model.duplicateRunConfiguration(u"unknown"_s));
}

void TestSettingsModel::deletingTheLastLeavesCurrentEditor()
{
    // There is no project folder here, so the replacement entry has no working directory to store,
    // as the last check expects.
    CorvelProjectSettingsModel model(fieldsFor(QString(), {configuration(u"a"_s, u"A"_s)}));
    QVERIFY(model.deleteRunConfiguration(u"a"_s));
    // The list never becomes empty through this deletion: current-editor takes the place of the
    // last configuration and is selected and loaded into the fields.
    QCOMPARE(model.state.runConfigurations.size(), 1);
    QCOMPARE(model.state.runConfigurations.first().id, u"current-editor"_s);
    QCOMPARE(model.state.runConfigurations.first().name, u"Current Editor"_s);
    QCOMPARE(model.state.selectedRunConfigurationID, u"current-editor"_s);
    QCOMPARE(model.state.runConfigurationName, u"Current Editor"_s);
    QCOMPARE(model.state.runConfigurations.first().workingDirectoryPath, std::optional<QString>());
}

void TestSettingsModel::editsSurviveSelectionAndSave()
{
    QTemporaryDir dir;
    CorvelProjectSettingsModel model(fieldsFor(dir.path(), {configuration(u"a"_s, u"A"_s), configuration(u"b"_s, u"B"_s)}));
    // The new name exists only in the text field so far. Selecting b has to write it into the list
    // before b's values overwrite the field, or the edit would be lost.
    model.state.runConfigurationName = u"Alpha"_s;
    QVERIFY(model.selectRunConfiguration(u"b"_s));
    QCOMPARE(model.state.runConfigurationName, u"B"_s);
    std::optional<CorvelProjectSettingsResult> result;
    model.state.onSave = [&result](const CorvelProjectSettingsResult& r) { result = r; };
    model.save();
    // save() calls the callback before it returns, so no waiting is needed. The check also guards
    // the dereferences below.
    QVERIFY(result);
    QCOMPARE(result->runConfigurations.at(0).name, u"Alpha"_s);
    QCOMPARE(result->activeRunConfigurationID, u"b"_s);
    // Selecting the selected one or an unknown one changes nothing.
    QVERIFY(!model.selectRunConfiguration(u"b"_s));
    QVERIFY(!model.selectRunConfiguration(u"zzz"_s));
}

void TestSettingsModel::untouchedFieldsKeepTheirStoredValues()
{
    QTemporaryDir dir;
    // The trailing spaces in "x " and "1  " are the probe: they show whether the stored values are
    // kept or rebuilt from the text of the fields.
    auto module = configuration(u"m"_s, u"Module"_s);
    module.moduleName = u"pkg.cli"_s;
    module.arguments = {u"--name"_s, u"x "_s};
    module.environmentVariables = {{u"A"_s, u"1  "_s}};
    CorvelProjectSettingsModel model(fieldsFor(dir.path(), {module, configuration(u"b"_s, u"B"_s)}));
    // The working directory shown is the project folder, but none is stored.
    QCOMPARE(model.state.runWorkingDirectoryPath, dir.path());
    // Switching away writes the fields back into the list, the moment at which unedited values
    // could be altered.
    QVERIFY(model.selectRunConfiguration(u"b"_s));
    const CorvelRunConfiguration kept = model.state.runConfigurations.first();
    QCOMPARE(kept.moduleName, std::optional(u"pkg.cli"_s));
    // The project folder shown in the field is only a fallback. Leaving the configuration must not
    // turn it into a stored path.
    QCOMPARE(kept.workingDirectoryPath, std::optional<QString>());
    QCOMPARE(kept.environmentVariables.value(u"A"_s), u"1  "_s);
    QCOMPARE(kept.arguments, (QStringList{u"--name"_s, u"x "_s}));

    // A field the user edits is read back from its text.
    QVERIFY(model.selectRunConfiguration(u"m"_s));
    model.state.runEnvironmentText = u"A=2"_s;
    // The environment text now differs from what was loaded, so it is parsed and A becomes "2".
    // The module name was not touched and stays as stored.
    const CorvelRunConfiguration edited = model.editedRunConfiguration();
    QCOMPARE(edited.environmentVariables.value(u"A"_s), u"2"_s);
    QCOMPARE(edited.moduleName, std::optional(u"pkg.cli"_s));
}

// Leaving a configuration first stores its edited fields, and arguments with an open quote cannot
// be stored. Selecting, adding, duplicating and deleting another one are therefore all refused,
// with selection and list unchanged.
void TestSettingsModel::brokenConfigurationCannotBeLeft()
{
    QTemporaryDir dir;
    CorvelProjectSettingsModel model(fieldsFor(dir.path(), {configuration(u"a"_s, u"A"_s), configuration(u"b"_s, u"B"_s)}));
    model.state.runArgumentsText = u"\"open"_s;
    QVERIFY(!model.selectRunConfiguration(u"b"_s));
    QVERIFY(!model.addRunConfiguration());
    QVERIFY(!model.duplicateRunConfiguration(u"a"_s));
    QVERIFY(!model.deleteRunConfiguration(u"b"_s));
    QCOMPARE(model.state.selectedRunConfigurationID, u"a"_s);
    QCOMPARE(model.state.runConfigurations.size(), 2);
    // The broken one itself may go.
    QVERIFY(model.deleteRunConfiguration(u"a"_s));
    // Deleting the broken configuration throws its text away instead of parsing it. b is loaded in
    // its place, so the open quote is gone from the fields and the form validates again.
    QCOMPARE(model.state.selectedRunConfigurationID, u"b"_s);
    QCOMPARE(model.saveValidationMessage(), std::optional<QString>());
}

void TestSettingsModel::scriptPathsAndModuleNames()
{
    QTemporaryDir dir;
    touch(dir.path() + u"/app/main.py"_s);
    QTemporaryDir outside;
    touch(outside.path() + u"/tool.py"_s);
    // The configuration has both a module name and a script. The module name lasts as long as the
    // script stays the same one.
    auto module = configuration(u"m"_s, u"M"_s);
    module.moduleName = u"pkg"_s;
    module.scriptPath = dir.path() + u"/app/main.py"_s;
    CorvelProjectSettingsModel model(fieldsFor(dir.path(), {module}));
    // Spelled differently, this is still the stored file: the path is cleaned to app/main.py, so
    // it does not count as a new script and the module name is kept.
    model.state.runScriptPath = dir.path() + u"/app/./main.py"_s;
    CorvelRunConfiguration edited = model.editedRunConfiguration();
    QCOMPARE(edited.scriptPath, std::optional(dir.path() + u"/app/main.py"_s));
    QCOMPARE(edited.scriptRelativePath, std::optional(u"app/main.py"_s));
    QCOMPARE(edited.moduleName, std::optional(u"pkg"_s));
    // A really different script drops the module name. It also lies outside the project folder, so
    // there is no relative path to give.
    model.state.runScriptPath = outside.path() + u"/tool.py"_s;
    edited = model.editedRunConfiguration();
    QCOMPARE(edited.scriptRelativePath, std::optional<QString>());
    QCOMPARE(edited.moduleName, std::optional<QString>());
    // Blanks alone count as no script, not as a path made of spaces.
    model.state.runScriptPath = u"  "_s;
    edited = model.editedRunConfiguration();
    QCOMPARE(edited.scriptPath, std::optional<QString>());
    QCOMPARE(edited.moduleName, std::optional<QString>());
}

void TestSettingsModel::taskArgumentsHaveFiveKeys()
{
    CorvelProjectSettingsModel model(fieldsFor(QString(), {configuration(u"a"_s, u"A"_s)}));
    // The quotes group the words, so this text makes two arguments, not four.
    model.state.testArgumentsText = u"-k \"slow and fast\""_s;
    const QMap<QString, QStringList> arguments = model.result().projectTaskArguments;
    // QMap hands out its keys sorted, so the expected list is alphabetical. value() also gives an
    // empty list for a missing key, which makes this check the one that proves "compile" is
    // present.
    QCOMPARE(arguments.keys(), (QStringList{u"analyze"_s, u"compile"_s, u"mypy"_s, u"ruff"_s, u"test"_s}));
    QCOMPARE(arguments.value(u"test"_s), (QStringList{u"-k"_s, u"slow and fast"_s}));
    QCOMPARE(arguments.value(u"compile"_s), QStringList());
}

void TestSettingsModel::helperStatusAndLoading()
{
    CorvelProjectSettingsModel model(fieldsFor(QString(), {configuration(u"a"_s, u"A"_s)}));
    CorvelProjectSettingsHelperStatus status;
    status.available = true;
    status.version = u"1.2"_s;
    // The status brings only availability and a version. The helper's version shows at once, while
    // both texts about the active interpreter still read "Loading".
    model.applyHelperStatus(status);
    QCOMPARE(model.state.displayedActivePythonVersion, u"Loading"_s);
    QCOMPARE(model.state.displayedActiveInterpreterPath, u"Loading"_s);
    QCOMPARE(model.state.displayedHelperVersion, std::optional(u"1.2"_s));
}

void TestSettingsModel::automaticInstallationOnce()
{
    QTemporaryDir dir;
    Fields fields = fieldsFor(dir.path(), {configuration(u"a"_s, u"A"_s)});
    // These settings together let the automatic installation start: the language server is on, the
    // helper's environment is chosen and exists, the helper is available and the tools have been
    // inspected.
    fields.languageServerEnabled = true;
    fields.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
    fields.displayedHelperAvailable = true;
    fields.displayedVirtualEnvironmentExists = true;
    CorvelProjectToolStatus tools;
    tools.toolsInspected = true;
    fields.displayedProjectToolStatus = tools;
    int attempts = 0;
    // The installation always fails, and the counter shows how often it was asked for. A success
    // would not tell whether a failed attempt is repeated.
    fields.onInstallPyright = [&attempts](CorvelInterpreterMode, QString)
        -> QCoro::Task<tl::expected<CorvelProjectSettingsHelperStatus, CorvelError>> {
        ++attempts;
        co_return tl::unexpected(CorvelError(u"CorvelProjectSettings"_s, 2, u"No helper."_s));
    };
    CorvelProjectSettingsModel model(fields);
    // The key joins the conditions with colons. The first two parts are the language server switch
    // and the interpreter mode, the only ones that differ in the second model's key below.
    QCOMPARE(model.automaticPyrightTaskKey(), u"true:helperVirtualEnvironment:true:true:true:false"_s);
    QVERIFY(model.installPyrightAutomaticallyIfNeeded());
    QTRY_COMPARE(attempts, 1);
    // The installation has to be over before the second call. Otherwise its refusal could be due
    // to the one still running and would say nothing about a finished attempt.
    QTRY_VERIFY(!model.state.isInstallingPyright);
    QVERIFY(model.state.pyrightInstallationError);
    // The settings still ask for Pyright and the error is on record, yet no second attempt starts,
    // so a failure cannot lead to endless retries.
    QVERIFY(!model.installPyrightAutomaticallyIfNeeded());
    QCOMPARE(attempts, 1);

    // The callback stays in place and only the switch and the mode change, so the refusal below
    // comes from the settings.
    Fields off = fields;
    off.languageServerEnabled = false;
    off.interpreterMode = CorvelInterpreterMode::embedded;
    CorvelProjectSettingsModel quiet(off);
    QCOMPARE(quiet.automaticPyrightTaskKey(), u"false:embedded:true:true:true:false"_s);
    QVERIFY(!quiet.installPyrightAutomaticallyIfNeeded());
}

void TestSettingsModel::installPyrightTrimsAndSwitchesMode()
{
    Fields fields = fieldsFor(QString(), {configuration(u"a"_s, u"A"_s)});
    fields.interpreterMode = CorvelInterpreterMode::embedded;
    // The spaces around the path must be gone by the time the callback receives it.
    fields.customInterpreterPath = u"  /opt/py  "_s;
    std::optional<std::pair<CorvelInterpreterMode, QString>> asked;
    fields.onInstallPyright = [&asked](CorvelInterpreterMode mode, QString path)
        -> QCoro::Task<tl::expected<CorvelProjectSettingsHelperStatus, CorvelError>> {
        asked = std::pair{mode, path};
        CorvelProjectSettingsHelperStatus status;
        status.available = true;
        co_return status;
    };
    CorvelProjectSettingsModel model(fields);
    model.installPyright();
    // The callback runs in a task, so the test waits for the recorded pair before it reads it.
    QTRY_VERIFY(asked);
    // The form started in embedded mode. The installation goes to the helper's environment, so
    // both the request and the form itself change to that mode.
    QCOMPARE(asked->first, CorvelInterpreterMode::helperVirtualEnvironment);
    QCOMPARE(asked->second, u"/opt/py"_s);
    QCOMPARE(model.state.interpreterMode, CorvelInterpreterMode::helperVirtualEnvironment);
    // The pair is recorded before the task returns its status, so the status may reach the form a
    // little later and needs a wait of its own.
    QTRY_VERIFY(model.state.displayedHelperAvailable);
}

CORVEL_TEST_CLASS(TestSettingsModel)

#include "tst_settings_model.moc"
