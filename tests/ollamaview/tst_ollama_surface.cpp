// The Ollama surface: its states against a fake Ollama, the hand-over to
// the assistant, its place in a project window, and its pictures.
#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QtTest>

#include "WorkspaceTestSupport.h"

#include "CorvelIconButton.h"
#include "CorvelLocalBar.h"
#include "CorvelNativeResultsDock.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelNotificationCenter.h"
#include "CorvelOllamaLazyRows.h"
#include "CorvelOllamaModelLists.h"
#include "CorvelOllamaSurface.h"
#include "CorvelOllamaSurfaceModel.h"
#include "CorvelOllamaViewParts.h"
#include "CorvelSpinner.h"
#include "CorvelPixelTestSupport.h"
#include "CorvelRightColumnViews.h"
#include "CorvelTest.h"
#include "CorvelWorkspace.h"
#include "CorvelWorkspaceWindow.h"
#include "OllamaTestSupport.h"

// Lets the two optional types serve as columns in the table of progressFractions.
Q_DECLARE_METATYPE(std::optional<CorvelOllamaPullProgress>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Some pixel of `area` is within `tolerance` of `colour` in every channel.
bool shows(const QImage& picture, const QRect& area, const QColor& colour, int tolerance = 24)
{
    // One distance at or below the tolerance is enough, and an empty list gives false.
    const QList<int> distances = channelDistances(picture, area, colour);
    return std::any_of(distances.cbegin(), distances.cend(), [tolerance](int d) { return d <= tolerance; });
}

// Gives the child's rectangle in the ancestor's coordinates, ready to look up in a picture grabbed
// from that ancestor. mapTo needs `ancestor` to be a real parent, direct or further up, of
// `child`.
QRect areaOf(QWidget* child, QWidget* ancestor)
{
    return QRect(child->mapTo(ancestor, QPoint(0, 0)), child->size());
}

// A project's workspace model, a fake Ollama serving `installed` and
// `catalog`, and the surface over them, shown at `size`.
struct ShownSurface {
    // The order of these members matters. The workspace is built from the fixture, and destruction
    // runs backwards: the surface goes first, while the workspace it refers to is still alive and
    // the endpoints still point at the fake.
    WorkspaceFixture fixture;
    std::unique_ptr<CorvelNativeWorkspaceModel> workspace = fixture.makeModel();
    FakeOllama fake;
    std::unique_ptr<CorvelOllamaSurface> surface;

    ShownSurface(CorvelToolSurfaceLayout layout, QSize size, const QByteArray& installed = kInstalled,
                 const QByteArray& catalog = kCatalog)
    {
        // The replies must be in place before show(), because coming on screen starts the first
        // refresh.
        fake.serve("0.5.7", installed, catalog);
        surface = std::make_unique<CorvelOllamaSurface>(*workspace, ollamaInk(), layout, fake.client());
        surface->resize(size);
        surface->show();
    }
    bool connected() const { return surface->model().version() && !surface->model().isRefreshing(); }
};

}  // namespace

// Most tests here build a ShownSurface, wait for the fake's answers, then click or type and
// compare the widgets with the model behind them. Replies arrive through the event loop, so
// whatever depends on one is checked with a QTRY macro, which keeps the loop turning. A plain
// QCOMPARE or QVERIFY right after a click also demands that the change is made before the click
// returns.
class TestOllamaSurface : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. ollamaInk() copies the palette of the moment, so the appearance
    // has to be set before a surface is built, or the colour checks would judge another theme.
    void initTestCase() { CorvelThemeManager::applyDarkAppearance(); }

    void onboardingWithoutAServer()
    {
        WorkspaceFixture fixture;
        auto workspace = fixture.makeModel();
        FakeOllama fake;
        // Takes the place of the fake's own address, so that the endpoints and the client below
        // both name a port where the test expects no server. The fake is still of use: its
        // destructor puts the endpoints back.
        CorvelAssistantEndpoints::current().ollamaBaseURL = QUrl(QStringLiteral("http://127.0.0.1:1"));
        QList<QUrl> opened;
        // Records the address in a local list instead of opening a browser. The handler holds a
        // reference to that list, so it is taken out again further down, before the list goes.
        CorvelWorkspace::setOpenURLHandlerForTesting([&](const QUrl& url) {
            opened.append(url);
            return true;
        });
        CorvelOllamaSurface surface(*workspace, ollamaInk(), CorvelToolSurfaceLayout::vertical,
                                    std::make_shared<CorvelOllamaClient>(QUrl("http://127.0.0.1:1"),
                                                                         std::make_shared<CorvelAssistantSession>()));
        surface.resize(420, 640);
        surface.show();
        // Coming on screen looks for the server.
        QVERIFY(surface.model().isRefreshing());
        // Checked without waiting: the text and the disabled button must already be set when
        // show() returns.
        QCOMPARE(surface.statusLabel()->text(), "Connecting to http://127.0.0.1:1\u2026");
        QVERIFY(!surface.refreshButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!surface.model().isRefreshing(), 10'000);
        QVERIFY(surface.onboarding()->isVisible());
        QCOMPARE(surface.statusLabel()->text(), "Ollama is not running on this computer.");
        QCOMPARE(surface.statusLabel()->palette().color(QPalette::WindowText), CorvelOllamaViewParts::kError);
        QVERIFY(surface.refreshButton()->isEnabled());
        QVERIFY(surface.onboardingButtonsSideBySide());
        // Its picture in docs/ is the end-to-end suite's, of the real window.
        const QImage picture = surface.grab().toImage();
        // The tolerance is wider than the default 24 because thin, smoothed letters have few
        // pixels in the full text colour.
        QVERIFY(shows(picture, areaOf(surface.statusLabel(), &surface), CorvelOllamaViewParts::kError, 40));

        surface.downloadOllamaButton()->click();
        QCOMPARE(opened, QList<QUrl>({QUrl("https://ollama.com/download")}));
        surface.checkAgainButton()->click();
        QVERIFY(surface.model().isRefreshing());
        // The second refresh has to end too before the layout checks, so that they run on a
        // settled onboarding page.
        QTRY_VERIFY_WITH_TIMEOUT(!surface.model().isRefreshing(), 10'000);
        CorvelWorkspace::setOpenURLHandlerForTesting({});

        // The two buttons side by side while they fit, one above the other,
        // centred, when the surface is narrower, and back again.
        auto frame = [&](QWidget* button) { return QRect(button->mapTo(&surface, QPoint()), button->size()); };
        auto checkSideBySide = [&] {
            const QRect download = frame(surface.downloadOllamaButton());
            const QRect check = frame(surface.checkAgainButton());
            QCOMPARE(check.center().y(), download.center().y());
            // QRect::right() is the last pixel inside, left + width - 1, hence the extra 1. A
            // button at 10 with width 100 has right() 109; the next one at 118 gives 118 - 109 - 1
            // = 8.
            QCOMPARE(check.left() - download.right() - 1, 8);
            // Compares the middle of the pair with the middle of the page; two pixels are allowed
            // for halves lost in integer division.
            QVERIFY(qAbs((download.left() + check.right()) / 2 - surface.onboarding()->width() / 2) <= 2);
        };
        checkSideBySide();
        // At the default text size the narrowest surface still fits both;
        // larger text (a user's scale, a longer translation) does not.
        QFont large = surface.downloadOllamaButton()->font();
        // Scales the size in points. pointSizeF() is -1 for a font sized in pixels, so this counts
        // on the buttons' font being sized in points.
        large.setPointSizeF(large.pointSizeF() * 1.8);
        surface.downloadOllamaButton()->setFont(large);
        surface.checkAgainButton()->setFont(large);
        // The width the pair needs: both size hints, the gap of 8 and 48 more. With hints of 200
        // and 150 that is 406, and the surface is tried at 386 and 426, clearly to either side of
        // the change.
        const int fitting = surface.downloadOllamaButton()->sizeHint().width() + 8 +
                            surface.checkAgainButton()->sizeHint().width() + 48;
        surface.resize(fitting - 20, 640);
        // resize() cannot go below a widget's minimum size. If the surface refused this width, the
        // test stops here with the real cause instead of failing later on the layout.
        QCOMPARE(surface.width(), fitting - 20);
        // Waits for the flag and then for the real positions, since the buttons move only when the
        // layout is next applied.
        QTRY_VERIFY(!surface.onboardingButtonsSideBySide());
        QTRY_VERIFY(frame(surface.checkAgainButton()).top() > frame(surface.downloadOllamaButton()).bottom());
        const QRect download = frame(surface.downloadOllamaButton());
        const QRect check = frame(surface.checkAgainButton());
        QCOMPARE(check.top() - download.bottom() - 1, 8);
        for (const QRect& button : {download, check}) {
            QVERIFY2(qAbs(button.center().x() - surface.onboarding()->width() / 2) <= 2, qPrintable(QString::number(button.center().x())));
        }
        saveOllamaPicture(&surface, QStringLiteral("onboarding-narrow"));
        // Widening again shows that the change goes both ways; the same lambda then checks the gap
        // and the centring with the larger font.
        surface.resize(fitting + 20, 640);
        QTRY_VERIFY(surface.onboardingButtonsSideBySide());
        QTRY_COMPARE(frame(surface.checkAgainButton()).center().y(), frame(surface.downloadOllamaButton()).center().y());
        checkSideBySide();
    }

    void connectedWithDetailsAndHandOver()
    {
        ShownSurface shown(CorvelToolSurfaceLayout::horizontal, QSize(760, 460));
        CorvelOllamaSurface& surface = *shown.surface;
        FakeOllama& fake = shown.fake;
        CorvelNativeWorkspaceModel* workspace = shown.workspace.get();
        // Both halves are needed. A failed refresh also ends, but leaves no version, and a version
        // alone does not say that the refresh is over.
        QTRY_VERIFY_WITH_TIMEOUT(surface.model().version().has_value() && !surface.model().isRefreshing(), 10'000);
        QCOMPARE(surface.statusLabel()->text(), "Connected locally \u00B7 version 0.5.7 \u00B7 2 models");
        QVERIFY(surface.panes()->isVisible());
        QCOMPARE(surface.panes()->orientation(), Qt::Horizontal);
        CorvelOllamaModelLists* lists = surface.lists();
        QTRY_COMPARE(lists->installedRows().size(), 2);
        QCOMPARE(lists->tabButton(0)->badge(), std::optional<QString>("2"));
        QCOMPARE(lists->tabButton(1)->badge(), std::optional<QString>("4"));
        QVERIFY(lists->installedRows().at(0)->isSelected());
        QCOMPARE(surface.detailName()->text(), "llama3.2:3b");
        QStringList values;
        for (QLabel* value : surface.detailValues()) {
            values.append(value->text());
        }
        // Compared by position: format, family, parameter size, quantization and digest. A new
        // detail row, or another order, changes this list.
        QCOMPARE(values, QStringList({"gguf", "llama", "3.2B", "Q4_K_M", "sha256:a80c4f17acd5"}));
        QVERIFY(surface.titleBlockIsSideBySide());
        // Showing it again while connected asks nothing.
        const qsizetype asked = fake.local.requests.size();
        surface.hide();
        surface.show();
        // refresh() sets this flag before it returns, so false right after show() proves that none
        // was started. The request count alone could lag behind until the event loop runs.
        QCOMPARE(surface.model().isRefreshing(), false);
        QCOMPARE(fake.local.requests.size(), asked);

        QTest::mouseClick(lists->installedRows().at(1), Qt::LeftButton);
        QVERIFY(lists->installedRows().at(1)->isSelected());
        QCOMPARE(surface.detailName()->text(), "qwen2.5-coder:7b");
        // A second click on the selected row must leave it selected; a row is not a toggle.
        QTest::mouseClick(lists->installedRows().at(1), Qt::LeftButton);
        QVERIFY(lists->installedRows().at(1)->isSelected());
        const QImage picture = surface.grab().toImage();  // its picture in docs/ is the real window's
        // The selected row is tinted blue; the other is not.
        const auto tint = [&](int row) {
            // Reads the same spot in both rows, near the right edge at half height. Widget
            // coordinates are used directly as image coordinates, which holds at a device pixel
            // ratio of 1.
            const QRect area = areaOf(lists->installedRows().at(row), &surface);
            return picture.pixelColor(area.right() - 6, area.center().y());
        };
        // The two checks work together. A selected row that was merely lighter, say grey 60 over
        // grey 40, would pass this one (60 > 52) but fail the next, where blue must also exceed
        // red by 12 (60 > 72 is false).
        QVERIFY(tint(1).blue() > tint(0).blue() + 12);
        QVERIFY(tint(1).blue() > tint(1).red() + 12);

        // Narrow: the button goes below the model's header.
        surface.resize(560, 460);
        QTRY_VERIFY(!surface.titleBlockIsSideBySide());

        QVariantMap received;
        QObject context;
        CorvelNotificationCenter::defaultCenter().observe(QStringLiteral("CorvelAssistantSelectionRequested"), &context,
                                                         [&](const QVariantMap& info) { received = info; });
        // Nothing waits after this click, so the notification, the stored default and the change
        // of the right column must all be done when click() returns. The observer is registered
        // before it for the same reason.
        surface.useInAssistantButton()->click();
        QCOMPARE(received, (QVariantMap{{"provider", "ollama"}, {"model", "qwen2.5-coder:7b"}}));
        QCOMPARE(CorvelUserDefaults::standard().string("Corvel.Assistant.SelectedModel.ollama"),
                 std::optional<QString>("qwen2.5-coder:7b"));
        QCOMPARE(workspace->layout().rightColumnSurface, CorvelRightColumnSurface::assistant);
        QVERIFY(workspace->layout().aiVisible);
    }

    void missingDetailsShowADash()
    {
        // This model has neither details nor digest, so all the values in the detail pane have to
        // fall back to the dash.
        ShownSurface shown(CorvelToolSurfaceLayout::horizontal, QSize(760, 460), R"({"models":[{"name":"bare","size":1}]})",
                           kCatalog);
        CorvelOllamaSurface& surface = *shown.surface;
        // Waiting for the name means that the server's answer has reached the detail pane before
        // the values are read.
        QTRY_VERIFY_WITH_TIMEOUT(surface.detailName()->text() == "bare", 10'000);
        for (QLabel* value : surface.detailValues()) {
            QCOMPARE(value->text(), "\u2014");
        }
        QCOMPARE(surface.statusLabel()->text(), "Connected locally \u00B7 version 0.5.7 \u00B7 1 models");
    }

    void searchWithoutMatch()
    {
        ShownSurface shown(CorvelToolSurfaceLayout::horizontal, QSize(760, 520));
        CorvelOllamaSurface& surface = *shown.surface;
        QTRY_VERIFY_WITH_TIMEOUT(!surface.model().catalogModels().isEmpty(), 10'000);
        CorvelOllamaModelLists* lists = surface.lists();
        lists->tabButton(1)->click();
        QVERIFY(lists->searchField()->isVisible());
        // Sorted without regard to case, the rows are gemma2:2b, LLAMA3.2:3B, mistral:7b and
        // phi3:mini, so the entry of size 0 is row 1.
        QTRY_COMPARE(lists->catalogRows().size(), 4);
        QCOMPARE(lists->catalogCount()->text(), "4/4");
        QVERIFY(!lists->catalogSpinner()->isVisible());
        // The catalog model of size 0 shows no size.
        QVERIFY(lists->catalogRows().at(1)->sizeLabel() == nullptr);
        // A search of spaces only counts as no search. The field is cleared afterwards, as the
        // spaces would otherwise stand before the next text.
        QTest::keyClicks(lists->searchField(), QStringLiteral("   "));
        QVERIFY(!lists->noMatchState()->isVisible());
        lists->searchField()->clear();
        QTest::keyClicks(lists->searchField(), QStringLiteral("zzz"));
        QCOMPARE(surface.model().catalogSearch(), "zzz");
        QVERIFY(lists->noMatchState()->isVisible());
        // The badge counts the matches alone, while the label below sets them against the whole
        // catalog: 0 of 4.
        QCOMPARE(lists->tabButton(1)->badge(), std::optional<QString>("0"));
        QCOMPARE(lists->catalogCount()->text(), "0/4");
        saveOllamaPicture(&surface, QStringLiteral("search-no-match"));
        lists->searchField()->clear();
        QTest::keyClicks(lists->searchField(), QStringLiteral("PHI"));
        // The row count is waited for, as rows are made after the search has changed; the badge is
        // then checked at once.
        QTRY_COMPARE(lists->catalogRows().size(), 1);
        QCOMPARE(lists->tabButton(1)->badge(), std::optional<QString>("1"));
    }

    // A long catalog makes its rows as they scroll into view.
    void rowsAreMadeAsTheyScrollIntoView()
    {
        QByteArray catalog = R"({"models":[)";
        // Numbering from 1000 gives all the names four digits, so text order and number order
        // agree: model-1000 comes first and model-1299 last. Plain 0 to 299 would put model-10
        // before model-2.
        for (int i = 0; i < 300; ++i) {
            catalog += (i ? "," : "") + QByteArrayLiteral("{\"name\":\"model-") +
                       QByteArray::number(1000 + i) + "\",\"size\":1000}";
        }
        catalog += "]}";
        ShownSurface shown(CorvelToolSurfaceLayout::horizontal, QSize(760, 520), kInstalled, catalog);
        CorvelOllamaSurface& surface = *shown.surface;
        QTRY_VERIFY_WITH_TIMEOUT(surface.model().catalogModels().size() == 300, 10'000);
        CorvelOllamaModelLists* lists = surface.lists();
        lists->tabButton(1)->click();
        QTRY_VERIFY(!lists->catalogRows().isEmpty());
        // The limit is loose because the number of rows that fit depends on font and style. Far
        // fewer than 300 is what matters.
        QVERIFY2(lists->catalogRows().size() < 40, qPrintable(QString::number(lists->catalogRows().size())));
        QCOMPARE(lists->catalogRows().first()->model().name, "model-1000");
        QWidget* ancestor = lists->catalogList();
        // Climbs from the list to the nearest scroll area around it. With none, the loop ends on
        // null, the cast below gives null too, and QVERIFY reports it before the pointer is used.
        while (ancestor && !qobject_cast<QAbstractScrollArea*>(ancestor)) {
            ancestor = ancestor->parentWidget();
        }
        auto* scroller = qobject_cast<QAbstractScrollArea*>(ancestor);
        QVERIFY(scroller);
        // Jumps straight to the end. The last rows are made only after that, hence the wait for
        // the last name.
        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
        QTRY_COMPARE(lists->catalogRows().last()->model().name, "model-1299");
        // Still well under 300, so the jump must not have made all the rows it passed over.
        QVERIFY(lists->catalogRows().size() < 100);
    }

    void catalogFailureShowsItsMessage()
    {
        // Only the catalog's reply is broken. The installed list is good, so the failure has to
        // appear in the catalog tab with its own message.
        ShownSurface shown(CorvelToolSurfaceLayout::horizontal, QSize(760, 520), kInstalled, "not json");
        CorvelOllamaSurface& surface = *shown.surface;
        QTRY_VERIFY_WITH_TIMEOUT(surface.model().catalogErrorMessage().has_value(), 10'000);
        surface.lists()->tabButton(1)->click();
        QVERIFY(surface.lists()->catalogError()->isVisible());
        QCOMPARE(surface.lists()->catalogError()->text(), "Could not load the ollama.com catalog.");
        // Both numbers are 0 because no catalog was loaded; a search without a match shows 0/4
        // instead.
        QCOMPARE(surface.lists()->catalogCount()->text(), "0/0");
        QVERIFY(!surface.lists()->catalogSpinner()->isVisible());
    }

    void downloadAndCancel()
    {
        ShownSurface shown(CorvelToolSurfaceLayout::horizontal, QSize(760, 520));
        CorvelOllamaSurface& surface = *shown.surface;
        FakeOllama& fake = shown.fake;
        LoopbackHttpServer::Reply pulling = LoopbackHttpServer::lines(
            {R"({"status":"pulling manifest"})", R"({"status":"pulling ff82","completed":1700000000,"total":4100000000})"},
            {}, 300);
        // Keeps the download running until the test cancels it. A stream that simply ended after
        // these lines, without a success line, would be reported as an invalid response.
        pulling.holdOpen = true;
        // Can be set after the surface is shown, since this target is not asked for until the
        // download button is clicked.
        fake.local.route("/api/pull", pulling);
        QTRY_VERIFY_WITH_TIMEOUT(!surface.model().catalogModels().isEmpty(), 10'000);
        CorvelOllamaModelLists* lists = surface.lists();
        lists->tabButton(1)->click();
        QTRY_COMPARE(lists->catalogRows().size(), 4);
        // With the name field empty there is nothing to download; typing a name enables the
        // button.
        QVERIFY(!lists->downloadButton()->isEnabled());
        QTest::keyClicks(lists->nameField(), QStringLiteral("mistral:7b"));
        QVERIFY(lists->downloadButton()->isEnabled());
        lists->downloadButton()->click();
        QVERIFY(lists->progressBlock()->isVisible());
        QCOMPARE(lists->progressTitle()->text(), "Downloading mistral:7b");
        QCOMPARE(lists->progressStatus()->text(), "Preparing download");
        // A progress bar whose minimum and maximum are both 0 shows a busy state, which suits a
        // download whose size is not known yet.
        QCOMPARE(lists->progressBar()->maximum(), 0);
        // One download runs at a time, so the buttons of all the rows present are locked, not just
        // the one of the model being fetched.
        for (CorvelOllamaCatalogRow* row : lists->catalogRows()) {
            QVERIFY(!row->downloadButton()->isEnabled());
        }
        QTRY_COMPARE_WITH_TIMEOUT(lists->progressStatus()->text(), "pulling ff82", 10'000);
        QCOMPARE(lists->progressBar()->maximum(), 1000);
        // 1,700,000,000 of 4,100,000,000 is 0.4146, or 414.6 on a scale of 1000, shown as 415, so
        // the value is rounded and not cut off. The fixed scale is needed because QProgressBar
        // counts in int, and 4,100,000,000 does not fit in 32 bits.
        QCOMPARE(lists->progressBar()->value(), 415);
        saveOllamaPicture(&surface, QStringLiteral("download"));
        // Cancelling takes effect inside the click. The typed name stays in the field, so the same
        // download can be started again.
        lists->cancelButton()->click();
        QVERIFY(!lists->progressBlock()->isVisible());
        QVERIFY(lists->nameField()->isVisible());
        QCOMPARE(lists->nameField()->text(), "mistral:7b");
        QVERIFY(lists->catalogRows().first()->downloadButton()->isEnabled());
    }

    void progressFractions_data()
    {
        QTest::addColumn<std::optional<CorvelOllamaPullProgress>>("progress");
        QTest::addColumn<std::optional<double>>("fraction");
        using P = CorvelOllamaPullProgress;
        // An empty fraction means that no share can be worked out: no report yet, a missing
        // number, or a total of 0, which would otherwise be a division by zero.
        QTest::newRow("none") << std::optional<P>() << std::optional<double>();
        QTest::newRow("half") << std::optional<P>(P{"s", 5, 10}) << std::optional<double>(0.5);
        // 12 of 10 would be 1.2 and is held at 1.0; in the next row -3 of 10 is held at 0.0.
        QTest::newRow("over") << std::optional<P>(P{"s", 12, 10}) << std::optional<double>(1.0);
        QTest::newRow("negative") << std::optional<P>(P{"s", -3, 10}) << std::optional<double>(0.0);
        QTest::newRow("total 0") << std::optional<P>(P{"s", 0, 0}) << std::optional<double>();
        QTest::newRow("no completed") << std::optional<P>(P{"s", std::nullopt, 10}) << std::optional<double>();
        QTest::newRow("no total") << std::optional<P>(P{"s", 3, std::nullopt}) << std::optional<double>();
    }
    void progressFractions()
    {
        QFETCH(std::optional<CorvelOllamaPullProgress>, progress);
        QFETCH(std::optional<double>, fraction);
        // A static function, so the table needs neither a server nor a surface.
        QCOMPARE(CorvelOllamaModelLists::progressFraction(progress), fraction);
    }

    void stackedLayout()
    {
        ShownSurface shown(CorvelToolSurfaceLayout::vertical, QSize(340, 720));
        CorvelOllamaSurface& surface = *shown.surface;
        QTRY_VERIFY_WITH_TIMEOUT(surface.model().version().has_value() && !surface.model().isRefreshing(), 10'000);
        // The layout given to the constructor decides this, as the horizontal tests show with the
        // opposite value.
        QCOMPARE(surface.panes()->orientation(), Qt::Vertical);
        // Its picture in docs/ is the end-to-end suite's, of the real window.
    }

    // In a project window the surface fills the right column's Ollama slot
    // (stacked) and the results dock's (side by side).
    void inTheProjectWindow()
    {
        WorkspaceFixture fixture;
        FakeOllama fake;
        // The window makes its own surfaces and is given no client here, so they can reach the
        // fake only through the endpoints. That is why the fake is set up before the window.
        fake.serve("0.5.7", kInstalled, kCatalog);
        // Must come before the window is built, so that the Ollama places in it can be filled with
        // this surface.
        CorvelOllamaSurface::install();
        CorvelWorkspaceWindow window(fixture.projectURL());
        window.resize(1300, 860);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        window.model().showRightColumnSurface(CorvelRightColumnSurface::ollama);
        CorvelNativeRightColumn* column = window.view()->rightColumnContent();
        // The column's body is read again until it is an Ollama surface; the cast gives null while
        // it is anything else.
        QTRY_VERIFY(qobject_cast<CorvelOllamaSurface*>(column->body()));
        auto* right = qobject_cast<CorvelOllamaSurface*>(column->body());
        QTRY_VERIFY_WITH_TIMEOUT(right->model().version() == std::optional<QString>("0.5.7"), 10'000);
        QCOMPARE(right->panes()->orientation(), Qt::Vertical);

        // The Ollama panel in a window of its own is a results dock.
        std::unique_ptr<QWidget> detached(
            CorvelNativeResultsDock::makeDetached(window.model(), CorvelWorkspacePanelID::ollama, [] {}));
        // The unique_ptr is declared after the window, so the detached dock is destroyed first,
        // while the model it was made from still exists.
        QVERIFY(detached);
        detached->resize(900, 420);
        detached->show();
        QTRY_VERIFY(detached->findChild<CorvelOllamaSurface*>());
        auto* docked = detached->findChild<CorvelOllamaSurface*>();
        QCOMPARE(docked->panes()->orientation(), Qt::Horizontal);
        // Waited for separately: the surface in the column being connected does not show that this
        // one is.
        QTRY_VERIFY_WITH_TIMEOUT(docked->model().version() == std::optional<QString>("0.5.7"), 10'000);
    }
};

CORVEL_TEST_CLASS(TestOllamaSurface)
#include "tst_ollama_surface.moc"
