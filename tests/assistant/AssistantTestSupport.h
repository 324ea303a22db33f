/*
 * Replaces the assistant model's provider factory with one whose providers all answer from a
 * single shared script, which the test fills before a request and reads afterwards. The
 * replacement has to be in place before the model asks for a provider, and the old factory returns
 * when the ScriptedProviders object is destroyed. Replies advance on timers, so they progress only
 * while an event loop runs, as it does in waitIdle.
 */
#pragma once

// A scripted chat provider for the assistant model's tests: the listing it
// answers, and per request the pieces it streams (or the failure it ends
// with), optionally held until the test releases it. It records every
// conversation it was sent.
#include "CorvelAssistantProviding.h"
#include "CorvelNativeAssistantModel.h"
#include "CorvelUserDefaults.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>

struct ScriptedReply {
    QStringList pieces;
    std::optional<CorvelAssistantFailure> failure;  // after the pieces
    bool hold = false;                              // wait for `release` after the pieces
};

class ScriptedProvider final : public CorvelAssistantProviding {
public:
    // Shared by the test and the providers made for it. `released` is not reset here: once set, it
    // lets later held replies through too. `cancelled` counts the replies that noticed their
    // cancellation.
    struct Script {
        CorvelAssistantResult<QStringList> models = QStringList{QStringLiteral("llama3")};
        std::deque<ScriptedReply> replies;
        QList<QList<CorvelAssistantMessage>> sent;
        bool released = false;
        int cancelled = 0;
        bool holdListing = false;
    };

    ScriptedProvider(CorvelAssistantProviderID id, std::shared_ptr<Script> script)
        : CorvelAssistantProviding(id), m_script(std::move(script))
    {
    }

    QCoro::Task<CorvelAssistantResult<QStringList>> availableModels(CorvelAssistantCancellation) override
    {
        // Kept in the coroutine's frame because the provider may be destroyed while this is
        // suspended; reading `m_script` afterwards would go through a dangling `this`.
        const auto script = m_script;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(std::chrono::milliseconds(1));
        co_await timer;
        while (script->holdListing) {
            timer.start(std::chrono::milliseconds(5));
            co_await timer;
        }
        co_return script->models;
    }

    QCoro::Task<CorvelAssistantResult<void>> streamReply(QList<CorvelAssistantMessage> messages, QString,
                                                          CorvelAssistantTokenHandler onToken,
                                                          CorvelAssistantCancellation cancellation) override
    {
        const auto script = m_script;
        script->sent.append(messages);
        // With no replies left, this default one has no pieces, failure or hold, so the request
        // succeeds without text and without suspending.
        ScriptedReply reply;
        if (!script->replies.empty()) {
            reply = script->replies.front();
            script->replies.pop_front();
        }
        QTimer timer;
        timer.setSingleShot(true);
        for (const QString& piece : std::as_const(reply.pieces)) {
            timer.start(std::chrono::milliseconds(1));
            co_await timer;
            // Checked after the wait and before the piece is handed over, so a cancelled request
            // delivers nothing more.
            if (cancellation.isCancelled()) {
                ++script->cancelled;
                co_return corvelAssistantFailed(CorvelAssistantFailure::cancelled());
            }
            onToken(piece);
        }
        while (reply.hold && !script->released) {
            timer.start(std::chrono::milliseconds(5));
            co_await timer;
            if (cancellation.isCancelled()) {
                ++script->cancelled;
                co_return corvelAssistantFailed(CorvelAssistantFailure::cancelled());
            }
        }
        if (reply.failure) {
            co_return corvelAssistantFailed(*reply.failure);
        }
        co_return CorvelAssistantResult<void>{};
    }

private:
    std::shared_ptr<Script> m_script;
};

// Points the assistant model's provider factory at a script for a test.
struct ScriptedProviders {
    ScriptedProviders() : saved(CorvelNativeAssistantModel::providerFactory())
    {
        // Captures a copy of the shared pointer and not `this`, so providers and running replies
        // can keep the script beyond this object.
        CorvelNativeAssistantModel::providerFactory() = [script = script](CorvelAssistantProviderID id,
                                                                          const CorvelAssistantCredentialStore&) {
            return std::make_shared<ScriptedProvider>(id, script);
        };
    }
    ~ScriptedProviders() { CorvelNativeAssistantModel::providerFactory() = saved; }
    ScriptedProviders(const ScriptedProviders&) = delete;
    ScriptedProviders& operator=(const ScriptedProviders&) = delete;

    std::shared_ptr<ScriptedProvider::Script> script = std::make_shared<ScriptedProvider::Script>();
    CorvelNativeAssistantModel::ProviderFactory saved;
};

// Starts an agent request for `prompt`.
inline void sendInAgentMode(CorvelNativeAssistantModel& model, CorvelNativeWorkspaceModel& workspace, const QString& prompt)
{
    model.setMode(CorvelAssistantMode::agent);
    model.setPrompt(prompt);
    model.send(workspace);
}

// Until the model is idle: no request, listing or apply running.
inline void waitIdle(CorvelNativeAssistantModel& model)
{
    // On a timeout the macro returns from this helper only: the test is marked as failed, but the
    // caller continues with its next line.
    QTRY_VERIFY_WITH_TIMEOUT(!model.isGenerating() && !model.isLoading() && !model.isApplyingEdits(), 10000);
}

