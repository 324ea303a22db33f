// Back and Forward over the navigation history, Next and Previous Problem,
// and the editor actions' short-lived status text.
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceModel_p.h"

#include "CorvelProjectTreeBuilder.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

// ---- Back and Forward ------------------------------------------------------

void CorvelNativeWorkspaceModel::Private::pushNavigationLocation(QList<CorvelNavigationLocation>& stack,
                                                        const CorvelNavigationLocation& location)
{
    stack.append(location);
    if (stack.size() > maximumBackLocations) {
        stack.remove(0, stack.size() - maximumBackLocations);
    }
}

void CorvelNativeWorkspaceModel::navigateBack()
{
    d->navigate(d->m_navigationBackStack, d->m_navigationForwardStack);
}

void CorvelNativeWorkspaceModel::navigateForward()
{
    d->navigate(d->m_navigationForwardStack, d->m_navigationBackStack);
}

void CorvelNativeWorkspaceModel::Private::navigate(QList<CorvelNavigationLocation>& from, QList<CorvelNavigationLocation>& to)
{
    if (from.isEmpty()) {
        return;
    }
    const CorvelNavigationLocation target = from.takeLast();
    if (const auto current = currentNavigationLocation()) {
        pushNavigationLocation(to, *current);
    }
    scheduleWorkspaceWindowStateSave();
    // The stacks are not a slice of their own; the menus' Back and Forward
    // follow the documents slice, which a target that is gone leaves alone.
    Q_EMIT q.documentsChanged();
    q.openNavigationLocation(target);
}

void CorvelNativeWorkspaceModel::openNavigationLocation(const CorvelNavigationLocation& location)
{
    const QUrl url = CorvelDocumentDirtyTracker::standardized(
        QUrl::fromLocalFile(d->m_projectURL.toLocalFile() + u'/' + location.relativePath));
    if (!QFileInfo::exists(url.toLocalFile())) {
        return;
    }
    const int generation = d->beginFileSelection();
    d->requestOpen(Private::OpenRequest{url, generation, std::max<qint64>(location.line, 1), std::max<qint64>(location.column, 1),
                            false, {}});
}

// ---- Next and Previous Problem ---------------------------------------------

void CorvelNativeWorkspaceModel::goToDiagnostic(bool forward)
{
    if (d->m_diagnostics.diagnostics.isEmpty()) {
        setErrorMessage(noDiagnosticsMessage);
        return;
    }
    const QCollator collator = CorvelProjectTreeBuilder::fileBrowserCollator();
    // A place as (path, line, column), compared in the file browser's order.
    struct Place {
        QString path;
        qint64 line;
        qint64 column;
    };
    const auto compare = [&collator](const Place& a, const Place& b) -> int {
        if (const int byPath = collator.compare(a.path, b.path); byPath != 0) {
            return byPath;
        }
        if (a.line != b.line) {
            return a.line < b.line ? -1 : 1;
        }
        return a.column == b.column ? 0 : (a.column < b.column ? -1 : 1);
    };
    const auto placeOf = [](const CorvelProjectDiagnostic& diagnostic) {
        return Place{diagnostic.filePath, diagnostic.line, diagnostic.column};
    };
    QList<CorvelProjectDiagnostic> sorted = d->m_diagnostics.diagnostics;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const CorvelProjectDiagnostic& a, const CorvelProjectDiagnostic& b) {
        return compare(placeOf(a), placeOf(b)) < 0;
    });

    const Place caret{d->m_documents.selectedFileURL
                          ? CorvelDocumentDirtyTracker::standardized(*d->m_documents.selectedFileURL).toLocalFile()
                          : QString(),
                      std::max<qint64>(d->m_editor.editorStatus.line, 1), std::max<qint64>(d->m_editor.editorStatus.column, 1)};
    // A diagnostic exactly at the caret is skipped both ways, so repeated
    // steps move on.
    const CorvelProjectDiagnostic* chosen = nullptr;
    if (forward) {
        const auto after = std::find_if(sorted.cbegin(), sorted.cend(), [&](const CorvelProjectDiagnostic& diagnostic) {
            return compare(placeOf(diagnostic), caret) > 0;
        });
        chosen = after != sorted.cend() ? &*after : &sorted.first();
    } else {
        const auto before = std::find_if(sorted.crbegin(), sorted.crend(), [&](const CorvelProjectDiagnostic& diagnostic) {
            return compare(placeOf(diagnostic), caret) < 0;
        });
        chosen = before != sorted.crend() ? &*before : &sorted.last();
    }
    // At the problem's column too: a second problem of the same line is the
    // next step, not the caret's place again.
    const int generation = d->beginFileSelection();
    d->requestOpen(Private::OpenRequest{QUrl::fromLocalFile(chosen->filePath), generation, std::max<qint64>(chosen->line, 1),
                            std::max<qint64>(chosen->column, 1), true, {}});
}

// ---- The editor actions' status text ----------------------------------------

void CorvelNativeWorkspaceModel::setEditorActionStatus(const QString& text)
{
    const QUuid generation = QUuid::createUuid();
    d->m_editorActionStatusGeneration = generation;
    updateEditor([&](CorvelWorkspaceEditorState& editor) { editor.editorActionStatus = text; });
    // The timer belongs to the model, so a window that closed meanwhile
    // never hears it; a precise one, as a coarse timer fires up to 5% early.
    QTimer::singleShot(editorActionStatusMilliseconds, Qt::PreciseTimer, this, [this, generation] {
        if (d->m_editorActionStatusGeneration == generation) {
            updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorActionStatus.reset(); });
        }
    });
}
