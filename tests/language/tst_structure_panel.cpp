// The structure panel: its messages, when it outlines again, marking and
// opening a symbol, its colours and the panel in a real project window.
#include "CorvelNativeWorkspaceModelTestAccess.h"
#include "CorvelTest.h"

#include "CorvelActionEmptyState.h"
#include "CorvelLanguageIntelligence.h"
#include "CorvelNativeLeftPanel.h"
#include "CorvelNativeWorkspaceView.h"
#include "CorvelStructurePanel.h"
#include "CorvelSymbols.h"
#include "CorvelThemedScrollView.h"
#include "CorvelWorkspaceWindow.h"
#include "WindowTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QStackedLayout>

#include <sys/stat.h>

namespace {

QStringList details(const CorvelStructureContent& content)
{
    QStringList result;
    for (const CorvelNativeOutlineSymbol& symbol : content.symbols) {
        result.append(symbol.detail);
    }
    return result;
}

void select(CorvelNativeWorkspaceModel& model, const std::optional<QUrl>& file)
{
    model.updateDocuments([&](CorvelWorkspaceDocumentsState& documents) { documents.selectedFileURL = file; });
}

// Waits for the outlines started so far to be shown.
bool settled(const CorvelStructurePanel& panel)
{
    return CorvelTest::waitFor([&] { return !panel.isOutlining(); }, 10000);
}

// How the file of a row gets its recorded kind.
enum class Recorded { nothing, examined };

const QByteArray kModule = "import os\n"
                           "\n"
                           "class Greeter:\n"
                           "    def hello(self, name):\n"
                           "        return name\n"
                           "\n"
                           "def main():\n"
                           "    Greeter().hello('x')\n";

}  // namespace

class TestStructurePanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Messages 1 to 7 and the list, by what is selected and recorded.
    void content_data()
    {
        QTest::addColumn<QString>("name");  // empty: no file selected
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Recorded>("recorded");
        QTest::addColumn<QString>("message");  // empty: the list
        QTest::addColumn<QStringList>("symbols");
        const auto message = [](const char* name, const QByteArray& bytes, Recorded recorded, const QString& text) {
            QTest::newRow(name) << QString::fromUtf8(name).section(u' ', -1) << bytes << recorded << text
                                << QStringList();
        };
        QTest::newRow("1 no file") << QString() << QByteArray() << Recorded::nothing
                                   << QStringLiteral("Open a source file to inspect its structure.") << QStringList();
        message("2 large.py", QByteArray(), Recorded::examined,
                QStringLiteral("Structure is unavailable in large file mode."));
        message("3 logo.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), Recorded::examined,
                QStringLiteral("logo.png is an image. Structure describes source files."));
        message("4 data.bin", QByteArray("\x01\x02\x00\xff", 4), Recorded::examined,
                QStringLiteral("data.bin is not a text file. Structure describes source files."));
        message("5 bad.py", QByteArray("x = '\xff'\n"), Recorded::nothing, QStringLiteral("Unable to read bad.py."));
        message("5 gone.py", QByteArray(), Recorded::nothing, QStringLiteral("Unable to read gone.py."));
        message("6 notes.txt", QByteArray("class A:\n    pass\n"), Recorded::examined,
                QStringLiteral("Structure is unavailable for notes.txt."));
        message("7 empty.py", QByteArray("x = 1\n"), Recorded::examined,
                QStringLiteral("No Python symbols in empty.py."));
        message("7 readme.md", QByteArray("just text\n"), Recorded::examined,
                QStringLiteral("No Markdown symbols in readme.md."));
        QTest::newRow("8 list") << QStringLiteral("app.py") << kModule << Recorded::examined << QString()
                                << QStringList{QStringLiteral("Greeter"), QStringLiteral("hello(name)"),
                                               QStringLiteral("main()")};
    }

    void content()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(Recorded, recorded);
        QFETCH(QString, message);
        QFETCH(QStringList, symbols);
        WorkspaceFixture fixture;
        if (name == QLatin1String("large.py")) {
            // Past the large-file size without writing it all: text at the
            // start, a hole after it.
            fixture.write(name, QByteArray(65536, 'x'));
            QVERIFY(QFile::resize(fixture.path(name), CorvelNativeWorkspaceModel::largeFileThreshold + 1));
        } else if (!name.isEmpty() && name != QLatin1String("gone.py")) {
            fixture.write(name, bytes);
        }
        const auto model = fixture.makeModel();
        if (!name.isEmpty()) {
            if (recorded == Recorded::examined) {
                CorvelNativeWorkspaceModelTestAccess::classifyDocument(*model, fixture.url(name));
            }
            select(*model, fixture.url(name));
        }
        CorvelStructurePanel panel(*model, WindowTest::ink());
        QVERIFY(settled(panel));
        QCOMPARE(panel.content().message.value_or(QString()), message);
        QCOMPARE(details(panel.content()), symbols);
        if (message.isEmpty()) {
            QCOMPARE(qobject_cast<QStackedLayout*>(panel.layout())->currentWidget(), panel.scrollView());
        } else {
            QCOMPARE(qobject_cast<QStackedLayout*>(panel.layout())->currentWidget(), panel.emptyState());
            QCOMPARE(panel.emptyState()->message(), message);
            QVERIFY(panel.emptyState()->actions().isEmpty());
            QVERIFY(!panel.emptyState()->footnote());
        }
    }

    // A FIFO is never read: recorded as binary it is message 4, and with
    // nothing recorded (taken for text) the read is refused at once.
    void aFifoNeverHangs_data()
    {
        QTest::addColumn<Recorded>("recorded");
        QTest::addColumn<QString>("message");
        QTest::newRow("examined") << Recorded::examined
                                  << QStringLiteral("pipe.py is not a text file. Structure describes source files.");
        QTest::newRow("taken for text") << Recorded::nothing << QStringLiteral("Unable to read pipe.py.");
    }

    void aFifoNeverHangs()
    {
        QFETCH(Recorded, recorded);
        QFETCH(QString, message);
        WorkspaceFixture fixture;
        const auto model = fixture.makeModel();
        QCOMPARE(::mkfifo(QFile::encodeName(fixture.path(QStringLiteral("pipe.py"))).constData(), 0600), 0);
        if (recorded == Recorded::examined) {
            CorvelNativeWorkspaceModelTestAccess::classifyDocument(*model, fixture.url(QStringLiteral("pipe.py")));
        }
        select(*model, fixture.url(QStringLiteral("pipe.py")));
        CorvelStructurePanel panel(*model, WindowTest::ink());
        QVERIFY(settled(panel));
        QCOMPARE(panel.content().message, std::optional<QString>(message));
    }

    // Publications that change nothing the outline is made from leave it
    // alone; typing is not seen; a save, another file and another kind
    // outline again.
    void outlinesAgainOnlyWhenItsSourceChanges()
    {
        WorkspaceFixture fixture;
        const QString text = QString::fromUtf8(kModule);
        ShownFile shown = showFile(fixture, QStringLiteral("app.py"), kModule, text);
        CorvelNativeWorkspaceModel& model = *shown.model;
        CorvelStructurePanel panel(model, WindowTest::ink());
        QVERIFY(settled(panel));
        QCOMPARE(panel.outlinesStarted(), 1);
        const CorvelStructureContent first = panel.content();
        QCOMPARE(first.symbols.size(), 3);

        QSignalSpy shownAgain(&panel, &CorvelStructurePanel::contentChanged);
        Q_EMIT model.documentsChanged();
        Q_EMIT model.treeChanged();
        model.updateLayout([](CorvelWorkspaceLayoutState& layout) { layout.dockHeight += 10; });
        model.reloadProjectTree();
        WorkspaceFixture::waitForTree(model);
        // Typing a new function: the editor's text is not the file's.
        const QString typed = text + QStringLiteral("\ndef added():\n    pass\n");
        shown.editor->content = typed;
        model.editorContentDidChange(typed, shown.url);
        QVERIFY(model.isDirty());
        QCOMPARE(panel.outlinesStarted(), 1);
        QCOMPARE(shownAgain.count(), 0);
        QCOMPARE(panel.content(), first);

        // Saving writes it: outlined once more, the new function listed.
        QCoro::waitFor(model.saveSelectedFile(false));
        QVERIFY(!model.isDirty());
        QTRY_VERIFY_WITH_TIMEOUT(details(panel.content()).contains(QStringLiteral("added()")), 10000);
        QVERIFY(settled(panel));
        const int afterSave = panel.outlinesStarted();
        QCOMPARE(afterSave, 2);
        Q_EMIT model.editorChanged();
        QCOMPARE(panel.outlinesStarted(), afterSave);

        // Another program writes the file: seen at the next publication of
        // the tree, the documents or a save. A caret move tells nothing of
        // the disk, and nothing is read for it.
        fixture.write(QStringLiteral("app.py"), "def only():\n    pass\n" + QByteArray(65536, '#'));
        WorkspaceFixture::touch(fixture.path(QStringLiteral("app.py")), 5);
        model.updateEditor([](CorvelWorkspaceEditorState& editor) { editor.editorStatus.line += 3; });
        QCOMPARE(panel.outlinesStarted(), afterSave);
        Q_EMIT model.treeChanged();
        QVERIFY(settled(panel));
        QCOMPARE(details(panel.content()), QStringList{QStringLiteral("only()")});

        // The kind recorded changes: no read is needed for message 2.
        QVERIFY(QFile::resize(fixture.path(QStringLiteral("app.py")), CorvelNativeWorkspaceModel::largeFileThreshold + 1));
        QCOMPARE(model.reclassifyDocument(shown.url), CorvelDocumentKind::largeText);
        const int beforeLarge = panel.outlinesStarted();
        Q_EMIT model.documentsChanged();
        QCOMPARE(panel.content().message, std::optional<QString>(QStringLiteral("Structure is unavailable in large file mode.")));
        QCOMPARE(panel.outlinesStarted(), beforeLarge);
    }

    // An outline overtaken by another selection is never shown.
    void anOvertakenOutlineIsDropped()
    {
        WorkspaceFixture fixture;
        // a.py takes far longer to read and outline than b.py.
        fixture.write(QStringLiteral("a.py"), "def a():\n    pass\n" + QByteArray("x = 1\n").repeated(3'000'000));
        fixture.write(QStringLiteral("b.py"), "def b():\n    pass\n");
        const auto model = fixture.makeModel();
        select(*model, fixture.url(QStringLiteral("a.py")));
        CorvelStructurePanel panel(*model, WindowTest::ink());
        select(*model, fixture.url(QStringLiteral("b.py")));  // before a.py's outline has come back
        QVERIFY(settled(panel));
        QCoreApplication::processEvents();
        QCOMPARE(details(panel.content()), QStringList{QStringLiteral("b()")});
    }

    // A press marks the symbol and opens the file at its line; the mark
    // stays while the same file is outlined again and goes with another file.
    void pressingARowRevealsItsSymbol()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("other.py"), "def other():\n    pass\n");
        ShownFile shown = showFile(fixture, QStringLiteral("app.py"), kModule, QString::fromUtf8(kModule));
        CorvelNativeWorkspaceModel& model = *shown.model;
        CorvelStructurePanel panel(model, WindowTest::ink());
        panel.resize(260, 300);
        panel.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&panel));
        QVERIFY(settled(panel));
        QCOMPARE(panel.rowHelp(1), QStringLiteral("hello(name) — line 4"));

        const qsizetype requestsBefore = shown.editor->requests.size();
        QTest::mouseClick(panel.rowsView(), Qt::LeftButton, Qt::NoModifier, panel.rowRect(1).center().toPoint());
        QCOMPARE(panel.selectedSymbolID(), std::optional<QString>(panel.content().symbols[1].id));
        QCOMPARE(shown.editor->requests.size(), requestsBefore + 1);
        QCOMPARE(shown.editor->requests.last().url, shown.url);
        QCOMPARE(shown.editor->requests.last().line, 4);
        // Between rows nothing happens.
        const QPoint gap(int(panel.rowRect(1).center().x()), int(panel.rowRect(1).bottom() + 0.5));
        QTest::mouseClick(panel.rowsView(), Qt::LeftButton, Qt::NoModifier, gap);
        QCOMPARE(shown.editor->requests.size(), requestsBefore + 1);

        // Saved with a line added at the end: outlined again, the symbol
        // keeps its id and so its mark.
        const QString id = *panel.selectedSymbolID();
        fixture.write(QStringLiteral("app.py"), kModule + "\n# end\n");
        WorkspaceFixture::touch(fixture.path(QStringLiteral("app.py")), 5);
        Q_EMIT model.treeChanged();
        QVERIFY(settled(panel));
        QCOMPARE(panel.selectedSymbolID(), std::optional<QString>(id));

        select(model, fixture.url(QStringLiteral("other.py")));
        QVERIFY(!panel.selectedSymbolID());
    }

    // The Conventions' colours: a marked row on gold at 22% with a full
    // gold bar at its leading edge, an unmarked one on the ground; badges
    // 18 points further in per level of depth.
    void rowsAreDrawnAsMarked()
    {
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("app.py"), kModule);
        const auto model = fixture.makeModel();
        select(*model, fixture.url(QStringLiteral("app.py")));
        const CorvelInk ink = WindowTest::ink();
        CorvelStructurePanel panel(*model, ink);
        panel.resize(260, 200);
        QVERIFY(settled(panel));
        panel.reveal(0);
        QCoreApplication::processEvents();

        const QColor ground = ink.palette.canvas;
        const QImage image = WindowTest::drawnOn(panel, ground);
        const auto at = [&](QPointF point) {
            return image.pixelColor(panel.rowsView()->mapTo(&panel, point.toPoint()));
        };
        const QRectF marked = panel.rowRect(0);
        const QRectF plain = panel.rowRect(2);
        const qreal middle = marked.center().y();
        QVERIFY2(WindowTest::near(at({marked.right() - 8, middle}), WindowTest::blended(ground, ink.palette.gold, 0.22)),
                 qPrintable(at({marked.right() - 8, middle}).name()));
        QVERIFY(WindowTest::near(at({marked.left() + 1, middle}), ink.palette.gold, 6));
        QVERIFY(WindowTest::near(at({plain.right() - 8, plain.center().y()}), ground));
        QVERIFY(WindowTest::near(at({plain.left() + 1, plain.center().y()}), ground));

        // The first column where a badge is drawn, in a row.
        const auto badgeStart = [&](qsizetype row) {
            const QRectF frame = panel.rowRect(row);
            for (int x = int(frame.left()) + 3; x < int(frame.left()) + 60; ++x) {
                for (int y = int(frame.top()); y < int(frame.bottom()); ++y) {
                    if (!WindowTest::near(at({qreal(x), qreal(y)}), ground, 40)) {
                        return x;
                    }
                }
            }
            return -1;
        };
        // Rows 1 (a method, depth 1) and 2 (a function, depth 0) have the same badge.
        QCOMPARE(panel.content().symbols[1].depth, 1);
        QCOMPARE(panel.content().symbols[2].depth, 0);
        QVERIFY(badgeStart(2) > 0);
        QCOMPARE(badgeStart(1) - badgeStart(2), 18);
    }

    void badgesAndLanguageNames()
    {
        using Kind = CorvelNativeOutlineSymbol::Kind;
        const QList<std::pair<Kind, QString>> badges{
            {Kind::type, QStringLiteral("cube")},
            {Kind::function, QStringLiteral("function")},
            {Kind::tag, QStringLiteral("chevron.left.forwardslash.chevron.right")},
            {Kind::selector, QStringLiteral("paintbrush")},
            {Kind::key, QStringLiteral("key")},
            {Kind::heading, QStringLiteral("textformat.size")}};
        for (const auto& [kind, symbol] : badges) {
            QCOMPARE(CorvelNativeOutlineSymbol::symbolImageName(kind), symbol);
            QVERIFY2(CorvelSymbols::contains(symbol), qPrintable(symbol));
        }
        const QList<std::pair<CorvelNativeLanguage, QString>> names{
            {CorvelNativeLanguage::python, QStringLiteral("Python")},
            {CorvelNativeLanguage::html, QStringLiteral("HTML")},
            {CorvelNativeLanguage::css, QStringLiteral("CSS")},
            {CorvelNativeLanguage::javascript, QStringLiteral("JavaScript")},
            {CorvelNativeLanguage::json, QStringLiteral("JSON")},
            {CorvelNativeLanguage::markdown, QStringLiteral("Markdown")}};
        for (const auto& [language, name] : names) {
            QCOMPARE(CorvelStructurePanel::languageName(language), name);
        }
    }

    // In the project window: the structure tool's card shows the panel for
    // the open file; pressing a symbol moves the editor there and marks its
    // row.
    void inTheProjectWindow()
    {
        CorvelLanguageIntelligence::install();
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath() + QStringLiteral("/greeter");
        WorkspaceFixture::writeAt(root + QStringLiteral("/README.md"), "# Greeter\n");
        WorkspaceFixture::writeAt(root + QStringLiteral("/tests/test_greeter.py"), "def test_greet():\n    pass\n");
        WorkspaceFixture::writeAt(root + QStringLiteral("/greeter.py"),
                                  "\"\"\"Greets people.\"\"\"\n"
                                  "import sys\n"
                                  "\n"
                                  "class Greeter:\n"
                                  "    def __init__(self, greeting):\n"
                                  "        self.greeting = greeting\n"
                                  "\n"
                                  "    def greet(self, name):\n"
                                  "        return f'{self.greeting}, {name}!'\n"
                                  "\n"
                                  "class LoudGreeter(Greeter):\n"
                                  "    def greet(self, name):\n"
                                  "        return super().greet(name).upper()\n"
                                  "\n"
                                  "def main(argv):\n"
                                  "    print(Greeter('Hello').greet(argv[0]))\n"
                                  "\n"
                                  "if __name__ == '__main__':\n"
                                  "    main(sys.argv[1:])\n");
        CorvelWorkspaceWindow window(QUrl::fromLocalFile(root));
        window.setExternalChangeCheckInterval(3600 * 1000);
        window.resize(1060, 760);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        CorvelNativeWorkspaceModel& model = window.model();
        const QUrl file = QUrl::fromLocalFile(root + QStringLiteral("/greeter.py"));
        model.openFile(file);
        model.showToolWindow(CorvelToolWindowID::structure);
        CorvelStructurePanel* panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = window.findChild<CorvelStructurePanel*>()) && panel->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(panel->content().symbols.size(), 6, 10000);
        QCOMPARE(details(panel->content()).first(), QStringLiteral("Greeter"));

        QTest::mouseClick(panel->rowsView(), Qt::LeftButton, Qt::NoModifier, panel->rowRect(4).center().toPoint());
        QCOMPARE(panel->selectedSymbolID(), std::optional<QString>(panel->content().symbols[4].id));
        QTRY_COMPARE_WITH_TIMEOUT(model.editor().editorStatus.line, qint64(12), 10000);

        // The left column: the project tree's card over the structure's.
        CorvelNativeLeftPanel* structureCard = window.view()->leftPanel(CorvelLeftSlot::bottom);
        QVERIFY(structureCard && structureCard->isAncestorOf(panel));
        QWidget* card = structureCard->parentWidget();
        while (card && !card->isAncestorOf(window.view()->leftPanel(CorvelLeftSlot::top))) {
            card = card->parentWidget();
        }
        QVERIFY(card);
        const QImage picture = card->grab().toImage();
        const QPointF row = panel->rowsView()->mapTo(card, panel->rowRect(4).topRight().toPoint()) +
                            QPointF(-8, CorvelStructurePanel::rowHeight / 2);
        const qreal ratio = picture.devicePixelRatio();
        const QColor marked = picture.pixelColor((row * ratio).toPoint());
        // Gold at 22% over the card: nearer gold than any unmarked row.
        const QPointF plain = panel->rowsView()->mapTo(card, panel->rowRect(5).topRight().toPoint()) +
                              QPointF(-8, CorvelStructurePanel::rowHeight / 2);
        const QColor unmarked = picture.pixelColor((plain * ratio).toPoint());
        QVERIFY(WindowTest::near(marked, WindowTest::blended(unmarked, WindowTest::ink().palette.gold, 0.22), 4));
        // Its picture in docs/ is the end-to-end suite's, of the real window.
        window.closeWithoutAsking();
    }
};

CORVEL_TEST_CLASS(TestStructurePanel)
#include "tst_structure_panel.moc"
