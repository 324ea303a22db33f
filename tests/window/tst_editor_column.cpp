// The editor column's choice of content and the large-file bar's rules.
#include "CorvelTest.h"

#include "CorvelEditorColumnContent.h"
#include "CorvelSymbols.h"

#include <QTest>

#include <limits>

namespace Rules = CorvelEditorColumnRules;
using Content = Rules::Content;

// Checks the functions of CorvelEditorColumnRules with tables of inputs and expected results,
// building no widget. Qt Test runs each slot ending in _data first, then calls the slot of the
// same name once per row, which fetches the columns by name and makes a single comparison. The
// declarations here let the optionals and enums travel through those tables as QVariant values.
// Two slots without a table check symbol names and the texts of the bar.
Q_DECLARE_METATYPE(std::optional<QUrl>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(CorvelDocumentKind)
Q_DECLARE_METATYPE(Content)

class TestEditorColumn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choice_data()
    {
        QTest::addColumn<std::optional<QUrl>>("selected");
        QTest::addColumn<std::optional<QUrl>>("diff");
        QTest::addColumn<std::optional<QUrl>>("history");
        QTest::addColumn<CorvelDocumentKind>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<Content>("content");
        const auto url = [](const char* path) { return std::optional(QUrl::fromLocalFile(QString::fromLatin1(path))); };
        const std::optional<QUrl> none;
        // Positions in CorvelEditorViewMode::allCases(), which choice() looks up with at().
        // Reordering that list changes what the rows below test.
        const int editor = 0, split = 1, preview = 2;
        const auto text = CorvelDocumentKind::text;
        // A missing selection wins over an open diff, so the diff's URL must not be looked at
        // first.
        QTest::newRow("no file, a diff still open") << none << url("/p/a.py") << url("/p/a.py") << text << editor
                                                    << Content::welcome;
        QTest::newRow("diff of another file") << url("/p/a.py") << url("/p/b.py") << none << text << editor
                                              << Content::editor;
        // As QUrl values /p/a.py and /p/./a.py are unequal, so a plain == would give
        // Content::editor here. The paths have to be normalised before they are compared.
        QTest::newRow("diff, path with ./") << url("/p/a.py") << url("/p/./a.py") << none << text << editor
                                            << Content::diff;
        // Both URLs match the selection, which fixes the order: the diff is considered before the
        // history.
        QTest::newRow("diff and history: diff") << url("/p/a.py") << url("/p/a.py") << url("/p/a.py") << text << editor
                                                << Content::diff;
        QTest::newRow("history of another file") << url("/p/a.py") << none << url("/p/b.py") << text << editor
                                                 << Content::editor;
        QTest::newRow("history, path with ..") << url("/p/a.py") << none << url("/p/q/../a.py") << text << editor
                                               << Content::localHistory;
        // The kind overrides the mode: large text stays in the plain editor whether split or
        // preview is asked for.
        QTest::newRow("large file in split") << url("/p/big.md") << none << none << CorvelDocumentKind::largeText << split
                                             << Content::editor;
        QTest::newRow("large file in preview") << url("/p/big.md") << none << none << CorvelDocumentKind::largeText
                                               << preview << Content::editor;
        QTest::newRow("split") << url("/p/a.md") << none << none << text << split << Content::split;
        // choose() gives a preview for the very file name that previewable_data() expects
        // isPreviewable() to reject, so it goes by the mode and not by the extension.
        QTest::newRow("preview") << url("/p/notes.txt") << none << none << text << preview << Content::preview;
        QTest::newRow("image") << url("/p/a.png") << none << none << CorvelDocumentKind::image << preview
                               << Content::image;
        QTest::newRow("binary") << url("/p/a.bin") << none << none << CorvelDocumentKind::binary << editor
                                << Content::binary;
    }

    void choice()
    {
        QFETCH(std::optional<QUrl>, selected);
        QFETCH(std::optional<QUrl>, diff);
        QFETCH(std::optional<QUrl>, history);
        QFETCH(CorvelDocumentKind, kind);
        QFETCH(int, mode);
        QFETCH(Content, content);
        const CorvelEditorViewMode viewMode = CorvelEditorViewMode::allCases().at(mode);
        QCOMPARE(Rules::choose(selected, diff, history, kind, viewMode), content);
    }

    void previewable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("previewable");
        // Upper-case extensions count too, so the comparison must ignore case.
        QTest::newRow("README.MD") << "/p/README.MD" << true;
        QTest::newRow("notes.txt") << "/p/notes.txt" << false;
        QTest::newRow("a.ipynb") << "/p/a.ipynb" << true;
        QTest::newRow("page.HTM") << "/p/page.HTM" << true;
        // The path ends in "md" but has no dot before it; matching the end of the path alone would
        // accept it.
        QTest::newRow("md folder, no extension") << "/p/md" << false;
    }

    void previewable()
    {
        QFETCH(QString, path);
        QFETCH(bool, previewable);
        QCOMPARE(Rules::isPreviewable(QUrl::fromLocalFile(path)), previewable);
    }

    // The go-to-line field: only a plain signed decimal of 1 or more.
    void lineInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<std::optional<qint64>>("line");
        const std::optional<qint64> none;
        QTest::newRow("+12") << "+12" << std::optional<qint64>(12);
        QTest::newRow("12") << "12" << std::optional<qint64>(12);
        QTest::newRow("007") << "007" << std::optional<qint64>(7);
        QTest::newRow("0") << "0" << none;
        QTest::newRow("-3") << "-3" << none;
        // A parser that trims its input would return 12 here and for the trailing space, so spaces
        // must be refused before the conversion.
        QTest::newRow("leading space") << " 12" << none;
        QTest::newRow("trailing space") << "12 " << none;
        QTest::newRow("12a") << "12a" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("sign alone") << "+" << none;
        QTest::newRow("two signs") << "+-1" << none;
        QTest::newRow("20 digits") << "12345678901234567890" << none;
        QTest::newRow("largest") << "9223372036854775807" << std::optional<qint64>(std::numeric_limits<qint64>::max());
        // This is 2^63. It must give no line, neither wrapping to a negative number nor being
        // clamped to the largest.
        QTest::newRow("one past the largest") << "9223372036854775808" << none;
        // The value fits a qint64 and converts without overflow, so it is the lower bound of 1
        // that rejects it.
        QTest::newRow("smallest, negative") << "-9223372036854775808" << none;
        // Arabic-Indic digits pass QChar::isDigit(), so the check has to be for 0 to 9.
        QTest::newRow("other digits") << QStringLiteral("\u0661\u0662") << none;
    }

    void lineInput()
    {
        QFETCH(QString, input);
        QFETCH(std::optional<qint64>, line);
        QCOMPARE(Rules::lineNumber(input), line);
    }

    void symbolsAreInTheTable()
    {
        for (const char* name : {"doc.richtext", "doc.badge.gearshape"}) {
            QVERIFY2(CorvelSymbols::contains(QString::fromLatin1(name)), name);
        }
    }

    void barTexts()
    {
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(Rules::sizeText(48'200'000, english), QStringLiteral("48.2 MB"));
        // SI units divide by powers of 1000: 62,914,560 bytes are 62.9 MB, where binary units
        // would give 60.0.
        QCOMPARE(Rules::sizeText(62'914'560, english), english.formattedDataSize(62'914'560, 1, QLocale::DataSizeSIFormat));
        CorvelLargeFilePageInfo page;
        page.startLine = 1201;
        page.endLine = 2400;
        page.totalLines = 9876;
        // The thousands separators come from the locale passed in, so the result does not depend
        // on the machine's settings.
        QCOMPARE(Rules::lineRangeText(page, english), QStringLiteral("1,201\u20132,400 / 9,876"));
        QCOMPARE(Rules::nonTextMessage(QUrl::fromLocalFile(QStringLiteral("/p/a.bin"))),
                 QStringLiteral("a.bin is not UTF-8 text, so Corvel opens it read-only."));
        // Without a URL there is no file name to quote, so a general subject takes its place.
        QCOMPARE(Rules::nonTextMessage(std::nullopt), QStringLiteral("This file is not UTF-8 text, so Corvel opens it read-only."));
    }
};

CORVEL_TEST_CLASS(TestEditorColumn)
#include "tst_editor_column.moc"
