// The workspace's marks over the text and in the gutter, runnable tests,
// bracket matching, and what an edit sets off.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"

#include "EditorHostTestSupport.h"

#include "CorvelNativeRunnableTests.h"
#include "CorvelRandomEdits.h"
#include "CorvelNativeSyntaxHighlighter.h"
#include "CorvelSystemColors.h"

#include <QRandomGenerator>

using Kind = CorvelLayoutAttributes::Kind;
using Severity = CorvelProjectDiagnosticSeverity;
using Coordinator = CorvelNativeTextEditorCoordinator;
using TestIds = QHash<int, QString>;

namespace {

// `removed` units at `position` replaced by `inserted`.
struct TextEdit {
    // Counts units in the text as the earlier edits of the same list left it, not in the sample
    // text. The test clamps it to the text's length, so a position past the end means an edit at
    // the end.
    int position = 0;
    int removed = 0;
    QString inserted;
};

CorvelProjectDiagnostic diagnostic(const QString& path, qint64 line, qint64 column, const QString& severity)
{
    CorvelProjectDiagnostic d;
    d.filePath = path;
    d.line = line;
    d.column = column;
    d.severity = severity;
    d.message = QStringLiteral("m");
    return d;
}

// An offset with no underline gives an invalid QColor, so callers test for "no mark" with
// isValid() and compare colours otherwise.
QColor underlineAt(const EditorFixture& f, int position)
{
    return f.view().layoutAttributes()->attribute(Kind::underline, position).value_or(QColor());
}

}  // namespace

// QTest keeps data columns as metatype values, which is how a list of edits gets from the _data
// slot to QFETCH. The macro specialises a Qt template, so it has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(QList<TextEdit>)

class TestEditorDecorations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected map goes from one-based line numbers to pytest node ids: the module's path,
    // then the class if there is one, then the function, joined by "::".
    void runnableTests_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TestIds>("tests");

        QTest::newRow("method of a test class, under the project")
            << "/p/proj/tests/test_io.py" << "/p/proj"
            << "class TestReader:\n    def test_empty(self):\n        pass\n"
            << TestIds{{1, "tests/test_io.py::TestReader"}, {2, "tests/test_io.py::TestReader::test_empty"}};
        // "/p/project2" starts with the characters of "/p/proj", so comparing bare string prefixes
        // would count the file as inside. The match has to end at a folder boundary; here the id
        // falls back to the file name.
        QTest::newRow("a sibling folder sharing the prefix is outside the project")
            << "/p/project2/t.py" << "/p/proj" << "def test_a():\n    pass\n"
            << TestIds{{1, "t.py::test_a"}};
        QTest::newRow("outside the project: the file name")
            << "/elsewhere/test_x.py" << "/p/proj"
            << "def test_a():\n    pass\nclass TestA:\n    async def test_b(self):\n        pass\n"
            << TestIds{{1, "test_x.py::test_a"}, {3, "test_x.py::TestA"}, {4, "test_x.py::TestA::test_b"}};
        QTest::newRow("method of a class not named Test…")
            << "/p/proj/test_x.py" << "/p/proj" << "class Helper:\n    def test_m(self):\n        pass\n"
            << TestIds{{2, "test_x.py::test_m"}};
        QTest::newRow("a def at the class's indentation ends the class")
            << "/p/proj/test_x.py" << "/p/proj"
            << "class TestA:\n    def test_b(self):\n        pass\n\n    # note\n@mark\ndef test_c():\n    pass\n"
            << TestIds{{1, "test_x.py::TestA"}, {2, "test_x.py::TestA::test_b"}, {7, "test_x.py::test_c"}};
        QTest::newRow("a stub file has no tests") << "/p/proj/test_x.pyi" << "/p/proj" << "def test_a(): ...\n"
                                                  << TestIds{};
        QTest::newRow("a file named like an option") << "/p/proj/-x.py" << "/p/proj" << "def test_a():\n    pass\n"
                                                     << TestIds{{1, "-x.py::test_a"}};
    }

    // The finder is static and takes text and URLs, so these rows need neither an editor nor files
    // on disk.
    void runnableTests()
    {
        QFETCH(QString, file);
        QFETCH(QString, project);
        QFETCH(QString, text);
        QFETCH(TestIds, tests);
        QCOMPARE(Coordinator::runnableTests(text, QUrl::fromLocalFile(file), QUrl::fromLocalFile(project)), tests);
    }

    // A node id starting with "-" must reach pytest after "--", never as an option.
    void aRunTestClickPassesTheNodeIdAfterDoubleDash()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("-x.py"), "def test_a():\n    pass\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("-x.py")));
        QCOMPARE(f.ruler().runnableTests(), (QHash<int, QString>{{1, QStringLiteral("-x.py::test_a")}}));
        // The click point comes from these rectangles, so they are refreshed first. The contains
        // check matters too: value(1) on a missing key would give a default rectangle, and the
        // click would land somewhere unrelated.
        f.ruler().refreshHitRects();
        QVERIFY(f.ruler().visibleRunnableHitRects().contains(1));
        QTest::mouseClick(&f.ruler(), Qt::LeftButton, {},
                          f.ruler().visibleRunnableHitRects().value(1).center().toPoint());
        QCOMPARE(f.workspace.tests->runs.size(), 1);
        const QStringList arguments = f.workspace.tests->runs.first().first;
        // Only the last two arguments are compared, so the options in front of them can change
        // without touching this test. What must hold is that "--" comes directly before the node
        // id and nothing follows it.
        QCOMPARE(arguments.mid(arguments.size() - 2), (QStringList{QStringLiteral("--"), QStringLiteral("-x.py::test_a")}));
    }

    void diagnosticsUnderlineAndMarkTheGutter()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "alpha = 1\nbeta = 2\ngamma = 3\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        const QString path = f.workspace.path(QStringLiteral("a.py"));
        auto byRelativePath = diagnostic(QStringLiteral("/somewhere/else/a.py"), 3, 1, QStringLiteral("hint"));
        byRelativePath.relativePath = QStringLiteral("a.py");
        f.model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& state) {
            state.diagnostics = {diagnostic(path, 1, 1, QStringLiteral("warning")),
                                 diagnostic(path, 1, 3, QStringLiteral("Error")),
                                 diagnostic(path, 2, 99, QStringLiteral("warning")),
                                 diagnostic(path, 0, 1, QStringLiteral("error")),
                                 diagnostic(path, 9, 1, QStringLiteral("error")),
                                 byRelativePath,
                                 diagnostic(f.workspace.path(QStringLiteral("b.py")), 1, 1, QStringLiteral("error"))};
        });
        // Polled, because the marks need not be there when the update call returns. Lines outside
        // the text keep their gutter entries, and a hint is shown as information.
        QTRY_COMPARE(f.ruler().diagnosticLines(),
                     (QHash<int, Severity>{{0, Severity::error},
                                           {1, Severity::error},
                                           {2, Severity::warning},
                                           {3, Severity::information},
                                           {9, Severity::error}}));
        using Name = CorvelSystemColors::Name;
        QCOMPARE(underlineAt(f, 0), CorvelSystemColors::color(Name::orange));
        QCOMPARE(underlineAt(f, 2), CorvelSystemColors::color(Name::red));
        // Each mark covers one character, so the one between the two columns stays bare.
        QVERIFY(!underlineAt(f, 1).isValid());
        // A column past the line's end marks its last character, its line break.
        QCOMPARE(underlineAt(f, 18), CorvelSystemColors::color(Name::orange));
        QCOMPARE(underlineAt(f, 19), CorvelSystemColors::color(Name::blue));
        // Marks are never text: no undo step, no dirty buffer.
        QVERIFY(!f.view().document()->isUndoAvailable());
        QVERIFY(!f.model->isDirty());
    }

    void theDebuggerLineAndBreakpointsReachTheView()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "a = 1\nb = 2\nc = 3\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        updateDebugging(*f.model, [&](CorvelWorkspaceDebugState& debug) {
            // Debug lines are one-based: 2 means "b = 2".
            debug.location = CorvelDebugLocation{f.workspace.url(QStringLiteral("a.py")), 2};
        });
        QTRY_COMPARE(f.ruler().debugLine(), std::optional<int>(2));
        QVERIFY(f.view().layoutAttributes()->attribute(Kind::background, 7));
        QVERIFY(!f.view().layoutAttributes()->attribute(Kind::background, 1));

        // A click on the gutter's breakpoint column toggles a breakpoint through the workspace.
        f.ruler().refreshHitRects();
        QTest::mouseClick(&f.ruler(), Qt::LeftButton, {},
                          f.ruler().visibleBreakpointHitRects().value(3).center().toPoint());
        // The click is checked at both ends: the workspace's marks hold the breakpoint, and the
        // ruler shows what the workspace holds.
        QCOMPARE(f.model->marks().breakpoints().size(), 1);
        QCOMPARE(f.model->marks().breakpoints().first().line, 3);
        QCOMPARE(f.ruler().breakpointLines(), QSet<int>{3});
    }

    // The tinted offsets are listed in the order the coordinator reports them: the bracket beside
    // the caret, then its partner. A single offset with red set means that no partner was found.
    void bracketMatching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QList<int>>("tinted");
        QTest::addColumn<bool>("red");

        // The caret is at the end, so the bracket before it counts: the parenthesis at 6, whose
        // partner is at 1. The square brackets at 3 and 5 are nested between them and are passed
        // over.
        QTest::newRow("after a closing parenthesis") << "f(a[1])" << 7 << QList<int>{6, 1} << false;
        // The caret stands between a closing bracket at 1 and an opening one at 2. The opening one
        // wins, so the second pair is tinted and not the first.
        QTest::newRow("the opening one after the caret first") << "()()" << 2 << QList<int>{2, 3} << false;
        QTest::newRow("unmatched opening") << "(a" << 0 << QList<int>{0} << true;
        QTest::newRow("letter then closing, caret at the end") << "a)" << 2 << QList<int>{1} << true;
        // Nothing stands before the caret here, so the closing bracket after it is used. The
        // search for its partner goes backwards from offset 0 and must stop at once; the opening
        // bracket at 1 does not count.
        QTest::newRow("closing at offset 0") << ")(" << 0 << QList<int>{0} << true;
        // Matching looks at characters and not at syntax: the brackets at 5 and 11 sit in two
        // separate strings and still pair up.
        QTest::newRow("inside strings too") << "x = '(' + ')'" << 5 << QList<int>{5, 11} << false;
        QTest::newRow("no bracket near the caret") << "(abc)" << 2 << QList<int>{} << false;
    }

    void bracketMatching()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QList<int>, tinted);
        QFETCH(bool, red);
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), text.toUtf8());
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.view().setSelectedRange({caret, 0});
        QList<CorvelTextRange> expected;
        for (const int at : tinted) {
            expected.append({at, 1});
        }
        // The lists are compared in order, so swapping the bracket and its partner would fail the
        // test.
        QCOMPARE(f.coordinator().delimiterRanges(), expected);
        for (const int at : tinted) {
            const auto colour = f.view().layoutAttributes()->attribute(Kind::background, at);
            QVERIFY(colour);
            // rgb() leaves the alpha out, so a translucent tint made from the system red still
            // counts as red.
            QCOMPARE(colour->rgb() == CorvelSystemColors::color(CorvelSystemColors::Name::red).rgb(), red);
        }
    }

    void anEditRecoloursAfterAPause()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), "x = 1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        const int revision = f.coordinator().documentRevision();
        f.view().setSelectedRange({0, 0});
        QTest::keyClicks(&f.view(), QStringLiteral("def "));
        // Four keys, four revisions: each typed character is an edit of its own.
        QCOMPARE(f.coordinator().documentRevision(), revision + 4);
        // The keyword is coloured by the pass 55 ms after the last key.
        QVERIFY(!f.view().layoutAttributes()->attribute(Kind::foreground, 0));
        QTRY_VERIFY(f.view().layoutAttributes()->attribute(Kind::foreground, 0));
        QCOMPARE(*f.view().layoutAttributes()->attribute(Kind::foreground, 0),
                 f.coordinator().syntaxColors().keywordColor);
        QCOMPARE(f.coordinator().documentRevision(), revision + 4);  // colouring is no edit
    }

    // The pass after edits colours only where colours changed; the colours
    // it leaves are those a pass over the whole text gives, however far an
    // edit reaches (a string or comment opened or closed above other lines).
    void editsRecolourAsAWholePassWould_data()
    {
        QTest::addColumn<QList<TextEdit>>("edits");
        QTest::addColumn<bool>("pauseBetween");  // a pass after each edit, else one after them all

        // The second position counts the three quotes the first edit put in, so 60 is offset 57 of
        // the sample text, just after the plus sign in the return line. Between the two edits
        // everything below the first line is inside an open string.
        const QList<TextEdit> openAndCloseString{{5, 0, QStringLiteral("\"\"\"")}, {60, 0, QStringLiteral("\"\"\"")}};
        QTest::newRow("a string opened above the code, then closed, one pass")
            << openAndCloseString << false;
        QTest::newRow("a string opened above the code, then closed, a pass each") << openAndCloseString << true;
        // The opening quote is at 18, so searching from 30 finds the closing one at 41. Without it
        // the string has no end on its line, and the comment sign inside it comes into question
        // again.
        QTest::newRow("a string's closing quotes deleted")
            << QList<TextEdit>{{int(sampleText().indexOf(u'\'', 30)), 1, {}}} << true;
        QTest::newRow("a line commented out and back")
            << QList<TextEdit>{{0, 0, QStringLiteral("# ")}, {0, 2, {}}} << true;
        // The space turns "def" into "de f", which must lose the keyword colour. With that space
        // counted, offset 10 is the end of the first line, after the colon.
        QTest::newRow("a keyword split, then a number typed")
            << QList<TextEdit>{{2, 0, QStringLiteral(" ")}, {10, 0, QStringLiteral("42 ")}} << true;
        QTest::newRow("a line deleted and one inserted")
            << QList<TextEdit>{{0, int(sampleText().indexOf(u'\n')) + 1, {}}, {3, 0, QStringLiteral("\nclass B:\n")}}
            << false;
        QTest::newRow("everything replaced")
            << QList<TextEdit>{{0, int(sampleText().size()), QStringLiteral("x = 'a'  # b\n")}} << true;
        // Pieces that open and close strings and comments, joined at random places.
        const QStringList pieces{QStringLiteral("\"\"\""), QStringLiteral("'"), QStringLiteral("#"),
                                 QStringLiteral("\n"),     QStringLiteral("def "), QStringLiteral("x1 "),
                                 QStringLiteral("\\"),    QStringLiteral("class C:\n")};
        // Fixed seeds give the same edits on every run, so a failing row can be repeated.
        for (const quint32 seed : {1u, 2u}) {
            QRandomGenerator random(seed);
            QList<TextEdit> edits;
            for (int i = 0; i < 30; ++i) {
                // Braced initialisers are evaluated from left to right, which keeps the order of
                // the random draws fixed. Positions run from 0 to 89, the sample's length less
                // one, and 0 to 2 units are removed.
                edits.append({int(random.bounded(int(sampleText().size()))), int(random.bounded(3)),
                              pieces.at(random.bounded(int(pieces.size())))});
            }
            QTest::newRow(qPrintable(QStringLiteral("random edits %1, a pass each").arg(seed))) << edits << true;
            QTest::newRow(qPrintable(QStringLiteral("random edits %1, one pass").arg(seed))) << edits << false;
        }
    }

    void editsRecolourAsAWholePassWould()
    {
        QFETCH(QList<TextEdit>, edits);
        QFETCH(bool, pauseBetween);
        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), sampleText().toUtf8());
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        for (const TextEdit& edit : edits) {
            QTextCursor cursor(f.view().document());
            // Both ends are clamped because random edits can shorten the text below the position
            // drawn. The range is selected before inserting, so removal and insertion reach the
            // document as one replacement.
            cursor.setPosition(std::min(edit.position, f.view().textLength()));
            cursor.setPosition(std::min(edit.position + edit.removed, f.view().textLength()), QTextCursor::KeepAnchor);
            cursor.insertText(edit.inserted);
            if (pauseBetween) {
                // Waiting here gives every edit its own pass, which starts from the colours the
                // pass before it left.
                QTRY_VERIFY_WITH_TIMEOUT(!f.coordinator().isHighlightPending(), 5000);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(!f.coordinator().isHighlightPending(), 5000);

        const QString text = f.view().string();
        // Starts with no colour anywhere, so a colour left behind on plain text fails as surely as
        // a missing one.
        QList<std::optional<QColor>> expected(text.size());
        const auto spans = CorvelNativeSyntaxHighlighter::matches(CorvelNativeLanguage::python, text, {0, int(text.size())});
        // Where spans overlap, the later one in the list decides the colour.
        for (const auto& span : spans) {
            for (int i = span.range.location; i < span.range.end(); ++i) {
                expected[i] = f.coordinator().syntaxColors().color(span.role);
            }
        }
        for (int i = 0; i < text.size(); ++i) {
            const auto shown = f.view().layoutAttributes()->attribute(Kind::foreground, i);
            if (shown != expected[i]) {
                QFAIL(qPrintable(QStringLiteral("colour at %1 of %2").arg(i).arg(text)));
            }
        }
    }

    void runnableTestIndexFollowsEdits_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 4; ++seed) {
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
        }
    }

    // After every edit, the tests found from the index's facts are those
    // found in the whole text.
    void runnableTestIndexFollowsEdits()
    {
        QFETCH(quint32, seed);
        // The pieces include indentation, a decorator, a comment and a lone carriage return, so
        // random joins keep changing which class a def belongs to, and where lines begin.
        const QStringList pieces{QStringLiteral("class TestA:\n"), QStringLiteral("class TestAB(Base):\n"),
                                 QStringLiteral("class Helper:\n"), QStringLiteral("    def test_x(self):\n"),
                                 QStringLiteral("def test_y():\n"), QStringLiteral("async def test_z():\n"),
                                 QStringLiteral("    "),          QStringLiteral("\t"),
                                 QStringLiteral("# c\n"),         QStringLiteral("@mark\n"),
                                 QStringLiteral("x = 1\n"),       QStringLiteral("\n"),
                                 QStringLiteral("\r"),            QStringLiteral(" ")};
        CorvelRandomEdits edits(pieces, seed);
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/p/proj/test_m.py"));
        const QUrl project = QUrl::fromLocalFile(QStringLiteral("/p/proj"));
        const std::unique_ptr<QTextDocument> made = edits.document(30);
        QTextDocument& document = *made;
        CorvelNativeRunnableTestIndex index;
        // The index reads the whole document once before the connection is made. From then on it
        // knows only what contentsChange reports, so an edit between the two statements would
        // leave it out of step.
        index.reset(document);
        QObject::connect(&document, &QTextDocument::contentsChange, &document,
                         [&](int position, int, int added) { index.update(document, position, added); });
        // toRawText() separates blocks with U+2029, while the finder splits lines at newlines, so
        // the separators are replaced first.
        const auto wholeText = [&] { return document.toRawText().replace(QChar::ParagraphSeparator, u'\n'); };
        for (int step = 0; step < 120; ++step) {
            edits.edit(document, 10);
            // Compared after each of the 120 steps, so a failure belongs to the edit just made and
            // not to an earlier one.
            QCOMPARE(CorvelNativeRunnableTests::tests(index.facts(), Coordinator::testModulePath(file, project)),
                     Coordinator::runnableTests(wholeText(), file, project));
        }
    }

    // The runnable tests follow typing once the pass after it has read the text.
    void runnableTestsFollowTyping()
    {
        EditorFixture f;
        f.workspace.write(QStringLiteral("test_a.py"), "x = 1\n");
        f.start();
        QVERIFY(f.open(QStringLiteral("test_a.py")));
        QVERIFY(f.ruler().runnableTests().isEmpty());
        f.view().setSelectedRange({f.view().textLength(), 0});
        QTest::keyClicks(&f.view(), QStringLiteral("def test_b():"));
        QTRY_COMPARE_WITH_TIMEOUT(f.ruler().runnableTests(), (QHash<int, QString>{{2, QStringLiteral("test_a.py::test_b")}}),
                                  5000);
    }

private:
    // Five lines, 90 units. The edit rows rely on its offsets, so a change here moves the places
    // they hit. The comment sign inside the quoted string is there on purpose: it is a comment
    // only once the string is broken.
    static QString sampleText()
    {
        return QStringLiteral("def f(x):\n    s = 'quoted # not a comment'\n    return x + 1  # done\n"
                              "class A:\n    y = 0x1f\n");
    }
};

CORVEL_TEST_CLASS(TestEditorDecorations)
#include "tst_editor_decorations.moc"
