/*
 * Runs the helper program with copies of it installed in the user's data folder, and checks that a
 * restart hands the socket to the newest copy and that an uninstall deletes the installation but
 * nothing behind a link. The tests lay out version folders, post a request over the socket, and
 * then watch the result from outside through /proc and the file system. They share one
 * installation root, which is emptied before and after each test. What a test installs or links
 * must be in place before it posts its request.
 */
#include "CorvelTest.h"
#include "HelperProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Follows XDG_DATA_HOME, so the tests and the program must run with the same value to mean the
// same folder.
QString installedRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/CorvelHelper"_s;
}

// A copy of the built program installed as `version`, the way the release installer lays it out.
QString installCopy(const QString& version)
{
    const QString bin = installedRoot() + u'/' + version + u"/bin"_s;
    QDir().mkpath(bin);
    const QString executable = bin + u"/corvel-helper"_s;
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(executable);
    // An empty path tells the caller that the copy failed.
    if (!QFile::copy(QStringLiteral(CORVEL_HELPER_PROGRAM), executable)) {
        return {};
    }
    QFile::setPermissions(executable, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return executable;
}

QString executableOf(qint64 pid)
{
    // The link names the file a process is running. For a process that does not exist the result
    // is empty, which lets callers poll.
    return QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget();
}

// The processes `pid` started.
QList<qint64> childrenOf(qint64 pid)
{
    // The kernel lists children per thread; this reads those of the main thread, whose id equals
    // the process id.
    QFile file(u"/proc/%1/task/%1/children"_s.arg(pid));
    QList<qint64> children;
    if (!file.open(QIODevice::ReadOnly))
        return children;
    // The list ends in a space, which simplified() drops. An empty list still splits into one
    // empty item, hence the check below.
    for (const QByteArray& id : file.readAll().simplified().split(' '))
        if (!id.isEmpty())
            children.append(id.toLongLong());
    return children;
}

}  // namespace

class TestHelperInstallation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QDir(installedRoot()).removeRecursively(); }
    void cleanup() { QDir(installedRoot()).removeRecursively(); }

    void restartRunsTheNewestInstalledCopyOnTheSameSocket()
    {
        // The newest copy is neither the first nor the last installed, so picking by install order
        // fails. 99.1.0 beats 99.0.10 at the second number, whatever the third says.
        installCopy(u"0.9.0"_s);
        const QString newest = installCopy(u"99.1.0"_s);
        installCopy(u"99.0.10"_s);
        QVERIFY(!newest.isEmpty());
        HelperProgram program(u"restart"_s);
        QVERIFY(program.start());
        {
            HelperClient client(program.socketPath());
            const HelperReply reply = client.post(u"/v1/helper/restart"_s, {});
            QCOMPARE(reply.status, 202);
            QCOMPARE(reply.body.value("ok").toBool(), true);
            QVERIFY(!reply.body.value("message").toString().isEmpty());
            QVERIFY(client.waitForDisconnect());
        }
        // A new process, started by the one that restarted, runs the
        // installed copy and answers again: the restart shows as a new process.
        QTRY_COMPARE_WITH_TIMEOUT(childrenOf(program.processId()).size(), 1, 20000);
        // While there is no child, value(0) gives process id 0, whose path is empty, so the check
        // keeps polling.
        QTRY_COMPARE_WITH_TIMEOUT(executableOf(childrenOf(program.processId()).value(0)), newest, 20000);
        // Each try connects afresh, with its own limit of 2 seconds, because the new process may
        // not be listening yet.
        QTRY_VERIFY_WITH_TIMEOUT(HelperClient(program.socketPath()).call(u"GET"_s, u"/v1/status"_s, {}, 2000).status == 200,
                                 20000);
        QVERIFY(program.isRunning());
    }

    void uninstallRemovesTheDataFolderAndEnds()
    {
        installCopy(u"1.0.0"_s);
        HelperProgram program(u"uninstall"_s);
        QVERIFY(program.start());
        HelperClient client(program.socketPath());
        const HelperReply reply = client.post(u"/v1/helper/uninstall"_s, {});
        QCOMPARE(reply.status, 202);
        QCOMPARE(reply.body.value("ok").toBool(), true);
        QCOMPARE(reply.body.value("message").toString(), u"Corvel Helper was removed and is stopping."_s);
        // Checked straight after the answer, so the folder must be gone before the reply is sent,
        // not merely by the time the program exits.
        QVERIFY(!QFileInfo::exists(installedRoot()));
        QCOMPARE(program.waitForExit(), std::optional<int>(0));
        QVERIFY(!QFileInfo::exists(program.socketPath()));
    }

    void uninstallNeverFollowsALink()
    {
        // The data folder is a link to someone's folder: only the link goes.
        const QString elsewhere = CorvelTest::sandboxRoot() + u"/precious"_s;
        QDir().mkpath(elsewhere + u"/1.0.0/bin"_s);
        QFile keep(elsewhere + u"/1.0.0/bin/keep"_s);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        // A link can only be made in an existing folder, and init() has removed the root itself,
        // leaving its name free.
        QDir().mkpath(QFileInfo(installedRoot()).absolutePath());
        QVERIFY(QFile::link(elsewhere, installedRoot()));
        HelperProgram program(u"uninstall-link"_s);
        QVERIFY(program.start());
        HelperClient client(program.socketPath());
        QCOMPARE(client.post(u"/v1/helper/uninstall"_s, {}).status, 202);
        // Both checks are needed: exists() follows a link, so a dangling one would pass the next
        // line.
        QVERIFY(!QFileInfo(installedRoot()).isSymLink());
        QVERIFY(!QFileInfo::exists(installedRoot()));
        QVERIFY(QFileInfo::exists(elsewhere + u"/1.0.0/bin/keep"_s));
        QCOMPARE(program.waitForExit(), std::optional<int>(0));
        // Not covered by cleanup(), which clears only the installation root.
        QDir(elsewhere).removeRecursively();
    }
};

CORVEL_TEST_CLASS(TestHelperInstallation)
#include "tst_helper_installation.moc"
