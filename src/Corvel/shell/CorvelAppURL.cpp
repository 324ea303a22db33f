/*
 * Reads "corvel:" links into a plain request and then carries that request out through hooks and
 * live workspaces. Parsing decides everything the link's text alone can tell, and handling checks
 * the disk, asks the user and opens the project window. Because the wanted window may not be there
 * yet, the last step looks it up by folder and tries again on a timer. Hooks have to be set before
 * a link arrives, as a hook that is not set is skipped or, for a question, counts as a no.
 */
#include "CorvelAppURL.h"

#include "CorvelFileURL.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectSetupController.h"
#include "ZVKPrefItem.h"
#include "CorvelWorkspaceRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>

void corvelAppDelegateTrace(const QString& message)
{
    // The newline is part of the same write, and the flush makes the line appear at once even when
    // standard output is a pipe and therefore buffered.
    const QByteArray line = (QStringLiteral("[AppDelegate] ") + message + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

namespace {

// The query as a map: an item without a value counts for nothing, and of a
// repeated name the last value counts.
QHash<QString, QString> queryMap(const QUrl& url)
{
    QHash<QString, QString> map;
    const QUrlQuery query(url);
    // Empty values are skipped before the insert, so they never wipe out an earlier one:
    // "a=1&a=2&b=" gives a=2 alone, and "a=1&a=" keeps a=1.
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        if (!value.isEmpty())
            map.insert(name, value);
    // "name=" has an empty value, which QUrlQuery cannot tell from none: both are ignored.
    return map;
}

// A folder's path with "." and ".." and symbolic links resolved; the
// cleaned path when nothing is there.
QString resolvedFolderPath(const QString& path)
{
    // canonicalFilePath() is empty for a path that does not exist, hence the fallback. Two paths
    // must both go through here before they are compared.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

QString folderName(const QString& path)
{
    // Cleaning first drops a trailing slash, which would make fileName() empty: "/work/demo/"
    // gives "demo". The root "/" has no name even then, so the path itself is shown.
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? path : name;
}

}  // namespace

const QStringList& CorvelAppURL::preferenceSections()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QStringList sections = [] {
        QStringList raw;
        for (zvk_pref_item item : ZVKPrefItems::allCases())
            raw.append(ZVKPrefItems::rawValue(item));
        return raw;
    }();
    return sections;
}

const QList<CorvelToolWindowID>& CorvelAppURL::panelToolWindows()
{
    static const QList<CorvelToolWindowID> tools{CorvelToolWindowID::project,   CorvelToolWindowID::commit,
                                                 CorvelToolWindowID::learn,     CorvelToolWindowID::bookmarks,
                                                 CorvelToolWindowID::search,    CorvelToolWindowID::structure};
    return tools;
}

CorvelAppURL CorvelAppURL::parse(const QUrl& url)
{
    // The request starts as "none", and a link with another scheme returns it untouched. QUrl
    // lowercases the scheme, so "CORVEL:" is accepted too.
    CorvelAppURL request;
    if (!url.isValid() || url.scheme() != QStringLiteral("corvel"))
        return request;
    const QHash<QString, QString> query = queryMap(url);
    const QString host = url.host(QUrl::FullyDecoded);
    const QString path = url.path(QUrl::FullyDecoded);

    // queryMap drops empty values, so "projectPath=" leaves this unset and the link is then
    // treated as naming no project.
    if (query.contains(QStringLiteral("projectPath")))
        request.projectPath = query.value(QStringLiteral("projectPath"));
    // Only an absolute path may name a project: a relative one would be
    // taken against whatever folder the application runs in.
    const auto checked = [](CorvelAppURL& request) {
        if (request.projectPath && !request.projectPath->isEmpty() && !QDir::isAbsolutePath(*request.projectPath)) {
            // The whole request is cleared so that nothing else from the link survives. What
            // remains is action "none" with the refused flag, which is why the handler tests the
            // flag before the action.
            request = CorvelAppURL();
            request.refused = true;
        }
        return request;
    };

    if (host == QStringLiteral("settings")) {
        if (query.isEmpty()) {
            request.action = Action::showPreferences;
            return request;
        }
        if (query.value(QStringLiteral("scope")) == QStringLiteral("project")) {
            request.action = Action::projectSettings;
            return checked(request);
        }
        // A project path counts with the project scope only.
        request.projectPath.reset();
        request.action = Action::showPreferences;
        const QString section = query.value(QStringLiteral("section"));
        // An unknown section is dropped, not refused: the preference window still opens, with no
        // section chosen.
        if (preferenceSections().contains(section))
            request.section = section;
        return request;
    }
    if (host == QStringLiteral("workspace") && path == QStringLiteral("/open")) {
        request.action = Action::openProject;
        request.useProjectVirtualEnvironment = query.value(QStringLiteral("interpreter")) == QStringLiteral("projectVenv");
        return checked(request);
    }
    if (host == QStringLiteral("workspace") && path == QStringLiteral("/panel") && query.contains(QStringLiteral("name"))) {
        const QString name = query.value(QStringLiteral("name"));
        const std::optional<CorvelToolWindowID> tool = CorvelToolWindowID::fromRawValue(name);
        // A name that is a tool window but not in the panel list still gets its chance as a
        // results surface. At most one of the two fields is set.
        if (tool && panelToolWindows().contains(*tool)) {
            request.action = Action::showPanel;
            request.toolWindow = tool;
        } else if (const std::optional<CorvelResultsSurface> surface = CorvelResultsSurface::fromRawValue(name)) {
            request.action = Action::showPanel;
            request.resultsSurface = surface;
        }
    }
    // Reached with "none" by other hosts and paths, and by panel links whose name is missing or
    // unknown. With a project path they still open the project; without one the link stays "none"
    // and is ignored.
    if (request.action == Action::none && request.projectPath)
        request.action = Action::openOnly;
    return checked(request);
}

bool CorvelAppURL::opensProject() const
{
    // The action is tested as well as the path because a preference request never concerns a
    // project. True guarantees that projectPath holds a value, which handleAppURL relies on when
    // it dereferences it.
    return action != Action::none && action != Action::showPreferences && projectPath && !projectPath->isEmpty();
}

CorvelAppURLHandler& CorvelAppURLHandler::shared()
{
    static CorvelAppURLHandler handler;
    return handler;
}

CorvelNativeWorkspaceModel* CorvelAppURLHandler::workspace(const QString& projectPath)
{
    if (projectPath.isEmpty())
        return nullptr;
    // Both sides are resolved, so a project opened through a symbolic link is found by its real
    // path and the other way round. The caller gets a borrowed pointer, or null when no live
    // workspace matches.
    const QString wanted = resolvedFolderPath(projectPath);
    for (CorvelNativeWorkspaceModel* model : CorvelWorkspaceRegistry::shared().liveWorkspaces())
        if (resolvedFolderPath(model->projectURL().toLocalFile()) == wanted)
            return model;
    return nullptr;
}

void CorvelAppURLHandler::handleAppURL(const QUrl& url)
{
    corvelAppDelegateTrace(QStringLiteral("Handling URL ") + url.toString());
    const CorvelAppURL request = CorvelAppURL::parse(url);
    // This must come before the test for "none", since a refused request has that action too and
    // would otherwise be dropped without a trace.
    if (request.refused) {
        corvelAppDelegateTrace(QStringLiteral("Ignoring a project path that is not absolute"));
        return;
    }
    if (request.action == CorvelAppURL::Action::none)
        return;
    // Links that are refused or ask for nothing have returned by now, so they do not bring the
    // application forward. The hook is tested first because calling an empty std::function throws.
    if (m_hooks.activate)
        m_hooks.activate();
    if (request.action == CorvelAppURL::Action::showPreferences) {
        if (m_hooks.showPreferenceWindow)
            m_hooks.showPreferenceWindow(request.section);
        return;
    }

    if (request.opensProject()) {
        const QString path = *request.projectPath;
        // A link may name only a folder that is there; anything else would
        // be taken for a file and its parent opened.
        if (!QFileInfo(path).isDir()) {
            corvelAppDelegateTrace(QStringLiteral("Ignoring a project path that is not a folder: ") + path);
            return;
        }
        // Resolved once, so that the comparison, the question to the user and the opening hook all
        // speak of the same folder.
        const QString resolved = resolvedFolderPath(path);
        const QUrl folder = QUrl::fromLocalFile(resolved);
        CorvelNativeWorkspaceModel* active = CorvelWorkspaceRegistry::shared().activeWorkspace();
        // When the active workspace already is this folder, there is nothing to open or ask, and
        // the link goes straight on to its action.
        if (!active || resolvedFolderPath(active->projectURL().toLocalFile()) != resolved) {
            // Any page can hand the system a link: a folder the user never
            // opened is opened only when the user says so.
            const bool known = workspace(resolved) || (m_hooks.isRemembered && m_hooks.isRemembered(folder));
            // Evaluated left to right: a known folder is never asked about, and without a confirm
            // hook an unknown one is not opened. Returning here drops the rest of the link as
            // well, so no panel or settings are shown.
            if (!known &&
                !(m_hooks.confirm &&
                  m_hooks.confirm(QStringLiteral("Open “%1” in Corvel?").arg(folderName(resolved)),
                                  QStringLiteral("A link asks Corvel to open the folder %1, which is not one of your "
                                                 "recent projects.")
                                      .arg(resolved),
                                  QStringLiteral("Open")))) {
                corvelAppDelegateTrace(QStringLiteral("The user declined to open ") + resolved);
                return;
            }
            if (m_hooks.openProject)
                m_hooks.openProject(folder);
        }
    }
    // Also runs for links without a project path, which act on the active workspace. Any window
    // opened above is found again by its folder, not passed on.
    handleWorkspaceURL(request, kURLAttempts);
}

void CorvelAppURLHandler::handleWorkspaceURL(const CorvelAppURL& request, int attempts)
{
    // A link that names a project waits for that project's own window and never falls back to the
    // active one, which could belong to another project.
    CorvelNativeWorkspaceModel* target = request.projectPath ? workspace(*request.projectPath)
                                                             : CorvelWorkspaceRegistry::shared().activeWorkspace();
    if (!target) {
        if (attempts > 0) {
            static QObject context;  // the handler lives as long as the process
            // The request is captured by value because the caller's copy is gone when the timer
            // fires. Starting with 20 attempts there are up to 21 lookups with 20 waits of 150 ms
            // between them, about 3 seconds, after which the link is given up silently.
            QTimer::singleShot(kRetryMilliseconds, &context,
                               [this, request, attempts] { handleWorkspaceURL(request, attempts - 1); });
        }
        return;
    }
    switch (request.action) {
    case CorvelAppURL::Action::projectSettings:
        target->projectSetup().presentProjectSettings();
        return;
    case CorvelAppURL::Action::openProject: {
        // The opening itself was done in handleAppURL; what is left here is the switch of
        // interpreter.
        if (!request.useProjectVirtualEnvironment)
            return;
        const QString project = target->projectURL().toLocalFile();
        // Derived from the workspace that was found, not from the link's text: "/work/demo" gives
        // "/work/demo/.venv".
        const QString venv = QDir(project).filePath(QStringLiteral(".venv"));
        if (!QFileInfo(venv).isDir())
            return;  // nothing to switch to
        // The .venv's python would run the project's code: the user decides.
        if (!(m_hooks.confirm &&
              m_hooks.confirm(QStringLiteral("Use the project’s virtual environment?"),
                              QStringLiteral("A link asks Corvel to run %1 with the Python in %2.")
                                  .arg(folderName(project), venv),
                              QStringLiteral("Use .venv")))) {
            corvelAppDelegateTrace(QStringLiteral("The user declined the .venv of ") + project);
            return;
        }
        if (m_hooks.useProjectVirtualEnvironment)
            m_hooks.useProjectVirtualEnvironment(*target);
        return;
    }
    case CorvelAppURL::Action::showPanel:
        if (request.toolWindow)
            target->showToolWindow(*request.toolWindow);
        else if (request.resultsSurface)
            target->showResultsSurface(*request.resultsSurface);
        return;
    // Nothing is left to do for these: preferences and "none" end in handleAppURL, and openOnly is
    // finished once its window exists.
    case CorvelAppURL::Action::none:
    case CorvelAppURL::Action::showPreferences:
    case CorvelAppURL::Action::openOnly:
        return;
    }
}
