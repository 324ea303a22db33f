#pragma once

// A helper release for download tests: the real package that
// scripts/make-helper-package makes from this build, and the release channel
// that offers it from a loopback HTTPS server. Needs CORVEL_MAKE_HELPER_PACKAGE
// and CORVEL_BUILD_DIR.

#include "CorvelTestHttpsServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <optional>

struct CorvelTestHelperPackage {
    QString path;
    QByteArray bytes;
    QString version;
    qint64 announcedSize = 0;  // as the script printed it
    QString sha256;            // as the script printed it (lower-case hex)

    // Makes the package into a fresh `output` folder; nothing when the script fails.
    static std::optional<CorvelTestHelperPackage> make(const QString& output)
    {
        QDir(output).removeRecursively();
        QProcess script;
        script.start(QStringLiteral(CORVEL_MAKE_HELPER_PACKAGE), {QStringLiteral(CORVEL_BUILD_DIR), output});
        if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
            return std::nullopt;
        }
        const QStringList lines = QString::fromUtf8(script.readAllStandardOutput()).trimmed().split(u'\n');
        if (lines.size() != 3) {
            return std::nullopt;
        }
        QFile file(lines[0]);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        CorvelTestHelperPackage package;
        package.path = lines[0];
        package.bytes = file.readAll();
        // "CorvelHelper-<version>.tar.gz"
        const QString name = QFileInfo(lines[0]).fileName();
        const QString prefix = QStringLiteral("CorvelHelper-"), suffix = QStringLiteral(".tar.gz");
        if (!name.startsWith(prefix) || !name.endsWith(suffix)) {
            return std::nullopt;
        }
        package.version = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        package.announcedSize = lines[1].toLongLong();
        package.sha256 = lines[2];
        return package;
    }

    // Serves the package and a stable channel that offers it with `digest`.
    void publish(CorvelTestHttpsServer& server, const QString& digest) const
    {
        const QString packagePath = QStringLiteral("/corvel-helper-releases/releases/") + version + QStringLiteral("/CorvelHelper.tar.gz");
        server.setReply(packagePath, {200, bytes, std::nullopt, 0});
        const QJsonObject channel{{QStringLiteral("schemaVersion"), 1},
                                  {QStringLiteral("channel"), QStringLiteral("stable")},
                                  {QStringLiteral("version"), version},
                                  {QStringLiteral("publishedAt"), QStringLiteral("2026-01-01T00:00:00Z")},
                                  {QStringLiteral("downloadURL"), server.url(packagePath)},
                                  {QStringLiteral("sha256"), digest},
                                  {QStringLiteral("size"), bytes.size()},
                                  {QStringLiteral("minimumMacOSVersion"), QStringLiteral("13.0")}};
        server.setReply(QStringLiteral("/corvel-helper-releases/channels/stable.json"),
                        {200, QJsonDocument(channel).toJson(QJsonDocument::Compact), std::nullopt, 0});
    }
};
