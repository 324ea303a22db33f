#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

#include "CorvelProjectLauncherModel.h"

class QWidget;

// The dialogs behind a new project's questions: Qt's own file dialog in
// save mode for the name and place, a question before files are replaced,
// and the alert when creating fails.
namespace CorvelNewProjectDialogs {

using Chooser = std::function<std::optional<QUrl>(const CorvelNewProjectPanel& panel)>;

// The prompts over `parent`'s window; `chooser` stands in for the file
// dialog when given (tests).
CorvelNewProjectPrompts prompts(QWidget* parent, Chooser chooser = {});

std::optional<QUrl> chooseFolder(QWidget* parent, const CorvelNewProjectPanel& panel);
// "Replace" or "Cancel" (the default, and Escape's answer).
bool confirmReplace(QWidget* parent, const QUrl& folder, const QStringList& names);
void showFailure(QWidget* parent, const CorvelError& error);

inline const QString kFailureText = QStringLiteral("Corvel could not create the project.");

}  // namespace CorvelNewProjectDialogs
