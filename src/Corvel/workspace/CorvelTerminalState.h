#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "CorvelExternalHelperClient.h"
#include "CorvelResultsSurface.h"
#include "CorvelWorkspaceValueTypes.h"

// The shell session state of one results surface (debug, terminal,
// console) that the views show, with the console's protocol fields.
struct CorvelTerminalModeState {
    // The helper session; none before a start has succeeded and after a stop.
    std::optional<CorvelExternalHelperClient::TerminalSession> session;
    // The text the views show (the shell's output, bounded).
    QString output;
    // A shell, program or start is active in the surface.
    bool isRunning = false;
    // Console output not yet shown: a held-back partial marker, or a
    // variables block waiting for its end.
    QString parserTail;
    // Hide what the shell echoes of a command the application typed.
    bool suppressesCommandEcho = false;
    bool shellReady = false;
    bool lineEditorReady = false;
    bool bootstrapReady = false;
    // The last decoded variables block.
    QList<CorvelConsoleVariable> variables;
    QString variablesStatus = QStringLiteral("Run a Python file in this console to inspect its globals.");
    // The file whose run filled the console's globals.
    std::optional<QUrl> loadedFileURL;
    // The file sent to run, not yet confirmed by a variables block.
    std::optional<QUrl> pendingFileURL;
    // A console file run is in progress (it may be waiting for input).
    bool executionRunning = false;

    // Empties the console fields; the status stays.
    void resetConsoleState()
    {
        parserTail.clear();
        suppressesCommandEcho = false;
        shellReady = false;
        lineEditorReady = false;
        bootstrapReady = false;
        variables.clear();
        loadedFileURL = std::nullopt;
        pendingFileURL = std::nullopt;
        executionRunning = false;
    }
    bool operator==(const CorvelTerminalModeState&) const = default;
};

struct CorvelWorkspaceTerminalState {
    // Increased on every change of any terminal state.
    int terminalRevision = 0;
    // One state per surface, made on first use.
    QHash<CorvelResultsSurface, CorvelTerminalModeState> terminalStates;

    // A surface's state; a new one when the surface has none yet.
    CorvelTerminalModeState state(CorvelResultsSurface surface) const { return terminalStates.value(surface); }
    bool operator==(const CorvelWorkspaceTerminalState&) const = default;
};
