// The panel's dialogs on a real project: their texts, the name each starts
// with, what their buttons do to the files, Return and Escape.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"
#include "CorvelWorkspaceAlerts.h"
#include "ProjectPanelTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Leaves four entries at the top of the project: a.py, b.py, c.py and pkg.
// invalidNamesAreRefusedByTheModel compares against that number, so an entry added here changes
// the count there.
void writeProject(WorkspaceFixture& fixture)
{
    fixture.write(QStringLiteral("a.py"), "A = 1\n");
    fixture.write(QStringLiteral("b.py"), "B = 1\n");
    fixture.write(QStringLiteral("c.py"), "C = 1\n");
    fixture.write(QStringLiteral("pkg/inner.py"), "I = 1\n");
}

// A missing label gives an empty string, not a crash, so it fails the caller's comparison with the
// expected text.
QString labelText(QDialog* dialog, const char* name)
{
    auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

// Chooses a menu entry of the row and waits for the dialog it opens.
CorvelAlertDialog* openFromMenu(PanelFixture& panel, const QString& row, const QStringList& entry)
{
    // A QVERIFY2 that fails inside run() returns from run() only, so this function carries on; the
    // caller's QVERIFY(dialog) is what ends the test when no dialog came up.
    PanelTest::run(panel.panel->contextMenu(panel.node(row)), entry);
    CorvelAlertDialog* dialog = panel.panel->dialogWindow();
    // A dialog that is not exposed in time is reported as null, just like one that never opened,
    // so callers need a single check for both.
    if (dialog && !CorvelTest::waitForWindowExposed(dialog)) {
        return nullptr;
    }
    return dialog;
}

}  // namespace

// Each test makes its own PanelFixture and writes its files before start(), then opens dialogs
// with openFromMenu(), which runs the action from the menu description without showing a menu.
// Dialog closings and file changes are awaited with the QTRY macros, which keep the event loop
// running.
class TestProjectPanelDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newItemDialogs_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("name");
        // A path relative to the project, or a name pattern when it holds a *; newItemDialogs()
        // takes a different branch for a pattern.
        QTest::addColumn<QString>("created");
        QTest::addColumn<bool>("isFolder");

        // The menu is opened on a file, so the new one is expected in that file's folder:
        // pkg/inner.py leads to pkg/untitled.py.
        QTest::newRow("python file beside a file")
            << "pkg/inner.py" << QStringList{"New", "Python File"} << "New Python File" << "Python file name"
            << "Enter the Python file name." << "untitled.py" << "pkg/untitled.py" << false;
        QTest::newRow("file in a folder") << "pkg" << QStringList{"New", "File"} << "New File" << "File name"
                                          << "Enter the file name." << "untitled" << "pkg/untitled" << false;
        QTest::newRow("folder in the project folder")
            << "" << QStringList{"New", "Directory"} << "New Folder" << "Folder name" << "Enter the folder name."
            << "New Folder" << "New Folder" << true;
        // A taken name gives a free one, opened in the editor.
        QTest::newRow("taken python name") << "a.py" << QStringList{"New", "Python File"} << "New Python File"
                                           << "Python file name" << "Enter the Python file name." << "untitled.py"
                                           << "untitled*.py" << false;
    }
    void newItemDialogs()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, entry);
        QFETCH(QString, title);
        QFETCH(QString, placeholder);
        QFETCH(QString, message);
        QFETCH(QString, name);
        QFETCH(QString, created);
        QFETCH(bool, isFolder);

        PanelFixture panel;
        writeProject(panel.fixture);
        // The tag must match the row's name in newItemDialogs_data() exactly. Otherwise
        // untitled.py is not written, the new file takes that name, and the wait for two matches
        // runs out.
        if (QTest::currentDataTag() == QByteArray("taken python name")) {
            panel.fixture.write(QStringLiteral("untitled.py"), "");
        }
        panel.start();
        // The rows for a.py and the project folder still expect their item at the top, so the node
        // whose menu is used decides the place, not the folder clicked last.
        panel.click(QStringLiteral("pkg"));
        CorvelAlertDialog* dialog = openFromMenu(panel, row, entry);
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        // isModal() is true for application modality as well; this narrows it to a dialog that
        // blocks only its own parent windows.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(panel.panel->dialogTitle(), title);
        QCOMPARE(labelText(dialog, "alertTitle"), title);
        QCOMPARE(labelText(dialog, "alertMessage"), message);
        QCOMPARE(dialog->textField()->placeholderText(), placeholder);
        // For the taken name this is still untitled.py: the field offers the plain name, and a
        // free one is found only on creation.
        QCOMPARE(dialog->textField()->text(), name);
        QCOMPARE(panel.panel->projectDialogName(), name);
        // Return creates.
        QTest::keyClick(dialog->textField(), Qt::Key_Return);
        QTRY_COMPARE(panel.panel->projectDialog().has_value(), false);
        // With untitled.py already there, untitled*.py has to match two files; a single match
        // would mean that nothing was made or that the old file was overwritten.
        if (created.contains(u'*')) {
            // Beside the one that holds the name, under a free one.
            QTRY_COMPARE(QDir(panel.path(QString())).entryList({created}, QDir::Files).size(), 2);
            // The optional has to hold a value before the next line dereferences it.
            QTRY_VERIFY(panel.model->selectedFileURL().has_value());
            const QString opened = panel.model->selectedFileURL()->fileName();
            QVERIFY(opened != QLatin1String("untitled.py") && opened.startsWith(QLatin1String("untitled")));
            return;
        }
        // Waiting for the path comes first because isDir() is also false for a path that doesn't
        // exist, which would let a file row pass too early.
        QTRY_VERIFY(QFileInfo::exists(panel.path(created)));
        QCOMPARE(QFileInfo(panel.path(created)).isDir(), isFolder);
        if (!isFolder) {
            QTRY_COMPARE(panel.model->selectedFileURL(), std::optional<QUrl>(panel.url(created)));
        }
    }

    void renameStartsWithTheName()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        panel.start();
        CorvelAlertDialog* dialog = openFromMenu(panel, QStringLiteral("b.py"), {QStringLiteral("Rename…")});
        QVERIFY(dialog);
        QCOMPARE(labelText(dialog, "alertTitle"), QStringLiteral("Rename Item"));
        QCOMPARE(labelText(dialog, "alertMessage"), QStringLiteral("Enter the new name."));
        QCOMPARE(dialog->textField()->placeholderText(), QStringLiteral("New name"));
        QCOMPARE(dialog->textField()->text(), QStringLiteral("b.py"));
        QCOMPARE(dialog->button(1)->text(), QStringLiteral("Rename"));
        // Typing replaces selected text, so the field ends up as renamed.py whatever the dialog
        // had selected or wherever its cursor stood.
        dialog->textField()->selectAll();
        QTest::keyClicks(dialog->textField(), QStringLiteral("renamed.py"));
        QTest::mouseClick(dialog->button(1), Qt::LeftButton);
        QTRY_VERIFY(QFileInfo::exists(panel.path(QStringLiteral("renamed.py"))));
        // Checked once, with no wait: when the new name exists the old one must already be gone,
        // so a copy in place of a rename fails here.
        QVERIFY(!QFileInfo::exists(panel.path(QStringLiteral("b.py"))));
        // The row can appear later than the file, and the second dialog below is opened from that
        // row.
        QTRY_VERIFY(panel.shows(QStringLiteral("renamed.py")));

        // The same name changes nothing and says nothing.
        dialog = openFromMenu(panel, QStringLiteral("renamed.py"), {QStringLiteral("Rename…")});
        QVERIFY(dialog);
        QTest::mouseClick(dialog->button(1), Qt::LeftButton);
        QTRY_VERIFY(!panel.panel->dialogWindow());
        QCOMPARE(panel.model->errorMessage(), std::nullopt);
        QVERIFY(QFileInfo::exists(panel.path(QStringLiteral("renamed.py"))));
    }

    void invalidNamesAreRefusedByTheModel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces") << "   ";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("slash") << "a/b.py";
    }
    void invalidNamesAreRefusedByTheModel()
    {
        QFETCH(QString, name);
        PanelFixture panel;
        writeProject(panel.fixture);
        panel.start();
        CorvelAlertDialog* dialog = openFromMenu(panel, QStringLiteral("a.py"), {QStringLiteral("New"), QStringLiteral("File")});
        QVERIFY(dialog);
        dialog->textField()->setText(name);
        QTest::mouseClick(dialog->button(1), Qt::LeftButton);
        // The dialog closes on a refused name too; the refusal shows up in the model's
        // errorMessage(), not in the dialog.
        QTRY_VERIFY(!panel.panel->dialogWindow());
        QCOMPARE(panel.model->errorMessage(), std::optional<QString>(QStringLiteral("Enter a valid file or folder name.")));
        // NoDotAndDotDot keeps "." and ".." out of the count, which would otherwise be 6. Four
        // means that no file was added at the top.
        QCOMPARE(QDir(panel.path(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 4);
    }

    void deleteAsksFirst()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        panel.start();
        panel.click(QStringLiteral("a.py"));
        // The plain click has taken effect before the Ctrl clicks extend the selection.
        QTRY_VERIFY(panel.model->selectedFileURL().has_value());
        panel.click(QStringLiteral("b.py"), Qt::ControlModifier);
        panel.click(QStringLiteral("c.py"), Qt::ControlModifier);
        // b.py is one of three selected files, so its menu speaks for the whole selection: the
        // entry counts 3, not the one row it was opened on.
        const QList<CorvelMenuRow> menu = panel.panel->contextMenu(panel.node(QStringLiteral("b.py")));
        QVERIFY(PanelTest::find(menu, {QStringLiteral("Delete 3 Files…")}));
        CorvelAlertDialog* dialog = openFromMenu(panel, QStringLiteral("b.py"), {QStringLiteral("Delete 3 Files…")});
        QVERIFY(dialog);
        QCOMPARE(labelText(dialog, "alertTitle"), QStringLiteral("Move 3 Files to Trash?"));
        QCOMPARE(labelText(dialog, "alertMessage"), QStringLiteral("3 selected files will be moved to the Trash."));
        QCOMPARE(dialog->textField(), nullptr);
        QCOMPARE(dialog->button(0)->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog->button(1)->text(), QStringLiteral("Move to Trash"));
        // Return never presses the destructive button: it cancels.
        QVERIFY(!dialog->button(1)->isDefault());
        // Sent to the dialog itself, as there is no text field; QDialog answers Return by clicking
        // its default button.
        QTest::keyClick(dialog, Qt::Key_Return);
        QTRY_VERIFY(!panel.panel->dialogWindow());
        QVERIFY(QFileInfo::exists(panel.path(QStringLiteral("b.py"))));
        // Cancelling keeps the selection, which the second pass needs to find "Delete 3 Files…"
        // again.
        QCOMPARE(panel.selectedNames(), (QStringList{"a.py", "b.py", "c.py"}));

        dialog = openFromMenu(panel, QStringLiteral("b.py"), {QStringLiteral("Delete 3 Files…")});
        QVERIFY(dialog);
        QTest::mouseClick(dialog->button(1), Qt::LeftButton);
        // Only b.py is waited for. The next two checks run once, so all three files have to be
        // gone by the time b.py is seen missing.
        QTRY_VERIFY(!QFileInfo::exists(panel.path(QStringLiteral("b.py"))));
        QVERIFY(!QFileInfo::exists(panel.path(QStringLiteral("a.py"))));
        QVERIFY(!QFileInfo::exists(panel.path(QStringLiteral("c.py"))));
        // A cleared selection is nullopt, not an empty list.
        QCOMPARE(panel.panel->selectedFileURLs(), std::nullopt);
        QCOMPARE(panel.panel->selectionAnchorURL(), std::nullopt);
        QTRY_VERIFY(!panel.shows(QStringLiteral("b.py")));
    }

    void deleteOneNamesItAndEscapeCancels()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        // A file name that reads as an HTML tag. Windows doesn't allow < and > in names, so this
        // file can be written only on other systems.
        panel.fixture.write(QStringLiteral("<img src=x>.py"), "\n");
        panel.start();
        panel.rightClick(QStringLiteral("<img src=x>.py"));
        QTRY_VERIFY(panel.panel->contextMenuWindow());
        // openFromMenu() doesn't use this window, so it is closed before the dialog opens.
        panel.panel->contextMenuWindow()->close();
        CorvelAlertDialog* dialog = openFromMenu(panel, QStringLiteral("<img src=x>.py"), {QStringLiteral("Delete…")});
        QVERIFY(dialog);
        QCOMPARE(labelText(dialog, "alertTitle"), QStringLiteral("Move to Trash?"));
        QCOMPARE(labelText(dialog, "alertMessage"), QStringLiteral("“<img src=x>.py” will be moved to the Trash."));
        // QLabel's default AutoText could take the name for markup and try to show an image; plain
        // text shows it letter by letter.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("alertMessage"))->textFormat(), Qt::PlainText);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!panel.panel->dialogWindow());
        QCOMPARE(panel.panel->projectDialog().has_value(), false);
        QVERIFY(QFileInfo::exists(panel.path(QStringLiteral("<img src=x>.py"))));
    }

    void discardNamesTheFileAndRevertsBothPaths()
    {
        PanelFixture panel;
        writeProject(panel.fixture);
        // An empty folder, not a repository: no git command runs in this test. The change is put
        // into the model's state by hand, and the recording version control only notes what is
        // asked of it.
        QDir().mkpath(panel.path(QStringLiteral(".git")));
        panel.start();
        // In git's short status "R " is a rename in the index with no further change in the
        // working tree. The new path comes first, then the old one, which needs no file on disk.
        const CorvelExternalHelperClient::GitChange change{QStringLiteral("R "), QStringLiteral("pkg/inner.py"),
                                                           QStringLiteral("old/name.py")};
        // Has to follow start(), which creates the model.
        updateGit(*panel.model, [&](CorvelWorkspaceVersionControlState& git) { git.gitChanges = {change}; });
        panel.click(QStringLiteral("pkg"));
        CorvelAlertDialog* dialog = openFromMenu(panel, QStringLiteral("pkg/inner.py"),
                                                 {QStringLiteral("Git"), QStringLiteral("Discard Changes…")});
        QVERIFY(dialog);
        QCOMPARE(labelText(dialog, "alertTitle"), QStringLiteral("Discard Changes?"));
        QCOMPARE(labelText(dialog, "alertMessage"),
                 QStringLiteral("All uncommitted changes to “inner.py” will be permanently discarded."));
        QCOMPARE(dialog->button(1)->text(), QStringLiteral("Discard Changes"));
        QVERIFY(!dialog->button(1)->isDefault());
        QTest::mouseClick(dialog->button(0), Qt::LeftButton);
        QTRY_VERIFY(!panel.panel->dialogWindow());
        QVERIFY(panel.versionControl->discarded.isEmpty());

        dialog = openFromMenu(panel, QStringLiteral("pkg/inner.py"),
                              {QStringLiteral("Git"), QStringLiteral("Discard Changes…")});
        QVERIFY(dialog);
        QTest::mouseClick(dialog->button(1), Qt::LeftButton);
        // The size is awaited first because first() needs a non-empty list. Both paths arrive
        // relative to the project, and the old one must come along, since undoing a rename
        // concerns both names.
        QTRY_COMPARE(panel.versionControl->discarded.size(), 1);
        QCOMPARE(panel.versionControl->discarded.first().first, QStringLiteral("pkg/inner.py"));
        QCOMPARE(panel.versionControl->discarded.first().second, std::optional<QString>(QStringLiteral("old/name.py")));
    }
};

CORVEL_TEST_CLASS(TestProjectPanelDialogs)

#include "tst_panel_dialogs.moc"
