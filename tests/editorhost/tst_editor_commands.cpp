// Editor commands by name, folding by command and by the gutter, and the
// language-feature actions with their guards and stale answers.
#include "CorvelTest.h"
#include "CorvelTestPixels.h"

#include "EditorHostTestSupport.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QWindow>

#include "CorvelProjectStore.h"

using Coordinator = CorvelNativeTextEditorCoordinator;
using Result = CorvelExternalHelperClient::LanguageFeatureResult;

Q_DECLARE_METATYPE(CorvelExternalHelperClient::LanguageFeatureResult)
Q_DECLARE_METATYPE(CorvelTextRange)

class TestEditorCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandsByName_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("expected");

        QTest::newRow("togglecomment") << "togglecomment" << "x = 1\n" << 0 << "# x = 1\n";
        QTest::newRow("letter case must match") << "ToggleComment" << "x = 1\n" << 0 << "x = 1\n";
        QTest::newRow("duplicateSelection") << "duplicateSelection" << "x = 1\n" << 0 << "x = 1\nx = 1\n";
        QTest::newRow("movelinesdown") << "movelinesdown" << "a\nb\n" << 0 << "b\na\n";
        QTest::newRow("movelinesup") << "movelinesup" << "a\nb\n" << 2 << "b\na\n";
        QTest::newRow("joinlines") << "joinlines" << "a\n    b\n" << 0 << "a b\n";
        QTest::newRow("unknown") << "frobnicate" << "a\n" << 0 << "a\n";
    }

    void commandsByName()
    {
        QFETCH(QString, command);
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, expected);
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), text.toUtf8());
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.view().setSelectedRange({caret, 0});
        f.model->editorBridge().runEditorCommand(command);
        QCOMPARE(f.view().string(), expected);
    }

    void findAndReplaceOpenTheFindBar()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "one two one\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.model->editorBridge().runEditorCommand(QStringLiteral("find"));
        QVERIFY(f.editor->findBar()->isVisible());
        QVERIFY(!f.editor->replaceField()->isVisible());
        f.editor->findField()->setText(QStringLiteral("one"));
        f.model->editorBridge().runEditorCommand(QStringLiteral("findnext"));
        QCOMPARE(f.view().selectedRange(), (CorvelTextRange{0, 3}));
        f.model->editorBridge().runEditorCommand(QStringLiteral("findnext"));
        QCOMPARE(f.view().selectedRange(), (CorvelTextRange{8, 3}));
        f.model->editorBridge().runEditorCommand(QStringLiteral("replace"));
        QVERIFY(f.editor->replaceField()->isVisible());
    }

    // Replace takes the match the bar found, whatever its letter case or
    // what a regular expression matched, and only a match.
    void replacingAMatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<bool>("regularExpression");
        QTest::addColumn<CorvelTextRange>("selected");  // empty: Find Next selects the first match
        QTest::addColumn<QString>("replaced");

        const CorvelTextRange next{0, 0};
        QTest::newRow("case-insensitive, a match in other letters")
            << "Hello hello\n" << "HELLO" << false << false << false << next << "bye hello\n";
        QTest::newRow("case-sensitive, the other case skipped")
            << "Hello hello\n" << "hello" << true << false << false << next << "Hello bye\n";
        QTest::newRow("whole word, a part of a word skipped")
            << "concat cat\n" << "cat" << false << true << false << next << "concat bye\n";
        QTest::newRow("not whole word, a part of a word taken")
            << "concat cat\n" << "cat" << false << false << false << next << "conbye cat\n";
        QTest::newRow("regular expression") << "x1 = y22\n" << "[a-z]\\d+" << false << false << true << next
                                            << "bye = y22\n";
        QTest::newRow("regular expression, case-insensitive")
            << "ABC abc\n" << "a.c" << false << false << true << next << "bye abc\n";
        QTest::newRow("regular expression, case-sensitive")
            << "ABC abc\n" << "a.c" << true << false << true << next << "ABC bye\n";
        QTest::newRow("regular expression, whole word")
            << "ab1 b2\n" << "b\\d" << false << true << true << next << "ab1 bye\n";
        QTest::newRow("a selection that is no match is kept")
            << "one two\n" << "one" << false << false << false << CorvelTextRange{4, 3} << "one two\n";
        QTest::newRow("a selection in other letters is a match")
            << "one ONE\n" << "one" << false << false << false << CorvelTextRange{4, 3} << "one bye\n";
        QTest::newRow("case-sensitive, a selection in other letters is none")
            << "one ONE\n" << "one" << true << false << false << CorvelTextRange{4, 3} << "one ONE\n";
    }

    void replacingAMatch()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(bool, regularExpression);
        QFETCH(CorvelTextRange, selected);
        QFETCH(QString, replaced);
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.txt"), text.toUtf8());
        f.start();
        QVERIFY(f.open(QStringLiteral("a.txt")));
        f.model->editorBridge().runEditorCommand(QStringLiteral("replace"));
        QVERIFY(f.editor->replaceButton()->isVisible());
        f.editor->findField()->setText(query);
        f.editor->replaceField()->setText(QStringLiteral("bye"));
        f.editor->matchCaseBox()->setChecked(matchCase);
        f.editor->wholeWordBox()->setChecked(wholeWord);
        f.editor->regularExpressionBox()->setChecked(regularExpression);
        if (selected.length > 0) {
            f.view().setSelectedRange(selected);
        } else {
            f.model->editorBridge().runEditorCommand(QStringLiteral("findnext"));
            QVERIFY(f.view().selectedRange().length > 0);
        }
        QTest::mouseClick(f.editor->replaceButton(), Qt::LeftButton);
        QCOMPARE(f.view().string(), replaced);
    }

    void foldingByCommandAndGutter()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"),
                          "class A:\n    def f(self):\n        x = 1\n        y = 2\n\nz = 3\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        QCOMPARE(f.ruler().foldStartLines(), (QSet<int>{1, 2}));

        // On a line inside two regions the inner one folds.
        f.view().setSelectedRange({f.view().document()->findBlockByNumber(2).position(), 0});
        QCOMPARE(f.model->editor().editorStatus.line, 3);
        f.model->editorBridge().runEditorCommand(QStringLiteral("toggleFold"));
        QCOMPARE(f.ruler().foldedLines(), QSet<int>{2});
        QVERIFY(!f.view().document()->findBlockByNumber(2).isVisible());
        QVERIFY(f.view().document()->findBlockByNumber(1).isVisible());

        // The gutter's chevron of line 1 folds the outer region.
        f.ruler().refreshHitRects();
        QVERIFY(f.ruler().visibleFoldHitRects().contains(1));
        QTest::mouseClick(&f.ruler(), Qt::LeftButton, {}, f.ruler().visibleFoldHitRects().value(1).center().toPoint());
        QCOMPARE(f.ruler().foldedLines(), (QSet<int>{1, 2}));
        QCOMPARE(f.model->nativeFoldKeysByFile().value(f.url(QStringLiteral("a.py"))).size(), 2);

        f.model->editorBridge().runEditorCommand(QStringLiteral("unfoldAll"));
        QVERIFY(f.ruler().foldedLines().isEmpty());
        QVERIFY(f.view().document()->findBlockByNumber(2).isVisible());
        QVERIFY(f.model->nativeFoldKeysByFile().contains(f.url(QStringLiteral("a.py"))));
        QVERIFY(f.model->nativeFoldKeysByFile().value(f.url(QStringLiteral("a.py"))).isEmpty());

        // A fold whose region moves is dropped at the next recomputation.
        f.coordinator().toggleFold(1);
        f.view().setSelectedRange({0, 0});
        QTest::keyClick(&f.view(), Qt::Key_Return);
        QVERIFY(f.coordinator().foldedRegionKeys().isEmpty());
    }

    void toggleFoldOutsideEveryRegionDoesNothing()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "x = 1\ny = 2\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.model->editorBridge().runEditorCommand(QStringLiteral("toggleFold"));
        QVERIFY(f.coordinator().foldedRegionKeys().isEmpty());
    }

    void emptyAnswers_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<Result>("result");
        QTest::addColumn<bool>("empty");
        Result ok;
        ok.ok = true;
        Result failed;
        Result blankHover = ok;
        blankHover.hover = QStringLiteral("  \n \n");
        Result hover = ok;
        hover.hover = QStringLiteral("def f()");
        Result definition = ok;
        definition.definitions.append(CorvelHelperRecords::LanguageDefinition{});
        QTest::newRow("not ok") << "hover" << failed << true;
        QTest::newRow("blank hover") << "hover" << blankHover << true;
        QTest::newRow("hover") << "hover" << hover << false;
        QTest::newRow("no definitions") << "definition" << ok << true;
        QTest::newRow("a definition") << "definition" << definition << false;
        QTest::newRow("no references") << "references" << ok << true;
        QTest::newRow("rename changing no file") << "rename" << ok << true;
        QTest::newRow("another feature") << "completion" << ok << false;
    }

    void emptyAnswers()
    {
        QFETCH(QString, feature);
        QFETCH(Result, result);
        QFETCH(bool, empty);
        QCOMPARE(CorvelLanguageFeatureResults::isEmpty(result, feature), empty);
    }

    void languageFeatureGuards()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "total_sum = 1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.model->projectStore().project.languageServerEnabled = false;
        f.model->editorBridge().runEditorCommand(QStringLiteral("projectGoToDefinition"));
        QCOMPARE(f.coordinator().languagePopoverText(),
                 QStringLiteral("Enable the project language server to use language intelligence."));
        QVERIFY(f.language.requests.isEmpty());

        // With the server off, completion is the text view's own list.
        f.view().setSelectedRange({5, 0});
        f.model->editorBridge().runEditorCommand(QStringLiteral("startAutocomplete"));
        QVERIFY(f.language.requests.isEmpty());
        QVERIFY(f.view().completer()->popup()->isVisible());
    }

    // With the server switched on but no language service in the
    // application, each feature says the server is unavailable, never that
    // it is switched off.
    void languageFeaturesWithoutAService_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("go to definition") << "projectGoToDefinition";
        QTest::newRow("quick documentation") << "projectQuickDocumentation";
        QTest::newRow("find references") << "projectFindReferences";
        QTest::newRow("rename") << "projectRenameSymbol";
    }

    void languageFeaturesWithoutAService()
    {
        QFETCH(QString, command);
        EditorFixture f;
        CorvelEditorLanguageService::install(nullptr);  // as in the application today
        f.workspace.write(QStringLiteral("a.py"), "total_sum = 1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        QVERIFY(f.model->projectStore().project.languageServerEnabled);
        f.coordinator().renamePrompt = [](const QString&) { return std::optional<QString>(QStringLiteral("total")); };
        f.view().setSelectedRange({3, 0});
        f.model->editorBridge().runEditorCommand(command);
        QCOMPARE(f.coordinator().languagePopoverText(),
                 QStringLiteral("The bundled Pyright language server is unavailable."));
        QVERIFY(f.language.requests.isEmpty());
    }

    void caretPositionOfARequest_data()
    {
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::newRow("first line") << 5 << 0 << 5;
        QTest::newRow("after a line feed") << 12 << 1 << 1;
    }

    void caretPositionOfARequest()
    {
        QFETCH(int, caret);
        QFETCH(int, line);
        QFETCH(int, column);
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "abcdefghij\nklmnop\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.view().setSelectedRange({caret, 0});
        f.model->editorBridge().runEditorCommand(QStringLiteral("projectQuickDocumentation"));
        QCOMPARE(f.language.requests.size(), 1);
        const CorvelEditorLanguageRequest request = f.language.requests.first();
        QCOMPARE(request.feature, QStringLiteral("hover"));
        QCOMPARE(request.line, line);
        QCOMPARE(request.column, column);
        QCOMPARE(request.fileURL, f.url(QStringLiteral("a.py")));
        QCOMPARE(request.text, QStringLiteral("abcdefghij\nklmnop\n"));
        QTRY_COMPARE(f.language.presented.size(), 1);
    }

    void staleAnswersAreDropped()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "name = 1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.language.holdAnswers = true;

        // Typing between a request and its answer discards the answer.
        f.model->editorBridge().runEditorCommand(QStringLiteral("projectFindReferences"));
        QTest::keyClicks(&f.view(), QStringLiteral("x"));
        Q_EMIT f.language.release();
        QTRY_COMPARE(f.language.answered, 1);
        QVERIFY(f.language.presented.isEmpty());

        // Of two quick requests only the second is shown.
        f.model->editorBridge().runEditorCommand(QStringLiteral("projectGoToDefinition"));
        f.model->editorBridge().runEditorCommand(QStringLiteral("projectQuickDocumentation"));
        Q_EMIT f.language.release();
        QTRY_COMPARE(f.language.presented.size(), 1);
        QCOMPARE(f.language.presented.first().feature, QStringLiteral("hover"));

        // A completion answer after an edit opens no list.
        f.language.words = {QStringLiteral("namespace")};
        f.view().setSelectedRange({4, 0});
        f.model->editorBridge().runEditorCommand(QStringLiteral("startAutocomplete"));
        QTest::keyClicks(&f.view(), QStringLiteral("y"));
        const int answeredBefore = f.language.answered;
        Q_EMIT f.language.release();
        QTRY_COMPARE(f.language.answered, answeredBefore + 1);
        QVERIFY(f.view().languageCompletionWords().isEmpty());
        // A current one does.
        f.model->editorBridge().runEditorCommand(QStringLiteral("startAutocomplete"));
        Q_EMIT f.language.release();
        QTRY_COMPARE(f.view().languageCompletionWords(), QStringList{QStringLiteral("namespace")});
    }

    // A failed completion still opens the editor's own list and says why;
    // a failed or stale one says nothing once the user typed.
    void failedCompletions_data()
    {
        QTest::addColumn<bool>("typeDuringRequest");
        QTest::newRow("current") << false;
        QTest::newRow("stale") << true;
    }

    void failedCompletions()
    {
        QFETCH(bool, typeDuringRequest);
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "total_sum = 1\ntot");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.language.failure = CorvelError(QStringLiteral("Test"), 1, QStringLiteral("The server went away."));
        f.language.holdAnswers = true;
        f.view().setSelectedRange({17, 0});
        f.model->editorBridge().runEditorCommand(QStringLiteral("startAutocomplete"));
        if (typeDuringRequest) {
            QTest::keyClicks(&f.view(), QStringLiteral("a"));
        }
        Q_EMIT f.language.release();
        QTRY_COMPARE(f.language.answered, 1);
        if (typeDuringRequest) {
            QCOMPARE(f.model->errorMessage(), std::optional<QString>());
            QVERIFY(!f.view().completer()->popup()->isVisible());
        } else {
            QCOMPARE(f.model->errorMessage(),
                     std::optional<QString>(QStringLiteral("Language completion failed: The server went away.")));
            QVERIFY(f.view().completer()->popup()->isVisible());
            // The document's own words for the partial "tot".
            const QAbstractItemModel* list = f.view().completer()->model();
            QCOMPARE(list->rowCount(), 2);
            QCOMPARE(list->index(1, 0).data().toString(), QStringLiteral("total_sum"));
        }
    }

    // The service gets the file's own line breaks, so that a rename written
    // back from the sent text keeps them; the caret's line and column stay
    // those of the view.
    void requestsKeepTheFilesLineBreaks()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "first = 1\r\nsecond = first\r\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.language.holdAnswers = true;
        f.view().setSelectedRange({13, 0});
        f.model->editorBridge().runEditorCommand(QStringLiteral("projectFindReferences"));
        QCOMPARE(f.language.requests.size(), 1);
        const CorvelEditorLanguageRequest& request = f.language.requests.first();
        QCOMPARE(request.text, QStringLiteral("first = 1\r\nsecond = first\r\n"));
        QCOMPARE(request.line, 1);
        QCOMPARE(request.column, 3);
        Q_EMIT f.language.release();
        QTRY_COMPARE(f.language.answered, 1);
    }

    // What reaches the service after the user typed during the request: a
    // failure (its alert is due) and a rename answer (the files are already
    // written); an answer to be shown is dropped.
    void staleAnswersThatAreStillPresented_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("presented");
        QTest::newRow("hover answer") << "projectQuickDocumentation" << false << false;
        QTest::newRow("hover failure") << "projectQuickDocumentation" << true << true;
        QTest::newRow("references failure") << "projectFindReferences" << true << true;
        QTest::newRow("rename answer") << "projectRenameSymbol" << false << true;
    }

    void staleAnswersThatAreStillPresented()
    {
        QFETCH(QString, command);
        QFETCH(bool, fails);
        QFETCH(bool, presented);
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "name = 1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.coordinator().renamePrompt = [](const QString&) { return std::optional<QString>(QStringLiteral("label")); };
        if (fails) {
            f.language.failure = CorvelError(QStringLiteral("Test"), 1, QStringLiteral("No server."));
        }
        f.language.holdAnswers = true;
        f.view().setSelectedRange({2, 0});
        f.model->editorBridge().runEditorCommand(command);
        QCOMPARE(f.language.requests.size(), 1);
        QCOMPARE(f.language.requests.first().documentRevision, f.coordinator().documentRevision());
        QTest::keyClicks(&f.view(), QStringLiteral("x"));
        Q_EMIT f.language.release();
        QTRY_COMPARE(f.language.answered, 1);
        QCOMPARE(f.language.presented.size(), presented ? 1 : 0);
        if (presented) {
            QCOMPARE(bool(f.language.presentedAnswers.first()), !fails);
        }
    }

    void renameProposalsAndNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CorvelTextRange>("selection");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sentName");  // empty: nothing is sent

        QTest::newRow("inside the word") << "x = total_sum + 1" << CorvelTextRange{6, 0} << "total_sum"
                                         << "grand_total" << "grand_total";
        QTest::newRow("just after it") << "x = total_sum + 1" << CorvelTextRange{13, 0} << "total_sum"
                                       << " grand_total \n" << "grand_total";
        QTest::newRow("between two spaces") << "a  b" << CorvelTextRange{2, 0} << "" << "b" << "b";
        QTest::newRow("a selection as it is") << "a.b = 1" << CorvelTextRange{0, 3} << "a.b" << "a.b" << "";
        QTest::newRow("a leading digit") << "x = 1" << CorvelTextRange{0, 0} << "x" << "1x" << "";
        QTest::newRow("empty") << "x = 1" << CorvelTextRange{0, 0} << "x" << "" << "";
        QTest::newRow("a dash") << "x = 1" << CorvelTextRange{0, 0} << "x" << "a-b" << "";
    }

    void renameProposalsAndNames()
    {
        QFETCH(QString, text);
        QFETCH(CorvelTextRange, selection);
        QFETCH(QString, proposed);
        QFETCH(QString, typed);
        QFETCH(QString, sentName);
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), text.toUtf8());
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.view().setSelectedRange(selection);
        QString shown;
        f.coordinator().renamePrompt = [&](const QString& name) -> std::optional<QString> {
            shown = name;
            return typed;
        };
        f.model->editorBridge().runEditorCommand(QStringLiteral("projectRenameSymbol"));
        QCOMPARE(shown, proposed);
        if (sentName.isEmpty()) {
            QVERIFY(f.language.requests.isEmpty());
        } else {
            QCOMPARE(f.language.requests.size(), 1);
            QCOMPARE(f.language.requests.first().feature, QStringLiteral("rename"));
            QCOMPARE(f.language.requests.first().newName, std::optional<QString>(sentName));
        }
    }

    // The text popover is kept between answers, and its native window with
    // it: the next answer shows its own text in it, whether the one before
    // was closed, dismissed with Escape or still shown.
    void nextAnswerShowsInTheKeptPopover()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "a = 1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.coordinator().showLanguagePopover(QStringLiteral("first answer"));
        QPointer<QFrame> first = f.coordinator().languagePopover();
        QVERIFY(first);
        QVERIFY(CorvelTest::waitForWindowExposed(first));
        const QPlatformWindow* native = first->windowHandle()->handle();
        QVERIFY(native);
        first->close();
        QVERIFY(!f.coordinator().languagePopover());
        QVERIFY(first->isHidden());
        QCOMPARE(first->windowHandle()->handle(), native);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f.coordinator().showLanguagePopover(QStringLiteral("second answer"));
        QCOMPARE(f.coordinator().languagePopover(), first.data());
        QCOMPARE(f.coordinator().languagePopoverText(), QStringLiteral("second answer"));
        QTest::keyClick(first->findChild<QPlainTextEdit*>(), Qt::Key_Escape);
        QVERIFY(!f.coordinator().languagePopover());
        QCOMPARE(first->windowHandle()->handle(), native);
        f.coordinator().showLanguagePopover(QStringLiteral("third answer"));
        f.coordinator().showLanguagePopover(QStringLiteral("fourth answer"));
        QCOMPARE(f.coordinator().languagePopover(), first.data());
        QCOMPARE(f.coordinator().languagePopoverText(), QStringLiteral("fourth answer"));
        QCOMPARE(first->windowHandle()->handle(), native);
    }

    // The popover draws once when an answer shows it again, as it is: the
    // updates Qt queues for the widgets it shows would come after that first
    // paint and draw it all again. Shown from a queued call, as a server's
    // answer shows it, those updates wait for the next pass of the loop,
    // after the popover's exposure.
    void shownPopoverPaintsOnce()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "a = 1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.coordinator().showLanguagePopover(QStringLiteral("first answer"));
        QFrame* popover = f.coordinator().languagePopover();
        QVERIFY(popover);
        QVERIFY(CorvelTest::waitForWindowExposed(popover));
        popover->close();
        deliverQueuedEvents();
        EventCount paints(popover->findChild<QPlainTextEdit*>()->viewport(), QEvent::Paint);
        QMetaObject::invokeMethod(
            &f.coordinator(), [&f] { f.coordinator().showLanguagePopover(QStringLiteral("second answer")); },
            Qt::QueuedConnection);
        QVERIFY(CorvelTest::waitForWindowExposed(popover));
        QTRY_VERIFY(paints.count > 0);
        deliverQueuedEvents();
        QCOMPARE(paints.count, 1);
    }

    // The text popover is as large as its answer: a short message gets a
    // small box, a one-line rename summary or a short documentation a box as
    // high as its lines without a scroll bar, a long documentation the
    // largest box, which scrolls.
    void popoverFitsItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("message") << QStringLiteral("No definition found.") << true << false;
        QTest::newRow("rename summary") << QStringLiteral("Renamed greeting to salutation: 3 edits across 1 files") << false
                                        << false;
        QTest::newRow("short documentation")
            << QStringLiteral("(function) def summary(records: list[Record199]) -> int\n\nThe total of every record.") << false
            << false;
        // pyright's hover of a function whose first line fits the widest
        // box by less than a scroll bar's width.
        QTest::newRow("documentation whose first line nearly fills the box")
            << QStringLiteral("(function) def greeting(name: Unknown) -> Unknown\n\nThe text said to `name`.") << false
            << false;
        QTest::newRow("long documentation") << QStringLiteral("A line of documentation.\n").repeated(40) << true << true;
        QTest::newRow("one long line") << QStringLiteral("word ").repeated(400) << false << true;
    }
    void popoverFitsItsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, narrow);
        QFETCH(bool, scrolls);
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "a = 1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.coordinator().showLanguagePopover(text);
        QFrame* popover = f.coordinator().languagePopover();
        QVERIFY(popover);
        auto* content = popover->findChild<QPlainTextEdit*>();
        QVERIFY(content);
        QTRY_VERIFY(content->isVisible());
        QCoreApplication::processEvents();
        const QString size = QStringLiteral("%1 x %2").arg(popover->width()).arg(popover->height());
        QVERIFY2(popover->width() <= 500 && popover->height() <= 230, qPrintable(size));
        QCOMPARE(popover->width() < 400, narrow);
        QCOMPARE(popover->height() == 230, scrolls);
        // What does not scroll shows every line of it, none cut.
        QCOMPARE(content->verticalScrollBar()->isVisible(), scrolls);
        QCOMPARE(content->verticalScrollBar()->maximum() > 0, scrolls);
    }

    // The same answer again shows as it did the first time, whatever was
    // done in the popover meanwhile: at its top, nothing selected, in the
    // box of its text; another answer in between gets its own box.
    void sameAnswerAgainShowsAsNew()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "a = 1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        const QString longText = QStringLiteral("A line of documentation.\n").repeated(40);
        f.coordinator().showLanguagePopover(longText);
        QFrame* popover = f.coordinator().languagePopover();
        QVERIFY(popover);
        auto* content = popover->findChild<QPlainTextEdit*>();
        QTRY_VERIFY(content->isVisible());
        QCoreApplication::processEvents();
        const QSize longSize = popover->size();
        QVERIFY(content->verticalScrollBar()->maximum() > 0);
        // Scrolled to the end with a word selected there, then dismissed.
        QTextCursor selection(content->document());
        selection.movePosition(QTextCursor::End);
        selection.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
        content->setTextCursor(selection);
        content->verticalScrollBar()->setValue(content->verticalScrollBar()->maximum());
        QVERIFY(content->textCursor().hasSelection());
        popover->close();

        f.coordinator().showLanguagePopover(longText);
        QCOMPARE(f.coordinator().languagePopover(), popover);
        QCOMPARE(f.coordinator().languagePopoverText(), longText);
        QCOMPARE(content->verticalScrollBar()->value(), 0);
        QVERIFY(!content->textCursor().hasSelection());
        QCOMPARE(content->textCursor().position(), 0);
        QCOMPARE(popover->size(), longSize);

        f.coordinator().showLanguagePopover(QStringLiteral("No definition found."));
        QCOMPARE(f.coordinator().languagePopoverText(), QStringLiteral("No definition found."));
        QVERIFY(popover->height() < longSize.height());
        f.coordinator().showLanguagePopover(longText);
        QCOMPARE(f.coordinator().languagePopoverText(), longText);
        QCOMPARE(popover->size(), longSize);
    }

    void choosingAReferenceOpensItsFile()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "a = 1\n");
        f.workspace.write(QStringLiteral("b.py"), "b = 1\nc = 2\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.coordinator().showLanguagePopover(QStringLiteral("references"));
        QVERIFY(f.coordinator().languagePopover());
        f.coordinator().openReference(f.workspace.url(QStringLiteral("b.py")), 2);
        QTRY_VERIFY(!f.coordinator().languagePopover());
        QTRY_COMPARE(f.coordinator().loadedURL(), f.url(QStringLiteral("b.py")));
        QTRY_COMPARE(f.view().selectedRange(), (CorvelTextRange{6, 0}));
    }
};

CORVEL_TEST_CLASS(TestEditorCommands)
#include "tst_editor_commands.moc"
