/*
 * Shows workspace panels in windows of their own and keeps track of them by workspace and panel.
 * show() reuses a live window or asks the content factories for a view and wraps it in a new one.
 * A window that closes saves its frame and emits closing, which leads to windowWillClose(), where
 * the entry is dropped and the model told. close() and tearDown() drop the entry before closing
 * the window, so the same path then finds nothing and the model hears nothing. The rows of a
 * panel's options menu are also built here.
 */
#include "CorvelDetachedPanelManager.h"

#include "CorvelNativeLeftPanel.h"
#include "CorvelNativeResultsDock.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelThemeManager.h"
#include "CorvelUserDefaults.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace CorvelPanelOptionsMenu {

// Separators are added together with the optional row they set apart, so none is left at an end of
// the menu. With collapseAll and canRemove there are six rows, with neither just two; `remove`
// goes unused when canRemove is false.
QList<CorvelMenuRow> rows(CorvelPanelDisplayMode displayMode, std::function<void()> move,
                          std::function<void()> minimize, std::function<void()> remove,
                          std::optional<std::function<void()>> collapseAll, bool canRemove)
{
    QList<CorvelMenuRow> rows;
    if (collapseAll) {
        rows.append(CorvelMenuRow::item(QObject::tr("Collapse All"), QStringLiteral("chevron.down"), *collapseAll));
        rows.append(CorvelMenuRow::separator());
    }
    rows.append(CorvelMenuRow::item(displayMode == CorvelPanelDisplayMode::detached ? QObject::tr("Dock in Workspace")
                                                                                    : QObject::tr("Open in Window"),
                                    QString(), std::move(move)));
    rows.append(CorvelMenuRow::item(QObject::tr("Minimize"), QStringLiteral("minus"), std::move(minimize)));
    if (canRemove) {
        rows.append(CorvelMenuRow::separator());
        rows.append(CorvelMenuRow::item(QObject::tr("Remove from Toolbar"), QString(), std::move(remove)));
    }
    return rows;
}

}  // namespace CorvelPanelOptionsMenu

CorvelDetachedPanelWindow::CorvelDetachedPanelWindow(CorvelWorkspacePanelID panel, QWidget* content,
                                                     const CorvelInk& ink)
    : QWidget(nullptr, Qt::Window), m_panel(panel), m_content(content)
{
    setObjectName(QStringLiteral("detachedPanelWindow"));
    // The window has no parent to delete it, so closing does. The manager's QPointer to it then
    // turns null by itself.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(panel.title());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ink.palette.canvas);
    setPalette(colours);
    setAutoFillBackground(true);
    // With this window as the context the connection ends when it is deleted, so a later theme
    // change does not reach a dead window.
    connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, this,
            [this] { setInk(CorvelInk{CorvelThemeManager::shared().palette()}); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 7);
    if (content) {
        layout->addWidget(content);
    }
    // The six sidebar panels are narrow and tall; the results panels wide.
    if (panel.toolWindowID()) {
        resize(360, 520);
        setMinimumSize(280, 320);
    } else {
        resize(760, 420);
        setMinimumSize(560, 280);
    }
    // Where the desktop lets a window place itself; Wayland keeps the size.
    const QVariant saved = CorvelUserDefaults::standard().value(frameKey(panel));
    if (saved.typeId() == QMetaType::QByteArray) {
        restoreGeometry(saved.toByteArray());
    }
}

void CorvelDetachedPanelWindow::setInk(const CorvelInk& ink)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ink.palette.canvas);
    setPalette(colours);
    // Content that is null or of another type fails both casts, and only the canvas changes
    // colour.
    if (auto* dock = qobject_cast<CorvelNativeResultsDock*>(m_content)) {
        dock->setInk(ink);
    } else if (auto* card = qobject_cast<CorvelNativeLeftPanel*>(m_content)) {
        card->setInk(ink);
    }
}

QString CorvelDetachedPanelWindow::frameKey(CorvelWorkspacePanelID panel)
{
    return QStringLiteral("Corvel.DetachedPanel.") + panel.rawValue();
}

void CorvelDetachedPanelWindow::closeEvent(QCloseEvent* event)
{
    // This runs for closes by the manager as well as by the user, so tearDown() saves the frames
    // too. The signal goes out before the base handler, while the window still exists for
    // windowWillClose() to compare.
    CorvelUserDefaults::standard().setValue(frameKey(m_panel), saveGeometry());
    Q_EMIT closing(this);
    QWidget::closeEvent(event);
}

std::shared_ptr<CorvelDetachedPanelManager> CorvelDetachedPanelManager::shared()
{
    static const std::shared_ptr<CorvelDetachedPanelManager> manager = std::make_shared<CorvelDetachedPanelManager>();
    return manager;
}

void CorvelDetachedPanelManager::install()
{
    CorvelWorkspaceSubsystems::installed().detachedPanels = shared();
    // addContentFactory() appends without looking for duplicates, so the flag keeps repeated
    // installs from adding the factory again.
    static bool contentInstalled = false;
    if (!contentInstalled) {
        contentInstalled = true;
        // A result panel's window holds the results dock on that panel's surface.
        shared()->addContentFactory(&CorvelNativeResultsDock::makeDetached);
    }
}

CorvelDetachedPanelWindow* CorvelDetachedPanelManager::show(CorvelWorkspacePanelID panel,
                                                            CorvelNativeWorkspaceModel& model)
{
    const Key key{model.id(), panel};
    // window() gives null both for a missing entry and for one whose window has been deleted, so
    // either case goes on to make a new window.
    if (CorvelDetachedPanelWindow* existing = window(key.workspaceID, panel)) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    // The callback outlives this call inside the content, so it holds a weak pointer to the
    // manager and the key's two values. It looks the window up when called, which also lets it be
    // made before the window exists.
    const QPointer<CorvelDetachedPanelManager> self(this);
    const QUuid workspaceID = model.id();
    const std::function<void()> close = [self, panel, workspaceID] {
        if (self) {
            self->close(panel, workspaceID);
        }
    };
    QWidget* content = nullptr;
    // The first factory to return a view ends the search. If none does, content stays null and the
    // window opens empty.
    for (const ContentFactory& factory : std::as_const(m_contentFactories)) {
        if ((content = factory(model, panel, close))) {
            break;
        }
    }
    auto* window = new CorvelDetachedPanelWindow(panel, content, CorvelInk{CorvelThemeManager::shared().palette()});
    connect(window, &CorvelDetachedPanelWindow::closing, this, &CorvelDetachedPanelManager::windowWillClose);
    // A stale entry (its window already gone) is replaced.
    m_entries.insert(key, Entry{window, &model});
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void CorvelDetachedPanelManager::close(CorvelWorkspacePanelID panel, const QUuid& workspaceID)
{
    // Forgotten first: the window's own closing then finds nothing and the
    // model is not told.
    const Entry entry = m_entries.take(Key{workspaceID, panel});
    // take() returns an Entry with a null window for an unknown key, so closing a panel that has
    // no window does nothing.
    if (entry.window) {
        entry.window->close();
    }
}

void CorvelDetachedPanelManager::closePanelWindow(const QUuid& workspaceID, CorvelWorkspacePanelID panel)
{
    close(panel, workspaceID);
}

void CorvelDetachedPanelManager::tearDown(const QUuid& workspaceID)
{
    // The entries are removed in a first pass and the windows closed in a second, because close()
    // runs windowWillClose() at once, which searches m_entries and could erase from it during the
    // loop. Weak pointers cover a window that goes away while another is closing.
    QList<QPointer<CorvelDetachedPanelWindow>> windows;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it.key().workspaceID == workspaceID) {
            windows.append(it.value().window);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    for (const QPointer<CorvelDetachedPanelWindow>& window : windows) {
        if (window) {
            window->close();
        }
    }
}

void CorvelDetachedPanelManager::windowWillClose(CorvelDetachedPanelWindow* window)
{
    if (!window) {
        return;
    }
    // The signal carries the window but not its workspace, so the entry is found by comparing
    // windows rather than by key.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it.value().window == window) {
            // Model and panel are copied out because erase() invalidates the iterator. The entry
            // goes before the model is told, so a call back into closePanelWindow() for this panel
            // would find no window to close again.
            const QPointer<CorvelNativeWorkspaceModel> model = it.value().model;
            const CorvelWorkspacePanelID panel = it.key().panel;
            m_entries.erase(it);
            if (model) {
                model->closeDetachedPanel(panel);
            }
            return;
        }
    }
}

CorvelDetachedPanelWindow* CorvelDetachedPanelManager::window(const QUuid& workspaceID,
                                                              CorvelWorkspacePanelID panel) const
{
    const auto it = m_entries.constFind(Key{workspaceID, panel});
    return it == m_entries.constEnd() ? nullptr : it.value().window.data();
}

#include "moc_CorvelDetachedPanelManager.cpp"
