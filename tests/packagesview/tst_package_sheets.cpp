// The install-from-Git and package sources sheets: their sizes, texts,
// enablement, keyboard routes and the model's answers.
#include "CorvelControllerTestAccess.h"
#include "CorvelTest.h"

#include "CorvelPackagesController.h"
#include "PackagesViewTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "CorvelPackageSheets.h"
#include "CorvelPackageViewParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace PackagesViewTest;

namespace {

// A window the sheets are modal to.
struct Window {
    QWidget widget;
    Window()
    {
        widget.resize(900, 600);
        widget.show();
    }
};

}  // namespace

class TestPackageSheets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { CorvelThemeManager::applyDarkAppearance(); }

    void gitSheetOpensEmptyWithTheTrustNote()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        Window window;
        QPointer sheet = new CorvelVCSInstallSheet(*model, ink(), &window.widget);
        sheet->open();
        QCOMPARE(sheet->size(), QSize(520, 330));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Install from Git / VCS"));
        QVERIFY(sheet->repositoryField()->text().isEmpty());
        QCOMPARE(sheet->revisionField()->placeholderText(), QStringLiteral("branch, tag or commit"));
        QVERIFY(sheet->repositoryField()->placeholderText().startsWith(u"https://"));
        QVERIFY(sheet->repositoryField()->placeholderText().endsWith(u".git"));
        QCOMPARE(sheet->messageLabel()->text(),
                 QStringLiteral("Only install code you trust. pip may execute the package build system."));
        QCOMPARE(sheet->messageSymbol()->objectName(), QStringLiteral("shield.lefthalf.filled"));
        QVERIFY(sheet->installButton()->isDefault());
        sheet->cancelButton()->click();
        QTRY_VERIFY(!sheet);
    }

    void gitInstallIsEnabledByATrimmedURL_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks and line breaks") << " \t\n " << false;
        QTest::newRow("an address with spaces") << "  https://git.example.com/a.git " << true;
        QTest::newRow("any text") << "x" << true;
    }
    void gitInstallIsEnabledByATrimmedURL()
    {
        QFETCH(QString, url);
        QFETCH(bool, enabled);
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        Window window;
        CorvelVCSInstallSheet sheet(*model, ink(), &window.widget);
        sheet.setAttribute(Qt::WA_DeleteOnClose, false);
        sheet.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&sheet));
        sheet.repositoryField()->setText(url);
        QCOMPARE(sheet.installButton()->isEnabled(), enabled);
        if (!enabled) {
            // Return cannot reach a disabled Install: the sheet stays.
            QSignalSpy finished(&sheet, &QDialog::finished);
            QTest::keyClick(sheet.repositoryField(), Qt::Key_Return);
            QVERIFY(sheet.isVisible());
            QCOMPARE(finished.size(), 0);
            QVERIFY(!sheet.validationError());
        }
    }

    void sourcesSheetListsTheDefaultThenTheProjectsSources()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        Window window;
        QPointer sheet = new CorvelPackageRepositoriesSheet(*model, ink(), &window.widget);
        sheet->open();
        QCOMPARE(sheet->size(), QSize(590, 390));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->listedSources(), QStringList{QStringLiteral("https://pypi.org/simple")});
        QVERIFY(!sheet->removeButton(QStringLiteral("https://pypi.org/simple")));
        QCOMPARE(sheet->messageLabel()->text(),
                 QStringLiteral("Credentials are not stored in repository URLs. Configure authenticated indexes in pip "
                                "instead."));
        QVERIFY(sheet->urlField()->placeholderText().endsWith(u"/simple"));
        QVERIFY(!sheet->addButton()->isEnabled());
        // The list is the model's, in its order, as it changes.
        setPackages(*model, [](auto& p) {
            p.packageRepositoryURLs = {QStringLiteral("https://b.example.com/simple"),
                                       QStringLiteral("http://a.example.com/simple")};
        });
        QCOMPARE(sheet->listedSources(),
                 (QStringList{"https://pypi.org/simple", "https://b.example.com/simple", "http://a.example.com/simple"}));
        QVERIFY(sheet->removeButton(QStringLiteral("http://a.example.com/simple")));
        QCOMPARE(sheet->removeButton(QStringLiteral("http://a.example.com/simple"))->toolTip(),
                 QStringLiteral("Remove package source"));
        sheet->urlField()->setText(QStringLiteral(" x "));
        QVERIFY(sheet->addButton()->isEnabled());
        QVERIFY(sheet->doneButton()->isDefault());
        sheet->doneButton()->click();
        QTRY_VERIFY(!sheet);
    }

    void gitRefusalsKeepTheSheetOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("revision");
        QTest::addColumn<QString>("refusal");  // "" when accepted
        const QString badURL = CorvelPackagesController::gitURLRefusal;
        const QString badRevision = CorvelPackagesController::gitRevisionRefusal;
        QTest::newRow("short SSH form") << "git@git.example.com:team/demo.git" << "" << badURL;
        QTest::newRow("capital scheme") << "HTTPS://git.example.com/demo.git" << "" << badURL;
        QTest::newRow("plain http") << "http://git.example.com/demo.git" << "" << badURL;
        QTest::newRow("git+http") << "git+http://git.example.com/demo.git" << "" << badURL;
        QTest::newRow("space in the revision") << "https://git.example.com/demo.git" << "a b" << badRevision;
        QTest::newRow("caret") << "https://git.example.com/demo.git" << "main^" << badRevision;
        QTest::newRow("tilde") << "https://git.example.com/demo.git" << "main~1" << badRevision;
        QTest::newRow("colon") << "https://git.example.com/demo.git" << "a:b" << badRevision;
        QTest::newRow("accepted ssh") << "ssh://git@git.example.com/demo.git" << "release-1.2.3" << "";
        QTest::newRow("accepted, spaces around") << "  git+https://git.example.com/demo.git  " << " feature/login_fix "
                                                 << "";
    }
    void gitRefusalsKeepTheSheetOpen()
    {
        QFETCH(QString, url);
        QFETCH(QString, revision);
        QFETCH(QString, refusal);
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        Window window;
        QPointer sheet = new CorvelVCSInstallSheet(*model, ink(), &window.widget);
        sheet->open();
        QVERIFY(CorvelTest::waitForWindowExposed(sheet));
        sheet->repositoryField()->setText(url);
        sheet->revisionField()->setText(revision);
        // Return in the revision field reaches the enabled default button.
        QTest::keyClick(sheet->revisionField(), Qt::Key_Return);
        if (refusal.isEmpty()) {
            // Accepted closes even though nothing can be installed here.
            QTRY_VERIFY(!sheet);
            QVERIFY(!model->packageManager().state().updatingPackage);
            return;
        }
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->validationError(), std::optional<QString>(refusal));
        QCOMPARE(sheet->messageLabel()->text(), refusal);
        QCOMPARE(CorvelPackageViewParts::colour(sheet->messageLabel()), CorvelPackageViewParts::warning());
        QCOMPARE(sheet->messageSymbol()->objectName(), QStringLiteral("exclamationmark.triangle.fill"));
        QCOMPARE(sheet->repositoryField()->text(), url);
        // Editing does not clear it; only the next attempt does.
        sheet->repositoryField()->setText(QStringLiteral("https://git.example.com/other.git"));
        QCOMPARE(sheet->messageLabel()->text(), refusal);
        sheet->reject();
    }

    void sourcesAreAddedAndRemovedAtOnce()
    {
        WorkspaceFixture fixture;
        auto model = fixture.makeModel();
        Window window;
        QPointer sheet = new CorvelPackageRepositoriesSheet(*model, ink(), &window.widget);
        sheet->open();
        QVERIFY(CorvelTest::waitForWindowExposed(sheet));
        // Return in a blank field still asks the model; "Done" is not pressed.
        QTest::keyClick(sheet->urlField(), Qt::Key_Return);
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->messageLabel()->text(), CorvelPackagesController::packageIndexURLRefusal);

        QTest::keyClicks(sheet->urlField(), QStringLiteral("https://b.example.com/simple/"));
        QTest::keyClick(sheet->urlField(), Qt::Key_Return);
        QVERIFY(sheet->urlField()->text().isEmpty());
        QCOMPARE(sheet->messageLabel()->text(), CorvelPackageRepositoriesSheet::credentialsNote);
        sheet->urlField()->setText(QStringLiteral("https://a.example.com/simple#top"));
        sheet->addButton()->click();
        // Sorted, without the slash and the fragment, under the default.
        QCOMPARE(sheet->listedSources(), (QStringList{"https://pypi.org/simple", "https://a.example.com/simple",
                                                      "https://b.example.com/simple"}));
        sheet->urlField()->setText(QStringLiteral("https://B.EXAMPLE.com/simple/"));
        sheet->addButton()->click();
        QCOMPARE(sheet->messageLabel()->text(), CorvelPackagesController::duplicatePackageIndexRefusal);
        QCOMPARE(sheet->urlField()->text(), QStringLiteral("https://B.EXAMPLE.com/simple/"));
        sheet->urlField()->setText(QStringLiteral("https://PyPI.org/simple/"));
        sheet->addButton()->click();
        QCOMPARE(sheet->messageLabel()->text(), CorvelPackagesController::defaultPackageIndexRefusal);
        QVERIFY(sheet->removeButton(QStringLiteral("https://a.example.com/simple"))->isVisible());
        // Removing needs no confirmation and leaves the refusal in place.
        sheet->removeButton(QStringLiteral("https://a.example.com/simple"))->click();
        QTRY_COMPARE(sheet->listedSources(), (QStringList{"https://pypi.org/simple", "https://b.example.com/simple"}));
        QCOMPARE(model->packageManager().state().packageRepositoryURLs, QStringList{"https://b.example.com/simple"});
        QCOMPARE(sheet->messageLabel()->text(), CorvelPackagesController::defaultPackageIndexRefusal);
        sheet->doneButton()->click();
        QTRY_VERIFY(!sheet);
    }
};

CORVEL_TEST_CLASS(TestPackageSheets)
#include "tst_package_sheets.moc"
