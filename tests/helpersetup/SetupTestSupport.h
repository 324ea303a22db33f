/*
 * Lets set-up tests decide what the outside world answers and then look at what was asked of it.
 * FakeSetupServices answers from public fields; both of its reads pass through one private step
 * that takes over a prepared status, runs a hook and signals the change. SetupHelper listens as
 * soon as it is built and answers request frames from a table keyed by path, while the frames
 * received can be read back. Changing a field or a table entry signals nothing by itself.
 */
#pragma once

// Fixtures of the set-up sheet tests: the shared services stood in for, and
// records made short.
#include "CorvelHelperSetupFlow.h"
#include "CorvelHelperSetupServices.h"
#include "FakeHelper.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <QList>
#include <QMetaType>

using HelperStatus = CorvelHelperSetupServices::HelperStatus;
using HelperRelease = CorvelHelperSetupServices::HelperRelease;

// The defaults describe a healthy helper; passing nullopt for authenticated gives an answer that
// lacks the field, which differs from false.
inline HelperStatus helperStatus(const QString& version, std::optional<bool> authenticated = true, bool ok = true)
{
    HelperStatus status;
    status.ok = ok;
    status.version = version;
    status.authenticated = authenticated;
    return status;
}

inline HelperRelease helperRelease(const QString& version)
{
    HelperRelease release;
    release.schemaVersion = 1;
    release.channel = QStringLiteral("stable");
    release.version = version;
    // The host is under a reserved top-level name that does not resolve, so a test cannot download
    // by accident. Version 0.6.0 gives a file named CorvelHelper-0.6.0.dmg.
    release.downloadURL = QUrl(QStringLiteral("https://example.invalid/CorvelHelper-") + version + QStringLiteral(".dmg"));
    // Has the length of a SHA-256 digest in hex, but belongs to no file.
    release.sha256 = QString(64, u'a');
    release.size = 1024;
    return release;
}

// The update checks and the installer download as a test sets them. A read
// publishes `nextStatus` when one is given.
class FakeSetupServices final : public CorvelHelperSetupServices {
public:
    std::optional<HelperStatus> status() const override { return statusValue; }
    std::optional<HelperRelease> latestRelease() const override { return releaseValue; }
    // Nothing here suspends, and a QCoro task starts at once, so the read and its signal are over
    // before the caller receives the task.
    QCoro::Task<> checkForUpdates() override
    {
        ++checks;
        read();
        co_return;
    }
    QCoro::Task<> refreshStatus() override
    {
        // Counted apart from checks, so a test can tell which of the two reads was requested.
        ++refreshes;
        read();
        co_return;
    }
    InstallerState installerState() const override { return installer; }
    bool hasVerifiedInstaller(const std::optional<HelperRelease>& release) const override
    {
        // False without a release, and false while no version is marked as verified; otherwise the
        // versions must match as text.
        return release && verifiedVersion == release->version;
    }
    void openVerifiedInstaller() override { ++opens; }
    // Records the version and leaves the installer state alone; a test sets the progress itself
    // and calls publish.
    void chooseDestinationAndDownload(const HelperRelease& release) override { downloads.append(release.version); }

    void publish() { Q_EMIT changed(); }

    std::optional<HelperStatus> statusValue;
    // The outer optional says whether a read changes the status, the inner one what it becomes: an
    // engaged outer value with an empty inner one makes the helper vanish. It is not cleared, so
    // later reads apply it again.
    std::optional<std::optional<HelperStatus>> nextStatus;
    std::optional<HelperRelease> releaseValue;
    InstallerState installer;
    std::optional<QString> verifiedVersion;
    int checks = 0;
    int refreshes = 0;
    int opens = 0;
    QStringList downloads;
    // After each read (the coordinator forgets a finished installer run once
    // the helper is current).
    std::function<void()> onRead;

private:
    // The order matters: the hook already sees the new status, and listeners to the signal see the
    // hook's effects as well.
    void read()
    {
        if (nextStatus) {
            statusValue = *nextStatus;
        }
        if (onRead) {
            onRead();
        }
        Q_EMIT changed();
    }
};

// The helper's replies by path; a path in `held` waits unanswered.
struct SetupHelper {
    SetupHelper()
    {
        if (!fake.listen()) {
            qFatal("the stand-in helper cannot listen: %s", qPrintable(fake.errorString()));
        }
        // The handler keeps a pointer to this object, so the object must stay in place while the
        // fake can call it. Both tables are looked up per request, so a test may change them
        // between requests.
        fake.setHandler([this](const CorvelXPCRequestFrame& frame) -> std::optional<FakeReply> {
            // Drops the leading slash, so "/v1/pip/install" is looked up as "v1/pip/install";
            // entries in replies and held are written without it.
            const QString path = frame.path.mid(1);
            if (held.contains(path)) {
                return std::nullopt;
            }
            // A path with no entry gets 404.
            return replies.value(path, FakeReply{404, {}});
        });
        setEnvironment(false, {});
        replies.insert(QStringLiteral("v1/project/install-dependencies"), FakeReply{200, jsonText(installed())});
        replies.insert(QStringLiteral("v1/pip/install"), FakeReply{200, jsonText(installed())});
    }
    // A successful install does not alter the environment reply; a test that wants the packages to
    // appear afterwards calls setEnvironment.
    static QJsonObject installed() { return {{"ok", true}, {"exitCode", 0}, {"stdout", ""}, {"stderr", ""}}; }
    // Reading the environment and creating it give the same reply, so after setEnvironment(false,
    // {}) even ensure-venv reports that no environment exists.
    void setEnvironment(bool venv, const QStringList& packages)
    {
        const QJsonObject environment{{"ok", true},
                                      {"projectPath", "/p"},
                                      {"pythonExecutable", "/usr/bin/python3"},
                                      {"venvExists", venv},
                                      {"installedPackages", QJsonArray::fromStringList(packages)}};
        replies.insert(QStringLiteral("v1/project/environment"), FakeReply{200, jsonText(environment)});
        replies.insert(QStringLiteral("v1/project/ensure-venv"), FakeReply{200, jsonText(environment)});
    }
    // Takes the path without its slash, as the tables do. A body that is not a JSON object appears
    // as an empty object, so the list still counts the requests.
    QList<QJsonObject> bodies(const QString& path) const
    {
        QList<QJsonObject> found;
        for (const CorvelXPCRequestFrame& frame : fake.received()) {
            if (frame.path == u'/' + path) {
                found.append(QJsonDocument::fromJson(frame.body).object());
            }
        }
        return found;
    }

    FakeHelper fake;
    QHash<QString, FakeReply> replies;
    QSet<QString> held;
};


// Allows these types as test data columns. They are declared here once, so a test that includes
// this header must not declare them again.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<HelperStatus>)
