// Window frames kept per project and for the launcher, as a later start
// reads them back.
#include "CorvelTest.h"

#include "CorvelUserDefaults.h"
#include "CorvelWindowFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWidget>

namespace {

QRect kept(const QString& key)
{
    QWidget later;
    CorvelWindowFrame::keep(&later, key);
    return later.geometry();
}

}  // namespace

class TestWindowFrame : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each project folder has its own key, whichever way its path is
    // written; the launcher has one of its own.
    void keysPerProject()
    {
        const QString a = CorvelWindowFrame::projectKey(QUrl::fromLocalFile(QStringLiteral("/tmp/p/a")));
        QCOMPARE(CorvelWindowFrame::projectKey(QUrl::fromLocalFile(QStringLiteral("/tmp/p/a/"))), a);
        QCOMPARE(CorvelWindowFrame::projectKey(QUrl::fromLocalFile(QStringLiteral("/tmp/p/./b/../a"))), a);
        QVERIFY(CorvelWindowFrame::projectKey(QUrl::fromLocalFile(QStringLiteral("/tmp/p/b"))) != a);
        QVERIFY(CorvelWindowFrame::launcherKey() != a);
    }

    // A frame the user gave a window comes back in the next window made
    // under its key, whether the window was hidden or resized last; a
    // window never shown leaves nothing.
    void frameComesBack()
    {
        const QString key = QStringLiteral("Corvel.WindowFrame.Test.comesBack");
        {
            QWidget unshown;
            CorvelWindowFrame::keep(&unshown, key);
            unshown.resize(333, 222);
        }
        QWidget fresh;
        QVERIFY(!CorvelWindowFrame::keep(&fresh, key));

        QWidget window;
        QVERIFY(!CorvelWindowFrame::keep(&window, QStringLiteral("Corvel.WindowFrame.Test.other")));
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(420, 310);
        QTRY_COMPARE(kept(QStringLiteral("Corvel.WindowFrame.Test.other")).size(), QSize(420, 310));
        window.resize(380, 290);
        window.hide();
        QCOMPARE(kept(QStringLiteral("Corvel.WindowFrame.Test.other")).size(), QSize(380, 290));
    }

    // A frame kept on a larger screen comes back within the available one.
    void keptWithinTheScreen()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QString key = QStringLiteral("Corvel.WindowFrame.Test.large");
        {
            QWidget window;
            CorvelWindowFrame::keep(&window, key);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.setGeometry(available.right() + 500, available.bottom() + 400, available.width() * 2, available.height() * 2);
            window.hide();
        }
        QWidget later;
        QVERIFY(CorvelWindowFrame::keep(&later, key));
        QVERIFY2(available.contains(later.geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(later.x()).arg(later.y()).arg(later.width()).arg(later.height())));
    }
};

CORVEL_TEST_CLASS(TestWindowFrame)

#include "tst_window_frame.moc"
