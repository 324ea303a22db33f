#pragma once

// Helpers of the menu tests: the Navigate to Help items in a command set of
// the test's own, an item by its name, a menu written out as short texts,
// and the operations the later subsystems install, recorded.
#include "CorvelCommandModel.h"
#include "CorvelMenuOperations.h"
#include "CorvelNavigateToHelpCommands.h"
#include "CorvelWorkspaceToolbarHooks.h"

#include <QStringList>
#include <QTest>

namespace MenusTest {

inline CorvelCommandModel& commands()
{
    static CorvelCommandModel* model = [] {
        auto* made = new CorvelCommandModel;
        using namespace CorvelNavigateToHelpCommands;
        made->add(navigateItems() + codeAndRefactorItems() + runItems() + gitItems() + helpItems());
        return made;
    }();
    return *model;
}

// The item named `id`; the test fails on a missing one.
inline const CorvelCommandItem& item(const QString& id)
{
    const CorvelCommandItem* found = commands().item(id);
    if (!found)
        qFatal("no menu item %s", qPrintable(id));
    return *found;
}

inline CorvelCommandContext focusedOn(CorvelNativeWorkspaceModel* model)
{
    return CorvelCommandContext{nullptr, model};
}

inline QString keysText(const QList<QKeySequence>& keys)
{
    QStringList texts;
    for (const QKeySequence& key : keys)
        texts.append(key.toString(QKeySequence::PortableText));
    return texts.join(QStringLiteral(", "));
}

// "Title | written | keys | symbol" for an item, "—" for a divider,
// "Title > | symbol" for a submenu; " (off)" when disabled in `context`.
inline QString text(const CorvelCommandItem& item, const CorvelCommandContext& context)
{
    const QString off = item.isEnabledIn(context) ? QString() : QStringLiteral(" (off)");
    switch (item.kind) {
    case CorvelCommandItem::Kind::divider:
        return QStringLiteral("—");
    case CorvelCommandItem::Kind::submenu:
        return item.titleIn(context) + QStringLiteral(" > | ") + item.symbol + off;
    case CorvelCommandItem::Kind::action:
        break;
    }
    return QStringList{item.titleIn(context), item.writtenShortcut, keysText(item.shortcuts), item.symbol}.join(
               QStringLiteral(" | ")) +
           off;
}

inline QStringList texts(const QList<CorvelCommandItem>& items, const CorvelCommandContext& context)
{
    QStringList result;
    for (const CorvelCommandItem& item : items)
        result.append(text(item, context));
    return result;
}

// The entries of a branch submenu as "Title" with " (off)" when disabled.
inline QStringList childTitles(const QString& submenuID, const CorvelCommandContext& context)
{
    QStringList result;
    for (const CorvelCommandItem& child : item(submenuID).children(context)) {
        if (child.kind == CorvelCommandItem::Kind::divider)
            result.append(QStringLiteral("—"));
        else
            result.append(child.titleIn(context) + (child.isEnabledIn(context) ? QString() : QStringLiteral(" (off)")));
    }
    return result;
}

// The later subsystems' operations, each recording its calls.
struct RecordedOperations {
    QStringList calls;
    QList<QUrl> opened;
    QList<CorvelGitOperationRequest> gitRequests;

    RecordedOperations()
    {
        CorvelMenuOperations& operations = CorvelMenuOperations::installed();
        operations.navigationPalette = true;
        operations.navigateBack = [this](CorvelNativeWorkspaceModel&) { calls.append(QStringLiteral("back")); };
        operations.navigateForward = [this](CorvelNativeWorkspaceModel&) { calls.append(QStringLiteral("forward")); };
        operations.goToDiagnostic = [this](CorvelNativeWorkspaceModel&, bool forward) {
            calls.append(forward ? QStringLiteral("next problem") : QStringLiteral("previous problem"));
        };
        operations.runRuffTransform = [this](CorvelNativeWorkspaceModel&, bool optimizeImports) {
            calls.append(optimizeImports ? QStringLiteral("optimize imports") : QStringLiteral("reformat"));
        };
        operations.runExtractRefactoring = [this](CorvelNativeWorkspaceModel&, bool method, const QString& name) {
            calls.append((method ? QStringLiteral("extract method ") : QStringLiteral("extract variable ")) + name);
        };
        operations.editRunConfigurations = [this](CorvelNativeWorkspaceModel&) {
            calls.append(QStringLiteral("edit configurations"));
        };
        operations.showTesterGuide = [this] { calls.append(QStringLiteral("tester guide")); };
        operations.showTesterTickets = [this] { calls.append(QStringLiteral("tester tickets")); };
        operations.openURL = [this](const QUrl& url) { opened.append(url); };
        CorvelWorkspaceToolbarHooks::installed().runGitOperation =
            [this](CorvelNativeWorkspaceModel&, const CorvelGitOperationRequest& request) { gitRequests.append(request); };
    }
    ~RecordedOperations()
    {
        CorvelMenuOperations::installed() = {};
        CorvelWorkspaceToolbarHooks::installed() = {};
    }
    RecordedOperations(const RecordedOperations&) = delete;
    RecordedOperations& operator=(const RecordedOperations&) = delete;
};

}  // namespace MenusTest
