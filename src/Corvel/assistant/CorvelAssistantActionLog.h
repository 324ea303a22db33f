#pragma once

#include <QString>
#include <QUrl>

#include <optional>

struct CorvelAssistantEditProposal;

// One line per applied assistant edit in "RuvuziRedo/AssistantActions.jsonl"
// of the data folder: which file, when, and the character counts, never the
// contents. The file is private to the user (0600) and only ever appended.
class CorvelAssistantActionLog {
public:
    CorvelAssistantActionLog() = delete;

    static inline const QString fileName = QStringLiteral("AssistantActions.jsonl");
    // Never fails the caller: a failure is written to the log.
    static void recordApprovedEdit(const CorvelAssistantEditProposal& proposal);
    // The one line written for a proposal (without its line feed).
    static QByteArray entryLine(const CorvelAssistantEditProposal& proposal, const QDateTime& now);
    static std::optional<QString> logFilePath();
};
