#pragma once

// The start of `corvel` the window benchmarks make, without the embedded
// interpreter (they run nothing): the application's names, the toolchain's
// facts, the application folders, the theme, the launch's recent projects,
// the runner, the panel windows and the scene router projects open through.
#include "CorvelAppScenes.h"
#include "CorvelDetachedPanelManager.h"
#include "CorvelProjectLaunch.h"
#include "CorvelThemeManager.h"
#include "CorvelToolchainRuntimeFacts.h"
#include "CorvelWorkspaceRunner.h"

#include <QApplication>

namespace CorvelBench {

// Once, after the QApplication is made.
inline void launchAsCorvel()
{
    QApplication::setApplicationName(QStringLiteral("Corvel"));
    QApplication::setOrganizationDomain(QStringLiteral("corvel.app"));
    CorvelToolchainRuntimeFacts::install();
    CorvelProjectLaunch::prepare();
    CorvelThemeManager::shared();
    CorvelThemeManager::applyDarkAppearance();
    CorvelProjectLaunch::didFinishLaunching();
    CorvelWorkspaceRunner::install();
    CorvelDetachedPanelManager::install();
    CorvelAppScenes::installSceneActions();
}

}  // namespace CorvelBench
