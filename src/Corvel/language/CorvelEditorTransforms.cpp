#include "CorvelEditorTransforms.h"

#include "CorvelDocumentDirtyTracker.h"
#include "CorvelFileURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectStore.h"
#include "CorvelProjectToolExecutor.h"

#include <QPointer>

namespace CorvelEditorTransforms {
namespace {

using Model = CorvelNativeWorkspaceModel;
using Executor = CorvelProjectToolExecutor;

// One run: what it is called and the file it was started on.
struct Run {
    QString operation;     // "Reformat Code", "Extract Method", …
    QString editedWording;  // what "Buffer changed during …" names
    QUrl fileURL;
    QUrl standardizedURL;
};

// Ends a run with its last status; the next transform may start.
void finish(Model& model, const QString& status)
{
    model.updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorTransformRunning = false; });
    model.setEditorActionStatus(status);
}

void fail(Model& model, const Run& run, const CorvelError& error)
{
    finish(model, run.operation + QStringLiteral(" failed: ") + error.localizedDescription());
}

// The guards of a start: a Python file is selected and no transform runs.
// Marks the run as started and gives it, or none when it may not start.
std::optional<Run> begin(Model& model, const QString& operation, const QString& editedWording)
{
    if (!model.selectedFileIsPython()) {
        model.setEditorActionStatus(operation + QStringLiteral(" is available for Python files."));
        return std::nullopt;
    }
    if (model.editor().editorTransformRunning) {
        return std::nullopt;
    }
    model.updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorTransformRunning = true; });
    model.setEditorActionStatus(operation + QStringLiteral("…"));
    const QUrl fileURL = *model.selectedFileURL();
    return Run{operation, editedWording, fileURL, CorvelDocumentDirtyTracker::standardized(fileURL)};
}

// The editor's whole text; none when it cannot be read (the run has then
// ended) or the window has closed.
QCoro::Task<std::optional<QString>> readText(QPointer<Model> model, Run run)
{
    const auto text = co_await model->editorBridge().editorText();
    if (!model) {
        co_return std::nullopt;
    }
    if (!text) {
        fail(*model, run, text.error());
        co_return std::nullopt;
    }
    const std::optional<QString> read = *text;
    co_return read;
}

// After the tool ran: whether its text may replace the editor's, which the
// guards that protect what the user did meanwhile decide. Otherwise the run
// has ended (or the window has closed).
QCoro::Task<bool> stillApplies(QPointer<Model> model, Run run, QString startingText,
                               Executor::Result<Executor::TransformResult> result)
{
    if (!model) {
        co_return false;
    }
    if (!result) {
        fail(*model, run, result.error());
        co_return false;
    }
    const std::optional<QUrl> selected = model->selectedFileURL();
    if (!selected || CorvelDocumentDirtyTracker::standardized(*selected) != run.standardizedURL) {
        finish(*model, run.operation + QStringLiteral(" cancelled because the active file changed."));
        co_return false;
    }
    const std::optional<QString> current = co_await readText(model, run);
    if (!current) {
        co_return false;
    }
    // The whole text is compared, not an edit counter: typing and undoing
    // back to the same text is no change.
    if (*current != startingText) {
        finish(*model, QStringLiteral("Buffer changed during ") + run.editedWording + QStringLiteral(" — run again."));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> replaceText(QPointer<Model> model, Run run, QString text, QString engine)
{
    const auto replaced = co_await model->editorBridge().replaceEditorText(text);
    if (!model) {
        co_return;
    }
    if (!replaced) {
        fail(*model, run, replaced.error());
        co_return;
    }
    finish(*model, run.operation + QStringLiteral(" completed with ") + engine + QStringLiteral("."));
}

QCoro::Task<> ruffTask(QPointer<Model> model, Run run, bool optimizeImports)
{
    const std::optional<QString> starting = co_await readText(model, run);
    if (!starting) {
        co_return;
    }
    const auto result = co_await Executor::ruffTransform(*starting, run.fileURL, model->projectURL(), optimizeImports,
                                                         model->projectStore().selectedCustomInterpreterPath());
    const bool applies = co_await stillApplies(model, run, *starting, result);
    if (!applies) {
        co_return;
    }
    if (result->text == *starting) {
        // Nothing to write, so nothing to undo.
        finish(*model, CorvelFileURL::lastPathComponent(run.fileURL) +
                           QStringLiteral(" already matches Ruff formatting."));
        co_return;
    }
    co_await replaceText(model, run, result->text, result->engine);
}

QCoro::Task<> extractTask(QPointer<Model> model, Run run, bool method, QString name)
{
    const std::optional<QString> starting = co_await readText(model, run);
    if (!starting) {
        co_return;
    }
    const auto selection = co_await model->editorBridge().selectedRange();
    if (!model) {
        co_return;
    }
    if (!selection) {
        fail(*model, run, selection.error());
        co_return;
    }
    if (selection->second < 1) {
        finish(*model, QStringLiteral("Select an expression or statements before extracting."));
        co_return;
    }
    const auto result =
        co_await Executor::extractRefactoring(*starting, *selection, run.fileURL, model->projectURL(), method, name);
    const bool applies = co_await stillApplies(model, run, *starting, result);
    if (!applies) {
        co_return;
    }
    co_await replaceText(model, run, result->text, result->engine);
}

}  // namespace

void runRuffTransform(CorvelNativeWorkspaceModel& model, bool optimizeImports)
{
    const std::optional<Run> run =
        optimizeImports ? begin(model, QStringLiteral("Optimize Imports"), QStringLiteral("import optimization"))
                        : begin(model, QStringLiteral("Reformat Code"), QStringLiteral("format"));
    if (run) {
        ruffTask(QPointer<Model>(&model), *run, optimizeImports);
    }
}

void runExtractRefactoring(CorvelNativeWorkspaceModel& model, bool method, const QString& name)
{
    const QString operation = method ? QStringLiteral("Extract Method") : QStringLiteral("Extract Variable");
    if (const std::optional<Run> run = begin(model, operation, operation.toLower())) {
        extractTask(QPointer<Model>(&model), *run, method, name);
    }
}

}  // namespace CorvelEditorTransforms
