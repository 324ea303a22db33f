// Back and Forward over the navigation history, its window state, Next and
// Previous Problem, and the editor actions' status text.
#include "CorvelFileWriter.h"
#include "CorvelNativeWorkspaceModelTestAccess.h"
#include "CorvelTest.h"

#include "WorkspaceTestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>

namespace {

using Location = CorvelNavigationLocation;
using Locations = QList<CorvelNavigationLocation>;
using Key = CorvelWorkspaceWindowStateStore::Key;

// A model over files named in `files` with a web editor that reports its
// caret where each opening asked it to go (line and column), as an editor
// does once it shows the place.
struct Navigator {
    // Files are written before the model is made, so the model starts on a workspace that already
    // holds them, and the fake editor is attached before any opening, so its `requests` list sees
    // the first reveal too. An empty list gives a model over an empty workspace.
    explicit Navigator(const QStringList& files)
    {
        for (const QString& file : files) {
            fixture.write(file, "x = 1\n");
        }
        model = fixture.makeModel();
        editor = attachWebEditor(*model);
    }
    // Opens a file the normal way (recording), at a line, then places the
    // caret at `column` on it.
    void open(const QString& file, qint64 line, qint64 column = 1)
    {
        // openFile records the place being left, so the caret of the previous file must be right
        // by now; placeCaret for the new file has to come after it, or the old place would be
        // recorded with the new line.
        model->openFile(fixture.url(file), line);
        placeCaret(line, column);
    }
    void placeCaret(qint64 line, qint64 column)
    {
        // Going through updateEditor changes the model's own editor status, which is where the
        // next recorded place gets its line and column.
        model->updateEditor([&](CorvelWorkspaceEditorState& editor) {
            editor.editorStatus.line = line;
            editor.editorStatus.column = column;
        });
    }
    // Follows the editor's last reveal, as the editor's caret does.
    void followReveal()
    {
        // QVERIFY returns only from this helper: with no request the test is marked failed, but
        // the calling test function goes on.
        QVERIFY(!editor->requests.isEmpty());
        placeCaret(editor->requests.last().line, editor->requests.last().column);
    }
    std::optional<QString> shown() const
    {
        // The path is made relative to the workspace so that tests can compare plain names; with
        // no file selected the result is nullopt, not an empty string.
        const auto selected = model->selectedFileURL();
        return selected ? std::optional<QString>(model->relativePath(*selected)) : std::nullopt;
    }
    // The result is dereferenced unchecked, so a file must be open when this is called.
    Location here() const { return *CorvelNativeWorkspaceModelTestAccess::currentNavigationLocation(*model); }
    // A key that was never stored reads as an empty string, which differs from the "[]" of a stack
    // that was emptied.
    QString stored(Key key) const { return model->workspaceState().string(key).value_or(QString()); }

    // Members are destroyed in reverse order, so the model goes before the fixture that holds its
    // files. `editor` is a plain pointer that this struct never deletes; the tests that reset
    // `model` do not use it afterwards.
    WorkspaceFixture fixture;
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    FakeWebCoordinator* editor = nullptr;
};

// The result is compared with the stored text character by character, so it must be compact JSON
// with the locations in stack order, oldest first.
QString encoded(const Locations& locations)
{
    QJsonArray array;
    for (const Location& location : locations) {
        array.append(location.toJson());
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// "file:line:column" as a diagnostic of that file of the project.
CorvelProjectDiagnostic diagnostic(const WorkspaceFixture& fixture, const QString& place)
{
    const QStringList parts = place.split(u':');
    CorvelProjectDiagnostic result;
    result.id = place;
    result.filePath = fixture.path(parts.at(0));
    result.line = parts.at(1).toLongLong();
    result.column = parts.at(2).toLongLong();
    result.severity = QStringLiteral("error");
    result.message = QStringLiteral("problem");
    return result;
}

}  // namespace

// Each test builds its own Navigator, so no history carries over from one to another. Both stacks
// keep their top at the end of the list, and the current place is on neither of them.
class TestNavigationHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backAndForwardWalkTheHistory()
    {
        Navigator n({QStringLiteral("a.py"), QStringLiteral("b.py"), QStringLiteral("c.py")});
        n.open(QStringLiteral("a.py"), 3, 2);
        n.open(QStringLiteral("b.py"), 5);
        n.open(QStringLiteral("c.py"), 7);
        const Location a{QStringLiteral("a.py"), 3, 2};
        const Location b{QStringLiteral("b.py"), 5, 1};
        const Location c{QStringLiteral("c.py"), 7, 1};
        // Three openings leave two places: the first had nothing before it to record, and c.py is
        // where the caret still is. The column 2 of a.py was taken from the caret when b.py was
        // opened.
        QCOMPARE(n.model->navigationBackStack(), (Locations{a, b}));

        n.model->navigateBack();
        QCOMPARE(n.shown(), std::optional<QString>(QStringLiteral("b.py")));
        // The model learns of the caret's move only through this call. Without it the current
        // place would keep the caret of c.py, and the next Back would push that wrong place onto
        // the forward stack.
        n.followReveal();
        QCOMPARE(n.here(), b);
        QCOMPARE(n.model->navigationBackStack(), Locations{a});
        QCOMPARE(n.model->navigationForwardStack(), Locations{c});

        n.model->navigateBack();
        n.followReveal();
        // The column of a place comes back too.
        QCOMPARE(n.here(), a);
        QVERIFY(n.model->navigationBackStack().isEmpty());
        // c.py was left first and b.py second, so b.py is on top and is the first that Forward
        // returns to.
        QCOMPARE(n.model->navigationForwardStack(), (Locations{c, b}));
        // The window state follows every step.
        QCOMPARE(n.stored(Key::navigationBack), QStringLiteral("[]"));
        QCOMPARE(n.stored(Key::navigationForward), encoded({c, b}));

        // Nothing to go back to: nothing happens.
        const qsizetype reveals = n.editor->requests.size();
        // Besides the unchanged caret, the request count shows that the editor was not even asked
        // to reveal the same place again.
        n.model->navigateBack();
        QCOMPARE(n.editor->requests.size(), reveals);
        QCOMPARE(n.here(), a);
        QCOMPARE(n.model->navigationForwardStack(), (Locations{c, b}));

        n.model->navigateForward();
        n.followReveal();
        n.model->navigateForward();
        n.followReveal();
        // Back twice and Forward twice: where it began, the stacks as they were.
        QCOMPARE(n.here(), c);
        QCOMPARE(n.model->navigationBackStack(), (Locations{a, b}));
        QVERIFY(n.model->navigationForwardStack().isEmpty());

        // A normal opening after Back empties the forward stack.
        n.model->navigateBack();
        n.followReveal();
        QCOMPARE(n.model->navigationForwardStack(), Locations{c});
        // The caret was at b.py:5, so that place is pushed onto the remaining {a} and gives {a, b}
        // again; c.py is lost from the history.
        n.open(QStringLiteral("a.py"), 9);
        QCOMPARE(n.model->navigationBackStack(), (Locations{a, b}));
        QVERIFY(n.model->navigationForwardStack().isEmpty());
        QCOMPARE(n.stored(Key::navigationForward), QStringLiteral("[]"));
    }

    // The target of a step is taken off even when its file is gone; the
    // current place still goes onto the other stack, and nothing opens.
    void aDeletedTargetIsDropped()
    {
        Navigator n({QStringLiteral("a.py"), QStringLiteral("b.py")});
        n.open(QStringLiteral("a.py"), 2);
        n.open(QStringLiteral("b.py"), 4);
        QVERIFY(QFile::remove(n.fixture.path(QStringLiteral("a.py"))));
        const qsizetype reveals = n.editor->requests.size();
        // The spy counts only signals sent after it is made, so it is created after the openings;
        // whatever it holds later comes from the step itself.
        QSignalSpy documents(n.model.get(), &CorvelNativeWorkspaceModel::documentsChanged);

        n.model->navigateBack();
        QVERIFY(n.model->navigationBackStack().isEmpty());
        QCOMPARE(n.model->navigationForwardStack(), (Locations{{QStringLiteral("b.py"), 4, 1}}));
        QCOMPARE(n.shown(), std::optional<QString>(QStringLiteral("b.py")));
        QCOMPARE(n.editor->requests.size(), reveals);
        // The menus' Back and Forward hear of the change.
        QVERIFY(!documents.isEmpty());
    }

    // Back from a file with unsaved edits asks first; the stacks have
    // changed already, whatever the answer.
    void aStepAsksAboutUnsavedEdits_data()
    {
        QTest::addColumn<bool>("discard");
        QTest::newRow("don't save") << true;
        QTest::newRow("cancel") << false;
    }
    void aStepAsksAboutUnsavedEdits()
    {
        QFETCH(bool, discard);
        Navigator n({QStringLiteral("a.py"), QStringLiteral("b.py")});
        n.open(QStringLiteral("a.py"), 2);
        n.open(QStringLiteral("b.py"), 4);
        // The edit must come after the opening of b.py, since it is the current document that
        // becomes dirty.
        n.model->editorContentDidChange(QStringLiteral("edited\n"), std::nullopt);
        QVERIFY(n.model->isDirty());

        n.model->navigateBack();
        // The question names the file being left, not the target, and until it is answered b.py
        // stays shown.
        QCOMPARE(n.model->prompts().unsavedChangesConfirmationURL, std::optional<QUrl>(n.fixture.url("b.py")));
        QCOMPARE(n.shown(), std::optional<QString>(QStringLiteral("b.py")));
        QVERIFY(n.model->navigationBackStack().isEmpty());
        QCOMPARE(n.model->navigationForwardStack(), (Locations{{QStringLiteral("b.py"), 4, 1}}));

        // Taking the continuation hands the postponed step to the test: calling it plays "don't
        // save", and letting it go uncalled plays "cancel".
        const auto answer = n.model->takeUnsavedChangesContinuation();
        QVERIFY(answer);
        if (discard) {
            answer();
        }
        QCOMPARE(n.shown(), std::optional<QString>(discard ? QStringLiteral("a.py") : QStringLiteral("b.py")));
        QCOMPARE(n.editor->requests.last().line, discard ? 2 : 4);
        QCOMPARE(n.model->navigationForwardStack(), (Locations{{QStringLiteral("b.py"), 4, 1}}));
    }

    // Every append keeps the last 50, also on the stack a step pushes onto;
    // lists restored from the window state are taken as stored.
    void stacksKeepTheirLastFifty()
    {
        Navigator n({QStringLiteral("a.py"), QStringLiteral("b.py")});
        Locations forward;
        for (int line = 1; line <= 60; ++line) {
            forward.append({QStringLiteral("b.py"), line, 1});
        }
        // Writing the stored texts directly is how the forward stack comes to hold 60 places, more
        // than stepping could build up. The single back place gives the later navigateBack a
        // target.
        n.model->workspaceState().setStrings({{Key::navigationBack, encoded({{QStringLiteral("b.py"), 99, 1}})},
                                               {Key::navigationForward, encoded(forward)}});
        // The first model is closed before the second is made over the same workspace, so the
        // second starts from the stored lists.
        n.model->tearDown();
        n.model.reset();
        const auto reopened = n.fixture.makeModel();
        attachWebEditor(*reopened);
        QCOMPARE(reopened->navigationForwardStack(), forward);

        reopened->openFile(n.fixture.url(QStringLiteral("a.py")));
        QCOMPARE(reopened->navigationForwardStack(), forward);  // nothing recorded: no place before
        reopened->navigateBack();
        QCOMPARE(reopened->navigationForwardStack().size(), CorvelNativeWorkspaceModel::maximumBackLocations);
        QCOMPARE(reopened->navigationForwardStack().first(), forward.at(11));
        QCOMPARE(reopened->navigationForwardStack().last(), (Location{QStringLiteral("a.py"), 1, 1}));

        // After 60 distinct openings the back stack holds the 50 latest places left.
        Navigator many({});
        for (int i = 0; i < 60; ++i) {
            many.fixture.write(QStringLiteral("f%1.py").arg(i), "x\n");
        }
        for (int i = 0; i < 60; ++i) {
            many.open(QStringLiteral("f%1.py").arg(i), i + 1);
        }
        const Locations& back = many.model->navigationBackStack();
        QCOMPARE(back.size(), 50);
        QCOMPARE(back.first(), (Location{QStringLiteral("f9.py"), 10, 1}));
        QCOMPARE(back.last(), (Location{QStringLiteral("f58.py"), 59, 1}));
    }

    // A jump leaves the window-state file to a write within a second (a run
    // of jumps writes once), and the history still reaches the disk: when
    // that second is out, when the window closes, when the application quits.
    void historyReachesTheDisk_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("a second later") << QStringLiteral("later");
        QTest::newRow("the window closes") << QStringLiteral("close");
        QTest::newRow("the application quits") << QStringLiteral("quit");
    }
    void historyReachesTheDisk()
    {
        QFETCH(QString, when);
        Navigator n({QStringLiteral("a.py"), QStringLiteral("b.py"), QStringLiteral("c.py")});
        // The path is fetched while the model exists, and the lambda below keeps its own copy,
        // because in the "close" case the file is read after the model has been destroyed.
        const std::optional<QUrl> stateURL = n.model->workspaceState().stateURL();
        QVERIFY(stateURL);
        // Writes already handed to the file writer are waited for first, so a difference means
        // that the write was not yet requested, not that it was slow. A missing or unreadable file
        // gives an empty string, which never equals the expected text.
        const auto onDisk = [path = stateURL->toLocalFile()] {
            CorvelFileWriter::waitForPendingWrites();
            QFile file(path);
            const auto document = file.open(QIODevice::ReadOnly)
                                      ? CorvelWorkspaceWindowStateStore::StateDocument::fromFileData(file.readAll())
                                      : std::nullopt;
            return document ? document->strings.value(QStringLiteral("navigationBack")) : QString();
        };
        n.open(QStringLiteral("a.py"), 3);
        n.open(QStringLiteral("b.py"), 5);
        n.open(QStringLiteral("c.py"), 7);
        const QString expected = encoded({{QStringLiteral("a.py"), 3, 1}, {QStringLiteral("b.py"), 5, 1}});
        QCOMPARE(n.model->navigationBackStack(), (Locations{{QStringLiteral("a.py"), 3, 1}, {QStringLiteral("b.py"), 5, 1}}));
        QVERIFY(onDisk() != expected);  // not on the jumps' own turn

        if (when == QLatin1String("later")) {
            // The disk is polled for up to 5 seconds, well over the one second after which the
            // write is due.
            QVERIFY(CorvelTest::waitFor([&] { return onDisk() == expected; }, 5000));
        } else if (when == QLatin1String("close")) {
            n.model->tearDown();
            n.model.reset();
            // No waiting loop here: closing must have requested the write by the time tearDown and
            // the destructor return.
            QCOMPARE(onDisk(), expected);
        } else {
            // What QCoreApplication::exit() emits before the event loop ends.
            QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
            // The direct connection runs the slots of aboutToQuit before invokeMethod returns, so
            // the write must be requested within that call.
            QCOMPARE(onDisk(), expected);
        }
    }

    // A project window opened again has the recent files and both stacks
    // it had, less the places whose files are gone.
    void historyComesBackWithTheWindow()
    {
        // d.py is opened first so that it ends up as the oldest back place, the one whose file is
        // deleted further down.
        Navigator n({QStringLiteral("a.py"), QStringLiteral("b.py"), QStringLiteral("c.py"), QStringLiteral("d.py")});
        n.open(QStringLiteral("d.py"), 1);
        n.open(QStringLiteral("a.py"), 3);
        n.open(QStringLiteral("b.py"), 5);
        n.open(QStringLiteral("c.py"), 7);
        n.model->navigateBack();
        n.followReveal();
        // These are copies, not references, because they are compared after the model that owned
        // the stacks is gone.
        const Locations back = n.model->navigationBackStack();
        const Locations forward = n.model->navigationForwardStack();
        QCOMPARE(back, (Locations{{QStringLiteral("d.py"), 1, 1}, {QStringLiteral("a.py"), 3, 1}}));
        QCOMPARE(forward, (Locations{{QStringLiteral("c.py"), 7, 1}}));
        const QList<QUrl> recent = n.model->documents().recentFiles;
        // The stored texts are JSON arrays of {"relativePath", "line", "column"}.
        const QJsonArray stored = QJsonDocument::fromJson(n.stored(Key::recentFiles).toUtf8()).array();
        QCOMPARE(stored.size(), 4);
        QCOMPARE(stored.first().toObject(),
                 (QJsonObject{{"relativePath", "b.py"}, {"line", 1}, {"column", 1}}));
        n.model->tearDown();
        n.model.reset();

        const auto reopened = n.fixture.makeModel();
        QCOMPARE(reopened->navigationBackStack(), back);
        QCOMPARE(reopened->navigationForwardStack(), forward);
        QCOMPARE(reopened->documents().recentFiles, recent);
        reopened.get()->tearDown();

        // The file must be gone before the third model is made, since it is the restoring of the
        // lists that is tested. Only d.py's entries disappear; a.py keeps its place in the stack.
        QVERIFY(QFile::remove(n.fixture.path(QStringLiteral("d.py"))));
        const auto withoutD = n.fixture.makeModel();
        QCOMPARE(withoutD->navigationBackStack(), (Locations{{QStringLiteral("a.py"), 3, 1}}));
        QVERIFY(!withoutD->documents().recentFiles.contains(n.fixture.url(QStringLiteral("d.py"))));
    }
};

// Next and Previous Problem start from the caret, or from the beginning when no file is open, and
// wrap at either end. The tests look at the request made to the fake editor, so the column is
// checked along with the file and line.
class TestProblemNavigation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stepsInFileLineAndColumnOrder_data()
    {
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QString>("caretFile");  // empty: no file selected
        QTest::addColumn<int>("caretLine");
        QTest::addColumn<int>("caretColumn");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("expectedFile");
        QTest::addColumn<int>("expectedLine");
        QTest::addColumn<int>("expectedColumn");

        // Listed in reverse on purpose: the sorted order is a.py:5, a.py:9, b.py:3, so the rows
        // pass only if the step orders the problems itself.
        const QStringList three{"b.py:3:1", "a.py:9:1", "a.py:5:1"};
        QTest::newRow("next in the same file") << three << "a.py" << 5 << 1 << true << "a.py" << 9 << 1;
        QTest::newRow("next in the next file") << three << "a.py" << 9 << 1 << true << "b.py" << 3 << 1;
        QTest::newRow("next wraps to the first") << three << "b.py" << 3 << 1 << true << "a.py" << 5 << 1;
        // From a.py:5:1 the problem at exactly 5:1 is passed over, but 5:4 is on the same line and
        // must come before 9:1; comparing lines alone would skip it.
        QTest::newRow("next skips the problem at the caret, not one further along the line")
            << QStringList{"a.py:9:1", "a.py:5:4", "a.py:5:1"} << "a.py" << 5 << 1 << true << "a.py" << 5 << 4;
        QTest::newRow("at the problem's column") << QStringList{"a.py:5:12"} << "a.py" << 1 << 1 << true << "a.py" << 5
                                                  << 12;
        QTest::newRow("previous in the same file") << three << "a.py" << 9 << 1 << false << "a.py" << 5 << 1;
        QTest::newRow("previous wraps to the last") << three << "a.py" << 5 << 1 << false << "b.py" << 3 << 1;
        QTest::newRow("previous from a file before all of them wraps")
            << three << "0.py" << 40 << 1 << false << "b.py" << 3 << 1;
        QTest::newRow("previous from a later file") << three << "c.py" << 1 << 1 << false << "b.py" << 3 << 1;
        // As plain text "file10.py" sorts before "file2.py", because '1' is less than '2'; by
        // value 2 comes before 10.
        QTest::newRow("numbers by value") << QStringList{"file10.py:1:1", "file2.py:8:1"} << "" << 1 << 1 << true
                                          << "file2.py" << 8 << 1;
        QTest::newRow("numbers by value, onwards") << QStringList{"file10.py:1:1", "file2.py:8:1"} << "file2.py" << 8
                                                   << 1 << true << "file10.py" << 1 << 1;
        // Compared by character code "B.py" would come first, since capitals precede small
        // letters.
        QTest::newRow("letter case ignored") << QStringList{"B.py:1:1", "a.py:2:1"} << "" << 1 << 1 << true << "a.py"
                                             << 2 << 1;
        QTest::newRow("lines by value") << QStringList{"a.py:10:1", "a.py:9:1"} << "a.py" << 2 << 1 << true << "a.py"
                                        << 9 << 1;
    }

    void stepsInFileLineAndColumnOrder()
    {
        QFETCH(QStringList, problems);
        QFETCH(QString, caretFile);
        QFETCH(int, caretLine);
        QFETCH(int, caretColumn);
        QFETCH(bool, forward);
        QFETCH(QString, expectedFile);
        QFETCH(int, expectedLine);
        QFETCH(int, expectedColumn);

        // 0.py and c.py hold no problem in any row; they exist so that the caret can stand before
        // or after all the files with problems.
        QStringList files{QStringLiteral("0.py"), QStringLiteral("c.py")};
        for (const QString& problem : problems) {
            files.append(problem.section(u':', 0, 0));
        }
        Navigator n(files);
        QList<CorvelProjectDiagnostic> diagnostics;
        for (const QString& problem : problems) {
            diagnostics.append(diagnostic(n.fixture, problem));
        }
        n.model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) { state.diagnostics = diagnostics; });
        // With an empty caretFile nothing is opened, and the row's caret line and column are not
        // used.
        if (!caretFile.isEmpty()) {
            n.open(caretFile, caretLine, caretColumn);
        }

        n.model->goToDiagnostic(forward);
        QCOMPARE(n.shown(), std::optional<QString>(expectedFile));
        QCOMPARE(n.editor->requests.last().url, n.fixture.url(expectedFile));
        QCOMPARE(n.editor->requests.last().line, expectedLine);
        QCOMPARE(n.editor->requests.last().column, expectedColumn);
        QVERIFY(!n.model->errorMessage());
    }

    // Repeated Next Problem visits every problem once, then starts again:
    // the caret lands where the editor was told, two problems of one line included.
    void repeatedStepsVisitEveryProblem()
    {
        Navigator n({QStringLiteral("a.py"), QStringLiteral("b.py")});
        const QStringList places{"a.py:5:1", "a.py:5:4", "a.py:9:1", "b.py:3:1"};
        QList<CorvelProjectDiagnostic> diagnostics;
        for (const QString& place : places) {
            // Prepending hands the problems over in reverse, so the visiting order cannot simply
            // be the list's.
            diagnostics.prepend(diagnostic(n.fixture, place));
        }
        n.model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) { state.diagnostics = diagnostics; });
        QStringList visited;
        // Four problems and five steps: the fifth shows the return to the first.
        for (int step = 0; step < 5; ++step) {
            n.model->goToDiagnostic(true);
            // The next step is counted from the caret, so it has to follow each reveal for the
            // walk to move on.
            n.followReveal();
            const auto& request = n.editor->requests.last();
            visited.append(n.model->relativePath(request.url) + u':' + QString::number(request.line) + u':' +
                           QString::number(request.column));
        }
        QCOMPARE(visited, (QStringList{"a.py:5:1", "a.py:5:4", "a.py:9:1", "b.py:3:1", "a.py:5:1"}));
    }

    void withoutProblemsTheAlertSaysSo()
    {
        Navigator n({QStringLiteral("a.py")});
        n.open(QStringLiteral("a.py"), 2);
        // The opening has already made requests, so the count is compared instead of checking for
        // an empty list.
        const qsizetype reveals = n.editor->requests.size();
        n.model->goToDiagnostic(false);
        QCOMPARE(n.model->errorMessage(), std::optional<QString>(QStringLiteral("No project diagnostics are available.")));
        QCOMPARE(n.editor->requests.size(), reveals);
    }
};

class TestEditorActionStatus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A status clears itself 4 s after it was set; a newer one set within
    // those 4 s stays its own full 4 s.
    void clearsFourSecondsAfterTheLatest()
    {
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        QStringList shown;
        QObject::connect(model.get(), &CorvelNativeWorkspaceModel::editorChanged, model.get(), [&] {
            const auto status = model->editor().editorActionStatus;
            if (shown.isEmpty() || shown.last() != status.value_or(QStringLiteral("<none>"))) {
                shown.append(status.value_or(QStringLiteral("<none>")));
            }
        });
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        model->setEditorActionStatus(QStringLiteral("Reformat Code…"));
        const QUuid first = CorvelNativeWorkspaceModelTestAccess::editorActionStatusGeneration(*model);
        // 1.5 seconds is less than the status's 4, so the second status replaces the first while
        // it is still shown. A clearing still due from the first would come about 2.5 seconds into
        // the second.
        QTRY_VERIFY_WITH_TIMEOUT(sinceFirst.elapsed() >= 1500, 5000);

        QElapsedTimer sinceSecond;
        sinceSecond.start();
        model->setEditorActionStatus(QStringLiteral("Reformat Code completed with bundled Ruff."));
        // Each setting gets a new generation, which tells a later status from the one it replaced.
        QVERIFY(CorvelNativeWorkspaceModelTestAccess::editorActionStatusGeneration(*model) != first);
        QTRY_VERIFY_WITH_TIMEOUT(!model->editor().editorActionStatus, 10000);
        // If the first status's clearing also removed the second, about 2500 ms would have passed
        // here and the check would fail.
        QVERIFY2(sinceSecond.elapsed() >= CorvelNativeWorkspaceModel::editorActionStatusMilliseconds,
                 qPrintable(QString::number(sinceSecond.elapsed())));
        // The upper bound catches a clearing that comes far too late; its 3 seconds of slack are
        // scaled to allow for slow machines.
        QVERIFY(sinceSecond.elapsed() < CorvelNativeWorkspaceModel::editorActionStatusMilliseconds + CorvelTest::scaled(3000));
        QCOMPARE(shown, (QStringList{"Reformat Code…", "Reformat Code completed with bundled Ruff.", "<none>"}));
    }
};

// The test classes use Q_OBJECT and are defined in a .cpp, so the moc output is included at the
// end, once their definitions have been seen.
CORVEL_TEST_CLASS(TestNavigationHistory)
CORVEL_TEST_CLASS(TestProblemNavigation)
CORVEL_TEST_CLASS(TestEditorActionStatus)
#include "tst_workspace_navigation.moc"
