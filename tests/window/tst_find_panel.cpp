// The find panel on real temporary projects: when it searches, what it
// shows, the replace row's rules and texts, highlighting, the cards, and
// opening a match.
#include "CorvelTest.h"

#include "CorvelActionEmptyState.h"
#include "CorvelFindPanel.h"
#include "CorvelIconButton.h"
#include "CorvelThemedScrollView.h"
#include "CorvelWorkspaceAlerts.h"
#include "WindowTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

using Highlights = QList<CorvelFindPanel::Highlight>;

// A panel over a fixture's model, shown in a window of its own.
struct ShownPanel {
    // Declared before the window because members are destroyed in reverse order: the window and
    // the panel in it go first, while the model the panel was built on still exists.
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    std::unique_ptr<QWidget> window;
    // Owned by the window, which becomes its parent when the layout takes it in; it must not be
    // deleted separately.
    CorvelFindPanel* panel = nullptr;
    // Stands in for the native editor. Tests read its commands, loads and reveals to see what the
    // panel made the model ask of it.
    FakeNativeCoordinator* editor = nullptr;

    explicit ShownPanel(WorkspaceFixture& fixture, QSize size = {320, 420})
    {
        model = fixture.makeModel();
        editor = new FakeNativeCoordinator(model.get());
        model->editorBridge().setNativeCoordinator(editor);
        model->editorBridge().setActiveEngine(CorvelEditorEngine::native);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Without margins the panel is exactly as wide as the window, so a test that passes a
        // narrow size really gets a narrow panel.
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new CorvelFindPanel(*model, WindowTest::ink());
        layout->addWidget(panel);
        window->resize(size);
        window->show();
        // A widget has keyboard focus only in the active window, and several tests check
        // hasFocus().
        window->activateWindow();
        QVERIFY(CorvelTest::waitForWindowExposed(window.get()));
    }

    // Types into the query field as a person does.
    void type(const QString& text) const { QTest::keyClicks(panel->queryField(), text); }
    // Puts the text straight into the model's tree state, with no key events, so the panel learns
    // of it from the model. Returns at once; use search() when the results are needed.
    void setQuery(const QString& text) const
    {
        model->updateTree([&](CorvelWorkspaceTreeState& tree) { tree.searchText = text; });
    }
    // Sets the query and waits for its report.
    bool search(const QString& text) const
    {
        // The spy has to exist before the query changes, or a report published right away would be
        // missed.
        QSignalSpy published(panel, &CorvelFindPanel::reportChanged);
        setQuery(text);
        // wait() counts only signals that arrive while it runs; the second test accepts a report
        // published during setQuery(). A query too short to search publishes nothing, so this
        // would return false after the full timeout.
        return published.wait(CorvelTest::scaled(10000)) || !published.isEmpty();
    }
    // Counts every row of the list, headings included. With one file, row 0 is the summary, row 1
    // the file and row 2 its first match. The click is a real mouse event at the row's centre, so
    // it takes the same path as a user's.
    void clickRow(qsizetype row) const
    {
        QTest::mouseClick(panel->rowsView(), Qt::LeftButton, {}, panel->rowRect(row).center());
    }
    // Runs `act` and waits for the replace it starts to end.
    template <typename Act>
    bool replaced(Act act) const
    {
        // The spy is looked at before waiting because act() may finish the replace before it
        // returns; wait() would then sit through its timeout for a second signal.
        QSignalSpy finished(panel, &CorvelFindPanel::replaceFinished);
        act();
        return !finished.isEmpty() || finished.wait(CorvelTest::scaled(10000));
    }
};

// The fixture's project: "alpha" 3 times in 2 files, "Foo"/"foo" in one.
void writeProject(WorkspaceFixture& fixture)
{
    fixture.write(QStringLiteral("main.py"), "alpha = 1\nprint(alpha)\nfoo = Foo()\n");
    fixture.write(QStringLiteral("pkg/util.py"), "def beta():\n    return alpha\n");
    // Contains none of the words the tests search for, so it must not add to the file counts.
    // findUsagesCard() also selects it as a file that is not Python.
    fixture.write(QStringLiteral("notes.txt"), "nothing here\n");
}

}  // namespace

// Each test writes a temporary project, then opens a ShownPanel on it; the fixture is declared
// first so that it outlives the model made from it. A changed query or option starts a wait, then
// a search, whose end is announced by reportChanged; a replace ends with replaceFinished. Tests
// therefore create a QSignalSpy before the action and wait on it, and read the rows, buttons and
// banner afterwards.
class TestFindPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Typing quickly runs one search, for the last text, after the wait;
    // a query shorter than 2 characters (trimmed) runs none.
    void searchesAfterTyping_data()
    {
        QTest::addColumn<QStringList>("typed");  // each typed after the one before
        QTest::addColumn<int>("searches");
        QTest::addColumn<QString>("reportQuery");
        // "ab" is already long enough to search, so a wait that did not restart on the next key
        // could run a search for it; one search for "abc" shows that it restarted.
        QTest::newRow("ab then c") << QStringList{QStringLiteral("ab"), QStringLiteral("c")} << 1
                                   << QStringLiteral("abc");
        QTest::newRow("al then pha") << QStringList{QStringLiteral("al"), QStringLiteral("pha")} << 1
                                     << QStringLiteral("alpha");
        // The report carries the trimmed query, not the text as typed.
        QTest::newRow("spaces around") << QStringList{QStringLiteral("  ab  ")} << 1 << QStringLiteral("ab");
        QTest::newRow("one letter") << QStringList{QStringLiteral("a")} << 0 << QString();
        // Five characters long, but one after trimming: the minimum length applies to the trimmed
        // text.
        QTest::newRow("one letter in spaces") << QStringList{QStringLiteral("  a  ")} << 0 << QString();
    }
    void searchesAfterTyping()
    {
        QFETCH(QStringList, typed);
        QFETCH(int, searches);
        QFETCH(QString, reportQuery);
        WorkspaceFixture fixture;
        writeProject(fixture);
        ShownPanel shown(fixture);
        QSignalSpy published(shown.panel, &CorvelFindPanel::reportChanged);
        // Typed without a turn of the event loop: the wait cannot end in between.
        for (const QString& text : typed) {
            shown.type(text);
        }
        if (searches == 0) {
            // Nothing was scheduled: no wait is running, the introduction shows.
            QVERIFY(!shown.panel->isSearching());
            // Compares the widgets themselves, so the introduction must be the very object on show
            // and not one like it.
            QCOMPARE(shown.panel->shownContent(), shown.panel->introduction());
            QCOMPARE(shown.panel->report(), CorvelFindReport::empty());
            QCOMPARE(shown.panel->searchesRun(), 0);
            return;
        }
        // The searching row replaces the content from the first keystroke.
        QVERIFY(shown.panel->isSearching());
        // Still 0 although the panel says it is searching: isSearching() covers the wait, while
        // searchesRun() counts searches that have left it.
        QCOMPARE(shown.panel->searchesRun(), 0);
        QCOMPARE(shown.panel->shownContent()->objectName(), QStringLiteral("findSearching"));
        QCOMPARE(shown.panel->searchingLabel()->text(), QStringLiteral("Searching Project\u2026"));
        QVERIFY(published.wait(CorvelTest::scaled(10000)));
        // The wait ends with the first report, so this and the count of searches together show
        // that the earlier keystrokes left nothing behind.
        QCOMPARE(published.size(), 1);
        QCOMPARE(shown.panel->searchesRun(), searches);
        QCOMPARE(shown.panel->report().query, reportQuery);
        QVERIFY(!shown.panel->isSearching());
    }

    // An option change while a search waits restarts it: only the new
    // search publishes, and the status banner stays.
    void optionChangeSupersedesPendingSearch()
    {
        WorkspaceFixture fixture;
        writeProject(fixture);
        ShownPanel shown(fixture);
        QSignalSpy published(shown.panel, &CorvelFindPanel::reportChanged);
        shown.setQuery(QStringLiteral("foo"));
        // No event loop turn lies between the query and this click, so the first search is still
        // waiting when the option changes.
        shown.panel->caseButton()->click();
        QVERIFY(shown.panel->caseSensitive());
        QVERIFY(published.wait(CorvelTest::scaled(10000)));
        // One search in all: the first was cancelled during its wait, not run and then thrown
        // away.
        QCOMPARE(shown.panel->searchesRun(), 1);
        QCOMPARE(shown.panel->report().matchCount, 1);  // "foo", not "Foo"
    }

    // What the content area shows, the limit notice, and the empty state.
    void content_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("rows");  // the list's texts, for the list
        // Shows what the list does to its texts: pkg/util.py appears by file name alone, and its
        // snippet loses the four spaces of indentation.
        QTest::newRow("matches") << QStringLiteral("alpha") << QStringLiteral("findResults")
                                 << QStringList{QStringLiteral("3 matches in 2 files"), QStringLiteral("main.py"),
                                                QStringLiteral("alpha = 1"), QStringLiteral("print(alpha)"),
                                                QStringLiteral("util.py"), QStringLiteral("return alpha")};
        // The empty list of rows also sends content() into its checks of the empty state, which
        // quote "zebra". Another row without matches would need the same query or a change there.
        QTest::newRow("no matches") << QStringLiteral("zebra") << QStringLiteral("findNoMatches") << QStringList{};
    }
    void content()
    {
        QFETCH(QString, query);
        QFETCH(QString, content);
        QFETCH(QStringList, rows);
        WorkspaceFixture fixture;
        writeProject(fixture);
        ShownPanel shown(fixture);
        QVERIFY(shown.search(query));
        QCOMPARE(shown.panel->shownContent()->objectName(), content);
        QStringList texts;
        // Reads the summary and file rows along with the matches, so the table fixes their order
        // and grouping too.
        for (qsizetype row = 0; row < shown.panel->rows().size(); ++row) {
            texts.append(shown.panel->rowText(row));
        }
        QCOMPARE(texts, rows);
        if (rows.isEmpty()) {
            CorvelActionEmptyState* empty = shown.panel->emptyState();
            QCOMPARE(empty->message(), QStringLiteral("No matches for \u201Czebra\u201D."));
            QCOMPARE(empty->actions().size(), 1);
            QCOMPARE(empty->actions().first().title, QStringLiteral("Clear search"));
            QCOMPARE(empty->footnote(), QStringLiteral("Binaries and .venv, .git and __pycache__ are not searched."));
            // Runs the action as its button would. The query is emptied in the model and the
            // introduction is back without waiting for a search.
            empty->trigger(0);
            QCOMPARE(shown.model->tree().searchText, QString());
            QCOMPARE(shown.panel->shownContent(), shown.panel->introduction());
        }
    }

    // Replace needs a selected match, All an untruncated report with
    // matches; the limit notice stands above a truncated list.
    void replaceButtons_data()
    {
        QTest::addColumn<int>("occurrences");  // of "gamma" in one file
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("replaceEnabled");
        QTest::addColumn<bool>("allEnabled");
        QTest::addColumn<bool>("limited");
        QTest::newRow("none") << 0 << false << false << false << false;
        // Replace All works on the whole report and needs no selection, unlike Replace.
        QTest::newRow("matches") << 2 << false << false << true << false;
        QTest::newRow("selected") << 2 << true << true << true << false;
        // Forty matches in one file already count as limited, so Replace All is off, while
        // replacing the one selected match stays possible.
        QTest::newRow("40 in a file") << 40 << true << true << false << true;
        QTest::newRow("41 in a file") << 41 << false << false << false << true;
    }
    void replaceButtons()
    {
        QFETCH(int, occurrences);
        QFETCH(bool, select);
        QFETCH(bool, replaceEnabled);
        QFETCH(bool, allEnabled);
        QFETCH(bool, limited);
        WorkspaceFixture fixture;
        // With 0 occurrences the file still holds "end", so that row searches a real file and
        // finds nothing.
        fixture.write(QStringLiteral("g.py"), QByteArray("gamma\n").repeated(occurrences) + "end\n");
        ShownPanel shown(fixture);
        shown.panel->toggleReplace();
        QVERIFY(shown.panel->replaceRow()->isVisible());
        QCOMPARE(shown.panel->replaceToggle()->toolTip(), QStringLiteral("Hide Replace"));
        QVERIFY(shown.search(QStringLiteral("gamma")));
        if (select) {
            shown.clickRow(2);  // the first match
        }
        QCOMPARE(shown.panel->replaceButton()->isEnabled(), replaceEnabled);
        QCOMPARE(shown.panel->allButton()->isEnabled(), allEnabled);
        QCOMPARE(shown.panel->limitLabel()->isVisible(), limited);
        // Replace All refuses a truncated or empty report even if confirmed.
        if (allEnabled) {
            QVERIFY(shown.replaced([&] { shown.panel->replaceAll(); }));
        } else {
            // Called directly, past the disabled button and the confirmation, so the method itself
            // has to refuse. A refusal sets no status, which is why nothing is waited for.
            shown.panel->replaceAll();
        }
        // allEnabled serves as the expected result as well: a status appears exactly when the
        // report could be replaced as a whole.
        QCOMPARE(shown.panel->replaceStatus().has_value(), allEnabled);
    }

    // A search that hit a limit says so above its results, wrapped whole in
    // a narrow panel: not as a last row cut off at the panel's edge.
    void theLimitNoticeIsShownWholeAboveTheResults()
    {
        WorkspaceFixture fixture;
        // 41 matches in one file, enough for a truncated report, as the last row of
        // replaceButtons_data() expects.
        fixture.write(QStringLiteral("g.py"), QByteArray("gamma\n").repeated(41));
        // Narrow enough that the notice cannot fit on one line, which the check on its height
        // further down confirms.
        ShownPanel shown(fixture, QSize(180, 420));
        QVERIFY(shown.search(QStringLiteral("gamma")));
        QVERIFY(shown.panel->report().truncated);
        QLabel* notice = nullptr;
        for (QLabel* label : shown.panel->findChildren<QLabel*>()) {
            // Looks among all visible labels for the text instead of asking limitLabel(), so the
            // test depends on what the user sees and not on which widget shows it.
            if (label->text() == CorvelFindPanel::limitNotice && label->isVisible()) {
                notice = label;
            }
        }
        QVERIFY(notice);
        // Retried because the layout gives the label its final height only after events have been
        // processed.
        QTRY_VERIFY(notice->height() >= notice->heightForWidth(notice->width()));
        // Proves that the text takes more than one line at this width. If it fitted on one, the
        // check before it would say nothing about wrapping.
        QVERIFY(notice->heightForWidth(notice->width()) > QFontMetrics(notice->font()).lineSpacing());
        const QWidget* results = shown.panel->shownContent();
        // Both positions are mapped into the panel's coordinates, since the two widgets may have
        // different parents. The bottom of the notice must not lie below the top of the results.
        QVERIFY(notice->mapTo(shown.panel, QPoint(0, notice->height())).y() <= results->mapTo(shown.panel, QPoint()).y());
        for (qsizetype row = 0; row < shown.panel->rows().size(); ++row) {
            QVERIFY(shown.panel->rowText(row) != CorvelFindPanel::limitNotice);
        }
        // A search within the limits has none.
        fixture.write(QStringLiteral("g.py"), "gamma\n");
        // The query changes from "gamma" to "gam" so that a new search runs; it still finds the
        // one line now left in the file.
        QVERIFY(shown.search(QStringLiteral("gam")));
        QVERIFY(!shown.panel->report().truncated);
        // The same label is checked again, so the panel must hide it and not delete it.
        QVERIFY(!notice->isVisible());
    }

    // While a new search is pending the list belongs to another query or
    // other options: neither replace runs until its report is shown.
    void noReplaceWhileSearching_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("query typed") << QStringLiteral("query");
        QTest::newRow("whole word turned off") << QStringLiteral("word");
    }
    void noReplaceWhileSearching()
    {
        QFETCH(QString, change);
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("ids.py"), "id = 1\nuid = id\n");
        ShownPanel shown(fixture);
        shown.panel->toggleReplace();
        // Set before the query so that the report below is already made with whole words;
        // otherwise it would hold 3 matches.
        shown.panel->setWholeWord(true);
        QVERIFY(shown.search(QStringLiteral("id")));
        QCOMPARE(shown.panel->report().matchCount, 2);
        shown.clickRow(2);
        QVERIFY(shown.panel->replaceButton()->isEnabled());
        QVERIFY(shown.panel->allButton()->isEnabled());
        QSignalSpy published(shown.panel, &CorvelFindPanel::reportChanged);
        if (change == QLatin1String("query")) {
            // The query becomes "id =", which ids.py still contains, so Replace All can be enabled
            // again once the new report is in.
            QTest::keyClicks(shown.panel->queryField(), QStringLiteral(" ="));
        } else {
            shown.panel->wordButton()->click();
        }
        QVERIFY(shown.panel->isSearching());
        QVERIFY(!shown.panel->replaceButton()->isEnabled());
        QVERIFY(!shown.panel->allButton()->isEnabled());
        QSignalSpy finished(shown.panel, &CorvelFindPanel::replaceFinished);
        // A disabled button ignores clicks, so the three methods are called directly: each must
        // refuse by itself while a search is pending.
        shown.panel->replaceSelected();
        shown.panel->confirmReplaceAll();
        shown.panel->replaceAll();
        QCOMPARE(shown.panel->confirmation(), nullptr);
        // No signal at all: the calls were turned away before a replace began, not started and
        // ended with a failure.
        QCOMPARE(finished.size(), 0);
        QVERIFY(published.wait(CorvelTest::scaled(10000)));
        // The block lifts with the new report; nothing has to be clicked or selected first.
        QVERIFY(shown.panel->allButton()->isEnabled());
    }

    // The status banner: set by a replace, kept by an option change,
    // removed by typing in the query field.
    void statusBanner()
    {
        WorkspaceFixture fixture;
        writeProject(fixture);
        ShownPanel shown(fixture);
        shown.panel->toggleReplace();
        QVERIFY(shown.search(QStringLiteral("alpha")));
        QVERIFY(!shown.panel->statusBanner()->isVisible());
        shown.clickRow(2);
        QVERIFY(shown.replaced([&] { shown.panel->replaceButton()->click(); }));
        QVERIFY(shown.panel->statusBanner()->isVisible());
        // The wording is left to replaceOutcomes(). Here the text is kept only to see whether it
        // survives the next steps.
        const QString status = shown.panel->statusLabel()->text();
        QVERIFY(!status.isEmpty());
        QCOMPARE(shown.panel->replaceStatus(), status);
        // Starts another search, as typing does, yet the banner stays: it is the edit of the query
        // that removes it, not the search.
        shown.panel->wordButton()->click();
        QCOMPARE(shown.panel->replaceStatus(), status);
        QVERIFY(shown.panel->statusBanner()->isVisible());
        shown.panel->queryField()->setFocus();
        // Shortens "alpha" to "alph" with a real key press. The banner has to be gone at once,
        // without waiting for the new report.
        QTest::keyClick(shown.panel->queryField(), Qt::Key_Backspace);
        QCOMPARE(shown.panel->replaceStatus(), std::nullopt);
        QVERIFY(!shown.panel->statusBanner()->isVisible());
    }

    // Return in the replace field replaces only with a selected match.
    void returnInReplaceField_data()
    {
        QTest::addColumn<bool>("select");
        QTest::newRow("nothing selected") << false;
        QTest::newRow("a match selected") << true;
    }
    void returnInReplaceField()
    {
        QFETCH(bool, select);
        WorkspaceFixture fixture;
        writeProject(fixture);
        ShownPanel shown(fixture);
        shown.panel->toggleReplace();
        QVERIFY(shown.search(QStringLiteral("alpha")));
        if (select) {
            shown.clickRow(2);
        }
        // Created after the search and the selection, so whatever it records comes from the Return
        // key.
        QSignalSpy finished(shown.panel, &CorvelFindPanel::replaceFinished);
        QTest::keyClicks(shown.panel->replaceField(), QStringLiteral("omega"));
        QCOMPARE(shown.panel->replacement(), QStringLiteral("omega"));
        QTest::keyClick(shown.panel->replaceField(), Qt::Key_Return);
        if (select) {
            QVERIFY(!finished.isEmpty() || finished.wait(CorvelTest::scaled(10000)));
            QVERIFY(shown.panel->replaceStatus().has_value());
        } else {
            QCOMPARE(finished.size(), 0);
            QCOMPARE(shown.panel->replaceStatus(), std::nullopt);
            // An empty spy could also mean that a replace is still running; this rules that out.
            QVERIFY(!shown.panel->isReplacing());
        }
    }

    // A replace's outcome in the banner and on disk: a success searches
    // again, a refusal leaves the list and its selection.
    void replaceOutcomes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("mainAfter");
        QTest::addColumn<QByteArray>("utilAfter");
        QTest::addColumn<bool>("searchesAgain");
        // Must stay byte for byte what writeProject() writes, since rows that expect an untouched
        // file compare the disk with it.
        const QByteArray main = "alpha = 1\nprint(alpha)\nfoo = Foo()\n";
        const QByteArray util = "def beta():\n    return alpha\n";
        // The same bytes that replaceOutcomes() writes over main.py in its "changed" case, so the
        // row demands that the replace adds nothing of its own.
        const QByteArray changed = "beta = 1\nprint(beta)\n";
        QTest::newRow("selected") << QStringLiteral("selected") << QStringLiteral("Replaced the selected match.")
                                  << QByteArray("alpha = 1\nprint(omega)\nfoo = Foo()\n") << util << true;
        // Nothing is replaced, yet a new search follows, because the list no longer fits the file
        // on disk. Of these rows only the one with unsaved changes keeps its list.
        QTest::newRow("selected changed on disk")
            << QStringLiteral("changed") << QStringLiteral("The selected match changed. Search again.") << changed
            << util << true;
        QTest::newRow("unsaved changes")
            << QStringLiteral("unsaved")
            << QStringLiteral("Save or discard the unsaved changes in main.py before replacing project matches.") << main
            << util << false;
        QTest::newRow("all") << QStringLiteral("all") << QStringLiteral("Replaced 3 matches.")
                             << QByteArray("omega = 1\nprint(omega)\nfoo = Foo()\n")
                             << QByteArray("def beta():\n    return omega\n") << true;
    }
    void replaceOutcomes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QByteArray, mainAfter);
        QFETCH(QByteArray, utilAfter);
        QFETCH(bool, searchesAgain);
        WorkspaceFixture fixture;
        writeProject(fixture);
        ShownPanel shown(fixture);
        shown.panel->toggleReplace();
        QTest::keyClicks(shown.panel->replaceField(), QStringLiteral("omega"));
        QVERIFY(shown.search(QStringLiteral("alpha")));
        const QUrl main = fixture.url(QStringLiteral("main.py"));
        shown.clickRow(3);  // "print(alpha)", line 2
        // The click opens the file with some delay. main.py must be the selected file before
        // setDirty() below, since the refusal is expected to name it.
        QTRY_COMPARE_WITH_TIMEOUT(shown.model->selectedFileURL(), main, 5000);
        const std::optional<QString> selected = shown.panel->selectedMatch();
        if (kind == QLatin1String("changed")) {
            // Written behind the panel's back: the list still shows the old line, so the replace
            // has to compare with the disk before it writes.
            fixture.write(QStringLiteral("main.py"), "beta = 1\nprint(beta)\n");
        } else if (kind == QLatin1String("unsaved")) {
            shown.model->setDirty(true);
        }
        if (kind == QLatin1String("all")) {
            shown.panel->allButton()->click();
            QVERIFY(shown.panel->confirmation());
            // Button 1 is Replace All. The click happens inside replaced() so that its spy exists
            // before the replace starts.
            QVERIFY(shown.replaced([&] { shown.panel->confirmation()->button(1)->click(); }));
        } else {
            QVERIFY(shown.replaced([&] { shown.panel->replaceButton()->click(); }));
        }
        QCOMPARE(shown.panel->replaceStatus(), status);
        QCOMPARE(shown.panel->statusLabel()->text(), status);
        QVERIFY(!shown.panel->isReplacing());
        QCOMPARE(fixture.read(QStringLiteral("main.py")), mainAfter);
        QCOMPARE(fixture.read(QStringLiteral("pkg/util.py")), utilAfter);
        // Read straight after the replace ended. No event loop runs in between, so a search
        // started by it cannot have finished yet.
        QCOMPARE(shown.panel->isSearching(), searchesAgain);
        if (!searchesAgain) {
            // After a refusal the user can save and press Replace again, because the selection and
            // all three matches are still there.
            QCOMPARE(shown.panel->selectedMatch(), selected);
            QCOMPARE(shown.panel->report().matchCount, 3);
        }
    }

    // The confirmation's texts and buttons; Escape cancels without
    // replacing, "Replace All" replaces and searches again.
    void replaceAllConfirmation()
    {
        WorkspaceFixture fixture;
        writeProject(fixture);
        ShownPanel shown(fixture);
        shown.panel->toggleReplace();
        QVERIFY(shown.search(QStringLiteral("alpha")));
        shown.panel->allButton()->click();
        CorvelAlertDialog* dialog = shown.panel->confirmation();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // Both numbers come from the project on disk: "alpha" twice in main.py and once in
        // pkg/util.py makes 3 matches in 2 files.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("alertTitle"))->text(),
                 QStringLiteral("Replace all 3 matches?"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("alertMessage"))->text(),
                 QStringLiteral("This changes 2 project files. Git or Local History can be used to review the result."));
        QCOMPARE(dialog->button(0)->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog->button(1)->text(), QStringLiteral("Replace All"));
        // A default or auto-default button can be triggered by Return in a dialog, so both are off
        // and Return cannot start a replace of the whole project by accident.
        QVERIFY(!dialog->button(1)->isDefault());
        QVERIFY(!dialog->button(1)->autoDefault());
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Retried because the dialog may go away only after further events. From here on the old
        // pointer must not be used.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.panel->confirmation(), 5000);
        QCOMPARE(shown.panel->replaceStatus(), std::nullopt);

        shown.panel->allButton()->click();
        // Fetched again, since the first dialog is gone and a new one belongs to this click.
        dialog = shown.panel->confirmation();
        QVERIFY(dialog);
        QSignalSpy finished(shown.panel, &CorvelFindPanel::replaceFinished);
        dialog->button(1)->click();
        QVERIFY(!finished.isEmpty() || finished.wait(CorvelTest::scaled(10000)));
        QVERIFY(shown.panel->replaceStatus().has_value());
        // Checks the start alone; the count and the plural are covered by replaceOutcomes() and
        // replaceTexts().
        QVERIFY(shown.panel->replaceStatus()->startsWith(QStringLiteral("Replaced ")));
        // A new search follows a replace that succeeded.
        QVERIFY(shown.panel->isSearching());
    }

    void replaceTexts_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("status");
        QTest::newRow("0") << qint64(0) << QStringLiteral("Replaced 0 matches.");
        // The singular is for exactly 1; 0 takes the plural.
        QTest::newRow("1") << qint64(1) << QStringLiteral("Replaced 1 match.");
        QTest::newRow("3") << qint64(3) << QStringLiteral("Replaced 3 matches.");
    }
    void replaceTexts()
    {
        QFETCH(qint64, count);
        QFETCH(QString, status);
        QCOMPARE(CorvelFindPanel::replacedStatus(count), status);
    }

    // Highlighting ignores case and the options: with Match case on, both
    // "foo" and "Foo" are highlighted in "foo = Foo()".
    void highlightedRanges_data()
    {
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("query");
        // Pairs of start and length, counted in QString's UTF-16 units.
        QTest::addColumn<Highlights>("ranges");
        // In "foo = Foo()" the first word covers 0 to 2 and the second starts at 6, after the
        // space, the equals sign and another space.
        QTest::newRow("Foo/foo") << QStringLiteral("foo = Foo()") << QStringLiteral("Foo")
                                 << Highlights{{0, 3}, {6, 3}};
        // The next search begins where the last match ended. Moving on by one character instead
        // would add an overlapping {1, 2}.
        QTest::newRow("no overlap") << QStringLiteral("aaaa") << QStringLiteral("aa") << Highlights{{0, 2}, {2, 2}};
        // The emoji takes two UTF-16 units and the space one, so FOO starts at 3. Counting whole
        // characters would give 2 and shift the highlight.
        QTest::newRow("after an emoji") << QStringLiteral("\U0001F600 FOO") << QStringLiteral("foo")
                                        << Highlights{{3, 3}};
        // An empty string is found at every position with length 0, so a loop that moves on by the
        // match's length would never end; the empty query has to be handled apart.
        QTest::newRow("empty query") << QStringLiteral("foo") << QString() << Highlights{};
        QTest::newRow("absent") << QStringLiteral("bar") << QStringLiteral("foo") << Highlights{};
    }
    void highlightedRanges()
    {
        QFETCH(QString, snippet);
        QFETCH(QString, query);
        QFETCH(Highlights, ranges);
        QCOMPARE(CorvelFindPanel::highlightedRanges(snippet, query), ranges);
    }

    // In the panel: Match case finds one "Foo", its row highlights both.
    void highlightingInPanel()
    {
        WorkspaceFixture fixture;
        writeProject(fixture);
        ShownPanel shown(fixture);
        shown.panel->setCaseSensitive(true);
        QVERIFY(shown.search(QStringLiteral("Foo")));
        QCOMPARE(shown.panel->report().matchCount, 1);
        // Row 0 is the summary and row 1 is main.py, so the one match is in row 2.
        const qsizetype row = 2;
        QCOMPARE(shown.panel->rowText(row), QStringLiteral("foo = Foo()"));
        // Uses the row's own text and the panel's query, the values a user sees together. The
        // parentheses around the list keep the preprocessor from splitting it at its commas.
        QCOMPARE(CorvelFindPanel::highlightedRanges(shown.panel->rowText(row), shown.panel->trimmedQuery()),
                 (Highlights{{0, 3}, {6, 3}}));
    }

    // The Find Usages card by the selected file; run anyway, it reports.
    void findUsagesCard_data()
    {
        QTest::addColumn<QString>("selected");  // empty: no file
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no file") << QString() << false;
        QTest::newRow("notes.txt") << QStringLiteral("notes.txt") << false;
        QTest::newRow("main.py") << QStringLiteral("main.py") << true;
        // Covers two rules at once: .pyw counts as Python, and the case of the extension does not
        // matter.
        QTest::newRow("MAIN.PYW") << QStringLiteral("MAIN.PYW") << true;
    }
    void findUsagesCard()
    {
        QFETCH(QString, selected);
        QFETCH(bool, enabled);
        WorkspaceFixture fixture;
        writeProject(fixture);
        fixture.write(QStringLiteral("MAIN.PYW"), "x = 1\n");
        ShownPanel shown(fixture);
        // Sets the selection directly in the documents state, without opening the file, so that
        // the card's rule is tested apart from loading.
        shown.model->updateDocuments([&](CorvelWorkspaceDocumentsState& documents) {
            documents.selectedFileURL = selected.isEmpty() ? std::nullopt : std::optional(fixture.url(selected));
        });
        // The cards are numbered from the top: 0 finds, 1 replaces and 2 finds usages.
        QAbstractButton* card = shown.panel->card(2);
        QCOMPARE(card->isEnabled(), enabled);
        QCOMPARE(card->toolTip(), QStringLiteral("Find references to the Python symbol under the editor cursor."));
        QCOMPARE(shown.panel->findUsagesHintLabel()->isVisible(), !enabled);
        QCOMPARE(shown.panel->findUsagesHintLabel()->text(),
                 QStringLiteral("Select a Python file to enable Find Usages."));
        QTest::mouseClick(card, Qt::LeftButton);
        // The click is sent for disabled cards as well, which must pass nothing to the editor; an
        // enabled one sends exactly one command.
        QCOMPARE(shown.editor->commands, enabled ? QStringList{QStringLiteral("projectFindReferences")} : QStringList{});
        // Clicking a disabled card is silent. The error below comes from running the action
        // itself.
        QCOMPARE(shown.model->errorMessage(), std::nullopt);
        // Bypasses the card, so the method must check the selected file on its own and explain the
        // refusal.
        shown.panel->findUsages();
        if (!enabled) {
            QCOMPARE(shown.model->errorMessage(),
                     QStringLiteral("Select a Python file and place the cursor on a symbol first."));
            QVERIFY(shown.editor->commands.isEmpty());
        }
    }

    // The cards' texts and what the first two do.
    void cards()
    {
        WorkspaceFixture fixture;
        writeProject(fixture);
        ShownPanel shown(fixture);
        QCOMPARE(shown.panel->introductionText()->text(), QStringLiteral("Search and replace across Project."));
        const QStringList names{QStringLiteral("Find in Project. Search matching text in every project file."),
                                QStringLiteral("Replace in Project. Replace one selected match or every result."),
                                QStringLiteral("Find Usages. Find references to the Python symbol under the "
                                               "editor cursor.")};
        QStringList shortcuts;
        for (int index = 0; index < 3; ++index) {
            QCOMPARE(shown.panel->card(index)->accessibleName(), names.at(index));
            const QList<QLabel*> labels = shown.panel->card(index)->findChildren<QLabel*>();
            // The shortcut is taken to be the card's last label, so a label added after it would
            // break this check.
            shortcuts.append(labels.last()->text());
        }
        QCOMPARE(shortcuts, (QStringList{QStringLiteral("Ctrl+Shift+F"), QStringLiteral("Ctrl+Shift+R"),
                                         QStringLiteral("Alt+F7")}));
        shown.panel->replaceField()->setFocus();
        QTest::mouseClick(shown.panel->card(1), Qt::LeftButton);
        QVERIFY(shown.panel->replaceVisible());
        QVERIFY(shown.panel->replaceRow()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(shown.panel->queryField()->hasFocus(), 5000);
        // Moves the focus away first; otherwise the next check could pass on the focus the
        // previous card left in the query field.
        shown.panel->replaceField()->setFocus();
        QTest::mouseClick(shown.panel->card(0), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown.panel->queryField()->hasFocus(), 5000);
        // The replace button of the bar focuses the replace field once the
        // query is not empty.
        shown.panel->toggleReplace();
        // One letter is too short to search but makes the query non-empty, which is all that the
        // focus rule asks for.
        shown.setQuery(QStringLiteral("a"));
        shown.panel->replaceToggle()->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown.panel->replaceField()->hasFocus(), 5000);
        // The clear button shows as soon as the field holds anything.
        shown.setQuery(QStringLiteral(" "));
        // A single space is empty once trimmed, so the button has to go by the raw text.
        QVERIFY(shown.panel->clearButton()->isVisible());
        shown.panel->clearButton()->click();
        QCOMPARE(shown.model->tree().searchText, QString());
        QVERIFY(!shown.panel->clearButton()->isVisible());
    }

    // Clicking a match selects it (gold row), opens its file at its line
    // and enables Replace; the next search clears the selection. A file
    // row collapses its matches.
    void clickingRows()
    {
        WorkspaceFixture fixture;
        writeProject(fixture);
        ShownPanel shown(fixture);
        shown.panel->toggleReplace();
        QVERIFY(shown.search(QStringLiteral("alpha")));
        // main.py's second match: "print(alpha)" on line 2.
        shown.clickRow(3);
        const QString id = fixture.url(QStringLiteral("main.py")).path() + QStringLiteral("#2#6");
        QCOMPARE(shown.panel->selectedMatch(), id);
        QTRY_COMPARE_WITH_TIMEOUT(shown.model->selectedFileURL(), fixture.url(QStringLiteral("main.py")), 5000);
        // Opening the match may reach the editor as a load that carries a line or as a separate
        // reveal; either is accepted.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.editor->loads.isEmpty() || !shown.editor->reveals.isEmpty(), 5000);
        // A load without a line becomes -1, so it fails the comparison below instead of passing
        // unnoticed.
        const qint64 line = shown.editor->loads.isEmpty() ? shown.editor->reveals.last().second
                                                           : shown.editor->loads.last().second.value_or(-1);
        QCOMPARE(line, 2);
        QVERIFY(shown.panel->replaceButton()->isEnabled());
        QCOMPARE(shown.panel->rowHelp(3), QStringLiteral("main.py:2"));
        // The selected row is drawn on gold.
        const QColor ground(0x1e, 0x1f, 0x22);
        // Drawn on a known colour so that the expected blend with the gold can be calculated.
        const QImage drawn = WindowTest::drawnOn(*shown.panel->rowsView(), ground);
        const QRect row = shown.panel->rowRect(3);
        // Sampled 40 pixels in from the right edge, beyond the end of the short snippet, so that
        // the pixel shows the background and not a letter.
        const QColor selectedGround = drawn.pixelColor(row.right() - 40, row.center().y());
        QVERIFY2(WindowTest::near(selectedGround, WindowTest::blended(ground, WindowTest::ink().palette.gold, 0.22)),
                 qPrintable(selectedGround.name()));
        // The row above, which is not selected, serves as the control: it must show the plain
        // ground, or the gold would not mark the selection.
        const QRect before = shown.panel->rowRect(2);
        const QColor plain = drawn.pixelColor(before.right() - 40, before.center().y());
        QVERIFY2(WindowTest::near(plain, ground), qPrintable(plain.name()));

        // Collapsing main.py hides its two matches.
        const qsizetype rows = shown.panel->rows().size();
        shown.clickRow(1);
        QCOMPARE(shown.panel->collapsed(), QSet<QString>{fixture.url(QStringLiteral("main.py")).path()});
        // Only the two matches go; the file's own row stays so that it can be opened again, as do
        // the rows of util.py.
        QCOMPARE(shown.panel->rows().size(), rows - 2);
        // A match inside a collapsed file has no row, so callers have to expect -1 even for an id
        // that the report contains.
        QCOMPARE(shown.panel->rowOfMatch(id), -1);

        QSignalSpy published(shown.panel, &CorvelFindPanel::reportChanged);
        // "alpha" stands as a whole word in all its places, so the search finds the same matches
        // again. The selection and the collapsed files are still reset, because they belong to the
        // old report.
        shown.panel->setWholeWord(true);
        QVERIFY(published.wait(CorvelTest::scaled(10000)));
        QCOMPARE(shown.panel->selectedMatch(), std::nullopt);
        QVERIFY(shown.panel->collapsed().isEmpty());
        QVERIFY(!shown.panel->replaceButton()->isEnabled());
    }
};

CORVEL_TEST_CLASS(TestFindPanel)
#include "tst_find_panel.moc"
