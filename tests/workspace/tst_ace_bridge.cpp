// The editor bridge: dispatch to the active engine's coordinator only,
// the large-file refusals, the deferred web command and coordinator hand-over.
#include "CorvelTest.h"

#include "WorkspaceTestSupport.h"

#include <QCoro/QCoroTask>
#include <QTest>

using Kind = CorvelEditorBridgeError::Kind;

namespace {

// A one-line paged document for the native coordinator.
std::shared_ptr<const CorvelLargeFileDocument> pagedDocument(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("big.log"));
    WorkspaceFixture::writeAt(path, QByteArrayLiteral("one\ntwo\n"));
    auto opened = CorvelLargeFileDocument::open(QUrl::fromLocalFile(path));
    // A failed open gives a null pointer instead of an exception, so the caller has to check the
    // result before handing it to a coordinator.
    return opened ? *opened : nullptr;
}

}  // namespace

// Each test builds its own bridge and registers fakes by address, so the test keeps ownership of
// them. QCoro::waitFor turns each asynchronous bridge call into a blocking one, which lets a
// result be compared on the same line.
class TestACEBridge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A fresh bridge starts with the web engine, so setActiveEngine is not called here. With only
    // a native coordinator registered, each operation has to fail instead of falling back to the
    // editor that happens to be present.
    void webEngineNeverAsksTheNativeEditor()
    {
        CorvelACEBridgeModel bridge;
        FakeNativeCoordinator native;
        native.content = QStringLiteral("native text");
        bridge.setNativeCoordinator(&native);

        const auto text = QCoro::waitFor(bridge.editorText());
        QVERIFY(!text);
        QCOMPARE(text.error().localizedDescription(), QStringLiteral("The active editor is not ready. No file was saved."));
        QVERIFY(CorvelEditorBridgeError::matches(text.error(), Kind::editorUnavailable));
        QVERIFY(!QCoro::waitFor(bridge.replaceEditorText(QStringLiteral("x"))));
        QVERIFY(!QCoro::waitFor(bridge.selectedRange()));
        // The refused replacement above must also have had no effect: an error result alone would
        // not show that the native text was left as it was.
        QCOMPARE(native.content, QStringLiteral("native text"));
    }

    void webEngineUsesThePage()
    {
        CorvelACEBridgeModel bridge;
        FakeWebCoordinator web;
        web.content = QStringLiteral("page text");
        web.selection = {3, 4};
        bridge.setCoordinator(&web);

        QCOMPARE(QCoro::waitFor(bridge.editorText()).value(), QStringLiteral("page text"));
        // The extra parentheses keep the commas inside the pair from being read as separate macro
        // arguments.
        QCOMPARE(QCoro::waitFor(bridge.selectedRange()).value(), (std::pair<qint64, qint64>(3, 4)));
        QVERIFY(QCoro::waitFor(bridge.replaceEditorText(QStringLiteral("new"))));
        QCOMPARE(web.replacedWith, QStringList{QStringLiteral("new")});

        // The page's own errors pass through unchanged.
        const CorvelError scriptError(QStringLiteral("WKErrorDomain"), 4, QStringLiteral("A JavaScript exception occurred"));
        // Domain, code and message are compared as one value, so wrapping the page's error in one
        // of the bridge's own kinds would fail here.
        web.contentError = scriptError;
        QCOMPARE(QCoro::waitFor(bridge.editorText()).error(), scriptError);
    }

    void nativeEngineAndLargeFiles()
    {
        QTemporaryDir dir;
        CorvelACEBridgeModel bridge;
        bridge.setActiveEngine(CorvelEditorEngine::native);
        // The native engine is chosen before it has a coordinator, which gives the same error kind
        // as a web engine without a page.
        QVERIFY(CorvelEditorBridgeError::matches(QCoro::waitFor(bridge.editorText()).error(), Kind::editorUnavailable));

        FakeNativeCoordinator native;
        native.content = QStringLiteral("abc");
        native.selection = {1, 0};
        bridge.setNativeCoordinator(&native);
        QCOMPARE(QCoro::waitFor(bridge.editorText()).value(), QStringLiteral("abc"));
        QVERIFY(QCoro::waitFor(bridge.replaceEditorText(QStringLiteral("xyz"))));
        QCOMPARE(native.content, QStringLiteral("xyz"));

        // A paged large file: whole-text operations refuse, the selection of
        // the shown page is still available.
        native.document = pagedDocument(dir);
        // If the file could not be opened, the document would be null and the fake would look like
        // an ordinary small file. Stopping here keeps the refusal checks below from failing for an
        // unrelated reason.
        QVERIFY(native.document);
        const auto text = QCoro::waitFor(bridge.editorText());
        QCOMPARE(text.error().localizedDescription(),
                 QStringLiteral("This command needs the entire file. Edit and save large files one page at a time."));
        QVERIFY(CorvelEditorBridgeError::matches(QCoro::waitFor(bridge.replaceEditorText(QStringLiteral("q"))).error(),
                                                 Kind::largeFileRequiresPagedEditing));
        QCOMPARE(QCoro::waitFor(bridge.selectedRange()).value(), (std::pair<qint64, qint64>(1, 0)));

        // With the document gone the large-file refusal no longer applies. A registered
        // coordinator without a text view still counts as unavailable, this time for the selection
        // too.
        native.document.reset();
        native.textView = false;
        QVERIFY(CorvelEditorBridgeError::matches(QCoro::waitFor(bridge.editorText()).error(), Kind::editorUnavailable));
        QVERIFY(CorvelEditorBridgeError::matches(QCoro::waitFor(bridge.selectedRange()).error(), Kind::editorUnavailable));
    }

    void commandScript_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("script");
        QTest::newRow("plain") << QStringLiteral("togglecomment") << QStringLiteral("main.run_commandx('togglecomment')");
        QTest::newRow("quote") << QStringLiteral("a'b") << QStringLiteral("main.run_commandx('a\\'b')");
        // The name holds one backslash followed by a quote. The backslash is doubled and the quote
        // gets its own, giving three backslashes before the quote. If only quotes were escaped,
        // the script would hold two backslashes and a quote; JavaScript would read the pair as one
        // backslash and the quote would end the string early.
        QTest::newRow("backslash then quote")
            << QStringLiteral("a\\'); alert(1); ('") << QStringLiteral("main.run_commandx('a\\\\\\'); alert(1); (\\'')");
    }

    void commandScript()
    {
        QFETCH(QString, name);
        QFETCH(QString, script);
        QCOMPARE(CorvelACEBridgeModel::commandScript(name), script);
    }

    void webCommandRunsLaterAndFindsItsCoordinatorThen()
    {
        CorvelACEBridgeModel bridge;
        FakeNativeCoordinator native;
        bridge.setNativeCoordinator(&native);
        // Allocated on the heap because the test deletes it below while a command is still queued.
        auto* web = new FakeWebCoordinator;
        bridge.setCoordinator(web);

        bridge.runEditorCommand(QStringLiteral("duplicate"));
        QVERIFY(web->scripts.isEmpty());  // returned before the command ran
        // QTRY_COMPARE runs the event loop until the queued command has been delivered; a plain
        // comparison would still see an empty list.
        QTRY_COMPARE(web->scripts, QStringList{QStringLiteral("main.run_commandx('duplicate')")});
        QVERIFY(native.commands.isEmpty());

        // A coordinator gone by the time the command runs is simply not used.
        bridge.runEditorCommand(QStringLiteral("late"));
        delete web;
        bool ranAfter = false;  // queued after the command, so it runs after it
        // The marker goes to the same receiver as the bridge's own queue, and Qt delivers posted
        // events of equal priority in order. Without waiting for it, the test could end with the
        // command still pending and show nothing.
        QMetaObject::invokeMethod(&bridge, [&ranAfter] { ranAfter = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(ranAfter);
        // Nobody called clearCoordinator, so the bridge has to notice the deletion by itself.
        QVERIFY(!bridge.coordinator());

        bridge.setActiveEngine(CorvelEditorEngine::native);
        bridge.runEditorCommand(QStringLiteral("duplicate"));
        QCOMPARE(native.commands, QStringList{QStringLiteral("duplicate")});  // at once
    }

    void newerCoordinatorSurvivesTheOlderOnesTearDown()
    {
        CorvelACEBridgeModel bridge;
        FakeWebCoordinator older;
        FakeWebCoordinator newer;
        bridge.setCoordinator(&older);
        bridge.setCoordinator(&newer);
        // A new coordinator can register before the old one is torn down. Clearing names the
        // coordinator that is leaving and has an effect only while that one is still registered;
        // an unconditional clear would leave the bridge without the newer one.
        bridge.clearCoordinator(&older);
        QCOMPARE(bridge.coordinator(), &newer);
        bridge.clearCoordinator(&newer);
        QVERIFY(!bridge.coordinator());

        FakeNativeCoordinator oldNative;
        FakeNativeCoordinator newNative;
        bridge.setNativeCoordinator(&oldNative);
        bridge.setNativeCoordinator(&newNative);
        bridge.clearNativeCoordinator(&oldNative);
        QCOMPARE(bridge.nativeCoordinator(), &newNative);
    }

    void reloadRevealAndMove()
    {
        CorvelACEBridgeModel bridge;
        FakeWebCoordinator web;
        // The loaded URL is set beforehand so that finding it empty after the reload proves that
        // the reload cleared it.
        web.setLoadedURL(QUrl::fromLocalFile(QStringLiteral("/p/a.py")));
        FakeNativeCoordinator native;
        native.loaded = QUrl::fromLocalFile(QStringLiteral("/p/a.py"));
        bridge.setCoordinator(&web);
        bridge.setNativeCoordinator(&native);
        const QUrl a = QUrl::fromLocalFile(QStringLiteral("/p/a.py"));
        // The path contains a redundant "./" on purpose: the transfer checked below must carry the
        // normalised /p/b.py.
        const QUrl b = QUrl::fromLocalFile(QStringLiteral("/p/./b.py"));

        bridge.reloadActiveDocument();
        QCOMPARE(web.contentChangeGeneration(), 1);
        QVERIFY(!web.loadedURL());  // so the same file is read again
        QCOMPARE(web.loadRequests, 1);
        bridge.revealLocation(a, 4, 2);
        QCOMPARE(web.requests.size(), 1);
        QCOMPARE(web.requests.first().line, 4);
        bridge.documentDidMove(a, b);  // nothing with the web engine
        QVERIFY(native.transfers.isEmpty());
        QVERIFY(native.loads.isEmpty());

        bridge.setActiveEngine(CorvelEditorEngine::native);
        bridge.reloadActiveDocument();
        // These counts start at zero on the fake, so a value of 1 also shows that the reload under
        // the web engine did not reach the native coordinator.
        QCOMPARE(native.completionGeneration(), 1);
        QCOMPARE(native.languageFeatureGeneration(), 1);
        QCOMPARE(native.viewStateSaves, 1);
        QCOMPARE(native.loads.size(), 1);
        QCOMPARE(native.loads.first().second, std::optional<qint64>());  // the stored view state comes back
        bridge.documentDidMove(a, b);
        QCOMPARE(native.transfers.size(), 1);
        QCOMPARE(native.transfers.first().second, QUrl::fromLocalFile(QStringLiteral("/p/b.py")));
        bridge.revealLocation(b, 7, 1);
        QCOMPARE(native.reveals.size(), 1);
        // Still 1 from the first reload: the reload under the native engine left the web page
        // alone.
        QCOMPARE(web.contentChangeGeneration(), 1);
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a source
// file, not in a header.
CORVEL_TEST_CLASS(TestACEBridge)
#include "tst_ace_bridge.moc"
