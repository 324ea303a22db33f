// The editor's code transforms with the build's real ruff and rope, in the
// native editor of a real workspace model, and the Navigate items that step
// through the history and the problems.
#include "CorvelTest.h"

#include "EditorHostTestSupport.h"
#include "ToolsTestSupport.h"

#include "CorvelApplicationCommands.h"
#include "CorvelBundledToolchain.h"
#include "CorvelEditorTransforms.h"
#include "CorvelLanguageIntelligence.h"
#include "CorvelMenuOperations.h"
#include "CorvelNativeStatusBar.h"
#include "CorvelNavigateToHelpCommands.h"
#include "CorvelThemeManager.h"
#include "CRVTExe.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

// Runs the editor's reformat, import and extract commands against a real workspace model and
// compares status texts, buffer, undo history and the file on disk. startTransform returns while
// the model's editorTransformRunning flag can still be set, and transformFinished waits for that
// flag to drop, so a final result is read only after it. StatusLog gathers texts from the model's
// change signal, while HeldInterpreter blocks the shared interpreter so that a rope run stays
// pending. Tests that act during a run hold the interpreter first, start the transform, act,
// release and then wait. The last two tests reach the same model through menu items, including
// history and problem steps.
enum class Transform { reformat, optimizeImports, extractVariable, extractMethod };

// The boolean picks within each pair: false reformats or extracts a variable, true sorts imports
// or extracts a method. The name reaches only the two extract calls, so the ruff cases ignore it.
void startTransform(CorvelNativeWorkspaceModel& model, Transform transform, const QString& name = QStringLiteral("extracted"))
{
    switch (transform) {
    case Transform::reformat:
        CorvelEditorTransforms::runRuffTransform(model, false);
        break;
    case Transform::optimizeImports:
        CorvelEditorTransforms::runRuffTransform(model, true);
        break;
    case Transform::extractVariable:
        CorvelEditorTransforms::runExtractRefactoring(model, false, name);
        break;
    case Transform::extractMethod:
        CorvelEditorTransforms::runExtractRefactoring(model, true, name);
        break;
    }
}

// Every status text the model showed, in order. A text clearing itself is
// left out: on a busy machine the operation's text can expire (after its
// few seconds) before the tool answers, which is not what these tests ask.
struct StatusLog {
    explicit StatusLog(CorvelNativeWorkspaceModel& model)
    {
        QObject::connect(&model, &CorvelNativeWorkspaceModel::editorChanged, &model, [this, &model] {
            const std::optional<QString>& status = model.editor().editorActionStatus;
            // The signal carries no text, so the same status can be seen on several emissions.
            // Comparing with the last entry logs changes only: A, A, B becomes A, B, while A, B, A
            // stays three entries. A text that is cleared and then set again unchanged is also
            // logged once.
            if (status && (texts.isEmpty() || texts.last() != *status)) {
                texts.append(*status);
            }
        });
    }
    QStringList texts;
};

// Keeps the embedded interpreter busy with a run that waits in input(), so that a rope transform's
// module run waits behind it (requests are served in turn): what a test does "while it runs" then
// happens while it runs, however quickly rope would otherwise have finished. Only the rope
// transforms run there; ruff's go through the helper's socket and wait for its answer anyway.
class HeldInterpreter {
public:
    // For the ruff transforms nothing is started and the run counts as ended at once. holding()
    // and release() then succeed without waiting, which lets data-driven tests use one sequence
    // for every transform.
    explicit HeldInterpreter(Transform transform)
    {
        if (transform != Transform::extractVariable && transform != Transform::extractMethod) {
            m_ended = true;
            return;
        }
        CorvelReplRequest waiting;
        waiting.code = QStringLiteral("input()");
        // The callback and the coroutine both write members through this object's address, so the
        // object must neither move nor go away before the run has ended.
        waiting.inputRequest = [this](const QString&) { m_waiting = true; };
        hold(std::move(waiting));
    }
    // A failed QVERIFY returns from the test early, possibly before its own release(). Releasing
    // here keeps the interpreter from staying blocked for later tests, and waits for hold() to
    // finish with the members.
    ~HeldInterpreter() { (void)release(); }
    HeldInterpreter(const HeldInterpreter&) = delete;
    HeldInterpreter& operator=(const HeldInterpreter&) = delete;

    [[nodiscard]] bool holding() const
    {
        // True once input() has really asked for a line, which proves the interpreter is occupied
        // before the transform is queued. m_ended is tested first so that a ruff transform does
        // not wait for a callback that never comes.
        return m_ended || CorvelTest::waitFor([this] { return m_waiting; });
    }
    [[nodiscard]] bool release()
    {
        // Release runs twice in a normal test, once by the test and once by the destructor.
        // m_released makes sure only one line is provided, so that no second answer is left for
        // somebody else's input(). If the run never asked, nothing is provided.
        if (m_waiting && !m_released) {
            m_released = true;
            CRVTExe::shared().provideInput(QString());
        }
        return CorvelTest::waitFor([this] { return m_ended; });
    }

private:
    // The request is taken by value so that it lives in the coroutine's frame. The constructor's
    // local variable is gone by the time the awaited run ends, and a reference to it would dangle.
    QCoro::Task<> hold(CorvelReplRequest request)
    {
        (void)co_await CRVTExe::shared().repl_execute(std::move(request));
        // Set only after the awaited run has come back, so release() returning true means that
        // this run is over, not merely that its input was sent.
        m_ended = true;
    }

    bool m_waiting = false;
    bool m_released = false;
    bool m_ended = false;
};

[[nodiscard]] bool transformFinished(const CorvelNativeWorkspaceModel& model)
{
    // Waits on the flag and not on a status text, so success, failure and refusal all end the
    // wait. The result is false if the flag is still set when the time is up.
    return CorvelTest::waitFor([&] { return !model.editor().editorTransformRunning; }, 60000);
}

// Selects `part` (its first occurrence) in the text view.
void selectText(CorvelNativeCodeTextView& view, const QString& part)
{
    // QString and QTextCursor both count UTF-16 units, so the index needs no conversion even after
    // an emoji. In "x = '😀'\ny = 2 * 3 + 1\n" the emoji takes positions 5 and 6, "2 * 3" is found
    // at 13, and the selection runs from 13 to 18. Counted in code points it would start at 12.
    const qsizetype at = view.toPlainText().indexOf(part);
    QVERIFY2(at >= 0, qPrintable(part));
    QTextCursor cursor(view.document());
    // The first setPosition moves anchor and caret together; the second, with KeepAnchor, moves
    // the caret alone and so spans the part.
    cursor.setPosition(int(at));
    cursor.setPosition(int(at + part.size()), QTextCursor::KeepAnchor);
    // The cursor is separate from the view's own, so the selection takes effect in the view only
    // when it is handed back here.
    view.setTextCursor(cursor);
}

// Writes `file`, starts the editor and shows the file in it.
[[nodiscard]] bool showInEditor(EditorFixture& f, const QString& file, const QByteArray& bytes)
{
    f.workspace.write(file, bytes);
    f.start();
    return f.open(file);
}

// The emoji and the é stand before the expression that gets extracted, so the ways of counting
// disagree: "banner + " starts at 55 in UTF-16 units, 54 in code points and 58 in UTF-8 bytes. An
// offset passed on in the wrong unit would select the wrong text.
const QString kGreet = QString::fromUtf8("def greet(name):\n"
                                         "    banner = \"😀 héllo\"\n"
                                         "    message = banner + \" \" + name\n"
                                         "    return message.upper()\n");

}  // namespace

// Lets the enum travel through QVariant, which addColumn, newRow and QFETCH rely on. It
// specialises a Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Transform)

class TestEditorTransforms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ToolsTest::ensureInterpreter();
        // A failure in initTestCase makes Qt Test skip the test functions, so a build without ruff
        // gives this one message instead of a failure in each of them.
        QVERIFY2(CorvelBundledToolchain::toolPath(QStringLiteral("ruff")), "the build's IDE-Toolchain has no ruff");
    }
    void init() { ToolsTest::useBuiltBundle(); }
    // The installed operations are shared by the whole process and the menu tests fill them.
    // Emptying them after each test, failed ones included, keeps one test's installation out of
    // the next.
    void cleanup() { CorvelMenuOperations::installed() = {}; }

    // A file that is not Python, or none, is refused with the operation's
    // name; "py" and "pyw" in any case qualify.
    void onlyPythonFiles_data()
    {
        QTest::addColumn<QString>("file");  // empty: none selected
        QTest::addColumn<Transform>("transform");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        // The same bytes that the test writes to the file. A refused row expects them back
        // unchanged, while an accepted row expects "x = 1", which shows that ruff really ran.
        const QString refused = QStringLiteral("x  =  1\n");
        QTest::newRow("no file") << "" << Transform::reformat << "Reformat Code is available for Python files."
                                 << "";
        QTest::newRow("a stub") << "types.pyi" << Transform::reformat << "Reformat Code is available for Python files."
                                << refused;
        QTest::newRow("settings") << "pyproject.toml" << Transform::extractMethod
                                  << "Extract Method is available for Python files." << refused;
        QTest::newRow("text") << "a.txt" << Transform::optimizeImports
                              << "Optimize Imports is available for Python files." << refused;
        QTest::newRow("upper-case PY") << "Tool.PY" << Transform::reformat
                                       << "Reformat Code completed with bundled Ruff." << "x = 1\n";
        QTest::newRow("pyw") << "app.Pyw" << Transform::reformat << "Reformat Code completed with bundled Ruff."
                             << "x = 1\n";
    }
    void onlyPythonFiles()
    {
        QFETCH(QString, file);
        QFETCH(Transform, transform);
        QFETCH(QString, status);
        QFETCH(QString, text);
        EditorFixture f;
        if (!file.isEmpty()) {
            f.workspace.write(file, "x  =  1\n");
        }
        f.start();
        if (!file.isEmpty()) {
            QVERIFY(f.open(file));
        }
        startTransform(*f.model, transform);
        QVERIFY(transformFinished(*f.model));
        QCOMPARE(f.model->editor().editorActionStatus, std::optional<QString>(status));
        QCOMPARE(f.view().toPlainText(), text);
    }

    // What each transform reports, what it writes, and that one undo takes
    // the whole rewrite back (and there is nothing to undo when nothing
    // was written).
    void outcomes_data()
    {
        // The expected texts are compared character by character with what the bundled tools
        // produce, blank lines and parameter order included, so a change of tool can call for new
        // rows.
        QTest::addColumn<Transform>("transform");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");

        QTest::newRow("reformat") << Transform::reformat << "app.py"
                                  << QString::fromUtf8("import os\nlabel = {  'a':'😀 naïve' }\nprint( label ,os.sep)\n")
                                  << "" << "" << "Reformat Code completed with bundled Ruff."
                                  << QString::fromUtf8("import os\n\nlabel = {\"a\": \"😀 naïve\"}\nprint(label, os.sep)\n");
        // Here the expected text equals the source, which also sends the test into its branch for
        // no undo step and an unmodified buffer.
        QTest::newRow("reformat, already formatted")
            << Transform::reformat << "tidy.py" << "x = 1\n" << "" << "" << "tidy.py already matches Ruff formatting."
            << "x = 1\n";
        QTest::newRow("optimize imports") << Transform::optimizeImports << "app.py"
                                          << "import sys\nimport os\n\nprint(os.sep, sys.argv)\n" << "" << ""
                                          << "Optimize Imports completed with bundled Ruff."
                                          << "import os\nimport sys\n\nprint(os.sep, sys.argv)\n";
        // An import run that changes nothing reports the same "already matches Ruff formatting"
        // text as a reformat does.
        QTest::newRow("optimize imports, already tidy")
            << Transform::optimizeImports << "app.py" << "import os\nimport sys\n\nprint(os.sep, sys.argv)\n" << ""
            << "" << "app.py already matches Ruff formatting."
            << "import os\nimport sys\n\nprint(os.sep, sys.argv)\n";
        QTest::newRow("extract variable after an emoji")
            << Transform::extractVariable << "v.py" << QString::fromUtf8("x = '😀'\ny = 2 * 3 + 1\n") << "2 * 3"
            << "product" << "Extract Variable completed with bundled Rope."
            << QString::fromUtf8("x = '😀'\nproduct = 2 * 3\ny = product + 1\n");
        QTest::newRow("extract method after an emoji")
            << Transform::extractMethod << "greet.py" << kGreet << "banner + \" \" + name" << "joined"
            << "Extract Method completed with bundled Rope."
            << QString::fromUtf8("def greet(name):\n"
                                 "    banner = \"😀 héllo\"\n"
                                 "    message = joined(name, banner)\n"
                                 "    return message.upper()\n"
                                 "\n"
                                 "def joined(name, banner):\n"
                                 "    return banner + \" \" + name\n");
    }
    void outcomes()
    {
        QFETCH(Transform, transform);
        QFETCH(QString, file);
        QFETCH(QString, source);
        QFETCH(QString, selected);
        QFETCH(QString, name);
        QFETCH(QString, status);
        QFETCH(QString, expected);
        EditorFixture f;
        QVERIFY(showInEditor(f, file, source.toUtf8()));
        if (!selected.isEmpty()) {
            selectText(f.view(), selected);
        }
        // Attached after the file is open, so that the first logged text belongs to the transform
        // and not to the opening.
        StatusLog log(*f.model);

        HeldInterpreter held(transform);
        QVERIFY(held.holding());
        startTransform(*f.model, transform, name);
        // Rope cannot have answered yet, since its run is queued behind input(). Without the hold,
        // a quick rope run could make this check depend on timing.
        QVERIFY(f.model->editor().editorTransformRunning);
        QVERIFY(held.release());
        QVERIFY(transformFinished(*f.model));
        // value(0) yields an empty string for an empty log, so a transform that said nothing fails
        // the next check with a message instead of reading out of range.
        const QString operation = log.texts.value(0);
        QVERIFY2(operation.endsWith(QStringLiteral("…")), qPrintable(log.texts.join(" | ")));
        // Only the ellipsis of the first text is checked, but the log has to hold exactly two
        // entries: the running text and the final status.
        QCOMPARE(log.texts, (QStringList{operation, status}));
        QCOMPARE(f.view().toPlainText(), expected);

        QTextDocument& document = *f.view().document();
        if (expected == source) {
            QVERIFY(!document.isUndoAvailable());
            QVERIFY(!f.model->isDirty());
        } else {
            QVERIFY(f.model->isDirty());
            // If the rewrite were made of several undo steps, one undo would leave either a
            // half-changed text or a further step available; the two checks below catch both.
            f.view().undo();
            QCOMPARE(f.view().toPlainText(), source);
            QVERIFY(!document.isUndoAvailable());
        }
        // The file on disk is left to the user's save.
        QCOMPARE(f.workspace.read(file), source.toUtf8());
    }

    // A failure reports the operation, " failed: " and the reason, leaves the
    // text as it was and lets the next transform start.
    void failures_data()
    {
        QTest::addColumn<Transform>("transform");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("reason");  // empty: the tool's own words, not checked
        QTest::newRow("ruff refuses broken code") << Transform::reformat << "def broken(:\n" << "" << "";
        // The selection runs from offset 3, inside the name value, to offset 15, just after print.
        // It cuts through both statements and so forms no extractable block.
        QTest::newRow("rope refuses half a statement")
            << Transform::extractMethod << "value = 1\nprint(value)\n" << "ue = 1\nprint" << "";
    }
    void failures()
    {
        QFETCH(Transform, transform);
        QFETCH(QString, source);
        QFETCH(QString, selected);
        EditorFixture f;
        QVERIFY(showInEditor(f, QStringLiteral("a.py"), source.toUtf8()));
        if (!selected.isEmpty()) {
            selectText(f.view(), selected);
        }
        startTransform(*f.model, transform);
        QVERIFY(transformFinished(*f.model));
        // The rows use only these two transforms. A row with another one needs its own prefix
        // here.
        const QString prefix = transform == Transform::reformat ? QStringLiteral("Reformat Code failed: ")
                                                                : QStringLiteral("Extract Method failed: ");
        const QString status = f.model->editor().editorActionStatus.value_or(QString());
        // The size check demands a reason after the prefix, while its wording stays the tool's
        // own.
        QVERIFY2(status.startsWith(prefix) && status.size() > prefix.size(), qPrintable(status));
        QCOMPARE(f.view().toPlainText(), source);
        QVERIFY(!f.view().document()->isUndoAvailable());
    }

    // A large file shown page by page cannot be rewritten whole.
    void aPagedFileIsRefused()
    {
        EditorFixture f;
        const QString path = f.workspace.path(QStringLiteral("big.py"));
        // Text for the kind's look at the first bytes, then a sparse tail.
        WorkspaceFixture::writeAt(path, QByteArray("x  =  1\n").repeated(2000));
        QFile file(path);
        // ReadWrite keeps the text already written; WriteOnly alone would truncate the file on
        // opening.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // One byte past the threshold. Growing the file by resize avoids writing all that data.
        QVERIFY(file.resize(CorvelNativeWorkspaceModel::largeFileThreshold + 1));
        file.close();
        f.start();
        f.model->openFile(f.workspace.url(QStringLiteral("big.py")));
        // The page has to be there before its text is captured below. Taken too early, the final
        // comparison would be against whatever the view held before.
        QVERIFY(CorvelTest::waitFor([&] { return bool(f.coordinator().largePage()); }, 60000));
        const QString page = f.view().toPlainText();

        startTransform(*f.model, Transform::reformat);
        QVERIFY(transformFinished(*f.model));
        QCOMPARE(f.model->editor().editorActionStatus,
                 std::optional<QString>(QStringLiteral("Reformat Code failed: This command needs the entire file. "
                                                       "Edit and save large files one page at a time.")));
        QCOMPARE(f.view().toPlainText(), page);
    }

    void anEmptySelectionIsNotExtracted()
    {
        EditorFixture f;
        QVERIFY(showInEditor(f, QStringLiteral("a.py"), "y = 2 * 3 + 1\n"));
        StatusLog log(*f.model);
        startTransform(*f.model, Transform::extractVariable);
        QVERIFY(transformFinished(*f.model));
        // The running text appears before the missing selection is reported, hence two entries and
        // not one.
        QCOMPARE(log.texts, (QStringList{"Extract Variable…", "Select an expression or statements before extracting."}));
        QCOMPARE(f.view().toPlainText(), QStringLiteral("y = 2 * 3 + 1\n"));
    }

    // A second transform while one runs is ignored without a word.
    void oneAtATime()
    {
        EditorFixture f;
        QVERIFY(showInEditor(f, QStringLiteral("a.py"), "import sys\nimport os\nx  =  1\n"));
        StatusLog log(*f.model);
        // The three starts follow each other without a wait between them, so the first is still
        // running when the others arrive.
        startTransform(*f.model, Transform::reformat);
        startTransform(*f.model, Transform::optimizeImports);
        startTransform(*f.model, Transform::extractMethod);
        QCOMPARE(log.texts, QStringList{"Reformat Code…"});
        QVERIFY(transformFinished(*f.model));
        QCOMPARE(log.texts, (QStringList{"Reformat Code…", "Reformat Code completed with bundled Ruff."}));
        // The imports keep their order, sys before os, which shows that the second call was
        // dropped and not queued. The blank line and "x = 1" come from the first.
        QCOMPARE(f.view().toPlainText(), QStringLiteral("import sys\nimport os\n\nx = 1\n"));
    }

    // A run whose window closed meanwhile ends without touching anything.
    void aClosedWindowEndsTheRun()
    {
        EditorFixture f;
        QVERIFY(showInEditor(f, QStringLiteral("a.py"), "x  =  1\n"));
        // Other runs may have left folders behind, so the end of this run is recognised by a
        // return to this list and not by an empty one.
        const QStringList before = ToolsTest::workFolders(QStringLiteral("format"));
        startTransform(*f.model, Transform::reformat);
        // Makes sure the tool is still at work when editor and model are destroyed; otherwise the
        // test would exercise nothing.
        QVERIFY(f.model->editor().editorTransformRunning);
        f.editor.reset();
        f.model.reset();
        // The tool's work folder goes as its run ends, and the run goes on
        // to its end in the same turn.
        QTRY_COMPARE_WITH_TIMEOUT(ToolsTest::workFolders(QStringLiteral("format")), before, 30000);
        // One more pass through the event loop gives remaining work of the run a chance to surface
        // here, inside this test.
        QCoreApplication::processEvents();
        QCOMPARE(f.workspace.read(QStringLiteral("a.py")), QByteArray("x  =  1\n"));
    }

    // Typing or switching files while the tool runs: nothing is written.
    void workDoneMeanwhileIsKept_data()
    {
        QTest::addColumn<Transform>("transform");
        QTest::addColumn<bool>("switchFiles");  // else one character is typed
        QTest::addColumn<QString>("status");
        QTest::newRow("typing during Reformat Code")
            << Transform::reformat << false << "Buffer changed during format — run again.";
        QTest::newRow("typing during Optimize Imports")
            << Transform::optimizeImports << false << "Buffer changed during import optimization — run again.";
        QTest::newRow("typing during Extract Variable")
            << Transform::extractVariable << false << "Buffer changed during extract variable — run again.";
        QTest::newRow("typing during Extract Method")
            << Transform::extractMethod << false << "Buffer changed during extract method — run again.";
        QTest::newRow("another file during Extract Method")
            << Transform::extractMethod << true << "Extract Method cancelled because the active file changed.";
        QTest::newRow("another file during Reformat Code")
            << Transform::reformat << true << "Reformat Code cancelled because the active file changed.";
    }
    void workDoneMeanwhileIsKept()
    {
        QFETCH(Transform, transform);
        QFETCH(bool, switchFiles);
        QFETCH(QString, status);
        // Each of the four transforms would change this text: the imports are unsorted, the
        // assignment has double spaces and "2 * 3" can be extracted. A result written by mistake
        // would therefore show.
        const QString source = QStringLiteral("import sys\nimport os\ny  =  2 * 3 + 1\nprint(y, os.sep, sys.argv)\n");
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), source.toUtf8());
        // Left unformatted as well, so that a reformat landing in the newly opened file would be
        // noticed.
        f.workspace.write(QStringLiteral("b.py"), "b  =  1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        selectText(f.view(), QStringLiteral("2 * 3"));

        HeldInterpreter held(transform);
        QVERIFY(held.holding());
        startTransform(*f.model, transform);
        QVERIFY2(f.model->editor().editorTransformRunning,
                 qPrintable(f.model->editor().editorActionStatus.value_or(QString())));
        QString expected = source;
        if (switchFiles) {
            QVERIFY(f.open(QStringLiteral("b.py")));
            expected = QStringLiteral("b  =  1\n");
        } else {
            // Moving to the end also drops the selection. Otherwise the typed character would
            // replace "2 * 3" instead of being appended.
            f.view().moveCursor(QTextCursor::End);
            QTest::keyClicks(&f.view(), QStringLiteral("#"));
            expected += u'#';
        }
        // Confirms that the edit or the switch has arrived before the interpreter is let go, so it
        // precedes any result from rope.
        QCOMPARE(f.view().toPlainText(), expected);
        QVERIFY(held.release());
        QVERIFY(transformFinished(*f.model));
        QCOMPARE(f.model->editor().editorActionStatus, std::optional<QString>(status));
        QCOMPARE(f.view().toPlainText(), expected);
        QCOMPARE(f.workspace.read(QStringLiteral("a.py")), source.toUtf8());
    }

    // The running application installs the transforms and the history
    // steps at launch; the Code and Refactor items then reach them, the
    // extraction items with the name the prompt gives.
    void theMenusReachTheTransforms()
    {
        CorvelLanguageIntelligence::install();
        // A reference to the shared set, which install() must have filled first; cleanup() empties
        // it again after the test.
        const CorvelMenuOperations& operations = CorvelMenuOperations::installed();
        QVERIFY(operations.runRuffTransform && operations.runExtractRefactoring && operations.navigateBack &&
                operations.navigateForward && operations.goToDiagnostic);

        EditorFixture f;
        QVERIFY(showInEditor(f, QStringLiteral("greet.py"), kGreet.toUtf8()));
        selectText(f.view(), QStringLiteral("banner + \" \" + name"));
        QStringList prompts;
        // The prompt captures a local list by reference, so it is taken out again below before
        // that list goes out of scope.
        CorvelApplicationCommands::setNamePrompt(
            [&](const QString& title, const QString& message, const QString& defaultValue) -> std::optional<QString> {
                prompts.append(title + u'|' + message + u'|' + defaultValue);
                // The blanks around the name are deliberate input: the buffer must end up with
                // "def joined(", so they have to be trimmed on the way.
                return QStringLiteral(" joined\t");
            });
        const CorvelCommandContext context{nullptr, f.model.get()};
        const QList<CorvelCommandItem> items = CorvelNavigateToHelpCommands::codeAndRefactorItems();
        const auto item = [&](const QString& id) {
            // The result is dereferenced without comparing it to end(), so the id must be one that
            // the list contains.
            return *std::find_if(items.begin(), items.end(), [&](const CorvelCommandItem& it) { return it.id == id; });
        };

        const CorvelCommandItem extract = item(QStringLiteral("refactor.extractMethod"));
        QVERIFY(extract.isEnabledIn(context));
        extract.trigger(context);
        QVERIFY2(!extract.isEnabledIn(context),  // while it runs
                 qPrintable(f.model->editor().editorActionStatus.value_or(QString())));
        QVERIFY(transformFinished(*f.model));
        CorvelApplicationCommands::setNamePrompt({});
        // One entry means the prompt was shown exactly once, with this title, message and default
        // name.
        QCOMPARE(prompts, QStringList{"Extract Method|Name for the selected statements.|extracted_method"});
        QVERIFY2(f.view().toPlainText().contains(QStringLiteral("def joined(name, banner):")),
                 qPrintable(f.view().toPlainText()));

        // The window's status bar shows the status while it is set.
        CorvelNativeStatusBar bar(*f.model, CorvelInk{CorvelThemeManager::shared().palette()});
        const CorvelCommandItem reformat = item(QStringLiteral("code.reformatCode"));
        QVERIFY(reformat.isEnabledIn(context));
        reformat.trigger(context);
        QCOMPARE(bar.statusButton()->text(), QStringLiteral("Reformat Code…"));
        QVERIFY(transformFinished(*f.model));
        QCOMPARE(bar.statusButton()->text(), QStringLiteral("Reformat Code completed with bundled Ruff."));
        // Extraction leaves one blank line before the new function, that is two newlines. Ruff
        // widens the gap to two blank lines, so three newlines in a row prove that the reformat
        // was written.
        QVERIFY(f.view().toPlainText().contains(QStringLiteral("\n\n\ndef joined(name, banner):")));
    }

    // Back and Next Problem from the Navigate menu move the real editor.
    void theMenusReachTheHistoryAndProblems()
    {
        CorvelLanguageIntelligence::install();
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "a = 1\n\n\nb = 2\n");
        f.workspace.write(QStringLiteral("b.py"), "c = 1\nd = 2\ne = 3\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.model->openFile(f.workspace.url(QStringLiteral("b.py")), 3);
        // The third argument of openFile is the line to go to. Waiting for the reported line makes
        // sure the jump is complete before history is used.
        QTRY_COMPARE(f.model->editor().editorStatus.line, 3);

        const CorvelCommandContext context{nullptr, f.model.get()};
        const QList<CorvelCommandItem> items = CorvelNavigateToHelpCommands::navigateItems();
        const auto item = [&](const QString& id) {
            return *std::find_if(items.begin(), items.end(), [&](const CorvelCommandItem& it) { return it.id == id; });
        };
        // There is nowhere to go forward to until a step back has been made; the same item must be
        // enabled after it.
        QVERIFY(!item(QStringLiteral("navigate.forward")).isEnabledIn(context));
        item(QStringLiteral("navigate.back")).trigger(context);
        QTRY_COMPARE(f.coordinator().loadedURL(), std::optional<QUrl>(f.url(QStringLiteral("a.py"))));
        QVERIFY(item(QStringLiteral("navigate.forward")).isEnabledIn(context));
        item(QStringLiteral("navigate.forward")).trigger(context);
        QTRY_COMPARE(f.coordinator().loadedURL(), std::optional<QUrl>(f.url(QStringLiteral("b.py"))));
        QTRY_COMPARE(f.model->editor().editorStatus.line, 3);

        CorvelProjectDiagnostic problem;
        problem.id = QStringLiteral("1");
        problem.filePath = f.workspace.path(QStringLiteral("a.py"));
        problem.line = 4;
        problem.column = 1;
        problem.severity = QStringLiteral("error");
        problem.message = QStringLiteral("undefined");
        // Replaces the whole list, leaving this problem as the only one that Next Problem can
        // reach.
        f.model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) { state.diagnostics = {problem}; });
        const CorvelCommandItem next = item(QStringLiteral("navigate.nextProblem"));
        QVERIFY(next.isEnabledIn(context));
        next.trigger(context);
        QTRY_COMPARE(f.coordinator().loadedURL(), std::optional<QUrl>(f.url(QStringLiteral("a.py"))));
        QTRY_COMPARE(f.model->editor().editorStatus.line, 4);
    }
};

// The class uses Q_OBJECT inside a source file, so the generated .moc has to be included after its
// definition.
CORVEL_TEST_CLASS(TestEditorTransforms)
#include "tst_language_transforms.moc"
