// The application theme, its palette and the editor fonts.
#include "CorvelTest.h"

#include "CorvelAppTheme.h"
#include "CorvelEditorFonts.h"
#include "CorvelThemeManager.h"
#include "CorvelUserDefaults.h"

#include <QApplication>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>

#include <memory>

class TestAppTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedThemeIsRead_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<CorvelAppTheme>("expected");
        QTest::newRow("missing") << QVariant() << CorvelAppTheme::midnight;
        QTest::newRow("obsidian") << QVariant(QStringLiteral("obsidian")) << CorvelAppTheme::obsidian;
        QTest::newRow("pythonBlue") << QVariant(QStringLiteral("pythonBlue")) << CorvelAppTheme::pythonBlue;
        QTest::newRow("wrong case") << QVariant(QStringLiteral("Obsidian")) << CorvelAppTheme::midnight;
        QTest::newRow("not a string") << QVariant(3) << CorvelAppTheme::midnight;
    }
    void storedThemeIsRead()
    {
        QFETCH(QVariant, stored);
        QFETCH(CorvelAppTheme, expected);
        CorvelUserDefaults defaults{QString()};
        if (stored.isValid())
            defaults.setValue(QString::fromLatin1(CorvelThemeManager::kDefaultsKey), stored);
        CorvelThemeManager manager(defaults);
        QCOMPARE(manager.selectedTheme(), expected);
        // An unrecognised value is left alone until the user picks a theme.
        QCOMPARE(defaults.value(QString::fromLatin1(CorvelThemeManager::kDefaultsKey)), stored);
    }

    void selectingStoresAndPublishesOnlyChanges()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        {
            CorvelUserDefaults defaults(path);
            CorvelThemeManager manager(defaults);
            QSignalSpy changed(&manager, &CorvelThemeManager::selectedThemeChanged);
            manager.selectTheme(CorvelAppTheme::midnight);
            QCOMPARE(changed.count(), 0);
            QVERIFY(!defaults.contains(QString::fromLatin1(CorvelThemeManager::kDefaultsKey)));
            manager.selectTheme(CorvelAppTheme::warmGraphite);
            QCOMPARE(changed.count(), 1);
            QCOMPARE(manager.palette(), CorvelAppThemes::palette(CorvelAppTheme::warmGraphite));
        }
        // The next start shows the same theme.
        CorvelUserDefaults reopened(path);
        QCOMPARE(CorvelThemeManager(reopened).selectedTheme(), CorvelAppTheme::warmGraphite);
    }

    void rawValuesAndPalettes()
    {
        QCOMPARE(CorvelAppThemes::allCases().size(), 4);
        for (CorvelAppTheme theme : CorvelAppThemes::allCases())
            QCOMPARE(CorvelAppThemes::fromRawValue(CorvelAppThemes::rawValue(theme)), theme);
        QVERIFY(!CorvelAppThemes::fromRawValue(QStringLiteral("")).has_value());
        const CorvelPalette obsidian = CorvelAppThemes::palette(CorvelAppTheme::obsidian);
        QCOMPARE(obsidian.blue.redF(), 0.55f);
        QCOMPARE(obsidian.canvas.alphaF(), 1.0f);
        QVERIFY(obsidian != CorvelAppThemes::palette(CorvelAppTheme::midnight));
    }

    void aceThemeNames_data()
    {
        QTest::addColumn<CorvelAppTheme>("theme");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("expected");
        QTest::newRow("obsidian dark") << CorvelAppTheme::obsidian << true << "ace/theme/dracula";
        QTest::newRow("pythonBlue dark") << CorvelAppTheme::pythonBlue << true << "ace/theme/cobalt";
        QTest::newRow("warmGraphite dark") << CorvelAppTheme::warmGraphite << true << "ace/theme/gruvbox";
        QTest::newRow("midnight dark") << CorvelAppTheme::midnight << true << "pref-dark";
        QTest::newRow("obsidian light") << CorvelAppTheme::obsidian << false << "pref-light";
    }
    void aceThemeNames()
    {
        QFETCH(CorvelAppTheme, theme);
        QFETCH(bool, dark);
        QFETCH(QString, expected);
        CorvelUserDefaults defaults{QString()};
        CorvelThemeManager manager(defaults);
        manager.selectTheme(theme);
        QCOMPARE(manager.aceThemeName(dark, QStringLiteral("pref-dark"), QStringLiteral("pref-light")), expected);
    }

    void fontFamilyCSS_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // "System" names the desktop's monospace family, as the native editor uses it.
        const QString system = CorvelEditorFonts::systemMonospacedFamily();
        QTest::newRow("system trimmed") << " System\t" << "\"" + system + "\", monospace";
        QTest::newRow("empty") << "" << "monospace";
        QTest::newRow("spaces and quotes") << " \"\" " << "monospace";
        QTest::newRow("menlo") << "Menlo" << "\"Menlo\", monospace";
        QTest::newRow("quotes removed") << "\"Fira Code\"" << "\"Fira Code\", monospace";
    }
    void fontFamilyCSS()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(makeEditorFontFamilyCSS(name), expected);
    }

    void editorFontFallsBack()
    {
        const QFont system = makeEditorFont(QStringLiteral("System"), 13);
        QCOMPARE(system.pointSizeF(), 13.0);
        QCOMPARE(system.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        // "System" with spaces names no font: it falls back, never matches System.
        const QFont padded = makeEditorFont(QStringLiteral(" System "), 11);
        QVERIFY(padded.family() != QLatin1String(" System "));
        QCOMPARE(padded.pointSizeF(), 11.0);
        const QStringList families = QFontDatabase::families();
        if (!families.isEmpty()) {
            const QFont installed = makeEditorFont(families.first(), 12);
            QCOMPARE(installed.family(), families.first());
        }
    }

    // The application's style reads the extension arrows of menu bars and
    // toolbars itself; they must stay Fusion's, in every size and direction.
    void extensionArrowsAreFusions_data()
    {
        QTest::addColumn<QStyle::StandardPixmap>("icon");
        QTest::addColumn<Qt::LayoutDirection>("direction");  // the option's
        QTest::newRow("horizontal") << QStyle::SP_ToolBarHorizontalExtensionButton << Qt::LeftToRight;
        QTest::newRow("horizontal, right to left") << QStyle::SP_ToolBarHorizontalExtensionButton << Qt::RightToLeft;
        QTest::newRow("vertical") << QStyle::SP_ToolBarVerticalExtensionButton << Qt::LeftToRight;
    }
    void extensionArrowsAreFusions()
    {
        QFETCH(QStyle::StandardPixmap, icon);
        QFETCH(Qt::LayoutDirection, direction);
        CorvelThemeManager::applyDarkAppearance();
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QStyleOption option;
        option.direction = direction;
        const QIcon ours = QApplication::style()->standardIcon(icon, &option);
        const QIcon theirs = fusion->standardIcon(icon, &option);
        QVERIFY(!theirs.isNull());
        QCOMPARE(ours.availableSizes(), theirs.availableSizes());
        for (const QSize& size : theirs.availableSizes())
            QCOMPARE(ours.pixmap(size).toImage(), theirs.pixmap(size).toImage());
    }
};

CORVEL_TEST_CLASS(TestAppTheme)
#include "tst_app_theme.moc"
