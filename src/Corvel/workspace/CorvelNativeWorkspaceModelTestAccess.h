#pragma once

#include <QHash>
#include <QUrl>
#include <QUuid>

#include <optional>

#include "CorvelDocumentDirtyTracker.h"
#include "CorvelWorkspaceValueTypes.h"

class CorvelNativeWorkspaceModel;

// What tests read of a workspace model's plain (unpublished) state and the
// internal steps they call, which nothing outside the model reaches
// otherwise. Defined in the model's own files, as only they see its fields.
struct CorvelNativeWorkspaceModelTestAccess {
    using Model = CorvelNativeWorkspaceModel;

    static int editGeneration(const Model& model);
    static const QHash<QUrl, CorvelDocumentKind>& documentKinds(const Model& model);
    static const CorvelDocumentDirtyTracker& dirtyTracker(const Model& model);
    // Content-modification dates in nanoseconds since the epoch.
    static const QHash<QUrl, qint64>& knownModificationDates(const Model& model);
    static const QHash<QUrl, qint64>& knownDirectoryDates(const Model& model);
    static const QHash<QUrl, qint64>& externalChangeNoticeDates(const Model& model);
    static bool checkingExternalChanges(const Model& model);
    static const QUuid& editorActionStatusGeneration(const Model& model);
    static bool hasApplicationActivationObserver(const Model& model);

    // Records the file's kind (text, large text, image, binary) unless it
    // has one already.
    static void classifyDocument(Model& model, const QUrl& url);
    // Where the caret of the selected file is; none without a selection.
    static std::optional<CorvelNavigationLocation> currentNavigationLocation(const Model& model);
    // Writes the recent files and the navigation stacks to the window state.
    static void saveWorkspaceWindowState(Model& model);
};
