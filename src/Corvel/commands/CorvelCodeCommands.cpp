/*
 * Builds the Code and Refactor menus as a plain list of items, which install() puts into the
 * shared command model. Most items hand a fixed command id to the editor. Reformat, import and
 * extract items call operations held by CorvelMenuOperations, and their rules and triggers look
 * the operation up when they run, so the list can be built before an operation is installed. The
 * transform items share the rule canRunEditorTransform, which keeps a second transform from
 * starting while one is running.
 */
#include "CorvelApplicationCommands.h"
#include "CorvelMenuItemParts.h"
#include "CorvelMenuOperations.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNavigateToHelpCommands.h"

#include <QPointer>

namespace CorvelNavigateToHelpCommands {
namespace {

using namespace CorvelMenuItemParts;

// An item handing `commandID` to the editor, enabled while a file is open.
CorvelCommandItem editorCommand(const QString& id, const QStringList& menu, const QString& title,
                                const QString& written, const QStringList& keys, const QString& symbol,
                                const QString& commandID)
{
    // The id is captured by value because the item is copied into the model and triggered long
    // after this call has returned.
    return item(id, menu, title, written, keys, symbol, focused(hasSelectedFile), [commandID](const Context& context) {
        CorvelApplicationCommands::sendEditorCommand(context, commandID);
    });
}

// A transform of the open Python file, enabled while `operation` is
// installed and a transform can run.
template <typename Operation>
Rule transformRule(Operation CorvelMenuOperations::*operation)
{
    // The member pointer says which operation to look for, and the lambda reads it from
    // installed() at each evaluation. Testing it here once instead would freeze the answer at the
    // moment the menus were built.
    return whileAvailable([operation] { return static_cast<bool>(CorvelMenuOperations::installed().*operation); },
                          focused(canRunEditorTransform));
}

// Both items run the same operation and differ in `optimizeImports`: false for Reformat Code, true
// for Optimize Imports. The flag is captured by value and reaches runRuffTransform unchanged.
CorvelCommandItem ruffItem(const QString& id, const QString& title, const QString& written, const QStringList& keys,
                           const QString& symbol, bool optimizeImports)
{
    return item(id, {CorvelMenus::code}, title, written, keys, symbol,
                transformRule(&CorvelMenuOperations::runRuffTransform), onFocused([optimizeImports](Model& model) {
                    // Relies on the rule above: CorvelMenuBar::run evaluates it again directly
                    // before the trigger, so the operation is looked up here without another test.
                    CorvelMenuOperations::installed().runRuffTransform(model, optimizeImports);
                }));
}

// `title` is the menu text with its ellipsis, while `prompt` is the same wording without it, used
// as the question and first button of the dialog. `method` picks the refactoring: false extracts a
// variable, true a method.
CorvelCommandItem extractItem(const QString& id, const QString& title, const QString& prompt, const QString& message,
                              const QString& defaultName, const QString& symbol, bool method)
{
    return item(id, {CorvelMenus::refactor}, title, {}, {}, symbol,
                transformRule(&CorvelMenuOperations::runExtractRefactoring),
                [=](const Context& context) {
                    // The prompt is modal: the window may close while it is open.
                    const QPointer<Model> model = context.focusedWorkspace();
                    // Blocks until the user answers. Cancelling, or leaving nothing but spaces and
                    // tabs, gives an empty optional, and the trigger then ends without touching
                    // the file.
                    const std::optional<QString> name =
                        CorvelApplicationCommands::promptForName(prompt, message, defaultName);
                    // Looked up after the prompt, since the enabling rule was evaluated before it
                    // opened. The test below covers all three things that can be absent by now:
                    // the name, the workspace and the operation.
                    const auto& extract = CorvelMenuOperations::installed().runExtractRefactoring;
                    if (name && model && extract)
                        extract(*model, method, *name);
                });
}

}  // namespace

// Shared by the reformat, import and extract rules, so all four items go grey together while one
// transform runs or when the selected file is not Python.
bool canRunEditorTransform(const CorvelNativeWorkspaceModel& model)
{
    return model.selectedFileIsPython() && !model.editor().editorTransformRunning;
}

// The position in this list matters: itemsIn sorts by group but keeps the order of addition within
// one, so items and dividers of the same group show as written here. Ids are looked up by name and
// must stay unique and stable.
QList<CorvelCommandItem> codeAndRefactorItems()
{
    // Paths of one title put an item directly in that menu; a second title would place it in a
    // submenu of that name.
    const QStringList code{CorvelMenus::code};
    const QStringList refactor{CorvelMenus::refactor};
    return {
        // Ctrl+Alt+L locks the screen on most desktops.
        ruffItem(QStringLiteral("code.reformatCode"), QStringLiteral("Reformat Code"), QStringLiteral("⌥⌘L"),
                 {QStringLiteral("Ctrl+Alt+L"), QStringLiteral("Ctrl+Alt+Shift+L")}, QStringLiteral("wand.and.stars"),
                 false),
        // Ctrl+Alt+O is Go to Symbol's.
        ruffItem(QStringLiteral("code.optimizeImports"), QStringLiteral("Optimize Imports"), QStringLiteral("⌃⌥O"),
                 {QStringLiteral("Ctrl+Alt+Shift+O")}, QStringLiteral("list.number"), true),
        divider(code),
        // Some input methods (Fcitx) switch on Ctrl+Space; the text view takes Ctrl+Shift+Space too.
        editorCommand(QStringLiteral("code.completeSymbol"), code, QStringLiteral("Complete Symbol"),
                      QStringLiteral("⌃Space"), {QStringLiteral("Ctrl+Space"), QStringLiteral("Ctrl+Shift+Space")},
                      QStringLiteral("sparkle"), QStringLiteral("startAutocomplete")),
        // Ctrl+Alt+D shows the desktop on Xfce.
        editorCommand(QStringLiteral("code.addSelectionForNextOccurrence"), code,
                      QStringLiteral("Add Selection for Next Occurrence"), QStringLiteral("⌃⌘D"),
                      {QStringLiteral("Alt+J")}, QStringLiteral("plus.rectangle.on.rectangle"),
                      QStringLiteral("selectNextOccurrence")),
        editorCommand(QStringLiteral("code.selectAllOccurrences"), code, QStringLiteral("Select All Occurrences"), {},
                      {}, QStringLiteral("rectangle.on.rectangle"), QStringLiteral("selectAllOccurrences")),
        divider(code),
        editorCommand(QStringLiteral("code.quickDocumentation"), code, QStringLiteral("Quick Documentation"), {}, {},
                      QStringLiteral("questionmark.circle"), QStringLiteral("projectQuickDocumentation")),
        divider(code),
        editorCommand(QStringLiteral("code.toggleFold"), code, QStringLiteral("Toggle Fold"), {}, {},
                      QStringLiteral("chevron.up.chevron.down"), QStringLiteral("toggleFold")),
        editorCommand(QStringLiteral("code.unfoldAll"), code, QStringLiteral("Unfold All"), {}, {},
                      QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("unfoldAll")),
        divider(code),
        editorCommand(QStringLiteral("code.toggleLineComment"), code, QStringLiteral("Toggle Line Comment"),
                      QStringLiteral("⌘/"), {QStringLiteral("Ctrl+/")}, QStringLiteral("text.bubble"),
                      QStringLiteral("togglecomment")),
        editorCommand(QStringLiteral("code.duplicateLineOrSelection"), code,
                      QStringLiteral("Duplicate Line or Selection"), QStringLiteral("⌘D"), {QStringLiteral("Ctrl+D")},
                      QStringLiteral("plus.square.on.square"), QStringLiteral("duplicateSelection")),
        editorCommand(QStringLiteral("code.moveLineUp"), code, QStringLiteral("Move Line Up"), {}, {},
                      QStringLiteral("arrow.up"), QStringLiteral("movelinesup")),
        editorCommand(QStringLiteral("code.moveLineDown"), code, QStringLiteral("Move Line Down"), {}, {},
                      QStringLiteral("arrow.down"), QStringLiteral("movelinesdown")),

        editorCommand(QStringLiteral("refactor.renameSymbol"), refactor, QStringLiteral("Rename Symbol…"), {}, {},
                      QStringLiteral("pencil"), QStringLiteral("projectRenameSymbol")),
        divider(refactor),
        extractItem(QStringLiteral("refactor.extractVariable"), QStringLiteral("Extract Variable…"),
                    QStringLiteral("Extract Variable"), QStringLiteral("Name for the selected expression."),
                    QStringLiteral("value"), QStringLiteral("arrow.up.right.square"), false),
        extractItem(QStringLiteral("refactor.extractMethod"), QStringLiteral("Extract Method…"),
                    QStringLiteral("Extract Method"), QStringLiteral("Name for the selected statements."),
                    QStringLiteral("extracted_method"), QStringLiteral("function"), true),
    };
}

}  // namespace CorvelNavigateToHelpCommands
