/*
 * Builds the Navigate menu's items and dividers, pairing each command with a rule and a trigger.
 * Palette items write a mode into the focused workspace's document state, history and problem
 * items call an entry of the shared operations table, and the definition and reference items send
 * a named editor command. The table is read when a rule or trigger runs, not when the list is
 * built, so an entry set later still counts. Triggers call table entries without testing them,
 * relying on the rule that item runs first.
 */
#include "CorvelApplicationCommands.h"
#include "CorvelMenuItemParts.h"
#include "CorvelMenuOperations.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNavigateToHelpCommands.h"

namespace CorvelNavigateToHelpCommands {
namespace {

using namespace CorvelMenuItemParts;

const QString kNotPythonMessage = QStringLiteral("Select a Python file and place the cursor on a symbol first.");

// The palette items: the window shows the palette in `mode`.
Trigger openPalette(CorvelNavigationPaletteMode mode)
{
    // Only the mode is written here and no operation is called, so the rule from withPalette has
    // to keep the item off while no palette is there to show it.
    return onFocused([mode](Model& model) {
        model.updateDocuments([mode](CorvelWorkspaceDocumentsState& documents) { documents.navigationPaletteMode = mode; });
    });
}

// An empty test passes through to focused: Go to File needs just the flag and a focused workspace,
// while Go to Symbol also needs a selected file.
Rule withPalette(std::function<bool(const Model&)> test)
{
    return whileAvailable([] { return CorvelMenuOperations::installed().navigationPalette; }, focused(std::move(test)));
}

// An item calling a navigation operation, enabled while it is installed
// and `test` holds.
CorvelCommandItem navigation(const QString& id, const QString& title, const QString& written, const QStringList& keys,
                             const QString& symbol, CorvelMenuOperations::Operation CorvelMenuOperations::*operation,
                             std::function<bool(const Model&)> test)
{
    // The pointer to member names the entry instead of copying its function. For Back it is
    // navigateBack: while that is empty the cast gives false and the back stack is not looked at.
    const Rule rule = whileAvailable(
        [operation] { return static_cast<bool>(CorvelMenuOperations::installed().*operation); }, focused(std::move(test)));
    // item tests this rule again before the trigger, so an empty entry is not called, which would
    // throw std::bad_function_call.
    return item(id, {CorvelMenus::navigate}, title, written, keys, symbol, rule, onFocused([operation](Model& model) {
                    (CorvelMenuOperations::installed().*operation)(model);
                }));
}

CorvelCommandItem problem(const QString& id, const QString& title, const QString& written, const QString& key,
                          const QString& symbol, bool forward)
{
    // Both directions share this rule: a single diagnostic enables Next and Previous alike.
    const Rule rule =
        whileAvailable([] { return static_cast<bool>(CorvelMenuOperations::installed().goToDiagnostic); },
                       focused([](const Model& model) { return !model.diagnostics().diagnostics.isEmpty(); }));
    return item(id, {CorvelMenus::navigate}, title, written, {key}, symbol, rule, onFocused([forward](Model& model) {
                    // F2 arrives here with `forward` true, Shift+F2 with false.
                    CorvelMenuOperations::installed().goToDiagnostic(model, forward);
                }));
}

}  // namespace

QList<CorvelCommandItem> navigateItems()
{
    const QStringList menu{CorvelMenus::navigate};
    // Shared by the two items that send editor commands; neither depends on the operations table.
    const Rule fileOpen = focused(hasSelectedFile);
    return {
        item(QStringLiteral("navigate.goToFile"), menu, QStringLiteral("Go to File…"), QStringLiteral("⌘⇧O"),
             {QStringLiteral("Ctrl+Shift+O")}, QStringLiteral("doc.text.magnifyingglass"), withPalette({}),
             openPalette(CorvelNavigationPaletteMode::file)),
        item(QStringLiteral("navigate.goToSymbol"), menu, QStringLiteral("Go to Symbol…"), QStringLiteral("⌥⌘O"),
             {QStringLiteral("Ctrl+Alt+O")}, QStringLiteral("number.square"), withPalette(hasSelectedFile),
             openPalette(CorvelNavigationPaletteMode::symbol)),
        item(QStringLiteral("navigate.recentFiles"), menu, QStringLiteral("Recent Files…"), QStringLiteral("⌘E"),
             {QStringLiteral("Ctrl+E")}, QStringLiteral("clock"),
             withPalette([](const Model& model) { return !model.documents().recentFiles.isEmpty(); }),
             openPalette(CorvelNavigationPaletteMode::recent)),
        divider(menu),
        // The desktop's Back and Forward: Ctrl+Alt+Left and Right switch workspaces on GNOME.
        navigation(QStringLiteral("navigate.back"), QStringLiteral("Back"), QStringLiteral("⌃⌘←"),
                   {QStringLiteral("Alt+Left")}, QStringLiteral("chevron.backward"),
                   &CorvelMenuOperations::navigateBack,
                   [](const Model& model) { return !model.navigationBackStack().isEmpty(); }),
        navigation(QStringLiteral("navigate.forward"), QStringLiteral("Forward"), QStringLiteral("⌃⌘→"),
                   {QStringLiteral("Alt+Right")}, QStringLiteral("chevron.forward"),
                   &CorvelMenuOperations::navigateForward,
                   [](const Model& model) { return !model.navigationForwardStack().isEmpty(); }),
        divider(menu),
        item(QStringLiteral("navigate.goToDefinition"), menu, QStringLiteral("Go to Definition"), {}, {},
             QStringLiteral("arrow.right.to.line"), fileOpen,
             [](const Context& context) {
                 // Unlike Find References below, this sends its command whatever the language of
                 // the selected file.
                 CorvelApplicationCommands::sendEditorCommand(context, QStringLiteral("projectGoToDefinition"));
             }),
        // Any open file enables it; the language is checked when it runs.
        item(QStringLiteral("navigate.findReferences"), menu, QStringLiteral("Find References"), {}, {},
             QStringLiteral("link"), fileOpen,
             [](const Context& context) {
                 Model* model = context.focusedWorkspace();
                 if (!model)
                     return;
                 // With a non-Python file selected the item is enabled, yet choosing it sends no
                 // command and sets the message on the workspace instead.
                 if (model->selectedFileIsPython())
                     CorvelApplicationCommands::sendEditorCommand(context, QStringLiteral("projectFindReferences"));
                 else
                     model->setErrorMessage(kNotPythonMessage);
             }),
        divider(menu),
        problem(QStringLiteral("navigate.nextProblem"), QStringLiteral("Next Problem"), QStringLiteral("F2"),
                QStringLiteral("F2"), QStringLiteral("arrow.down.circle"), true),
        problem(QStringLiteral("navigate.previousProblem"), QStringLiteral("Previous Problem"), QStringLiteral("⇧F2"),
                QStringLiteral("Shift+F2"), QStringLiteral("arrow.up.circle"), false),
    };
}

}  // namespace CorvelNavigateToHelpCommands
