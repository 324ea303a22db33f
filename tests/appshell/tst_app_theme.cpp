// The application theme, its palette and the editor fonts.
#include "CorvelTest.h"

#include "CorvelAppTheme.h"
#include "CorvelEditorFonts.h"
#include "CorvelThemeManager.h"
#include "CorvelUserDefaults.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QImage>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>

#include <memory>

// Each slot builds the defaults, manager or style it needs, so the theme one case selects is not
// carried into the next. The two style tests differ: they look at the style installed in the
// application, and so install it themselves before comparing it with a new Fusion object.
class TestAppTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedThemeIsRead_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<CorvelAppTheme>("expected");
        // An invalid QVariant stands for a key that was never written: the test skips setValue for
        // it, and value() must give back an invalid QVariant at the end as well.
        QTest::newRow("missing") << QVariant() << CorvelAppTheme::midnight;
        QTest::newRow("obsidian") << QVariant(QStringLiteral("obsidian")) << CorvelAppTheme::obsidian;
        QTest::newRow("pythonBlue") << QVariant(QStringLiteral("pythonBlue")) << CorvelAppTheme::pythonBlue;
        // Names match by exact spelling. "Obsidian" differs from a stored name only in its capital
        // and still gives midnight, just as a value of another type does.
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
        // The value is in the defaults before the manager exists, as at a start of the
        // application, so the theme seen here comes from reading and not from a later change.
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
            // Declared before the manager that refers to it, so it is destroyed after it. The
            // braces end both before the path is opened again, which leaves the file as the one
            // way the choice can reach `reopened`.
            CorvelUserDefaults defaults(path);
            CorvelThemeManager manager(defaults);
            QSignalSpy changed(&manager, &CorvelThemeManager::selectedThemeChanged);
            // Midnight is already selected over empty defaults, so choosing it is no change: there
            // is no signal, and the key stays absent instead of being written with the default.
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
        // The loop below covers only what allCases() lists, so the count is checked on its own.
        // Adding or removing a theme means changing this number too.
        QCOMPARE(CorvelAppThemes::allCases().size(), 4);
        for (CorvelAppTheme theme : CorvelAppThemes::allCases())
            QCOMPARE(CorvelAppThemes::fromRawValue(CorvelAppThemes::rawValue(theme)), theme);
        QVERIFY(!CorvelAppThemes::fromRawValue(QStringLiteral("")).has_value());
        const CorvelPalette obsidian = CorvelAppThemes::palette(CorvelAppTheme::obsidian);
        // In Qt 6 redF() is a float, and QCOMPARE compares floats with a small relative tolerance.
        // An ordinary RGB QColor keeps 0.55 as 36044 of 65535, which reads back as about 0.549996
        // and passes; a colour rounded to 8 bits, 140 of 255 or about 0.549, would not.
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
        // Midnight has no Ace theme of its own, so the caller's dark preference comes back. The
        // next row shows that light mode returns the light preference even for obsidian, whose
        // dark name is fixed.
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
        // Whitespace on both sides, tabs included, is dropped before the name is compared with
        // "System", so this gives the real family name and not a font called System.
        QTest::newRow("system trimmed") << " System\t" << "\"" + system + "\", monospace";
        QTest::newRow("empty") << "" << "monospace";
        // Trimming and removing the quotes leaves nothing, so the result is the same as for an
        // empty name: the bare generic family, with no pair of empty quotes before it.
        QTest::newRow("spaces and quotes") << " \"\" " << "monospace";
        QTest::newRow("menlo") << "Menlo" << "\"Menlo\", monospace";
        // Quotes in the name are removed before the function adds its own; otherwise the family
        // would be quoted twice and the CSS would be broken.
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
        // makeEditorFont does not trim the name, unlike makeEditorFontFamilyCSS. The size asked
        // for is kept even when the family is not found.
        QVERIFY(padded.family() != QLatin1String(" System "));
        QCOMPARE(padded.pointSizeF(), 11.0);
        const QStringList families = QFontDatabase::families();
        // Which fonts exist depends on the machine, so the first installed one is used, and
        // without any this check is left out.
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
        // Has to come before QApplication::style() is read below, so that the style compared is
        // the application's own.
        CorvelThemeManager::applyDarkAppearance();
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QStyleOption option;
        // The direction is passed in the option, so the right-to-left row needs no change to the
        // layout direction of the whole application.
        option.direction = direction;
        const QIcon ours = QApplication::style()->standardIcon(icon, &option);
        const QIcon theirs = fusion->standardIcon(icon, &option);
        // Without this check two null icons would pass: their size lists are both empty, and the
        // loop over the sizes would compare nothing.
        QVERIFY(!theirs.isNull());
        QCOMPARE(ours.availableSizes(), theirs.availableSizes());
        for (const QSize& size : theirs.availableSizes())
            QCOMPARE(ours.pixmap(size).toImage(), theirs.pixmap(size).toImage());
    }

    // The outline of a styled frame, which the application's style fills
    // rather than strokes where it can, is Fusion's pixel for pixel: for a
    // popover's frame, a sunken one and a list's, over the dark palette and
    // others, at an offset, and on a painter it must leave to Fusion.
    void framesAreFusions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("window");  // the widget's window colour; invalid: the application's
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<qreal>("pixelRatio");
        QTest::newRow("popover") << "frame" << QSize(480, 120) << QColor() << QPoint() << 1.0;
        QTest::newRow("sunken, light") << "sunken" << QSize(200, 97) << QColor(0xef, 0xef, 0xef) << QPoint() << 1.0;
        QTest::newRow("list") << "list" << QSize(300, 160) << QColor() << QPoint() << 1.0;
        QTest::newRow("translucent window") << "frame" << QSize(64, 40) << QColor(40, 90, 160, 120) << QPoint()
                                            << 1.0;
        QTest::newRow("at an offset") << "frame" << QSize(90, 30) << QColor() << QPoint(7, 3) << 1.0;
        // At 3 by 3 a one-pixel outline leaves a single pixel inside, so the corners and edges lie
        // directly beside each other.
        QTest::newRow("smallest") << "frame" << QSize(3, 3) << QColor(0x80, 0x20, 0x20) << QPoint(1, 1) << 1.0;
        QTest::newRow("twice the pixels") << "frame" << QSize(120, 50) << QColor() << QPoint() << 2.0;
        QTest::newRow("one and a half") << "list" << QSize(120, 50) << QColor() << QPoint(1, 2) << 1.5;
    }
    void framesAreFusions()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(QColor, window);
        QFETCH(QPoint, offset);
        QFETCH(qreal, pixelRatio);
        CorvelThemeManager::applyDarkAppearance();
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        // Draws one widget of the row's kind into a new image. A null style leaves the widget with
        // the application's style; apart from that both pictures are made by the same steps, so a
        // difference can only come from the style.
        const auto picture = [&](QStyle* style) {
            std::unique_ptr<QFrame> widget;
            if (kind == QLatin1String("list")) {
                auto* list = new QListWidget;
                list->addItems({QStringLiteral("path"), QStringLiteral("pardir")});
                widget.reset(list);
            } else {
                widget = std::make_unique<QFrame>();
                widget->setFrameStyle(QFrame::StyledPanel | (kind == QLatin1String("sunken") ? QFrame::Sunken : QFrame::Plain));
            }
            if (style) {
                // setStyle does not take ownership. `fusion` outlives the widget, which is
                // destroyed when this lambda returns.
                widget->setStyle(style);
            }
            if (window.isValid()) {
                QPalette palette = widget->palette();
                palette.setColor(QPalette::Window, window);
                widget->setPalette(palette);
            }
            widget->resize(size);
            // Two spare pixels at the right and bottom let drawing outside the frame show up. For
            // 90 by 30 at (7, 3) the image is 99 by 35; for 120 by 50 at (1, 2) and ratio 1.5 it
            // is 123 by 54 times 1.5, rounded to 185 by 81.
            QImage image((size + QSize(offset.x() + 2, offset.y() + 2)) * pixelRatio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(pixelRatio);
            // The same solid colour lies under both pictures, so a pixel one style leaves
            // unpainted, or blends differently, stands out in the comparison.
            image.fill(QColor(0x10, 0x60, 0x60));
            widget->render(&image, offset);
            return image;
        };
        const QImage ours = picture(nullptr);
        const QImage theirs = picture(fusion.get());
        QCOMPARE(ours.size(), theirs.size());
        QCOMPARE(ours, theirs);
    }
};

CORVEL_TEST_CLASS(TestAppTheme)
#include "tst_app_theme.moc"
