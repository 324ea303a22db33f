#pragma once

// Helpers of the launcher tests: remembered projects in a private store,
// the model the launcher window makes, answers to modal message boxes.
#include "CorvelTestTime.h"
#include "CorvelFileURL.h"
#include "CorvelFileWriter.h"
#include "CorvelProjectCatalogStore.h"
#include "CorvelProjectLaunch.h"
#include "CorvelProjectLauncherModel.h"
#include "CorvelRecentProjectStore.h"
#include "CorvelUserDefaults.h"
#include "QelUrlUtility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace LauncherTest {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether a path is a hidden folder of the home folder or lies in one.
inline bool isHiddenBelowHome(const QString& path)
{
    const QStringList parts = QDir::home().relativeFilePath(path).split(u'/');
    return std::any_of(parts.begin(), parts.end(),
                       [](const QString& part) {
                           return part.startsWith(u'.') && part != QLatin1String(".") && part != QLatin1String("..");
                       });
}

// A recent-project store of its own with no project in it, and project
// folders under a fresh folder of the home folder.
class Sandbox {
public:
    // Project folders go to ~/`folder`, a fresh name unless given.
    explicit Sandbox(const QString& folder = {})
    {
        if (!QelUrlUtility::projectsURL)
            CorvelProjectLaunch::prepare();
        // An earlier test's catalog saves land before the file goes.
        CorvelFileWriter::waitForPendingWrites();
        QFile::remove(CorvelFileURL::path(*QelUrlUtility::projectsURL) + QStringLiteral("/catalog.json"));
        CorvelUserDefaults::standard().remove(CorvelRecentProjectStore::defaultsKey);
        CorvelUserDefaults::standard().remove(CorvelProjectLauncherModel::kNewProjectLocationKey);
        m_root = QDir::homePath() + u'/' +
                 (folder.isEmpty() ? QStringLiteral("projects-") + QUuid::createUuid().toString(QUuid::WithoutBraces) : folder);
        QDir(m_root).removeRecursively();
        QDir().mkpath(m_root);
        m_catalog = std::make_unique<CorvelProjectCatalogStore>();
        m_store = std::make_unique<CorvelRecentProjectStore>(m_catalog.get());
    }
    ~Sandbox() { QDir(m_root).removeRecursively(); }

    const QString& root() const { return m_root; }
    CorvelRecentProjectStore& store() { return *m_store; }

    // A project folder at `relative` below the root, with `pyproject` as its
    // pyproject.toml when given; remembered as the most recent project.
    QString addProject(const QString& relative, const QByteArray& pyproject = {})
    {
        const QString folder = m_root + u'/' + relative;
        QDir().mkpath(folder);
        if (!pyproject.isNull())
            writeFile(folder + QStringLiteral("/pyproject.toml"), pyproject);
        return m_store->recordProject(QUrl::fromLocalFile(folder));
    }
    // Remembers the projects so that the list shows them in the given order.
    QStringList addProjects(const QStringList& relatives)
    {
        QStringList ids;
        for (auto it = relatives.crbegin(); it != relatives.crend(); ++it)
            ids.prepend(addProject(*it));
        return ids;
    }

private:
    QString m_root;
    std::unique_ptr<CorvelProjectCatalogStore> m_catalog;
    std::unique_ptr<CorvelRecentProjectStore> m_store;
};

// What the model's three actions were asked to do.
struct Actions {
    QList<QUrl> opened;
    QStringList removed;
    int chosen = 0;
};

// A model over the sandbox's store whose actions are recorded; removing
// forgets the project in the store, as the launcher window's does.
inline std::unique_ptr<CorvelProjectLauncherModel> makeModel(Sandbox& sandbox, Actions& actions)
{
    return std::make_unique<CorvelProjectLauncherModel>(
        [&actions](const QUrl& folder) { actions.opened.append(folder); },
        [&actions, &sandbox](const QString& id) {
            actions.removed.append(id);
            sandbox.store().removeProject(id);
        },
        [&actions] { ++actions.chosen; }, &sandbox.store());
}

// Waits until the descriptions of the model's last reload have arrived.
inline bool waitForSummaries(CorvelProjectLauncherModel& model)
{
    QSignalSpy arrived(&model, &CorvelProjectLauncherModel::summariesChanged);
    while (model.isReadingSummaries())
        if (!arrived.wait(CorvelTest::scaled(10000)))
            return false;
    return true;
}

inline QStringList names(const QList<CorvelRecentProject>& projects)
{
    QStringList out;
    for (const CorvelRecentProject& project : projects)
        out.append(CorvelProjectLauncherModel::displayName(project));
    return out;
}

// The modal message boxes shown while this lives, as they showed, each
// answered with the next of the given buttons.
class MessageBoxAnswers {
public:
    struct Box {
        QString text;
        QString informativeText;
        QStringList buttons;
        QStringList destructive;
        QString defaultButton;
        QString escapeButton;
    };

    explicit MessageBoxAnswers(QStringList answers) : m_answers(std::move(answers))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

    QList<Box> boxes;

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == m_answered)
            return;
        m_answered = box;
        Box seen{box->text(), box->informativeText(), {}, {}, {}, {}};
        for (QAbstractButton* candidate : box->buttons()) {
            seen.buttons.append(candidate->text());
            if (box->buttonRole(candidate) == QMessageBox::DestructiveRole)
                seen.destructive.append(candidate->text());
        }
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
        const QString wanted = m_answers.value(boxes.size());
        boxes.append(seen);
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == wanted) {
                candidate->click();
                return;
            }
        box->reject();
    }

    QStringList m_answers;
    QPointer<QMessageBox> m_answered;
    QTimer m_timer;
};

}  // namespace LauncherTest
