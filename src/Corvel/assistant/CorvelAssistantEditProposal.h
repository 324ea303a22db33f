#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

#include "CorvelError.h"

// The classic panel's request context: the project, the editor's file, its
// text and selection, and an overview of the project; all absent in `empty`.
struct CorvelAssistantContext {
    std::optional<QUrl> projectURL;
    std::optional<QUrl> currentFileURL;
    std::optional<QString> currentFileText;
    std::optional<QString> selectedText = std::nullopt;
    std::optional<QString> projectOverview = std::nullopt;

    static CorvelAssistantContext empty() { return {}; }
    bool operator==(const CorvelAssistantContext&) const = default;
};

// One whole-file replacement the assistant proposes; nothing is written
// until the user approves it.
struct CorvelAssistantEditProposal {
    QUrl projectURL;
    QUrl fileURL;
    QString originalContent;
    QString replacementContent;
    std::optional<QString> requestSummary;
    bool requiresScopeWarning = false;

    static constexpr qsizetype maximumReplacementCharacters = 64000;
    static constexpr int maximumFiles = 4;

    // The agent form: one to four "corvel-edit:<path>" blocks, all valid or
    // none taken.
    static QList<CorvelAssistantEditProposal> proposals(const QString& reply, const QUrl& projectURL,
                                                        const std::optional<QUrl>& currentFileURL,
                                                        const std::optional<QString>& currentFileText,
                                                        const QMap<QString, QString>& fileSnapshots);
    // The classic form: one "corvel-edit" block replacing the current file.
    static std::optional<CorvelAssistantEditProposal> fromClassicReply(const QString& reply,
                                                                       const CorvelAssistantContext& context,
                                                                       bool includedCompleteFile);
    bool operator==(const CorvelAssistantEditProposal&) const = default;
};

// Why an approved proposal cannot be applied.
class CorvelAssistantEditError {
public:
    enum class Kind { unsavedChanges, invalidTarget, differentProject, differentFile, staleContent, unchangedContent,
                      editorUnavailable };
    static inline const QString domain = QStringLiteral("CorvelAssistantEditError");

    CorvelAssistantEditError(Kind kind, QString fileName = {}) : m_kind(kind), m_fileName(std::move(fileName)) {}  // NOLINT
    Kind kind() const { return m_kind; }
    QString errorDescription() const;
    CorvelError toCorvelError() const
    {
        return CorvelError(domain, static_cast<qint64>(m_kind), errorDescription());
    }
    static bool matches(const CorvelError& error, Kind kind)
    {
        return error.domain() == domain && error.code() == static_cast<qint64>(kind);
    }

private:
    Kind m_kind;
    QString m_fileName;
};

// A proposal's change as one region of removed and added lines.
class CorvelAssistantDiff {
public:
    struct Summary {
        QString text;
        int removedLines = 0;
        int addedLines = 0;
        bool operator==(const Summary&) const = default;
    };
    static Summary summary(const CorvelAssistantEditProposal& proposal);
};

// The review sheet's texts for a list of proposals.
struct CorvelAssistantReviewTexts {
    QString title;
    QString message;
    bool warning = false;
    QString diffText;
    static CorvelAssistantReviewTexts make(const QList<CorvelAssistantEditProposal>& proposals);
};
