#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "CorvelConfiguredExecution.h"
#include "CorvelHelperRunRecords.h"
#include "CorvelTerminalState.h"

// The exchange between the application and the Python Console's own small
// program: the markers it prints, the texts the application types and the
// filter that takes the protocol's text out of what the console shows.
namespace CorvelConsoleProtocol {

inline const QString shellReadyMarker = QStringLiteral("__CORVEL_SHELL_READY__");
inline const QString bracketedPasteEnable = QStringLiteral("\x1b[?2004h");
inline const QString consoleReadyMarker = QStringLiteral("__CORVEL_CONSOLE_READY__");
inline const QString variablesBeginMarker = QStringLiteral("__CORVEL_VARIABLES_BEGIN__");
inline const QString variablesEndMarker = QStringLiteral("__CORVEL_VARIABLES_END__");
inline const QString executionBeginMarker = QStringLiteral("__CORVEL_EXECUTION_BEGIN__");
inline const QString executionEndMarker = QStringLiteral("__CORVEL_EXECUTION_END__");

// A variables block that waits for its end marker is shown as plain text
// once the held text passes this many characters.
inline constexpr qsizetype parserTailLimit = 1 << 20;

// The program's source and the one-line call that runs it.
QString bootstrapProgram();
QString consoleBootstrapCommand();
// ESC [200~, the text, ESC [201~ and a carriage return.
QByteArray bracketedPasteInput(const QString& text);

// A text for a message line, its control characters written as \xNN.
QString printable(const QString& text);

// The launch line, or the one line to show instead when a name or value
// cannot be typed safely.
struct LaunchLine {
    std::optional<QString> line;
    std::optional<QString> refusal;
};
// The reply's launch variables and the execution's (the execution's win on
// a clash), sorted by name; the reply's interpreter with -i and the
// bootstrap call.
LaunchLine launchLine(const CorvelHelperRecords::ProjectEnvironment& environment,
                      const QMap<QString, QString>& executionVariables);

// The typed calls, each ending with a carriage return.
QByteArray refreshCall();
QByteArray setVariableCall(const QString& name, const QString& expression);
QJsonObject runPayload(const CorvelConfiguredExecution& execution, const QString& projectPath);
QByteArray runCall(const QJsonObject& payload);

// What one chunk did besides the text it gives back.
struct FilterEffects {
    bool bumped = false;  // a shown field changed
};

// Takes one console output chunk into the state; returns the text to show.
// `decodeBlock` gets the text between each pair of block markers, in order.
QString consumeConsoleOutput(CorvelTerminalModeState& state, const QString& chunk,
                             const std::function<void(const QString& json)>& decodeBlock, FilterEffects& effects);

// A decoded (or undecodable) variables block applied to the console state.
void applyVariablesBlock(CorvelTerminalModeState& state, const QString& json);
// The status of a list of variables, with the loaded file's name.
QString variablesStatus(qsizetype count, const std::optional<QUrl>& loadedFileURL);

}  // namespace CorvelConsoleProtocol
