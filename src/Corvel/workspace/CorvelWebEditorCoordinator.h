#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <optional>
#include <utility>

#include "CorvelError.h"

// What the workspace needs of the web editor's coordinator (the object that
// drives the editor page in its web view). The web editor implements it and
// registers itself in the workspace's editor bridge when it is created; the
// bridge holds it weakly. Main thread only. Header-only (no moc), so the
// editor's own library can implement it without linking the workspace.
class CorvelWebEditorCoordinator : public QObject {
public:
    using QObject::QObject;
    ~CorvelWebEditorCoordinator() override = default;

    // The page's whole text ("main.get_content()", Base64 of UTF-8 in
    // "content"); an answer of another shape fails with the bridge's
    // editorUnavailable, script errors pass through.
    virtual QCoro::Task<tl::expected<QString, CorvelError>> fetchContent() = 0;
    // The page's selection ("main.get_selection_range()") as location and
    // length in UTF-16 units.
    virtual QCoro::Task<tl::expected<std::pair<qint64, qint64>, CorvelError>> fetchSelectionRange() = 0;
    // Replaces the page's whole content as one undoable edit.
    virtual QCoro::Task<tl::expected<void, CorvelError>> replaceContentUndoable(QString text) = 0;
    // Evaluates a script in the page; nothing when the web view is gone.
    virtual QCoro::Task<tl::expected<QVariant, CorvelError>> runJavaScript(QString script) = 0;

    // Records `url` as the requested document with a pending reveal and
    // loads it when the page is ready.
    virtual void requestDocument(const QUrl& url, qint64 line, qint64 column) = 0;
    // Loads the requested document when the page is ready and it differs
    // from the loaded one.
    virtual void loadRequestedDocumentIfReady() = 0;

    // Increased whenever the page's content is to be treated as changed.
    int contentChangeGeneration() const { return m_contentChangeGeneration; }
    void setContentChangeGeneration(int generation) { m_contentChangeGeneration = generation; }
    // The file whose text the page holds.
    const std::optional<QUrl>& loadedURL() const { return m_loadedURL; }
    void setLoadedURL(const std::optional<QUrl>& url) { m_loadedURL = url; }

private:
    int m_contentChangeGeneration = 0;
    std::optional<QUrl> m_loadedURL;
};
