#pragma once

#include <QString>

class CorvelNativeWorkspaceModel;

// The four rewrites of the active Python file: Reformat Code and Optimize
// Imports (ruff), Extract Variable and Extract Method (rope). Each reads the
// editor's whole text, has the tool executor rewrite a private copy, and
// writes the result back as one whole-text replacement that one undo takes
// back. Nothing is written when another file became the active one or the
// text was edited while the tool ran. Progress and outcome go to the
// window's editor action status; at most one transform runs per window
// (`editorTransformRunning`). Main thread; a run holds its window's model
// weakly and ends without effect once the window has closed.
namespace CorvelEditorTransforms {

// Reformat Code (`optimizeImports` false) or Optimize Imports (true).
void runRuffTransform(CorvelNativeWorkspaceModel& model, bool optimizeImports);
// Extract Method (`method` true) or Extract Variable, giving the new
// function or variable `name`.
void runExtractRefactoring(CorvelNativeWorkspaceModel& model, bool method, const QString& name);

}  // namespace CorvelEditorTransforms
