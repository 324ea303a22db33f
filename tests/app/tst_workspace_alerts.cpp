// The project window's alerts over a real temporary project and a real
// dirty editor buffer.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"

#include "AppTestSupport.h"

#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelWorkspaceAlerts.h"
#include "CorvelWorkspaceWindow.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

namespace {

using Kind = CorvelAlertDescriptor::Kind;
using Role = CorvelAlertDescriptor::Role;
using Buttons = QList<CorvelAlertDescriptor::Button>;

// Returns the raw bytes, with no translation of line ends. A file that can't be opened reads as
// empty, so a check against this should expect some content, as the one for "X = 2\n" does.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A project whose main.py holds "X = 1\n", in a shown window with main.py
// open and edited ("edited X = 1\n", dirty).
struct EditedWindow {
    // The steps depend on each other: the window must have loaded the file before the keys are
    // sent. The Qt Test checks leave by a bare return, which a constructor allows; the helpers
    // below that return a value report failure through null instead.
    EditedWindow()
    {
        window = showWindowOpeningFile(root, path);
        text = window->editor()->textView();
        // Keys typed before the file's text has arrived would not give the buffer the tests
        // expect.
        QVERIFY(CorvelTest::waitFor([&] { return text->toPlainText() == QStringLiteral("X = 1\n"); }));
        // With the caret at the start, the seven typed characters land before the loaded text and
        // give "edited X = 1\n", the exact string later checks compare with.
        text->moveCursor(QTextCursor::Start);
        QTest::keyClicks(text, QStringLiteral("edited "));
        QTRY_VERIFY(window->model().isDirty());
    }
    // A test may end after its window is already gone. The QPointer is null then, and deleting
    // null does nothing. The body runs before the members are destroyed, so the window goes before
    // its temporary folder is removed.
    ~EditedWindow() { delete window.data(); }

    // Changes main.py behind the editor's back.
    void changeOnDisk(const QByteArray& bytes) const
    {
        writeFile(path, bytes);
        QFile changed(path);
        // setFileTime needs an open file. ReadWrite keeps the bytes just written, where WriteOnly
        // alone would truncate them.
        QVERIFY(changed.open(QIODevice::ReadWrite));
        // "X = 2\n" is as long as "X = 1\n", six bytes, so the size does not tell the versions
        // apart. Moving the time 60 seconds ahead makes the change visible even when both writes
        // fall within one step of the file system's clock.
        QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }

    // The order of these members matters: root is computed from dir and path from root, and all
    // three must be ready before the constructor's body writes and opens the file.
    QTemporaryDir dir;
    QString root = QDir(dir.path()).canonicalPath();
    QString path = root + QStringLiteral("/main.py");
    // Turns null by itself when the window is destroyed, so a test can check that a close did not
    // go through.
    QPointer<CorvelWorkspaceWindow> window;
    // Taken from the window's editor and not deleted here; use it only while the window lives.
    CorvelNativeCodeTextView* text = nullptr;
};

// The visible alerts of a window.
QList<CorvelAlertDialog*> visibleAlerts(QWidget* window)
{
    // The search covers all descendants, and an alert that was answered can still be among them
    // while hidden. Only visibility tells whether it is being shown.
    QList<CorvelAlertDialog*> shown;
    for (CorvelAlertDialog* alert : window->findChildren<CorvelAlertDialog*>()) {
        if (alert->isVisible()) {
            shown.append(alert);
        }
    }
    return shown;
}

// Polls until exactly one alert is visible and has this title, and returns null if that does not
// happen within `timeout` milliseconds. Two alerts at once count as none, so each successful wait
// also shows that the questions come one at a time.
CorvelAlertDialog* waitForAlert(QWidget* window, const QString& title, int timeout = 5000)
{
    CorvelAlertDialog* found = nullptr;
    const bool shown = CorvelTest::waitFor(
        [&] {
            const QList<CorvelAlertDialog*> shown = visibleAlerts(window);
            // Set afresh on each poll, so an earlier alert that is still up, or has just gone, is
            // never handed back under the new title.
            found = shown.size() == 1 && shown.first()->windowTitle() == title ? shown.first() : nullptr;
            return found != nullptr;
        },
        timeout);
    return shown ? found : nullptr;
}

// Finds a button by its whole text and returns null when there is none. The titles passed in must
// match those in the descriptor rows letter for letter.
QPushButton* button(QDialog* alert, const QString& title)
{
    for (QPushButton* push : alert->findChildren<QPushButton*>()) {
        if (push->text() == title) {
            return push;
        }
    }
    return nullptr;
}

// Finds the label by its object name, so renaming it in the dialog breaks these tests.
QString message(QDialog* alert)
{
    return alert->findChild<QLabel*>(QStringLiteral("alertMessage"))->text();
}

// The names of the windows the application shows while it lives.
class WindowsShown : public QObject {
public:
    // A filter on the application object sees events for the other objects too, so even a window
    // with no parent is noticed, which a search through the project window's children would miss.
    // Destroying this object ends the filtering.
    WindowsShown() { QCoreApplication::instance()->installEventFilter(this); }
    QStringList names;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // isWindow() is asked during the Show event itself. A widget shown without a parent counts
        // even if it gets one a moment later. The isWidgetType() test must come first, since it is
        // what makes the cast valid.
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            // A window without an object name adds an empty string, so it still changes the list
            // and fails an exact comparison.
            names.append(watched->objectName());
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

// Test columns store their values through Qt's metatype system. The macro has to stand outside any
// namespace, which is why these lines follow the unnamed one.
Q_DECLARE_METATYPE(Buttons)
Q_DECLARE_METATYPE(CorvelWorkspacePromptState)
Q_DECLARE_METATYPE(CorvelWorkspaceVersionControlState)

class TestWorkspaceAlerts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each alert's texts and buttons; Return never presses a destructive
    // button, and Escape answers with the cancel one.
    void descriptors_data()
    {
        // The first two columns are the input to due(); the others are what it must return.
        // `escape` is an index into `buttons`, not a role: 0 where Cancel comes first, 2 in the
        // "save" row where it comes last.
        QTest::addColumn<CorvelWorkspacePromptState>("prompts");
        QTest::addColumn<CorvelWorkspaceVersionControlState>("git");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<int>("escape");
        const QUrl main = QUrl::fromLocalFile(QStringLiteral("/p/main.py"));
        // The path "/" has no last component, so there is no file name to show. The "no name" rows
        // expect the message to say "the open file" in its place.
        const QUrl noName = QUrl::fromLocalFile(QStringLiteral("/"));
        CorvelWorkspacePromptState discard;
        discard.reloadDiscardConfirmationURL = main;
        QTest::newRow("discard") << discard << CorvelWorkspaceVersionControlState{} << "Discard Unsaved Changes?"
                                 << "main.py has unsaved changes. Reloading replaces them with the version on disk."
                                 << Buttons{{"Cancel", Role::cancel}, {"Reload from Disk", Role::destructive}} << 0;
        CorvelWorkspacePromptState disk;
        disk.externalChangeConfirmationURL = noName;
        // Only Overwrite is destructive here. Reload from Disk is plain in this alert, though it
        // is destructive in the "discard" and Git ones.
        QTest::newRow("disk, no name")
            << disk << CorvelWorkspaceVersionControlState{} << "File Changed on Disk"
            << "The open file changed on disk after it was opened. Overwriting replaces the version on disk with the "
               "editor buffer; reloading discards your unsaved changes."
            << Buttons{{"Cancel", Role::cancel}, {"Reload from Disk", Role::plain}, {"Overwrite", Role::destructive}}
            << 0;
        CorvelWorkspacePromptState save;
        // The markup in the name must reach the message unchanged; the descriptor neither strips
        // nor escapes it.
        save.unsavedChangesConfirmationURL = QUrl::fromLocalFile(QStringLiteral("/p/<b>x.py"));
        QTest::newRow("save") << save << CorvelWorkspaceVersionControlState{} << "Save Changes?"
                              << "<b>x.py has unsaved changes. If you don't save, your changes will be lost."
                              << Buttons{{"Save", Role::plain}, {"Don't Save", Role::destructive}, {"Cancel", Role::cancel}}
                              << 2;
        CorvelWorkspacePromptState empty;
        // The error is an optional, and assigning a null string still sets it. An alert is
        // therefore due because a value is present, even with no text. Its only button, OK, is not
        // a cancel button, yet Escape is expected to answer with it.
        empty.errorMessage = QString();
        QTest::newRow("empty error") << empty << CorvelWorkspaceVersionControlState{} << "Corvel" << "" << Buttons{{"OK", Role::plain}} << 0;
        // The first due in order wins.
        CorvelWorkspacePromptState all = discard;
        // `all` starts as a copy of `discard`, so with these three lines four questions are
        // pending at once, and only the discard one may come out.
        all.externalChangeConfirmationURL = main;
        all.unsavedChangesConfirmationURL = main;
        all.errorMessage = QStringLiteral("failed");
        QTest::newRow("all due: discard first")
            << all << CorvelWorkspaceVersionControlState{} << "Discard Unsaved Changes?"
            << "main.py has unsaved changes. Reloading replaces them with the version on disk."
            << Buttons{{"Cancel", Role::cancel}, {"Reload from Disk", Role::destructive}} << 0;
        CorvelWorkspaceVersionControlState branching;
        branching.gitBranchCreationPresented = true;
        branching.gitBranch = QStringLiteral("main");
        const Buttons branchButtons{{"Cancel", Role::cancel}, {"Create", Role::plain}};
        // The branch prompt waits for every other question: a refused
        // Create shows its reason before the prompt comes back.
        QTest::newRow("branch, after all") << all << branching << "Discard Unsaved Changes?"
                                           << "main.py has unsaved changes. Reloading replaces them with the version on disk."
                                           << Buttons{{"Cancel", Role::cancel}, {"Reload from Disk", Role::destructive}} << 0;
        // With the file questions absent, this row sets the error against the branch prompt alone
        // and shows that the error goes first.
        CorvelWorkspacePromptState failed;
        failed.errorMessage = QStringLiteral("failed");
        QTest::newRow("branch, after an error") << failed << branching << "Corvel" << "failed" << Buttons{{"OK", Role::plain}} << 0;
        QTest::newRow("branch alone") << CorvelWorkspacePromptState{} << branching << "Create Git Branch"
                                      << "Create a branch from main and switch to it." << branchButtons << 0;
        // The rows above hold copies of `branching`, so clearing the name here does not alter
        // them. The two spaces in the expected message are where the empty name stands.
        branching.gitBranch.clear();
        QTest::newRow("branch, no current branch") << CorvelWorkspacePromptState{} << branching << "Create Git Branch"
                                                   << "Create a branch from  and switch to it." << branchButtons << 0;
        // Adds the Git conflict to everything in `all`. Since `all` by itself yields the discard
        // question, this row shows that the conflict ranks ahead of it.
        CorvelWorkspacePromptState git = all;
        git.gitFileReloadConflictURL = main;
        // Keep Editor Changes has the cancel role, so Escape keeps the user's edits.
        const Buttons gitButtons{{"Keep Editor Changes", Role::cancel}, {"Reload from Disk", Role::destructive}};
        QTest::newRow("git, before the file questions")
            << git << CorvelWorkspaceVersionControlState{} << "File Changed by Git"
            << "Git changed main.py while the editor buffer was modified. Reload the Git version, or explicitly keep "
               "your editor changes."
            << gitButtons << 0;
        CorvelWorkspacePromptState gitNoName;
        gitNoName.gitFileReloadConflictURL = noName;
        QTest::newRow("git, no name")
            << gitNoName << CorvelWorkspaceVersionControlState{} << "File Changed by Git"
            << "Git changed the open file while the editor buffer was modified. Reload the Git version, or explicitly "
               "keep your editor changes."
            << gitButtons << 0;
    }

    void descriptors()
    {
        QFETCH(CorvelWorkspacePromptState, prompts);
        QFETCH(CorvelWorkspaceVersionControlState, git);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(Buttons, buttons);
        QFETCH(int, escape);
        const std::optional<CorvelAlertDescriptor> alert = CorvelAlertDescriptor::due(prompts, git);
        // due() returns an empty optional when nothing is pending, so this check must precede the
        // dereferences below.
        QVERIFY(alert);
        QCOMPARE(alert->title, title);
        QCOMPARE(alert->message, message);
        QCOMPARE(alert->buttons, buttons);
        QCOMPARE(alert->escapeButton(), escape);
        QVERIFY(alert->buttons.at(alert->defaultButton).role != Role::destructive);
        // Independent of the row: with neither prompts nor Git state set, no alert is due.
        QVERIFY(!CorvelAlertDescriptor::due(CorvelWorkspacePromptState{}, CorvelWorkspaceVersionControlState{}));
    }

    // Several questions at once are shown one at a time in their order,
    // each answered through the model; a file name is shown as plain text.
    void oneAtATimeInOrder()
    {
        EditedWindow edited;
        CorvelNativeWorkspaceModel& model = edited.window->model();
        const QUrl file = QUrl::fromLocalFile(edited.path);
        // All three are set in one update, in the reverse of the order they must appear in, so the
        // order of assignment can't be what produces the expected sequence.
        model.updatePrompts([&](CorvelWorkspacePromptState& prompts) {
            prompts.errorMessage = QStringLiteral("<b>failed</b>");
            prompts.externalChangeConfirmationURL = file;
            prompts.reloadDiscardConfirmationURL = file;
        });
        CorvelAlertDialog* alert = waitForAlert(edited.window, QStringLiteral("Discard Unsaved Changes?"));
        QVERIFY(alert);
        QCOMPARE(alert->windowModality(), Qt::WindowModal);
        QVERIFY(!button(alert, QStringLiteral("Reload from Disk"))->isDefault());
        QVERIFY(button(alert, QStringLiteral("Cancel"))->isDefault());
        QTest::mouseClick(button(alert, QStringLiteral("Cancel")), Qt::LeftButton);
        alert = waitForAlert(edited.window, QStringLiteral("File Changed on Disk"));
        QVERIFY(alert);
        // Cancelling clears only the question that was answered; the next one stays pending and is
        // what brings up the second alert.
        QVERIFY(!model.prompts().reloadDiscardConfirmationURL);
        QVERIFY(!button(alert, QStringLiteral("Overwrite"))->isDefault());
        QTest::keyClick(alert, Qt::Key_Escape);
        alert = waitForAlert(edited.window, QStringLiteral("Corvel"));
        QVERIFY(alert);
        QVERIFY(!model.prompts().externalChangeConfirmationURL);
        QCOMPARE(message(alert), QStringLiteral("<b>failed</b>"));
        // Left to detect the format itself, a QLabel would render this string as bold text and
        // hide the tags.
        QCOMPARE(alert->findChild<QLabel*>(QStringLiteral("alertMessage"))->textFormat(), Qt::PlainText);
        // Two questions were cancelled, so the edits must be intact. The error alert is still open
        // here and goes with the window when `edited` is destroyed.
        QVERIFY(model.isDirty());
        QCOMPARE(edited.text->toPlainText(), QStringLiteral("edited X = 1\n"));
    }

    // An alert with a message shows no window but its own: its message was
    // once shown before it had a parent, for a moment a window of its own,
    // which a window manager could map and make the active window.
    void anAlertShowsNoOtherWindow()
    {
        EditedWindow edited;
        // Made after the project window is shown, so that window's own Show event is not in the
        // list.
        WindowsShown shown;
        edited.window->model().updatePrompts(
            [](CorvelWorkspacePromptState& prompts) { prompts.errorMessage = QStringLiteral("failed"); });
        CorvelAlertDialog* alert = waitForAlert(edited.window, QStringLiteral("Corvel"));
        QVERIFY(alert);
        QCOMPARE(message(alert), QStringLiteral("failed"));
        // The whole list is compared: a second window, or the alert shown twice, would add an
        // entry and fail.
        QCOMPARE(shown.names, QStringList{QStringLiteral("workspaceAlert")});
    }

    // The branch alert: Create stays disabled for a blank name; Cancel keeps
    // the typed name; Create with unsaved edits is refused with a message,
    // after which the alert is back with the name typed.
    void createGitBranch()
    {
        EditedWindow edited;
        CorvelNativeWorkspaceModel& model = edited.window->model();
        // The test sets up no repository; the Git state is written straight into the model, and
        // that is enough to raise the alert.
        updateGit(model, [](CorvelWorkspaceVersionControlState& state) {
            state.gitBranch = QStringLiteral("main");
            state.gitBranchCreationPresented = true;
        });
        CorvelAlertDialog* alert = waitForAlert(edited.window, QStringLiteral("Create Git Branch"));
        QVERIFY(alert);
        QCOMPARE(message(alert), QStringLiteral("Create a branch from main and switch to it."));
        QCOMPARE(alert->textField()->placeholderText(), QStringLiteral("Branch name"));
        QPushButton* create = button(alert, QStringLiteral("Create"));
        QVERIFY(!create->isEnabled());
        QTest::keyClicks(alert->textField(), QStringLiteral("  "));
        // The field's text reaches the model untrimmed, while the button treats two spaces as
        // blank. Typing on therefore gives "  feature" with its leading spaces, which is what the
        // later checks expect.
        QCOMPARE(model.git().state().newGitBranchName, QStringLiteral("  "));
        QVERIFY(!create->isEnabled());
        QTest::keyClicks(alert->textField(), QStringLiteral("feature"));
        QVERIFY(create->isEnabled());
        QTest::mouseClick(button(alert, QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(!model.git().state().gitBranchCreationPresented);
        QCOMPARE(model.git().state().newGitBranchName, QStringLiteral("  feature"));
        // The next alert has the same title. Without waiting for this one to go, waitForAlert
        // could return the old dialog.
        QTRY_VERIFY(visibleAlerts(edited.window).isEmpty());

        updateGit(model, [](CorvelWorkspaceVersionControlState& state) { state.gitBranchCreationPresented = true; });
        alert = waitForAlert(edited.window, QStringLiteral("Create Git Branch"));
        QVERIFY(alert);
        QCOMPARE(alert->textField()->text(), QStringLiteral("  feature"));
        // The buffer is still dirty from the fixture's typing, which is what gets Create refused.
        QTest::mouseClick(button(alert, QStringLiteral("Create")), Qt::LeftButton);
        alert = waitForAlert(edited.window, QStringLiteral("Corvel"));
        QVERIFY(alert);
        QCOMPARE(message(alert), QStringLiteral("Save the active file before changing the Git working tree."));
        // The request for a branch stays set while the error is shown. The error ranks ahead of
        // it, so the branch alert gives way and returns once OK has cleared the error.
        QVERIFY(model.git().state().gitBranchCreationPresented);
        QTest::mouseClick(button(alert, QStringLiteral("OK")), Qt::LeftButton);
        alert = waitForAlert(edited.window, QStringLiteral("Create Git Branch"));
        QVERIFY(alert);
        QCOMPARE(alert->textField()->text(), QStringLiteral("  feature"));
        QVERIFY(!model.errorMessage());
        QTest::keyClick(alert, Qt::Key_Escape);
        QTRY_VERIFY(!model.git().state().gitBranchCreationPresented);
        QTRY_VERIFY(visibleAlerts(edited.window).isEmpty());
    }

    // A file Git changed under an edited buffer: keep the edits, or reload
    // Git's version.
    void fileChangedByGit_data()
    {
        // An empty `answer` stands for pressing Escape; otherwise it is the title of the button to
        // click.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("dirty");
        QTest::newRow("keep") << "Keep Editor Changes" << "edited X = 1\n" << true;
        QTest::newRow("reload") << "Reload from Disk" << "X = 2\n" << false;
        QTest::newRow("escape keeps") << "" << "edited X = 1\n" << true;
    }

    void fileChangedByGit()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        QFETCH(bool, dirty);
        EditedWindow edited;
        CorvelNativeWorkspaceModel& model = edited.window->model();
        // The disk must hold the new text before the question is raised, so that the "reload" row
        // has "X = 2\n" to load.
        edited.changeOnDisk("X = 2\n");
        model.updatePrompts([&](CorvelWorkspacePromptState& prompts) {
            prompts.gitFileReloadConflictURL = QUrl::fromLocalFile(edited.path);
        });
        CorvelAlertDialog* alert = waitForAlert(edited.window, QStringLiteral("File Changed by Git"));
        QVERIFY(alert);
        if (answer.isEmpty()) {
            QTest::keyClick(alert, Qt::Key_Escape);
        } else {
            QTest::mouseClick(button(alert, answer), Qt::LeftButton);
        }
        QTRY_VERIFY(!model.prompts().gitFileReloadConflictURL);
        QTRY_COMPARE(edited.text->toPlainText(), shown);
        QCOMPARE(model.isDirty(), dirty);
        // The version Git wrote is now the known one: no outside-change question.
        QCoro::waitFor(model.checkSelectedFileForExternalChange());
        // This matters most in the rows that keep the edits: the buffer then holds "edited X =
        // 1\n" while the disk holds "X = 2\n", and the difference must not be asked about a second
        // time.
        QVERIFY(!model.prompts().externalChangeConfirmationURL);
    }

    // The error stays with the model until OK is pressed.
    void errorMessageKeptUntilOK()
    {
        EditedWindow edited;
        CorvelNativeWorkspaceModel& model = edited.window->model();
        model.setErrorMessage(QStringLiteral("Could not save main.py."));
        CorvelAlertDialog* alert = waitForAlert(edited.window, QStringLiteral("Corvel"));
        QVERIFY(alert);
        // Showing the alert must not use up the message; it is still set while the dialog is open.
        QCOMPARE(model.errorMessage(), std::optional<QString>(QStringLiteral("Could not save main.py.")));
        QTest::mouseClick(button(alert, QStringLiteral("OK")), Qt::LeftButton);
        QTRY_VERIFY(!model.errorMessage());
        QVERIFY(visibleAlerts(edited.window).isEmpty());
    }

    // "Save Changes?" before closing: Escape cancels (the window stays, the
    // edits too); a refused Save (the file changed on disk meanwhile) leaves
    // the close unrun and asks about the outside change instead.
    void escapeAndRefusedSaveLeaveTheContinuationUnrun()
    {
        EditedWindow edited;
        // close() returns false because the close is turned down for now. The question follows as
        // a window-modal alert, so the call does not wait for the answer.
        QVERIFY(!edited.window->close());
        CorvelAlertDialog* alert = waitForAlert(edited.window, QStringLiteral("Save Changes?"));
        QVERIFY(alert);
        QVERIFY(button(alert, QStringLiteral("Save"))->isDefault());
        QTest::keyClick(alert, Qt::Key_Escape);
        QTRY_VERIFY(!edited.window->model().prompts().unsavedChangesConfirmationURL);
        QVERIFY(edited.window->isVisible());
        QVERIFY(edited.window->model().isDirty());

        // Changed only after the first alert is cancelled, so the first half tests Escape alone
        // and the second a Save that meets a newer file.
        edited.changeOnDisk("X = 2\n");
        QVERIFY(!edited.window->close());
        alert = waitForAlert(edited.window, QStringLiteral("Save Changes?"));
        QVERIFY(alert);
        QTest::mouseClick(button(alert, QStringLiteral("Save")), Qt::LeftButton);
        alert = waitForAlert(edited.window, QStringLiteral("File Changed on Disk"));
        QVERIFY(alert);
        // Checked before the pointer is used: had the close gone ahead and destroyed the window,
        // the QPointer would be null.
        QVERIFY(edited.window);
        QVERIFY(edited.window->isVisible());
        QVERIFY(edited.window->model().isDirty());
        // The refused Save wrote nothing: the file still holds the outside text, not "edited X =
        // 1\n".
        QCOMPARE(readFile(edited.path), QByteArray("X = 2\n"));
        QTest::mouseClick(button(alert, QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(visibleAlerts(edited.window).isEmpty());
        QVERIFY(edited.window->isVisible());
    }

    // The window's own poll, at its standard two seconds, raises "File
    // Changed on Disk" for a dirty buffer.
    void pollRaisesFileChangedOnDisk()
    {
        EditedWindow edited;
        // Set explicitly, so the timing below does not depend on the interval the window was
        // opened with.
        edited.window->setExternalChangeCheckInterval(CorvelNativeWorkspaceView::externalChangeCheckInterval);
        QElapsedTimer clock;
        edited.changeOnDisk("X = 2\n");
        // Started after the file is written, so the time that takes is not counted against the
        // poll.
        clock.start();
        // The wait is longer than the limit checked next, so a late poll fails there with its
        // elapsed time rather than as a missing alert.
        CorvelAlertDialog* alert = waitForAlert(edited.window, QStringLiteral("File Changed on Disk"), 10000);
        QVERIFY(alert);
        // One full interval is the longest wait for the next poll; the scaled second leaves room
        // for the check and for showing the dialog. With a scale of one that makes 2000 + 1000 =
        // 3000 milliseconds.
        QVERIFY2(clock.elapsed() <= CorvelNativeWorkspaceView::externalChangeCheckInterval + CorvelTest::scaled(1000),
                 qPrintable(QString::number(clock.elapsed())));
        QTest::mouseClick(button(alert, QStringLiteral("Reload from Disk")), Qt::LeftButton);
        QTRY_COMPARE(edited.text->toPlainText(), QStringLiteral("X = 2\n"));
        QVERIFY(!edited.window->model().isDirty());
    }

    // Reloading over unsaved edits asks first; Reload from Disk takes the
    // disk's text.
    void discardUnsavedChangesReloads()
    {
        EditedWindow edited;
        edited.changeOnDisk("X = 3\n");
        // On a dirty buffer this call only raises the question; the text is replaced after the
        // button is pressed.
        edited.window->model().reloadSelectedDocumentFromDisk();
        CorvelAlertDialog* alert = waitForAlert(edited.window, QStringLiteral("Discard Unsaved Changes?"));
        QVERIFY(alert);
        QTest::mouseClick(button(alert, QStringLiteral("Reload from Disk")), Qt::LeftButton);
        QTRY_COMPARE(edited.text->toPlainText(), QStringLiteral("X = 3\n"));
        QVERIFY(!edited.window->model().isDirty());
    }
};

CORVEL_TEST_CLASS(TestWorkspaceAlerts)
#include "tst_workspace_alerts.moc"
