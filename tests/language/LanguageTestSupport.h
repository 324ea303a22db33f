#pragma once

// Fixtures of the language tests: the toolchain's server stood in for by a
// script of answers, and the language service over it with Corvel Helper
// answered by a scripted socket peer.
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelNativeEditorLanguageService.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <functional>

using LanguageAnswer = CorvelNativeEditorLanguageService::Answer;
using LanguageResult = CorvelExternalHelperClient::LanguageFeatureResult;

// The toolchain's server as a queue of answers: each question takes the
// next one; with none left it fails as a missing request script does.
class ScriptedToolchain {
public:
    bool available = true;
    QList<LanguageAnswer> answers;
    QList<CorvelEditorLanguageRequest> asked;
    // Runs before each answer is handed back (the request script writes a rename's files).
    std::function<void(const CorvelEditorLanguageRequest&)> onAsk;

    CorvelNativeEditorLanguageService::Toolchain toolchain()
    {
        return {[this] { return available; },
                [this](CorvelEditorLanguageRequest request) { return answer(std::move(request)); }};
    }

    static LanguageAnswer unavailable()
    {
        return tl::unexpected(CorvelBundledLanguageServerError::unavailable().toCorvelError());
    }

private:
    QCoro::Task<LanguageAnswer> answer(CorvelEditorLanguageRequest request)
    {
        asked.append(request);
        if (onAsk) {
            onAsk(request);
        }
        co_return answers.isEmpty() ? unavailable() : answers.takeFirst();
    }
};

inline LanguageResult parsedResult(const QByteArray& json)
{
    return LanguageResult::fromJson(QJsonDocument::fromJson(json).object()).value();
}

// A file's text as UTF-8; empty when it cannot be read.
inline QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The words a completion list shows, in its order.
inline QStringList listed(const QCompleter& completer)
{
    QStringList words;
    for (int row = 0; row < completer.model()->rowCount(); ++row) {
        words.append(completer.model()->index(row, 0).data().toString());
    }
    return words;
}
