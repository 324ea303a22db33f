// The image view: its caption and failure text, its frame, and files it
// must not read whole or at all (a FIFO, a tiny PNG declaring a huge
// picture); and the engine a stored choice starts with.
#include "CorvelTest.h"
#include "WebEditorTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "CorvelImageView.h"
#include "CorvelWebEditorViews.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using WebEditorTestSupport::png;

// Checks the image view with small files written by each test, from reading a file to the caption
// and the frame around the picture. readImage() is tried directly on files it must refuse, and
// setFileURL() is followed through the imageLoaded signal to the caption. The data-driven tests
// cover frameSize(), which needs no view, and the reading of the stored engine name from the
// shared defaults.
class TestImageView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captionAndFailure()
    {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("photo.png"));
        WorkspaceFixture::writeAt(photo, png(QSize(640, 480)));
        const QString fake = dir.filePath(QStringLiteral("notes.png"));
        WorkspaceFixture::writeAt(fake, "just text");
        CorvelImageView view;
        view.resize(800, 700);
        view.show();
        QSignalSpy loaded(&view, &CorvelImageView::imageLoaded);
        // A fast read may end before the view awaits it: counts, not waits.
        view.setFileURL(QUrl::fromLocalFile(photo));
        // The signal is emitted once for each finished read, failed ones included, which is why
        // the count below goes on to 2.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
        QCOMPARE(view.captionLabel()->text(), QStringLiteral("photo.png · 640 × 480 · read-only"));
        view.setFileURL(QUrl::fromLocalFile(fake));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 10000);
        QCOMPARE(view.captionLabel()->text(), QStringLiteral("Unable to display notes.png."));
    }

    void refusedFiles()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
        // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
        // does here, so a read that did not refuse the file would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!CorvelImageView::readImage(fifo));
        // A valid PNG header naming 40,000 × 40,000 pixels, in a few dozen bytes.
        const QByteArray huge = WebEditorTestSupport::pngDeclaring(QSize(40000, 40000));
        QBuffer header;
        header.setData(huge);
        header.open(QIODevice::ReadOnly);
        // Only the header is read for this. It shows that the size is understood, so the refusal
        // below is not due to a broken header. At 4 bytes a pixel the picture would need 6.4 GB.
        QCOMPARE(QImageReader(&header).size(), QSize(40000, 40000));
        const QString bomb = dir.filePath(QStringLiteral("bomb.png"));
        WorkspaceFixture::writeAt(bomb, huge);
        QVERIFY(!CorvelImageView::readImage(bomb));
        const QString fine = dir.filePath(QStringLiteral("fine.png"));
        WorkspaceFixture::writeAt(fine, png(QSize(3, 2)));
        // An ordinary file must still be read, or refusing everything would pass the checks above.
        QCOMPARE(CorvelImageView::readImage(fine).value_or(QImage()).size(), QSize(3, 2));
    }

    void frameSize_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("frame");
        QTest::newRow("fits") << QSize(100, 50) << QSize(400, 400) << QSize(100, 50);
        // 532 less 32 leaves 500 for the picture, half of its 1000, so the height becomes 250.
        QTest::newRow("scaled to width") << QSize(1000, 500) << QSize(532, 1000) << QSize(500, 250);
        // 20 less 32 is negative, so each side is held at 1.
        QTest::newRow("narrower than 33") << QSize(100, 100) << QSize(20, 20) << QSize(1, 1);
    }
    void frameSize()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, available);
        QFETCH(QSize, frame);
        QCOMPARE(CorvelImageView::frameSize(image, available), frame);
    }

    void storedEngine_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("native");
        QTest::newRow("native") << "native" << true;
        // A null string stands for an absent key: the test then removes the key instead of storing
        // an empty text.
        QTest::newRow("missing") << QString() << false;
        QTest::newRow("ace") << "ace" << false;
        QTest::newRow("capital Native") << "Native" << false;
        QTest::newRow("other") << "vim" << false;
    }
    void storedEngine()
    {
        QFETCH(QString, stored);
        QFETCH(bool, native);
        CorvelUserDefaults& defaults = CorvelUserDefaults::standard();
        if (stored.isNull()) {
            defaults.remove(QStringLiteral("Corvel.EditorEngine"));
        } else {
            defaults.setValue(QStringLiteral("Corvel.EditorEngine"), stored);
        }
        // Only the exact lower-case "native" selects the native editor; an absent, differently
        // written or unknown value does not.
        QCOMPARE(CorvelWebEditorViews::storedEngine(defaults) == CorvelEditorEngine::native, native);
        // The defaults are shared by the whole process, so the row's value is taken out again.
        defaults.remove(QStringLiteral("Corvel.EditorEngine"));
    }
};

CORVEL_TEST_CLASS(TestImageView)
#include "tst_image_view.moc"
