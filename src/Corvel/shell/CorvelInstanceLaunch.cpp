#include "CorvelInstanceLaunch.h"

#include "CorvelSingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace CorvelInstanceLaunch {
namespace {

std::unique_ptr<CorvelSingleInstance::Claim>& claim()
{
    static std::unique_ptr<CorvelSingleInstance::Claim> held;
    return held;
}

// An intent may wait for its window and for a run of the current file.
constexpr int kIntentTimeoutMilliseconds = 120000;
// How long `corvel --intent` waits for a Corvel it started to listen.
constexpr int kStartTimeoutMilliseconds = 20000;

// The desktop's token for the window that comes forward (X11 and Wayland).
QString startupToken()
{
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
}

void writeLine(FILE* stream, const QString& text)
{
    const QByteArray line = (text + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fflush(stream);
}

int runIntentCommandLine(const QJsonObject& request)
{
    const std::optional<QString> path = CorvelSingleInstance::socketPath();
    if (!path) {
        writeLine(stderr, QStringLiteral("Corvel has no private runtime folder to reach the running Corvel through."));
        return 1;
    }
    CorvelSingleInstance::SendResult sent = CorvelSingleInstance::send(*path, request, kIntentTimeoutMilliseconds);
    if (sent.status == CorvelSingleInstance::SendResult::Status::noInstance) {
        // Starting Corvel if needed: a plain start of this same program.
        // Its output is its own: this command's standard output carries only the answer.
        QProcess corvel;
        corvel.setProgram(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
        corvel.setStandardOutputFile(QProcess::nullDevice());
        corvel.setStandardErrorFile(QProcess::nullDevice());
        if (!corvel.startDetached()) {
            writeLine(stderr, QStringLiteral("Corvel could not be started."));
            return 1;
        }
        const QDeadlineTimer deadline(kStartTimeoutMilliseconds);
        while (sent.status == CorvelSingleInstance::SendResult::Status::noInstance && !deadline.hasExpired()) {
            QThread::msleep(100);
            sent = CorvelSingleInstance::send(*path, request, kIntentTimeoutMilliseconds);
        }
    }
    if (sent.status != CorvelSingleInstance::SendResult::Status::answered) {
        writeLine(stderr, QStringLiteral("Corvel did not answer."));
        return 1;
    }
    if (sent.reply.contains(QStringLiteral("projects"))) {
        for (const QJsonValue& project : sent.reply.value(QStringLiteral("projects")).toArray())
            writeLine(stdout, project[QStringLiteral("id")].toString() + u'\t' + project[QStringLiteral("name")].toString());
        return 0;
    }
    if (sent.reply.contains(QStringLiteral("dialog"))) {
        writeLine(stdout, sent.reply.value(QStringLiteral("dialog")).toString());
        return 0;
    }
    writeLine(stderr, sent.reply.value(QStringLiteral("error")).toString());
    return 1;
}

}  // namespace

std::optional<QJsonObject> intentRequest(const QStringList& arguments, QString& error)
{
    if (arguments.contains(QStringLiteral("--list-projects")))
        return QJsonObject{{QStringLiteral("listProjects"), true}};
    const qsizetype intentAt = arguments.indexOf(QStringLiteral("--intent"));
    if (intentAt < 0)
        return std::nullopt;
    QJsonObject request;
    static const QList<std::pair<QString, QString>> options{{QStringLiteral("--intent"), QStringLiteral("intent")},
                                                            {QStringLiteral("--project"), QStringLiteral("project")},
                                                            {QStringLiteral("--file-name"), QStringLiteral("fileName")}};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const auto& entry) { return entry.first == arguments.at(i); });
        if (option == options.end() || i + 1 >= arguments.size()) {
            error = QStringLiteral("Usage: corvel --intent \"<title>\" [--project <id or name>] [--file-name <name>]");
            return QJsonObject();
        }
        request.insert(option->second, arguments.at(++i));
    }
    return request;
}

QStringList handedOverArguments(const QStringList& arguments, const QString& workingDirectory)
{
    QStringList items;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.startsWith(QStringLiteral("corvel:"), Qt::CaseInsensitive)) {
            items.append(argument);
        } else if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
            items.append(QUrl(argument).toLocalFile());
        } else if (!argument.isEmpty() && !argument.startsWith(u'-')) {
            items.append(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument)));
        }
    }
    return items;
}

std::optional<int> handOver(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    if (const std::optional<QJsonObject> request = intentRequest(arguments, error)) {
        if (!error.isEmpty()) {
            writeLine(stderr, error);
            return 1;
        }
        return runIntentCommandLine(*request);
    }
    QJsonArray items;
    for (const QString& item : handedOverArguments(arguments, QDir::currentPath()))
        items.append(item);
    claim() = std::make_unique<CorvelSingleInstance::Claim>(
        QJsonObject{{QStringLiteral("arguments"), items}, {QStringLiteral("startupId"), startupToken()}});
    switch (claim()->role()) {
    case CorvelSingleInstance::Claim::Role::handedOver:
        return 0;
    case CorvelSingleInstance::Claim::Role::failed:
        writeLine(stderr, QStringLiteral("Corvel is running but did not answer."));
        return 1;
    case CorvelSingleInstance::Claim::Role::primary:
    case CorvelSingleInstance::Claim::Role::standalone:
        return std::nullopt;
    }
    return std::nullopt;
}

CorvelSingleInstance::Claim* startClaim()
{
    return claim().get();
}

}  // namespace CorvelInstanceLaunch
