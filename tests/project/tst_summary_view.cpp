// The project summary view and the presentations it shows; the launcher's
// file items and folder monitor.
#include "CorvelTest.h"

#include "CorvelHelperStatusPresentation.h"
#include "CorvelJSONReader.h"
#include "CorvelPixelTestSupport.h"
#include "CorvelProjectSummaryOverviewView.h"
#include "CorvelProjectTestSupport.h"
#include "QelFSDataSet.h"
#include "QelFSFolderMonitor.h"
#include "QelFSItem.h"

#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

using Color = CorvelProjectOverviewDetailRow::ValueColor;
using Row = CorvelProjectOverviewDetailRow::Data;

// How close the pixel of `area` nearest to `wanted` comes.
int nearestDistance(const QImage& image, const QRect& area, const QColor& wanted)
{
    const QList<int> distances = channelDistances(image, area, wanted);
    // Two 8-bit channel values differ by at most 255, so 256 for an empty area is larger than any
    // real distance and fails every "at most 40" check.
    return distances.isEmpty() ? 256 : *std::min_element(distances.begin(), distances.end());
}

// A colour as it shows when drawn over `ground` (the secondary colour is
// half transparent).
QColor over(const QColor& color, const QColor& ground)
{
    // Plain alpha blending per channel: black with alpha 0.5 over white gives 0 * 0.5 + 1 * 0.5 =
    // 0.5, a middle grey. With alpha 1 the colour comes back unchanged.
    const qreal a = color.alphaF();
    return QColor::fromRgbF(color.redF() * a + ground.redF() * (1 - a), color.greenF() * a + ground.greenF() * (1 - a),
                            color.blueF() * a + ground.blueF() * (1 - a));
}

// Returns a copy of the first row with that title, so for a title used twice the earlier row wins.
// Writing -> on the result presumes that the row exists; tests for absence check the optional
// itself.
std::optional<Row> rowTitled(const QList<Row>& rows, const QString& title)
{
    for (const Row& row : rows) {
        if (row.title == title) {
            return row;
        }
    }
    return std::nullopt;
}

// Keeps the order, so tests can compare the whole sequence of rows or just its end.
QStringList titles(const QList<Row>& rows)
{
    QStringList out;
    for (const Row& row : rows) {
        out.append(row.title);
    }
    return out;
}

// A snapshot with nearly everything filled in. The paths are mere text and nothing is read from
// disk. structureRows and rendersOffscreen both rely on these values, so a change here has to be
// carried into the texts expected there.
CorvelProjectSnapshot richSnapshot()
{
    CorvelProjectSnapshot snapshot;
    snapshot.projectName = "shop";
    snapshot.projectPath = "/home/ada/Projects/shop";
    snapshot.projectAccessStatus = CorvelProjectAccessStatus::bookmark;
    CorvelProjectStructure s;
    s.pyprojectPath = "/home/ada/Projects/shop/pyproject.toml";
    s.dependencyToolName = "uv";
    s.dependencyToolSource = "uv.lock";
    s.lockfilePath = "/home/ada/Projects/shop/uv.lock";
    s.frameworkNames = {"FastAPI"};
    s.testFrameworkNames = {"pytest"};
    s.declaredDependencies = {"fastapi>=0.110", "sqlalchemy", "pydantic"};
    s.dependencyGroupNames = {"dev"};
    s.dependencyGroupDependencies = {"pytest", "ruff"};
    s.sourcePath = "/home/ada/Projects/shop/src";
    s.packageNames = {"shop"};
    s.pythonFileCount = 2000;
    s.testFileCount = 12;
    // Together with the count of 2000 this makes the number a lower bound, which the rows show as
    // "2000+ Python files" with an orange file scan.
    s.fileScanLimitReached = true;
    s.gitPath = "/home/ada/Projects/shop/.git";
    s.gitBranchName = "main";
    s.entryPointPath = "/home/ada/Projects/shop/src/shop/__main__.py";
    s.ruffConfigPath = "/home/ada/Projects/shop/pyproject.toml";
    snapshot.structure = s;
    // Three declared, two installed and the missing one by name: the rows turn this into "2/3
    // installed" and "Missing: pydantic".
    snapshot.dependencyStatus = CorvelDependencyStatus{3, 2, {"pydantic"}};
    snapshot.helperAvailable = true;
    snapshot.helperStatus = "On";
    // The blank and the line break imitate raw program output; the rows must show a trimmed
    // "1.4.0".
    snapshot.helperVersion = " 1.4.0\n";
    snapshot.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
    snapshot.packageCount = 41;
    snapshot.packagesInspected = true;
    snapshot.packageManagerState.lastInstalledPackageName = "httpx";
    snapshot.packageManagerState.lastUsedHelper = true;
    return snapshot;
}

struct ChangeRecorder final : QelFSItemProtocol {
    QStringList changed;
    Qt::HANDLE thread = nullptr;
    void item_did_change(QelFSItem& item) override
    {
        changed.append(item.id);
        // Kept so that folderMonitor can check on which thread the call arrived. Later calls
        // overwrite it, while the list of ids grows.
        thread = QThread::currentThreadId();
    }
};

}  // namespace

class TestSummaryView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void helperPresentation_data();
    void helperPresentation();
    void packageStatusPresentation();
    void loadingRows();
    void structureRows();
    void folderWithoutManifest();
    void rendersOffscreen();
    void fileItemDecoding_data();
    void fileItemDecoding();
    void sectionsAndExpandedState();
    void launcherRecordForms_data();
    void launcherRecordForms();
    void folderMonitor();
};

void TestSummaryView::helperPresentation_data()
{
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("version");  // null: none
    QTest::addColumn<QString>("overview");
    QTest::addColumn<int>("helpLines");
    QTest::addColumn<QString>("versionText");
    // The version is left over from an earlier state. While the Helper is off it must show neither
    // in the overview nor as version text.
    QTest::newRow("not available, stale version") << false << "2.0" << "Off" << 4 << QString();
    QTest::newRow("available with padded version") << true << " 1.4.0\n" << "On 1.4.0" << 4 << "1.4.0";
    // A version of blanks counts as none: the overview is a bare "On", and the help has one line
    // fewer than with a real version, 3 instead of 4.
    QTest::newRow("available, blank version") << true << "   " << "On" << 3 << QString();
}

void TestSummaryView::helperPresentation()
{
    QFETCH(bool, available);
    QFETCH(QString, version);
    QFETCH(QString, overview);
    QFETCH(int, helpLines);
    QFETCH(QString, versionText);
    CorvelProjectSnapshot snapshot;
    snapshot.helperAvailable = available;
    snapshot.helperStatus = available ? "On" : "Off";
    snapshot.helperVersion = version;
    const CorvelHelperStatusPresentation presentation(snapshot);
    QCOMPARE(presentation.overviewText, overview);
    // The strip repeats the overview with its version, as in "Helper: On 1.4.0", while the sidebar
    // badge checked next carries the bare status, "Helper On".
    QCOMPARE(presentation.statusStripText, "Helper: " + overview);
    QCOMPARE(presentation.sidebarBadgeText, "Helper " + snapshot.helperStatus);
    QCOMPARE(presentation.help.split('\n').size(), helpLines);
    QVERIFY(presentation.help.endsWith("The Helper is optional, user-installed, and a program of its own beside Corvel."));
    // A missing version text is turned into an empty string here, to match the QString() that the
    // table uses for "none".
    QCOMPARE(presentation.versionText.value_or(QString()), versionText);
    QVERIFY(!presentation.isLoading);
}

void TestSummaryView::packageStatusPresentation()
{
    CorvelProjectSnapshot snapshot;
    // Built before packagesInspected is set. The test makes a new presentation for every state it
    // checks: not inspected, inspected with a count, and with a dependency status.
    CorvelPackageStatusPresentation none(snapshot);
    QCOMPARE(none.overviewValue, QStringLiteral("Not inspected"));
    QCOMPARE(none.sidebarValue, QStringLiteral("-"));
    snapshot.packagesInspected = true;
    snapshot.packageCount = 7;
    QCOMPARE(CorvelPackageStatusPresentation(snapshot).statusStripText, QStringLiteral("Packages: 7"));
    // The package count is still 7, but a known dependency status takes precedence over it: the
    // title, the value and the strip all change to 4/4.
    snapshot.dependencyStatus = CorvelDependencyStatus{4, 4, {}};
    const CorvelPackageStatusPresentation deps(snapshot);
    QCOMPARE(deps.overviewTitle, QStringLiteral("Dependency status"));
    QCOMPARE(deps.overviewValue, QStringLiteral("4/4 installed"));
    QCOMPARE(deps.statusStripText, QStringLiteral("Deps: 4/4"));
    QCOMPARE(deps.help, QStringLiteral("No missing declared dependencies."));
}

void TestSummaryView::loadingRows()
{
    // No snapshot stands for a project still loading. The titles are fixed at five rows.
    const QList<Row> rows = CorvelProjectSummaryOverviewView::rows(std::nullopt);
    QCOMPARE(titles(rows), (QStringList{"Root", "Folder access", "Helper", "Packages", "Package manager"}));
    QCOMPARE(rows.first().value, QStringLiteral("No project selected"));
    // Starts at 1 because the Root row has its own text, "No project selected", checked just
    // above.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i).value, QStringLiteral("Loading"));
        QCOMPARE(rows.at(i).valueColor, Color::secondary);
    }
}

void TestSummaryView::structureRows()
{
    const QList<Row> rows = CorvelProjectSummaryOverviewView::rows(richSnapshot());
    QCOMPARE(rowTitled(rows, "Type")->value, QStringLiteral("Python package"));
    // Access through a bookmark is green; folderWithoutManifest expects orange for a merely saved
    // path.
    QCOMPARE(rowTitled(rows, "Folder access")->valueColor, Color::green);
    QCOMPARE(rowTitled(rows, "Git")->value, QStringLiteral("main"));
    QCOMPARE(rowTitled(rows, "File scan")->valueColor, Color::orange);
    QCOMPARE(rowTitled(rows, "Python files")->value, QStringLiteral("2000+ Python files"));
    QCOMPARE(rowTitled(rows, "Installed deps")->value, QStringLiteral("2/3 installed"));
    QCOMPARE(rowTitled(rows, "Installed deps")->valueColor, Color::orange);
    QCOMPARE(rowTitled(rows, "Dependency status")->help, QStringLiteral("Missing: pydantic"));
    QCOMPARE(rowTitled(rows, "Environment packages")->value, QStringLiteral("41"));
    QCOMPARE(rowTitled(rows, "Lockfile")->value, QStringLiteral("uv.lock"));
    // The full path ends in src/shop/__main__.py. The row shows it from the package folder on, so
    // the name __main__.py still tells which package it belongs to.
    QCOMPARE(rowTitled(rows, "Entry point")->value, QStringLiteral("shop/__main__.py"));
    QCOMPARE(rowTitled(rows, "Helper")->value, QStringLiteral("On 1.4.0"));
    QCOMPARE(rowTitled(rows, "Helper version")->value, QStringLiteral("1.4.0"));
    // Green goes with a package manager that has installed something. With an untouched state the
    // same row has the secondary colour, as folderWithoutManifest checks.
    QCOMPARE(rowTitled(rows, "Package manager")->valueColor, Color::green);
    QCOMPARE(rowTitled(rows, "Package backend")->value, QStringLiteral("Project .venv via Helper"));
    // Counts the two packages, pytest and ruff, and not the groups, of which there is one.
    QCOMPARE(rowTitled(rows, "Group deps")->value, QStringLiteral("2 packages"));
    QCOMPARE(titles(rows).last(), QStringLiteral("Package backend"));
}

void TestSummaryView::folderWithoutManifest()
{
    CorvelProjectSnapshot snapshot;
    snapshot.projectName = "notes";
    snapshot.projectAccessStatus = CorvelProjectAccessStatus::savedPath;
    // An empty structure is not the same as none. It means that the folder was scanned and nothing
    // was found, which gives a full list of rows of type "Folder"; the reset further down leads to
    // the short list.
    snapshot.structure = CorvelProjectStructure();
    const QList<Row> rows = CorvelProjectSummaryOverviewView::rows(snapshot);
    QCOMPARE(rowTitled(rows, "Type")->value, QStringLiteral("Folder"));
    QCOMPARE(rowTitled(rows, "Folder access")->valueColor, Color::orange);
    QCOMPARE(rowTitled(rows, "Git")->value, QStringLiteral("No"));
    QCOMPARE(rowTitled(rows, "Install target")->value, QStringLiteral("Not supported"));
    // Rows without data are left out altogether, not shown with an empty value.
    QVERIFY(!rowTitled(rows, "Installed deps") && !rowTitled(rows, "Environment packages") && !rowTitled(rows, "Lockfile"));
    QVERIFY(!rowTitled(rows, "Package backend"));
    QCOMPARE(rowTitled(rows, "Package manager")->valueColor, Color::secondary);
    QCOMPARE(rowTitled(rows, "Packages")->value, QStringLiteral("Not detected"));  // the structure's row

    // Without a structure the rows fall back to the same five titles as while loading, even though
    // a snapshot with a project name is there.
    snapshot.structure.reset();
    QCOMPARE(titles(CorvelProjectSummaryOverviewView::rows(snapshot)),
             (QStringList{"Root", "Folder access", "Helper", "Packages", "Package manager"}));
}

void TestSummaryView::rendersOffscreen()
{
    CorvelProjectSummaryOverviewView view;
    // The height leaves free ground below the rows. The sample for the ground colour is taken two
    // pixels in from the bottom right corner and has to miss every row.
    view.resize(360, 1500);
    view.setSnapshot(richSnapshot());
    view.show();
    QVERIFY(CorvelTest::waitForWindowExposed(&view));
    // One widget per row of data: the view must neither drop nor repeat a row that rows() returns.
    QCOMPARE(view.findChildren<CorvelProjectOverviewDetailRow*>().size(),
             CorvelProjectSummaryOverviewView::rows(richSnapshot()).size());
    const QImage image = view.grab().toImage();
    // Label positions are in logical pixels and the grabbed image is in device pixels. At a ratio
    // of 2, a label at (10, 20) sized 100 by 16 covers (20, 40) with 200 by 32 in the image.
    const qreal ratio = image.devicePixelRatio();
    const QColor ground = image.pixelColor(image.width() - 2, image.height() - 2);
    QCOMPARE(ground, view.palette().color(QPalette::Window));

    // Every row's value is drawn in the row's colour on the window's ground,
    // and its title in the secondary colour.
    const QList<CorvelProjectOverviewDetailRow*> rows = view.findChildren<CorvelProjectOverviewDetailRow*>();
    QVERIFY(!rows.isEmpty());
    bool sawColouredValue = false;
    for (const CorvelProjectOverviewDetailRow* row : rows) {
        const QList<QLabel*> labels = row->findChildren<QLabel*>();
        // The checks below go by position: the first label is the title, the second the value. A
        // further label in the row would upset that, hence the exact count.
        QCOMPARE(labels.size(), 2);
        const auto area = [&](const QLabel* label) {
            const QRect rect(label->mapTo(&view, QPoint(0, 0)), label->size());
            return QRect((rect.topLeft() * ratio), rect.size() * ratio);
        };
        // The image holds the blended result, so a half transparent colour has to be laid over the
        // ground before it is compared.
        const QColor valueColor = over(CorvelProjectOverviewDetailRow::color(row->data().valueColor, row->palette()), ground);
        // Text edges are smoothed, and thin strokes may have no pixel of the pure colour. A
        // distance of up to 40 is accepted for that reason.
        QVERIFY2(nearestDistance(image, area(labels.at(1)), valueColor) <= 40, qPrintable(row->data().title));
        QVERIFY2(nearestDistance(image, area(labels.at(0)), over(row->palette().color(QPalette::PlaceholderText), ground)) <= 40,
                 qPrintable(row->data().title));
        // The far end of a short value is the ground.
        const QRect value = area(labels.at(1));
        // The value label reaches beyond its text, and its last pixels must show the window's
        // ground. A label that painted a background of its own would fail here.
        QCOMPARE(image.pixelColor(value.right() - 1, value.center().y()), ground);
        if (row->data().valueColor == Color::green || row->data().valueColor == Color::orange) {
            // Noted so that the check for a foreign status colour can't be skipped unnoticed: if
            // no row were green or orange, the QVERIFY after the loop would fail. The limit there
            // is above 60, well clear of the 40 allowed for a match.
            sawColouredValue = true;
            // Another status colour appears nowhere in it.
            QVERIFY2(nearestDistance(image, value, CorvelProjectOverviewDetailRow::color(Color::red, row->palette())) > 60,
                     qPrintable(row->data().title));
        }
    }
    QVERIFY(sawColouredValue);
    // The count is taken at once, with no event loop in between. The old rows must therefore be
    // gone from the view when setSnapshot returns; leaving them to deleteLater alone would still
    // show them here.
    view.setSnapshot(std::nullopt);
    QCOMPARE(view.findChildren<CorvelProjectOverviewDetailRow*>().size(), 5);
}

void TestSummaryView::fileItemDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<bool>("hasURL");
    QTest::newRow("without url") << QByteArray(R"({"id": "a", "name": "A", "type": "mt_folder"})") << true << false;
    // A null url is treated like an absent one: the item decodes and has no URL.
    QTest::newRow("null url") << QByteArray(R"({"id": "a", "name": "A", "type": "mt_file", "url": null})") << true << false;
    QTest::newRow("with url") << QByteArray(R"({"id": "a", "name": "A", "type": "mt_folder", "url": "file:///tmp/a%20b/"})") << true
                              << true;
    QTest::newRow("without id") << QByteArray(R"({"name": "A", "type": "mt_folder"})") << false << false;
    // The type is matched by the text stored in JSON, mt_create_file, and not by the name of the
    // enum case, mt_menu_create_file. The next row shows the accepted form.
    QTest::newRow("case name is not the raw value") << QByteArray(R"({"id": "a", "name": "A", "type": "mt_menu_create_file"})")
                                                    << false << false;
    QTest::newRow("raw value") << QByteArray(R"({"id": "a", "name": "A", "type": "mt_create_file"})") << true << false;
}

void TestSummaryView::fileItemDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    QFETCH(bool, hasURL);
    const auto item = QelFSItem::decodeJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(item.has_value(), decodes);
    // Guards the dereferencing below, since a failed decode holds an error and no item.
    if (decodes) {
        QCOMPARE((*item)->url.has_value(), hasURL);
        // A round trip: writing the item and reading it again must give an equal one. The stars
        // compare the items themselves; comparing the pointers would fail, as decoding makes a new
        // object.
        QCOMPARE(*QelFSItem::decodeJson((*item)->toJson()).value(), **item);
        // The description is itself JSON text with the same content as toJson. It is parsed before
        // comparing, so spacing and layout do not matter.
        QCOMPARE(QJsonDocument::fromJson((*item)->description().toUtf8()).object(), (*item)->toJson());
    }
}

void TestSummaryView::sectionsAndExpandedState()
{
    const auto section = QelFSDataSetSection::decodeJson(
        QJsonDocument::fromJson(R"({"expanded": true, "title": "Folders", "section": "ol_folders", "items": []})").object());
    QVERIFY(section);
    QCOMPARE((*section)->id(), QStringLiteral("ol_folders"));
    // The key expanded is missing here and there is no default for it, so decoding fails. The same
    // holds for folders_expanded in the check after it.
    QVERIFY(!QelFSDataSetSection::decodeJson(
        QJsonDocument::fromJson(R"({"title": "Folders", "section": "ol_folders", "items": []})").object()));
    QVERIFY(!QelFSExpanded::decodeJson(QJsonDocument::fromJson(R"({"sections_expanded": []})").object()));
    const auto expanded = QelFSExpanded::decodeJson(QJsonObject{{"sections_expanded", QJsonArray{(*section)->toJson()}},
                                                                {"folders_expanded", QJsonArray{}}});
    QVERIFY(expanded);
    QCOMPARE(*(*expanded)->sections_expanded.first(), **section);
}

// The launcher's records as read and written: a record that reads is written
// as the text given (unknown keys dropped, an absent url left out); one that
// does not fails with the decoder's error for the key named ("missing:key" or
// "type:key"; an empty key: not an object), a nested record's error kept.
void TestSummaryView::launcherRecordForms_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QByteArray>("written");
    // The keys stand in alphabetical order because QJsonObject keeps them sorted and writes them
    // so. Expected texts with another order would not match byte for byte.
    const QByteArray item = R"({"id":"a","name":"A","type":"mt_folder","url":"file:///tmp/a%20b/"})";
    const QByteArray section = R"({"expanded":true,"items":[)" + item + R"(],"section":"ol_folders","title":"Folders"})";
    // Rows that expect a failure leave out the last argument, as nothing is written for them. The
    // plain C strings are turned into QString here, the type of their columns.
    const auto row = [](const char* name, const char* record, const QByteArray& json, const char* failure,
                        const QByteArray& written = {}) {
        QTest::newRow(name) << QString::fromLatin1(record) << json << QString::fromLatin1(failure) << written;
    };
    row("item", "item", item, "", item);
    row("item, unknown key dropped", "item", R"({"id":"a","name":"A","type":"mt_create_file","x":[1]})", "",
        R"({"id":"a","name":"A","type":"mt_create_file"})");
    row("item, null url", "item", R"({"id":"a","name":"A","type":"mt_file","url":null})", "",
        R"({"id":"a","name":"A","type":"mt_file"})");
    row("item, no id", "item", R"({"name":"A","type":"mt_file"})", "missing:id");
    // For a required key null counts as missing, whereas a value of the wrong kind, as in the next
    // row, is a type error.
    row("item, null name", "item", R"({"id":"a","name":null,"type":"mt_file"})", "missing:name");
    row("item, numeric id", "item", R"({"id":1,"name":"A","type":"mt_file"})", "type:id");
    row("item, true name", "item", R"({"id":"a","name":true,"type":"mt_file"})", "type:name");
    row("item, no type", "item", R"({"id":"a","name":"A"})", "missing:type");
    row("item, case name as type", "item", R"({"id":"a","name":"A","type":"mt_menu_create_file"})", "type:type");
    row("item, numeric type", "item", R"({"id":"a","name":"A","type":3})", "type:type");
    row("item, numeric url", "item", R"({"id":"a","name":"A","type":"mt_file","url":7})", "type:url");
    // An empty address is an error for the key url and is not read as "no url"; leaving the key
    // out or giving null is the way to say that.
    row("item, empty url", "item", R"({"id":"a","name":"A","type":"mt_file","url":""})", "type:url");
    row("item, invalid url", "item", R"({"id":"a","name":"A","type":"mt_file","url":"http://[::1"})", "type:url");
    // Two things are wrong, and the first one met is reported: name is looked up before type, so
    // the bad type "none" does not come into it.
    row("item, missing key before a bad type", "item", R"({"id":"a","type":"none"})", "missing:name");
    row("item, not an object", "item", "[]", "type:");
    row("section", "section", section, "", section);
    row("section, no items", "section", R"({"expanded":false,"section":"ol_tests","title":"T"})", "missing:items");
    row("section, null items", "section", R"({"expanded":false,"items":null,"section":"ol_tests","title":"T"})",
        "missing:items");
    row("section, items an object", "section", R"({"expanded":false,"items":{},"section":"ol_tests","title":"T"})",
        "type:items");
    // The error names id, the key inside the item, and not items, the list that contains it. The
    // reader passes the inner error on as it is.
    row("section, item without id", "section",
        R"({"expanded":false,"items":[{"name":"A","type":"mt_file"}],"section":"ol_tests","title":"T"})", "missing:id");
    // The element is no object, so there is no key to name: the failure is "type:" with nothing
    // after the colon.
    row("section, item a number", "section", R"({"expanded":false,"items":[1],"section":"ol_tests","title":"T"})",
        "type:");
    row("section, no expanded", "section", R"({"items":[],"section":"ol_tests","title":"T"})", "missing:expanded");
    row("section, expanded as text", "section", R"({"expanded":"yes","items":[],"section":"ol_tests","title":"T"})",
        "type:expanded");
    row("section, no title", "section", R"({"expanded":true,"items":[],"section":"ol_tests"})", "missing:title");
    row("section, unknown section", "section", R"({"expanded":true,"items":[],"section":"ol_none","title":"T"})",
        "type:section");
    // Both section and items are bad. The expected key fixes the order of reading: section comes
    // before items.
    row("section, unknown section before bad items", "section",
        R"({"expanded":true,"items":7,"section":"ol_none","title":"T"})", "type:section");
    // Item and section are nested here as texts, so one row covers all three record kinds in both
    // directions.
    row("expanded", "expanded", R"({"folders_expanded":[)" + item + R"(],"sections_expanded":[)" + section + "]}", "",
        R"({"folders_expanded":[)" + item + R"(],"sections_expanded":[)" + section + "]}");
    row("expanded, no folders", "expanded", R"({"sections_expanded":[]})", "missing:folders_expanded");
    row("expanded, no sections", "expanded", R"({"folders_expanded":[]})", "missing:sections_expanded");
    row("expanded, folders as text", "expanded", R"({"folders_expanded":"a","sections_expanded":[]})",
        "type:folders_expanded");
    // The number 1 is not taken for true. The key in the error is expanded, from the inner
    // section, not sections_expanded.
    row("expanded, bad nested section", "expanded",
        R"({"folders_expanded":[],"sections_expanded":[{"expanded":1,"items":[],"section":"ol_tests","title":"T"}]})",
        "type:expanded");
}

void TestSummaryView::launcherRecordForms()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(QString, failure);
    QFETCH(QByteArray, written);
    // The brackets make a valid document of any value, so each text is parsed the same way and
    // taken out as the first element. "[]" becomes "[[]]", whose first element is an empty array
    // and thus no object.
    const QJsonValue value = QJsonDocument::fromJson("[" + json + "]").array().first();
    const auto compact = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    // The three decoders return different types. Mapping a success to its compact JSON text lets
    // one variable hold any of them, and map passes an error through untouched.
    tl::expected<QByteArray, CorvelError> read;
    if (record == u"item") {
        read = QelFSItem::decodeJson(value).map([&](const auto& decoded) { return compact(decoded->toJson()); });
    } else if (record == u"section") {
        read = QelFSDataSetSection::decodeJson(value).map([&](const auto& decoded) { return compact(decoded->toJson()); });
    } else {
        read = QelFSExpanded::decodeJson(value).map([&](const auto& decoded) { return compact(decoded->toJson()); });
    }
    if (failure.isEmpty()) {
        // error() may be asked for only when there is one, so a good record supplies an empty
        // message.
        QVERIFY2(read, qPrintable(read ? QString() : read.error().description()));
        QCOMPARE(*read, written);
        return;
    }
    QVERIFY(!read);
    // Takes everything after the first colon: "missing:id" gives id, and "type:" gives an empty
    // key, as used for values that are no object.
    const QString key = failure.section(u':', 1);
    QCOMPARE(read.error(), failure.startsWith(u"missing") ? CorvelJSONReader::missingKeyError(key)
                                                          : CorvelJSONReader::typeMismatchError(key));
}

void TestSummaryView::folderMonitor()
{
    QTemporaryDir folder;
    const QUrl url = CorvelFileURL::fileURL(folder.path(), true);
    // A folder that does not exist can't be watched: the start is refused and the descriptor stays
    // at -1, the value for "not watching".
    QelFSFolderMonitor missing(CorvelFileURL::fileURL(folder.path() + "/none", true));
    QVERIFY(!missing.startMonitoring());
    QCOMPARE(missing.monitoredFolderFileDescriptor(), -1);

    auto item = std::make_shared<QelFSItem>("f", url, "folder", qel_fs_item_type::mt_folder);
    // Stands for a list of children read earlier. The change further down must clear it, so that
    // an outdated list is not used again.
    item->my_children_urls = QList<QUrl>{url};
    auto recorder = std::make_shared<ChangeRecorder>();
    item->item_del = recorder;
    item->folder_monitor = std::make_unique<QelFSFolderMonitor>(url);
    // The delegate is set before the watch starts, so the first change already has a receiver.
    item->folder_monitor->folder_delegatex = item;
    QVERIFY(item->folder_monitor->startMonitoring());
    // Starting twice is refused with false, and the check after it shows that the running watch
    // keeps its descriptor.
    QVERIFY(!item->folder_monitor->startMonitoring());
    QVERIFY(item->folder_monitor->monitoredFolderFileDescriptor() != -1);

    ProjectSandbox::writeFile(folder.path() + "/new.py", "x");
    // The notice comes through the event loop, which this macro keeps running while it waits. A
    // plain QVERIFY would look before anything had been delivered.
    QTRY_VERIFY(!recorder->changed.isEmpty());
    // Creating and filling a file may be reported more than once, so the first entry is checked
    // and not the number of entries.
    QCOMPARE(recorder->changed.first(), QStringLiteral("f"));
    // The item must be told on the thread that runs the test, the one whose event loop was just
    // turned, and not on a background thread.
    QCOMPARE(recorder->thread, QThread::currentThreadId());
    QVERIFY(!item->my_children_urls);

    item->folder_monitor->stopMonitoring();
    QCOMPARE(item->folder_monitor->monitoredFolderFileDescriptor(), -1);
    // Stopping is not final: the same monitor can be started again. It is left running on purpose,
    // for the release of the item below.
    QVERIFY(item->folder_monitor->startMonitoring());
    item.reset();  // releasing the item ends its watch
}

CORVEL_TEST_CLASS(TestSummaryView)
#include "tst_summary_view.moc"
