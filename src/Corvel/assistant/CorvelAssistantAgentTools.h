#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

// One tool call the model asks for inside its reply, as a fenced
// "corvel-tool" block of JSON.
struct CorvelAssistantAgentToolRequest {
    QString tool;
    std::optional<QStringList> paths;
    std::optional<QString> query;

    static std::optional<CorvelAssistantAgentToolRequest> parse(const QString& reply);
    // The body of the one fenced block with `label`, trimmed; nothing when
    // there is none, more than one, or it is not closed.
    static std::optional<QString> fencedBlockBody(const QString& label, const QString& text);
    // The part of a reply the transcript shows: the prose before its first
    // tool or edit block, trimmed.
    static QString visibleText(const QString& reply);
    bool operator==(const CorvelAssistantAgentToolRequest&) const = default;
};

// The agent's two read-only tools over the project's files. Every problem
// is text handed back to the model; nothing here writes or throws. Files
// are read only when they are regular files within the size limit (the
// descriptor is checked, so a FIFO never blocks a read).
class CorvelAssistantAgentFileService {
public:
    CorvelAssistantAgentFileService() = delete;

    struct ToolResult {
        QString content;
        QMap<QString, QString> fileSnapshots;  // project-relative path → text read
        bool operator==(const ToolResult&) const = default;
    };
    // Standardized absolute path → the editor's live text of that file.
    using EditorTexts = QHash<QString, QString>;

    static constexpr int maximumPaths = 8;
    static constexpr qint64 maximumFileBytes = 256000;
    static constexpr qsizetype maximumFileCharacters = 64000;
    static constexpr qsizetype maximumAnswerCharacters = 120000;
    static constexpr int maximumListedFiles = 1000;
    static constexpr int maximumSearchedFiles = 500;
    static constexpr int maximumSearchResults = 80;
    static constexpr qsizetype maximumResultLineCharacters = 300;
    static constexpr qsizetype maximumQueryCharacters = 120;

    // Runs the tool off the main thread and resumes the caller with its result.
    static QCoro::Task<ToolResult> execute(CorvelAssistantAgentToolRequest request, QUrl projectURL,
                                           EditorTexts editorTexts);
    // The synchronous tool run (any thread).
    static ToolResult run(const CorvelAssistantAgentToolRequest& request, const QUrl& projectURL,
                          const EditorTexts& editorTexts);
    static ToolResult readFiles(const QStringList& paths, const QUrl& projectURL, const EditorTexts& editorTexts);
    static QString search(const QString& query, const QUrl& projectURL);
    static std::optional<QUrl> resolveReadableFile(const QString& path, const QUrl& projectURL);
    static QStringList projectFilePaths(const QUrl& projectURL);
    // A file's UTF-8 text when it is a regular file of at most `maximumBytes`.
    static std::optional<QString> readText(const QString& path, qint64 maximumBytes);
};
