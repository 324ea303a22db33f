// Preparing a project through the real corvel-helper, offline: pip finds
// packages only among wheels the test makes (the editor tools and a
// declared dependency). A project whose dependency is nowhere to be found
// fails, and that failure is remembered for that project only.
#include "CorvelTestWheel.h"
#include "CorvelTest.h"

#include "HelperProgramFixture.h"
#include "SetupTestSupport.h"

#include "CorvelExternalHelperClient.h"
#include "CorvelHelperInstallerDownload.h"
#include "CorvelHelperOnboardingView.h"
#include "CorvelHelperSetupSharedServices.h"
#include "CorvelHelperUpdateCoordinator.h"
#include <QMessageBox>
#include "CorvelProjectStore.h"
#include "CorvelThemeManager.h"
#include "CorvelUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Text of a message row, or an empty string when the row is missing or hidden. Waiting checks can
// therefore call it repeatedly before the row has appeared.
QString messageText(QWidget* sheet, const QString& row)
{
    auto* widget = sheet->findChild<QWidget*>(row);
    return widget && widget->isVisible() ? widget->findChild<QLabel*>(u"messageText"_s)->text() : QString();
}

}  // namespace

// The tests share one helper process, one client and one project store, and run in the order they
// are declared. The uninstall test ends that process, so a test that needs the helper has to be
// placed above it.
class TestSetupPrepare : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_wheels.isValid() && m_projects.isValid());
        // The three editor tools plus the one dependency that the "good" project declares.
        for (const QString& name : {u"pytest"_s, u"coverage"_s, u"pyright"_s, u"corvel-declared"_s}) {
            QVERIFY(makeTestWheel(m_wheels.path(), name));
        }
        m_helper = std::make_unique<HelperProgram>(u"setup"_s);
        // pip, started by the helper, sees the test's wheels and nothing else.
        m_helper->setEnvironmentVariable(u"PIP_NO_INDEX"_s, u"1"_s);
        // The pip variables must all be set before start(), since a process receives its
        // environment when it is launched.
        m_helper->setEnvironmentVariable(u"PIP_FIND_LINKS"_s, m_wheels.path());
        // With this value pip loads no configuration files, so the settings of the machine cannot
        // add an index or another wheel folder.
        m_helper->setEnvironmentVariable(u"PIP_CONFIG_FILE"_s, u"/dev/null"_s);
        m_helper->setEnvironmentVariable(u"PIP_DISABLE_PIP_VERSION_CHECK"_s, u"1"_s);
        QVERIFY2(m_helper->start(), qPrintable(m_helper->log()));
        m_client = std::make_unique<CorvelExternalHelperClient>(m_helper->socketPath());
        CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
        // Cleared once for the whole class, not before each test. Failures are stored by project
        // path and the tests use differently named projects, so they do not disturb each other.
        for (const QString& key : defaults.keys()) {
            defaults.remove(key);
        }
    }
    void cleanupTestCase()
    {
        // The client goes before the helper whose socket it was made for.
        m_client.reset();
        m_helper.reset();
    }

    // The sheet's "Create .venv & Install": the .venv, the declared
    // dependency and the editor tools end up installed, and the sheet says so.
    void prepareThroughTheSheet()
    {
        const QString project = makeProject(u"good"_s, "corvel-declared\n");
        FakeSetupServices services;
        // The status comes from the fake services, while the preparation itself goes through the
        // client to the real helper.
        services.statusValue = helperStatus(u"0.6.0"_s);
        services.nextStatus = services.statusValue;
        auto* sheet = makeSheet(project, services);
        // Turns null if the sheet is destroyed earlier, which makes the delete at the end harmless
        // in that case.
        QPointer<CorvelHelperOnboardingView> guard(sheet);
        auto* primary = sheet->findChild<QPushButton*>(u"primaryButton"_s);
        QTRY_VERIFY(primary->isEnabled());
        // "&" shown as itself, not as a shortcut mark.
        QCOMPARE(primary->text(), u"Create .venv && Install"_s);
        QCOMPARE(sheet->flow().state().declaredDependencyCount, 1);
        primary->click();
        // Four minutes, as a real .venv is created and pip really installs into it. The wait ends
        // at the first false, so it relies on the click having already raised the flag.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->flow().state().isPreparingProject, 240000);
        QVERIFY2(!sheet->flow().state().operationError, qPrintable(sheet->flow().state().operationError.value_or(QString())));
        // Looks at the disk as well, so the test does not rest on the sheet's own state alone.
        QVERIFY(QFileInfo(project + u"/.venv/bin/python"_s).exists());
        const CorvelHelperSetupState state = sheet->flow().state();
        // Comparing with a filled optional fails both for false and for a value that is still
        // unknown.
        QCOMPARE(state.projectEnvironmentExists, std::optional<bool>(true));
        QCOMPARE(state.editorToolsReady, std::optional<bool>(true));
        QVERIFY(state.dependencyStatus && state.dependencyStatus->missingDependencies.isEmpty());
        QVERIFY(state.isSetupComplete());
        QCOMPARE(messageText(sheet, u"operationMessage"_s), CorvelHelperSetupFlow::setupCompleteMessage);
        QVERIFY(sheet->findChild<QWidget*>(u"readyBanner"_s)->isVisible());
        QCOMPARE(primary->text(), u"Done"_s);
        QVERIFY(!CorvelHelperSetupFlow::storedFailure(QUrl::fromLocalFile(project)).failed);
        // A success is recorded too: the key exists although storedFailure() reports no failure.
        // The presence of the key alone therefore does not mean that setup failed.
        QVERIFY(CorvelUserDefaults::standard().contains(CorvelHelperSetupFlow::failedKeyPrefix + project));
        delete guard.data();
    }

    // A dependency no wheel provides: pip fails, the sheet shows its text,
    // the project remembers it, another project does not.
    void failureRememberedPerProject()
    {
        const QString failing = makeProject(u"failing"_s, "corvel-nowhere-to-be-found\n");
        const QString other = makeProject(u"other"_s, "");
        FakeSetupServices services;
        services.statusValue = helperStatus(u"0.6.0"_s);
        services.nextStatus = services.statusValue;
        auto* sheet = makeSheet(failing, services);
        auto* primary = sheet->findChild<QPushButton*>(u"primaryButton"_s);
        QTRY_VERIFY(primary->isEnabled());
        primary->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->flow().state().isPreparingProject, 240000);
        // Read while the sheet still exists, because the text is compared with the stored message
        // after the sheet is gone.
        const QString error = messageText(sheet, u"operationError"_s);
        QVERIFY2(error.contains(u"corvel-nowhere-to-be-found"_s), qPrintable(error));
        QVERIFY(sheet->findChild<QWidget*>(u"failedBannerRow"_s)->isVisible());
        QVERIFY(!sheet->flow().state().operationMessage);
        delete sheet;

        const auto remembered = CorvelHelperSetupFlow::storedFailure(QUrl::fromLocalFile(failing));
        QVERIFY(remembered.failed);
        // The stored text is cut to the limit, whereas the sheet showed it in full. A shorter
        // error is kept whole, as left() then returns all of it.
        QCOMPARE(remembered.message, std::optional<QString>(error.left(CorvelHelperSetupFlow::storedMessageLimit)));
        QVERIFY(!CorvelHelperSetupFlow::storedFailure(QUrl::fromLocalFile(other)).failed);
        // The same folder written with a trailing "/." is the same project.
        QVERIFY(CorvelHelperSetupFlow::storedFailure(QUrl::fromLocalFile(failing + u"/."_s)).failed);

        // A later sheet of the project opens with it.
        sheet = makeSheet(failing, services);
        // Waits for the check to finish, to show that a fresh look at the helper does not wipe the
        // remembered failure.
        QTRY_VERIFY(!sheet->flow().state().isChecking);
        QVERIFY(sheet->findChild<QWidget*>(u"failedBannerRow"_s)->isVisible());
        // This sheet got its error from the store through makeSheet(), so it shows the shortened
        // text and not pip's full output.
        QCOMPARE(messageText(sheet, u"operationError"_s), *remembered.message);
        delete sheet;
    }

    // Last, as it ends the helper: "Uninstall Helper" through the sheet
    // with the application's update coordinator over this helper. The
    // helper removes its data folder and stops; the sheet then reads it as
    // gone and shows the helper's message.
    void uninstallThroughTheSheet()
    {
        // An empty variable counts as unset and leads to the default below the home folder. The
        // checks on this folder only mean something if the helper works out the same one.
        const QString dataHome = qEnvironmentVariableIsEmpty("XDG_DATA_HOME")
                                     ? QDir::homePath() + u"/.local/share"_s
                                     : qEnvironmentVariable("XDG_DATA_HOME");
        const QString installed = dataHome + u"/CorvelHelper/9.9.9"_s;
        // Gives the uninstall something to remove, so that the folder's absence at the end proves
        // a deletion.
        QVERIFY(QDir().mkpath(installed));
        CorvelHelperInstallerDownload download;
        CorvelHelperUpdateCoordinator coordinator(*m_client, download);
        // Each of these objects is built on the one before, and they are destroyed in reverse
        // order when the test ends.
        CorvelHelperSetupSharedServices services(coordinator);
        auto* sheet = makeSheet(makeProject(u"uninstall"_s, ""), services);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->flow().state().isChecking, 15000);
        QVERIFY(coordinator.status() && coordinator.status()->ok);
        auto* uninstall = sheet->findChild<QPushButton*>(u"uninstallButton"_s);
        QVERIFY(uninstall->isVisible() && uninstall->isEnabled());
        uninstall->click();
        // The first click only asks. The confirmation is tested for null before its visibility
        // because it may not exist yet while the wait polls.
        QTRY_VERIFY(sheet->uninstallConfirmation() && sheet->uninstallConfirmation()->isVisible());
        sheet->uninstallConfirmation()->findChild<QPushButton*>(u"uninstallConfirm"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(messageText(sheet, u"operationMessage"_s),
                                  u"Corvel Helper was removed and is stopping."_s, 15000);
        QVERIFY(!sheet->flow().state().helperAvailable);
        QVERIFY(!uninstall->isVisible());
        // This project never had its primary button clicked, so no .venv was made and the sheet
        // must report a known false.
        QCOMPARE(sheet->flow().state().projectEnvironmentExists, std::optional<bool>(false));
        QVERIFY(messageText(sheet, u"operationError"_s).isEmpty());
        // The message already appears while the helper is stopping, so its exit is awaited before
        // the data folder is checked.
        QVERIFY(m_helper->waitForExit(10000).has_value());
        QVERIFY(!QFileInfo::exists(dataHome + u"/CorvelHelper"_s));
        // Deleted by hand before the local services and coordinator go out of scope, as the
        // sheet's flow was built on them.
        delete sheet;
    }

private:
    // Makes a project folder whose only file is requirements.txt. Calling it again with the same
    // name reuses the folder and replaces the file's content; empty requirements give a project
    // with no declared dependencies.
    QString makeProject(const QString& name, const QByteArray& requirements)
    {
        const QString folder = m_projects.filePath(name);
        QDir().mkpath(folder);
        QFile file(folder + u"/requirements.txt"_s);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(requirements);
        }
        return folder;
    }
    // Opens a sheet on a project with any failure stored for it. The caller owns the result and
    // must delete it before the services passed in are destroyed.
    CorvelHelperOnboardingView* makeSheet(const QString& project, CorvelHelperSetupServices& services)
    {
        CorvelHelperSetupFlow::Inputs inputs;
        inputs.projectURL = QUrl::fromLocalFile(project);
        const auto failure = CorvelHelperSetupFlow::storedFailure(QUrl::fromLocalFile(project));
        inputs.setupFailed = failure.failed;
        inputs.operationError = failure.message;
        inputs.projectStore = &m_store;
        inputs.helperAvailable = true;
        inputs.helperVersion = u"0.6.0"_s;
        auto* flow = new CorvelHelperSetupFlow(std::move(inputs), services, *m_client);
        auto* sheet = new CorvelHelperOnboardingView(flow, CorvelInk{CorvelThemeManager::shared().palette()}, nullptr);
        // The sheet has no parent and the tests delete it themselves, so a close that also deleted
        // it would leave them with a dangling pointer.
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheet->show();
        return sheet;
    }

    // Declared first and so destroyed last: the wheels and projects stay on disk for as long as
    // the helper may be using them.
    QTemporaryDir m_wheels;
    QTemporaryDir m_projects;
    std::unique_ptr<HelperProgram> m_helper;
    std::unique_ptr<CorvelExternalHelperClient> m_client;
    CorvelProjectStore m_store;
};

CORVEL_TEST_CLASS(TestSetupPrepare)
#include "tst_setup_prepare.moc"
