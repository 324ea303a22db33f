// `corvel --intent` against the real application: the built corvel opened
// on a project folder, then asked from the command line to analyze it; the
// analysis runs in that window and its result is stored with the project.
#include "CorvelTest.h"

#include "ShellTestSupport.h"

#include "CorvelStandardPaths.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>

namespace {

constexpr int kStartTimeout = 120000;

struct Answer {
    int status = -1;
    QString out;
    QString err;
};

// One run of the small corvel with `arguments`, to its end.
Answer ask(const QStringList& arguments)
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/corvel"), arguments);
    Answer answer;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return answer;
    }
    answer.status = process.exitCode();
    answer.out = QString::fromUtf8(process.readAllStandardOutput());
    answer.err = QString::fromUtf8(process.readAllStandardError());
    return answer;
}

// The task of the last task record the application stored for the project
// at `folder` (its catalog names the project's folder in the data home).
QString lastTask(const QString& folder)
{
    QDirIterator catalogs(CorvelStandardPaths::applicationSupportDirectory(), {QStringLiteral("catalog.json")},
                          QDir::Files, QDirIterator::Subdirectories);
    while (catalogs.hasNext()) {
        const QString catalog = catalogs.next();
        const QJsonArray projects =
            QJsonDocument::fromJson(readTestFile(catalog)).object().value(QStringLiteral("projects")).toArray();
        for (const QJsonValue& entry : projects) {
            const QJsonObject project = entry.toObject();
            if (project.value(QStringLiteral("lastKnownPath")).toString() != folder) {
                continue;
            }
            const QString document = QFileInfo(catalog).dir().filePath(
                project.value(QStringLiteral("projectInstanceID")).toString() + QStringLiteral("/workspace.json"));
            return QJsonDocument::fromJson(readTestFile(document))
                .object()
                .value(QStringLiteral("project"))
                .toObject()
                .value(QStringLiteral("lastTaskResult"))
                .toObject()
                .value(QStringLiteral("task"))
                .toString();
        }
    }
    return {};
}

}  // namespace

class TestIntentsInTheApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        if (m_application.state() != QProcess::NotRunning) {
            m_application.terminate();
            if (!m_application.waitForFinished(20000)) {
                m_application.kill();
                m_application.waitForFinished(5000);
            }
        }
    }

    void analyzeFromTheCommandLine()
    {
        QTemporaryDir dir;
        const QString project = makeFolder(dir.filePath(QStringLiteral("analyzed")));
        QVERIFY(writeTestFile(project + QStringLiteral("/main.py"), "def f(x):\n    return x + 1\n\nprint(f(1))\n"));

        // The application, as a user starts it on a folder.
        m_application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_application.start(QCoreApplication::applicationDirPath() + QStringLiteral("/corvel"), {project});
        QVERIFY(m_application.waitForStarted(10000));
        // Its window is open once it lists the project.
        QVERIFY(QTest::qWaitFor(
            [] { return ask({QStringLiteral("--list-projects")}).out.contains(QStringLiteral("\tanalyzed\n")); },
            kStartTimeout));

        const Answer analyzed =
            ask({QStringLiteral("--intent"), QStringLiteral("Analyze Python Project"), QStringLiteral("--project"),
                 QStringLiteral("analyzed")});
        QCOMPARE(analyzed.err, QString());
        QCOMPARE(analyzed.out, QStringLiteral("Started analyzing analyzed.\n"));
        QCOMPARE(analyzed.status, 0);

        // The window's analysis ran: the application stored its record as
        // the project's last task.
        QVERIFY2(QTest::qWaitFor([&] { return lastTask(project) == QStringLiteral("analyze"); }, kStartTimeout),
                 qPrintable(lastTask(project)));
    }

private:
    QProcess m_application;
};

CORVEL_TEST_CLASS(TestIntentsInTheApplication)
#include "tst_intents_application.moc"
