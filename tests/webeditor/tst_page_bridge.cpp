// The editor page's own controller and bridge under a test GUI manager,
// the bridge's message table, and the mode table.
#include "CorvelLogCapture.h"
#include "CorvelTest.h"
#include "WorkspaceTestSupport.h"

#include "CorvelACEKeyRoutingWebView.h"
#include "CorvelACEPageBridge.h"
#include "CorvelBundle.h"
#include "CorvelNotificationCenter.h"
#include "CorvelWebViewHelpers.h"
#include "ZVKPreferenceWrapper.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// The limit is in milliseconds. The waiting macros return as soon as their condition holds, so a
// long limit costs time only in a run that fails.
constexpr int kBridgeTimeout = 60000;

// Records what the bridge and the controller ask of their GUI manager instead of acting on it; the
// tests poll these counters and lists. The co_return in each Done method makes it a coroutine that
// ends with success.
class TestGuiManager : public QelFSGuiManagerProtocol {
public:
    CorvelProjectStore* projectStore() override { return nullptr; }
    std::optional<QUrl> currentFileURL() override { return file; }
    Done sendContentToPreview() override
    {
        ++previews;
        co_return tl::expected<void, CorvelError>{};
    }
    Done contentDidChange() override
    {
        ++changes;
        co_return tl::expected<void, CorvelError>{};
    }
    Done languageRequest(QString feature, QString filePath, qint64 line, qint64 column, QString content,
                         std::optional<QString> newName, std::optional<QString> requestID) override
    {
        // An absent optional is recorded as "-", so a request without a new name differs from one
        // whose name is empty.
        requests.append(QStringList{feature, filePath, QString::number(line), QString::number(column), content,
                                    newName.value_or(QStringLiteral("-")), requestID.value_or(QStringLiteral("-"))});
        co_return tl::expected<void, CorvelError>{};
    }
    void documentDidLoad() override { ++loads; }

    std::optional<QUrl> file;
    int previews = 0;
    int changes = 0;
    int loads = 0;
    QList<QStringList> requests;
};

}  // namespace

class TestPageBridge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controllerLoadsTheDocument()
    {
        WorkspaceFixture fixture;
        // The é takes two bytes in UTF-8 and the line ends in CRLF, so a wrong decoding or a
        // normalized line break shows in the comparisons below.
        fixture.write(QStringLiteral("a.py"), "x = 'é'\r\n");
        QelUrlUtility::aceURL = QUrl::fromLocalFile(CorvelBundle::resourceDirectory() + QStringLiteral("/ace"));
        TestGuiManager manager;
        manager.file = fixture.url(QStringLiteral("a.py"));
        QelFSAceEditorViewController controller;
        // The controller gets a plain pointer. The manager is declared first, so it is destroyed
        // after the controller.
        controller.gui_delegatex = &manager;
        QStringList scripts;
        // Keeps the text before the first parenthesis: "main.run_commandx('undo')" is recorded as
        // "main.run_commandx". The arguments are left to commandsAreEscaped.
        controller.fs_jsc->scriptObserver = [&](const QString& script) { scripts.append(script.section(u'(', 0, 0)); };
        QList<QelACEEditorStatus> statuses;
        controller.editorStatusDidChange = [&](const QelACEEditorStatus& status) { statuses.append(status); };
        controller.resize(600, 400);
        controller.show();
        controller.setupEditor();  // a second set-up changes nothing
        // Loads, previews and scripts are compared exactly, so a second set-up that did its work
        // again would show as a double count or a repeated script.
        QTRY_COMPARE_WITH_TIMEOUT(manager.loads, 1, kBridgeTimeout);
        QCOMPARE(manager.previews, 1);
        QVERIFY(controller.fs_jsc->js_ace_loaded);
        QCOMPARE(scripts, QStringList({"main.new_aces_editor_session", "main.set_project_language_intelligence",
                                       "main.set_project_diagnostics"}));
        // The outer value_or covers a script that failed, the inner one a script without a value.
        // Both end as an empty string, which fails the comparison instead of reading an empty
        // result.
        QCOMPARE(QCoro::waitFor(wk_run_editor_js(controller.editorWebView(), QStringLiteral("ace.edit('editor').getValue()")))
                     .value_or(QVariant()).value_or(QVariant()).toString(),
                 QString::fromUtf8("x = 'é'\r\n"));
        // The status comes from the page in its own time, and last() needs a list that is not
        // empty.
        QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty(), kBridgeTimeout);
        QCOMPARE(statuses.last().lineEnding, QStringLiteral("CRLF"));

        // One preference push per "settings_changed".
        scripts.clear();
        CorvelNotificationCenter::defaultCenter().post(ZVKPreferenceWrapper::kSettingsChangedNotification);
        QTRY_COMPARE_WITH_TIMEOUT(scripts, QStringList({"main.update_editorx", "main.set_project_language_intelligence"}),
                                  kBridgeTimeout);

        // The web view's undo reaches the page through the bridge.
        scripts.clear();
        controller.editorWebView()->web_undo();
        QTRY_COMPARE(scripts, QStringList({"main.run_commandx"}));
    }

    void noGuiManagerNoHandlers()
    {
        CorvelLogCapture log;
        QelFSAceEditorJSConnector bridge;
        QelFSAceEditorWKWebView view;
        // gui_delegatex is left unset on purpose: attaching must then leave web_view null and log
        // a warning.
        bridge.attach_web_view(&view);
        QVERIFY(!bridge.web_view);
        QVERIFY(log.messages(kolog_level::warning).contains(QStringLiteral("no gui_delegatex")));
        // Without a controller the preferences are not sent, and nothing fails.
        QStringList scripts;
        bridge.scriptObserver = [&](const QString& script) { scripts.append(script); };
        // Having nothing to send counts as success, so callers need no check for a controller
        // first.
        QVERIFY(QCoro::waitFor(bridge.update_editorx()));
        QVERIFY(scripts.isEmpty());
    }

    void commandsAreEscaped()
    {
        CorvelLogCapture log;
        QelFSAceEditorJSConnector bridge;
        QStringList scripts;
        bridge.scriptObserver = [&](const QString& script) { scripts.append(script); };
        QVERIFY(QCoro::waitFor(bridge.run_commandx(QStringLiteral("undo"))));
        // The quote in this text would end the JavaScript string early. With a backslash before
        // each quote the whole text stays one argument of run_commandx.
        QVERIFY(QCoro::waitFor(bridge.run_commandx(QStringLiteral("x');alert(1);('"))));
        QCOMPARE(scripts, QStringList({"main.run_commandx('undo')", "main.run_commandx('x\\');alert(1);(\\'')"}));
        // With no web view attached each command still reports success and reaches the observer;
        // the one trace is a warning per command, two here.
        QCOMPARE(log.messages(kolog_level::warning).count(QStringLiteral("run_editor_js missing wk")), 2);
    }

    void messageTable()
    {
        CorvelLogCapture log;
        TestGuiManager manager;
        QelFSAceEditorJSConnector bridge;
        // No page is loaded: receive is called directly, requests and changes go to the manager,
        // and statuses go to the controller's callback.
        bridge.gui_delegatex = &manager;
        QelFSAceEditorViewController controller;
        bridge.editor_controller = &controller;
        QList<QelACEEditorStatus> statuses;
        controller.editorStatusDidChange = [&](const QelACEEditorStatus& status) { statuses.append(status); };
        const QJsonObject status{{"line", 1}, {"column", 2}, {"lineEnding", "LF"}, {"usesSpaces", true}, {"tabSize", 4}};
        // A status without one of its five keys is dropped whole, so the count of statuses stays
        // at 1 after the next message.
        QJsonObject partial = status;
        partial.remove(QStringLiteral("tabSize"));

        bridge.receive(QStringLiteral("msg"), QJsonObject{{"editor_status", status}});
        QCOMPARE(statuses.size(), 1);
        bridge.receive(QStringLiteral("msg"),
                       QJsonObject{{"editor_status", partial},
                                   {"project_language_request", QJsonObject{{"feature", "hover"}, {"line", 7.9}, {"content", "%%"}}}});
        QCOMPARE(statuses.size(), 1);
        QTRY_COMPARE(manager.requests.size(), 1);
        QCOMPARE(manager.requests.first(), QStringList({"hover", "", "7", "0", "", "-", "-"}));
        // The key's presence counts, not its value: false still reports one change.
        bridge.receive(QStringLiteral("scriptlog"), QJsonObject{{"changed_content", false}});
        QTRY_COMPARE(manager.changes, 1);
        // Bodies of an unexpected type are passed over: the text adds no change, as the last check
        // confirms, and the number writes no WKLOG line.
        bridge.receive(QStringLiteral("scriptlog"), QJsonValue(QStringLiteral("text")));
        bridge.receive(QStringLiteral("log"), QJsonValue(5));
        bridge.receive(QStringLiteral("err"), QJsonValue(QStringLiteral("boom")));
        QVERIFY(log.messages(kolog_level::error).contains(QStringLiteral("WKERR boom")));
        QVERIFY(!log.messages(kolog_level::debug).join(u'\n').contains(QStringLiteral("WKLOG")));
        bridge.receive(QStringLiteral("msg"), QJsonObject{{"send_content_to_preview", QJsonObject{}}});
        QTRY_COMPARE(manager.previews, 1);
        QCOMPARE(manager.changes, 1);
    }

    void modeTable()
    {
        QelFSAceBackend table;
        // Extensions are split at "|". A name with carets is entered twice, as written and with
        // the carets taken out, so "^a^b" also gives "ab".
        QVERIFY(table.loadModes(R"([{"name":"python","caption":"Python","mode":"ace/mode/python","extensions":"py|pyw"},
            {"name":"docker","caption":"Dockerfile","mode":"ace/mode/dockerfile","extensions":"^Dockerfile|^a^b|dkr"}])"));
        QCOMPARE(table.modes.size(), 2);
        QCOMPARE(table.supported_extension,
                 QSet<QString>({"py", "pyw", "^Dockerfile", "Dockerfile", "^a^b", "ab", "dkr"}));
        // A mode without its caption changes nothing.
        QVERIFY(!table.loadModes(R"([{"name":"c","mode":"ace/mode/c_cpp","extensions":"c"}])"));
        // A refused list leaves the earlier table whole: still the two modes loaded above.
        QCOMPARE(table.modes.size(), 2);
        QVERIFY(!table.loadModes("{}"));
        // The bundle's generated list reads.
        QelUrlUtility::aceURL = QUrl::fromLocalFile(CorvelBundle::resourceDirectory() + QStringLiteral("/ace"));
        QelFSAceBackend bundled;
        QVERIFY(bundled.loadModes());
        QVERIFY(bundled.supported_extension.contains(QStringLiteral("py")));
        // aceURL is static and would outlive this method, so it is cleared again.
        QelUrlUtility::aceURL.reset();
    }
};

// The .moc file is included below because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same translation unit.
CORVEL_TEST_CLASS(TestPageBridge)
#include "tst_page_bridge.moc"
