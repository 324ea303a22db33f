// Local History in the workspace over the real store in the test's private
// data folder: listing, the diff of the picked version, copying, restoring
// and the late results each step must drop.
#include "CorvelControllerTestAccess.h"
#include "CorvelNativeWorkspaceModelTestAccess.h"
#include "CorvelTest.h"

#include "CorvelPasteboard.h"
#include "CorvelVCSDates.h"
#include "WorkspaceTestSupport.h"

#include <QTest>

namespace {

using Phase = CorvelLocalHistoryState::Phase;

// The store names a version by the SHA-256 hex of its text, so a test can work out a version's id
// from the text alone. The same string serves as contentHash, as selectedID and as the base name
// of the snapshot file.
QString hashOf(const QByteArray& text)
{
    return CorvelLocalHistoryStore::sha256Hex(text);
}

// A project file with earlier texts kept as versions (oldest first) and
// `current` on disk.
struct History {
    // Declared before the model, so it is destroyed after it: members go in reverse order, and the
    // model never outlives the project folder it was made from.
    WorkspaceFixture fixture;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    QUrl url;

    // Each earlier text is put on disk before it is recorded, because the record call gets only
    // the url and a fixed string: the kept text has to come from the file.
    History(const QString& name, const QList<QByteArray>& earlier, const QByteArray& current)
    {
        url = fixture.url(name);
        model = fixture.makeModel();
        for (const QByteArray& text : earlier) {
            fixture.write(name, text);
            // Waiting here keeps the records one after another, so the order of `earlier` becomes
            // the order of age: {"one\n", "two\n"} is later listed as two, one.
            const auto kept = QCoro::waitFor(model->recordLocalHistorySnapshot(url, QStringLiteral("anything else")));
            if (!kept) {
                // A failure is only logged and the loop goes on, so look for this line when a test
                // finds fewer versions than it asked for.
                qWarning() << "could not keep a version:" << kept.error().localizedDescription();
            }
        }
        // Written last and not recorded, so the current text is not among the versions.
        fixture.write(name, current);
    }

    // Hands out a reference that follows the model; a test that needs earlier values must copy the
    // state, as `before` and `shown` do.
    const CorvelLocalHistoryState& state() const { return model->git().state().localHistoryState; }
    QString snapshotPath(const QString& hash) const
    {
        return model->localHistoryStore().historyDirectory(url, model->projectURL())->toLocalFile() + u'/' + hash +
               QStringLiteral(".snapshot");
    }
    // Opens the pane and waits for the first version's diff (or an empty list).
    void show()
    {
        model->git().showLocalHistory(url);
        // The phase alone is not enough, since the diff is a separate value that a selection
        // clears and rebuilds. Without versions no diff is made, so an empty list has to end the
        // wait too.
        QTRY_VERIFY_WITH_TIMEOUT(state().phase == Phase::loaded && (state().snapshots.isEmpty() || state().diff),
                                 10000);
    }
};

}  // namespace

class TestWorkspaceLocalHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsVersionsAndDiffsTheFirst()
    {
        History h(QStringLiteral("a.py"), {"one\n", "two\n"}, "three\n");
        h.show();
        const CorvelLocalHistoryState& state = h.state();
        QCOMPARE(state.fileURL, std::optional(h.url));
        QCOMPARE(state.path, QStringLiteral("a.py"));
        QCOMPARE(state.snapshots.size(), 2);
        QCOMPARE(state.snapshots[0].contentHash, hashOf("two\n"));  // most recent first
        QCOMPARE(state.snapshots[1].contentHash, hashOf("one\n"));
        QCOMPARE(state.selectedID, std::optional(hashOf("two\n")));
        QCOMPARE(state.snapshots[0].content, std::optional(QStringLiteral("two\n")));
        // Only the selected version has its text read; the others stay without content until they
        // are picked.
        QCOMPARE(state.snapshots[1].content, std::nullopt);
        QCOMPARE(state.currentText, QStringLiteral("three\n"));
        // The left side of the diff is titled with the version's save date, the right side with
        // the project path of the file.
        QCOMPARE(state.diff->originalPath, CorvelVCSDates::mediumDateTime(state.snapshots[0].savedAt));
        QCOMPARE(state.diff->path, QStringLiteral("a.py"));
        // "two" replaced by "three" counts as one line removed and one added, yet both texts share
        // a single row.
        QCOMPARE(state.diff->removedLines, 1);
        QCOMPARE(state.diff->addedLines, 1);
        QCOMPARE(*state.diff->rows[0].originalText, QStringLiteral("two"));
        QCOMPARE(*state.diff->rows[0].workingText, QStringLiteral("three"));
        // The test never opened the file itself: showing the history selects it.
        QCOMPARE(h.model->selectedFileURL(), std::optional(h.url));

        // An ordinary open hides the pane.
        h.model->git().showLocalHistory(h.url);
        QTRY_VERIFY(h.state().phase == Phase::loaded && h.state().diff);
        h.model->openFile(h.url);
        // Checked without a wait, so the pane must be hidden by the time openFile returns.
        QCOMPARE(h.state().phase, Phase::hidden);
    }

    void fileWithoutVersions()
    {
        History h(QStringLiteral("new.py"), {}, "x = 1\n");
        h.show();
        // Having no versions is a normal loaded state with nothing selected, not a failure.
        QVERIFY(h.state().snapshots.isEmpty());
        QCOMPARE(h.state().selectedID, std::nullopt);
        QVERIFY(!h.state().diff);
    }

    void unreadableFileLeavesAHiddenPaneHidden()
    {
        // The byte 0xE9 starts a three-byte UTF-8 sequence but a newline follows it, so the text
        // cannot be decoded. show() is of no use here, as it waits for a loaded phase that does
        // not come.
        History h(QStringLiteral("latin.py"), {}, "caf\xe9\n");
        h.model->git().showLocalHistory(h.url);
        QTRY_COMPARE(h.model->selectedFileURL(), std::optional(h.url));
        // The load has read the file and given up; nothing came of it.
        QCoro::waitFor(h.model->git().loadLocalHistory(h.url, QStringLiteral("latin.py")));
        QCOMPARE(h.state().phase, Phase::hidden);
    }

    // The counterpart of the hidden case: the same undecodable text now turns a pane that already
    // shows the file to failed, with a message.
    void unreadableFileFailsAPaneShowingIt()
    {
        History h(QStringLiteral("a.py"), {"one\n"}, "two\n");
        h.show();
        h.fixture.write(QStringLiteral("a.py"), "caf\xe9\n");
        QCoro::waitFor(h.model->git().loadLocalHistory(h.url, QStringLiteral("a.py")));
        QCOMPARE(h.state().phase, Phase::failed);
        QCOMPARE(h.state().message, QStringLiteral("The file “a.py” couldn’t be opened using text encoding Unicode (UTF-8)."));
    }

    void selectingRebuildsTheDiff()
    {
        History h(QStringLiteral("a.py"), {"one\n", "two\n"}, "three\n");
        h.show();
        // The selected one again: the diff goes and comes back.
        h.model->git().selectLocalHistorySnapshot(hashOf("two\n"));
        // Checked before the event loop runs again, so the old diff must be dropped within the
        // select call and cannot be seen beside the new selection.
        QVERIFY(!h.state().diff);
        QTRY_VERIFY(h.state().diff);
        // Another one: its text is read and compared.
        h.model->git().selectLocalHistorySnapshot(hashOf("one\n"));
        QCOMPARE(h.state().selectedID, std::optional(hashOf("one\n")));
        QVERIFY(!h.state().diff);
        QTRY_VERIFY(h.state().diff);
        QCOMPARE(*h.state().diff->rows[0].originalText, QStringLiteral("one"));
        // The text that was read stays in the list entry, next to its hash.
        QCOMPARE(h.state().snapshots[1].content, std::optional(QStringLiteral("one\n")));
        // An unknown id changes nothing.
        const CorvelLocalHistoryState before = h.state();
        h.model->git().selectLocalHistorySnapshot(QStringLiteral("nope"));
        QCOMPARE(h.state(), before);
    }

    void removedVersionReloadsThePane()
    {
        History h(QStringLiteral("a.py"), {"one\n", "two\n"}, "three\n");
        h.show();
        // The text of "one" has not been read yet, so selecting it has to go to the file that is
        // now gone.
        QVERIFY(QFile::remove(h.snapshotPath(hashOf("one\n"))));
        h.model->git().selectLocalHistorySnapshot(hashOf("one\n"));
        // Listed afresh from the store (its manifest still names the version,
        // so the reload lands on the first one again), never failed.
        QTRY_VERIFY(h.state().phase == Phase::loaded && h.state().selectedID == hashOf("two\n") && h.state().diff);
    }

    void copiesOnlyARead()
    {
        History h(QStringLiteral("a.py"), {"one\n", "two\n"}, "three\n");
        h.show();
        // A known text on the pasteboard makes an unwanted copy visible.
        CorvelPasteboard::writeString(QStringLiteral("before"));
        h.model->git().selectLocalHistorySnapshot(hashOf("one\n"));
        h.model->git().copySelectedLocalHistorySnapshot();  // its text is not read yet
        QCOMPARE(CorvelPasteboard::string(), QStringLiteral("before"));
        QTRY_VERIFY(h.state().diff);
        h.model->git().copySelectedLocalHistorySnapshot();
        QCOMPARE(CorvelPasteboard::string(), QStringLiteral("one\n"));
    }

    void restoreKeepsTheReplacedText()
    {
        History h(QStringLiteral("a.py"), {"one\n", "two\n"}, "three\n");
        h.show();
        // The file changed on disk after the pane was loaded: that text is kept.
        h.fixture.write(QStringLiteral("a.py"), "four\n");
        h.model->git().restoreSelectedLocalHistorySnapshot();
        QTRY_COMPARE(h.fixture.read(QStringLiteral("a.py")), QByteArray("two\n"));
        // Three versions: four, two, one. "three" was only the text the pane had loaded, so it is
        // not kept; what counts is the text on disk at the moment of the restore.
        QTRY_VERIFY(h.state().phase == Phase::loaded && h.state().snapshots.size() == 3 && h.state().diff);
        QCOMPARE(h.state().snapshots[0].contentHash, hashOf("four\n"));
        QCOMPARE(h.state().currentText, QStringLiteral("two\n"));
        // The model's own records, persisted text and modification date, must move along with the
        // file the restore has written.
        QCOMPARE(CorvelNativeWorkspaceModelTestAccess::dirtyTracker(*h.model).persistedContents.value(h.url),
                 QStringLiteral("two\n"));
        QCOMPARE(CorvelNativeWorkspaceModelTestAccess::knownModificationDates(*h.model).value(h.url),
                 *CorvelWorkspaceFiles::modificationDate(h.url.toLocalFile()));
        QVERIFY(!h.model->errorMessage());

        // Restoring the kept version undoes the restore.
        h.model->git().restoreSelectedLocalHistorySnapshot();
        // After the reload the first version, "four", is the selected one, so the same call now
        // writes it back.
        QTRY_COMPARE(h.fixture.read(QStringLiteral("a.py")), QByteArray("four\n"));
    }

    void restoreOfTheSameTextWritesNothing()
    {
        History h(QStringLiteral("a.py"), {"one\n"}, "three\n");
        h.show();
        h.fixture.write(QStringLiteral("a.py"), "one\n");
        // Taken after the write above, so any later write by the restore could show as a changed
        // date.
        const auto dateBefore = CorvelWorkspaceFiles::modificationDate(h.url.toLocalFile());
        QCoro::waitFor(h.model->git().restoreLocalHistorySnapshot(hashOf("one\n"), h.url));
        QCOMPARE(h.state().snapshots.size(), 1);  // nothing recorded
        QCOMPARE(h.state().currentText, QStringLiteral("one\n"));  // but reloaded
        QCOMPARE(CorvelWorkspaceFiles::modificationDate(h.url.toLocalFile()), dateBefore);
        // Either no entry or one with another text will do: the restore must end before it records
        // "one" as persisted.
        QVERIFY(!CorvelNativeWorkspaceModelTestAccess::dirtyTracker(*h.model).persistedContents.contains(h.url) ||
                CorvelNativeWorkspaceModelTestAccess::dirtyTracker(*h.model).persistedContents.value(h.url) !=
                    QStringLiteral("one\n"));
    }

    void restoreAsksAboutUnsavedEdits()
    {
        History h(QStringLiteral("a.py"), {"one\n"}, "three\n");
        h.show();
        h.model->setDirty(true);
        h.model->git().restoreSelectedLocalHistorySnapshot();
        // The question is raised within the call itself, before anything is written.
        QCOMPARE(h.model->prompts().unsavedChangesConfirmationURL, std::optional(h.url));
        // Lets pending events run, so that a write already queued would show in the check below.
        QTest::qWait(0);
        QCOMPARE(h.fixture.read(QStringLiteral("a.py")), QByteArray("three\n"));
        // A buffer still dirty when the restore checks again: it stops silently.
        QCoro::waitFor(h.model->git().restoreLocalHistorySnapshot(hashOf("one\n"), h.url));
        QCOMPARE(h.fixture.read(QStringLiteral("a.py")), QByteArray("three\n"));
        QVERIFY(!h.model->errorMessage());
    }

    void restoreWhileAnotherFileIsSelectedDoesNothing()
    {
        History h(QStringLiteral("a.py"), {"one\n"}, "three\n");
        h.show();
        h.fixture.write(QStringLiteral("b.py"), "other\n");
        // The pane stays while another file is selected (as after a tab switch).
        const CorvelLocalHistoryState shown = h.state();
        // Opening a file hides the pane, which is why its state was copied first and is put back
        // by hand afterwards.
        h.model->openFile(h.fixture.url(QStringLiteral("b.py")));
        updateGit(*h.model, [&](CorvelWorkspaceVersionControlState& s) { s.localHistoryState = shown; });
        h.model->git().restoreSelectedLocalHistorySnapshot();
        // Calls the restore directly as well, so both the pane's command and the step behind it
        // must leave the unselected file alone.
        QCoro::waitFor(h.model->git().restoreLocalHistorySnapshot(hashOf("one\n"), h.url));
        QCOMPARE(h.fixture.read(QStringLiteral("a.py")), QByteArray("three\n"));
        QVERIFY(!h.model->errorMessage());
    }

    void restoreOfAMissingVersionReportsIt()
    {
        History h(QStringLiteral("a.py"), {"one\n"}, "three\n");
        h.show();
        QVERIFY(QFile::remove(h.snapshotPath(hashOf("one\n"))));
        QCoro::waitFor(h.model->git().restoreLocalHistorySnapshot(hashOf("one\n"), h.url));
        // The error goes to the model's message, with the missing file named by its hash, while
        // the pane stays loaded and the project file keeps its text.
        QCOMPARE(h.model->errorMessage(),
                 std::optional(QStringLiteral("Could not restore Local History: The file “%1.snapshot” couldn’t be "
                                              "opened because there is no such file.")
                                   .arg(hashOf("one\n"))));
        QCOMPARE(h.fixture.read(QStringLiteral("a.py")), QByteArray("three\n"));
        QCOMPARE(h.state().phase, Phase::loaded);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included here,
// below the class.
CORVEL_TEST_CLASS(TestWorkspaceLocalHistory)
#include "tst_workspace_local_history.moc"
