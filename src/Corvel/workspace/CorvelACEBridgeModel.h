#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <tl/expected.hpp>

#include <optional>
#include <utility>

#include "CorvelEditorBridgeError.h"
#include "CorvelError.h"
#include "CorvelNativeEditorCoordinator.h"
#include "CorvelWebEditorCoordinator.h"

// The two editor engines a workspace window can edit with; the raw values
// are stored under "Corvel.EditorEngine".
enum class CorvelEditorEngine { ace, native };
QString corvelEditorEngineRawValue(CorvelEditorEngine engine);
std::optional<CorvelEditorEngine> corvelEditorEngineFromRawValue(const QString& raw);

// The one entry point to "the editor" of a workspace window: its text, its
// selection, its commands, reloading and revealing a file, whichever engine
// is on screen. Each engine's coordinator registers itself here (weakly);
// every operation dispatches on `activeEngine` to that engine's coordinator
// alone, never to the other one. One bridge per workspace model, main
// thread only.
class CorvelACEBridgeModel : public QObject {
    Q_OBJECT
public:
    using BridgeError = CorvelEditorBridgeError;
    template <typename T>
    using Result = tl::expected<T, CorvelError>;

    explicit CorvelACEBridgeModel(QObject* parent = nullptr);

    CorvelWebEditorCoordinator* coordinator() const { return m_coordinator.data(); }
    CorvelNativeEditorCoordinator* nativeCoordinator() const { return m_nativeCoordinator.data(); }
    // A coordinator registers itself when it is created.
    void setCoordinator(CorvelWebEditorCoordinator* coordinator) { m_coordinator = coordinator; }
    void setNativeCoordinator(CorvelNativeEditorCoordinator* coordinator) { m_nativeCoordinator = coordinator; }
    // A coordinator leaving clears the field only while it still names it,
    // so a newer coordinator that has registered meanwhile stays.
    void clearCoordinator(const CorvelWebEditorCoordinator* coordinator);
    void clearNativeCoordinator(const CorvelNativeEditorCoordinator* coordinator);

    CorvelEditorEngine activeEngine() const { return m_activeEngine; }
    void setActiveEngine(CorvelEditorEngine engine) { m_activeEngine = engine; }

    // The whole text of the active editor.
    QCoro::Task<Result<QString>> editorText();
    // Replaces the whole text of the active editor as one undoable edit.
    QCoro::Task<Result<void>> replaceEditorText(QString text);
    // The active editor's selection: location and length in UTF-16 units
    // (of the shown page for a paged large file).
    QCoro::Task<Result<std::pair<qint64, qint64>>> selectedRange();
    // Runs a named editing command. With the web engine the command runs in
    // a later turn of the main loop and its result and errors are ignored.
    void runEditorCommand(const QString& name);
    // After a rename, move or Save As of the shown file (native engine only).
    void documentDidMove(const QUrl& from, const QUrl& to);
    // Makes the active editor read its file from disk again.
    void reloadActiveDocument();
    // Shows a file at a 1-based line and column.
    void revealLocation(const QUrl& url, qint64 line, qint64 column);

    // The page script of a web command: the name with backslashes doubled,
    // then single quotes escaped, inside main.run_commandx('…').
    static QString commandScript(const QString& name);

private:
    QPointer<CorvelWebEditorCoordinator> m_coordinator;
    QPointer<CorvelNativeEditorCoordinator> m_nativeCoordinator;
    CorvelEditorEngine m_activeEngine = CorvelEditorEngine::ace;
};
