// The project settings sheet of a project window: the values it hands to
// the settings view by the run-configuration rule, its loading state, the
// real helper's snapshot switching it to the settings, cancelling and
// reopening, its callbacks, and its turn among the alerts.
#include "CorvelTest.h"

#include "CorvelProjectSetupController.h"
#include "HelperStandIn.h"
#include "WindowTestSupport.h"

#include "CorvelProjectSettingsSheet.h"
#include "CorvelProjectSettingsViewFields.h"
#include "CorvelProjectStore.h"
#include "CorvelWorkspaceAlerts.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

using Fields = CorvelProjectSettingsViewFields;
using Configurations = QList<CorvelRunConfiguration>;

const QUrl kProject = QUrl::fromLocalFile(u"/home/u/Shop"_s);

CorvelRunConfiguration configuration(const QString& id, const std::optional<QString>& relativeScript = std::nullopt)
{
    CorvelRunConfiguration made;
    made.id = id;
    made.name = id.toUpper();
    made.scriptRelativePath = relativeScript;
    return made;
}

// The project window's sheet while it is open.
CorvelProjectSettingsSheet* openSheet(CorvelNativeWorkspaceView& view)
{
    CorvelProjectSettingsSheet* sheet = view.projectSettingsSheet()->current();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

// The open sheet has left its loading state for the settings.
bool waitForSettings(CorvelNativeWorkspaceView& view)
{
    return CorvelTest::waitFor([&] { return openSheet(view) && !openSheet(view)->isLoading(); }, 10000);
}

QList<CorvelAlertDialog*> visibleAlerts(QWidget& view)
{
    QList<CorvelAlertDialog*> shown;
    for (CorvelAlertDialog* alert : view.findChildren<CorvelAlertDialog*>()) {
        if (alert->isVisible()) {
            shown.append(alert);
        }
    }
    return shown;
}

// The real corvel-helper on the default socket of the test's runtime folder.
class RealHelper {
public:
    RealHelper()
    {
        m_process.setProgram(QString::fromUtf8(CORVEL_HELPER_EXECUTABLE));
        m_process.setArguments({u"--socket"_s, CorvelXPCWire::defaultSocketPath()});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~RealHelper()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(CorvelTest::scaled(10000))) {
            m_process.kill();
            m_process.waitForFinished(CorvelTest::scaled(5000));
        }
    }
    bool waitUntilListening()
    {
        return m_process.waitForStarted(CorvelTest::scaled(10000)) && CorvelTest::waitFor(
                                                      [] {
                                                          QLocalSocket socket;
                                                          socket.connectToServer(CorvelXPCWire::defaultSocketPath());
                                                          return socket.waitForConnected(CorvelTest::scaled(200));
                                                      },
                                                      10000);
    }

private:
    QProcess m_process;
};

// A factory that keeps what the sheet handed it.
struct RecordingFactory {
    RecordingFactory()
    {
        CorvelWorkspaceViewFactories::installed().projectSettings = [this](CorvelNativeWorkspaceModel&,
                                                                           const Fields& given) -> QWidget* {
            fields = given;
            ++made;
            return new QLabel(u"settings"_s);
        };
    }
    ~RecordingFactory() { CorvelWorkspaceViewFactories::installed().projectSettings = {}; }
    std::optional<Fields> fields;
    int made = 0;
};

}  // namespace

Q_DECLARE_METATYPE(Configurations)

class TestProjectSettingsSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The configurations the run section edits and the one it opens on.
    void runConfigurationRule_data()
    {
        QTest::addColumn<Configurations>("saved");
        QTest::addColumn<std::optional<QString>>("lastID");
        QTest::addColumn<std::optional<CorvelRunConfiguration>>("detected");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("script");
        const std::optional<QString> none;
        const std::optional<CorvelRunConfiguration> nothing;
        const Configurations ab{configuration(u"a"_s, u"a.py"_s), configuration(u"b"_s, u"tools/b.py"_s)};
        QTest::newRow("nothing: the current editor")
            << Configurations() << none << nothing << QStringList{"current-editor"} << u"current-editor"_s
            << u"Current Editor"_s << QString();
        QTest::newRow("nothing, a stale last id")
            << Configurations() << std::optional<QString>(u"gone"_s) << nothing << QStringList{"current-editor"}
            << u"current-editor"_s << u"Current Editor"_s << QString();
        QTest::newRow("detected, not saved: appended and selected")
            << ab << std::optional<QString>(u"a"_s)
            << std::optional<CorvelRunConfiguration>(configuration(u"detected-entry-point"_s, u"app/main.py"_s))
            << QStringList{"a", "b", "detected-entry-point"} << u"detected-entry-point"_s
            << u"DETECTED-ENTRY-POINT"_s << u"/home/u/Shop/app/main.py"_s;
        QTest::newRow("detected alone") << Configurations() << none
                                        << std::optional<CorvelRunConfiguration>(configuration(u"d"_s, u"d.py"_s))
                                        << QStringList{"d"} << u"d"_s << u"D"_s << u"/home/u/Shop/d.py"_s;
        CorvelRunConfiguration savedB = configuration(u"b"_s, u"other.py"_s);
        savedB.name = u"Reported"_s;
        QTest::newRow("reported one already saved: the saved one")
            << ab << none << std::optional<CorvelRunConfiguration>(savedB) << QStringList{"a", "b"} << u"b"_s
            << u"B"_s << u"/home/u/Shop/tools/b.py"_s;
        QTest::newRow("the last run configuration") << ab << std::optional<QString>(u"b"_s) << nothing
                                                    << QStringList{"a", "b"} << u"b"_s << u"B"_s
                                                    << u"/home/u/Shop/tools/b.py"_s;
        QTest::newRow("an unknown id: the first") << ab << std::optional<QString>(u"gone"_s) << nothing
                                                  << QStringList{"a", "b"} << u"a"_s << u"A"_s
                                                  << u"/home/u/Shop/a.py"_s;
        Configurations absolute{configuration(u"x"_s, u"x.py"_s)};
        absolute.first().scriptPath = u"/elsewhere/x.py"_s;
        QTest::newRow("a script path wins over the relative one")
            << absolute << none << nothing << QStringList{"x"} << u"x"_s << u"X"_s << u"/elsewhere/x.py"_s;
    }
    void runConfigurationRule()
    {
        QFETCH(Configurations, saved);
        QFETCH(std::optional<QString>, lastID);
        QFETCH(std::optional<CorvelRunConfiguration>, detected);
        QFETCH(QStringList, listed);
        QFETCH(QString, selected);
        QFETCH(QString, name);
        QFETCH(QString, script);
        CorvelProject project;
        project.runConfigurations = saved;
        project.lastRunConfigurationID = lastID;
        CorvelProjectSnapshot snapshot;
        snapshot.selectedRunConfiguration = detected;
        snapshot.selectedRunConfigurationIsDetected = detected.has_value();
        const Fields fields = Fields::make(project, kProject, snapshot, CorvelProjectSettingsSection::run);
        QStringList ids;
        for (const CorvelRunConfiguration& listedConfiguration : fields.runConfigurations) {
            ids.append(listedConfiguration.id);
        }
        QCOMPARE(ids, listed);
        QCOMPARE(fields.selectedRunConfigurationID, selected);
        QCOMPARE(fields.runConfigurationName, name);
        QCOMPARE(fields.runScriptPath, script);
    }

    // The run fields of the selected configuration, and the task fields:
    // arguments quoted so that reading them back gives the same list.
    void argumentsAndFolders()
    {
        CorvelProject project;
        CorvelRunConfiguration run = configuration(u"serve"_s, u"serve.py"_s);
        run.arguments = {u"--name"_s, u"two words"_s, u"say \"hi\""_s, QString(), u"C:\\dir"_s, u"it's"_s};
        run.environmentVariables = {{u"B"_s, u"2"_s}, {u"A"_s, u"x y"_s}};
        project.runConfigurations = {run};
        project.projectTaskArguments = {{u"test"_s, {u"-k"_s, u"slow and not flaky"_s}},
                                        {u"ruff"_s, {u"--select"_s, u"E501"_s}},
                                        {u"mypy"_s, {u"--config-file"_s, u"my \"cfg\".ini"_s}},
                                        {u"package"_s, {u"never shown"_s}}};
        project.customInterpreterPath = std::nullopt;
        CorvelProjectSnapshot snapshot;
        Fields fields = Fields::make(project, kProject, snapshot, CorvelProjectSettingsSection::tasks);
        QCOMPARE(fields.runArgumentsText, u"--name \"two words\" \"say \\\"hi\\\"\" \"\" \"C:\\\\dir\" \"it's\""_s);
        QCOMPARE(fields.runEnvironmentText, u"A=x y\nB=2"_s);
        QCOMPARE(fields.testArgumentsText, u"-k \"slow and not flaky\""_s);
        QCOMPARE(fields.ruffArgumentsText, u"--select E501"_s);
        QCOMPARE(fields.mypyArgumentsText, u"--config-file \"my \\\"cfg\\\".ini\""_s);
        QCOMPARE(fields.compileArgumentsText, QString());
        QCOMPARE(fields.analyzeArgumentsText, QString());
        QCOMPARE(fields.customInterpreterPath, QString());
        // Without folders of their own: the project folder.
        QCOMPARE(fields.terminalWorkingDirectoryPath, u"/home/u/Shop"_s);
        QCOMPARE(fields.runWorkingDirectoryPath, u"/home/u/Shop"_s);
        QCOMPARE(fields.projectName, u"Shop"_s);
        QCOMPARE(fields.projectPath, u"/home/u/Shop"_s);
        QCOMPARE(fields.selectedSection, CorvelProjectSettingsSection::tasks);
        QVERIFY(!fields.isRefreshingHelperStatus && !fields.isInstallingPyright);
        QVERIFY(!fields.automaticPyrightInstallationAttempted && !fields.pyrightInstallationError);

        // The terminal's folder, then the configuration's own.
        project.terminalWorkingDirectoryPath = u"/home/u/Shop/src"_s;
        fields = Fields::make(project, kProject, snapshot, CorvelProjectSettingsSection::run);
        QCOMPARE(fields.terminalWorkingDirectoryPath, u"/home/u/Shop/src"_s);
        QCOMPARE(fields.runWorkingDirectoryPath, u"/home/u/Shop/src"_s);
        project.runConfigurations.first().workingDirectoryPath = u"/srv"_s;
        fields = Fields::make(project, kProject, snapshot, CorvelProjectSettingsSection::run);
        QCOMPARE(fields.runWorkingDirectoryPath, u"/srv"_s);
    }

    // The loading state: its text, size, colours and indicator, while the
    // helper has not answered.
    void loadingState()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        CorvelNativeWorkspaceView view(*model);
        view.resize(1000, 700);
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));
        HelperStandIn helper(true);
        model->projectSetup().presentProjectSettings();
        CorvelProjectSettingsSheet* sheet = openSheet(view);
        QVERIFY(sheet);
        QVERIFY(sheet->isLoading());
        QVERIFY(sheet->isModal());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QVERIFY(CorvelTest::waitForWindowExposed(sheet));
        QVERIFY(helper.fake.waitForRequests(1));
        QVERIFY(sheet->isLoading());
        QLabel* label = sheet->loadingLabel();
        QCOMPARE(label->text(), u"Reading project interpreter and environment…"_s);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->font().pointSizeF(), 11.5 * 0.75);
        QVERIFY(sheet->loadingState()->width() >= 560 && sheet->loadingState()->height() >= 460);
        QCOMPARE(sheet->loadingState()->minimumSize(), QSize(560, 460));

        const QImage picture = sheet->grab().toImage();
        const QColor canvas = WindowTest::ink().palette.canvas;
        QVERIFY(WindowTest::near(picture.pixelColor(2, 2), canvas));
        // The text: nothing brighter than white at half strength on the canvas.
        const QRect text = label->geometry().translated(label->parentWidget()->mapTo(sheet, QPoint()));
        const QColor half = WindowTest::blended(canvas, Qt::white, 0.5);
        int brightest = 0;
        for (int y = text.top(); y <= text.bottom(); ++y) {
            for (int x = text.left(); x <= text.right(); ++x) {
                brightest = std::max(brightest, picture.pixelColor(x, y).lightness());
            }
        }
        QVERIFY2(std::abs(brightest - half.lightness()) <= 8,
                 qPrintable(u"%1 against %2"_s.arg(brightest).arg(half.lightness())));
        // The indicator sits centred above it, spacing 10 apart.
        QWidget* indicator = sheet->findChild<QWidget*>(u"loadingIndicator"_s);
        QVERIFY(indicator);
        const QRect spinner = indicator->geometry().translated(indicator->parentWidget()->mapTo(sheet, QPoint()));
        QCOMPARE(text.top() - spinner.bottom() - 1, 10);
        QVERIFY(std::abs(spinner.center().x() - text.center().x()) <= 1);
        bool drawn = false;
        for (int y = spinner.top(); y <= spinner.bottom() && !drawn; ++y) {
            for (int x = spinner.left(); x <= spinner.right() && !drawn; ++x) {
                drawn = !WindowTest::near(picture.pixelColor(x, y), canvas, 12);
            }
        }
        QVERIFY(drawn);
        WindowTest::savePicture(picture, u"project-settings-loading"_s);

        // A helper that never answers: the status times out and the sheet
        // shows the settings without it.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isLoading(), 10000);
        QVERIFY(!model->projectSetup().state().projectSettingsSnapshot->helperAvailable);
    }

    // The snapshot that ends the loading state shows the settings in that
    // same turn: no frame between the two shows neither.
    void theSettingsShowInTheTurnTheSnapshotComes()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        CorvelNativeWorkspaceView view(*model);
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));
        HelperStandIn helper;
        model->projectSetup().presentProjectSettings();
        CorvelProjectSettingsSheet* sheet = openSheet(view);
        QVERIFY(sheet);
        QVERIFY(sheet->isLoading());
        model->projectSetup().offerSettingsSnapshot(CorvelProjectSnapshot{});
        QVERIFY(!sheet->isLoading());
        QVERIFY(!sheet->loadingState()->isVisible());
        QVERIFY(sheet->settingsView()->isVisible());
        // The sheet's own read still ends, with the helper's answer.
        QTRY_VERIFY_WITH_TIMEOUT(model->projectSetup().state().projectSettingsSnapshot->helperAvailable, 10000);
        QVERIFY(sheet->settingsView()->isVisible());
    }

    // The real helper's snapshot switches the sheet to the settings; Escape
    // cancels; opening again shows the loading state again before the
    // settings; the view made gets the project's values.
    void realHelperCancelAndReopen()
    {
        WorkspaceFixture fixture;
        RealHelper helper;
        QVERIFY(helper.waitUntilListening());
        const auto model = fixture.makeModel();
        QVERIFY(model->helper().helperAvailable);
        CorvelNativeWorkspaceView view(*model);
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));

        // Without a view factory the settings are an empty slot.
        model->projectSetup().presentProjectSettings(CorvelProjectSettingsSection::editor);
        QPointer<CorvelProjectSettingsSheet> sheet = openSheet(view);
        QVERIFY(sheet);
        QVERIFY(sheet->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isLoading(), 15000);
        QVERIFY(model->projectSetup().state().projectSettingsSnapshot->helperAvailable);
        QVERIFY(!sheet->loadingState()->isVisible());
        QVERIFY(sheet->settingsView()->isVisible());
        QVERIFY(sheet->settingsView()->findChildren<QWidget*>().isEmpty());

        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!model->projectSetup().state().projectSettingsPresented);
        QVERIFY(!model->projectSetup().state().projectSettingsSnapshot);
        QTRY_VERIFY(!sheet);

        RecordingFactory factory;
        model->projectSetup().presentProjectSettings(CorvelProjectSettingsSection::tasks);
        sheet = openSheet(view);
        QVERIFY(sheet);
        QVERIFY(sheet->isLoading());
        QCOMPARE(factory.made, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isLoading(), 15000);
        QCOMPARE(factory.made, 1);
        QVERIFY(qobject_cast<QLabel*>(sheet->settingsView()));
        QCOMPARE(factory.fields->selectedSection, CorvelProjectSettingsSection::tasks);
        QCOMPARE(factory.fields->projectPath, fixture.projectPath());
        QCOMPARE(factory.fields->projectName, u"Project"_s);
        QVERIFY(factory.fields->displayedHelperAvailable);
        QVERIFY(factory.fields->displayedHelperVersion);
        QCOMPARE(factory.fields->selectedRunConfigurationID, u"current-editor"_s);

        // The view's refresh reaches the real helper; its status comes back.
        const CorvelProjectSettingsHelperStatus status = QCoro::waitFor(factory.fields->onRefreshHelperStatus());
        QVERIFY(status.available);
        QCOMPARE(status.version, factory.fields->displayedHelperVersion);
        QCOMPARE(factory.made, 1);  // the settings stay as they are
    }

    // The view's callbacks reach the model; the launcher and the helper
    // download go through their hooks, and do nothing without them.
    void callbacks()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        CorvelNativeWorkspaceView view(*model);
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));
        RecordingFactory factory;
        const auto openSettings = [&] {
            model->projectSetup().presentProjectSettings();
            return waitForSettings(view);
        };

        QVERIFY(openSettings());
        QPointer<CorvelProjectSettingsSheet> sheet = openSheet(view);
        factory.fields->onCancel();
        QVERIFY(!model->projectSetup().state().projectSettingsPresented);
        QVERIFY(!model->projectSetup().state().projectSettingsSnapshot);
        QTRY_VERIFY(!sheet);

        QVERIFY(openSettings());
        sheet = openSheet(view);
        CorvelProjectSettingsResult result;
        result.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        result.runConfigurations = {configuration(u"a"_s, u"a.py"_s)};
        result.activeRunConfigurationID = u"a"_s;
        factory.fields->onSave(result);
        QCOMPARE(model->projectStore().project.interpreterMode, CorvelInterpreterMode::helperVirtualEnvironment);
        QVERIFY(!model->projectSetup().state().projectSettingsPresented);
        QTRY_VERIFY(!sheet);

        int launched = 0;
        int downloads = 0;
        for (const bool hooked : {false, true}) {
            CorvelProjectSettingsSheetHooks::installed() = {};
            if (hooked) {
                CorvelProjectSettingsSheetHooks::installed().showLauncher = [&] { ++launched; };
                CorvelProjectSettingsSheetHooks::installed().downloadAndOpenHelperInstaller = [&] { ++downloads; };
            }
            QVERIFY(openSettings());
            sheet = openSheet(view);
            factory.fields->onOpenHelperDownload();
            QVERIFY(sheet->isVisible());
            factory.fields->onOpenProject();
            QVERIFY(!model->projectSetup().state().projectSettingsPresented);
            QVERIFY(!model->projectSetup().state().projectSettingsSnapshot);
            QTRY_VERIFY(!sheet);
        }
        CorvelProjectSettingsSheetHooks::installed() = {};
        QCOMPARE(launched, 1);
        QCOMPARE(downloads, 1);
    }

    // One sheet or alert at a time: the sheet comes first; an alert raised
    // while it is open waits, and the sheet waits for an alert already open.
    void oneAtATimeWithTheAlerts()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        CorvelNativeWorkspaceView view(*model);
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));

        model->projectSetup().presentProjectSettings();
        QPointer<CorvelProjectSettingsSheet> sheet = openSheet(view);
        QVERIFY(sheet);
        model->setErrorMessage(u"The save failed."_s);
        QVERIFY(visibleAlerts(view).isEmpty());
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_COMPARE(visibleAlerts(view).size(), 1);
        QTRY_VERIFY(!sheet);

        model->projectSetup().presentProjectSettings();
        QVERIFY(!view.projectSettingsSheet()->current());
        CorvelAlertDialog* alert = visibleAlerts(view).first();
        alert->button(0)->click();
        QTRY_VERIFY(openSheet(view));
        QVERIFY(visibleAlerts(view).isEmpty());
        QVERIFY(!model->errorMessage());
    }

    // The navigator reads the folder again while the sheet reads its
    // snapshot (as when the application becomes active): each walk begins a
    // later scan of the folder, yet the sheet still gets its settings.
    void loadsWhileTheTreeIsReadAgain()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        CorvelNativeWorkspaceView view(*model);
        view.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&view));
        QVERIFY(CorvelTest::waitFor([&] { return !model->isTreeReloading(); }));
        RecordingFactory factory;

        QTimer rereading;
        rereading.setInterval(0);
        QObject::connect(&rereading, &QTimer::timeout, model.get(), [&] { model->reloadProjectTree(); });
        rereading.start();
        model->projectSetup().presentProjectSettings();
        QVERIFY(openSheet(view));
        const bool loaded = waitForSettings(view);
        rereading.stop();
        QVERIFY(loaded);
        QCOMPARE(factory.made, 1);
        QVERIFY(model->projectSetup().state().projectSettingsSnapshot);
    }
};

CORVEL_TEST_CLASS(TestProjectSettingsSheet)
#include "tst_project_settings_sheet.moc"
