#pragma once

// Fixtures of the editor host tests: a real workspace model over a temporary
// project (the workspace tests' fixture), the native editor host shown
// offscreen with the native engine active, and a language service whose
// answers a test can hold back.
#include "CorvelTestTime.h"
#include "WorkspaceTestSupport.h"

#include "CorvelEditorLanguageService.h"
#include "CorvelLayoutAttributes.h"
#include "CorvelLineNumberRulerView.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeTextEditorCoordinator.h"

#include "KoNextSignal.h"
#include <QTest>

class FakeLanguageService final : public QObject, public CorvelEditorLanguageService {
    Q_OBJECT
public:
    QCoro::Task<tl::expected<QStringList, CorvelError>> requestCompletions(CorvelEditorLanguageRequest request) override
    {
        requests.append(request);
        if (holdAnswers) {
            co_await nextSignal(this, &FakeLanguageService::release);
        }
        const QStringList answer = words;
        ++answered;  // the editor handles the answer before control returns to the event loop
        if (failure) {
            co_return tl::unexpected(*failure);
        }
        co_return answer;
    }
    QCoro::Task<tl::expected<LanguageFeatureResult, CorvelError>> requestLanguageFeature(
        CorvelEditorLanguageRequest request) override
    {
        requests.append(request);
        if (holdAnswers) {
            co_await nextSignal(this, &FakeLanguageService::release);
        }
        LanguageFeatureResult result;
        result.ok = true;
        result.feature = request.feature;
        ++answered;
        if (failure) {
            co_return tl::unexpected(*failure);
        }
        co_return result;
    }
    void presentLanguageFeature(const CorvelEditorLanguageRequest& request,
                                const tl::expected<LanguageFeatureResult, CorvelError>& answer,
                                CorvelNativeTextEditorCoordinator&) override
    {
        presented.append(request);
        presentedAnswers.append(answer);
    }

    bool holdAnswers = false;
    QStringList words;
    QList<CorvelEditorLanguageRequest> requests;
    QList<CorvelEditorLanguageRequest> presented;
    QList<tl::expected<LanguageFeatureResult, CorvelError>> presentedAnswers;
    std::optional<CorvelError> failure;  // every answer fails with it
    int answered = 0;  // answers handed back to the editor

Q_SIGNALS:
    // Lets every held answer arrive.
    void release();
};

// A workspace model with the native editor host showing its selected file.
class EditorFixture {
public:
    EditorFixture()
    {
        CorvelEditorLanguageService::install(&language);
    }
    ~EditorFixture()
    {
        editor.reset();
        model.reset();
        CorvelEditorLanguageService::install(nullptr);
    }

    // Builds the model and the host (after the test wrote its files).
    void start()
    {
        model = workspace.makeModel();
        model->editorBridge().setActiveEngine(CorvelEditorEngine::native);
        editor = std::make_unique<CorvelNativeTextEditor>(model.get());
        editor->resize(900, 600);
        editor->show();
        editor->updateEditor();
    }

    CorvelNativeTextEditorCoordinator& coordinator() const { return *editor->coordinator(); }
    CorvelNativeCodeTextView& view() const { return *editor->textView(); }
    CorvelLineNumberRulerView& ruler() const { return *editor->ruler(); }
    QUrl url(const QString& relative) const { return CorvelDocumentDirtyTracker::standardized(workspace.url(relative)); }

    // Selects a file in the workspace and waits until the editor shows it.
    bool open(const QString& relative)
    {
        model->openFile(workspace.url(relative));
        return CorvelTest::waitFor([&] { return coordinator().loadedURL() == url(relative); }, 5000);
    }

    WorkspaceFixture workspace;
    FakeLanguageService language;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    std::unique_ptr<CorvelNativeTextEditor> editor;
};
