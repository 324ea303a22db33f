// The Packages flows a user takes, through the package manager, against the
// real corvel-helper on the test's private socket: project .venvs made by
// its ensure-venv, real pip typing into its terminal sessions, a package
// index of wheels built here on loopback (what PIP_INDEX_URL points at), and
// the package index's name list and JSON metadata over TLS.
#include "CorvelControllerTestAccess.h"
#include "CorvelProjectSetupController.h"
#include "CorvelTest.h"

#include "CorvelBundle.h"
#include "CorvelEmbeddedPythonEnvironment.h"
#include "CorvelEmbeddedRuntimeFacts.h"
#include "CorvelHelperSetupController.h"
#include "CorvelLoopbackPackageIndex.h"
#include "CorvelPackageIndexNetwork.h"
#include "CorvelPackageRules.h"
#include "CorvelPackagesController.h"
#include "CorvelProjectStore.h"
#include "CorvelPyPIPackageIndex.h"
#include "CorvelURLBookmarks.h"
#include "CorvelWorkspacePackageEnvironment.h"
#include "CorvelXPCWire.h"
#include "WorkspaceTestSupport.h"
#include "PackageFlowsBackend.h"
#include "CorvelGitTestRepository.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
namespace Repo = CorvelGitTestRepository;

namespace {

using Client = CorvelExternalHelperClient;
using PythonPackage = Client::PythonPackage;

// Milliseconds, so three minutes. It is an upper bound: a wait that takes it ends as soon as its
// condition holds, so the large value costs time only when something fails.
constexpr int kPipTimeout = 180000;  // a venv and a few pip runs on a busy machine

// How long the slow file server holds its one file back.
int slowDownloadMilliseconds()
{
    // The server's pause and the lower bound checked in installOutlastsTheListBudget both come
    // from this function, so they stay equal whatever scaled() makes of the 6000.
    return CorvelTest::scaled(6000);
}

// Probes with a short connection that closes when the local socket goes out of scope. initTestCase
// polls it, because a started process is not yet a listening one.
bool accepts(const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    return socket.waitForConnected(CorvelTest::scaled(200));
}

// Serves one file after a pause: a download that outlasts a short read budget.
class SlowFileServer {
public:
    // The system picks the port, so url() gives a usable address only after this has succeeded.
    // The body and the pause are stored first, before a client can connect.
    bool listen(QByteArray body, int delayMilliseconds)
    {
        m_body = std::move(body);
        m_delay = delayMilliseconds;
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            // Drains the whole queue, so connections that arrived close together are all wired up.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // The server owns its sockets as children; without this, finished ones would pile
                // up until the server itself is destroyed.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool()) {
                        return;
                    }
                    // Set before the pause starts, so that more data arriving meanwhile does not
                    // schedule a second answer on the same connection.
                    socket->setProperty("answered", true);
                    // Precise: a coarse timer of seconds may fire up to 5 % early,
                    // and the test checks the install took the whole pause.
                    QTimer::singleShot(m_delay, Qt::PreciseTimer, socket, [this, socket] {
                        // The socket is also the timer's context: if the client leaves during the
                        // pause and the socket is deleted, this does not run. disconnectFromHost
                        // waits until the written bytes are sent before it closes.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                      QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                        socket->disconnectFromHost();
                    });
                });
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    // The server answers the same body for whatever path is asked. The file name matters to pip,
    // which reads a wheel's name and version from it.
    QString url(const QString& file) const { return u"http://127.0.0.1:%1/%2"_s.arg(m_server.serverPort()).arg(file); }

private:
    QTcpServer m_server;
    QByteArray m_body;
    int m_delay = 0;
};

// Looks in the listing the model last published, not in the .venv on disk. Right after an install
// it may still give the old record, or none, which is why tests go through waitForListing first.
std::optional<PythonPackage> installed(const CorvelNativeWorkspaceModel& model, const QString& name)
{
    return CorvelPackageRules::installedPackage(name, model.packageManager().state().pythonPackages);
}

}  // namespace

// The slots share one helper process and one set of servers, started in initTestCase, while each
// test makes its own project through a WorkspaceFixture. Qt Test runs the slots in the order they
// are declared, and helperStopped ends the shared helper, so a test that needs the helper must
// stand above it.
class TestWorkspacePackageFlows : public QObject {
    Q_OBJECT

private:
    // Holds the wheels, the archives, the Git repositories and the test authority's certificate
    // file. As the first member it is destroyed last, after the helper process object and the
    // servers.
    QTemporaryDir m_folder;
    // The main index for pip. Its request log is also evidence: toolPagesSince reads from it which
    // tools pip asked for and in what order.
    CorvelLoopbackPackageIndex m_index{false};
    // One server in three roles: the name list that search reads, the JSON metadata for package
    // details, and the files of the Git repository.
    CorvelLoopbackPackageIndex m_metadata{true};
    // A project's own package source: what the main index does not have,
    // and a newer editor tool.
    CorvelLoopbackPackageIndex m_sources{false};
    SlowFileServer m_slow;
    // Started in initTestCase and ended either by helperStopped or by cleanupTestCase, whichever
    // comes first.
    QProcess m_helper;
    QString m_archive;
    // A copy of m_archive with the same bytes, so its name is the one thing that can get it
    // refused.
    QString m_controlArchive;
    // Contains the TLS server's authority, so it can be filled in only once that server listens.
    QString m_gitURL;

    // Builds into the shared wheels folder, which initTestCase must have made. A failure gives an
    // empty path after a warning with the reason, and callers check for the empty path.
    QString wheel(const QString& name, const QString& version)
    {
        QString error;
        const QString made =
            CorvelLoopbackPackageIndex::buildWheel(m_folder.filePath(u"wheels"_s), name, version, &error);
        if (made.isEmpty()) {
            qWarning("%s", qPrintable(error));
        }
        return made;
    }

    // Runs git in `folder`; false (with a warning) when it fails.
    static bool git(const QString& folder, const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        // Git writes its errors to standard error; merged, they show up in the warning below.
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A commit needs an author and a committer, and the machine may have neither configured.
        // These variables also take precedence over a configured identity.
        for (const QString& name : {u"GIT_AUTHOR_NAME"_s, u"GIT_COMMITTER_NAME"_s}) {
            environment.insert(name, u"Corvel Tests"_s);
        }
        for (const QString& name : {u"GIT_AUTHOR_EMAIL"_s, u"GIT_COMMITTER_EMAIL"_s}) {
            environment.insert(name, u"tests@example.invalid"_s);
        }
        process.setProcessEnvironment(environment);
        process.start(u"git"_s, arguments);
        // This also catches a git that cannot be started, since waitForFinished returns false
        // then.
        if (!process.waitForFinished(CorvelTest::scaled(60000)) || process.exitCode() != 0) {
            qWarning("git %s: %s", qPrintable(arguments.join(u' ')), process.readAll().constData());
            return false;
        }
        return true;
    }

    // A repository of a package with an in-tree build backend that needs
    // nothing from an index: version 0.2 tagged "v0.2", then 0.3. Served
    // bare over the TLS server with git's dumb protocol.
    bool serveGitRepository()
    {
        const QString work = m_folder.filePath(u"gitwork"_s);
        QDir().mkpath(work);
        // Truncates, so the second write of VERSION replaces 0.2 with 0.3 instead of adding a
        // line. A short write counts as a failure.
        const auto write = [&](const QString& name, const QByteArray& text) {
            QFile file(work + u'/' + name);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
        };
        const QByteArray backend = PackageFlowsBackend::source();
        // With an empty requires list pip's isolated build has nothing to download, and
        // backend-path lets it load backend.py from the source tree itself.
        const QByteArray pyproject = "[build-system]\nrequires = []\nbuild-backend = \"backend\"\nbackend-path = [\".\"]\n";
        // The order carries the meaning, and the first failing step stops the rest. The tag is set
        // on the first commit, before VERSION changes, so v0.2 builds 0.2 while the tip of main
        // builds 0.3. The second commit can use -a because the earlier add made VERSION a tracked
        // file.
        if (!write(u"backend.py"_s, backend) || !write(u"pyproject.toml"_s, pyproject) ||
            !write(u"VERSION"_s, "0.2\n") || !git(work, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s}) ||
            !git(work, {u"add"_s, u"."_s}) || !git(work, {u"commit"_s, u"-q"_s, u"-m"_s, u"0.2"_s}) ||
            !git(work, {u"tag"_s, u"v0.2"_s}) || !write(u"VERSION"_s, "0.3\n") ||
            !git(work, {u"commit"_s, u"-q"_s, u"-am"_s, u"0.3"_s})) {
            return false;
        }
        const QString bare = m_folder.filePath(u"repo.git"_s);
        // The dumb protocol is plain file downloads, so the client cannot ask the server which
        // refs and packs exist. update-server-info writes that down as files in the bare
        // repository, and has to run before the files are read below.
        if (!git(m_folder.path(), {u"clone"_s, u"-q"_s, u"--bare"_s, work, bare}) ||
            !git(bare, {u"update-server-info"_s})) {
            return false;
        }
        QDirIterator files(bare, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                return false;
            }
            // Each file becomes a fixed answer at its path in the repository: info/refs is served
            // as /repo.git/info/refs. The content is read now, so a later change in the folder
            // would not be served.
            m_metadata.setRoute(("/repo.git/" + QDir(bare).relativeFilePath(path)).toUtf8(),
                                {200, "application/octet-stream", file.readAll()});
        }
        m_gitURL = u"https://"_s + m_metadata.authority() + u"/repo.git"_s;
        return true;
    }

    // The editor tools whose simple pages pip asked for since `from`, each
    // at its first request (the package listing asks again later).
    QStringList toolPagesSince(qsizetype from) const
    {
        // basedpyright is left out, so requests for it do not show up in the result.
        static const QStringList tools{u"pyright"_s, u"pytest"_s, u"coverage"_s};
        QStringList pages;
        const QList<QByteArray> paths = m_index.requestPaths();
        for (qsizetype i = from; i < paths.size(); ++i) {
            // Splitting "/simple/pytest/" at the slashes gives "", "simple", "pytest" and "", so
            // field 2 is the package name.
            const QString page = QString::fromUtf8(paths.at(i)).section(u'/', 2, 2);
            // Keeps the first request for a name: pages asked for as pyright, pytest, pyright,
            // coverage come out as pyright, pytest, coverage.
            if (paths.at(i).startsWith("/simple/") && tools.contains(page) && !pages.contains(page)) {
                pages.append(page);
            }
        }
        return pages;
    }

    // A model of a fresh project, its packages subsystem installed, the
    // package index host on the TLS server and the environment read.
    std::unique_ptr<CorvelNativeWorkspaceModel> makeModel(WorkspaceFixture& fixture)
    {
        CorvelWorkspacePackageEnvironment::install();
        // The authority includes the port, so the TLS server must already listen. The setting is
        // shared by the whole process, and every model made here gets the same value.
        CorvelUserDefaults::standard().setValue(Client::kPackageIndexHostKey, m_metadata.authority());
        auto model = fixture.makeModel();
        // Set before the refresh, because the mode decides what the refresh publishes while there
        // is no .venv; beforeTheVenvListsWhatRunsUse shows both outcomes.
        model->projectStore().project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        // Blocks until the refresh has finished, so a test can look at the status and the listing
        // at once.
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        return model;
    }

    // Prepares the project .venv (editor tools from the loopback index).
    static bool prepare(CorvelNativeWorkspaceModel& model)
    {
        model.projectSetup().prepareProjectEnvironment();
        // The flag must be up as soon as the call returns. Without this check a set-up that never
        // started, as in helperStopped, would pass the wait below at once.
        if (!model.packageManager().state().environmentPreparing) {
            return false;
        }
        // The end of the preparation alone does not mean success; canManagePackages tells whether
        // there is a .venv to work with.
        return CorvelTest::waitFor([&] { return !model.packageManager().state().environmentPreparing; }, kPipTimeout) &&
               model.packageManager().canManagePackages();
    }

    static bool waitForInstall(CorvelNativeWorkspaceModel& model)
    {
        // True means that no install is running any more, not that it worked: a refused or failed
        // one clears updatingPackage too. Tests therefore check packageSearchStatus or the listing
        // afterwards.
        return CorvelTest::waitFor([&] { return !model.packageManager().state().updatingPackage; }, kPipTimeout);
    }

    // The refresh an install starts has published the new listing.
    static bool waitForListing(CorvelNativeWorkspaceModel& model, const QString& name, const QString& version)
    {
        // The version is compared, not just the name. After going from demo 1.1 to 1.0 the old
        // record is still listed until the refresh is done, and a check by name would accept it.
        return CorvelTest::waitFor(
            [&] {
                const auto record = installed(model, name);
                return record && record->version == version;
            },
            kPipTimeout);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QDir().mkpath(m_folder.filePath(u"wheels"_s));
        // demo comes in two versions so that an update can exist. The tools have one version each,
        // so a freshly prepared project has nothing to update.
        for (const auto& [name, version] : {std::pair{u"demo"_s, u"1.0"_s}, {u"demo"_s, u"1.1"_s},
                                           {u"pyright"_s, u"1.0"_s}, {u"basedpyright"_s, u"1.0"_s},
                                           {u"pytest"_s, u"1.0"_s}, {u"coverage"_s, u"1.0"_s}}) {
            const QString made = wheel(name, version);
            QVERIFY(!made.isEmpty());
            m_index.addWheel(name, made);
        }
        // A package whose only file comes slowly, from another server.
        const QString slow = wheel(u"slowpkg"_s, u"1.0"_s);
        QVERIFY(!slow.isEmpty());
        QFile slowFile(slow);
        QVERIFY(slowFile.open(QIODevice::ReadOnly));
        // The wheel is read into memory and served from there, under its real file name.
        QVERIFY(m_slow.listen(slowFile.readAll(), slowDownloadMilliseconds()));
        const QString slowName = QFileInfo(slow).fileName();
        // The page itself comes at once from the main index, while its link is an absolute address
        // on the slow server. Only the download of the file takes the pause.
        m_index.setRoute("/simple/slowpkg/",
                         {200, "text/html",
                          ("<!DOCTYPE html>\n<html><body><a href=\"" + m_slow.url(slowName) + "\">" + slowName +
                           "</a></body></html>\n")
                              .toUtf8()});
        QVERIFY(m_index.listen());
        // Both packages are telltales. privatedep is in no other index, and pip takes the highest
        // version it finds across its indexes, so coverage 2.0 instead of 1.0 shows that this
        // source was used.
        for (const auto& [name, version] : {std::pair{u"privatedep"_s, u"1.0"_s}, {u"coverage"_s, u"2.0"_s}}) {
            const QString made = wheel(name, version);
            QVERIFY(!made.isEmpty());
            m_sources.addWheel(name, made);
        }
        QVERIFY(m_sources.listen());

        // Local archives: one plain, one whose name holds Ctrl-U.
        const QString disk = m_folder.filePath(u"disk"_s);
        QDir().mkpath(disk);
        QString error;
        m_archive = CorvelLoopbackPackageIndex::buildWheel(disk, u"fromdisk"_s, u"2.0"_s, &error);
        QVERIFY2(!m_archive.isEmpty(), qPrintable(error));
        // Typed unrefused, Ctrl-U would erase the quoted start and run touch
        // in the session's folder, the project.
        m_controlArchive = disk + u"/x\u0015touch pwned #.whl"_s;
        QVERIFY(QFile::copy(m_archive, m_controlArchive) || QFileInfo::exists(m_controlArchive));

        // The name list and the JSON metadata over TLS.
        m_metadata.setRoute("/simple/", {200, "text/html",
                                         "<!DOCTYPE html><html><body><a href=\"/simple/demo/\">demo</a>\n"
                                         "<a href=\"/simple/coverage/\">coverage</a>\n"
                                         "<a href=\"/simple/pytest/\">pytest</a></body></html>\n"});
        // The version agrees with the newest demo wheel in the main index, so the details and a
        // later install without a version both give 1.1.
        m_metadata.setRoute("/pypi/demo/json",
                            {200, "application/json",
                             QJsonDocument(QJsonObject{{"info", QJsonObject{{"name", "demo"},
                                                                          {"version", "1.1"},
                                                                          {"summary", "The demo test package"},
                                                                          {"description", "Longer words about demo."},
                                                                          {"license", "MIT"},
                                                                          {"requires_python", ">=3.8"}}}})
                                 .toJson()});
        QVERIFY(m_metadata.listen());
        // After listen, because the repository's URL is built from the server's authority.
        QVERIFY(serveGitRepository());
        const QString authority = m_folder.filePath(u"test-ca.pem"_s);
        {
            // The inner block closes the file, so the certificates are on disk before git is
            // pointed at it. Git is a separate process and needs a file; the network code of this
            // process gets the same certificates directly below.
            QFile pem(authority);
            QVERIFY(pem.open(QIODevice::WriteOnly));
            for (const QSslCertificate& certificate : CorvelLoopbackPackageIndex::caCertificates()) {
                pem.write(certificate.toPem());
            }
        }
        CorvelPackageIndexNetwork::setAdditionalCACertificates(CorvelLoopbackPackageIndex::caCertificates());
        CorvelPyPIPackageIndex::install();

        // The helper's terminal sessions and the pip and git they run get their settings from this
        // environment, so everything has to be in it before the helper starts.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"PIP_INDEX_URL"_s, m_index.url(u"/simple/"_s).toString());
        // With /dev/null pip loads no configuration file, so an index or option set on the machine
        // does not change what is installed.
        environment.insert(u"PIP_CONFIG_FILE"_s, u"/dev/null"_s);
        environment.insert(u"PIP_DISABLE_PIP_VERSION_CHECK"_s, u"1"_s);
        environment.insert(u"PIP_NO_INPUT"_s, u"1"_s);
        // A cached wheel would spare pip the download, and the slow install could then finish
        // without its pause.
        environment.insert(u"PIP_NO_CACHE_DIR"_s, u"1"_s);
        // git, run by pip, trusts the test authority of the TLS server.
        environment.insert(u"GIT_SSL_CAINFO"_s, authority);
        // Git fails instead of waiting for a user name nobody will type.
        environment.insert(u"GIT_TERMINAL_PROMPT"_s, u"0"_s);
        // An extra index from the machine would add its own versions beside the test wheels, and
        // the two Python variables would change which modules the .venv's interpreter sees.
        environment.remove(u"PIP_EXTRA_INDEX_URL"_s);
        environment.remove(u"PYTHONPATH"_s);
        environment.remove(u"PYTHONHOME"_s);
        const QString socket = CorvelXPCWire::defaultSocketPath();
        // The helper listens only in a private folder.
        QDir().mkpath(QFileInfo(socket).path());
        // mkpath leaves whatever the umask allows; this takes access away from the group and
        // others.
        QFile::setPermissions(QFileInfo(socket).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_helper.setProgram(QString::fromUtf8(CORVEL_HELPER_EXECUTABLE));
        m_helper.setArguments({u"--socket"_s, socket});
        m_helper.setProcessEnvironment(environment);
        // The helper's error output goes straight to the test's own, where it can explain a failed
        // run.
        m_helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_helper.start();
        QVERIFY(m_helper.waitForStarted(CorvelTest::scaled(10000)));
        // waitForStarted says only that the process exists. Tests may talk to the helper once its
        // socket accepts a connection.
        QVERIFY(CorvelTest::waitFor([&] { return accepts(socket); }, 10000));
    }

    void cleanupTestCase()
    {
        // After a complete run helperStopped has already ended the helper. This handles a run of
        // selected tests, or one that stopped early: first a polite end, then a kill if it takes
        // too long.
        if (m_helper.state() != QProcess::NotRunning) {
            m_helper.terminate();
            if (!m_helper.waitForFinished(CorvelTest::scaled(10000))) {
                m_helper.kill();
                m_helper.waitForFinished(CorvelTest::scaled(5000));
            }
        }
        // The client and the subsystem registry are shared by the whole process, so both go back
        // to their initial state here.
        Client::shared().setCommandReadLimitsForTesting(Client::kCommandReadLimit, Client::kInstallReadLimit);
        CorvelWorkspaceSubsystems::installed() = CorvelWorkspaceSubsystems{};
    }

    // Preparing a fresh project makes its .venv and installs the editor
    // tools from the index in order; the picture then shows the .venv.
    void prepareInstallsTheToolsInOrder()
    {
        WorkspaceFixture fixture;
        auto model = makeModel(fixture);
        QVERIFY(model->helper().helperAvailable);
        QCOMPARE(model->packageManager().state().environmentStatus, u"Project .venv not created"_s);
        QVERIFY(!model->packageManager().canManagePackages());
        // The log may already hold requests from earlier tests; counting from here leaves them
        // out.
        const qsizetype mark = m_index.requests().size();
        model->projectSetup().prepareProjectEnvironment();
        // The status is set before the call returns, so it can be compared without running the
        // event loop. The comparison must stay ahead of the wait, which ends with a different
        // text.
        QCOMPARE(model->packageManager().state().environmentStatus, u"Creating the project .venv and installing editor tools…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().environmentPreparing, kPipTimeout);
        QCOMPARE(toolPagesSince(mark), (QStringList{u"pyright"_s, u"pytest"_s, u"coverage"_s}));
        const QString venv = fixture.path(u".venv"_s);
        // The helper's version, a middle dot, the .venv.
        const QRegularExpression line(u"^3\\.\\d+\\.\\d+ \u00b7 "_s + QRegularExpression::escape(venv) + u'$');
        QVERIFY2(line.match(model->packageManager().state().environmentStatus).hasMatch(), qPrintable(model->packageManager().state().environmentStatus));
        QVERIFY(model->packageManager().state().packageEnvironmentReady);
        QVERIFY(model->packageManager().canManagePackages());
        QCOMPARE(installed(*model, u"pytest"_s)->version, u"1.0"_s);
        QVERIFY(model->packageManager().state().installedPackages.contains(u"coverage 1.0"_s));
        // The index offers just version 1.0 of the three tools, which is what was installed, so no
        // update may be counted.
        QCOMPARE(CorvelPackageRules::updateCountText(CorvelPackageRules::availableUpdateCount(model->packageManager().state().pythonPackages)),
                 u"0 updates"_s);
    }

    // The project's package sources reach the set-up installs: the
    // declared dependencies and the editor tools come from them too.
    void setUpInstallsFetchFromThePackageSources()
    {
        WorkspaceFixture fixture;
        Repo::writeFile(fixture.path(u"requirements.txt"_s), "privatedep==1.0\n");
        auto model = makeModel(fixture);
        // A result that tests false means the URL was accepted; a refusal would come back as a
        // text.
        QVERIFY(!model->packageManager().addPackageIndexURL(m_sources.url(u"/simple"_s).toString()));
        // Called on a project with no .venv yet, so this one call has to make the environment,
        // install the declared dependency and add the editor tools.
        model->projectSetup().installProjectDependencies();
        QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().environmentPreparing, kPipTimeout);
        QVERIFY2(!model->errorMessage(), qPrintable(model->errorMessage().value_or(QString()) + u'\n' + model->runs().state().output));
        QVERIFY2(installed(*model, u"privatedep"_s), qPrintable(model->runs().state().output));
        // The log of the source itself shows that pip asked it, in addition to the package being
        // listed.
        QVERIFY(m_sources.requestPaths().contains("/simple/privatedep/"));
        // The tools: the newer coverage of the project's source wins.
        QCOMPARE(installed(*model, u"coverage"_s)->version, u"2.0"_s);

        // The second project takes the other two ways in, preparing and installing a single tool.
        // It has no requirements file, so privatedep can come only from the explicit call.
        WorkspaceFixture other;
        auto prepared = makeModel(other);
        QVERIFY(!prepared->packageManager().addPackageIndexURL(m_sources.url(u"/simple"_s).toString()));
        QVERIFY(prepare(*prepared));
        QCOMPARE(installed(*prepared, u"coverage"_s)->version, u"2.0"_s);
        prepared->projectSetup().installProjectTool(u"privatedep"_s, u"privatedep"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!prepared->packageManager().state().environmentPreparing, kPipTimeout);
        QVERIFY2(installed(*prepared, u"privatedep"_s), qPrintable(prepared->packageManager().state().environmentStatus));
    }

    // A package source that cannot be reached: the installed list keeps its
    // versions (and what the reachable index answered), the check ends in
    // bounded time, and the status says which index cannot be reached.
    void unreachableIndexKeepsTheInstalledList()
    {
        WorkspaceFixture fixture;
        auto model = makeModel(fixture);
        QVERIFY(prepare(*model));
        // The older version is installed on purpose: the listing then holds a newer version, 1.1,
        // whose survival can be checked once a source fails.
        model->packageManager().installPackage(u"demo==1.0"_s, u"demo==1.0"_s);
        QVERIFY(waitForInstall(*model));
        QVERIFY(waitForListing(*model, u"demo"_s, u"1.0"_s));
        QCOMPARE(installed(*model, u"demo"_s)->latestVersion, std::optional<QString>(u"1.1"_s));
        const qsizetype count = model->packageManager().state().pythonPackages.size();

        // Listening for a moment gets a free port from the system; after close, connections to it
        // are refused at once instead of timing out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString refused = u"127.0.0.1:%1"_s.arg(closed.serverPort());
        closed.close();
        QVERIFY(!model->packageManager().addPackageIndexURL(u"http://"_s + refused + u"/simple"_s));
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        QCOMPARE(model->packageManager().state().pythonPackages.size(), count);
        QCOMPARE(installed(*model, u"demo"_s)->version, u"1.0"_s);
        // The newer version is still known, because the main index answers even though the added
        // source does not.
        QCOMPARE(installed(*model, u"demo"_s)->latestVersion, std::optional<QString>(u"1.1"_s));
        QVERIFY2(model->packageManager().state().environmentStatus.endsWith(u" \u00b7 The package index "_s + refused +
                                                              u" cannot be reached; newer versions are unknown."_s),
                 qPrintable(model->packageManager().state().environmentStatus));
        QCOMPARE(model->packageManager().state().installedPackages.size(), count);

        // One that accepts and never answers: the check gives up at its bound.
        QTcpServer silent;
        QList<QTcpSocket*> held;
        connect(&silent, &QTcpServer::pendingConnectionAvailable, this, [&] {
            // The connections are accepted and kept open but get no answer, so the client sees
            // silence rather than a refusal or a close.
            while (QTcpSocket* socket = silent.nextPendingConnection()) {
                held.append(socket);
            }
        });
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Takes out the refusing source first, so that the silent one is the one that determines
        // the status text.
        model->packageManager().removePackageIndexURL(model->packageManager().state().packageRepositoryURLs.first());
        QVERIFY(!model->packageManager().addPackageIndexURL(u"http://127.0.0.1:%1/simple"_s.arg(silent.serverPort())));
        // Keeps the test short; the same number appears in the status text expected below.
        Client::shared().setLatestCheckSecondsForTesting(3);
        // The bound belongs to the shared client, so it is restored even if a check below returns
        // early.
        const auto restore = qScopeGuard([] { Client::shared().setLatestCheckSecondsForTesting(Client::kLatestCheckSeconds); });
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        // Far above the three seconds, to leave a busy machine room for the rest of the refresh
        // while still failing on a check without an end.
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(model->packageManager().state().pythonPackages.size(), count);
        QCOMPARE(installed(*model, u"demo"_s)->version, u"1.0"_s);
        QVERIFY2(model->packageManager().state().environmentStatus.endsWith(
                     u" \u00b7 The package index did not answer within 3 seconds; newer versions are unknown."_s),
                 qPrintable(model->packageManager().state().environmentStatus));
        // Proves that the check really connected, so the message came from waiting for an answer.
        QVERIFY(!held.isEmpty());
    }

    // Before the project's .venv: Installed lists what the project's runs
    // use, the embedded interpreter's packages (a wheel's and an egg's
    // metadata, the first folder's copy of a name), and names it; never the
    // first python3 on PATH that the helper would answer with. In the
    // Project .venv mode runs wait for the .venv, and nothing is listed.
    void beforeTheVenvListsWhatRunsUse()
    {
        const QString site = m_folder.filePath(u"embedded/site"_s);
        const QString user = m_folder.filePath(u"embedded/user"_s);
        // The second Name line stands after the blank line that ends the headers, so a reader that
        // does not stop there would pick up the wrong name.
        QVERIFY(Repo::writeFile(site + u"/embedded_only-4.2.dist-info/METADATA"_s,
                                "Metadata-Version: 2.1\nName: embedded-only\nVersion: 4.2\n\nName: not the header\n"));
        QVERIFY(Repo::writeFile(site + u"/Legacy_Tool-0.9-py3.11.egg-info/PKG-INFO"_s,
                                "Metadata-Version: 1.1\nName: Legacy-Tool\nVersion: 0.9\n"));
        // Here the metadata is a file itself, not a folder with a PKG-INFO inside.
        QVERIFY(Repo::writeFile(site + u"/flat-1.0.egg-info"_s, "Metadata-Version: 1.1\nName: flat\nVersion: 1.0\n"));
        // The same package, newer, in the second folder. The list expected below has 4.2, because
        // the folder searched first wins, not the higher version.
        QVERIFY(Repo::writeFile(user + u"/embedded_only-5.0.dist-info/METADATA"_s,
                                "Metadata-Version: 2.1\nName: embedded-only\nVersion: 5.0\n"));
        // No bundle folder of the machine's own packages.
        const QString bundle = CorvelBundle::resourceDirectory();
        // This folder is not created, so nothing can be found in it.
        CorvelBundle::setResourceDirectory(m_folder.filePath(u"embedded/bundle"_s));
        const auto facts = CorvelProjectRuntimeFacts::shared();
        // Bundle folder and runtime facts are process-wide. The guard is set up before the facts
        // are replaced, so later tests get the old ones back however this test ends.
        const auto restore = qScopeGuard([bundle, facts] {
            CorvelBundle::setResourceDirectory(bundle);
            CorvelProjectRuntimeFacts::setShared(facts);
        });
        CorvelEmbeddedRuntimeFacts::install(CorvelEmbeddedPythonFolders{site, user, {}});

        WorkspaceFixture fixture;
        auto model = makeModel(fixture);
        // Asks the helper directly, without creating a .venv. Its answer must not be empty:
        // otherwise the lists compared below could not show that the helper's packages were left
        // out.
        const auto global = QCoro::waitFor(Client::shared().projectEnvironment(model->projectURL(), false, std::nullopt));
        QVERIFY(global && !global->venvExists);
        QVERIFY(!global->installedPackages.value_or(QStringList()).isEmpty());

        model->projectStore().project.interpreterMode = CorvelInterpreterMode::embedded;
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        QVERIFY(!model->packageManager().state().packageEnvironmentReady);
        // The expected order ignores case; sorted by character codes, Legacy-Tool would come
        // first.
        QCOMPARE(model->packageManager().state().installedPackages,
                 (QStringList{u"embedded-only 4.2"_s, u"flat 1.0"_s, u"Legacy-Tool 0.9"_s}));
        QCOMPARE(model->packageManager().state().environmentStatus, u"Project .venv not created \u00b7 Run and Tests use Embedded "_s +
                                                          CorvelEmbeddedPythonEnvironment::embeddedPythonVersion());
        // Before the .venv the packages appear just as lines of text. The records that updates
        // work on stay empty.
        QVERIFY(model->packageManager().state().pythonPackages.isEmpty());

        // Back in the .venv mode the lines from the embedded interpreter must disappear again, not
        // linger from the refresh before.
        model->projectStore().project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        QCOMPARE(model->packageManager().state().installedPackages, QStringList());
        QCOMPARE(model->packageManager().state().environmentStatus, u"Project .venv not created"_s);
    }

    // An installed basedpyright stands for pyright.
    void basedpyrightSuppressesPyright()
    {
        WorkspaceFixture fixture;
        auto model = makeModel(fixture);
        // Creates the .venv through the client, which leaves out the editor tools. With prepare,
        // pyright would be installed before basedpyright has a chance to stand in for it.
        auto creating = Client::shared().projectEnvironment(fixture.projectURL(), true, std::nullopt);
        QVERIFY(QCoro::waitFor(creating));
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        model->projectSetup().installProjectTool(u"basedpyright"_s, u"basedpyright"_s);
        QCOMPARE(model->packageManager().state().environmentStatus, u"Installing basedpyright…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().environmentPreparing, kPipTimeout);
        QVERIFY(installed(*model, u"basedpyright"_s));
        // Taken after basedpyright is installed, so the log from here on covers the preparation
        // alone.
        const qsizetype mark = m_index.requests().size();
        QVERIFY(prepare(*model));
        QCOMPARE(toolPagesSince(mark), (QStringList{u"pytest"_s, u"coverage"_s}));
        QVERIFY(!installed(*model, u"pyright"_s));
    }

    // Search, details, install; then an older version installed by
    // requirement shows one update, which the update clears.
    void searchInstallAndUpdate()
    {
        WorkspaceFixture fixture;
        auto model = makeModel(fixture);
        QVERIFY(prepare(*model));

        // The spaces around the text must not count as part of the search.
        model->packageManager().setPackageSearchText(u"  dem "_s);
        model->packageManager().searchPyPIPackages();
        QVERIFY(model->packageManager().state().searchingPackages);
        QCOMPARE(model->packageManager().state().packageSearchStatus, u"Searching PyPI…"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().searchingPackages, 60000);
        QCOMPARE(model->packageManager().state().packageSearchStatus, u"Found 1 PyPI package."_s);
        // The first result is selected without a click, and that starts loading its details, which
        // the next wait relies on.
        QCOMPARE(model->packageManager().state().selectedPackageName, std::optional<QString>(u"demo"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().loadingPackageDetails, kPipTimeout);
        QVERIFY2(model->packageManager().state().packageDetails, qPrintable(model->packageManager().state().packageDetailsStatus));
        QCOMPARE(model->packageManager().state().packageDetails->latestVersion, u"1.1"_s);
        QCOMPARE(model->packageManager().state().packageDetailsStatus, QString());
        // The entry in the result list has been replaced by the full details, so list and detail
        // view agree.
        QCOMPARE(model->packageManager().state().packageSearchResults.first(), *model->packageManager().state().packageDetails);

        model->packageManager().installSelectedPackage();
        QCOMPARE(model->packageManager().state().updatingPackage, std::optional<QString>(u"demo"_s));
        QCOMPARE(model->packageManager().state().packageSearchStatus, u"Installing demo…"_s);
        QVERIFY(waitForInstall(*model));
        QCOMPARE(model->packageManager().state().packageSearchStatus, u"demo installed."_s);
        QVERIFY(waitForListing(*model, u"demo"_s, u"1.1"_s));

        // Back to 1.0: pip now reports 1.1 as newer.
        model->packageManager().installPackage(u"demo==1.0"_s, u"demo==1.0"_s);
        QVERIFY(waitForInstall(*model));
        QCOMPARE(model->packageManager().state().packageSearchStatus, u"demo==1.0 installed."_s);
        // The project stores the requirement as it was typed, version included, not the bare
        // package name.
        QCOMPARE(model->projectStore().project.packageManagerState.lastInstalledPackageName,
                 std::optional<QString>(u"demo==1.0"_s));
        QVERIFY(waitForListing(*model, u"demo"_s, u"1.0"_s));
        // A copy, because the update replaces the listing this record comes from.
        const PythonPackage outdated = *installed(*model, u"demo"_s);
        QCOMPARE(outdated.latestVersion, std::optional<QString>(u"1.1"_s));
        QCOMPARE(CorvelPackageRules::updateCountText(CorvelPackageRules::availableUpdateCount(model->packageManager().state().pythonPackages)),
                 u"1 update"_s);

        model->packageManager().updatePackage(outdated);
        QCOMPARE(model->packageManager().state().environmentStatus, u"Updating demo…"_s);
        QVERIFY(waitForInstall(*model));
        QVERIFY(waitForListing(*model, u"demo"_s, u"1.1"_s));
        QCOMPARE(CorvelPackageRules::updateCountText(CorvelPackageRules::availableUpdateCount(model->packageManager().state().pythonPackages)),
                 u"0 updates"_s);
    }

    // A chosen archive installs and its access ends; a file whose name
    // holds Ctrl-U is refused before anything is typed.
    void fromDisk()
    {
        WorkspaceFixture fixture;
        auto model = makeModel(fixture);
        QVERIFY(prepare(*model));
        const QUrl archive = QUrl::fromLocalFile(m_archive);
        // activeAccessCount belongs to this concrete class, not to the general interface, so the
        // test needs the cast to succeed.
        auto* bookmarks = dynamic_cast<CorvelPathBookmarks*>(CorvelURLBookmarks::system().get());
        QVERIFY(bookmarks);

        const QUrl control = QUrl::fromLocalFile(m_controlArchive);
        // The refused file goes first, so its status cannot be mistaken for what the good archive
        // leaves behind.
        model->packageManager().installPackage(m_controlArchive, control.fileName(), control);
        QVERIFY(waitForInstall(*model));
        QCOMPARE(model->packageManager().state().packageSearchStatus, u"Invalid package source."_s);
        QCOMPARE(bookmarks->activeAccessCount(control), 0);

        model->packageManager().installPackage(m_archive, archive.fileName(), archive);
        QCOMPARE(model->packageManager().state().packageSearchStatus, u"Installing "_s + archive.fileName() + u'…');
        // Access has to stay open while pip reads the file and be given back afterwards, hence one
        // here and zero after the install.
        QCOMPARE(bookmarks->activeAccessCount(archive), 1);
        QVERIFY(waitForInstall(*model));
        QCOMPARE(model->packageManager().state().packageSearchStatus, archive.fileName() + u" installed."_s);
        QCOMPARE(bookmarks->activeAccessCount(archive), 0);
        QVERIFY(waitForListing(*model, u"fromdisk"_s, u"2.0"_s));
        QVERIFY(model->projectStore().project.packageManagerState.lastUsedHelper);
        // Nothing the name spelled out ran.
        QVERIFY(!QFileInfo::exists(fixture.path(u"pwned"_s)));
    }

    // A Git repository at a tag: pip clones it over HTTPS and builds it.
    void fromGitAtRevision()
    {
        WorkspaceFixture fixture;
        auto model = makeModel(fixture);
        QVERIFY(prepare(*model));
        // The same repository with http instead of https: the scheme alone is the reason for the
        // refusal, which comes back as a text.
        QCOMPARE(model->packageManager().installPackageFromGit(u"http://"_s + m_metadata.authority() + u"/repo.git"_s, QString()),
                 std::optional<QString>(CorvelPackagesController::gitURLRefusal));
        // Address and revision come with spaces around them; the state compared next holds the
        // trimmed address.
        QCOMPARE(model->packageManager().installPackageFromGit(u" "_s + m_gitURL + u" "_s, u" v0.2 "_s), std::nullopt);
        QCOMPARE(model->packageManager().state().updatingPackage, std::optional<QString>(m_gitURL));
        QVERIFY(waitForInstall(*model));
        QCOMPARE(model->packageManager().state().packageSearchStatus, m_gitURL + u" installed."_s);
        // Version 0.2 can come only from the tag. Had the revision been lost, pip would have built
        // the tip of main, which is 0.3.
        QVERIFY(waitForListing(*model, u"gitdemo"_s, u"0.2"_s));
    }

    // An install that is silent for longer than a listing may be still
    // completes.
    void installOutlastsTheListBudget()
    {
        WorkspaceFixture fixture;
        auto model = makeModel(fixture);
        QVERIFY(prepare(*model));
        // About two seconds without output end a listing; the download
        // alone takes six.
        Client::shared().setCommandReadLimitsForTesting(CorvelTest::scaled(4), Client::kInstallReadLimit);
        const auto restore = qScopeGuard(
            [] { Client::shared().setCommandReadLimitsForTesting(Client::kCommandReadLimit, Client::kInstallReadLimit); });
        QElapsedTimer clock;
        clock.start();
        model->packageManager().installSearchPackage(u"slowpkg"_s);
        QVERIFY(waitForInstall(*model));
        QCOMPARE(model->packageManager().state().packageSearchStatus, u"slowpkg installed."_s);
        // Shows that the file really came from the slow server, so the silence was as long as the
        // test needs.
        QVERIFY(clock.elapsed() >= slowDownloadMilliseconds());
    }

    // Two quick selections: only the second one's details appear.
    void twoQuickSelections()
    {
        WorkspaceFixture fixture;
        auto model = makeModel(fixture);
        QVERIFY(prepare(*model));
        model->packageManager().selectPackage(u"pytest"_s, true);
        QCOMPARE(model->packageManager().state().packageDetailsStatus, u"Reading pytest from the project environment…"_s);
        // No event loop runs between the two selections, so the first request is still unanswered
        // when the second replaces it.
        model->packageManager().selectPackage(u"coverage"_s, true);
        QVERIFY(model->packageManager().state().loadingPackageDetails);
        QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().loadingPackageDetails, kPipTimeout);
        QVERIFY2(model->packageManager().state().packageDetails, qPrintable(model->packageManager().state().packageDetailsStatus));
        QCOMPARE(model->packageManager().state().packageDetails->name, u"coverage"_s);
        QCOMPARE(model->packageManager().state().selectedPackageName, std::optional<QString>(u"coverage"_s));
        // The first answer, whenever it comes, changes nothing.
        const CorvelWorkspacePackagesState shown = model->packageManager().state();
        // Waits for the outstanding helper answers; without it the comparison could pass simply
        // because the first answer had not come yet.
        QVERIFY(waitForHelperAnswers(kPipTimeout));
        QCOMPARE(model->packageManager().state(), shown);
    }

    // Last: the helper stops. An installed package's details are asked for
    // twice, 250 ms apart; then set-up opens the helper set-up sheet.
    void helperStopped()
    {
        WorkspaceFixture fixture;
        auto model = makeModel(fixture);
        // The .venv is prepared while the helper still runs, so pytest is an installed package and
        // the failure below has one cause, the stopped helper.
        QVERIFY(prepare(*model));
        m_helper.terminate();
        QVERIFY(m_helper.waitForFinished(CorvelTest::scaled(10000)));
        QElapsedTimer clock;
        clock.start();
        model->packageManager().selectPackage(u"pytest"_s, true);
        QTRY_VERIFY_WITH_TIMEOUT(!model->packageManager().state().loadingPackageDetails, 30000);
        // The failure may not show before the pause between the two tries is over, which proves
        // that there was a second one.
        QVERIFY(clock.elapsed() >= CorvelPackagesController::packageDetailsRetryMilliseconds);
        QCOMPARE(model->packageManager().state().packageDetailsStatus, u"Corvel Helper is not running"_s);
        QVERIFY(!model->packageManager().state().packageDetails);

        // The model learns here that the helper is gone. The listing is emptied too, unlike in
        // unreachableIndexKeepsTheInstalledList, where only an index fails.
        QCoro::waitFor(model->projectSetup().refreshProjectEnvironment());
        QVERIFY(!model->helper().helperAvailable);
        QCOMPARE(model->packageManager().state().environmentStatus, u"Corvel Helper is not running"_s);
        QVERIFY(model->packageManager().state().pythonPackages.isEmpty());
        model->projectSetup().prepareProjectEnvironment();
        QVERIFY(model->helperSetup().state().presented);
        // Set-up leads to the sheet instead of starting, so the preparing flag must stay down;
        // nothing would ever clear it.
        QVERIFY(!model->packageManager().state().environmentPreparing);
    }
};

// The class is declared in a .cpp file, so the code moc generates for its Q_OBJECT is pulled in by
// the .moc include at the end.
CORVEL_TEST_CLASS(TestWorkspacePackageFlows)
#include "tst_package_manager_flows.moc"
