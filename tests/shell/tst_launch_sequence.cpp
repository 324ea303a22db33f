// What launching prepares before any window: the application folders gate
// what needs them; the web editor's mode table gates nothing else.
#include "CorvelTest.h"
#include "CorvelAppProcess.h"

#include "ShellTestSupport.h"

#include "CorvelLaunchSequence.h"
#include "CorvelLogCapture.h"
#include "CorvelProjectLaunch.h"
#include "QelUrlUtility.h"

#include <QProcess>
#include <QJsonObject>
#include <QJsonDocument>
#include <QJsonArray>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

bool anyStartsWith(const QStringList& messages, const QString& prefix)
{
    return std::any_of(messages.begin(), messages.end(), [&prefix](const QString& m) { return m.startsWith(prefix); });
}

// Sets an environment variable while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QString& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Stands in for the interpreter start and the mode table.
struct LaunchRecorder {
    int interpreterStarts = 0;
    int modeLoads = 0;

    explicit LaunchRecorder(std::optional<CorvelError> modesFailure)
    {
        CorvelLaunchSequence::Hooks& hooks = CorvelLaunchSequence::hooks();
        hooks.startInterpreter = [this] { ++interpreterStarts; };
        hooks.loadEditorModes = [this, modesFailure]() -> tl::expected<void, CorvelError> {
            ++modeLoads;
            if (modesFailure)
                return tl::make_unexpected(*modesFailure);
            return {};
        };
    }
    ~LaunchRecorder() { CorvelLaunchSequence::hooks() = CorvelLaunchSequence::Hooks(); }
};

QString sampleFile()
{
    return QelUrlUtility::sampleFileURL().value_or(QUrl()).toLocalFile();
}

}  // namespace

class TestLaunchSequence : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A mode table that fails to load is logged; the interpreter still
    // starts and the sample file is still installed.
    void theModeTableGatesNothingElse_data()
    {
        QTest::addColumn<bool>("modesFail");
        QTest::newRow("the modes load") << false;
        QTest::newRow("the modes fail to load") << true;
    }

    void theModeTableGatesNothingElse()
    {
        QFETCH(bool, modesFail);
        const CorvelError failure(QStringLiteral("QelFSAceBackend"), 3, QStringLiteral("The mode table is unreadable"));
        LaunchRecorder recorder(modesFail ? std::optional<CorvelError>(failure) : std::nullopt);
        const QString sample = sampleFile();
        QVERIFY(!sample.isEmpty());
        QFile::remove(sample);
        CorvelLogCapture log;

        QVERIFY(CorvelLaunchSequence::prepareProcess());

        QCOMPARE(recorder.modeLoads, 1);
        QCOMPARE(recorder.interpreterStarts, 1);
        const QStringList errors = log.messages(kolog_level::error);
        QCOMPARE(errors.contains(QStringLiteral("awakeFromNib ") + failure.description()), modesFail);
        QVERIFY2(modesFail || !anyStartsWith(errors, QStringLiteral("awakeFromNib ")), qPrintable(errors.join(u'\n')));
        const QByteArray templateBytes = readTestFile(QelUrlUtility::newDocumentTemplateURL().value_or(QUrl()).toLocalFile());
        QVERIFY(!templateBytes.isEmpty());
        QCOMPARE(readTestFile(sample), templateBytes);
    }

    // Without the application folders, nothing that stands on them runs:
    // no mode table, no interpreter, no sample file; the error is logged.
    void withoutTheFoldersNothingElseRuns()
    {
        QTemporaryDir data;
        // A file where the application's folder belongs.
        QVERIFY(writeTestFile(data.filePath(QStringLiteral("corvel/")) + QelUrlUtility::appFolderName, "not a folder"));
        const ScopedEnvironment dataHome("XDG_DATA_HOME", data.path());
        LaunchRecorder recorder(std::nullopt);
        const QString sample = sampleFile();
        QFile::remove(sample);
        CorvelLogCapture log;

        QVERIFY(!CorvelLaunchSequence::prepareProcess());

        QCOMPARE(recorder.modeLoads, 0);
        QCOMPARE(recorder.interpreterStarts, 0);
        QVERIFY(!QFileInfo::exists(sample));
        const QStringList errors = log.messages(kolog_level::error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("awakeFromNib ")), qPrintable(errors.first()));
    }

    // The sample file is copied once; a copy that fails is logged at the
    // debug level only.
    void theSampleFileIsInstalledOnce()
    {
        const QString sample = sampleFile();
        QVERIFY(writeTestFile(sample, "# the user's own\n"));
        CorvelProjectLaunch::installSampleFile();
        QCOMPARE(readTestFile(sample), QByteArray("# the user's own\n"));

        QTemporaryDir dir;
        // A home without its Documents folder: the copy has nowhere to go.
        const ScopedEnvironment home("HOME", dir.filePath(QStringLiteral("missing")));
        QVERIFY(!QelUrlUtility::sampleFileURL().value_or(QUrl()).toLocalFile().startsWith(QFileInfo(sample).absolutePath()));
        CorvelLogCapture log;
        CorvelProjectLaunch::installSampleFile();
        QVERIFY2(anyStartsWith(log.messages(kolog_level::debug), QStringLiteral("save_sample ")),
                 qPrintable(log.messages(kolog_level::debug).join(u'\n')));
        QVERIFY(log.messages(kolog_level::error).isEmpty());
    }
};

CORVEL_TEST_CLASS(TestLaunchSequence)

// The real corvel ended as soon as its launcher is on screen, while the
// packages a beginner imports first are still loading on their own thread:
// it must still end cleanly, every time.
class TestEarlyQuit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aStartEndedAtItsFirstFrameExitsCleanly()
    {
        for (int start = 0; start < 8; ++start) {
            QTemporaryDir home;
            QVERIFY(home.isValid());
            QProcess corvel;
            QVERIFY(CorvelAppProcess::start(corvel, QStringLiteral("corvel-app"), home, true));
            QTRY_COMPARE_WITH_TIMEOUT(corvel.state(), QProcess::NotRunning, 60000);
            QVERIFY2(corvel.readAllStandardOutput().contains("shown"), qPrintable(corvel.readAllStandardError()));
            QCOMPARE(corvel.exitStatus(), QProcess::NormalExit);
            QCOMPARE(corvel.exitCode(), 0);
        }
    }

    // A defaults file cut short: the real corvel keeps the values before the
    // cut, sets the file as it was aside, and, as the analytics switch was
    // lost with the rest, sends nothing until the user chooses again.
    void aDamagedDefaultsFileIsSetAsideAtLaunch()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString config = home.filePath(QStringLiteral(".config/corvel"));
        QVERIFY(QDir().mkpath(config));
        QByteArray whole = R"({
    "Corvel.Test.KeptList": ["/home/u/a", "/home/u/b"],
    "Corvel.TesterTicketsTipDismissed": true,
    "tevralite.analytics-enabled.v1": false
})";
        const QByteArray cut = whole.left(whole.indexOf("\"tevralite"));
        QFile file(config + QStringLiteral("/defaults.json"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(cut) == cut.size());
        file.close();
        QProcess corvel;
        QVERIFY(CorvelAppProcess::start(corvel, QStringLiteral("corvel-app"), home, true));
        QTRY_COMPARE_WITH_TIMEOUT(corvel.state(), QProcess::NotRunning, 60000);
        QCOMPARE(corvel.exitCode(), 0);

        const QStringList copies = QDir(config).entryList({QStringLiteral("defaults.corrupt-*.json")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(config + u'/' + copies.first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), cut);
        QFile rewritten(config + QStringLiteral("/defaults.json"));
        QVERIFY(rewritten.open(QIODevice::ReadOnly));
        const QJsonObject kept = QJsonDocument::fromJson(rewritten.readAll()).object();
        QCOMPARE(kept.value(QStringLiteral("Corvel.Test.KeptList")).toArray().size(), 2);
        QCOMPARE(kept.value(QStringLiteral("Corvel.TesterTicketsTipDismissed")).toBool(), true);
        QCOMPARE(kept.value(QStringLiteral("tevralite.analytics-enabled.v1")), QJsonValue(false));
    }
};

CORVEL_TEST_CLASS(TestEarlyQuit)
#include "tst_launch_sequence.moc"
