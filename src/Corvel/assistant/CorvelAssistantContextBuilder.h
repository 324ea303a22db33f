#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The current-file section of a request: the file's first 24,000
// characters in whole lines, marked as untrusted, with a plain note when
// the excerpt is incomplete, and a notice for the user.
class CorvelAssistantContextBuilder {
public:
    CorvelAssistantContextBuilder() = delete;

    static constexpr qsizetype maximumCharacters = 24000;

    // A file's text as far as the section needs it: the first characters
    // (more than the limit when the text is longer) and its line feeds.
    struct FileText {
        QString head;                // the whole text when `complete`
        bool complete = true;
        qint64 lineFeeds = 0;        // of the whole text
        bool endsWithLineFeed = false;
        static FileText of(const QString& text);
    };
    struct Result {
        QString section;
        std::optional<QString> notice;
        bool operator==(const Result&) const = default;
    };

    static Result currentFileContext(const QUrl& projectURL, const std::optional<QUrl>& fileURL,
                                     const std::optional<QString>& text);
    static Result currentFileContext(const QUrl& projectURL, const std::optional<QUrl>& fileURL,
                                     const std::optional<FileText>& text);
    // Reads a regular file's UTF-8 text in pieces (any thread), keeping only
    // the head and counting the rest's line feeds; nothing when it is not a
    // regular file or not UTF-8.
    static std::optional<FileText> readFileText(const QString& path);
};
