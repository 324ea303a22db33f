#pragma once

#include "CorvelMCPHelperLink.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Corvel's Model Context Protocol server: JSON-RPC 2.0 messages, one per
// line on standard input and output (main.cpp), answered one at a time.
// Its tools work on the projects the user opened in Corvel, and only inside
// their folders (by real path); tests and analysis run through the running
// Corvel Helper, whose "v1/mcp/enabled" switch the server obeys: while it
// is off, initialize and every tool call answer with an error saying so.
class CorvelMCPServer {
public:
    // The protocol revisions this server speaks, newest first.
    static const QStringList& protocolVersions();

    struct Places {
        QString catalogFile;  // the application's Projects/catalog.json
        QString stateFile;    // the application's mcp-state.json
        QString helperSocket;
    };
    // Where a user's Corvel keeps them.
    static Places userPlaces();

    explicit CorvelMCPServer(Places places);

    // The answer to one message; nothing for a notification.
    std::optional<QJsonObject> handle(const QJsonObject& message);
    // The answer to a line that is not a JSON object.
    static QJsonObject parseError();

private:
    struct Failure {
        int code = 0;
        QString message;
    };
    using Outcome = tl::expected<QJsonObject, Failure>;

    Outcome initialize(const QJsonObject& params);
    Outcome listTools() const;
    Outcome callTool(const QJsonObject& params);
    // Why the server may not work now: the helper missing or the switch off.
    std::optional<Failure> refusal() const;

    struct Project {
        QString name;
        QString path;
        QString lastOpenedAt;
    };
    QList<Project> openedProjects() const;
    // One of the opened projects, by its path or name; its real folder.
    tl::expected<Project, QString> project(const QJsonObject& arguments) const;
    // A relative path inside `project`, as the real path of an existing file or folder.
    static tl::expected<QString, QString> inside(const Project& project, const QString& relative);

    tl::expected<QJsonObject, QString> listProjects() const;
    tl::expected<QJsonObject, QString> selectedFile() const;
    tl::expected<QJsonObject, QString> listFiles(const QJsonObject& arguments) const;
    tl::expected<QJsonObject, QString> readFile(const QJsonObject& arguments) const;
    tl::expected<QJsonObject, QString> searchFiles(const QJsonObject& arguments) const;
    tl::expected<QJsonObject, QString> runTask(const QJsonObject& arguments, const QString& task) const;

    Places m_places;
    CorvelMCPHelperLink m_helper;
    bool m_initialized = false;
};
