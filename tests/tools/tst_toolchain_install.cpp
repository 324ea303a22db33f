// The set-up step that installs the toolchain's node packages: its stamp
// ("installed from this lock") is written only when every package of the
// lock is in place, and an install that left packages out is tried again.
// npm is a stand-in on PATH that lays out the packages it is told to.
#include "CorvelTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kLock = R"({
  "name": "toolchain", "version": "1.0.0", "lockfileVersion": 3, "requires": true,
  "packages": {
    "": {"name": "toolchain", "version": "1.0.0"},
    "node_modules/checker": {"version": "1.2.0", "bin": {"checker": "index.js", "checker-server": "server.js"}},
    "node_modules/@scope/formatter": {"version": "0.9.1"},
    "node_modules/other-system-only": {"version": "2.0.0", "optional": true}
  }
})";

// Lays out the packages npm ci would, then leaves out $FAKE_NPM_LEAVE_OUT
// (a path under node_modules), and counts its calls.
const QByteArray kFakeNpm = R"(#!/bin/sh
echo "$*" >> "$FAKE_NPM_CALLS"
rm -rf node_modules
mkdir -p node_modules/checker node_modules/@scope/formatter
echo '{"name": "checker", "version": "1.2.0"}' > node_modules/checker/package.json
echo 'run()' > node_modules/checker/index.js
echo 'serve()' > node_modules/checker/server.js
echo '{"name": "@scope/formatter", "version": "0.9.1", "main": "formatter.js"}' > node_modules/@scope/formatter/package.json
echo 'format()' > node_modules/@scope/formatter/formatter.js
if [ -n "$FAKE_NPM_LEAVE_OUT" ]; then rm -rf "node_modules/$FAKE_NPM_LEAVE_OUT"; fi
exit "${FAKE_NPM_STATUS:-0}"
)";

// Creates the parent folders too. A failed check marks the test as failed but returns only from
// this helper, not from its caller.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    if (permissions) {
        QVERIFY(file.setPermissions(permissions));
    }
}

// A missing file reads as empty. The call count relies on this: when npm never ran there is no
// calls file, and counting its newlines gives 0.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestToolchainInstall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theStampFollowsACompleteInstall_data()
    {
        QTest::addColumn<QString>("leftOut");  // by npm ci
        QTest::addColumn<int>("npmStatus");
        QTest::addColumn<QString>("before");  // "", "stamp" (of this lock) or "stale stamp"
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("stamped");
        QTest::addColumn<int>("npmCalls");
        QTest::newRow("complete install") << "" << 0 << "" << 0 << true << 1;
        QTest::newRow("a bin file left out") << "checker/index.js" << 0 << "" << 1 << false << 1;
        QTest::newRow("a whole scoped package left out") << "@scope/formatter" << 0 << "" << 1 << false << 1;
        QTest::newRow("main file left out") << "@scope/formatter/formatter.js" << 0 << "" << 1 << false << 1;
        QTest::newRow("npm itself failed") << "" << 1 << "" << 1 << false << 1;
        // The only row without an npm call: a matching stamp over a complete folder ends the
        // script early, with success.
        QTest::newRow("stamped and complete: nothing to do") << "" << 0 << "stamp" << 0 << true << 0;
        QTest::newRow("stamp of another lock") << "" << 0 << "stale stamp" << 0 << true << 1;
    }
    void theStampFollowsACompleteInstall()
    {
        QFETCH(QString, leftOut);
        QFETCH(int, npmStatus);
        QFETCH(QString, before);
        QFETCH(int, exitCode);
        QFETCH(bool, stamped);
        QFETCH(int, npmCalls);
        QTemporaryDir dir;
        const QString toolchain = dir.filePath(QStringLiteral("toolchain"));
        writeFile(toolchain + QStringLiteral("/package-lock.json"), kLock);
        const QString bin = dir.filePath(QStringLiteral("bin"));
        writeFile(bin + QStringLiteral("/npm"), kFakeNpm, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString stamp = toolchain + QStringLiteral("/node_modules/.corvel-lock.sha256");
        const QByteArray lockSum = QCryptographicHash::hash(kLock, QCryptographicHash::Sha256).toHex();
        // Rows with an earlier state first run the script normally, which leaves a full folder and
        // a valid stamp.
        if (!before.isEmpty()) {
            QVERIFY(run(toolchain, bin, {}, 0).first == 0);  // a complete folder first
            // Forgets the preparing run, so that npmCalls counts only the run under test.
            QFile::remove(dir.filePath(QStringLiteral("calls")));
            if (before == QLatin1String("stale stamp")) {
                // Has the form of a real stamp, and the packages stay complete, so the differing
                // sum is the only reason left to install again.
                writeFile(stamp, QByteArray(64, '0') + '\n');
            }
        }
        const auto [code, output] = run(toolchain, bin, leftOut, npmStatus);
        QVERIFY2(code == exitCode, output.constData());
        QCOMPARE(QFile::exists(stamp), stamped);
        if (stamped) {
            // Trimmed because the stamp may end in a newline, while the computed sum has none.
            QCOMPARE(readFile(stamp).trimmed(), lockSum);
        }
        QCOMPARE(readFile(dir.filePath(QStringLiteral("calls"))).count('\n'), npmCalls);
        if (!leftOut.isEmpty()) {
            // The message names the package, not the missing file. A scoped name spans two path
            // segments: "@scope/formatter/formatter.js" gives "@scope/formatter", while
            // "checker/index.js" gives "checker".
            const QString package = leftOut.startsWith(u'@') ? leftOut.section(u'/', 0, 1) : leftOut.section(u'/', 0, 0);
            QVERIFY2(output.contains("npm ci left out packages of the toolchain's lock: node_modules/" + package.toUtf8()),
                     output.constData());
        }
    }

    // A stamped folder that lost a file (an earlier install cut short before
    // this check existed) is installed again, and stamped once whole.
    void aStampedButIncompleteFolderIsInstalledAgain()
    {
        QTemporaryDir dir;
        const QString toolchain = dir.filePath(QStringLiteral("toolchain"));
        writeFile(toolchain + QStringLiteral("/package-lock.json"), kLock);
        const QString bin = dir.filePath(QStringLiteral("bin"));
        writeFile(bin + QStringLiteral("/npm"), kFakeNpm, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(run(toolchain, bin, {}, 0).first, 0);
        // The stamp stays and still matches the lock, so the loss can be noticed only by looking
        // for the files themselves. This one is listed under "bin" in the lock.
        QVERIFY(QFile::remove(toolchain + QStringLiteral("/node_modules/checker/server.js")));
        const auto [code, output] = run(toolchain, bin, {}, 0);
        QVERIFY2(code == 0, output.constData());
        // Nothing clears the calls file in this test, so the first install and the repair make
        // two.
        QCOMPARE(readFile(dir.filePath(QStringLiteral("calls"))).count('\n'), 2);
        QVERIFY(QFile::exists(toolchain + QStringLiteral("/node_modules/checker/server.js")));
        QVERIFY(QFile::exists(toolchain + QStringLiteral("/node_modules/.corvel-lock.sha256")));
    }

private:
    // The install script's exit code and output, with the stand-in npm first on PATH.
    static std::pair<int, QByteArray> run(const QString& toolchain, const QString& bin, const QString& leftOut,
                                          int npmStatus)
    {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), bin + u':' + environment.value(QStringLiteral("PATH")));
        // Lies beside the bin folder and outside the toolchain, so removing node_modules does not
        // lose the count. The tests read the same path through their temporary directory.
        environment.insert(QStringLiteral("FAKE_NPM_CALLS"), QFileInfo(bin).path() + QStringLiteral("/calls"));
        environment.insert(QStringLiteral("FAKE_NPM_LEAVE_OUT"), leftOut);
        environment.insert(QStringLiteral("FAKE_NPM_STATUS"), QString::number(npmStatus));
        script.setProcessEnvironment(environment);
        // Errors and normal output arrive as one text, so the check for the left-out message works
        // whichever channel carries it, and a failed check can print everything.
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(CORVEL_SOURCE_DIR "/scripts/install-toolchain-packages"), {toolchain});
        // False also covers a script that could not be started. The second wait lets the killed
        // process end before the QProcess is destroyed, and -1 matches neither exit code the rows
        // expect, 0 or 1.
        if (!script.waitForFinished(60000)) {
            script.kill();
            script.waitForFinished();
            return {-1, script.readAll()};
        }
        // After a crash exitCode() means nothing, so that case is reported as -1 too.
        return {script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1, script.readAll()};
    }
};

CORVEL_TEST_CLASS(TestToolchainInstall)
#include "tst_toolchain_install.moc"
