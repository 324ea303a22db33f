#pragma once

// The real corvel-app started as a new user of the machine would start it:
// a home of its own (the XDG folders below it), a private runtime folder,
// offscreen, and a sanitizer build's settings passed along.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace CorvelAppProcess {

// The environment of a first start whose home is `home`.
inline QProcessEnvironment newUserEnvironment(const QTemporaryDir& home)
{
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& name :
         {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS")})
        if (qEnvironmentVariableIsSet(name.toLatin1().constData()))
            environment.insert(name, qEnvironmentVariable(name.toLatin1().constData()));
    return environment;
}

// A program built beside the test executable.
inline QString program(const QString& name)
{
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

// Starts `name` as a first start in `home`: with `exitWhenShown` it prints
// "shown" and ends at its first painted frame (CORVEL_EXIT_WHEN_SHOWN);
// `extra` adds variables. False when it did not start.
inline bool start(QProcess& process, const QString& name, const QTemporaryDir& home, bool exitWhenShown,
                  const QList<QPair<QString, QString>>& extra = {})
{
    QProcessEnvironment environment = newUserEnvironment(home);
    if (exitWhenShown)
        environment.insert(QStringLiteral("CORVEL_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    for (const auto& [key, value] : extra)
        environment.insert(key, value);
    process.setProcessEnvironment(environment);
    process.start(program(name), {});
    return process.waitForStarted(30000);
}

}  // namespace CorvelAppProcess
