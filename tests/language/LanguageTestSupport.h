#pragma once

// Fixtures of the language tests: the toolchain's server stood in for by a
// script of answers, and the language service over it with Corvel Helper
// answered by a scripted socket peer.
#include "CorvelTestTime.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeEditorLanguageService.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceWindow.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <QTest>

#include <functional>
#include <memory>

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

// A project window on `root` (made into `window`) with `file` open; its
// text view, focused, once it shows `text`; none when that does not happen.
inline CorvelNativeCodeTextView* showProjectWindow(std::unique_ptr<CorvelWorkspaceWindow>& window, const QString& root,
                                                   const QUrl& file, const QString& text)
{
    window = std::make_unique<CorvelWorkspaceWindow>(QUrl::fromLocalFile(root));
    window->setExternalChangeCheckInterval(3600 * 1000);
    window->show();
    window->activateWindow();
    if (!CorvelTest::waitForWindowActive(window.get())) {
        return nullptr;
    }
    window->model().openFile(file);
    CorvelNativeCodeTextView* view = window->editor()->textView();
    if (!CorvelTest::waitFor([&] { return view->toPlainText() == text; }, 10000)) {
        return nullptr;
    }
    view->setFocus();
    return view;
}
