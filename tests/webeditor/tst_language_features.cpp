// The web editor's language requests: which service answers (fake services
// that answer after a turn of the event loop, as the real ones do), what the
// page and the workspace then show, the references popover over the real
// page, the reload after a rename, and the real corvel-helper, which does
// not know the request.
#include "CorvelTest.h"
#include "HelperProgramFixture.h"
#include "WorkspaceTestSupport.h"

#include "CorvelACELanguageFeatures.h"
#include "CorvelACEKeyRoutingWebView.h"
#include "CorvelACEWebView.h"
#include "CorvelBundle.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelBundledToolchain.h"
#include "CorvelExternalHelperError.h"
#include "CorvelHelperProgramProcess.h"
#include "CorvelNativeReferencesPopover.h"
#include "CorvelWebViewHelpers.h"
#include "QelACERecords.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

using namespace CorvelACELanguageFeatures;

namespace {

// Sends language requests through the web editor's coordinator and checks which service answers
// and what the page and the model show afterwards. ScriptedServices replaces the shared service
// table with recorded fakes. Requests supplies a model and a coordinator without a page, whose
// script calls are collected and decoded by hoverShown() and completionsDelivered(). PageWindow is
// used where the real page must reload text, measure a caret or anchor a popover. Tests with fakes
// create ScriptedServices first, so the service table is restored after everything that uses it is
// gone.
constexpr int kPageTimeout = 60000;

// Runs a script in the page and blocks, with the event loop turning, until it answers. The result
// is wrapped twice, for failure and for no value; both come back as an invalid QVariant.
QVariant pageValue(QWebEngineView* view, const QString& source)
{
    const auto result = QCoro::waitFor(wk_run_editor_js(view, source));
    return result && *result ? **result : QVariant();
}

// The decoded argument of the last page call to `function`, if any.
std::optional<QByteArray> lastCallArgument(const QStringList& scripts, const QString& function)
{
    // Only a script that is exactly one call with one quoted argument matches. For
    // "main.f('YQ==')" the prefix takes 8 of the 14 characters and the ending 2, which leaves
    // "YQ==", decoded to "a".
    const QString prefix = QStringLiteral("main.") + function + QStringLiteral("('");
    // Searched from the newest script backwards, so a later message hides an earlier one to the
    // same function.
    for (auto it = scripts.crbegin(); it != scripts.crend(); ++it) {
        if (it->startsWith(prefix) && it->endsWith(QStringLiteral("')"))) {
            return QByteArray::fromBase64(it->mid(prefix.size(), it->size() - prefix.size() - 2).toLatin1());
        }
    }
    return std::nullopt;
}

// No value means that the page was not asked to show anything, which the tests keep apart from an
// empty text.
std::optional<QString> hoverShown(const QStringList& scripts)
{
    const auto bytes = lastCallArgument(scripts, QStringLiteral("show_project_hover"));
    return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
}

// Returns the parsed object, so the tests compare its content and not the order of its keys.
std::optional<QJsonObject> completionsDelivered(const QStringList& scripts)
{
    const auto bytes = lastCallArgument(scripts, QStringLiteral("receive_project_language_completions"));
    return bytes ? std::optional<QJsonObject>(QJsonDocument::fromJson(*bytes).object()) : std::nullopt;
}

// JSON that cannot be decoded gives a default Result, so a mistyped row shows up as a wrong text
// in the test, not as a crash.
Result resultFrom(const QByteArray& json)
{
    const auto decoded = Result::fromJson(QJsonDocument::fromJson(json).object());
    return decoded.value_or(Result{});
}

// Expected after errors of the bundled language server only; failureTitles() checks that another
// component's error comes without it.
const QString kInstallHint = QStringLiteral(
    "Install pyright or basedpyright in the project environment, or install Corvel Helper, to use project language features.");

// One service's scripted outcome: "fail" (the toolchain's unavailable error,
// or the helper's answer to an unknown request), "invalid:<text>" (the
// toolchain's unreadable output), else a result's JSON.
tl::expected<Result, CorvelError> outcome(const QString& code, bool isHelper)
{
    if (code == QLatin1String("fail")) {
        // The same word gives a different error type for each service, so a test can tell from the
        // shown text whose failure was presented.
        if (isHelper) {
            return tl::unexpected(CorvelExternalHelperError::invalidResponse().toCorvelError());
        }
        return tl::unexpected(CorvelBundledLanguageServerError::unavailable().toCorvelError());
    }
    if (code.startsWith(QLatin1String("invalid:"))) {
        // "invalid:" is 8 characters long, so "invalid:node: out of memory" carries "node: out of
        // memory", and a bare "invalid:" carries an empty text.
        return tl::unexpected(CorvelBundledLanguageServerError::invalidResponse(code.mid(8)).toCorvelError());
    }
    return resultFrom(code.toUtf8());
}

// Answers only after the event loop has turned, as a process or a socket would.
QCoro::Task<tl::expected<Result, CorvelError>> answerLater(tl::expected<Result, CorvelError> answer)
{
    // The answer is a by-value parameter and so lives in the coroutine's frame; a reference to the
    // caller's temporary would dangle after this suspension.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return answer;
}

// Fake services for the duration of a test; the installed ones come back after.
struct ScriptedServices {
    // Copies the whole service table before install() changes it, and the destructor writes the
    // copy back, even when a failed check leaves the test early.
    ScriptedServices() : saved(services()) {}
    ~ScriptedServices() { services() = saved; }

    // The lambdas keep `this` to record calls, so the object must outlive every request. The two
    // codes are captured by value and may be temporaries.
    void install(bool toolchainAvailable, QString helperCode, QString toolchainCode)
    {
        services().toolchainAvailable = [toolchainAvailable] { return toolchainAvailable; };
        services().helper = [this, helperCode](Request request) {
            calls.append(QStringLiteral("helper"));
            asked.append(request);
            // Runs after the request is recorded and before its answer is created, so a test can
            // change the model while the request is still open.
            if (onAsk) {
                onAsk();
            }
            return answerLater(outcome(helperCode, true));
        };
        services().toolchain = [this, toolchainCode](Request request) {
            calls.append(QStringLiteral("toolchain"));
            asked.append(request);
            if (onAsk) {
                onAsk();
            }
            return answerLater(outcome(toolchainCode, false));
        };
    }

    Services saved;
    // Service names in the order they were asked; joined with commas they make strings such as
    // "helper,toolchain".
    QStringList calls;
    // The requests as the services received them, for checking that nothing was altered on the
    // way.
    QList<Request> asked;
    // Optional; when empty, the services just answer.
    std::function<void()> onAsk;
};

// A model with a.py and b.py, a.py selected, and a web editor coordinator
// without a page whose calls are recorded.
struct Requests {
    Requests()
    {
        fixture.write(QStringLiteral("a.py"), "total = 1\nprint(total)\n");
        fixture.write(QStringLiteral("b.py"), "import a\n");
        model = fixture.makeModel();
        coordinator = std::make_unique<CorvelACEWebViewCoordinator>(*model);
        // Installed before the file is opened, so a script sent from then on is recorded.
        coordinator->scriptObserver = [this](const QString& script) { scripts.append(script); };
        model->openFile(fixture.url(QStringLiteral("a.py")));
    }
    // The list of handed-off reveals belongs to the class, not to one coordinator, so a jump left
    // by one test would otherwise reach the next.
    ~Requests() { CorvelACEWebViewCoordinator::handedOffReveals().clear(); }

    Request request(const QString& feature) const
    {
        Request made;
        made.feature = feature;
        // Both spellings, "completion" and "completions", count as completion requests, as
        // capture() is expected to decide for the page's messages.
        made.isCompletion = feature == QLatin1String("completion") || feature == QLatin1String("completions");
        made.projectURL = fixture.projectURL();
        made.fileURL = fixture.url(QStringLiteral("a.py"));
        // The fake services do not interpret the place; it only has to reach them unchanged.
        made.line = 2;
        made.column = 7;
        made.content = QStringLiteral("total = 1\nprint(total)\n");
        return made;
    }
    void perform(const Request& made)
    {
        // Waits for the whole request, the fake's delay included, so scripts and the model can be
        // checked as soon as this returns.
        QCoro::waitFor(CorvelACELanguageFeatures::perform(coordinator.get(), made));
    }

    WorkspaceFixture fixture;
    // Declared before the coordinator, which refers to the model. Members are destroyed in reverse
    // order, so the coordinator goes first.
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    std::unique_ptr<CorvelACEWebViewCoordinator> coordinator;
    QStringList scripts;
};

// The web editor over the real page, a.py open.
struct PageWindow {
    explicit PageWindow(WorkspaceFixture& fixture) : model(fixture.makeModel())
    {
        // The page's location must be known before the web view is created below.
        QelUrlUtility::aceURL = QUrl::fromLocalFile(CorvelBundle::resourceDirectory() + QStringLiteral("/ace"));
        window.resize(900, 600);
        editor = new CorvelACEWebView(*model);
        window.setCentralWidget(editor);
        window.show();
    }
    ~PageWindow() { CorvelACEWebViewCoordinator::handedOffReveals().clear(); }
    CorvelACEWebViewCoordinator* coordinator() const { return editor->coordinator(); }
    // Waits for the page, opens the file and returns true only when the page reports a started
    // session whose second argument, the success flag, is set.
    bool open(const QUrl& url)
    {
        if (!CorvelTest::waitFor([&] { return coordinator()->documentReady(); }, kPageTimeout)) {
            return false;
        }
        // The spy is made before openFile(), so the signal cannot slip by between opening and
        // waiting.
        QSignalSpy started(coordinator(), &CorvelACEWebViewCoordinator::sessionStarted);
        model->openFile(url);
        return started.wait(CorvelTest::scaled(kPageTimeout)) && started.last().at(1).toBool();
    }
    QString pageText() const
    {
        // Asks the page itself, so a test sees what the user would see and not the model's idea of
        // it.
        return pageValue(editor->webView(), QStringLiteral("ace.edit('editor').getValue()")).toString();
    }

    // Declared before the window, so the window and the editor inside it are destroyed while the
    // model still exists.
    std::unique_ptr<CorvelNativeWorkspaceModel> model;
    QMainWindow window;
    CorvelACEWebView* editor = nullptr;
};

}  // namespace

class TestLanguageFeatures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives what is available, what each service would answer, who must be asked in which
    // order, and the text that must end up on the page.
    void serviceChoice_data()
    {
        QTest::addColumn<bool>("toolchainAvailable");
        QTest::addColumn<bool>("helperAvailable");
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("toolchain");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("shown");

        const QString helperDoc = QStringLiteral(R"({"ok":true,"hover":"from the helper"})");
        const QString toolchainDoc = QStringLiteral(R"({"ok":true,"hover":"from pyright"})");
        const QString unavailable = QStringLiteral("Quick Documentation could not be answered.\n"
                                                   "The bundled Pyright language server is unavailable.\n") +
                                    kInstallHint;
        // Both services could answer, with different texts, so the text as well as the call list
        // shows that the toolchain goes first.
        QTest::newRow("toolchain first") << true << true << helperDoc << toolchainDoc << "toolchain" << "from pyright";
        // The helper is available and has an answer, yet it is not asked: an available toolchain
        // that fails ends the request.
        QTest::newRow("toolchain fails alone") << true << true << helperDoc << "invalid:" << "toolchain"
                                               << QStringLiteral("Quick Documentation could not be answered.\n"
                                                                 "Bundled Pyright returned an invalid response.\n") +
                                                      kInstallHint;
        // Without the toolchain the helper goes first, and a usable answer from it ends the
        // request there.
        QTest::newRow("helper answers") << false << true << helperDoc << toolchainDoc << "helper" << "from the helper";
        QTest::newRow("helper fails, toolchain answers")
            << false << true << "fail" << toolchainDoc << "helper,toolchain" << "from pyright";
        // The helper's own error is never shown.
        QTest::newRow("both fail") << false << true << "fail" << "invalid:node: out of memory" << "helper,toolchain"
                                   << QStringLiteral("Quick Documentation could not be answered.\nnode: out of memory\n") +
                                          kInstallHint;
        // A hover of spaces and line breaks counts as no answer, so the request moves on to the
        // toolchain just as it does after a failure.
        QTest::newRow("helper empty, toolchain answers")
            << false << true << R"({"ok":true,"hover":" \n "})" << toolchainDoc << "helper,toolchain" << "from pyright";
        // The helper did reply here, with ok false, so its stderr is what the user sees once the
        // toolchain fails too. That differs from the row "both fail", where the helper gave no
        // result at all.
        QTest::newRow("helper not ok, toolchain fails")
            << false << true << R"({"ok":false,"stderr":"no interpreter"})" << "fail" << "helper,toolchain"
            << "no interpreter";
        // Both services succeeded without any text, so the plain empty message appears and no
        // failure is reported.
        QTest::newRow("both empty") << false << true << R"({"ok":true})" << R"({"ok":true,"hover":""})"
                                    << "helper,toolchain" << "No documentation found.";
        // With nothing available the toolchain is asked all the same, and its error becomes the
        // message with the install hint.
        QTest::newRow("neither service") << false << false << helperDoc << "fail" << "toolchain" << unavailable;
    }
    void serviceChoice()
    {
        QFETCH(bool, toolchainAvailable);
        QFETCH(bool, helperAvailable);
        QFETCH(QString, helper);
        QFETCH(QString, toolchain);
        QFETCH(QString, calls);
        QFETCH(QString, shown);
        ScriptedServices scripted;
        scripted.install(toolchainAvailable, helper, toolchain);
        Requests requests;
        Request request = requests.request(QStringLiteral("hover"));
        // Set on the request itself, so the row decides and not the helper state of the model.
        request.helperAvailable = helperAvailable;
        requests.perform(request);
        // Compares names and order together: an extra call, a missing one or a swapped pair each
        // changes the string.
        QCOMPARE(scripted.calls.join(u','), calls);
        QCOMPARE(hoverShown(requests.scripts), std::optional<QString>(shown));
        // Every service got the page's text and place unchanged.
        for (const Request& asked : scripted.asked) {
            QCOMPARE(asked.content, request.content);
            QCOMPARE(asked.line, 2);
            QCOMPARE(asked.column, 7);
        }
    }

    void presentedTexts_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hover trimmed") << "hover" << "" << R"({"ok":true,"hover":"\n  int: total  \n"})" << "int: total";
        QTest::newRow("hover blank") << "hover" << "" << R"({"ok":true,"hover":" \n\t\n"})" << "No documentation found.";
        // When ok is false, the stderr text wins and the hover "x" is ignored.
        QTest::newRow("not ok with text") << "hover" << "" << R"({"ok":false,"hover":"x","stderr":"Traceback: boom"})"
                                          << "Traceback: boom";
        // With ok false and no stderr, a general sentence is used, whatever the feature; the "No
        // definition found." of the next row needs ok to be true.
        QTest::newRow("not ok silent") << "definition" << "" << R"({"ok":false})" << "No language result was returned.";
        QTest::newRow("no definition") << "definition" << "" << R"({"ok":true,"definitions":[]})" << "No definition found.";
        // The references key is absent, which is treated like an empty list.
        QTest::newRow("no references") << "references" << "" << R"({"ok":true})" << "No references found.";
        QTest::newRow("no rename edits") << "rename" << "count" << R"({"ok":true,"changedFiles":[]})"
                                         << "No rename edits were returned. The symbol may not be renameable.";
        // With no new name in the request, the message falls back to the word "symbol". The 3
        // edits all come from one file, so edits and files are counted separately.
        QTest::newRow("rename without a name") << "rename" << "" << R"({"ok":true,"changedFiles":[{"filePath":"/p/a.py","editCount":3}]})"
                                               << "Renamed to symbol\n3 edits across 1 files";
        // The edit counts of the files are added up: 2 and 1 give 3 edits, across 2 files.
        QTest::newRow("rename across files")
            << "rename" << "count"
            << R"({"ok":true,"changedFiles":[{"filePath":"/p/a.py","editCount":2},{"filePath":"/p/b.py","editCount":1}]})"
            << "Renamed to count\n3 edits across 2 files";
    }
    void presentedTexts()
    {
        QFETCH(QString, feature);
        QFETCH(QString, newName);
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        ScriptedServices scripted;
        // The toolchain is available, so the failing helper code would show up only if the order
        // of services were wrong.
        scripted.install(true, QStringLiteral("fail"), answer);
        Requests requests;
        Request request = requests.request(feature);
        // An empty column leaves newName unset, which is the case the row "rename without a name"
        // needs.
        if (!newName.isEmpty()) {
            request.newName = newName;
        }
        requests.perform(request);
        QCOMPARE(hoverShown(requests.scripts), std::optional<QString>(shown));
    }

    void failureTitles_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QString>("title");
        QTest::newRow("definition") << "definition" << "Go to Definition";
        QTest::newRow("references") << "references" << "Find References";
        QTest::newRow("rename") << "rename" << "Rename Symbol";
        QTest::newRow("hover") << "hover" << "Quick Documentation";
        // A feature without a title of its own, and an empty one, both get the general title, so
        // the message still reads as a sentence.
        QTest::newRow("other") << "signature" << "Language request";
        QTest::newRow("none") << "" << "Language request";
    }
    void failureTitles()
    {
        QFETCH(QString, feature);
        QFETCH(QString, title);
        // Calls failureMessage() directly; no request or service is involved.
        QCOMPARE(failureMessage(feature, CorvelBundledLanguageServerError::unavailable().toCorvelError()),
                 title + QStringLiteral(" could not be answered.\nThe bundled Pyright language server is unavailable.\n") +
                     kInstallHint);
        // Another component's error carries no install hint.
        const CorvelError other = CorvelExternalHelperError::unauthorized().toCorvelError();
        // Here the text ends with the error's own description, so the hint depends on the type of
        // error and not on the feature.
        QCOMPARE(failureMessage(feature, other),
                 title + QStringLiteral(" could not be answered.\n") + other.localizedDescription());
    }

    void completionsDelivery_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QString>("requestID");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("delivered");  // "" for nothing at all
        // The items must arrive unchanged: optional keys such as detail and insertText are kept
        // where given and not added where absent.
        QTest::newRow("answer")
            << "completion" << "r1"
            << R"({"ok":true,"completions":[{"label":"total","kind":6},{"label":"print","detail":"builtin","insertText":"print_value"}]})"
            << R"({"requestID":"r1","completions":[{"label":"total","kind":6},{"label":"print","detail":"builtin","insertText":"print_value"}]})";
        // Unlike hover, a completion answer with ok false still hands over its items, and no error
        // text is shown.
        QTest::newRow("not ok still delivered")
            << "completions" << "r2" << R"({"ok":false,"completions":[{"label":"x"}]})"
            << R"({"requestID":"r2","completions":[{"label":"x"}]})";
        // The page gets an empty list under its own id, so the failed request still receives a
        // reply.
        QTest::newRow("failure with an id") << "completions" << "r3" << "fail" << R"({"requestID":"r3","completions":[]})";
        // Without an id there is no request on the page to match a reply to, so neither a failure
        // nor, in the next row, a real answer is sent.
        QTest::newRow("failure without an id") << "completion" << "" << "fail" << "";
        QTest::newRow("answer without an id") << "completion" << "" << R"({"ok":true,"completions":[{"label":"x"}]})" << "";
    }
    void completionsDelivery()
    {
        QFETCH(QString, feature);
        QFETCH(QString, requestID);
        QFETCH(QString, answer);
        QFETCH(QString, delivered);
        ScriptedServices scripted;
        scripted.install(true, QStringLiteral("fail"), answer);
        Requests requests;
        Request request = requests.request(feature);
        if (!requestID.isEmpty()) {
            request.requestID = requestID;
        }
        // The user moved to another file meanwhile: completions still arrive.
        scripted.onAsk = [&] { requests.model->openFile(requests.fixture.url(QStringLiteral("b.py"))); };
        requests.perform(request);
        if (delivered.isEmpty()) {
            // Compares all recorded scripts, so a failure shown as hover text would be caught here
            // too.
            QCOMPARE(requests.scripts, QStringList());
        } else {
            QCOMPARE(completionsDelivered(requests.scripts),
                     std::optional<QJsonObject>(QJsonDocument::fromJson(delivered.toUtf8()).object()));
            // Completion results and failures go only to the completion call, not to the
            // documentation popup.
            QVERIFY(!hoverShown(requests.scripts));
        }
    }

    void answersAfterTheUserMovedOn_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");  // "" for nothing
        // Documentation and a definition belong to the place the user has left, so they are
        // dropped without a message.
        QTest::newRow("hover dropped") << "hover" << R"({"ok":true,"hover":"doc"})" << "";
        QTest::newRow("definition dropped") << "definition" << R"({"ok":true,"definitions":[]})" << "";
        // A rename has already changed files, so its summary is shown whichever file is selected
        // by then.
        QTest::newRow("rename shown") << "rename" << R"({"ok":true,"changedFiles":[{"filePath":"/p/a.py","editCount":1}]})"
                                      << "Renamed to symbol\n1 edits across 1 files";
        // Only the answer is dropped for a hover; a failure is reported even after the user has
        // moved on.
        QTest::newRow("failure shown") << "hover" << "fail"
                                       << QStringLiteral("Quick Documentation could not be answered.\n"
                                                         "The bundled Pyright language server is unavailable.\n") +
                                              kInstallHint;
    }
    void answersAfterTheUserMovedOn()
    {
        QFETCH(QString, feature);
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        ScriptedServices scripted;
        scripted.install(true, QStringLiteral("fail"), answer);
        Requests requests;
        // Selecting b.py from inside the service call puts the change of file between the request
        // and its answer.
        scripted.onAsk = [&] { requests.model->openFile(requests.fixture.url(QStringLiteral("b.py"))); };
        requests.perform(requests.request(feature));
        // The empty definition list in these rows would give "No definition found." if the answer
        // were not dropped, so no value here really tests the drop.
        QCOMPARE(hoverShown(requests.scripts), shown.isEmpty() ? std::nullopt : std::optional<QString>(shown));
    }

    void definitionOpensTheFirstPlace()
    {
        ScriptedServices scripted;
        Requests requests;
        const QString b = requests.fixture.path(QStringLiteral("b.py"));
        // Installed after Requests is built, because the answer needs the fixture's real path of
        // b.py, which the model must then open.
        scripted.install(true, QStringLiteral("fail"),
                         QString::fromUtf8(QJsonDocument(QJsonObject{
                                               {"ok", true},
                                               {"definitions", QJsonArray{QJsonObject{{"filePath", b}, {"line", 0}, {"column", 9}},
                                                                          QJsonObject{{"filePath", requests.fixture.path(QStringLiteral("a.py"))},
                                                                                      {"line", 4},
                                                                                      {"column", 1}}}}})
                                               .toJson(QJsonDocument::Compact)));
        // Two places come back, b.py and then a.py; a.py is already selected, so a selection of
        // b.py shows that the first one was taken.
        requests.perform(requests.request(QStringLiteral("definition")));
        QCOMPARE(requests.model->selectedFileURL(), std::optional<QUrl>(QUrl::fromLocalFile(b)));
        // Line 0 becomes line 1; the column is not used.
        const std::pair<qint64, qint64> expected(1, 1);
        // This coordinator has no page to scroll, so the position stays pending where the test can
        // read it.
        QCOMPARE(requests.coordinator->pendingRevealPosition(), std::optional(expected));
        // Going to a definition succeeds silently; text appears only when there is none or the
        // request fails.
        QVERIFY(!hoverShown(requests.scripts));
    }

    void capturedFromThePage_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QString>("feature");
        QTest::addColumn<bool>("isCompletion");
        QTest::addColumn<qint64>("line");
        QTest::addColumn<QString>("content");
        // Holds a letter outside ASCII and a CRLF, so the content must be decoded as UTF-8 and its
        // line ending kept.
        const QString text = QStringLiteral("caf\u00e9 = 1\r\n");
        const QString encoded = QString::fromLatin1(text.toUtf8().toBase64());
        QTest::newRow("plain") << QJsonObject{{"feature", "hover"}, {"line", 3}, {"column", 2}, {"content", encoded}}
                               << "hover" << false << qint64(3) << text;
        // A fractional number is cut, 3.7 to 3, and the plural feature name sets isCompletion.
        QTest::newRow("completions") << QJsonObject{{"feature", "completions"}, {"line", 3.7}, {"content", encoded}}
                                     << "completions" << true << qint64(3) << text;
        QTest::newRow("feature not text") << QJsonObject{{"feature", 4}, {"line", "3"}} << "" << false << qint64(0) << "";
        // 1e300 does not fit a 64-bit integer, and converting it directly would be undefined, so 0
        // is expected.
        QTest::newRow("huge line") << QJsonObject{{"feature", "hover"}, {"line", 1e300}, {"content", encoded}} << "hover" << false
                                   << qint64(0) << text;
        // QByteArray's default decoding skips characters outside the alphabet and would accept
        // this. The empty content expected here calls for strict decoding.
        QTest::newRow("base64 with line breaks")
            << QJsonObject{{"feature", "hover"}, {"content", encoded.left(4) + u'\n' + encoded.mid(4)}} << "hover" << false
            << qint64(0) << "";
        QTest::newRow("not base64") << QJsonObject{{"feature", "hover"}, {"content", "@@@="}} << "hover" << false << qint64(0) << "";
        // The bytes FF FE are valid base64 but not valid UTF-8. The content must be empty, not
        // filled with replacement characters.
        QTest::newRow("not UTF-8") << QJsonObject{{"feature", "hover"}, {"content", QString::fromLatin1(QByteArray("\xff\xfe").toBase64())}}
                                   << "hover" << false << qint64(0) << "";
    }
    void capturedFromThePage()
    {
        QFETCH(QJsonObject, message);
        QFETCH(QString, feature);
        QFETCH(bool, isCompletion);
        QFETCH(qint64, line);
        QFETCH(QString, content);
        Requests requests;
        const auto captured = capture(message, *requests.model);
        QVERIFY(captured);
        QCOMPARE(captured->feature, feature);
        QCOMPARE(captured->isCompletion, isCompletion);
        QCOMPARE(captured->line, line);
        QCOMPARE(captured->content, content);
        // The message names neither a file nor a project; both are taken from the model at the
        // moment of capture.
        QCOMPARE(captured->fileURL, requests.fixture.url(QStringLiteral("a.py")));
        QCOMPARE(captured->projectURL, requests.fixture.projectURL());
    }

    void noSelectedFileNoAnswer()
    {
        ScriptedServices scripted;
        // The services are scripted although none should be asked: a call would then be recorded
        // and fail the check below.
        scripted.install(true, QStringLiteral("fail"), QStringLiteral("fail"));
        WorkspaceFixture fixture;
        // Nothing is opened in this model, so there is no selected file to attach a request to.
        auto model = fixture.makeModel();
        CorvelACEWebViewCoordinator coordinator(*model);
        QStringList scripts;
        coordinator.scriptObserver = [&](const QString& script) { scripts.append(script); };
        const QJsonObject message{{"project_language_request", QJsonObject{{"feature", "completion"}, {"requestID", "r9"}}}};
        // Goes in through the coordinator's message entry, as the page's messages do, and not
        // through perform().
        coordinator.receive(QStringLiteral("msg"), message);
        QVERIFY(!capture(message.value(QStringLiteral("project_language_request")).toObject(), *model));
        QCOMPARE(scripted.calls, QStringList());
        // The message carries the id r9, yet not even an empty completion list is sent, unlike a
        // failed request that was captured.
        QCOMPARE(scripts, QStringList());
    }

    // Through the page's own message, without the toolchain: the real helper
    // answers, from the toolchain laid out beside it, for the project's interpreter.
    void realHelperWithoutToolchain_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QString>("hover");
        QTest::addColumn<QString>("completion");
        QTest::newRow("hover") << "hover" << "(variable) total: Literal[1]" << "";
        QTest::newRow("rename") << "rename" << "Renamed to count\n2 edits across 1 files" << "";
        QTest::newRow("completions") << "completions" << "" << "total";
    }
    void realHelperWithoutToolchain()
    {
        QFETCH(QString, feature);
        QFETCH(QString, hover);
        QFETCH(QString, completion);
        QTemporaryDir noResources;
        // An empty resource directory leaves nothing for the bundled toolchain to be found in.
        CorvelBundle::setResourceDirectory(noResources.path());
        // The toolchain's state is kept between uses, so changing the directory has no effect
        // until it is reloaded.
        CorvelBundledToolchain::reloadForTesting();
        // Runs when the test function is left, by a failed check too. The directory is put back
        // first, because the reload after it looks there.
        const auto restore = qScopeGuard([] {
            CorvelBundle::setResourceDirectory(QString());
            CorvelBundledToolchain::reloadForTesting();
        });
        // If the toolchain were still found, it would answer first and the test would say nothing
        // about the helper.
        QVERIFY(!CorvelBundledLanguageServerClient::isAvailable());

        HelperProgram helper(QStringLiteral("language"));
        // The helper listens where the shared client looks by default, since the client is not
        // told about this test's helper.
        helper.useDefaultSocket(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        QVERIFY(helper.start());
        // The process's client may still hold its connection to the helper
        // of the row before, ended at that row's end: the window is made once
        // the client reaches this one.
        const QString failure = CorvelHelperProgramProcess::waitForSharedClient([&helper] { return helper.isRunning(); });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(CorvelExternalHelperClient::shared().isHelperAvailable());
        Requests requests;
        // The model learns of the helper on its own and later than the client does; a request sent
        // before that would not offer the helper as a service.
        QTRY_VERIFY_WITH_TIMEOUT(requests.model->helper().helperAvailable, 30000);

        // `print(total)`: the caret in "total" of the second line.
        const QString content = QString::fromLatin1(QByteArray("total = 1\nprint(total)\n").toBase64());
        // Line and column count from zero here: "print(" fills columns 0 to 5 and "total" columns
        // 6 to 10, so 8 lies inside the name. The same message serves each row, with the new name
        // and the request id included.
        requests.coordinator->receive(QStringLiteral("msg"),
                                      QJsonObject{{"project_language_request",
                                                   QJsonObject{{"feature", feature}, {"line", 1}, {"column", 8}, {"content", content},
                                                               {"newName", "count"}, {"requestID", "c1"}}}});
        // The hover column also holds the rename's summary, since both are shown through the same
        // page call.
        if (!hover.isEmpty()) {
            // Compares the beginning only, because the language server may add more documentation
            // after the type line.
            QTRY_VERIFY2_WITH_TIMEOUT(hoverShown(requests.scripts).value_or(QString()).startsWith(hover),
                                      qPrintable(hoverShown(requests.scripts).value_or(QString())), 40000);
        } else {
            // The message is answered in the background, with a real process in between, so the
            // test polls the recorded scripts.
            QTRY_VERIFY_WITH_TIMEOUT(completionsDelivered(requests.scripts), 40000);
            const QJsonObject delivered = *completionsDelivered(requests.scripts);
            QCOMPARE(delivered.value(QStringLiteral("requestID")).toString(), QStringLiteral("c1"));
            QStringList labels;
            for (const QJsonValue& item : delivered.value(QStringLiteral("completions")).toArray()) {
                labels << item.toObject().value(QStringLiteral("label")).toString();
            }
            // The server may offer many other names, so only the expected label has to be among
            // them.
            QVERIFY2(labels.contains(completion), qPrintable(labels.join(u' ')));
        }
        if (feature == QLatin1String("rename")) {
            // The real helper writes the rename to disk itself; the other features must leave the
            // file as it was.
            QCOMPARE(requests.fixture.read(QStringLiteral("a.py")), QByteArray("count = 1\nprint(count)\n"));
        } else {
            QCOMPARE(requests.fixture.read(QStringLiteral("a.py")), QByteArray("total = 1\nprint(total)\n"));
        }
        // The helper must survive the request, so an answer followed by a crash does not pass.
        QVERIFY(helper.isRunning());
    }

    // The rename's edits are on disk: the open file reloads only while its
    // buffer still holds the request's text; typing since keeps it dirty.
    void renameReloadsAnUnchangedBuffer_data()
    {
        QTest::addColumn<bool>("typedSince");
        QTest::newRow("unchanged") << false;
        QTest::newRow("typed since") << true;
    }
    void renameReloadsAnUnchangedBuffer()
    {
        QFETCH(bool, typedSince);
        ScriptedServices scripted;
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "total = 1\nprint(total)\n");
        PageWindow shown(fixture);
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        // The page must hold the old text before the file changes on disk, otherwise there would
        // be nothing to reload.
        QVERIFY(shown.open(a));
        CorvelACEWebViewCoordinator* coordinator = shown.coordinator();
        Request request;
        request.feature = QStringLiteral("rename");
        request.projectURL = fixture.projectURL();
        request.fileURL = a;
        // The text as it was when the rename was asked for, which is what the page's buffer is
        // compared with afterwards.
        request.content = QStringLiteral("total = 1\nprint(total)\n");
        request.newName = QStringLiteral("count");
        if (typedSince) {
            // Typing happens in the page itself. Waiting for the model to turn dirty makes sure
            // that the edit has been reported before the rename starts.
            pageValue(shown.editor->webView(), QStringLiteral("ace.edit('editor').navigateFileEnd(); ace.edit('editor').insert('#')"));
            QTRY_VERIFY_WITH_TIMEOUT(shown.model->isDirty(), kPageTimeout);
        }
        // The service wrote its edits itself.
        fixture.write(QStringLiteral("a.py"), "count = 1\nprint(count)\n");
        // The fake only reports the change, naming the file and 2 edits; the new text is already
        // on disk and has to be read from there.
        scripted.install(true, QStringLiteral("fail"),
                         QString::fromUtf8(QJsonDocument(QJsonObject{
                                               {"ok", true},
                                               {"changedFiles", QJsonArray{QJsonObject{{"filePath", fixture.path(QStringLiteral("a.py"))},
                                                                                       {"editCount", 2}}}}})
                                               .toJson(QJsonDocument::Compact)));
        // Made after the first open, so every signal it holds is a reload.
        QSignalSpy started(coordinator, &CorvelACEWebViewCoordinator::sessionStarted);
        // Remembered so that the reload can be shown to raise it.
        const int generation = coordinator->contentChangeGeneration();
        QCoro::waitFor(CorvelACELanguageFeatures::perform(coordinator, request));
        if (!typedSince) {
            // A new session for the same file is the sign of the reload; the text, the generation
            // and the dirty mark are checked after it.
            QVERIFY(started.wait(CorvelTest::scaled(kPageTimeout)));
            QTRY_COMPARE_WITH_TIMEOUT(shown.pageText(), QStringLiteral("count = 1\nprint(count)\n"), kPageTimeout);
            QVERIFY(coordinator->contentChangeGeneration() > generation);
            // The text now equals the file on disk, so the reload must not look like an edit by
            // the user.
            QTRY_VERIFY(!shown.model->isDirty());
        } else {
            // The page answers in order: once this round trip is back, the
            // buffer check has been made.
            pageValue(shown.editor->webView(), QStringLiteral("1"));
            // The file stays open and no session was started, so the typed "#" survives even
            // though the disk now holds the renamed text.
            QCOMPARE(coordinator->loadedURL(), std::optional<QUrl>(a));
            QCOMPARE(started.size(), 0);
            QCOMPARE(shown.pageText(), QStringLiteral("total = 1\nprint(total)\n#"));
            QVERIFY(shown.model->isDirty());
        }
    }

    void caretRectangle_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QRect>("expected");  // a null rectangle: the 1 x 1 fallback at the centre
        // The page reports a position and a height; the width is set to 1, as for a thin caret.
        QTest::newRow("inside") << "({x: 40, y: 60, height: 16})" << QRect(40, 60, 1, 16);
        // Fractions are cut off: 40.6 becomes 40 and 60.2 becomes 60.
        QTest::newRow("fractions") << "({x: 40.6, y: 60.2, height: 16})" << QRect(40, 60, 1, 16);
        // The window is 900 by 600, so a caret at x 5000, or at y 9000 in the next row, lies
        // outside the view and cannot anchor a popup.
        QTest::newRow("outside") << "({x: 5000, y: 60, height: 16})" << QRect();
        QTest::newRow("below") << "({x: 40, y: 9000, height: 16})" << QRect();
        QTest::newRow("height missing") << "({x: 40, y: 60})" << QRect();
        // A number written as text is not converted, so the whole answer is refused and not just
        // x.
        QTest::newRow("text") << "({x: '40', y: 60, height: 16})" << QRect();
        QTest::newRow("not a number") << "({x: NaN, y: 60, height: 16})" << QRect();
        // The height is finite but far beyond an int, so it has to be refused before any
        // conversion.
        QTest::newRow("huge") << "({x: 40, y: 60, height: 1e300})" << QRect();
        QTest::newRow("null") << "null" << QRect();
        // A script error must end in the fallback as well, not in a failed request.
        QTest::newRow("throws") << "(function(){ throw new Error('no caret') })()" << QRect();
    }
    void caretRectangle()
    {
        QFETCH(QString, answer);
        QFETCH(QRect, expected);
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "total = 1\n");
        PageWindow shown(fixture);
        QVERIFY(shown.open(fixture.url(QStringLiteral("a.py"))));
        // Replaces the page's own measuring function, so each row decides what the page reports.
        // The final 1 gives the script a plain value to return in place of the function.
        pageValue(shown.editor->webView(), QStringLiteral("main.cursor_client_rect = function() { return %1; }; 1").arg(answer));
        const QRect rect = QCoro::waitFor(shown.coordinator()->cursorAnchorRect());
        const QRect bounds = shown.editor->webView()->rect();
        // A default QRect stands for the fallback. It is built from the view's centre at run time,
        // since the view's real size depends on the window system.
        QCOMPARE(rect, expected.isNull() ? QRect(bounds.center(), QSize(1, 1)) : expected);
    }

    void referencesPopover()
    {
        ScriptedServices scripted;
        WorkspaceFixture fixture;
        fixture.write(QStringLiteral("a.py"), "total = 1\nprint(total)\n");
        fixture.write(QStringLiteral("b.py"), "import a\nprint(a.total)\n");
        PageWindow shown(fixture);
        const QUrl a = fixture.url(QStringLiteral("a.py"));
        QVERIFY(shown.open(a));
        CorvelACEWebViewCoordinator* coordinator = shown.coordinator();
        QWebEngineView* view = shown.editor->webView();
        // Puts the caret on the second line and forces a full redraw, so the page measures the new
        // position and not the one before the move.
        pageValue(view, QStringLiteral("ace.edit('editor').gotoLine(2, 6); ace.edit('editor').renderer.updateFull(true); 1"));
        // The line numbers count from 1: the name in b.py stands on its second line, column 9 of
        // "print(a.total)".
        const QJsonArray places{
            QJsonObject{{"filePath", fixture.path(QStringLiteral("a.py"))}, {"relativePath", "a.py"}, {"line", 1}, {"column", 1}},
            QJsonObject{{"filePath", fixture.path(QStringLiteral("b.py"))}, {"relativePath", "b.py"}, {"line", 2}, {"column", 9}}};
        scripted.install(true, QStringLiteral("fail"),
                         QString::fromUtf8(QJsonDocument(QJsonObject{{"ok", true}, {"references", places}}).toJson(QJsonDocument::Compact)));
        Request request;
        request.feature = QStringLiteral("references");
        request.projectURL = fixture.projectURL();
        request.fileURL = a;
        QCoro::waitFor(CorvelACELanguageFeatures::perform(coordinator, request));
        // A QPointer turns null when the popup is deleted, which is how the later checks see it
        // closed.
        QPointer<QWidget> first = coordinator->referencesPopover();
        QVERIFY(first);
        QTRY_VERIFY(first->isVisible());
        // The page measures the caret of line 2 (not the fallback centre) ...
        const QRect caret = QCoro::waitFor(coordinator->cursorAnchorRect());
        // The fallback is 1 pixel high and centred. A taller rectangle in the top left quarter can
        // only come from the page's measurement.
        QVERIFY(caret.height() > 1);
        QVERIFY(caret.top() > 0);
        QVERIFY(caret.bottom() < view->height() / 4);
        QVERIFY(caret.left() < view->width() / 4);
        auto* list = first->findChild<CorvelNativeReferencesPopover*>();
        QVERIFY(list);
        // One row for each reference, in the order of the answer, which the click on the second
        // row below relies on.
        QCOMPARE(list->rows().size(), 2);

        // ... and the next list hangs below the caret it reports, closing the first.
        pageValue(view, QStringLiteral("main.cursor_client_rect = function() { return {x: 120, y: 40, height: 18}; }; 1"));
        // The same request again, now with a known caret, so the position of the popup can be
        // worked out exactly.
        QCoro::waitFor(CorvelACELanguageFeatures::perform(coordinator, request));
        QPointer<QWidget> second = coordinator->referencesPopover();
        QVERIFY(second && second != first);
        // Closing the first list deletes it on a later turn of the event loop, so the pointer is
        // polled.
        QTRY_VERIFY(!first);
        QTRY_VERIFY(second->isVisible());
        // (The window system may put a frame around the popup window.)
        const QMargins frame = second->windowHandle()->frameMargins();
        // The caret starts at y 40 and is 18 high, so the list starts at 58, its left edge at the
        // caret's 120. The window's geometry leaves out its frame, hence the subtraction.
        QCOMPARE(second->geometry().topLeft() - QPoint(frame.left(), frame.top()), view->mapToGlobal(QPoint(120, 58)));

        // Choosing a place closes the list and opens the file at its line.
        QSignalSpy started(coordinator, &CorvelACEWebViewCoordinator::sessionStarted);
        // The second row is b.py while a.py is open, so the click has to change the file as well
        // as the line.
        second->findChild<CorvelNativeReferencesPopover*>()->rows().at(1)->click();
        QTRY_VERIFY(!second);
        QCOMPARE(shown.model->selectedFileURL(), std::optional<QUrl>(fixture.url(QStringLiteral("b.py"))));
        QVERIFY(started.wait(CorvelTest::scaled(kPageTimeout)));
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(view, QStringLiteral("ace.edit('editor').getCursorPosition().row")).toInt(), 1,
                                  kPageTimeout);
    }
};

CORVEL_TEST_CLASS(TestLanguageFeatures)
#include "tst_language_features.moc"
