#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "CorvelEditorBridgeError.h"
#include "CorvelEditorBuffer.h"
#include "CorvelError.h"
#include "CorvelLargeFileDocument.h"

// What the workspace needs of the native code editor's coordinator (the
// object behind the text view). The native editor implements it and
// registers itself in the workspace's editor bridge when it is created; the
// bridge holds it weakly. Main thread only. Header-only (no moc), so the
// editor's own library can implement it without linking the workspace.
//
// As an editor buffer it hands out its whole text only when asked (text():
// the shown page for a paged large file): the workspace learns of an edit
// through editorContentDidChange with the coordinator itself.
class CorvelNativeEditorCoordinator : public QObject, public CorvelEditorBuffer {
public:
    using QObject::QObject;
    ~CorvelNativeEditorCoordinator() override = default;

    // Whether the text view exists (it is held weakly by the coordinator).
    virtual bool hasTextView() const = 0;
    // The text view's selected range: location and length in UTF-16 units.
    virtual std::pair<qint64, qint64> selectedRange() const = 0;
    // The paged large-file document when a large file is open.
    virtual std::shared_ptr<const CorvelLargeFileDocument> largeDocument() const = 0;
    // The file loaded in the text view.
    virtual std::optional<QUrl> loadedURL() const = 0;

    // Replaces the whole text as one undoable edit, puts an empty selection
    // at min(old selection start, new length) and centres it. Fails with
    // largeFileRequiresPagedEditing for a paged large file and with
    // editorUnavailable without a text view.
    virtual tl::expected<void, CorvelEditorBridgeError> insertText(const QString& text) = 0;
    // Runs a named editing command.
    virtual void performCommand(const QString& name) = 0;
    // Moves the remembered selection, scroll origin and folds of a file from
    // its old to its new (standardized) URL, after storing the current ones.
    virtual void transferDocumentState(const QUrl& from, const QUrl& to) = 0;
    // Stores the selection and scroll origin of the loaded file in the
    // workspace's view states.
    virtual void saveDocumentViewState() = 0;
    // Loads a file into the text view: without a line it restores the file's
    // stored view state, else puts the caret at the line and column.
    virtual void loadDocument(const QUrl& url, std::optional<qint64> line, qint64 column) = 0;
    // Moves the caret to a 1-based line and column, loading the file (or the
    // large-file page holding the line) first when needed.
    virtual void revealLocation(const QUrl& url, qint64 line, qint64 column) = 0;
    // Writes the text view's text over the shown page into `target` (the
    // open file or a Save As destination) and reloads the page for the open file.
    virtual tl::expected<void, CorvelError> saveLargeFilePage(const QUrl& target) = 0;

    using PageMaker = std::function<CorvelLargeFileDocument::Result<CorvelLargeFileDocument::Page>(
        const CorvelLargeFileDocument& document)>;
    // Shows the page `makePage` makes from the open large-file document,
    // saving the workspace's dirty buffer first; a failure goes to the
    // workspace's error message. Nothing without a large-file document.
    virtual QCoro::Task<> loadLargeFilePage(PageMaker makePage) = 0;

    // Answers of older completion and language-feature requests are dropped.
    int completionGeneration() const { return m_completionGeneration; }
    void setCompletionGeneration(int generation) { m_completionGeneration = generation; }
    int languageFeatureGeneration() const { return m_languageFeatureGeneration; }
    void setLanguageFeatureGeneration(int generation) { m_languageFeatureGeneration = generation; }

private:
    int m_completionGeneration = 0;
    int m_languageFeatureGeneration = 0;
};
