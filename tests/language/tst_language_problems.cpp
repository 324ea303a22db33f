// The problems surface: its states and texts, the grouping and order of the
// files and their rows, collapsing, selecting and opening a problem, the
// analyse buttons, and its pictures.
#include "AnalysisTestSupport.h"
#include "CorvelActionEmptyState.h"
#include "CorvelBundle.h"
#include "CorvelBundledToolchain.h"
#include "CorvelFileTypeSymbol.h"
#include "CorvelLanguageIntelligence.h"
#include "CorvelProblemsSurface.h"
#include "CorvelProjectStore.h"
#include "CorvelRecoveryCard.h"
#include "CorvelTest.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceViewFactories.h"
#include "WorkspaceTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace CorvelProblemsSurfaceRules;

namespace {

// Reads the shared theme's palette at the moment of the call. Expected colours taken through this
// follow the theme in use instead of repeating its numbers.
CorvelInk testInk()
{
    return CorvelInk{CorvelThemeManager::shared().palette()};
}

// Sets the relative path after `makeDiagnostic`, so that a test can choose between a path, an
// empty path and none at all; the grouping treats the last two differently. The message is a fixed
// "m" because these tests do not look at it.
CorvelProjectDiagnostic located(const QString& filePath, const std::optional<QString>& relativePath, qint64 line,
                                qint64 column, const QString& severity = QStringLiteral("error"))
{
    CorvelProjectDiagnostic diagnostic = makeDiagnostic(filePath, line, column, QStringLiteral("m"), severity);
    diagnostic.relativePath = relativePath;
    return diagnostic;
}

QStringList relativePaths(const QList<ProblemFile>& files)
{
    QStringList paths;
    for (const ProblemFile& file : files) {
        paths.append(file.relativePath);
    }
    return paths;
}

// The application without its toolchain, while it lives: analysis then
// needs Corvel Helper.
class WithoutToolchain {
public:
    // The current folder is saved in the initialiser, before the body replaces it with an empty
    // one that holds no toolchain. The reload has to come after the change so that the toolchain
    // is looked up in the new folder.
    WithoutToolchain()
        : m_resources(CorvelBundle::resourceDirectory())
    {
        CorvelBundle::setResourceDirectory(m_empty.path());
        CorvelBundledToolchain::reloadForTesting();
    }
    // Puts the folder back and looks the toolchain up again, so later tests in the same process
    // find it. The temporary folder is removed only after this body, when nothing points to it any
    // more.
    ~WithoutToolchain()
    {
        CorvelBundle::setResourceDirectory(m_resources);
        CorvelBundledToolchain::reloadForTesting();
    }

private:
    QString m_resources;
    QTemporaryDir m_empty;
};

}  // namespace

// These tests call the surface's rules directly on made-up diagnostics, with no workspace model or
// widget. The paths need not exist on disk.
class TestProblemsRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Numbers compare by value and letters without regard to case: a9 comes before a10, and b.py
    // before B2.py. A plain comparison of character codes would give B2, a10, a9, b.
    void filesInFileBrowserOrder()
    {
        const QList<ProblemFile> files = problemFiles({located(QStringLiteral("/p/b.py"), QStringLiteral("b.py"), 1, 1),
                                                       located(QStringLiteral("/p/a10.py"), QStringLiteral("a10.py"), 1, 1),
                                                       located(QStringLiteral("/p/a9.py"), QStringLiteral("a9.py"), 1, 1),
                                                       located(QStringLiteral("/p/B2.py"), QStringLiteral("B2.py"), 1, 1)});
        QCOMPARE(relativePaths(files),
                 (QStringList{QStringLiteral("a9.py"), QStringLiteral("a10.py"), QStringLiteral("b.py"), QStringLiteral("B2.py")}));
    }

    // Lines compare as numbers, so 3 comes before 12. The two diagnostics at 3:9 can be told apart
    // only by their ids and must keep the order in which they came, which needs a stable sort.
    void rowsByLineThenColumnKeepingTheModelsOrder()
    {
        CorvelProjectDiagnostic first = located(QStringLiteral("/p/a.py"), QStringLiteral("a.py"), 3, 9);
        first.id = QStringLiteral("first at 3:9");
        CorvelProjectDiagnostic second = located(QStringLiteral("/p/a.py"), QStringLiteral("a.py"), 3, 9);
        second.id = QStringLiteral("second at 3:9");
        const QList<ProblemFile> files =
            problemFiles({located(QStringLiteral("/p/a.py"), QStringLiteral("a.py"), 12, 1), first,
                          located(QStringLiteral("/p/a.py"), QStringLiteral("a.py"), 3, 2), second});
        QCOMPARE(files.size(), 1);
        QStringList places;
        for (const CorvelProjectDiagnostic& item : files.first().items) {
            places.append(QString::number(item.line) + u':' + QString::number(item.column));
        }
        QCOMPARE(places, (QStringList{"3:2", "3:9", "3:9", "12:1"}));
        QCOMPARE(files.first().items.at(1).id, QStringLiteral("first at 3:9"));
        QCOMPARE(files.first().items.at(2).id, QStringLiteral("second at 3:9"));
    }

    void withoutARelativePathTheAbsolutePathShowsAndSorts()
    {
        const QList<ProblemFile> files = problemFiles({located(QStringLiteral("/p/z.py"), QStringLiteral("z.py"), 1, 1),
                                                       located(QStringLiteral("/abs/a.py"), std::nullopt, 1, 1)});
        // The absolute path stands in for the missing relative one and takes part in the sorting,
        // where "/abs/a.py" comes before "z.py". The short name is still the bare file name.
        QCOMPARE(relativePaths(files), (QStringList{QStringLiteral("/abs/a.py"), QStringLiteral("z.py")}));
        QCOMPARE(fileHelpText(files.first()), QStringLiteral("/abs/a.py \u2014 1 error"));
        QCOMPARE(files.first().name, QStringLiteral("a.py"));
        // An empty relative path counts as given.
        const QList<ProblemFile> empty = problemFiles({located(QStringLiteral("/p/e.py"), QString(), 1, 1)});
        // Only a missing value falls back to the absolute path. An empty string is kept, so a test
        // for emptiness in place of a test for presence would break this.
        QCOMPARE(empty.first().relativePath, QString());
    }

    void fileHelpTexts_data()
    {
        QTest::addColumn<QStringList>("severities");
        QTest::addColumn<QString>("help");
        QTest::newRow("two errors, one warning")
            << QStringList{"error", "warning", "error"} << QStringLiteral("app/main.py \u2014 2 errors \u00b7 1 warning");
        QTest::newRow("one error") << QStringList{"error"} << QStringLiteral("app/main.py \u2014 1 error");
        // Severities are matched without regard to case, so "WARNING" and "Warning" add up to two.
        QTest::newRow("warnings in capitals") << QStringList{"WARNING", "Warning"}
                                              << QStringLiteral("app/main.py \u2014 2 warnings");
        // Information and hints are not counted in the help text. With no errors or warnings the
        // dash goes too, and the path stands alone.
        QTest::newRow("information only") << QStringList{"information", "hint"} << QStringLiteral("app/main.py");
    }

    void fileHelpTexts()
    {
        QFETCH(QStringList, severities);
        QFETCH(QString, help);
        QList<CorvelProjectDiagnostic> diagnostics;
        qint64 line = 1;
        for (const QString& severity : severities) {
            // `line++` gives each diagnostic a line of its own, so no two of them share a place.
            diagnostics.append(located(QStringLiteral("/p/app/main.py"), QStringLiteral("app/main.py"), line++, 1, severity));
        }
        const QList<ProblemFile> files = problemFiles(diagnostics);
        QCOMPARE(fileHelpText(files.first()), help);
        QCOMPARE(files.first().items.size(), severities.size());  // the header's count has them all
    }

    // The severity text is read without regard to case, and a word that is not known, such as
    // "fatal", becomes "Info" in the quiet secondary white rather than an error.
    void severities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QColor>("colour");
        const CorvelInk ink = testInk();
        QTest::newRow("error") << QStringLiteral("error") << QStringLiteral("Error") << QColor(229, 115, 90);
        QTest::newRow("warning in capitals") << QStringLiteral("WARNING") << QStringLiteral("Warning") << ink.palette.gold;
        QTest::newRow("information") << QStringLiteral("information") << QStringLiteral("Info")
                                     << CorvelWhite::at(CorvelWhite::secondary);
        QTest::newRow("unknown") << QStringLiteral("fatal") << QStringLiteral("Info") << CorvelWhite::at(CorvelWhite::secondary);
    }

    void severities()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        QFETCH(QColor, colour);
        QCOMPARE(severityWord(severity(text)), word);
        // Compares the 8-bit channels and the alpha. Comparing `QColor` objects would also compare
        // how each colour is stored, and could fail for colours that look the same.
        QCOMPARE(severityColour(severity(text), testInk()).rgba(), colour.rgba());
    }

    void diagnosticHelpText()
    {
        CorvelProjectDiagnostic diagnostic = located(QStringLiteral("/p/app/main.py"), QStringLiteral("app/main.py"), 3, 2,
                                                     QStringLiteral("warning"));
        diagnostic.message = QStringLiteral("\"x\" is not accessed");
        diagnostic.rule = QStringLiteral("reportUnusedVariable");
        // The namespace has to be written out here: inside this method the plain name finds the
        // test method itself, which hides the function brought in by the using directive.
        QCOMPARE(CorvelProblemsSurfaceRules::diagnosticHelpText(diagnostic),
                 QStringLiteral("Warning \u00b7 app/main.py:3:2\n\"x\" is not accessed (reportUnusedVariable)"));
        // With an empty rule the parentheses disappear altogether. Without a relative path the
        // text falls back to the file name "main.py", whereas the file header's help falls back to
        // the absolute path.
        diagnostic.rule = QString();
        diagnostic.relativePath = std::nullopt;
        QCOMPARE(CorvelProblemsSurfaceRules::diagnosticHelpText(diagnostic),
                 QStringLiteral("Warning \u00b7 main.py:3:2\n\"x\" is not accessed"));
    }

    void fileSymbols_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("gold");
        // The extension is matched without regard to case, so ".PY" counts as Python. It is the
        // only row in gold.
        QTest::newRow("python") << "/p/a.PY" << "chevron.left.forwardslash.chevron.right" << true;
        // ".pyw" is not treated as Python here and gets the general document symbol, just like a
        // file without an extension.
        QTest::newRow("windowed python") << "/p/a.pyw" << "doc.text" << false;
        QTest::newRow("markdown") << "/p/README.md" << "doc.richtext" << false;
        QTest::newRow("html") << "/p/i.htm" << "globe" << false;
        QTest::newRow("yaml") << "/p/c.yml" << "curlybraces" << false;
        QTest::newRow("toml") << "/p/pyproject.toml" << "curlybraces" << false;
        QTest::newRow("no extension") << "/p/Makefile" << "doc.text" << false;
    }

    void fileSymbols()
    {
        QFETCH(QString, path);
        QFETCH(QString, symbol);
        QFETCH(bool, gold);
        const QUrl url = QUrl::fromLocalFile(path);
        QCOMPARE(fileTypeSymbolName(url), symbol);
        const CorvelInk ink = testInk();
        // Gold is faded to 80% for the icon, while the other file types take the secondary white.
        // Expecting the full gold would fail on the alpha that `rgba()` includes.
        QCOMPARE(fileIconColour(url, ink).rgba(),
                 (gold ? corvelFaded(ink.palette.gold, 0.8) : CorvelWhite::at(CorvelWhite::secondary)).rgba());
    }
};

class TestProblemsSurface : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void states_data()
    {
        QTest::addColumn<QString>("running");  // "", "analyze", "mypy"
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("withDiagnostics");
        QTest::addColumn<QString>("lastTask");  // "", "analyze", "ruff"
        QTest::addColumn<bool>("helper");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("actionTitle");
        QTest::addColumn<QString>("footnote");

        // The states travel through the table as integers, and `states()` casts them back for its
        // switch and for the comparison.
        const int running = int(State::running), failed = int(State::failed), problems = int(State::problems),
                  notReady = int(State::notReady), nothing = int(State::nothingFound);
        const QString notAnalyzed = QStringLiteral("The Project project has not been analyzed yet.");
        const QString notAnalyzedNote = QStringLiteral("Pyright will check the project and publish errors and warnings here.");
        QTest::newRow("never analyzed") << "" << "" << false << "" << true << nothing << notAnalyzed
                                        << "Analyze Now" << notAnalyzedNote;
        // A result of another tool does not count as an analysis, so the texts are the same as for
        // a project that was never analyzed.
        QTest::newRow("last task was ruff") << "" << "" << false << "ruff" << true << nothing << notAnalyzed
                                            << "Analyze Now" << notAnalyzedNote;
        // The same empty list reads differently once the last task was an analysis: it is now a
        // result, and the button offers to repeat it.
        QTest::newRow("clean analysis") << "" << "" << false << "analyze" << true << nothing
                                        << "No problems found in Project." << "Analyze Again"
                                        << "Result from the latest analysis. The complete output remains available in Run.";
        // A running analysis hides the old problems although they are still in the model.
        QTest::newRow("running over old problems") << "analyze" << "" << true << "analyze" << true << running
                                                   << "Analyzing Project\u2026" << "" << "";
        // Only the analysis task puts the surface in its running state. During mypy the existing
        // problems stay on view.
        QTest::newRow("another task running") << "mypy" << "" << true << "" << true << problems << "" << "" << "";
        // The failure takes precedence over the diagnostics left in the model, so an old list is
        // not mistaken for the result of the failed run.
        QTest::newRow("failed over problems") << "" << "pyright crashed" << true << "" << true << failed
                                              << "Analysis failed: pyright crashed" << "" << "";
        QTest::newRow("problems") << "" << "" << true << "" << true << problems << "" << "" << "";
        QTest::newRow("no helper") << "" << "" << false << "" << false << notReady
                                   << "Project analysis is not ready." << "" << "";
    }

    void states()
    {
        QFETCH(QString, running);
        QFETCH(QString, error);
        QFETCH(bool, withDiagnostics);
        QFETCH(QString, lastTask);
        QFETCH(bool, helper);
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(QString, actionTitle);
        QFETCH(QString, footnote);

        // Analysis needs Corvel Helper only without the toolchain's analyze.
        std::optional<WithoutToolchain> withoutToolchain;
        // The optional delays the change of the resource folder to the rows that need it. Being
        // declared before the fixture, the model and the surface, it is destroyed after them, so
        // the toolchain does not come back while they are alive.
        if (!helper) {
            withoutToolchain.emplace();
        }
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        // The record is put in the project before the surface is built, so the surface finds it
        // there from the start. The dereference requires a task name that is known; "analyze" and
        // "ruff" are the two used.
        if (!lastTask.isEmpty()) {
            CorvelProjectTaskRecord record;
            record.task = *corvelProjectTaskFromRaw(lastTask);
            model->projectStore().project.lastTaskResult = record;
        }
        // Built before the helper and diagnostics updates, so the state checked below has to come
        // from the surface following the model, not from what it read when it was made.
        CorvelProblemsSurface surface(*model, testInk());
        model->updateHelper([&](CorvelWorkspaceHelperState& state) { state.helperAvailable = helper; });
        model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& diagnostics) {
            if (!running.isEmpty()) {
                diagnostics.runningProjectTask = corvelProjectTaskFromRaw(running);
            }
            if (!error.isEmpty()) {
                diagnostics.analysisError = error;
            }
            if (withDiagnostics) {
                diagnostics.diagnostics = {makeDiagnostic(fixture.path(QStringLiteral("a.py")), 1, 1, QStringLiteral("m"))};
            }
        });
        // Checked without a wait: the surface has to follow each model update at once.
        QCOMPARE(int(surface.state()), state);
        switch (State(state)) {
        case State::running:
            QCOMPARE(surface.runningTitle()->text(), text);
            QCOMPARE(surface.runningDetail()->text(), QStringLiteral("Pyright is checking the project files."));
            break;
        case State::failed:
            QCOMPARE(surface.failedText()->text(), text);
            QVERIFY(surface.failedText()->textInteractionFlags() & Qt::TextSelectableByMouse);
            // `isHidden` reports whether the widget itself was hidden. The surface is never shown
            // in this test, so `isVisible` would be false for all its widgets and could not tell
            // them apart.
            QVERIFY(!surface.tryAgainButton()->isHidden());
            QCOMPARE(surface.tryAgainButton()->text(), QStringLiteral("Try Again"));
            QCOMPARE(surface.openRunButton()->text(), QStringLiteral("Open Run"));
            // The message names nothing that the project lacks, so the plain text with its two
            // buttons is used and the recovery card stays hidden.
            QVERIFY(surface.failedCard()->isHidden());
            break;
        case State::problems:
            // One diagnostic makes two rows: the header of its file and the problem below it.
            QCOMPARE(surface.list()->rows().size(), 2);
            break;
        case State::notReady:
            QCOMPARE(surface.notReadyTitle()->text(), text);
            // Checked first because the next line dereferences it.
            QVERIFY(surface.notReadyCard()->requirement());
            QCOMPARE(surface.notReadyCard()->requirement()->kind(), CorvelProjectNeed::Case::helper);
            // There was no attempt that could be repeated in this state, so the card leaves out
            // its retry button, unlike the card shown after a failure.
            QVERIFY(surface.notReadyCard()->retryButton()->isHidden());
            break;
        case State::nothingFound:
            QCOMPARE(surface.emptyState()->message(), text);
            QCOMPARE(surface.emptyState()->actions().size(), 1);
            QCOMPARE(surface.emptyState()->actions().first().title, actionTitle);
            QCOMPARE(surface.emptyState()->actions().first().shortcut, std::nullopt);
            QCOMPARE(surface.emptyState()->footnote(), std::optional<QString>(footnote));
            break;
        }
    }

    // A failure that names what the project lacks shows the card with
    // "Try Again" instead of the two buttons.
    void aFailureNamingANeedShowsTheRecoveryCard()
    {
        // Analysis depends on the helper only while the toolchain is away, so this has to be in
        // force before the model and the surface are made.
        WithoutToolchain withoutToolchain;
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        CorvelProblemsSurface surface(*model, testInk());
        model->updateDiagnostics([](CorvelWorkspaceDiagnosticsState& diagnostics) {
            diagnostics.analysisError = QStringLiteral("Corvel Helper is not running");
        });
        QCOMPARE(surface.state(), State::failed);
        // The two plain buttons are hidden together through the widget that holds them. Their own
        // `isHidden` would not tell, because hiding a parent does not set it on the children.
        QVERIFY(surface.tryAgainButton()->parentWidget()->isHidden());
        QVERIFY(!surface.failedCard()->isHidden());
        QCOMPARE(surface.failedCard()->retryButton()->text(), QStringLiteral("Try Again"));
        QVERIFY(!surface.failedCard()->retryButton()->isHidden());
        surface.failedCard()->retryButton()->click();
        // The card's retry must request exactly one analysis, the same task that the other analyse
        // buttons request.
        QCOMPARE(fixture.analysis->tasks, QList<CorvelProjectTask>{CorvelProjectTask::analyze});
    }

    void theButtonsAnalyseAndOpenRun()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        CorvelProblemsSurface surface(*model, testInk());
        model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
        QCOMPARE(surface.state(), State::nothingFound);
        // Triggers the empty state's only action. The next line compares the whole list, so a
        // second request made by the same press would be noticed.
        surface.emptyState()->trigger(0);
        QCOMPARE(fixture.analysis->tasks, QList<CorvelProjectTask>{CorvelProjectTask::analyze});

        model->updateDiagnostics([](CorvelWorkspaceDiagnosticsState& diagnostics) { diagnostics.analysisError = QStringLiteral("boom"); });
        surface.tryAgainButton()->click();
        // One task came from the empty state and one from Try Again. "Open Run" afterwards changes
        // the results surface in the layout instead.
        QCOMPARE(fixture.analysis->tasks.size(), 2);
        surface.openRunButton()->click();
        QCOMPARE(model->layout().resultsSurface, std::optional<CorvelResultsSurface>(CorvelResultsSurface::run));
    }

    void collapsingAndOpeningProblems()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "a\nb\nc\nd\n");
        auto model = fixture.makeModel();
        auto* editor = attachWebEditor(*model, QStringLiteral("a\nb\nc\nd\n"));
        CorvelProblemsSurface surface(*model, testInk());
        // The surface is not shown, so it gets a size here; the clicks below aim at the centres of
        // row rectangles.
        surface.resize(400, 300);
        const QString a = fixture.path(QStringLiteral("a.py"));
        const QString b = fixture.path(QStringLiteral("b.py"));
        model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& diagnostics) {
            diagnostics.diagnostics = {makeDiagnostic(a, 4, 1, QStringLiteral("a4")), makeDiagnostic(a, 2, 3, QStringLiteral("a2")),
                                       makeDiagnostic(b, 1, 1, QStringLiteral("b1"))};
        });
        CorvelProblemsList* list = surface.list();
        QCOMPARE(list->rows().size(), 5);
        QCOMPARE(list->helpText(1), QStringLiteral("Error \u00b7 a.py:2:3\na2"));

        // Pressing a header collapses its file: header and count stay.
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(0).center());
        QVERIFY(surface.collapsed().contains(a));
        // Five rows less the two problems of a.py leave its header, the header of b.py and one
        // problem.
        QCOMPARE(list->rows().size(), 3);
        // A row without an item is a file header. The file keeps both its problems while
        // collapsed, and the header's count is taken from them.
        QVERIFY(!list->rows().at(0).item);
        QCOMPARE(list->files().first().items.size(), 2);
        // Collapsed files stay collapsed when the list changes.
        model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& diagnostics) { diagnostics.diagnostics.removeLast(); });
        // Removing the last diagnostic takes b.py out of the list altogether. Only the header of
        // a.py remains, so the file is still collapsed after the list was rebuilt.
        QCOMPARE(list->rows().size(), 1);
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(0).center());
        QCOMPARE(list->rows().size(), 3);

        // Pressing a problem selects it and opens its file at its line.
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(2).center());
        QCOMPARE(surface.selected(), std::optional<QString>(list->files().first().items.at(1).id));
        // The wait lets the model finish opening the file. Only then is the editor's last request
        // expected to be for the problem's line.
        QTRY_COMPARE(model->selectedFileURL(), std::optional<QUrl>(QUrl::fromLocalFile(a)));
        QVERIFY(!editor->requests.isEmpty());
        QCOMPARE(editor->requests.last().line, 4);
        // Pressing it again while the file is open opens it at its line again.
        const qsizetype requests = editor->requests.size();
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(1).center());
        QTRY_COMPARE(editor->requests.size(), requests + 1);
        QCOMPARE(editor->requests.last().line, 2);
    }

    // The selected row: `gold` at 22% behind it and a full `gold` bar along
    // its leading edge; an unselected row has no background.
    void theSelectedRowIsDrawnInGold()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        CorvelProblemsSurface surface(*model, testInk());
        const QString a = fixture.path(QStringLiteral("a.py"));
        model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& diagnostics) {
            // The messages are empty so that no text is drawn where the colours are sampled.
            diagnostics.diagnostics = {makeDiagnostic(a, 1, 1, QString()), makeDiagnostic(a, 2, 1, QString())};
        });
        CorvelProblemsList* list = surface.list();
        // The list is laid out by hand at its full height, so both problem rows are inside the
        // picture.
        list->resize(300, list->sizeHint().height());
        // The selection is passed straight to the list instead of being made by a click, which
        // would also open the file. The empty set means that no file is collapsed.
        list->setContent(testInk(), list->files(), {}, list->files().first().items.first().id);
        QImage image(list->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        // `DrawChildren` alone leaves out the window background, so the black fill stays wherever
        // the list paints nothing. The colour checks below depend on that black.
        list->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const CorvelInk ink = testInk();
        const QRect selected = list->rowRect(1);
        const QRect other = list->rowRect(2);
        // The bar starts at the button's left edge, so this samples its first column, where the
        // gold must be at full strength.
        const QColor bar = image.pixelColor(CorvelProblemsList::buttonInset, selected.center().y());
        QCOMPARE(bar.rgb(), ink.palette.gold.rgb());
        const QColor fill = image.pixelColor(200, selected.center().y());
        // Over black, a colour at 22% is just each channel times 0.22, since black adds nothing: a
        // channel of 200 becomes 44. Another fill colour for the image would need a real blend
        // here.
        const QColor expected = QColor::fromRgbF(ink.palette.gold.redF() * 0.22f, ink.palette.gold.greenF() * 0.22f,
                                                 ink.palette.gold.blueF() * 0.22f);
        // Two steps of tolerance for each channel allow for rounding while the translucent colour
        // is painted.
        QVERIFY2(qAbs(fill.red() - expected.red()) <= 2 && qAbs(fill.green() - expected.green()) <= 2 &&
                     qAbs(fill.blue() - expected.blue()) <= 2,
                 qPrintable(fill.name()));
        QCOMPARE(image.pixelColor(200, other.center().y()).rgb(), QColor(Qt::black).rgb());
    }

    // Pyright's messages often run over several lines: the row shows them as
    // one line of text centred in its band, so nothing reaches the band's
    // edges (two lines would fill it from edge to edge, cut off).
    void aMultiLineMessageIsOneLineInItsRow()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        CorvelProblemsSurface surface(*model, testInk());
        const QString a = fixture.path(QStringLiteral("a.py"));
        const QString message = QStringLiteral("Type \"Literal['s']\" is not assignable to declared type \"int\"\n"
                                               "  \"Literal['s']\" is not assignable to \"int\"\r\n\n  third line");
        model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& diagnostics) {
            diagnostics.diagnostics = {makeDiagnostic(a, 1, 1, message)};
        });
        // Line breaks, the blank line and the indentation each shrink to a single space, whether
        // the break is `\n` or `\r\n`. Leaving in one break would give the row a second line of
        // text.
        QCOMPARE(CorvelProblemsSurfaceRules::rowMessage(message),
                 QStringLiteral("Type \"Literal['s']\" is not assignable to declared type \"int\" "
                                "\"Literal['s']\" is not assignable to \"int\" third line"));
        CorvelProblemsList* list = surface.list();
        // Wide enough for the message to run on through the stretch from 200 to 600 that is
        // sampled below.
        list->resize(1600, list->sizeHint().height());
        QImage image(list->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        list->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect row = list->rowRect(1);
        // Inked pixels of one scan line, within the message's stretch of the row.
        const auto inked = [&](int y) {
            // A pixel counts as inked when it is not the black background; the comparison adds 0
            // or 1. The row is not selected, so no background of its own is counted.
            int count = 0;
            for (int x = 200; x < 600; ++x) {
                count += image.pixelColor(x, y).rgb() != QColor(Qt::black).rgb();
            }
            return count;
        };
        // `bottom()` of a `QRect` is the last line inside it, so these are the first three and the
        // last two scan lines of the row.
        for (const int y : {row.top(), row.top() + 1, row.top() + 2, row.bottom() - 1, row.bottom()}) {
            QVERIFY2(inked(y) == 0, qPrintable(QStringLiteral("text at the edge of the row, line %1").arg(y - row.top())));
        }
        // Makes sure there is text at all: a row that drew nothing would pass the edge checks as
        // well.
        QVERIFY(inked(row.center().y()) > 0);
        // The help text keeps the message as it is.
        QVERIFY(list->helpText(1).endsWith(message));
    }
};

// What the running application has: the language intelligence installed at
// launch gives each window's model its analysis and its dock the surface.
class TestProblemsInTheWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Installing the language intelligence changes factories that the whole application shares.
    // They are copied before each test and put back after it, so other test classes in this
    // program do not inherit them.
    void init() { m_factories = CorvelWorkspaceViewFactories::installed(); }
    void cleanup() { CorvelWorkspaceViewFactories::installed() = m_factories; }

    // "Analyze Now" runs the toolchain's pyright over the project: the
    // surface shows the running state, then the project's problems.
    void analyzeNowListsTheProjectsProblems()
    {
        WorkspaceFixture fixture;
        // Has to come before `makeModel()`, because the model takes its analysis when it is made.
        // The next check but one confirms that it got the real one.
        CorvelLanguageIntelligence::install();
        fixture.write(QStringLiteral("pkg/main.py"), "import os\nprint(undefined_name)\n");
        auto model = fixture.makeModel();
        QVERIFY(dynamic_cast<CorvelWorkspaceFileAnalysis*>(model->analysis()));
        model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
        // Made by the installed factory, as the dock would make it, so the test also covers the
        // factory's link to the problems surface. The view is declared after the model and is
        // destroyed before it.
        std::unique_ptr<QWidget> view(
            CorvelWorkspaceViewFactories::installed().resultsSurface(*model, CorvelResultsSurface::problems));
        auto* surface = qobject_cast<CorvelProblemsSurface*>(view.get());
        QVERIFY(surface);
        QCOMPARE(surface->state(), State::nothingFound);
        QCOMPARE(surface->emptyState()->actions().first().title, QStringLiteral("Analyze Now"));

        surface->emptyState()->trigger(0);
        // Checked right after the press with no wait: the surface must show that it is working
        // before the tool has answered.
        QCOMPARE(surface->state(), State::running);
        QCOMPARE(model->layout().resultsSurface, std::optional<CorvelResultsSurface>(CorvelResultsSurface::problems));
        // Waits for the end of the run rather than for the problems, so a failed analysis stops
        // the wait early and the next check reports its error.
        QTRY_VERIFY_WITH_TIMEOUT(surface->state() != State::running, 120000);
        QCOMPARE(model->diagnostics().analysisError, std::nullopt);
        QCOMPARE(surface->state(), State::problems);
        const QList<ProblemFile>& files = surface->list()->files();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().relativePath, QStringLiteral("pkg/main.py"));
        QVERIFY(files.first().items.first().message.contains(QStringLiteral("undefined_name")));
        QCOMPARE(files.first().items.first().line, 2);
        QCOMPARE(model->projectStore().project.lastTaskResult->task, CorvelProjectTask::analyze);
    }

private:
    CorvelWorkspaceViewFactories m_factories;
};

// The surface in its states over the dock's canvas, written to the folder
// CORVEL_LANGUAGE_PICTURES names (docs/language-problems-*.png; the empty
// state's, the list's and the failure's are the end-to-end suite's, of the
// real window).
class TestProblemsPictures : public QObject {
    Q_OBJECT
    struct Shown {
        // Owns the surface as well: the layout makes it a child of the frame. The pointer below is
        // valid only as long as the frame lives.
        std::unique_ptr<QWidget> frame;
        CorvelProblemsSurface* surface = nullptr;
    };
    // Builds the surface inside a frame painted in the canvas colour, so the picture has the
    // background that the dock gives it.
    static Shown show(CorvelNativeWorkspaceModel& model)
    {
        Shown shown{std::make_unique<QWidget>(), nullptr};
        shown.frame->setObjectName(QStringLiteral("frame"));
        // The selector names the frame by its object name; a rule for plain `QWidget` would paint
        // the canvas over the widgets inside it too.
        shown.frame->setStyleSheet(QStringLiteral("QWidget#frame { background: %1; }")
                                       .arg(corvelStyleColour(testInk().palette.canvas)));
        auto* layout = new QVBoxLayout(shown.frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        shown.surface = new CorvelProblemsSurface(model, testInk());
        layout->addWidget(shown.surface);
        shown.frame->resize(560, 250);
        shown.frame->show();
        return shown;
    }
    static QImage save(QWidget* widget, const QString& name)
    {
        // The picture is taken even when no folder is named, so the drawing code runs in an
        // ordinary test run and only the file is left out.
        const QImage picture = widget->grab().toImage();
        const QString folder = qEnvironmentVariable("CORVEL_LANGUAGE_PICTURES");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            picture.save(folder + QStringLiteral("/language-problems-") + name + QStringLiteral(".png"));
        }
        return picture;
    }

private Q_SLOTS:
    // Runs before the test, so that the surface and the colours read through `testInk()` use the
    // same dark palette.
    void initTestCase() { CorvelThemeManager::applyDarkAppearance(); }

    void pictures()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        model->updateHelper([](CorvelWorkspaceHelperState& state) { state.helperAvailable = true; });
        Shown shown = show(*model);
        QVERIFY(CorvelTest::waitForWindowExposed(shown.frame.get()));

        // Nothing found yet (its picture in docs/ is the real window's).
        QCOMPARE(shown.surface->state(), State::nothingFound);

        // The list, its second file collapsed and a warning selected.
        const auto at = [&](const QString& relative, qint64 line, qint64 column, const QString& severity, const QString& message,
                            const std::optional<QString>& rule = std::nullopt) {
            // The path is built from the fixture's folder and the relative path is then set by
            // hand, so the list shows the given text although these files are not written.
            CorvelProjectDiagnostic diagnostic =
                makeDiagnostic(fixture.path(relative), line, column, message, severity);
            diagnostic.relativePath = relative;
            diagnostic.rule = rule;
            return diagnostic;
        };
        model->updateDiagnostics([&](CorvelWorkspaceDiagnosticsState& diagnostics) {
            diagnostics.diagnostics = {
                at("app/main.py", 12, 5, "error", "\"fetch_rows\" is not defined", "reportUndefinedVariable"),
                at("app/main.py", 3, 8, "warning", "Import \"yaml\" could not be resolved from source", "reportMissingModuleSource"),
                at("app/main.py", 27, 16, "error", "Argument of type \"str\" cannot be assigned to parameter \"limit\" of type \"int\""),
                at("app/models.py", 8, 1, "information", "Code is unreachable"),
                at("config.toml", 1, 1, "warning", "Unknown key"),
                at("tests/test_main.py", 40, 9, "error", "\"assert_called_once\" is not a known attribute of \"function\""),
            };
        });
        QCOMPARE(shown.surface->state(), State::problems);
        shown.surface->toggleFile(fixture.path(QStringLiteral("config.toml")));
        // A copy, so the file and its items stay valid when opening the problem makes the surface
        // rebuild its list.
        const ProblemFile file = shown.surface->list()->files().first();
        shown.surface->openDiagnostic(file.items.first(), file);
        const QImage list = shown.frame->grab().toImage();  // its picture in docs/ is the real window's
        const QPoint listOrigin = shown.surface->list()->mapTo(shown.frame.get(), QPoint(0, 0));
        // Row 0 is the file's header and row 1 the problem just opened. Its position is given in
        // the list's coordinates, so the list's origin within the frame is added before the pixel
        // is read.
        QCOMPARE(list.pixelColor(listOrigin + QPoint(CorvelProblemsList::buttonInset, shown.surface->list()->rowRect(1).center().y())).rgb(),
                 testInk().palette.gold.rgb());

        // Running over the old list.
        model->updateDiagnostics([](CorvelWorkspaceDiagnosticsState& diagnostics) {
            diagnostics.runningProjectTask = CorvelProjectTask::analyze;
        });
        QCOMPARE(shown.surface->state(), State::running);
        save(shown.frame.get(), QStringLiteral("running"));

        // Failed.
        model->updateDiagnostics([](CorvelWorkspaceDiagnosticsState& diagnostics) {
            // The task is cleared in the same update that sets the error, as at the end of a run,
            // so the surface goes from running to failed in one step.
            diagnostics.runningProjectTask = std::nullopt;
            diagnostics.analysisError = QStringLiteral("node did not finish within 90 seconds.");
        });
        QCOMPARE(shown.surface->state(), State::failed);  // its picture in docs/ is the real window's
    }
};

// The four classes share this source file, so the one .moc include at the end serves them all and
// has to stay below their definitions.
CORVEL_TEST_CLASS(TestProblemsPictures)
CORVEL_TEST_CLASS(TestProblemsRules)
CORVEL_TEST_CLASS(TestProblemsInTheWindow)
CORVEL_TEST_CLASS(TestProblemsSurface)
#include "tst_language_problems.moc"
