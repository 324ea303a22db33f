// The Commit tool window by clicks: ticks, select-all and the count, the
// rules while an operation runs, the commit button's rules, the two empty
// states, the conflict banner and the discard confirmation (their pictures
// in docs/ are the end-to-end suite's, of the real window).
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"

#include "CorvelActionEmptyState.h"
#include "CorvelCommitPanel.h"
#include "CorvelHelperSetupController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceAlerts.h"
#include "CorvelWorkspaceGit.h"
#include "WorkspaceTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Change = CorvelExternalHelperClient::GitChange;
using Panel = CorvelCommitPanel;

namespace {

// Fixed colours, so that the checks on status words do not depend on the current theme.
CorvelInk ink()
{
    CorvelInk ink;
    ink.palette.gold = QColor(230, 180, 60);
    ink.palette.canvas = QColor(30, 31, 34);
    ink.palette.panel = QColor(40, 41, 45);
    ink.palette.blue = QColor(90, 150, 250);
    return ink;
}

// Two-letter git states, each with its path and, for the rename, the old path. The tests depend on
// the order: mid(0, 2) has no conflict, mid(0, 4) adds the folder and the rename, and at(3) is the
// rename. One of the six is a conflict, so five can be ticked.
const QList<Change> kMixed{{u"M "_s, u"src/app.py"_s, {}},       {u" M"_s, u"README.md"_s, {}},
                           {u"??"_s, u"notes/"_s, {}},            {u"R "_s, u"pkg/new_name.py"_s, u"pkg/old.py"_s},
                           {u" D"_s, u"gone.toml"_s, {}},         {u"UU"_s, u"conflicted.py"_s, {}}};

// A settled model of a project with the files of `changes` on disk and the
// changes published as a status refresh would; null when its own first
// refresh never ended.
std::unique_ptr<CorvelNativeWorkspaceModel> modelWith(WorkspaceFixture& fixture, const QList<Change>& changes,
                                                      const QSet<QString>& selection)
{
    for (const Change& change : changes) {
        // A path ending in a slash is a folder, and " D" is a file deleted from the working tree.
        // Neither is written, so gone.toml is really absent when the panel looks for it.
        if (!change.path.endsWith(u'/') && change.status != " D"_L1) {
            fixture.write(change.path, "x = 1\n");
        }
    }
    // Gives the untracked folder "notes/" of kMixed something on disk.
    fixture.write(u"notes/todo.txt"_s, "todo\n");
    CorvelWorkspaceGit::install();
    auto model = fixture.makeModel();
    // The model's own first refresh must not land over the changes set here.
    if (!CorvelTest::waitFor([&] { return !model->git().state().gitStatusRefreshing; }, 10000))
        return nullptr;
    updateGit(*model, [&](CorvelWorkspaceVersionControlState& git) {
        git.gitChanges = changes;
        git.selectedGitPaths = selection;
        git.gitStatus = CorvelWorkspaceGit::statusSummary(0, static_cast<int>(changes.size()));
        // The conflict list is built again from the changes, so that the two agree as they would
        // after a refresh. Tests that want them to differ set the list themselves.
        git.gitConflictPaths.clear();
        for (const Change& change : changes) {
            if (change.isConflict()) {
                git.gitConflictPaths.append(change.path);
            }
        }
        if (!git.gitConflictPaths.isEmpty()) {
            // Conflicts take over the summary: kMixed is first summed up as (0, 6) and then as (1,
            // 0).
            git.gitStatus = CorvelWorkspaceGit::statusSummary(static_cast<int>(git.gitConflictPaths.size()), 0);
        }
    });
    return model;
}

// The panel in a window of the chrome's size and colours.
std::unique_ptr<QWidget> host(CorvelNativeWorkspaceModel& model, Panel*& panel)
{
    // The window owns the panel through its parent, so the raw pointer handed back is good only
    // while the window lives. The panel works on the model by reference; callers declare the
    // window after the model so that it goes first.
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, ink().palette.panel);
    palette.setColor(QPalette::Base, ink().palette.canvas);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(60, 62, 66));
    palette.setColor(QPalette::ButtonText, Qt::white);
    window->setPalette(palette);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    panel = new Panel(model, ink(), window.get());
    layout->addWidget(panel);
    // The height decides how many rows are in view, and with it the limit that
    // rowsAreBuiltAsTheyComeIntoView sets on built rows.
    window->resize(320, 520);
    window->show();
    return window;
}

}  // namespace

// The tests go both ways: a click on the panel is checked in the model's Git state, and a state
// published with updateGit is checked in the panel, mostly at once, without waiting. Each builds
// its own fixture, model and window in that order, so they are destroyed in reverse.
class TestCommitPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusWords_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("word");
        QTest::newRow("conflict") << "UU" << "Conflict";
        QTest::newRow("both added") << "AA" << "Conflict";
        QTest::newRow("untracked") << "??" << "Untracked";
        // Two letters give one word, so one of them has to win: "AM" stays Added although it was
        // modified later.
        QTest::newRow("added then modified") << "AM" << "Added";
        // Here the second letter wins: a renamed file that was then deleted is Deleted.
        QTest::newRow("renamed then deleted") << "RD" << "Deleted";
        QTest::newRow("renamed") << "R " << "Renamed";
        QTest::newRow("modified") << " M" << "Modified";
        // A state without a word of its own shows its letter, with the blank removed.
        QTest::newRow("type change") << " T" << "T";
    }
    void statusWords()
    {
        QFETCH(QString, status);
        // QTEST compares with the "word" column of the current row, which therefore needs no
        // fetching.
        QTEST(Panel::statusLabel(Change{status, u"a.py"_s, {}}), "word");
    }

    void helpTexts()
    {
        // The state keeps both its characters, so "R " is followed by the separator's own blank,
        // giving two. The flag tells whether the file exists; true adds nothing.
        QCOMPARE(Panel::helpText({u"R "_s, u"b.py"_s, u"a.py"_s}, true), u"R  · b.py (from a.py)"_s);
        // The notes add up in a fixed order: the conflict first, then " · deleted" for the missing
        // file.
        QCOMPARE(Panel::helpText({u"UU"_s, u"c.py"_s, {}}, false), u"UU · c.py · resolve before committing · deleted"_s);
    }

    void emptyStates()
    {
        WorkspaceFixture fixture;
        auto model = modelWith(fixture, {}, {});
        QVERIFY(model);
        Panel* panel = nullptr;
        auto window = host(*model, panel);
        // With no changes listed, the status text picks the empty state. This one offers only the
        // start of a repository and has no footnote.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) { git.gitStatus = CorvelWorkspaceGit::notARepository; });
        QVERIFY(!panel->showsCommitForm());
        QCOMPARE(panel->emptyState()->message(), CorvelWorkspaceGit::notARepository);
        QCOMPARE(panel->emptyState()->actions().size(), 1);
        QCOMPARE(panel->emptyState()->actions().at(0).title, u"Start a local repository"_s);
        QCOMPARE(panel->emptyState()->footnote(), std::optional<QString>());

        // Any list without changes in a repository gives the other empty state, with Push and
        // Amend.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) { git.gitStatus = u"Working tree clean"_s; });
        QCOMPARE(panel->emptyState()->actions().size(), 2);
        QCOMPARE(panel->emptyState()->actions().at(0).title, u"Push"_s);
        QCOMPARE(panel->emptyState()->actions().at(1).title, u"Amend last commit"_s);
        QCOMPARE(panel->emptyState()->footnote(),
                 std::optional<QString>(u"Files you change appear here, ready to be committed."_s));

        // "Amend last commit": the form with an empty list, Amend once a message is there.
        QTest::mouseClick(panel->emptyState()->actionButton(1), Qt::LeftButton);
        // The amend flag in the model is what brings up the form, although there is still nothing
        // to list.
        QVERIFY(model->git().state().gitAmend);
        QVERIFY(panel->showsCommitForm());
        QCOMPARE(panel->countText()->text(), u"0/0"_s);
        // An empty list must not count as "all selected", though zero of zero are ticked.
        QVERIFY(!panel->selectAllBox()->isChecked());
        QCOMPARE(panel->commitButton()->text(), u"Amend"_s);
        // Amending needs no ticked file, but it does need a message; the button comes on once one
        // is typed.
        QVERIFY(!panel->commitButton()->isEnabled());
        QTest::keyClicks(panel->messageEditor(), u"Better words"_s);
        QCOMPARE(model->git().state().gitCommitMessage, u"Better words"_s);
        QVERIFY(panel->commitButton()->isEnabled());
        // A check box reacts only on its indicator and text. The middle of a stretched one can lie
        // beyond them, so the click goes five pixels from the left edge.
        QTest::mouseClick(panel->amendBox(), Qt::LeftButton, {}, QPoint(5, panel->amendBox()->height() / 2));
        QVERIFY(!model->git().state().gitAmend);
        // With amend off and no changes, nothing is left to commit and the empty state returns.
        QVERIFY(!panel->showsCommitForm());
    }

    void ticksSelectAllAndCount()
    {
        WorkspaceFixture fixture;
        auto model = modelWith(fixture, kMixed, {u"src/app.py"_s});
        QVERIFY(model);
        Panel* panel = nullptr;
        auto window = host(*model, panel);
        QVERIFY(panel->showsCommitForm());
        QVERIFY(panel->banner()->isVisible());
        // Six changes, less the one conflict, make five that can be ticked.
        QCOMPARE(panel->countText()->text(), u"1/5"_s);
        QVERIFY(!panel->selectAllBox()->isChecked());
        QCOMPARE(panel->selectAllBox()->toolTip(), u"Clear selection"_s);
        // A row in conflict has no tick box at all, so asking for it gives null; its word is shown
        // all the same.
        QVERIFY(!panel->includeBox(u"conflicted.py"_s));
        QCOMPARE(panel->statusWord(u"conflicted.py"_s)->text(), u"Conflict"_s);
        QCOMPARE(panel->includeBox(u"README.md"_s)->accessibleName(), u"Include README.md in commit"_s);
        QCOMPARE(panel->includeBox(u"README.md"_s)->toolTip(), u"Include in commit"_s);
        // The word's colour follows the tick: green for a ticked row, while the unticked README.md
        // has the gold of the test's ink.
        QCOMPARE(panel->statusWord(u"src/app.py"_s)->palette().color(QPalette::WindowText), Panel::includedGreen);
        QCOMPARE(panel->statusWord(u"README.md"_s)->palette().color(QPalette::WindowText), ink().palette.gold);
        // A folder and a deleted file cannot be opened; a rename names its source.
        QVERIFY(!panel->openButton(u"notes/"_s)->isEnabled());
        QVERIFY(!panel->openButton(u"gone.toml"_s)->isEnabled());
        QVERIFY(panel->row(u"gone.toml"_s)->toolTip().endsWith(u" · deleted"_s));
        QVERIFY(panel->row(u"pkg/new_name.py"_s)->toolTip().contains(u" (from pkg/old.py)"_s));

        QTest::mouseClick(panel->includeBox(u"README.md"_s), Qt::LeftButton);
        QCOMPARE(model->git().state().selectedGitPaths, (QSet<QString>{u"src/app.py"_s, u"README.md"_s}));
        QCOMPARE(panel->countText()->text(), u"2/5"_s);
        QTest::mouseClick(panel->includeBox(u"src/app.py"_s), Qt::LeftButton);
        QCOMPARE(model->git().state().selectedGitPaths, QSet<QString>{u"README.md"_s});

        // One of five is ticked, so the click fills in the rest rather than clearing.
        // conflicted.py stays out of the selection.
        QTest::mouseClick(panel->selectAllBox(), Qt::LeftButton);
        QCOMPARE(model->git().state().selectedGitPaths,
                 (QSet<QString>{u"src/app.py"_s, u"README.md"_s, u"notes/"_s, u"pkg/new_name.py"_s, u"gone.toml"_s}));
        QVERIFY(panel->selectAllBox()->isChecked());
        QCOMPARE(panel->countText()->text(), u"5/5"_s);
        // With all five ticked, the same click clears them.
        QTest::mouseClick(panel->selectAllBox(), Qt::LeftButton);
        QVERIFY(model->git().state().selectedGitPaths.isEmpty());
        QCOMPARE(panel->selectAllBox()->toolTip(), u"Select all"_s);

        // Opening a row selects its file, which the row then shows.
        QTest::mouseClick(panel->openButton(u"src/app.py"_s), Qt::LeftButton);
        // The file is opened after the click has returned, so the selection is waited for.
        QTRY_COMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(u"src/app.py"_s)));
    }

    // While an operation runs the changing controls are off; the reading
    // ones stay; conflicts keep Commit off and show the hint.
    void rulesWhileBusyAndCommitRules()
    {
        WorkspaceFixture fixture;
        // The first two changes only, so that no conflict keeps the commit button off, and one of
        // them ticked.
        auto model = modelWith(fixture, kMixed.mid(0, 2), {u"src/app.py"_s});
        QVERIFY(model);
        Panel* panel = nullptr;
        auto window = host(*model, panel);
        QVERIFY(!panel->commitButton()->isEnabled());  // no message yet
        // A message of nothing but blanks and line breaks counts as none.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) { git.gitCommitMessage = u" \n "_s; });
        QVERIFY(!panel->commitButton()->isEnabled());
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) { git.gitCommitMessage = u"Fix"_s; });
        QVERIFY(panel->commitButton()->isEnabled());
        QVERIFY(!panel->progressIndicator()->isVisible());
        QVERIFY(!panel->conflictHint()->isVisible());

        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            git.gitOperationInProgress = true;
            git.gitStatus = u"Pushing…"_s;
        });
        QVERIFY(!panel->commitButton()->isEnabled());
        QVERIFY(!panel->pushButton()->isEnabled());
        QVERIFY(!panel->includeBox(u"README.md"_s)->isEnabled());
        // Only the controls that would change what the operation works on are off. Select-all,
        // amend, the message and opening a file stay usable while it runs.
        QVERIFY(panel->selectAllBox()->isEnabled());
        QVERIFY(panel->amendBox()->isEnabled());
        QVERIFY(panel->messageEditor()->isEnabled());
        QVERIFY(panel->openButton(u"README.md"_s)->isEnabled());
        QVERIFY(panel->progressIndicator()->isVisible());
        QCOMPARE(panel->statusText()->text(), u"Pushing…"_s);
        // A click while busy changes nothing in Git: Push is refused by the model too.
        CorvelWorkspaceGit::of(*model)->pushFromPanel();
        QCOMPARE(model->git().state().gitStatus, u"Pushing…"_s);

        // The operation ends in the same update that clears the ticks. The message "Fix" is still
        // there, so the empty selection alone keeps the button off.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            git.gitOperationInProgress = false;
            git.selectedGitPaths.clear();
        });
        QVERIFY(!panel->commitButton()->isEnabled());  // nothing ticked, no amend
        // A file is ticked again, which leaves the conflict as the only obstacle. x.py is not
        // among the listed changes: the conflict list decides, and not the rows.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            git.selectedGitPaths = {u"README.md"_s};
            git.gitConflictPaths = {u"x.py"_s};
        });
        QVERIFY(!panel->commitButton()->isEnabled());
        QVERIFY(panel->conflictHint()->isVisible());
    }

    // The placeholder shows only while the message is empty and the box
    // has no focus.
    void messagePlaceholder()
    {
        WorkspaceFixture fixture;
        auto model = modelWith(fixture, kMixed.mid(0, 2), {});
        QVERIFY(model);
        Panel* panel = nullptr;
        auto window = host(*model, panel);
        // Focus reaches a widget only in the active window, so the focus checks below would never
        // pass without this.
        QVERIFY(CorvelTest::waitForWindowActive(window.get()));
        QPlainTextEdit* message = panel->messageEditor();
        QCOMPARE(message->placeholderText(), u"Commit Message"_s);
        message->setFocus();
        QTRY_VERIFY(message->hasFocus());
        QCOMPARE(message->placeholderText(), QString());
        // Any other control that takes focus would do. The message is empty throughout, so the
        // placeholder changes with the focus alone.
        panel->amendBox()->setFocus();
        QTRY_VERIFY(!message->hasFocus());
        QCOMPARE(message->placeholderText(), u"Commit Message"_s);
    }

    // Thousands of changes: only the rows in view (and a few beyond) are
    // built; scrolling builds the others as they come into view, each
    // looking at the disk again, and they work as any row.
    void rowsAreBuiltAsTheyComeIntoView()
    {
        WorkspaceFixture fixture;
        QList<Change> many;
        many.append({u" M"_s, u"first.py"_s, {}});
        // One modified file and 2999 deleted ones make 3000. The number is padded to four digits,
        // so index 7 gives gone/f0007.py and the last is gone/f2999.py. Being " D", they are not
        // written to disk, which keeps the set-up short.
        for (int index = 1; index < 3000; ++index) {
            many.append({u" D"_s, u"gone/f%1.py"_s.arg(index, 4, 10, QLatin1Char('0')), {}});
        }
        auto model = modelWith(fixture, many, {});
        QVERIFY(model);
        Panel* panel = nullptr;
        auto window = host(*model, panel);
        // Counts the row widgets that exist now, by the prefix of their object name, whether or
        // not they are in view.
        const auto built = [&] {
            return panel->findChildren<QWidget*>(QRegularExpression(u"^row:"_s)).size();
        };
        QVERIFY(panel->row(u"first.py"_s));
        QVERIFY(panel->openButton(u"first.py"_s)->isEnabled());
        // A row that has not been built is null.
        QVERIFY(!panel->row(u"gone/f2999.py"_s));
        // A generous limit: it allows for rows beyond the visible ones, yet fails at once if the
        // whole list is built.
        QVERIFY2(built() < 60, qPrintable(QString::number(built())));
        // The count comes from the changes and not from the built rows, so it is complete from the
        // start.
        QCOMPARE(panel->countText()->text(), u"0/3000"_s);

        // The first file goes: its row, built again later, sees that.
        QVERIFY(QFile::remove(fixture.projectPath() + u"/first.py"_s));
        auto* list = panel->findChild<QScrollArea*>(u"changes"_s);
        QVERIFY(list);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        // Rows are built after the scroll bar has moved, hence the waiting. Those left behind are
        // taken away, which keeps the number of rows bounded.
        QTRY_VERIFY(panel->row(u"gone/f2999.py"_s));
        QVERIFY(!panel->row(u"first.py"_s));
        QVERIFY2(built() < 60, qPrintable(QString::number(built())));
        QWidget* last = panel->row(u"gone/f2999.py"_s);
        QVERIFY(last->isVisible());
        // The bottom pixel of the last row must lie inside the viewport. This shows that the
        // scroll range reaches the true end of a list whose rows were mostly never built.
        QVERIFY(list->viewport()->rect().contains(last->mapTo(list->viewport(), QPoint(0, last->height() - 1))));
        QTest::mouseClick(panel->includeBox(u"gone/f2999.py"_s), Qt::LeftButton);
        // A tick on a row built late reaches the model under its own path, and the count follows.
        QVERIFY(model->git().state().selectedGitPaths.contains(u"gone/f2999.py"_s));
        QCOMPARE(panel->countText()->text(), u"1/3000"_s);
        QVERIFY(panel->includeBox(u"gone/f2999.py"_s)->isChecked());

        // Built again on the way back: now without its file.
        list->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(panel->row(u"first.py"_s));
        // Git's state for this file is still " M". The missing file is noticed only because
        // building the row looks at the disk again.
        QVERIFY(!panel->openButton(u"first.py"_s)->isEnabled());
        QVERIFY(panel->row(u"first.py"_s)->toolTip().endsWith(u" · deleted"_s));
    }

    void conflictBanner()
    {
        WorkspaceFixture fixture;
        // Two kinds of conflict and nothing else, so no change can be ticked.
        auto model = modelWith(fixture, {{u"UU"_s, u"a.py"_s, {}}, {u"AA"_s, u"b.py"_s, {}}}, {});
        QVERIFY(model);
        Panel* panel = nullptr;
        auto window = host(*model, panel);
        CorvelGitConflictBanner* banner = panel->banner();
        QVERIFY(banner->isVisible());
        // The title speaks of a merge when no kind of operation is recorded.
        QCOMPARE(banner->title()->text(), u"Merge conflicts"_s);
        QCOMPARE(banner->count()->text(), u"2"_s);
        QVERIFY(!banner->abortButton()->isVisible());  // no recorded kind
        // Every change a conflict: select-all selects nothing, the count ends in /0.
        QTest::mouseClick(panel->selectAllBox(), Qt::LeftButton);
        QVERIFY(model->git().state().selectedGitPaths.isEmpty());
        QCOMPARE(panel->countText()->text(), u"0/0"_s);

        // Recording the kind changes the title and brings the abort button, as there is now
        // something known to abort.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            git.gitConflictOperation = CorvelGitConflictOperation::rebase;
        });
        QCOMPARE(banner->title()->text(), u"Rebase conflicts"_s);
        QVERIFY(banner->abortButton()->isVisible());
        QCOMPARE(banner->abortButton()->text(), u"Abort Rebase"_s);
        QCOMPARE(banner->openButton(u"a.py"_s)->toolTip(), u"Open conflict markers in a.py"_s);

        // A helper too old for the abort opens the set-up and starts nothing.
        QTest::mouseClick(banner->abortButton(), Qt::LeftButton);
        // This model was never given a helper version, unlike the one in branchPrompt, so the
        // click leads to the set-up.
        QVERIFY(model->helperSetup().state().presented);
        QVERIFY(!model->git().state().gitOperationInProgress);

        // Busy rules as in the panel itself: what would change Git is off, and opening a file
        // still works.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) { git.gitOperationInProgress = true; });
        QVERIFY(!banner->abortButton()->isEnabled());
        QVERIFY(!banner->markResolvedButton(u"a.py"_s)->isEnabled());
        QVERIFY(banner->openButton(u"a.py"_s)->isEnabled());
        QTest::mouseClick(banner->openButton(u"a.py"_s), Qt::LeftButton);
        QTRY_COMPARE(model->selectedFileURL(), std::optional<QUrl>(fixture.url(u"a.py"_s)));
    }

    void discardConfirmation_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("Discard Changes") << "Discard Changes";
    }
    void discardConfirmation()
    {
        QFETCH(QString, answer);
        WorkspaceFixture fixture;
        auto model = modelWith(fixture, kMixed.mid(0, 4), {});
        QVERIFY(model);
        Panel* panel = nullptr;
        auto window = host(*model, panel);
        // The question does not block: the call returns and the test can look at the box and
        // answer it.
        panel->askToDiscard(kMixed.at(3));
        QMessageBox* box = panel->discardConfirmation();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), u"Discard Changes?"_s);
        QCOMPARE(box->text(), u"Discard all local changes to pkg/new_name.py? This action cannot be undone."_s);
        // The change being asked about is held until an answer comes. Each of the three answers
        // has to let go of it, as checked below.
        QVERIFY(panel->discardCandidate());
        if (answer == "Escape"_L1) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            QAbstractButton* button = nullptr;
            // The button is found by its text, because the order of buttons in a message box
            // differs between platforms.
            for (QAbstractButton* candidate : box->buttons()) {
                if (candidate->text() == answer) {
                    button = candidate;
                }
            }
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // The box goes away through the event loop, after the key or click has returned.
        QTRY_VERIFY(!panel->discardConfirmation());
        QVERIFY(!panel->discardCandidate());
        if (answer == "Discard Changes"_L1) {
            // Both paths of the rename go to the discard.
            QCOMPARE(model->git().state().gitStatus, u"Discarding changes to new_name.py…"_s);
        } else {
            // Cancel and Escape must leave Git alone.
            QVERIFY(!model->git().state().gitOperationInProgress);
        }
    }

    // The row's menu is a popup of the row: choosing from it asks about
    // that change; a refresh that retires the row meanwhile takes the menu
    // with it.
    void rowMenu_data()
    {
        QTest::addColumn<bool>("retired");
        QTest::newRow("chosen") << false;
        QTest::newRow("row retired while open") << true;
    }
    void rowMenu()
    {
        QFETCH(bool, retired);
        WorkspaceFixture fixture;
        auto model = modelWith(fixture, kMixed.mid(0, 2), {});
        QVERIFY(model);
        Panel* panel = nullptr;
        auto window = host(*model, panel);
        // Guarded pointers here and for the menu, as the test has to see each of them being
        // deleted.
        QPointer<QWidget> row = panel->findChild<QWidget*>(u"row:src/app.py"_s);
        QVERIFY(row);
        QTRY_VERIFY(row->isVisible());
        // The event is built by hand and delivered at once. It needs the position both in the row
        // and on the screen, where the menu is to appear.
        QContextMenuEvent event(QContextMenuEvent::Mouse, row->rect().center(), row->mapToGlobal(row->rect().center()));
        QCoreApplication::sendEvent(row, &event);
        // The menu is a child of the row, so it is found there and is deleted along with it.
        QPointer<QMenu> menu = row->findChild<QMenu*>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->actions().size(), 1);
        QAction* discard = menu->actions().constFirst();
        QCOMPARE(discard->text(), u"Discard Changes…"_s);
        QVERIFY(discard->isEnabled());
        if (retired) {
            // Becoming busy makes the panel build the row anew, as the state of its controls
            // changes. The old row is deleted later through the event loop, so that is waited for,
            // and the menu must be gone by then without having asked anything.
            updateGit(*model, [](CorvelWorkspaceVersionControlState& git) { git.gitOperationInProgress = true; });
            QTRY_VERIFY(!row);
            QVERIFY(!menu);
            QVERIFY(!panel->discardConfirmation());
            return;
        }
        // Triggering the action does not close the popup as a real choice would, so the menu is
        // closed by hand further down.
        discard->trigger();
        QTRY_VERIFY(panel->discardConfirmation());
        QCOMPARE(panel->discardConfirmation()->text(),
                 u"Discard all local changes to src/app.py? This action cannot be undone."_s);
        menu->close();
        // A closed menu deletes itself and does not pile up on the row.
        QTRY_VERIFY(!menu);
        // Answers the open question with no, so that the test ends without a discard.
        panel->discardConfirmation()->reject();
    }

    // The window's branch prompt over the model: the name reaches the Git
    // subsystem (with a helper that runs branch operations).
    void branchPrompt()
    {
        WorkspaceFixture fixture;
        auto model = modelWith(fixture, {}, {});
        QVERIFY(model);
        Panel* panel = nullptr;
        auto window = host(*model, panel);
        // Branch operations need a helper that is present and new enough. Only the model is told
        // so; this test starts no helper.
        model->updateHelper([](CorvelWorkspaceHelperState& helper) {
            helper.helperAvailable = true;
            helper.helperVersion = u"0.5.1"_s;
        });
        // The name is emptied first, so that what is typed below is the whole name. The flag asks
        // for the prompt, and refresh acts on it.
        updateGit(*model, [](CorvelWorkspaceVersionControlState& git) {
            git.gitBranch = u"main"_s;
            git.newGitBranchName.clear();
            git.gitBranchCreationPresented = true;
        });
        // Declared after the model and the window it refers to, and so destroyed before them.
        CorvelWorkspaceAlerts alerts(*model, window.get());
        alerts.refresh();
        QTRY_VERIFY(alerts.current());
        CorvelAlertDialog* dialog = alerts.current();
        QCOMPARE(dialog->windowTitle(), u"Create Git Branch"_s);
        QTest::keyClicks(dialog->textField(), u"feature/login"_s);
        // The typed name goes into the model as it changes, before the prompt is answered.
        QTRY_COMPARE(model->git().state().newGitBranchName, u"feature/login"_s);
        QTest::mouseClick(dialog->button(1), Qt::LeftButton);
        // Answering takes the flag back, which keeps the prompt from being shown again.
        QTRY_VERIFY(!model->git().state().gitBranchCreationPresented);
        // The status carries the typed name, which shows that it got from the text field through
        // the model to the start of the operation.
        QCOMPARE(model->git().state().gitStatus, u"Creating feature/login…"_s);
    }
};

CORVEL_TEST_CLASS(TestCommitPanel)
#include "tst_commit_panel.moc"
