// Whether an edited text still equals its saved text, kept from edit to edit
// without reading the whole text each time.
#include "CorvelTest.h"

#include "CorvelTextComparison.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Position and removed count UTF-16 units in the text as it stands when the edit is applied, so a
// later edit has to allow for the shifts of earlier ones.
struct Edit {
    int position = 0;
    int removed = 0;
    QString inserted;
};

// An edited text, its comparison with a reference, and how many units the
// comparisons read.
struct Edited {
    QString text;
    CorvelTextComparison comparison;
    qsizetype unitsRead = 0;

    // The comparison receives the reference and the flag but not the starting text, so equalNow
    // may be true only if start equals reference.
    Edited(const QString& reference, const QString& start, bool equalNow)
        : text(start), comparison(reference, equalNow)
    {
    }
    void apply(const Edit& edit)
    {
        text.replace(edit.position, edit.removed, edit.inserted);
        // Passes on where and how much changed, not the characters; those are fetched through the
        // reader when a comparison is asked for. Each change of the text has to be recorded, or
        // positions no longer fit.
        comparison.recordEdit(edit.position, edit.removed, int(edit.inserted.size()));
    }
    CorvelTextComparison::Reader reader()
    {
        // Captures this, so the reader must not outlive the object. Both kinds of comparison add
        // to the same count, by the length asked for.
        return [this](CorvelTextRange range) {
            unitsRead += range.length;
            return text.mid(range.location, range.length);
        };
    }
    bool equals() { return comparison.equals(int(text.size()), reader()); }
    bool canonicallyEquals() { return comparison.canonicallyEquals(int(text.size()), reader()); }
};

}  // namespace

// Lets a list of edits be a test data column. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(QList<Edit>)

class TestTextComparison : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void afterEdits_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("startsEqual");  // else the edited text starts as the reference, unknown to the comparison
        QTest::addColumn<QList<Edit>>("edits");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<bool>("canonical");

        const QString text = QStringLiteral("def f():\n    return 1\n");
        QTest::newRow("untouched") << text << true << QList<Edit>{} << true << true;
        QTest::newRow("typed") << text << true << QList<Edit>{{4, 0, QStringLiteral("x")}} << false << false;
        QTest::newRow("typed and deleted again")
            << text << true << QList<Edit>{{4, 0, QStringLiteral("x")}, {4, 1, {}}} << true << true;
        // An edit that changes nothing: the answer has to come from the characters, not from the
        // fact that an edit was recorded.
        QTest::newRow("replaced by the same letter") << text << true << QList<Edit>{{0, 1, QStringLiteral("d")}} << true
                                                     << true;
        // Replaces the "r" of return at 13; the length stays 22, so comparing sizes cannot settle
        // it.
        QTest::newRow("same length, one letter changed")
            << text << true << QList<Edit>{{13, 1, QStringLiteral("x")}} << false << false;
        QTest::newRow("two places edited, one restored")
            << text << true
            << QList<Edit>{{0, 0, QStringLiteral("#")}, {20, 1, QStringLiteral("2")}, {0, 1, {}}} << false << false;
        // The "1" stands at 20 in the reference, at 21 while the "#" is in front, and at 20 again
        // once that is deleted.
        QTest::newRow("two places edited, both restored")
            << text << true
            << QList<Edit>{{0, 0, QStringLiteral("#")}, {21, 1, QStringLiteral("2")}, {0, 1, {}},
                           {20, 1, QStringLiteral("1")}}
            << true << true;
        // Starting unknown is not the same as starting different: the edits cancel out, and the
        // comparison has to discover that the texts are equal.
        QTest::newRow("unknown at first") << text << false << QList<Edit>{{4, 0, QStringLiteral("x")}, {4, 1, {}}}
                                          << true << true;
        QTest::newRow("everything deleted") << text << true << QList<Edit>{{0, int(text.size()), {}}} << false
                                            << false;
        QTest::newRow("an empty reference typed into") << QString() << true << QList<Edit>{{0, 0, QStringLiteral("a")}}
                                                       << false << false;
        // "e" and a combining acute accent against the precomposed letter.
        const QString precomposed = QStringLiteral("caf\u00e9 = 1\nx = 2\n");
        // The edited text is one unit longer than the reference and still canonically equal, so
        // differing lengths rule out equality but not canonical equality.
        QTest::newRow("decomposed in place of precomposed")
            << precomposed << true << QList<Edit>{{3, 1, QStringLiteral("e\u0301")}} << false << true;
        // The inserted accent joins the "e" before it, so what changes canonically begins one unit
        // ahead of the edit.
        QTest::newRow("a combining accent typed after a letter")
            << QStringLiteral("cafe = 1\n") << true << QList<Edit>{{4, 0, QStringLiteral("\u0301")}} << false << false;
        // The decomposed letter has pushed the "2" from 13 to 14. The accent alone would still
        // compare as canonically equal; the changed digit makes it false.
        QTest::newRow("decomposed, and another line edited")
            << precomposed << true << QList<Edit>{{3, 1, QStringLiteral("e\u0301")}, {14, 1, QStringLiteral("3")}}
            << false << false;
        QTest::newRow("a letter before a combining accent replaced")
            << QStringLiteral("cafe\u0301\n") << true << QList<Edit>{{3, 1, QStringLiteral("\u00e9")}, {4, 1, {}}}
            << false << true;
    }

    void afterEdits()
    {
        QFETCH(QString, reference);
        QFETCH(bool, startsEqual);
        QFETCH(QList<Edit>, edits);
        QFETCH(bool, equal);
        QFETCH(bool, canonical);

        // The text starts as the reference in every row; startsEqual decides only whether the
        // comparison is told so.
        Edited edited(reference, reference, startsEqual);
        for (const Edit& edit : edits) {
            edited.apply(edit);
        }
        QCOMPARE(edited.equals(), equal);
        QCOMPARE(edited.canonicallyEquals(), canonical);
        // Asked again, the answers stay.
        QCOMPARE(edited.equals(), equal);
        QCOMPARE(edited.canonicallyEquals(), canonical);
    }

    // Typing in a long text reads only next to the edit, whatever its size.
    void typingReadsOnlyNearTheEdit()
    {
        QString reference;
        for (int line = 0; line < 20000; ++line) {
            reference += QStringLiteral("    value_%1 = compute(%1)\n").arg(line);
        }
        Edited edited(reference, reference, true);
        const int middle = int(reference.size()) / 2;
        for (int i = 0; i < 50; ++i) {
            edited.apply({middle + i, 0, QStringLiteral("x")});
            QVERIFY(!edited.equals());
            QVERIFY(!edited.canonicallyEquals());
        }
        // Deletes the letters from last to first, so the text equals the reference again only at
        // the final step, i == 0.
        for (int i = 49; i >= 0; --i) {
            edited.apply({middle + i, 1, {}});
            QCOMPARE(edited.equals(), i == 0);
        }
        // The loops ask 150 times, which leaves fewer than 27 units a question on average. The
        // text has over 500,000 units, so a single full read would break the limit.
        QVERIFY(edited.unitsRead < 4000);
        // Asked after the limit was checked, so what this call reads does not count towards it.
        QVERIFY(edited.canonicallyEquals());
    }

    // Random edits over a small alphabet, so that texts often come back to
    // the reference, against comparing the whole texts.
    void randomEdits_data()
    {
        QTest::addColumn<quint32>("seed");
        // Fixed seeds make a failing row repeatable under its name.
        for (quint32 seed = 1; seed <= 12; ++seed) {
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
        }
    }

    void randomEdits()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        // The accented letter comes in both forms, giving texts that are canonically equal but not
        // equal. Removing a single unit can also part an accent from its "e".
        const QStringList pieces{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("\n"),
                                 QStringLiteral("\u00e9"), QStringLiteral("e\u0301"), QStringLiteral("e")};
        const auto randomText = [&](int pieceCount) {
            QString text;
            for (int i = 0; i < pieceCount; ++i) {
                text += pieces.at(random.bounded(int(pieces.size())));
            }
            return text;
        };
        const QString reference = randomText(40);
        // Even seeds start as known to be equal, odd ones as unknown.
        Edited edited(reference, reference, seed % 2 == 0);
        for (int step = 0; step < 300; ++step) {
            const int length = int(edited.text.size());
            // bounded() excludes its limit, so the + 1 allows an edit at the very end, and gives 0
            // for an empty text.
            const int position = random.bounded(length + 1);
            // Removes up to three units but never past the end: at position == length the limit is
            // 1 and the result 0.
            const int removed = random.bounded(std::min(3, length - position) + 1);
            // Often put back what the reference has there, so equality comes back.
            const QString inserted = random.bounded(3) == 0 ? reference.mid(position, removed) : randomText(random.bounded(3));
            edited.apply({position, removed, inserted});
            const bool equal = edited.text == reference;
            const bool canonical = edited.text.normalized(QString::NormalizationForm_C) ==
                                   reference.normalized(QString::NormalizationForm_C);
            // Asked on about half the steps and before equals(), so edits pile up between
            // canonical answers, and equals() is tried both with and without one just before it.
            if (random.bounded(2) == 0) {
                QCOMPARE(edited.canonicallyEquals(), canonical);
            }
            QCOMPARE(edited.equals(), equal);
        }
    }
};

CORVEL_TEST_CLASS(TestTextComparison)
#include "tst_text_comparison.moc"
