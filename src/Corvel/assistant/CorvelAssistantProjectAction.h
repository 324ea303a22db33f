#pragma once

#include <QString>
#include <QUrl>

#include <optional>

#include "CorvelProjectTask.h"

// One project action a classic-panel reply may propose, from a closed
// vocabulary; nothing here runs it.
struct CorvelAssistantProjectAction {
    enum class Kind { projectTask, runActiveConfiguration, installProjectDependencies };
    Kind kind = Kind::runActiveConfiguration;
    std::optional<CorvelProjectTask> task;  // with `projectTask` only
    bool operator==(const CorvelAssistantProjectAction&) const = default;
};

struct CorvelAssistantProjectActionProposal {
    QUrl projectURL;
    CorvelAssistantProjectAction action;

    static constexpr qsizetype maximumBodyCharacters = 512;
    // The reply's one "corvel-action" block, strictly validated.
    static std::optional<CorvelAssistantProjectActionProposal> fromReply(const QString& reply,
                                                                         const std::optional<QUrl>& projectURL);
    bool operator==(const CorvelAssistantProjectActionProposal&) const = default;
};
