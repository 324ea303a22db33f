// The editing commands that reach the native editor by name through the
// editor bridge.
#include "CorvelNativeTextEditorCoordinator.h"

#include "CorvelEditorLanguageService.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeWorkspaceModel.h"

// Routes a command name to the code that carries it out. The find bar's table is tried first, then
// the language, folding and completion commands, and last a table of the text view's own commands;
// a name found in none of them does nothing. Find commands leave through the host's callback as a
// tag, while the others act on the coordinator or the view directly. The helper at the end decides
// when a language feature's answer counts as having nothing to show.
void CorvelNativeTextEditorCoordinator::performCommand(const QString& name)
{
    if (!m_textView) {
        return;
    }
    // Commands of any text view.
    static const QHash<QString, int> findTags{{QStringLiteral("find"), findTagShow},
                                              {QStringLiteral("findnext"), findTagNext},
                                              {QStringLiteral("findprevious"), findTagPrevious},
                                              {QStringLiteral("replace"), findTagReplace}};
    // A find command ends here even when the host has set no callback. "findnext" is passed on as
    // 2 and "replace" as 12.
    if (const auto tag = findTags.constFind(name); tag != findTags.cend()) {
        if (findPanelAction) {
            findPanelAction(*tag);
        }
        return;
    }
    if (name == QLatin1String("projectGoToDefinition")) {
        performLanguageFeature(QStringLiteral("definition"), std::nullopt);
    } else if (name == QLatin1String("projectQuickDocumentation")) {
        performLanguageFeature(QStringLiteral("hover"), std::nullopt);
    } else if (name == QLatin1String("projectFindReferences")) {
        performLanguageFeature(QStringLiteral("references"), std::nullopt);
    } else if (name == QLatin1String("projectRenameSymbol")) {
        promptRenameSymbol();
    } else if (name == QLatin1String("toggleFold")) {
        if (m_workspace) {
            // The line is the one publishCaretStatus last stored in the workspace, counted from 1;
            // it is not read from the view.
            toggleFold(int(m_workspace->editor().editorStatus.line));
        }
    } else if (name == QLatin1String("unfoldAll")) {
        // The set is emptied before the other two steps, so that the stored state and the shown
        // text both end up without folds.
        m_foldedRegionKeys.clear();
        saveFoldState();
        applyFoldPresentation();
    } else if (name == QLatin1String("startAutocomplete")) {
        requestCompletionsIfAvailable();
    } else {
        // The code text view's own commands.
        using Command = void (*)(CorvelNativeCodeTextView&);
        // The lambdas capture nothing and so convert to plain function pointers. The table is
        // built once and serves every editor, as the view is handed over only at the call.
        static const QHash<QString, Command> viewCommands{
            {QStringLiteral("togglecomment"), [](CorvelNativeCodeTextView& v) { v.toggleComment(); }},
            {QStringLiteral("duplicateSelection"), [](CorvelNativeCodeTextView& v) { v.duplicateSelection(); }},
            {QStringLiteral("movelinesup"), [](CorvelNativeCodeTextView& v) { v.moveLines(false); }},
            {QStringLiteral("movelinesdown"), [](CorvelNativeCodeTextView& v) { v.moveLines(true); }},
            {QStringLiteral("joinlines"), [](CorvelNativeCodeTextView& v) { v.joinLines(); }},
            {QStringLiteral("togglecase"), [](CorvelNativeCodeTextView& v) { v.toggleCase(); }},
            {QStringLiteral("extendSelection"), [](CorvelNativeCodeTextView& v) { v.extendSelection(); }},
            {QStringLiteral("shrinkSelection"), [](CorvelNativeCodeTextView& v) { v.shrinkSelection(); }},
            {QStringLiteral("selectNextOccurrence"), [](CorvelNativeCodeTextView& v) { v.selectNextOccurrence(); }},
            {QStringLiteral("selectAllOccurrences"), [](CorvelNativeCodeTextView& v) { v.selectAllOccurrences(); }},
        };
        // The lookup is case-sensitive: "movelinesup" is found, "moveLinesUp" is not.
        if (const auto command = viewCommands.constFind(name); command != viewCommands.cend()) {
            (*command)(*m_textView);
        }
    }
}

// A failed result counts as empty whatever it carries, so a caller that must tell a failure from
// an empty answer has to look at ok itself.
bool CorvelLanguageFeatureResults::isEmpty(const CorvelExternalHelperClient::LanguageFeatureResult& result,
                                           const QString& feature)
{
    if (!result.ok) {
        return true;
    }
    if (feature == QLatin1String("definition")) {
        return result.definitions.isEmpty();
    }
    if (feature == QLatin1String("hover")) {
        // Both a missing text and one of nothing but white space count as empty.
        return !result.hover || result.hover->trimmed().isEmpty();
    }
    if (feature == QLatin1String("references")) {
        return result.references.isEmpty();
    }
    if (feature == QLatin1String("rename")) {
        return result.changedFiles.isEmpty();
    }
    // For a feature not named above, a successful result is taken as having content.
    return false;
}
