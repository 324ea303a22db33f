// Project replace in the file the native editor shows: the new text arrives
// as one undoable edit with the caret kept, the buffer clean; undo brings the
// old text back as an unsaved edit.
#include "CorvelTest.h"

#include "CorvelProjectFileOperations.h"
#include "EditorHostTestSupport.h"

#include <QTest>

class TestEditorReplace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replacingInTheShownFileIsOneUndoStep_data()
    {
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("shownBefore");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("LF") << QByteArray("foo = 1\nfoo = 2\n") << QByteArray("value = 1\nvalue = 2\n")
                            << QStringLiteral("foo = 1\nfoo = 2\n") << QStringLiteral("value = 1\nvalue = 2\n");
        QTest::newRow("CRLF") << QByteArray("foo = 1\r\nfoo = 2\r\n") << QByteArray("value = 1\r\nvalue = 2\r\n")
                              << QStringLiteral("foo = 1\nfoo = 2\n") << QStringLiteral("value = 1\nvalue = 2\n");
    }

    void replacingInTheShownFileIsOneUndoStep()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(QByteArray, written);
        QFETCH(QString, shownBefore);
        QFETCH(QString, shownAfter);

        EditorFixture f;
        f.workspace.write(QStringLiteral("a.py"), onDisk);
        f.start();
        QVERIFY(f.open(QStringLiteral("a.py")));
        f.view().setSelectedRange({12, 0});

        const auto result = QCoro::waitFor(f.model->files().replaceInProject(
            QStringLiteral("foo"), QStringLiteral("value"), {{f.workspace.url(QStringLiteral("a.py")), std::nullopt, std::nullopt}},
            true, false));
        QVERIFY(result);
        QCOMPARE(*result, qint64(2));
        QCOMPARE(f.workspace.read(QStringLiteral("a.py")), written);
        QCOMPARE(f.view().string(), shownAfter);
        QCOMPARE(f.view().selectedRange(), (CorvelTextRange{12, 0}));
        QVERIFY(!f.model->isDirty());

        // A reload would have cleared the undo history.
        f.view().undo();
        QCOMPARE(f.view().string(), shownBefore);
        QVERIFY(f.model->isDirty());
        QCOMPARE(f.workspace.read(QStringLiteral("a.py")), written);
    }
};

CORVEL_TEST_CLASS(TestEditorReplace)
#include "tst_editor_replace.moc"
