// The guide book: which files are chapters, their titles, and the search.
#include "CorvelTest.h"

#include "QXLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>

namespace {

// Takes raw bytes, so a test can also write text that is not valid UTF-8. A short write or an
// error, which gives -1, counts as failure. The file is closed on return, so a loader made
// afterwards sees all of it.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Reduces chapters to their numbers in the order given, duplicates included, so one comparison
// checks both choice and order. The references are followed without a check and must not be null.
QList<qint64> indexes(const QList<QXChapterRef>& chapters)
{
    QList<qint64> result;
    for (const QXChapterRef& chapter : chapters) {
        result.append(chapter->index);
    }
    return result;
}

}  // namespace

class TestGuideBook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chapterIndexes_data()
    {
        QTest::addColumn<QString>("fileName");
        // Negative numbers are valid chapters, as the "minus" row shows, so the marker is a value
        // that no row expects as a real index.
        QTest::addColumn<qint64>("index");  // -999 for no chapter
        QTest::newRow("Chapter1") << "Chapter1.md" << qint64(1);
        QTest::newRow("leading zero") << "Chapter07.md" << qint64(7);
        QTest::newRow("number first") << "12Chapter.txt" << qint64(12);
        QTest::newRow("minus") << "Chapter-1.md" << qint64(-1);
        QTest::newRow("plus") << "Chapter+3.md" << qint64(3);
        QTest::newRow("no extension") << "Chapter4" << qint64(4);
        // Both occurrences are removed and "5" remains, which is a number.
        QTest::newRow("every Chapter removed") << "ChapterChapter5.md" << qint64(5);
        QTest::newRow("largest") << "Chapter9223372036854775807.md" << qint64(9223372036854775807LL);
        // One more than a qint64 can hold. The file is then no chapter at all; the number neither
        // wraps round nor stops at the largest value.
        QTest::newRow("past 2^63") << "Chapter9223372036854775808.md" << qint64(-999);
        QTest::newRow("bare") << "Chapter.md" << qint64(-999);
        QTest::newRow("letter") << "ChapterA.md" << qint64(-999);
        QTest::newRow("space") << "Chapter 3.md" << qint64(-999);
        QTest::newRow("sign only") << "Chapter-.md" << qint64(-999);
        QTest::newRow("two signs") << "Chapter--1.md" << qint64(-999);
        QTest::newRow("lower case") << "chapter2.md" << qint64(-999);
        QTest::newRow("other name") << "Intro.md" << qint64(-999);
        // Dropping ".gz" leaves "Chapter1.tar", and "1.tar" is not a number.
        QTest::newRow("only last extension dropped") << "Chapter1.tar.gz" << qint64(-999);
        QTest::newRow("other digits") << "Chapter٣.md" << qint64(-999);
    }
    void chapterIndexes()
    {
        QFETCH(QString, fileName);
        QFETCH(qint64, index);
        const auto parsed = QXChapter::indexFromFileName(fileName);
        if (index == -999) {
            QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
        } else {
            // Has to come before the value is read, because an empty optional must not be
            // dereferenced. QVERIFY leaves the function when it fails.
            QVERIFY(parsed);
            QCOMPARE(*parsed, index);
        }
    }

    void titles_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("title");
        QTest::newRow("heading") << "# Getting started\nText" << "Getting started";
        // Marks and spaces are taken off both ends until a letter or digit is met. The 3 stops
        // this on the left, so the point after it stays, while the colon at the end goes.
        QTest::newRow("numbered with colon") << "## 3. Loops:\n" << "3. Loops";
        // Only the first line counts. When nothing is left of it, the title is empty and the
        // heading below is not used instead.
        QTest::newRow("hash then heading") << "#\n# Loops" << "";
        QTest::newRow("inner punctuation kept") << "  **Bold** title!  \r\nnext" << "Bold** title";
        QTest::newRow("CR") << "Title\rsecond" << "Title";
        QTest::newRow("line separator") << QStringLiteral("One\u2028Two") << "One";
        QTest::newRow("next line") << QStringLiteral("One\u0085Two") << "One";
        QTest::newRow("accents") << "### ¿Qué tal?" << "Qué tal";
        QTest::newRow("no line break") << "Just text" << "Just text";
    }
    void titles()
    {
        QFETCH(QString, content);
        QFETCH(QString, title);
        QCOMPARE(QXChapter::titleFromContent(content), title);
    }

    void wordsAreDistinctAndLowerCased()
    {
        const QStringList words = QXChapter::words(QStringLiteral("Don't PRINT print, print(x) 3.14 — ok"));
        QVERIFY(words.contains(QStringLiteral("don't")));
        // The text has this word three times, once in capitals and once before a bracket, and all
        // three become one entry.
        QCOMPARE(words.count(QStringLiteral("print")), 1);
        QVERIFY(words.contains(QStringLiteral("x")));
        // A point between digits and an apostrophe between letters stay inside a word, while
        // punctuation standing alone is no word.
        QVERIFY(words.contains(QStringLiteral("3.14")));
        QVERIFY(!words.contains(QStringLiteral("—")));
        QVERIFY(!words.contains(QStringLiteral(",")));
        // Sorting puts words with the same beginning next to each other, which a search for
        // beginnings can build on.
        QVERIFY(std::is_sorted(words.begin(), words.end()));
    }

    // Which files make the book and in what order.
    void loadingTheFolder()
    {
        QTemporaryDir dir;
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QVERIFY(writeBytes(dir.filePath(name), bytes));
        };
        // Written out of order on purpose, so the sorted result cannot come from the order of
        // creation.
        write(QStringLiteral("Chapter12.md"), "# Twelve\n");
        write(QStringLiteral("Chapter2.md"), "# Two\n");
        write(QStringLiteral("Chapter-1.md"), "# Minus one\n");
        write(QStringLiteral("Chapter1.md"), "# One\n");
        write(QStringLiteral("Chapter01.md"), "# Also one\n");
        // This file and the next four entries must stay out of the book: a hidden file, an empty
        // one, one with invalid UTF-8, one without a number, and a folder whose name would give
        // chapter 9.
        write(QStringLiteral(".Chapter5.md"), "# Hidden\n");
        write(QStringLiteral("Chapter7.md"), "");
        write(QStringLiteral("Chapter8.md"), "# Bad \xff\xfe bytes\n");
        write(QStringLiteral("Intro.md"), "# Intro\n");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Chapter9")));

        QXLoader loader(dir.path());
        // Sorted as numbers, so 2 comes before 12, where a sort by name would put 12 first. Two
        // files with the same index are both kept.
        QCOMPARE(indexes(loader.loaded_chapters()), (QList<qint64>{-1, 1, 1, 2, 12}));
        QCOMPARE(indexes(loader.chapters()), indexes(loader.loaded_chapters()));
        // Equal indexes keep the listing order.
        QCOMPARE(loader.loaded_chapters()[1]->title, QStringLiteral("Also one"));
        QCOMPARE(loader.loaded_chapters()[2]->title, QStringLiteral("One"));
        QCOMPARE(loader.loaded_chapters()[4]->url, QUrl::fromLocalFile(dir.filePath(QStringLiteral("Chapter12.md"))));
    }

    // The sorted words answer exactly as a scan of every word would: any
    // word that begins with the token and has a character boundary there.
    void searchEqualsAScan()
    {
        QTemporaryDir dir;
        // Mixes accents written as one character with accents written as a letter and a mark,
        // since those are where a beginning in characters and a beginning in code units differ.
        const QString text = QStringLiteral(
            "Print printing printer prin PRINTED loop loops lo\u0308we l\u00f6we cafe\u0301 caf\u00e9s na\u00efve "
            "\u0130stanbul istanbul i\u0307x e\u0301cole \u00e9t\u00e9 \U0001F40Dsnake x\u0301y 3.14 314 don't");
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("Chapter1.md")), text.toUtf8()));
        QXLoader loader(dir.path());
        QCOMPARE(loader.loaded_chapters().size(), 1);
        const QXChapter& chapter = *loader.loaded_chapters().first();
        QStringList queries{QStringLiteral("e"), QStringLiteral("x"), QStringLiteral("i"), QStringLiteral("l\u00f6"),
                            QStringLiteral("lo"), QStringLiteral("zzz"), QStringLiteral("\u00e9"), QStringLiteral("3")};
        for (const QString& word : chapter.lowercased_words) {
            for (qsizetype length = 1; length <= word.size(); ++length) {
                queries.append(word.left(length));
            }
        }
        QTextBoundaryFinder::BoundaryType graphemes = QTextBoundaryFinder::Grapheme;
        for (const QString& query : queries) {
            const QStringList tokens = QXChapter::queryTokens(query);
            // A query without a token counts as no match here. Showing every chapter for an empty
            // search is the loader's decision, not that of matches().
            bool scanned = !tokens.isEmpty();
            for (const QString& token : tokens) {
                bool found = false;
                for (const QString& word : chapter.lowercased_words) {
                    QTextBoundaryFinder boundaries(graphemes, word);
                    boundaries.setPosition(token.size());
                    found = found || (word.startsWith(token) && boundaries.isAtBoundary());
                }
                // Every token has to be found, though each may be found in a different word.
                scanned = scanned && found;
            }
            QVERIFY2(chapter.matches(tokens) == scanned, qPrintable(query));
        }
    }

    void missingFolderGivesEmptyBook()
    {
        // No folder at all and a folder that does not exist both give an empty book, and searching
        // such a book is allowed.
        QXLoader none(std::nullopt);
        QVERIFY(none.loaded_chapters().isEmpty());
        QXLoader missing(QStringLiteral("/nonexistent/guide/folder"));
        QVERIFY(missing.loaded_chapters().isEmpty());
        missing.setSearch(QStringLiteral("print"));
        QVERIFY(missing.chapters().isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("expected");
        const QList<qint64> all{1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("empty") << "" << all;
        QTest::newRow("punctuation only") << "  ,;( ) " << all;
        // Both words are needed: chapter 1 has "print" and "loop", chapter 6 "print" and "loops".
        // Chapter 3 has only "loop" and is left out.
        QTest::newRow("mixed case") << "Print LOOP" << QList<qint64>{1, 6};
        QTest::newRow("lower case") << "print loop" << QList<qint64>{1, 6};
        QTest::newRow("inside a word") << "rint" << QList<qint64>{};
        QTest::newRow("longer than the word") << "printing" << QList<qint64>{2};
        // The query becomes "don" and "t", while the text keeps "don't" as one word. Chapter 3
        // still matches, through "don't" and "try".
        QTest::newRow("apostrophe splits the query") << "don't" << QList<qint64>{3};
        QTest::newRow("call") << "print(x)" << QList<qint64>{6};
        QTest::newRow("composed against decomposed") << QStringLiteral("caf\u00e9") << QList<qint64>{4};
        QTest::newRow("decomposed against decomposed") << QStringLiteral("cafe\u0301") << QList<qint64>{4};
        QTest::newRow("e does not find é") << "e" << QList<qint64>{};
        QTest::newRow("é finds é") << QStringLiteral("\u00e9") << QList<qint64>{7};
        QTest::newRow("dotted capital I") << QStringLiteral("\u0130") << QList<qint64>{5};
        // Found through "is" and "in". The lower-case form of the dotted capital is an i with a
        // mark, so chapter 5 does not begin with a plain i.
        QTest::newRow("plain i is not the dotted one") << "i" << QList<qint64>{2, 3};
        QTest::newRow("no match") << "zebra" << QList<qint64>{};
        QTest::newRow("numbers") << "3" << QList<qint64>{6};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, expected);
        QTemporaryDir dir;
        const QList<std::pair<int, QString>> chapters{
            {1, QStringLiteral("Use print to show text. The loop repeats.")},
            {2, QStringLiteral("printing is fun")},
            {3, QStringLiteral("Don't panic: try a loop for x in range")},
            {4, QStringLiteral("cafe\u0301 au lait")},
            {5, QStringLiteral("\u0130stanbul, T\u00fcrkiye")},
            {6, QStringLiteral("print(x) without loops, 3 times")},
            {7, QStringLiteral("e\u0301cole du soir")},
        };
        for (const auto& [index, text] : chapters) {
            QVERIFY(writeBytes(dir.filePath(QStringLiteral("Chapter%1.md").arg(index)), text.toUtf8()));
        }
        QXLoader loader(dir.path());
        // Makes sure all seven files were read, so a chapter absent from a result was filtered out
        // and not merely unreadable.
        QCOMPARE(loader.loaded_chapters().size(), chapters.size());
        loader.setSearch(query);
        QCOMPARE(loader.search(), query);
        QCOMPARE(indexes(loader.chapters()), expected);
        // The list is published again for an equal text.
        int published = 0;
        // Connected after the first search, so the counter sees only the second call.
        connect(&loader, &QXLoader::chaptersChanged, this, [&] { ++published; });
        loader.setSearch(query);
        QCOMPARE(published, 1);
        // No value lifts the filter and brings all chapters back, even though a search text was
        // set before.
        loader.filter_chapters(std::nullopt);
        QCOMPARE(loader.chapters().size(), chapters.size());
    }
};

CORVEL_TEST_CLASS(TestGuideBook)
#include "tst_guide_book.moc"
