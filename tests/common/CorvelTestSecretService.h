#pragma once

// A real Secret Service for tests of key stores: a private session bus and an
// unlocked gnome-keyring on it, its keyrings under a temporary folder, so a
// test never touches the desktop's keys and needs no desktop session.
//
// Start one per test program (initTestCase) before anything of the process
// reaches for a session bus: libsecret and QtDBus both keep the first bus they
// connect to for the life of the process. For the same reason the bus is
// never ended while the process runs: GLib's connection to it raises SIGTERM
// in the process when its bus closes. The bus ends with the test process.
//
//     CorvelTestSecretService secrets;
//     QVERIFY2(secrets.start(), qPrintable(secrets.error()));
//     ... QtKeychain jobs now reach gnome-keyring ...
//     secrets.stop();   // or let the destructor do it

#include "CorvelTestTime.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QtGlobal>

#include <csignal>
#include <sys/prctl.h>

class CorvelTestSecretService {
public:
    static constexpr const char* kServiceName = "org.freedesktop.secrets";

    CorvelTestSecretService() = default;
    CorvelTestSecretService(const CorvelTestSecretService&) = delete;
    CorvelTestSecretService& operator=(const CorvelTestSecretService&) = delete;
    ~CorvelTestSecretService() { stop(); }

    // Whether this machine has the two programs (scripts/setup installs them).
    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
    }

    // Starts the bus and the keyring, points this process's session bus at
    // them and waits until the service answers there. False with error() set
    // when something did not come up within the time-out.
    bool start(int timeoutMs = 20000)
    {
        if (m_started)
            return true;
        if (!available())
            return fail(QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed (scripts/setup installs them)"));
        if (!m_root.isValid())
            return fail(QStringLiteral("cannot make a temporary folder"));
        const QString data = m_root.filePath(QStringLiteral("data"));
        const QString runtime = m_root.filePath(QStringLiteral("runtime"));
        if (!QDir().mkpath(data) || !QDir().mkpath(runtime)
            || !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return fail(QStringLiteral("cannot make the keyring's folders"));

        const QDeadlineTimer deadline(CorvelTest::scaled(timeoutMs));
        // Ended by the kernel when this process (its main thread) ends.
        m_bus.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_bus.setProgram(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")));
        m_bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        m_bus.start();
        if (!m_bus.waitForStarted(int(deadline.remainingTime())))
            return fail(QStringLiteral("dbus-daemon did not start: ") + m_bus.errorString());
        while (!m_bus.canReadLine() && !deadline.hasExpired())
            m_bus.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        if (m_address.isEmpty())
            return fail(QStringLiteral("dbus-daemon printed no address"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("HOME"), m_root.path());
        m_keyring.setProcessEnvironment(environment);
        m_keyring.setProgram(QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")));
        m_keyring.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        m_keyring.setProcessChannelMode(QProcess::MergedChannels);
        m_keyring.start();
        if (!m_keyring.waitForStarted(int(deadline.remainingTime())))
            return fail(QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring.errorString());
        // --unlock reads the login keyring's password up to end of input.
        // QProcess writes only from its event loop or a wait: this function
        // runs neither, so wait here or the daemon sits reading.
        m_keyring.write("corvel-test");
        m_keyring.waitForBytesWritten(int(deadline.remainingTime()));
        m_keyring.closeWriteChannel();

        m_previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        m_hadPreviousAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        m_started = true;

        const QString probeName = QStringLiteral("corvel-test-secret-probe");
        bool registered = false;
        {
            QDBusConnection probe = QDBusConnection::connectToBus(m_address, probeName);
            while (!deadline.hasExpired()) {
                if (probe.isConnected() && probe.interface()->isServiceRegistered(QLatin1String(kServiceName)).value()) {
                    registered = true;
                    break;
                }
                if (m_keyring.state() == QProcess::NotRunning)
                    break;
                QThread::msleep(50);
            }
        }
        QDBusConnection::disconnectFromBus(probeName);
        if (!registered)
            return fail(QStringLiteral("the Secret Service did not appear on the bus: ")
                        + QString::fromLocal8Bit(m_keyring.readAll()));
        return true;
    }

    // Ends both daemons and gives the process its previous session bus back.
    void stop()
    {
        if (m_keyring.state() != QProcess::NotRunning) {
            m_keyring.kill();
            m_keyring.waitForFinished(CorvelTest::scaled(10000));
        }
        if (m_started) {
            if (m_hadPreviousAddress)
                qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
            else
                qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            m_started = false;
        }
    }

    QString address() const { return m_address; }
    QString error() const { return m_error; }
    // Where gnome-keyring keeps its files: a test can look there for a key
    // that must not have been written in the clear.
    QString keyringFolder() const { return m_root.filePath(QStringLiteral("data/keyrings")); }

    // The files below `roots` (hidden ones too) that hold any of `secrets`
    // in the clear.
    static QStringList filesHolding(const QStringList& roots, const QStringList& secrets)
    {
        QStringList found;
        for (const QString& root : roots) {
            QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = file.readAll();
                for (const QString& secret : secrets) {
                    if (bytes.contains(secret.toUtf8())) {
                        found.append(file.fileName());
                        break;
                    }
                }
            }
        }
        return found;
    }

private:
    bool fail(const QString& message)
    {
        m_error = message;
        stop();
        return false;
    }

    // gnome-keyring writes and syncs its keyring file on its only thread at
    // every change, and answers nothing meanwhile: on a disk the other tests
    // keep busy a sync took longer than a test's wait. In memory it returns
    // at once.
    static QString rootTemplate()
    {
        const QFileInfo memory(QStringLiteral("/dev/shm"));
        const QString parent = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
        return parent + QStringLiteral("/corvel-test-keyring-XXXXXX");
    }

    QTemporaryDir m_root{rootTemplate()};
    // Left running on purpose (see above): a process object never destroyed,
    // kept reachable from a static so the leak checker does not count it.
    static QProcess& keptProcess()
    {
        static auto* kept = new QList<QProcess*>;
        kept->append(new QProcess);
        return *kept->constLast();
    }
    QProcess& m_bus = keptProcess();
    QProcess m_keyring;
    QString m_address;
    QString m_error;
    QByteArray m_previousAddress;
    bool m_hadPreviousAddress = false;
    bool m_started = false;
};
