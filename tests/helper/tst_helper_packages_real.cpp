// pip through the real corvel-helper: a project .venv made by its
// ensure-venv, real pip typing into real terminal sessions, a package index
// of wheels built here served from loopback, and the package index's JSON
// metadata over TLS.
#include "CorvelExternalHelperClient.h"
#include "CorvelLoopbackPackageIndex.h"
#include "CorvelPackageIndexNetwork.h"
#include "CorvelTest.h"
#include "CorvelUserDefaults.h"

#include <QCoro/QCoroTask>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using Client = CorvelExternalHelperClient;
using namespace Qt::StringLiterals;

namespace {

// Each call uses a new socket, so a refused attempt leaves nothing behind for the next one, and
// the connection closes when the function returns. initTestCase() polls it because the socket
// starts accepting some time after the process starts.
bool accepts(const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    return socket.waitForConnected(CorvelTest::scaled(200));
}

// Joins both versions into one text, so a single comparison covers them: 1.0 with 1.1 on offer
// gives "1.0/1.1", no newer version gives "1.1/-", and a package that is not listed gives
// "absent". Names match without regard to case, and the first match wins.
QString packageList(const QList<Client::PythonPackage>& packages, const QString& name)
{
    for (const auto& package : packages) {
        if (package.name.compare(name, Qt::CaseInsensitive) == 0) {
            return package.version + u'/' + package.latestVersion.value_or(u"-"_s);
        }
    }
    return u"absent"_s;
}

}  // namespace

// One helper process, one client and one project environment serve every test function, and Qt
// Test runs them in declaration order, so packages installed by one function are still there for
// the next.
class TestHelperPackagesReal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QString error;
        const QString wheels = m_folder.filePath(u"wheels"_s);
        QDir().mkpath(wheels);
        // Two versions are needed so that an installed 1.0 has a newer 1.1 to be offered.
        for (const QString& version : {u"1.0"_s, u"1.1"_s}) {
            const QString wheel = CorvelLoopbackPackageIndex::buildWheel(wheels, u"demo"_s, version, &error);
            QVERIFY2(!wheel.isEmpty(), qPrintable(error));
            m_index.addWheel(u"demo"_s, wheel);
        }
        // This wheel is built in its own folder and never added to m_index, so installing it has
        // to go through the file path.
        QDir().mkpath(m_folder.filePath(u"disk"_s));
        m_archive = CorvelLoopbackPackageIndex::buildWheel(m_folder.filePath(u"disk"_s), u"fromdisk"_s, u"2.0"_s, &error);
        QVERIFY2(!m_archive.isEmpty(), qPrintable(error));
        QVERIFY(m_index.listen());
        QVERIFY(m_metadata.listen());
        CorvelPackageIndexNetwork::setAdditionalCACertificates(CorvelLoopbackPackageIndex::caCertificates());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The URL is put into the helper's environment before the start, because a process
        // receives its environment once. pip reads PIP_* variables as its options, so this one
        // replaces the default index.
        environment.insert(u"PIP_INDEX_URL"_s, m_index.url(u"/simple/"_s).toString());
        // With the null device as its configuration file pip loads no configuration, so the
        // settings of the machine running the test cannot change the result.
        environment.insert(u"PIP_CONFIG_FILE"_s, u"/dev/null"_s);
        environment.insert(u"PIP_DISABLE_PIP_VERSION_CHECK"_s, u"1"_s);
        environment.insert(u"PIP_NO_INPUT"_s, u"1"_s);
        // An inherited extra index would be asked besides the loopback one, and inherited Python
        // paths would bring modules from outside the project's environment.
        environment.remove(u"PIP_EXTRA_INDEX_URL"_s);
        environment.remove(u"PYTHONPATH"_s);
        environment.remove(u"PYTHONHOME"_s);
        m_socket = m_folder.filePath(u"helper.sock"_s);
        m_helper.setProgram(QString::fromUtf8(CORVEL_HELPER_EXECUTABLE));
        m_helper.setArguments({u"--socket"_s, m_socket});
        m_helper.setProcessEnvironment(environment);
        m_helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_helper.start();
        QVERIFY(m_helper.waitForStarted(CorvelTest::scaled(10000)));
        // waitForStarted() only tells that the process runs; the client needs the socket to
        // accept, which comes later.
        QVERIFY(CorvelTest::waitFor([&] { return accepts(m_socket); }, 10000));

        m_project = QUrl::fromLocalFile(m_folder.filePath(u"project"_s));
        QDir().mkpath(m_project.toLocalFile());
        m_client = std::make_unique<Client>(m_socket);
        // The project folder has just been made and is empty, so the environment found afterwards
        // was created by this call. waitFor() runs an event loop until the task ends.
        const auto environmentMade = QCoro::waitFor(m_client->projectEnvironment(m_project, true, std::nullopt));
        // The message is chosen by a condition because the description may be evaluated on success
        // too, when there is no error to read.
        QVERIFY2(environmentMade, qPrintable(environmentMade ? QString() : environmentMade.error().message()));
        QVERIFY(environmentMade->venvExists);
    }

    void cleanupTestCase()
    {
        // The client goes first, while the helper is still running and can answer what the client
        // sends on its way out.
        m_client.reset();
        // The client's end resumes its pending requests (the sessions' closes
        // nobody waits for) from the event loop: let that happen before the
        // program ends, or their frames outlive it.
        QCoreApplication::processEvents();
        if (m_helper.state() != QProcess::NotRunning) {
            // terminate() asks the helper to end and lets it clean up; kill() follows only when it
            // has not finished in time.
            m_helper.terminate();
            if (!m_helper.waitForFinished(CorvelTest::scaled(10000))) {
                m_helper.kill();
                m_helper.waitForFinished(CorvelTest::scaled(5000));
            }
        }
        // exactDetails() points this setting at a loopback port that ends with this program, so it
        // must not stay in the stored defaults.
        CorvelUserDefaults::standard().remove(Client::kPackageIndexHostKey);
        CorvelUserDefaults::waitForPendingWrites();
    }

    // Install an old version, see the update, update, see none.
    void installListAndUpdate()
    {
        // The blanks around the specifier are part of the test. The pin matters too: without
        // "==1.0" pip would take 1.1, and no update would be left to list.
        const auto installed = QCoro::waitFor(m_client->installPackageSource(u" demo==1.0 "_s, m_project, std::nullopt, {}));
        QVERIFY2(installed, qPrintable(installed ? QString() : installed.error().message()));
        QVERIFY2(installed->contains(u"Successfully installed demo-1.0"_s), qPrintable(*installed));
        // Shows that pip asked the loopback index for the package's page rather than finding it
        // elsewhere.
        QVERIFY(m_index.requestPaths().contains("/simple/demo/"));

        const auto before = QCoro::waitFor(m_client->listInstalledPackages(m_project, true, std::nullopt));
        QVERIFY2(before, qPrintable(before ? QString() : before.error().message()));
        QCOMPARE(packageList(*before, u"demo"_s), u"1.0/1.1"_s);

        const auto upgraded = QCoro::waitFor(m_client->upgradePackage(u"demo"_s, m_project, std::nullopt, {}));
        QVERIFY2(upgraded, qPrintable(upgraded ? QString() : upgraded.error().message()));
        const auto after = QCoro::waitFor(m_client->listInstalledPackages(m_project, true, std::nullopt));
        QVERIFY(after);
        QCOMPARE(packageList(*after, u"demo"_s), u"1.1/-"_s);

        const auto details = QCoro::waitFor(m_client->installedPackageDetails(u"demo"_s, m_project, std::nullopt));
        QVERIFY2(details, qPrintable(details ? QString() : details.error().message()));
        QCOMPARE(details->name, u"demo"_s);
        QCOMPARE(details->latestVersion, u"1.1"_s);
        QCOMPARE(details->summary, u"The demo test package"_s);
        QCOMPARE(details->license, std::optional<QString>(u"MIT"_s));
        // "pip show" prints the home page (no project URLs without -v).
        QCOMPARE(details->packageURL, QUrl(u"https://example.invalid/demo"_s));
        QCOMPARE(details->links.size(), 1);
        QCOMPARE(details->links.first().title, u"Homepage"_s);

        // A failed lookup is reported with the same error kind as a failed installation, so the
        // message is what tells them apart.
        const auto absent = QCoro::waitFor(m_client->installedPackageDetails(u"absent"_s, m_project, std::nullopt));
        QVERIFY(!absent);
        QCOMPARE(absent.error().kind(), CorvelExternalHelperError::Kind::installFailed);
        QVERIFY2(absent.error().message().contains(u"not found"_s), qPrintable(absent.error().message()));
    }

    // pip finds the version on the index; the details come from the
    // metadata over TLS, or are minimal when it cannot be had.
    void exactDetails()
    {
        CorvelUserDefaults::standard().setValue(Client::kPackageIndexHostKey, m_metadata.authority());
        // The summary differs from the wheel's own "The demo test package", so finding it proves
        // that the details came from this reply.
        m_metadata.setRoute("/pypi/demo/json", {200, "application/json",
                                                R"({"info":{"name":"demo","version":"1.1","summary":"From JSON"}})"});
        const auto details = QCoro::waitFor(m_client->exactPackageDetails(u"demo"_s, m_project, std::nullopt, {}));
        QVERIFY2(details, qPrintable(details ? QString() : details.error().message()));
        QCOMPARE(details->summary, u"From JSON"_s);
        QCOMPARE(details->latestVersion, u"1.1"_s);

        // Replaces the reply of the same route. pip still supplies name and version, so the call
        // succeeds with a fixed summary and a project URL built from the configured host.
        m_metadata.setRoute("/pypi/demo/json", {500, "text/plain", "down"});
        const auto minimal = QCoro::waitFor(m_client->exactPackageDetails(u"demo"_s, m_project, std::nullopt, {}));
        QVERIFY(minimal);
        QCOMPARE(minimal->name, u"demo"_s);
        QCOMPARE(minimal->latestVersion, u"1.1"_s);
        QCOMPARE(minimal->summary, u"No package description was returned by PyPI."_s);
        QCOMPARE(minimal->packageURL, QUrl(u"https://%1/project/demo/"_s.arg(m_metadata.authority())));

        // pip finds no version of this name, and without one the call fails instead of returning
        // minimal details.
        const auto unknown = QCoro::waitFor(m_client->exactPackageDetails(u"nothere"_s, m_project, std::nullopt, {}));
        QVERIFY(!unknown);
        QCOMPARE(unknown.error().kind(), CorvelExternalHelperError::Kind::installFailed);
    }

    // An extra package source that refuses connections makes pip retry and
    // warn, in parentheses, before its answer: the version still comes from
    // pip's answer, and the name stays the package's.
    void exactDetailsBehindAnUnreachableSource()
    {
        CorvelUserDefaults::standard().setValue(Client::kPackageIndexHostKey, m_metadata.authority());
        m_metadata.setRoute("/pypi/demo/json", {500, "text/plain", "down"});
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port must be read before close(), because a server that no longer listens reports
        // port 0. After the close nobody listens there, so connections are refused.
        const QString unreachable = u"http://127.0.0.1:%1/simple"_s.arg(closed.serverPort());
        closed.close();
        const auto details =
            QCoro::waitFor(m_client->exactPackageDetails(u"demo"_s, m_project, std::nullopt, {unreachable}));
        QVERIFY2(details, qPrintable(details ? QString() : details.error().message()));
        QCOMPARE(details->name, u"demo"_s);
        QCOMPARE(details->latestVersion, u"1.1"_s);
        QCOMPARE(details->packageURL, QUrl(u"https://%1/project/demo/"_s.arg(m_metadata.authority())));
    }

    // A local archive installs; a path holding Ctrl-U is refused before
    // any terminal sees it, and nothing runs.
    void fromDiskAndTheCtrlUFile()
    {
        const auto installed = QCoro::waitFor(m_client->installPackageSource(m_archive, m_project, std::nullopt, {}));
        QVERIFY2(installed, qPrintable(installed ? QString() : installed.error().message()));
        const auto listed = QCoro::waitFor(m_client->listInstalledPackages(m_project, false, std::nullopt));
        QVERIFY(listed);
        QCOMPARE(packageList(*listed, u"fromdisk"_s), u"2.0/-"_s);

        const QString planted = m_folder.filePath(u"planted"_s);
        // Typed into a terminal, Ctrl-U would drop the line so far, touch would create the file,
        // and "#" would turn the rest into a comment while the name still ends in ".whl". The
        // missing file therefore shows that nothing ran.
        const QString hostile = m_folder.filePath(u"x"_s) + u"\u0015touch "_s + planted + u" #.whl"_s;
        const auto refused = QCoro::waitFor(m_client->installPackageSource(hostile, m_project, std::nullopt, {}));
        QCOMPARE(refused.error(), CorvelExternalHelperError::installFailed(u"Invalid package source."_s));
        QVERIFY(!QFile::exists(planted));
    }

    // Output that is not UTF-8 and a failing status come back as they are.
    void rawCommand()
    {
        // The octal escapes print bytes 255 and 254 to standard output, and the quoting around the
        // apostrophe yields "it's" on standard error. The result holds both streams in one output.
        const auto result = QCoro::waitFor(
            m_client->runHelperCommand(m_project, u"printf '\\377\\376'; printf 'it'\\''s' >&2; exit 3"_s, 120));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message()));
        QCOMPARE(result->status, 3);
        QCOMPARE(result->output, QByteArray("\xff\xfeit's"));
    }

private:
    // Declared first and so destroyed last: the process, servers and client are gone before the
    // folder with the socket and the environment is removed.
    QTemporaryDir m_folder;
    // The package index is plain HTTP for pip, and the metadata server uses TLS, for which this
    // process is given the extra certificates.
    CorvelLoopbackPackageIndex m_index{false};
    CorvelLoopbackPackageIndex m_metadata{true};
    QString m_archive;
    QString m_socket;
    QProcess m_helper;
    QUrl m_project;
    std::unique_ptr<Client> m_client;
};

CORVEL_TEST_CLASS(TestHelperPackagesReal)
#include "tst_helper_packages_real.moc"
