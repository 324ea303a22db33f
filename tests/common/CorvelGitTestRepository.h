#pragma once

// Real git repositories for tests: `git` run directly to build a scene, a
// private global configuration (identity, "main" as the first branch), and
// the real corvel-helper started on a socket of the test's own.
#include "CorvelTestTime.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

namespace CorvelGitTestRepository {

struct Run {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

inline Run git(const QString& folder, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.setProgram(QStringLiteral("git"));
    process.setArguments(QStringList{QStringLiteral("-C"), folder} + arguments);
    process.start();
    if (!input.isEmpty()) {
        process.write(input);
    }
    process.closeWriteChannel();
    process.waitForFinished(CorvelTest::scaled(60000));
    return Run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
               process.readAllStandardError()};
}

// A global configuration of this test process (and the helper it starts):
// an identity for commits and "main" as the first branch.
inline void configure(const QString& folder)
{
    const QString path = folder + QStringLiteral("/gitconfig");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write("[user]\n\tname = Corvel Test\n\temail = test@example.invalid\n[init]\n\tdefaultBranch = main\n"
                   "[advice]\n\tdetachedHead = false\n");
    }
    qputenv("GIT_CONFIG_GLOBAL", path.toUtf8());
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A new repository with one commit of `files` (name → contents).
inline bool makeRepository(const QString& folder, const QList<std::pair<QString, QByteArray>>& files)
{
    QDir().mkpath(folder);
    if (git(folder, {QStringLiteral("init"), QStringLiteral("-q")}).exitCode != 0) {
        return false;
    }
    for (const auto& [name, bytes] : files) {
        if (!writeFile(folder + u'/' + name, bytes)) {
            return false;
        }
    }
    return git(folder, {QStringLiteral("add"), QStringLiteral("-A")}).exitCode == 0 &&
           git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")})
                   .exitCode == 0;
}

inline bool accepts(const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    return socket.waitForConnected(CorvelTest::scaled(200));
}

// The built corvel-helper on `socketPath` (default: none given, the
// helper's default socket).
inline bool startHelper(QProcess& helper, const QString& program, const QString& socketPath)
{
    helper.setProgram(program);
    helper.setArguments({QStringLiteral("--socket"), socketPath});
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start();
    return helper.waitForStarted(CorvelTest::scaled(10000)) && CorvelTest::waitFor([&] { return accepts(socketPath); }, 10000);
}

inline void stopHelper(QProcess& helper)
{
    if (helper.state() == QProcess::NotRunning) {
        return;
    }
    helper.terminate();
    if (!helper.waitForFinished(CorvelTest::scaled(10000))) {
        helper.kill();
        helper.waitForFinished(CorvelTest::scaled(5000));
    }
}

}  // namespace CorvelGitTestRepository
