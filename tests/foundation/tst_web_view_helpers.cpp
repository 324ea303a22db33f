// Running scripts in a web view, loading local pages, and the page's read access.
#include "CorvelLogCapture.h"
#include "CorvelTest.h"

#include "CorvelWebViewHelpers.h"
#include "KoLogger.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

using JsResult = tl::expected<std::optional<QVariant>, CorvelError>;


// Gives false when opening fails or fewer bytes are accepted. It creates no folders, so those must
// be made beforehand.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// For failure messages: the error's text, or nothing when there is no error.
QByteArray errorText(const JsResult& result)
{
    return result.has_value() ? QByteArray() : result.error().description().toUtf8();
}

// Runs the event loop until the script has answered, which lets the tests read as plain sequential
// code. The result has three cases: an error, success with nothing, and success with a value.
// Tests must check the outer result before looking into the inner one.
JsResult runJs(QWebEngineView* view, const QString& source)
{
    return QCoro::waitFor(wk_run_editor_js(view, source));
}

}  // namespace

// Most script tests share m_view, which initTestCase loads once, so globals set by one test are
// still there for the next. Tests that delete their view or load something else make one of their
// own and leave the shared page alone.
class TestWebViewHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void scriptValues_data();
    void scriptValues();
    void undefinedGivesNothing_data();
    void undefinedGivesNothing();
    void throwingScriptIsAnError_data();
    void throwingScriptIsAnError();
    void longScriptIsLoggedShortened();
    void pageCalls_data();
    void pageCalls();
    void severalEvaluationsAtOnce();
    void goneViewGivesNothing();
    void viewDeletedWhileRunning();

    void loadWithoutUrlReturnsFalse();
    void pageReadsOnlyItsOwnFolder();
    void readAccess_data();
    void readAccess();

private:
    bool loadPage(QWebEngineView* view, const QString& path);

    QTemporaryDir m_dir;
    std::unique_ptr<QWebEngineView> m_view;
};

// Returns true only when the load was accepted and then finished successfully; a refusal, a
// timeout and a failed load all give false.
bool TestWebViewHelpers::loadPage(QWebEngineView* view, const QString& path)
{
    // The spy is created before the load starts, so that a signal sent early is not missed.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    if (!wk_load_file_url(view, QUrl::fromLocalFile(path))) {
        return false;
    }
    // wait() looks for a further signal. If one has already arrived, waiting would last until the
    // timeout, hence the check before it.
    if (loaded.isEmpty() && !loaded.wait(CorvelTest::scaled(30000))) {
        return false;
    }
    // The signal's one argument tells whether the load succeeded; the latest signal decides if
    // there were several.
    return loaded.last().first().toBool();
}

void TestWebViewHelpers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The page supplies what later tests read: the paragraph's text and window.answer, which also
    // serves as proof that the page is still alive after a script failed.
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("index.html")),
                      "<!doctype html><html><body><p id=\"p\">hello</p>"
                      "<script>window.answer = 42;</script></body></html>"));
    m_view = std::make_unique<QWebEngineView>();
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(loadPage(m_view.get(), m_dir.filePath(QStringLiteral("index.html"))));
}

void TestWebViewHelpers::cleanupTestCase()
{
    // Destroys the view at the end of the test run while the application is still there, instead
    // of leaving it to the test object's own destruction.
    m_view.reset();
}

// An invalid QVariant in the second column means that the script must fail. A JavaScript null is
// different: it is a value and comes back as a variant holding nullptr.
void TestWebViewHelpers::scriptValues_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("sum") << "1+1" << QVariant(2);
    QTest::newRow("page state") << "window.answer" << QVariant(42);
    QTest::newRow("fraction") << "0.5" << QVariant(0.5);
    QTest::newRow("text") << "document.getElementById('p').textContent" << QVariant(QStringLiteral("hello"));
    // The doubled backslashes leave the escapes for JavaScript to resolve. The last character lies
    // beyond 16 bits, so both halves of its surrogate pair must survive the way back.
    QTest::newRow("non-ASCII text") << "'gr\\u00fc\\u00dfe \\u{1F40D}'"
                                    << QVariant(QString::fromUtf8("grüße \xF0\x9F\x90\x8D"));
    QTest::newRow("boolean") << "1 < 2" << QVariant(true);
    QTest::newRow("list") << "[1, 'a', true]" << QVariant(QVariantList{1, QStringLiteral("a"), true});
    QTest::newRow("dictionary") << "({a: 1, b: {c: 'd'}})"
                                << QVariant(QVariantMap{{QStringLiteral("a"), 1},
                                                        {QStringLiteral("b"), QVariantMap{{QStringLiteral("c"), QStringLiteral("d")}}}});
    // The result is that of the last expression, as with eval, so a script needs no return: t is 3
    // and t * 2 gives 6.
    QTest::newRow("statements, last value wins") << "var t = 3; t * 2" << QVariant(6);
    // Holds double, single and back quotes, a backslash and a closing tag together, so a script
    // text that is quoted carelessly on its way to the page would break here.
    QTest::newRow("quotes and a closing script tag")
        << "\"</script>\\\"'\" + `x`" << QVariant(QStringLiteral("</script>\"'x"));
    // Would fail if the source went through QString::arg along with other arguments, which
    // replaces such markers.
    QTest::newRow("placeholders are not expanded") << "'%1 %2'" << QVariant(QStringLiteral("%1 %2"));
    QTest::newRow("null") << "null" << QVariant::fromValue(nullptr);
    // JavaScript counts months from 0, so the 1 is February; QDate counts from 1 and has 2 there.
    // The milliseconds must survive too.
    QTest::newRow("date") << "new Date(Date.UTC(2024, 1, 29, 12, 30, 5, 250))"
                          << QVariant(QDateTime(QDate(2024, 2, 29), QTime(12, 30, 5, 250), Qt::UTC));
    // JSON has no form for NaN or the infinities, and JSON.stringify turns them into null, so
    // these rows need a way back that keeps them.
    QTest::newRow("NaN") << "0/0" << QVariant(qQNaN());
    QTest::newRow("minus infinity") << "-1/0" << QVariant(-qInf());
    QTest::newRow("no wrapper escape") << "}})(); 5" << QVariant();  // a syntax error, not code outside the wrapper
}

void TestWebViewHelpers::scriptValues()
{
    QFETCH(QString, source);
    QFETCH(QVariant, expected);

    CorvelLogCapture log;
    const JsResult result = runJs(m_view.get(), source);
    if (!expected.isValid()) {
        QVERIFY(!result.has_value());
        return;
    }
    QVERIFY2(result.has_value(), errorText(result).constData());
    QVERIFY(result->has_value());
    const QVariant value = **result;
    if (expected.typeId() == QMetaType::Nullptr) {
        // Two null variants have no content to compare, so the type is the whole check.
        QCOMPARE(value.typeId(), int(QMetaType::Nullptr));
    } else if (expected.typeId() == QMetaType::QDateTime) {
        QCOMPARE(value.typeId(), int(QMetaType::QDateTime));
        QCOMPARE(value.toDateTime(), expected.toDateTime());
    } else if (expected.typeId() == QMetaType::Int || expected.typeId() == QMetaType::Double) {
        // A whole number may come back as an int or a double, so the values are compared and not
        // the types. QCOMPARE takes two NaN doubles as equal, which the NaN row needs.
        QCOMPARE(value.toDouble(), expected.toDouble());
    } else if (expected.typeId() == QMetaType::QVariantList || expected.typeId() == QMetaType::QVariantMap) {
        // Numbers may come back as doubles; compare through JSON.
        QCOMPARE(QJsonValue::fromVariant(value), QJsonValue::fromVariant(expected));
    } else {
        QCOMPARE(value, expected);
    }
    QVERIFY(log.messages(kolog_level::error).isEmpty());
}

// Two kinds of script end here: those without a result, and those whose result has no counterpart
// on this side, such as a function or a symbol. Both count as success with nothing.
void TestWebViewHelpers::undefinedGivesNothing_data()
{
    QTest::addColumn<QString>("source");

    QTest::newRow("undefined") << "undefined";
    QTest::newRow("void") << "void 0";
    QTest::newRow("declaration") << "var unusedName = 1;";
    QTest::newRow("empty") << "";
    QTest::newRow("a function") << "(function named() {})";
    QTest::newRow("a symbol") << "Symbol('s')";
    // 10 to the power of 30 is far beyond 64 bits, so no integer type of QVariant could hold it.
    QTest::newRow("a big integer") << "10n ** 30n";
    QTest::newRow("an invalid date") << "new Date(NaN)";
    // The function does run and sets its global; it is only the result that is missing.
    QTest::newRow("function call without result") << "(function(){ window.sideEffect = 7; })()";
}

void TestWebViewHelpers::undefinedGivesNothing()
{
    QFETCH(QString, source);

    CorvelLogCapture log;
    const JsResult result = runJs(m_view.get(), source);
    QVERIFY2(result.has_value(), errorText(result).constData());
    QCOMPARE(result->has_value(), false);
    QVERIFY(log.messages(kolog_level::error).isEmpty());
    // A missing result is ordinary and leaves no trace in the log, unlike a missing view, which
    // goneViewGivesNothing expects to be warned about.
    QVERIFY(log.messages(kolog_level::warning).isEmpty());
}

// JavaScript can throw any value, so the last two rows throw a string and null, which have no
// message property to read.
void TestWebViewHelpers::throwingScriptIsAnError_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("detail");  // part of the error's description

    QTest::newRow("Error") << "throw new Error('boom')" << "boom";
    QTest::newRow("TypeError") << "null.x" << "TypeError";
    QTest::newRow("ReferenceError") << "notDefinedAnywhere + 1" << "notDefinedAnywhere";
    // This source never starts running, as the parser rejects it, yet it must reach the caller in
    // the same way as a thrown error.
    QTest::newRow("syntax error") << "1 +" << "SyntaxError";
    QTest::newRow("thrown string") << "throw 'plain text'" << "plain text";
    QTest::newRow("thrown null") << "throw null" << "null";
}

void TestWebViewHelpers::throwingScriptIsAnError()
{
    QFETCH(QString, source);
    QFETCH(QString, detail);

    CorvelLogCapture log;
    const JsResult result = runJs(m_view.get(), source);
    QVERIFY(!result.has_value());
    QVERIFY2(result.error().description().contains(detail), errorText(result).constData());

    const QStringList errors = log.messages(kolog_level::error);
    QCOMPARE(errors.size(), 1);
    // Exactly one line is logged for a failure: the prefix, the source and the description, with
    // single spaces between. Sources as short as these appear whole.
    QCOMPARE(errors.first(), QStringLiteral("run_editor_js ") + source + u' ' + result.error().description());

    // The page is still usable afterwards.
    const JsResult after = runJs(m_view.get(), QStringLiteral("window.answer"));
    QVERIFY(after.has_value() && after->has_value());
    QCOMPARE((*after)->toInt(), 42);
}

void TestWebViewHelpers::longScriptIsLoggedShortened()
{
    // Scripts carry file contents; the log keeps only their start.
    const QString secret = QStringLiteral("TOP-SECRET-FILE-CONTENTS");
    const QString source = QStringLiteral("/*") + QString(200, u'x') + secret + QStringLiteral("*/ throw new Error('late')");

    CorvelLogCapture log;
    const JsResult result = runJs(m_view.get(), source);
    QVERIFY(!result.has_value());
    const QStringList errors = log.messages(kolog_level::error);
    QCOMPARE(errors.size(), 1);
    const QString line = errors.first();
    QVERIFY(line.startsWith(QStringLiteral("run_editor_js ") + source.left(100)));
    QVERIFY(!line.contains(secret));
    // Sets the upper limit: with the line above, the logged part is at least 100 characters long
    // and contains fewer than 130 times x in a row.
    QVERIFY(!line.contains(QString(130, u'x')));
    // Shortening applies to the source alone; the error's description after it must still be
    // readable.
    QVERIFY(line.contains(QStringLiteral("late")));
}

void TestWebViewHelpers::pageCalls_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QVariant>("expected");  // nothing: the call throws
    QTest::newRow("value") << "pageJoin('aGk=','IQ==')" << QVariant(QStringLiteral("hi!"));
    QTest::newRow("null") << "pageNothing()" << QVariant::fromValue(nullptr);
    // atob throws on text that is not base64, so the exception starts inside the page's function
    // and not in the call itself.
    QTest::newRow("throws") << "pageJoin('%%%','IQ==')" << QVariant();
    QTest::newRow("missing function") << "pageMissing('aGk=')" << QVariant();
}

void TestWebViewHelpers::pageCalls()
{
    // A page function called as it is: its value and its exceptions come
    // back as a script's would.
    QFETCH(QString, call);
    QFETCH(QVariant, expected);
    // Defines the functions anew for each row, so that a row can also be run alone. The log
    // capture starts afterwards and sees just the call under test.
    QVERIFY(runJs(m_view.get(), QStringLiteral("window.pageJoin = function (a, b) { return atob(a) + atob(b); };"
                                               "window.pageNothing = function () { return null; }; 1"))
                .has_value());

    CorvelLogCapture log;
    const JsResult result = QCoro::waitFor(wk_run_editor_call(m_view.get(), call));
    if (!expected.isValid()) {
        QVERIFY(!result.has_value());
        // A failed call is logged in the same form as a failed script, with the same prefix and
        // the call in place of the source.
        QCOMPARE(log.messages(kolog_level::error),
                 QStringList{QStringLiteral("run_editor_js ") + call + u' ' + result.error().description()});
        return;
    }
    QVERIFY2(result.has_value(), errorText(result).constData());
    QVERIFY(result->has_value());
    // Stricter than scriptValues: the type must match as well as the value.
    QCOMPARE((*result)->typeId(), expected.typeId());
    if (expected.typeId() != QMetaType::Nullptr) {
        QCOMPARE(**result, expected);
    }
    QVERIFY(log.messages(kolog_level::error).isEmpty());
}

void TestWebViewHelpers::severalEvaluationsAtOnce()
{
    // Each caller is resumed by its own evaluation, with its own value.
    auto slow = wk_run_editor_js(m_view.get(), QStringLiteral("var s = Date.now(); while (Date.now() - s < 200) {} 'slow'"));
    // Started while the first script still has its 200 ms loop to get through, so several
    // evaluations are pending together.
    auto fast = wk_run_editor_js(m_view.get(), QStringLiteral("'fast'"));
    auto failing = wk_run_editor_js(m_view.get(), QStringLiteral("throw new Error('third')"));
    auto number = wk_run_editor_js(m_view.get(), QStringLiteral("7 * 6"));

    // The results are collected in another order than the scripts were started. A mix-up between
    // callers would show as a wrong value, or as the error turning up in the wrong place.
    const JsResult numberResult = QCoro::waitFor(number);
    const JsResult failingResult = QCoro::waitFor(failing);
    const JsResult slowResult = QCoro::waitFor(slow);
    const JsResult fastResult = QCoro::waitFor(fast);

    QCOMPARE(slowResult.value().value(), QVariant(QStringLiteral("slow")));
    QCOMPARE(fastResult.value().value(), QVariant(QStringLiteral("fast")));
    QVERIFY(!failingResult.has_value());
    QVERIFY(failingResult.error().description().contains(QStringLiteral("third")));
    QCOMPARE(numberResult.value().value().toInt(), 42);
}

void TestWebViewHelpers::goneViewGivesNothing()
{
    auto* view = new QWebEngineView;
    // The QPointer becomes null when the view is deleted, so the call receives a null view and not
    // a dangling pointer.
    QPointer<QWebEngineView> weak(view);
    delete view;

    CorvelLogCapture log;
    const JsResult result = QCoro::waitFor(wk_run_editor_js(weak, QStringLiteral("1+1")));
    // A view that has gone is no error to the caller: the result is a success with nothing, and a
    // single warning is logged.
    QVERIFY(result.has_value());
    QVERIFY(!result->has_value());
    QCOMPARE(log.messages(kolog_level::warning), QStringList{QStringLiteral("wk_run_editor_js_missing_webview")});
    QVERIFY(log.messages(kolog_level::error).isEmpty());
}

void TestWebViewHelpers::viewDeletedWhileRunning()
{
    // A view that goes away mid-evaluation must still resume the caller, with nothing.
    auto* view = new QWebEngineView;
    view->resize(200, 200);
    view->show();
    QVERIFY(loadPage(view, m_dir.filePath(QStringLiteral("index.html"))));

    bool finished = false;
    // The continuation below writes to these two by reference, so they have to live until it has
    // run.
    JsResult result;
    // Uses then() and not waitFor, which would return only once the script had ended and leave no
    // moment for deleting the view in between.
    auto task = wk_run_editor_js(view, QStringLiteral("var s = Date.now(); while (Date.now() - s < 300) {} 1"))
                    .then([&](JsResult value) {
                        result = std::move(value);
                        finished = true;
                    });
    // The event loop has not run since the script was started, so its answer cannot have been
    // delivered yet.
    delete view;
    // Keeps the event loop going until the continuation has run; a caller that is never resumed
    // shows up as a timeout here.
    QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
    QVERIFY(result.has_value());
    QVERIFY(!result->has_value());
}

void TestWebViewHelpers::loadWithoutUrlReturnsFalse()
{
    QWebEngineView view;
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    const QUrl page = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("index.html")));
    QVERIFY(wk_load_file_url(&view, page));

    // No URL: false at once, and the load already under way carries on.
    QVERIFY(!wk_load_file_url(&view, std::nullopt));
    // Either the load has not finished yet or it finished well. A signal carrying false would mean
    // that the refused call had broken it off.
    QVERIFY(loaded.isEmpty() || loaded.last().first().toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    QVERIFY(loaded.last().first().toBool());
    QCOMPARE(view.url(), page);
}

void TestWebViewHelpers::pageReadsOnlyItsOwnFolder()
{
    // site/index.html may load site/local.js and site/lib/deep.js, never ../outside.js.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("site/lib")));
    // This folder's name begins with "site", so a check that compares path prefixes without the
    // separating slash would let the page read it.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("site-other")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("outside.js")), "window.outside = 1;"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("site-other/sibling.js")), "window.sibling = 1;"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("site/local.js")), "window.local = 1;"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("site/lib/deep.js")), "window.deep = 1;"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("site/index.html")),
                      "<!doctype html><html><head>"
                      "<script src=\"local.js\"></script>"
                      "<script src=\"lib/deep.js\"></script>"
                      "<script src=\"../outside.js\"></script>"
                      "<script src=\"../site-other/sibling.js\"></script>"
                      "<script src=\"lib/../../outside.js\"></script>"
                      "</head><body>page</body></html>"));

    QWebEngineView view;
    view.resize(200, 200);
    view.show();
    QVERIFY(loadPage(&view, dir.filePath(QStringLiteral("site/index.html"))));

    // Each script sets one global when it runs, so typeof gives "number" for a script that was
    // loaded and "undefined" for one that was blocked.
    const JsResult seen = runJs(&view, QStringLiteral("[typeof window.local, typeof window.deep, "
                                                      "typeof window.outside, typeof window.sibling]"));
    QVERIFY(seen.has_value() && seen->has_value());
    QCOMPARE((*seen)->toStringList(),
             (QStringList{QStringLiteral("number"), QStringLiteral("number"), QStringLiteral("undefined"),
                          QStringLiteral("undefined")}));

    // Loading a page elsewhere moves the read access with it.
    QVERIFY(loadPage(&view, dir.filePath(QStringLiteral("site-other/sibling.js"))));
    // The interceptor is found as a child object of the view's page, which is how wk_load_file_url
    // leaves it.
    auto* interceptor = view.page()->findChild<CorvelFileReadAccessInterceptor*>();
    QVERIFY(interceptor);
    QCOMPARE(interceptor->readAccessFolder(), dir.filePath(QStringLiteral("site-other")));
    // The folder is replaced and not added to, so the first page's files are now out of reach.
    QVERIFY(!interceptor->allows(QUrl::fromLocalFile(dir.filePath(QStringLiteral("site/local.js")))));
}

// The rows are judged by path and URL alone; none of these files has to exist.
void TestWebViewHelpers::readAccess_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("allowed");

    const auto file = [](const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
    QTest::newRow("the folder itself") << "/a/b" << file("/a/b") << true;
    QTest::newRow("the folder with a slash") << "/a/b" << file("/a/b/") << true;
    QTest::newRow("a file inside") << "/a/b" << file("/a/b/page.js") << true;
    QTest::newRow("deeper inside") << "/a/b" << file("/a/b/c/d/e.css") << true;
    // "/a/bc" begins with "/a/b" as text but is another folder, so the match must end at a slash
    // or at the end of the path.
    QTest::newRow("sibling sharing a prefix") << "/a/b" << file("/a/bc") << false;
    QTest::newRow("file in the sibling") << "/a/b" << file("/a/bc/x.js") << false;
    QTest::newRow("the parent") << "/a/b" << file("/a") << false;
    // The path has to be cleaned before it is compared: /a/b/../c/x.js is really /a/c/x.js,
    // although it begins with the folder's name.
    QTest::newRow("dot-dot out") << "/a/b" << file("/a/b/../c/x.js") << false;
    QTest::newRow("dot-dot into the sibling") << "/a/b" << file("/a/b/../bc/x.js") << false;
    QTest::newRow("dot-dot staying inside") << "/a/b" << file("/a/b/c/../x.js") << true;
    // %2E is an encoded dot, so the decoded path is /a/b/../c, which again leads to /a/c.
    QTest::newRow("encoded dot-dot") << "/a/b" << QUrl(QStringLiteral("file:///a/b/%2E%2E/c")) << false;
    QTest::newRow("elsewhere") << "/a/b" << file("/etc/passwd") << false;
    QTest::newRow("folder given with a trailing slash") << "/a/b/" << file("/a/bc") << false;
    // The folder is cleaned as well as the URL: /a/x/../b is /a/b.
    QTest::newRow("folder given unclean") << "/a/x/../b" << file("/a/b/y.js") << true;
    // The root already ends in a slash; adding another would give "//", which no ordinary path
    // begins with.
    QTest::newRow("root folder") << "/" << file("/anything/at/all") << true;
    // Until a folder has been set, file URLs are refused.
    QTest::newRow("no folder yet") << "" << file("/a/b/page.js") << false;
    // The limit concerns file URLs; other schemes, here https and data, pass.
    QTest::newRow("not a file URL") << "/a/b" << QUrl(QStringLiteral("https://example.com/x.js")) << true;
    QTest::newRow("data URL") << "/a/b" << QUrl(QStringLiteral("data:text/plain,hi")) << true;
}

void TestWebViewHelpers::readAccess()
{
    QFETCH(QString, folder);
    QFETCH(QUrl, url);
    QFETCH(bool, allowed);

    CorvelFileReadAccessInterceptor interceptor;
    // The row without a folder skips the setter, so it tests the interceptor in its initial state
    // and not one that was given an empty path.
    if (!folder.isEmpty()) {
        interceptor.setReadAccessFolder(folder);
    }
    QCOMPARE(interceptor.allows(url), allowed);
}

CORVEL_TEST_CLASS(TestWebViewHelpers)
#include "tst_web_view_helpers.moc"
