#pragma once

#include "CorvelError.h"

#include <tl/expected.hpp>

#include <functional>

// How the application starts once it is the instance (the hand-over to a
// running Corvel happened before the application object existed): what is
// prepared before any window, then the services that run from launch to
// quit. The parts other subsystems supply are hooks; an empty one is
// skipped. Main thread only.
namespace CorvelLaunchSequence {

struct Hooks {
    // Loads the web editor's mode table (from the launch copy of its files).
    std::function<tl::expected<void, CorvelError>()> loadEditorModes;
    // Starts the embedded interpreter (the application's own by default).
    std::function<void()> startInterpreter;
    // Telemetry and the tester service.
    std::function<void()> configureServices;
    // The tester welcome window, shown on the turn after the first frame.
    std::function<void()> showTesterWelcome;
    std::function<void()> loadPreferences;
    // The automatic update check of Corvel Helper.
    std::function<void()> startHelperUpdateCheck;

    Hooks();
};
Hooks& hooks();

// Before any window: the theme with its dark appearance, the production
// log ("App launched"), the toolchain's facts, then `prepareProcess()`.
void prepareLaunch();

// As one unit: the application folders, the bookmark archive, the last
// project's package folder and the project store bound to it, the web
// editor's mode table, the embedded interpreter, the sample file. Without
// the folders nothing after them runs (they need them); a mode table that
// fails to load is logged ("awakeFromNib " and the error) and the
// interpreter still starts. Answers whether the folders were made.
//
// No window before a web editor's reads the mode table: it loads on the
// turn after the first frame (as the welcome window does), once the launch
// copy of the web editor's files is there, so that neither its reading nor
// the copy's end lands in that frame.
//
// The interpreter and the sample file are not needed for the first frame:
// they are deferred steps, run in order on the turn of the event loop after
// the first window has painted and what the first screen holds them for has
// been drawn (CorvelLaunchHold: the web editor's first file); within
// kDeferredStepsLatestMilliseconds of the launch in any case; or at once
// when a request needs the interpreter.
bool prepareProcess();

inline constexpr int kDeferredStepsLatestMilliseconds = 3000;

// Runs `step` on the turn of the event loop after the first frame while
// the launch watches for it, once nothing holds the deferred steps (before
// them; with them at their latest time), else on the next turn.
void afterFirstFrame(std::function<void()> step);

// Runs the deferred launch steps now, those not run yet; later ones run as
// they are deferred. The first frame's turn calls it.
void runDeferredSteps();

// Once launched, in order: telemetry and the tester service, the tester
// welcome window, the preferences, the recent projects carried forward and
// the starter projects, the projects index, the helper update check, the
// software updater, and, deferred after the interpreter's start, the
// bundle's pip copied for the interpreter (nothing waits for it). The
// welcome window and the projects index's start run on the turn of the
// event loop after the first frame (before the deferred steps), or with
// them at their latest time; without a prepared launch, on the next turn.
void didFinishLaunching();

}  // namespace CorvelLaunchSequence
