// Writing approved assistant edits through a real workspace model on a real
// temporary project and Local History store: each refusal with its text and
// nothing written, new files, links out of the project, the dirty editor,
// the checks after each suspension, and the rollback when a write fails.
#include "CorvelNativeWorkspaceModelTestAccess.h"
#include "CorvelTest.h"

#include "CorvelAssistantEditProposal.h"
#include "CorvelAssistantWorkspace.h"
#include "CorvelJSONFile.h"
#include "WorkspaceTestSupport.h"

#include <QTest>

namespace {

using Proposals = QList<CorvelAssistantEditProposal>;

// Turns success and failure into one string, so a table row can state either: the word "applied",
// or the exact text of the error.
QString outcome(const tl::expected<void, CorvelError>& result)
{
    return result ? QStringLiteral("applied") : result.error().localizedDescription();
}

// Runs the coroutine to its end in a nested event loop, so timers and editor answers are still
// handled while the test waits here.
tl::expected<void, CorvelError> apply(CorvelNativeWorkspaceModel& model, const Proposals& proposals)
{
    return QCoro::waitFor(CorvelAssistantWorkspace::applyAssistantEditProposal(model, proposals));
}

// The saved texts of a file, read straight from the history folder, where each version is named by
// its content hash. A listing that fails counts as no versions, but a listed version whose file
// cannot be opened becomes "<missing>", so it cannot pass for an absent one. `folder` is used only
// once a snapshot was listed.
QList<QByteArray> versions(CorvelNativeWorkspaceModel& model, const QUrl& file)
{
    CorvelLocalHistoryStore& store = model.localHistoryStore();
    const auto listed = QCoro::waitFor(store.snapshots(file, model.projectURL()));
    const auto folder = store.historyDirectory(file, model.projectURL());
    QList<QByteArray> texts;
    for (const CorvelLocalHistorySnapshot& snapshot : listed.value_or(QList<CorvelLocalHistorySnapshot>())) {
        QFile version(folder->toLocalFile() + u'/' + snapshot.contentHash + QStringLiteral(".snapshot"));
        texts.append(version.open(QIODevice::ReadOnly) ? version.readAll() : QByteArray("<missing>"));
    }
    return texts;
}

// The lines of the action log, or none if it cannot be opened, which is the normal state before
// the first applied edit. Splitting "x\ny\n" gives a third, empty element after the last newline,
// so empty elements are removed before the lines are counted.
QList<QByteArray> logLines()
{
    QFile log(QelUrlUtility::appFolderURL->toLocalFile() + QStringLiteral("/AssistantActions.jsonl"));
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    QList<QByteArray> lines = log.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// Puts the writer back however a test ends.
struct WriterSeam {
    explicit WriterSeam(CorvelAssistantWorkspace::FileWriter writer)
        : saved(CorvelAssistantWorkspace::fileWriter())
    {
        // The initialiser list has already copied the previous writer into `saved`, so it can be
        // replaced here.
        CorvelAssistantWorkspace::fileWriter() = std::move(writer);
    }
    ~WriterSeam() { CorvelAssistantWorkspace::fileWriter() = saved; }
    WriterSeam(const WriterSeam&) = delete;
    WriterSeam& operator=(const WriterSeam&) = delete;
    CorvelAssistantWorkspace::FileWriter saved;
};

// Eleven rows of the refusals share this text, so a match shows that the input was refused but not
// which check refused it.
const QString kInvalid = QStringLiteral("The proposed file is outside this project or is blocked from AI actions.");
const QString kStale =
    QStringLiteral("The file changed after this proposal was generated. Review a new proposal before applying it.");

}  // namespace

// Each test works on its own fixture and looks at the files on disk as well as the returned text,
// because an error alone would not show that something had already been written.
class TestAssistantApply : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // The second value picks an entry of the map in refusals(). A name missing from that map
        // would give an empty list through value() and be refused with this same text, so a
        // misspelt row could pass without testing anything.
        QTest::newRow("empty list") << "empty" << kInvalid;
        QTest::newRow("five proposals") << "five" << kInvalid;
        QTest::newRow("one file twice") << "twice" << kInvalid;
        QTest::newRow("a link and its target") << "alias" << kInvalid;
        QTest::newRow("unchanged replacement") << "unchanged" << kInvalid;
        QTest::newRow("empty replacement") << "emptyReplacement" << kInvalid;
        QTest::newRow("another project") << "otherProject" << kInvalid;
        QTest::newRow("a blocked file") << "blocked" << kInvalid;
        QTest::newRow("a new file below a folder linked outside") << "linkedOut" << kInvalid;
        QTest::newRow("a missing folder") << "missingFolder" << kInvalid;
        QTest::newRow("not UTF-8 on disk") << "binary" << kInvalid;
        QTest::newRow("changed on disk") << "stale" << kStale;
        QTest::newRow("a new file that exists now") << "appeared" << kStale;
        // The one row that is applied. The file holds "e" and U+0301, the proposal the single
        // character U+00E9: three UTF-16 units against two with the newline, unequal to a plain
        // QString comparison but canonically the same text.
        QTest::newRow("NFD text equals its NFC proposal") << "nfd" << QStringLiteral("applied");
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        WorkspaceFixture fixture;
        QTemporaryDir outside;
        fixture.write("a.py", "a = 1\n");
        fixture.write("b.py", "b = 1\n");
        fixture.write(".env", "KEY=1\n");
        // The byte 0xff never occurs in UTF-8, so this file has no text to compare. That is why
        // "binary" gets the general refusal, while "appeared", also an empty original for an
        // existing file, is called stale.
        fixture.write("bin.py", "\xff\xfe");
        fixture.write("nfd.py", "e\xcc\x81\n");  // e and a combining acute accent
        QVERIFY(QFile::link(fixture.path("a.py"), fixture.path("alias.py")));
        // The folder behind the link exists and can be written to, so out/new.py would really be
        // created there if the path were judged only by its spelling.
        QVERIFY(QFile::link(outside.path(), fixture.path("out")));
        auto model = fixture.makeModel();
        const QUrl project = fixture.projectURL();
        const auto edit = [&](const QString& file, const QString& before, const QString& after) {
            return CorvelAssistantEditProposal{project, fixture.url(file), before, after, std::nullopt, false};
        };
        // One file under two names still counts as one: "./a.py" beside "a.py", or "alias.py",
        // which links to it. An empty original says that the file must not exist yet, so
        // "appeared" fails on b.py being there, while "stale" fails because it expects "b = 0"
        // where the disk has "b = 1".
        const QMap<QString, Proposals> cases{
            {"empty", {}},
            {"five", Proposals(5, edit("a.py", "a = 1\n", "a = 2\n"))},
            {"twice", {edit("a.py", "a = 1\n", "a = 2\n"), edit("./a.py", "a = 1\n", "a = 3\n")}},
            {"alias", {edit("a.py", "a = 1\n", "a = 2\n"), edit("alias.py", "a = 1\n", "a = 3\n")}},
            {"unchanged", {edit("a.py", "a = 1\n", "a = 1\n")}},
            {"emptyReplacement", {edit("a.py", "a = 1\n", "")}},
            {"otherProject", {{QUrl::fromLocalFile(outside.path()), fixture.url("a.py"), "a = 1\n", "x", std::nullopt, false}}},
            {"blocked", {edit(".env", "KEY=1\n", "KEY=2\n")}},
            {"linkedOut", {edit("out/new.py", "", "print(1)\n")}},
            {"missingFolder", {edit("nowhere/new.py", "", "x\n")}},
            {"binary", {edit("bin.py", "", "x\n")}},
            {"stale", {edit("b.py", "b = 0\n", "b = 2\n")}},
            {"appeared", {edit("b.py", "", "b = 2\n")}},
            {"nfd", {edit("nfd.py", QStringLiteral("\u00e9\n"), QStringLiteral("x\n"))}},
        };
        const QByteArray aBefore = fixture.read("a.py");
        QCOMPARE(outcome(apply(*model, cases.value(name))), message);
        // The "nfd" row does write a file, so the checks for an untouched project and an empty log
        // apply to the other rows only.
        if (message != u"applied") {
            QCOMPARE(fixture.read("a.py"), aBefore);
            QCOMPARE(fixture.read("b.py"), QByteArray("b = 1\n"));
            QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("new.py"))));
            QVERIFY(logLines().isEmpty());
        }
    }

    void writesNewAndExistingFilesWithVersionsAndLog()
    {
        WorkspaceFixture fixture;
        fixture.write("a.py", "a = 1\n");
        // Applying does not create folders: a new file in a missing one is refused, as the
        // "missing folder" row shows.
        QDir().mkpath(fixture.path("pkg"));
        auto model = fixture.makeModel();
        const Proposals proposals{
            {fixture.projectURL(), fixture.url("a.py"), "a = 1\n", "a = 2\n", QStringLiteral("fix a"), false},
            {fixture.projectURL(), fixture.url("pkg/new.py"), "", "n = 1\n", std::nullopt, true},
        };
        QCOMPARE(outcome(apply(*model, proposals)), QStringLiteral("applied"));
        QCOMPARE(fixture.read("a.py"), QByteArray("a = 2\n"));
        QCOMPARE(fixture.read("pkg/new.py"), QByteArray("n = 1\n"));
        // History receives the text from before the edit, so "a = 1" is there and "a = 2" is not.
        // The new file had no earlier text and therefore gets no version.
        QCOMPARE(versions(*model, fixture.url("a.py")), QList<QByteArray>{"a = 1\n"});
        QVERIFY(versions(*model, fixture.url("pkg/new.py")).isEmpty());
        const QList<QByteArray> lines = logLines();
        // One line for each proposal, in the order of the list; the checks by index below rely on
        // that order.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains("\"file\":\"a.py\""));
        QVERIFY(lines[1].contains("\"file\":\"pkg/new.py\""));
        QVERIFY(lines[1].contains("\"originalCharacters\":0"));
    }

    void theOpenFile()
    {
        WorkspaceFixture fixture;
        ShownFile shown = showFile(fixture, "a.py", "old\n", "old\n");
        // Taken after the file is shown, so loads made while opening it are not counted as the
        // reload after the edit.
        const int loads = shown.editor->loadRequests;
        const Proposals proposals{{fixture.projectURL(), shown.url, "old\n", "new\n", std::nullopt, false}};
        QCOMPARE(outcome(apply(*shown.model, proposals)), QStringLiteral("applied"));
        QCOMPARE(fixture.read("a.py"), QByteArray("new\n"));
        QVERIFY(!shown.model->isDirty());
        // The text that counts as saved has to move with the write. If it stayed at "old\n", the
        // reloaded editor would differ from it and the file would look unsaved.
        QCOMPARE(CorvelNativeWorkspaceModelTestAccess::dirtyTracker(*shown.model).persistedContents.value(shown.url),
                 QStringLiteral("new\n"));
        QVERIFY(CorvelNativeWorkspaceModelTestAccess::knownModificationDates(*shown.model).contains(shown.url));
        QVERIFY(shown.editor->loadRequests > loads);
    }

    void unsavedEditsInTheOpenFile()
    {
        WorkspaceFixture fixture;
        ShownFile shown = showFile(fixture, "a.py", "old\n", "typed\n");
        // The original matches the disk, so only the text in the editor stands in the way. The
        // refusal names the file and is not the one for a stale proposal.
        const Proposals proposals{{fixture.projectURL(), shown.url, "old\n", "new\n", std::nullopt, false}};
        QCOMPARE(outcome(apply(*shown.model, proposals)),
                 QStringLiteral("Save or discard the unsaved changes in a.py, then request a new AI edit before applying it."));
        QCOMPARE(fixture.read("a.py"), QByteArray("old\n"));
    }

    void editorUnavailable()
    {
        WorkspaceFixture fixture;
        ShownFile shown = showFile(fixture, "a.py", "old\n", "old\n");
        // If the editor cannot be asked for its text, the model cannot tell whether there are
        // unsaved changes, so it passes the bridge's error on and writes nothing.
        shown.editor->contentError = CorvelEditorBridgeError(CorvelEditorBridgeError::Kind::editorUnavailable).toCorvelError();
        const Proposals proposals{{fixture.projectURL(), shown.url, "old\n", "new\n", std::nullopt, false}};
        QCOMPARE(outcome(apply(*shown.model, proposals)),
                 CorvelEditorBridgeError(CorvelEditorBridgeError::Kind::editorUnavailable).message());
        QCOMPARE(fixture.read("a.py"), QByteArray("old\n"));
    }

    // While the model waits for the editor, a file appears where a new one
    // is to be created, or the user types: caught before any write.
    void changesDuringTheSuspensions()
    {
        WorkspaceFixture fixture;
        QDir().mkpath(fixture.path("pkg"));
        ShownFile shown = showFile(fixture, "a.py", "old\n", "old\n");
        int fetches = 0;
        shown.editor->onFetch = [&] {
            // The file appears only during the second fetch, so the refusal must come from a check
            // made after it. a.py is first in the list and valid by itself, yet it stays
            // unwritten: all the checks come before the first write.
            if (++fetches == 2) {
                WorkspaceFixture::writeAt(fixture.path("pkg/new.py"), "theirs\n");
            }
        };
        const Proposals proposals{{fixture.projectURL(), shown.url, "old\n", "new\n", std::nullopt, false},
                                  {fixture.projectURL(), fixture.url("pkg/new.py"), "", "mine\n", std::nullopt, false}};
        QCOMPARE(outcome(apply(*shown.model, proposals)), kStale);
        QCOMPARE(fixture.read("a.py"), QByteArray("old\n"));
        QCOMPARE(fixture.read("pkg/new.py"), QByteArray("theirs\n"));

        // Brings the project back to its starting state for the second half. Nothing was applied,
        // so a.py and the editor still hold "old\n".
        QFile::remove(fixture.path("pkg/new.py"));
        fetches = 0;
        shown.editor->onFetch = [&] {
            if (++fetches == 1) {  // answered before the change: the next fetch sees it
                shown.editor->content = QStringLiteral("typed\n");
            }
        };
        // Here the text is stale, not "Save or discard" as in unsavedEditsInTheOpenFile: the first
        // fetch still returned "old\n", so the file passed as unmodified, and the typing was found
        // by a later fetch.
        QCOMPARE(outcome(apply(*shown.model, proposals)), kStale);
        QCOMPARE(fixture.read("a.py"), QByteArray("old\n"));
        QVERIFY(!QFileInfo::exists(fixture.path("pkg/new.py")));
    }

    void rollbackWhenTheSecondOfThreeWritesFails()
    {
        WorkspaceFixture fixture;
        fixture.write("a.py", "a\n");
        fixture.write("b.py", "b\n");
        auto model = fixture.makeModel();
        int writes = 0;
        // Really writes the first file and fails on the second. The lambda holds `writes` by
        // reference, so the seam is declared after it and is gone before it.
        const WriterSeam seam([&](const QString& path, const QByteArray& bytes) -> tl::expected<void, CorvelError> {
            if (++writes == 2) {
                return tl::unexpected(CorvelError::fileError(CorvelError::FileWriteNoPermission, path));
            }
            return CorvelJSONFile::writeAtomically(path, bytes);
        });
        const Proposals proposals{{fixture.projectURL(), fixture.url("new.py"), "", "n\n", std::nullopt, false},
                                  {fixture.projectURL(), fixture.url("a.py"), "a\n", "A\n", std::nullopt, false},
                                  {fixture.projectURL(), fixture.url("b.py"), "b\n", "B\n", std::nullopt, false}};
        const auto result = apply(*model, proposals);
        // The caller gets the error of the write that failed, with its path; undoing the first
        // write does not replace it.
        QCOMPARE(outcome(result), CorvelError::fileError(CorvelError::FileWriteNoPermission, fixture.path("a.py")).localizedDescription());
        // Undoing the creation of a file means removing it, as there is no earlier text to write
        // back.
        QVERIFY(!QFileInfo::exists(fixture.path("new.py")));
        QCOMPARE(fixture.read("a.py"), QByteArray("a\n"));
        QCOMPARE(fixture.read("b.py"), QByteArray("b\n"));
        // Two calls, for new.py and a.py: b.py was never tried, and the rollback did not use the
        // writer.
        QCOMPARE(writes, 2);
        // The version is saved before the file is written, so it remains although the write of
        // a.py failed. The log stays empty even for new.py, which was written for a moment.
        QCOMPARE(versions(*model, fixture.url("a.py")), QList<QByteArray>{"a\n"});
        QVERIFY(logLines().isEmpty());
    }

    // A file that cannot be put back is named, so the user does not take
    // the project for unchanged.
    void rollbackThatFailsNamesTheFile()
    {
        WorkspaceFixture fixture;
        fixture.write("a.py", "a\n");
        fixture.write("b.py", "b\n");
        auto model = fixture.makeModel();
        int writes = 0;
        const WriterSeam seam([&](const QString& path, const QByteArray& bytes) -> tl::expected<void, CorvelError> {
            // From the second call on everything fails: call 1 writes a.py, call 2 fails for b.py,
            // and the attempt to put a.py back fails too. With == 2 the rollback would succeed and
            // there would be no file to name.
            if (++writes >= 2) {
                return tl::unexpected(CorvelError::fileError(CorvelError::FileWriteNoPermission, path));
            }
            return CorvelJSONFile::writeAtomically(path, bytes);
        });
        const Proposals proposals{{fixture.projectURL(), fixture.url("a.py"), "a\n", "A\n", std::nullopt, false},
                                  {fixture.projectURL(), fixture.url("b.py"), "b\n", "B\n", std::nullopt, false}};
        const QString message = outcome(apply(*model, proposals));
        // Only the end is compared, because the error that started the rollback comes before this
        // sentence. b.py is not listed, as its write never took place.
        QVERIFY2(message.endsWith(QStringLiteral("These files could not be restored and keep the proposed changes: a.py.")),
                 qPrintable(message));
        QCOMPARE(fixture.read("a.py"), QByteArray("A\n"));
    }

    // A link inside the project to another project file is written where
    // it leads, and stays a link.
    void linkInsideIsWrittenAtItsTarget()
    {
        WorkspaceFixture fixture;
        fixture.write("a.py", "a\n");
        QVERIFY(QFile::link(fixture.path("a.py"), fixture.path("alias.py")));
        auto model = fixture.makeModel();
        const Proposals proposals{{fixture.projectURL(), fixture.url("alias.py"), "a\n", "A\n", std::nullopt, false}};
        QCOMPARE(outcome(apply(*model, proposals)), QStringLiteral("applied"));
        // Renaming a finished file over alias.py itself would turn the link into a plain file and
        // leave a.py at "a\n". The two checks together show that the path was resolved before
        // writing.
        QVERIFY(QFileInfo(fixture.path("alias.py")).isSymLink());
        QCOMPARE(fixture.read("a.py"), QByteArray("A\n"));
    }
};

CORVEL_TEST_CLASS(TestAssistantApply)
#include "tst_assistant_apply.moc"
