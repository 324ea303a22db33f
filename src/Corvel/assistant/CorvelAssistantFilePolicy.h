#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Chat answers questions; agent may read and search project files and
// propose whole-file edits.
enum class CorvelAssistantMode { chat, agent };

QString corvelAssistantModeRawValue(CorvelAssistantMode mode);
std::optional<CorvelAssistantMode> corvelAssistantModeFromRaw(const QString& raw);

// The one rule of which files the assistant may touch ("blocked from AI
// actions" is its "no"), and project-relative paths. Paths are judged on
// their real location: symbolic links are resolved also where the path does
// not exist yet (a new file under a linked folder), so a link out of the
// project never counts as inside it.
class CorvelAssistantFilePolicy {
public:
    CorvelAssistantFilePolicy() = delete;

    static bool isActionable(const std::optional<QUrl>& fileURL, const std::optional<QUrl>& projectURL);
    static std::optional<QString> relativePath(const QUrl& fileURL, const QUrl& projectURL);

    // The local path with "." and ".." and doubled separators removed.
    static QString standardizedPath(const QUrl& url);
    static QString standardizedPath(const QString& path);
    // The standardized path with every symbolic link resolved, those of the
    // part that exists; the rest is appended as written.
    static QString resolvedPath(const QString& path);
    static QString resolvedPath(const QUrl& url) { return resolvedPath(standardizedPath(url)); }
    // Whether `resolvedFile` lies below `resolvedFolder` (whole components;
    // the folder itself is not below itself).
    static bool isBelow(const QString& resolvedFile, const QString& resolvedFolder);
    // The name a file is shown by: its project-relative path, else its last
    // path component.
    static QString displayName(const QUrl& fileURL, const QUrl& projectURL);
};
