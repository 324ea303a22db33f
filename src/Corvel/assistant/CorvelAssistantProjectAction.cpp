/*
 * Turns an assistant reply into a proposal for one project action, or into nothing. The fenced
 * block is cut out by CorvelAssistantText, parsed as JSON and matched against three known action
 * names. A check that fails ends the parse with no proposal, so callers never see a partly valid
 * one. The result pairs the action with the cleaned project URL it was proposed for.
 */
#include "CorvelAssistantProjectAction.h"

#include "CorvelAssistantFilePolicy.h"
#include "CorvelAssistantText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

std::optional<CorvelAssistantProjectActionProposal> CorvelAssistantProjectActionProposal::fromReply(
    const QString& reply, const std::optional<QUrl>& projectURL)
{
    // A reply that also carries an edit block is refused as a whole, so one reply cannot propose
    // both an edit and an action.
    if (!projectURL || reply.contains(QStringLiteral("```corvel-edit"))) {
        return std::nullopt;
    }
    const std::optional<QString> block = CorvelAssistantText::soleFenceBody(reply, QStringLiteral("```corvel-action"));
    if (!block) {
        return std::nullopt;
    }
    const QString body = block->trimmed();
    // The limit is tested before parsing and counts user-perceived characters, so 512 passes and
    // 513 does not.
    if (body.isEmpty() || CorvelAssistantText::exceeds(body, maximumBodyCharacters)) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().isEmpty()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue action = object.value(QStringLiteral("action"));
    if (!action.isString()) {
        return std::nullopt;
    }
    const QStringList keys = object.keys();
    // Comparing the whole key set rejects unknown extra keys as well as missing ones.
    const QSet<QString> keySet(keys.cbegin(), keys.cend());
    CorvelAssistantProjectAction result;
    if (action.toString() == u"run-project-task") {
        if (keySet != QSet<QString>{QStringLiteral("action"), QStringLiteral("task")}) {
            return std::nullopt;
        }
        const QJsonValue task = object.value(QStringLiteral("task"));
        const std::optional<CorvelProjectTask> parsed = task.isString() ? corvelProjectTaskFromRaw(task.toString()) : std::nullopt;
        // `package` is a valid task name elsewhere but may not be proposed by a reply.
        if (!parsed || *parsed == CorvelProjectTask::package) {
            return std::nullopt;
        }
        // Size 1 is enough here, because "action" is already known to be present; an added "task"
        // key would make it 2 and be refused.
        result = {CorvelAssistantProjectAction::Kind::projectTask, parsed};
    } else if (action.toString() == u"run-active-configuration" && keySet.size() == 1) {
        result = {CorvelAssistantProjectAction::Kind::runActiveConfiguration, std::nullopt};
    } else if (action.toString() == u"install-project-dependencies" && keySet.size() == 1) {
        result = {CorvelAssistantProjectAction::Kind::installProjectDependencies, std::nullopt};
    } else {
        return std::nullopt;
    }
    // The path is cleaned but its links are not resolved, so the URL keeps the location the
    // project was opened under.
    return CorvelAssistantProjectActionProposal{QUrl::fromLocalFile(CorvelAssistantFilePolicy::standardizedPath(*projectURL)),
                                                result};
}
