/*
 * Decides, before the application starts, whether this process answers by itself, passes its work
 * to a running Corvel or becomes the one that runs. The command line is parsed first; help,
 * version and errors are printed, and intents are sent over the instance socket and their reply
 * printed. For plain opening, a claim is made that carries the files and links along. That claim
 * is kept for the life of the process so that startup code can fetch it afterwards.
 */
#include "CorvelInstanceLaunch.h"

#include "CorvelCommandLine.h"
#include "CorvelSingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace CorvelInstanceLaunch {
namespace {

// Empty until handOver reaches the plain opening case. Being a function's static, it keeps the
// claim alive after handOver has returned.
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

void write(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void writeLine(FILE* stream, const QString& text)
{
    write(stream, text + u'\n');
}

// Returns the exit status: 0 when a project list or a dialog came back, 1 for everything else.
// Answers go to standard output and failures to standard error, so a script can read the output as
// it is.
int runIntentCommandLine(const QJsonObject& request)
{
    const std::optional<QString> path = CorvelSingleInstance::socketPath();
    if (!path) {
        writeLine(stderr, QStringLiteral("Corvel has no private runtime folder to reach the running Corvel through."));
        return 1;
    }
    CorvelSingleInstance::SendResult sent = CorvelSingleInstance::send(*path, request, kIntentTimeoutMilliseconds);
    // Only a missing instance leads to a start. One that is there but fails to answer must not
    // cause a second Corvel to be launched.
    if (sent.status == CorvelSingleInstance::SendResult::Status::noInstance) {
        // Starting Corvel if needed: a plain start of this same program.
        // Its output is its own: this command's standard output carries only the answer.
        QProcess corvel;
        // The link in /proc names the running executable itself, whatever name or PATH entry it
        // was started by. No arguments are set, so the new process does a plain start and the
        // intent still travels over the socket.
        corvel.setProgram(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
        corvel.setStandardOutputFile(QProcess::nullDevice());
        corvel.setStandardErrorFile(QProcess::nullDevice());
        // Detached, so the new Corvel lives on when this command ends.
        if (!corvel.startDetached()) {
            writeLine(stderr, QStringLiteral("Corvel could not be started."));
            return 1;
        }
        const QDeadlineTimer deadline(kStartTimeoutMilliseconds);
        // Sends the same request again after each 100 ms pause until something other than "no
        // instance" comes back or 20 seconds have passed. The deadline is looked at between sends,
        // so it does not cut short a request that is already being served.
        while (sent.status == CorvelSingleInstance::SendResult::Status::noInstance && !deadline.hasExpired()) {
            QThread::msleep(100);
            sent = CorvelSingleInstance::send(*path, request, kIntentTimeoutMilliseconds);
        }
    }
    if (sent.status != CorvelSingleInstance::SendResult::Status::answered) {
        writeLine(stderr, QStringLiteral("Corvel did not answer."));
        return 1;
    }
    // The reply's keys tell its kind: "projects" is printed as one line per project, id and name
    // separated by a tab; "dialog" is a single text; anything else is treated as an error.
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

QStringList handedOverArguments(const QStringList& items, const QString& workingDirectory)
{
    QStringList handed;
    for (const QString& item : items) {
        if (item.startsWith(QStringLiteral("corvel:"), Qt::CaseInsensitive)) {
            handed.append(item);
        } else if (item.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
            handed.append(QUrl(item).toLocalFile());
        } else if (!item.isEmpty()) {
            handed.append(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(item)));
        }
    }
    return handed;
}

// A value is the status to exit with; nullopt means that this process should go on and start the
// application.
std::optional<int> handOver(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CorvelCommandLine::Parsed parsed = CorvelCommandLine::parse(arguments);
    switch (parsed.kind) {
    case CorvelCommandLine::Parsed::Kind::help:
    case CorvelCommandLine::Parsed::Kind::version:
        write(stdout, parsed.text);
        return 0;
    case CorvelCommandLine::Parsed::Kind::error:
        writeLine(stderr, QStringLiteral("corvel: ") + parsed.text);
        writeLine(stderr, QStringLiteral("Try “corvel --help” for more information."));
        return CorvelCommandLine::kUsageStatus;
    case CorvelCommandLine::Parsed::Kind::request:
        return runIntentCommandLine(parsed.request);
    case CorvelCommandLine::Parsed::Kind::open:
        break;
    }
    QJsonArray items;
    for (const QString& item : handedOverArguments(parsed.items, QDir::currentPath()))
        items.append(item);
    // The message is built before the claim, since making the claim may already hand it to a
    // running instance. The startup token goes with it so that the other process can bring its
    // window forward.
    claim() = std::make_unique<CorvelSingleInstance::Claim>(
        QJsonObject{{QStringLiteral("arguments"), items}, {QStringLiteral("startupId"), startupToken()}});
    switch (claim()->role()) {
    case CorvelSingleInstance::Claim::Role::handedOver:
        return 0;
    case CorvelSingleInstance::Claim::Role::failed:
        writeLine(stderr, QStringLiteral("Corvel is running but did not answer."));
        return 1;
    case CorvelSingleInstance::Claim::Role::primary:
    // A standalone process starts like a primary one; the role stays readable through startClaim.
    case CorvelSingleInstance::Claim::Role::standalone:
        return std::nullopt;
    }
    return std::nullopt;
}

// The pointer is borrowed and must not be deleted. It is null when handOver has not made a claim.
CorvelSingleInstance::Claim* startClaim()
{
    return claim().get();
}

}  // namespace CorvelInstanceLaunch
