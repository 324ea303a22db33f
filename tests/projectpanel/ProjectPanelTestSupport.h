#pragma once

// The project panel over a real temporary project: the fixture's model, the
// panel in a window of its own, clicks on its rows by path, and the rows of
// its menus by title.
#include "CorvelTestTime.h"
#include "ChromeTestSupport.h"
#include "CorvelMenuRows.h"
#include "CorvelGitController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectPanel.h"
#include "WorkspaceTestSupport.h"

#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <memory>

// The version-control seam, recording what the panel asks of it.
class RecordingVersionControl final : public CorvelWorkspaceVersionControl {
public:
    void refreshGitStatus() override { ++statusRefreshes; }
    void refreshGitBranches() override {}
    void discardGitChanges(const QString& path, const std::optional<QString>& originalPath) override
    {
        discarded.append({path, originalPath});
    }
    void showCommitWindow() override { ++commitWindows; }

    int statusRefreshes = 0;
    int commitWindows = 0;
    QList<std::pair<QString, std::optional<QString>>> discarded;
};

class PanelFixture {
public:
    PanelFixture()
    {
        CorvelWorkspaceSubsystems::installed().versionControl = [this](CorvelNativeWorkspaceModel&) {
            auto made = std::make_unique<RecordingVersionControl>();
            versionControl = made.get();
            return std::unique_ptr<CorvelWorkspaceVersionControl>(std::move(made));
        };
    }

    // Builds the model over what has been written, and the panel in a shown
    // window of `size`.
    void start(QSize size = QSize(320, 600))
    {
        model = fixture.makeModel();
        panel = new CorvelProjectPanel(*model, ChromeTest::ink());
        host = std::make_unique<ChromeTest::Host>(panel, size);
        host->show();
        QVERIFY(CorvelTest::waitForWindowExposed(host.get()));
    }

    QString path(const QString& relative) const
    {
        return relative.isEmpty() ? fixture.projectPath() : fixture.path(relative);
    }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }

    // The row of `relative` ("" for the project folder), in the viewport.
    QRect row(const QString& relative) const { return panel->rowRect(path(relative)); }
    bool shows(const QString& relative) const { return row(relative).isValid(); }
    const CorvelProjectPanel::Row* rowData(const QString& relative) const
    {
        for (const CorvelProjectPanel::Row& row : panel->rows()) {
            if (row.kind == CorvelProjectPanel::Row::Kind::node && row.node.path == path(relative)) {
                return &row;
            }
        }
        return nullptr;
    }
    CorvelFileNode node(const QString& relative) const
    {
        const CorvelProjectPanel::Row* found = rowData(relative);
        return found ? found->node : CorvelFileNode{path(relative), false, std::nullopt};
    }

    QWidget* viewport() const { return panel->listView()->viewport(); }
    void click(const QString& relative, Qt::KeyboardModifiers modifiers = {}) const
    {
        const QRect where = row(relative);
        QVERIFY2(where.isValid(), qPrintable(relative));
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, where.center());
    }
    // A right press with its context menu event, as the desktop sends them.
    void rightClick(const QString& relative, Qt::KeyboardModifiers modifiers = {}) const
    {
        const QRect where = row(relative);
        QVERIFY2(where.isValid(), qPrintable(relative));
        QTest::mousePress(viewport(), Qt::RightButton, modifiers, where.center());
        QContextMenuEvent menu(QContextMenuEvent::Mouse, where.center(), viewport()->mapToGlobal(where.center()),
                               modifiers);
        QCoreApplication::sendEvent(viewport(), &menu);
        QTest::mouseRelease(viewport(), Qt::RightButton, modifiers, where.center());
    }

    // The names of the visible rows that show as selected.
    QStringList selectedNames() const
    {
        QStringList names;
        for (const CorvelProjectPanel::Row& row : panel->rows()) {
            if (row.kind == CorvelProjectPanel::Row::Kind::node && panel->isSelected(row.node)) {
                names.append(row.node.name());
            }
        }
        return names;
    }
    QStringList rowIDs() const
    {
        QStringList ids;
        const QString root = fixture.projectPath();
        for (const CorvelProjectPanel::Row& row : panel->rows()) {
            QString id = row.id();
            ids.append(id == root ? QStringLiteral(".") : id.mid(root.size() + 1));
        }
        return ids;
    }

    WorkspaceFixture fixture;
    RecordingVersionControl* versionControl = nullptr;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    CorvelProjectPanel* panel = nullptr;
    std::unique_ptr<ChromeTest::Host> host;
};

namespace PanelTest {

// The row of a menu description at a path of titles; null when absent.
inline const CorvelMenuRow* find(const QList<CorvelMenuRow>& rows, const QStringList& titles)
{
    const QList<CorvelMenuRow>* level = &rows;
    const CorvelMenuRow* found = nullptr;
    for (const QString& title : titles) {
        found = nullptr;
        for (const CorvelMenuRow& row : *level) {
            if (row.kind != CorvelMenuRow::Kind::separator && row.title == title) {
                found = &row;
                break;
            }
        }
        if (!found) {
            return nullptr;
        }
        level = &found->rows;
    }
    return found;
}

// The titles of a level as shown ("—" for a divider).
inline QStringList titles(const QList<CorvelMenuRow>& rows)
{
    QStringList result;
    for (const CorvelMenuRow& row : CorvelMenuRows::tidied(rows)) {
        result.append(row.kind == CorvelMenuRow::Kind::separator ? QStringLiteral("—") : row.title);
    }
    return result;
}

// The rows of a file's Git submenu; none when it has none.
inline QList<CorvelMenuRow> gitRows(PanelFixture& panel, const QString& file)
{
    const QList<CorvelMenuRow> menu = panel.panel->contextMenu(panel.node(file));
    const CorvelMenuRow* git = find(menu, {QStringLiteral("Git")});
    return git ? git->rows : QList<CorvelMenuRow>();
}

inline void run(const QList<CorvelMenuRow>& rows, const QStringList& titles)
{
    const CorvelMenuRow* row = find(rows, titles);
    QVERIFY2(row && row->action, qPrintable(titles.join(u'/')));
    row->action();
}

// Runs git in `folder`; the test fails on an error.
inline QByteArray git(const QString& folder, const QStringList& arguments, bool mayFail = false)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Tester"));
    environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("tester@example.com"));
    environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Tester"));
    environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("tester@example.com"));
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("git"), QStringList{QStringLiteral("-c"), QStringLiteral("init.defaultBranch=main"),
                                                     QStringLiteral("-c"), QStringLiteral("core.ignorecase=false")} +
                                             arguments);
    const bool finished = process.waitForFinished(CorvelTest::scaled(30000));
    if (!mayFail && (!finished || process.exitCode() != 0)) {
        qWarning("git %s failed: %s", qPrintable(arguments.join(u' ')), process.readAllStandardError().constData());
    }
    return process.readAllStandardOutput();
}

}  // namespace PanelTest
