/*
 * Turns an identifier into a desktop entry file name, looks for that file folder by folder, and
 * splits the Exec line it finds into a program and its arguments. The program is then started as a
 * detached process. Two replaceable handlers sit in front of the lookup and the start: while one
 * is set, it answers instead of the real work. They are process-wide state, so a handler set once
 * stays in force until it is replaced.
 */
#include "CorvelApplicationLocator.h"

#include "CorvelProcessEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// The handler lives in a function-local static, built on first use, and is handed out by reference
// so that setForTesting can assign to it. An empty std::function tests false, which selects the
// real lookup.
std::function<std::optional<CorvelApplicationLocator::Application>(const QString&)>& findOverride()
{
    static std::function<std::optional<CorvelApplicationLocator::Application>(const QString&)> handler;
    return handler;
}

std::function<bool(const CorvelApplicationLocator::Application&)>& openOverride()
{
    static std::function<bool(const CorvelApplicationLocator::Application&)> handler;
    return handler;
}

QStringList applicationFolders()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) {
        home = QDir::homePath() + u"/.local/share"_s;
    }
    // The user's own folder comes first, so an entry there wins over a system-wide one of the same
    // name.
    QStringList folders{home + u"/applications"_s};
    QString shared = qEnvironmentVariable("XDG_DATA_DIRS");
    if (shared.isEmpty()) {
        shared = u"/usr/local/share:/usr/share"_s;
    }
    // Empty parts are skipped: "/a::/b" gives "/a/applications" and "/b/applications", not a stray
    // "/applications" in between.
    for (const QString& folder : shared.split(u':', Qt::SkipEmptyParts)) {
        folders.append(folder + u"/applications"_s);
    }
    return folders;
}

// The Exec key of the [Desktop Entry] group; none without one.
std::optional<QString> execLine(const QString& path)
{
    QFile file(path);
    // The size is checked before the whole file is read into memory; an entry above 1 MiB counts
    // as having no Exec line.
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool inEntry = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            // Each group header sets this anew, so an Exec key in a later group, such as a desktop
            // action, is not taken.
            inEntry = line == "[Desktop Entry]"_L1;
        } else if (inEntry && line.startsWith("Exec="_L1)) {
            return line.mid(5);
        }
    }
    return std::nullopt;
}

}  // namespace

QString CorvelApplicationLocator::desktopEntryName(const QString& identifier)
{
    if (identifier == "com.docker.docker"_L1) {
        return u"docker-desktop.desktop"_s;
    }
    return identifier + u".desktop"_s;
}

std::optional<CorvelApplicationLocator::Application> CorvelApplicationLocator::parseExec(const QString& exec)
{
    // The desktop entry rules: arguments split at spaces, double quotes
    // around an argument with \" \` \$ \\ escaped inside; "%%" is a percent
    // sign and every other field code is dropped.
    QStringList arguments;
    // `started` records that an argument exists even if it is empty: "" in quotes yields an empty
    // argument, while a run of spaces or a dropped field code yields none. For example, "/opt/My
    // App/run" --new %U, with the path quoted, gives the program /opt/My App/run and the single
    // argument --new.
    QString current;
    bool quoted = false;
    bool started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar character = exec.at(i);
        if (quoted) {
            if (character == u'\\' && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else if (character == u'"') {
                quoted = false;
            } else {
                current += character;
            }
            continue;
        }
        if (character == u'"') {
            quoted = true;
            started = true;
        } else if (character == u' ' || character == u'\t') {
            if (started) {
                arguments.append(current);
            }
            current.clear();
            started = false;
        } else if (character == u'%' && i + 1 < exec.size()) {
            // The code letter is consumed along with the percent sign, so --url=%u becomes --url=.
            // A percent sign that ends the line has no letter after it and is kept as text.
            const QChar code = exec.at(++i);
            if (code == u'%') {
                current += u'%';
                started = true;
            }
        } else {
            current += character;
            started = true;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    if (started) {
        arguments.append(current);
    }
    if (arguments.isEmpty() || arguments.first().isEmpty()) {
        return std::nullopt;
    }
    Application application;
    application.program = arguments.takeFirst();
    application.arguments = arguments;
    return application;
}

std::optional<CorvelApplicationLocator::Application> CorvelApplicationLocator::find(const QString& identifier)
{
    if (findOverride()) {
        return findOverride()(identifier);
    }
    const QString name = desktopEntryName(identifier);
    for (const QString& folder : applicationFolders()) {
        if (const auto exec = execLine(folder + u'/' + name)) {
            // The first entry with an Exec line decides. If that line does not parse, the result
            // is none and later folders are not tried; an entry without an Exec line is passed
            // over.
            return parseExec(*exec);
        }
    }
    return std::nullopt;
}

bool CorvelApplicationLocator::open(const Application& application)
{
    if (openOverride()) {
        return openOverride()(application);
    }
    QProcess process;
    process.setProgram(application.program);
    process.setArguments(application.arguments);
    process.setProcessEnvironment(CorvelProcessEnvironment::scrubbed());
    process.setStandardInputFile(QProcess::nullDevice());
    // The detached process does not depend on the local QProcess, which is destroyed on return.
    return process.startDetached();
}

void CorvelApplicationLocator::setForTesting(std::function<std::optional<Application>(const QString&)> find,
                                              std::function<bool(const Application&)> open)
{
    // Passing empty functions brings back the real lookup and start.
    findOverride() = std::move(find);
    openOverride() = std::move(open);
}
