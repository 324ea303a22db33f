// Saves and project replaces on a full disk (a real tmpfs filled to the
// brim where the test may mount one, else the atomic writer's fault seam):
// every file keeps its old bytes, nothing is left beside them, the user is
// told why, and the buffer stays modified.
#include "CorvelTest.h"

#include "CorvelProjectFileOperations.h"
#include "CorvelTestFullDisk.h"
#include "WorkspaceTestSupport.h"

#include <QTest>

namespace {

// The project folder's entries besides the filler of a full disk.
QStringList projectEntries(const WorkspaceFixture& fixture)
{
    QStringList names = QDir(fixture.projectPath())
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

QString outOfSpace(const QString& name)
{
    return QStringLiteral("The file “%1” couldn’t be saved because there isn’t enough space. ").arg(name) +
           qt_error_string(ENOSPC) + u'.';
}

}  // namespace

class TestWorkspaceFullDisk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savingOnAFullDiskKeepsTheFileAndTheEdits()
    {
        WorkspaceFixture fixture;
        CorvelTestFullDisk disk(fixture.projectPath());
        auto file = showFile(fixture, QStringLiteral("main.py"), "print(1)\n", QStringLiteral("print(12)\n"));
        const QStringList before = projectEntries(fixture);
        QVERIFY(disk.fill());

        QCoro::waitFor(file.model->saveSelectedFile(false));
        QCOMPARE(file.model->errorMessage(), std::optional<QString>(outOfSpace(QStringLiteral("main.py"))));
        QVERIFY(file.model->isDirty());
        QCOMPARE(fixture.read(QStringLiteral("main.py")), QByteArray("print(1)\n"));
        QCOMPARE(projectEntries(fixture), before);
    }

    // Two files to replace in, the open one among them: neither changes, and
    // the shown buffer keeps its text.
    void replacingOnAFullDiskChangesNoFile()
    {
        WorkspaceFixture fixture;
        CorvelTestFullDisk disk(fixture.projectPath());
        fixture.write(QStringLiteral("b.py"), "value = 1\nvalue += 1\n");
        auto file = showFile(fixture, QStringLiteral("a.py"), "value = 2\n", QStringLiteral("value = 2\n"));
        const QStringList before = projectEntries(fixture);
        QVERIFY(disk.fill());

        const auto replaced = QCoro::waitFor(file.model->files().replaceInProject(
            QStringLiteral("value"), QStringLiteral("total_of_every_value"),
            {{file.url, std::nullopt, std::nullopt}, {fixture.url(QStringLiteral("b.py")), std::nullopt, std::nullopt}},
            true, false));
        QVERIFY(!replaced);
        QCOMPARE(replaced.error().localizedDescription(), outOfSpace(QStringLiteral("a.py")));
        QCOMPARE(fixture.read(QStringLiteral("a.py")), QByteArray("value = 2\n"));
        QCOMPARE(fixture.read(QStringLiteral("b.py")), QByteArray("value = 1\nvalue += 1\n"));
        QCOMPARE(projectEntries(fixture), before);
        QVERIFY(file.editor->replacedWith.isEmpty());
        QVERIFY(!file.model->isDirty());
    }
};

CORVEL_TEST_CLASS(TestWorkspaceFullDisk)
#include "tst_workspace_full_disk.moc"
