/*
 * Checks the helper client's rules for plain data: package queries, request bodies, bounded
 * output, command transcripts, git and Docker listings, versions and release records. Most tests
 * hand a literal input to a static function of CorvelExternalHelperClient and compare the result.
 * The Docker tests read one reply by several routes, as a decoded response, as its JSON body and
 * with the output as bytes after the JSON, and require equal snapshots. Large inventories are also
 * compared with rows read one at a time and sorted here, which serves as a simple reference. One
 * test runs git itself in a temporary repository.
 */
#include "CorvelExternalHelperClient.h"
#include "CorvelHelperOutputBytes.h"
#include "CorvelTest.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

using Client = CorvelExternalHelperClient;
using namespace Qt::StringLiterals;

namespace {

// Runs git in `dir` with a clean identity; the output of a successful run.
std::optional<QByteArray> git(const QString& dir, const QStringList& arguments)
{
    // Returns nothing when git cannot start, runs out of time, crashes or exits with an error. A
    // successful run that prints nothing, such as git init -q, returns an empty byte array inside
    // the optional, so a bare QVERIFY on the result still passes.
    QProcess process;
    process.setWorkingDirectory(dir);
    // Starts from the current environment, which keeps PATH for finding git. A commit needs both
    // an author and a committer, and GIT_CONFIG_NOSYSTEM leaves the machine-wide configuration
    // out.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("GIT_AUTHOR_NAME", "Test");
    environment.insert("GIT_AUTHOR_EMAIL", "test@example.org");
    environment.insert("GIT_COMMITTER_NAME", "Test");
    environment.insert("GIT_COMMITTER_EMAIL", "test@example.org");
    environment.insert("GIT_CONFIG_NOSYSTEM", "1");
    process.setProcessEnvironment(environment);
    process.start(u"git"_s, arguments);
    if (!process.waitForFinished(CorvelTest::scaled(30000)) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// Bytes of a literal that holds NULs.
template <qsizetype N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the NUL that ends the literal, hence N - 1: for "a\0b" N is 4 and three bytes are
    // kept. Without a length the constructor would stop at the first NUL and lose the rest.
    return QByteArray(text, N - 1);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestHelperUtilities : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void packageSearchTakesTheWholeQuery_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");  // empty: refused
        QTest::newRow("three letters") << QString("req") << QStringList{"requests", "requests-oauthlib"};
        QTest::newRow("dotted name") << QString("zope.interface") << QStringList{"zope.interface"};
        QTest::newRow("leading space") << QString(" req") << QStringList{};
        QTest::newRow("leading hyphen") << QString("-req") << QStringList{};
        // A query with a line break after it is refused rather than trimmed to "req". A pattern
        // ending in $ would let "req\n" through, since $ also matches before a final line break.
        QTest::newRow("line break after") << QString("req\n") << QStringList{};
        QTest::newRow("carriage return and line break after") << QString("req\r\n") << QStringList{};
    }
    void packageSearchTakesTheWholeQuery()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        // Nothing listens at this path, and the search does not need it to: the names come from
        // the index set below.
        Client client(CorvelTest::sandboxRoot() + u"/runtime/no-helper.sock"_s);
        QStringList asked;
        client.setPackageNameIndex(
            {[]() -> QCoro::Task<tl::expected<CorvelPackageNameList, CorvelError>> {
                 co_return CorvelPackageNameList::fromNames({"requests", "requests-oauthlib", "zope.interface"});
             },
             [&asked](const QString& prefix, const CorvelPackageNameList& all, int limit) {
                 asked.append(prefix);
                 QStringList matching;
                 for (const QString& name : all.toStringList()) {
                     if (name.startsWith(prefix) && matching.size() < limit) {
                         matching.append(name);
                     }
                 }
                 return matching;
             }});
        const auto results = QCoro::waitFor(client.searchPackageIndex(query, 10));
        // An empty list in the row stands for a refusal. That asked is empty too shows the query
        // was turned down before the index was consulted.
        if (names.isEmpty()) {
            QCOMPARE(results.error(), CorvelExternalHelperError::installFailed(u"Enter a PyPI package name or prefix."_s));
            QVERIFY(asked.isEmpty());
            return;
        }
        QVERIFY(results);
        QStringList found;
        for (const auto& result : *results) {
            found.append(result.name);
        }
        QCOMPARE(found, names);
    }

    void runRequestBody()
    {
        const QUrl project = QUrl::fromLocalFile("/home/u/proj");
        // Absent optional values leave their keys out instead of writing nulls. The true given
        // before the last argument adds nothing here, because there is no configuration to take a
        // target from.
        const QJsonObject bare = Client::makeRunRequestBody("print(1)", project, std::nullopt, std::nullopt, true, std::nullopt);
        QCOMPARE(bare, (QJsonObject{{"code", "print(1)"}, {"projectPath", "/home/u/proj"}}));

        Client::RunRequestConfiguration configuration;
        configuration.arguments = {"-v"};
        configuration.environmentVariables = {{"A", "1"}};
        configuration.scriptRelativePath = "main.py";
        // With false in that place the script path is withheld although the configuration has one.
        // The six keys are listed in alphabetical order because that is how QJsonObject returns
        // them.
        const QJsonObject withoutTarget =
            Client::makeRunRequestBody("", project, QString("main.py"), configuration, false, QString("/usr/bin/python3"));
        QCOMPARE(withoutTarget.keys(), (QStringList{"arguments", "code", "customInterpreterPath", "environmentVariables",
                                                    "filename", "projectPath"}));
        QVERIFY(!withoutTarget.contains("workingDirectoryPath"));
        configuration.workingDirectoryPath = "/home/u/proj/src";
        const QJsonObject withTarget = Client::makeRunRequestBody("", project, std::nullopt, configuration, true, std::nullopt);
        QCOMPARE(withTarget.value("scriptRelativePath").toString(), QString("main.py"));
        QCOMPARE(withTarget.value("workingDirectoryPath").toString(), QString("/home/u/proj/src"));
        QVERIFY(!withTarget.contains("moduleName"));
    }

    void base64Output_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        // Values that are not text, text that is empty and text that is not base64 come back as an
        // empty string, so the caller gets no error to handle.
        QTest::newRow("number") << QJsonValue(42) << QString();
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QString();
        QTest::newRow("empty") << QJsonValue("") << QString();
        QTest::newRow("percent signs") << QJsonValue("%%%") << QString();
        QTest::newRow("text") << QJsonValue(QString::fromLatin1(QByteArray("h\xC3\xA9llo").toBase64())) << QString("h\u00E9llo");
        // FF cannot occur in UTF-8 and turns into U+FFFD while the letters around it survive. The
        // literal is split because "\xFFb" would read the b as a further hex digit.
        QTest::newRow("invalid UTF-8 replaced") << QJsonValue(QString::fromLatin1(QByteArray("a\xFF" "b").toBase64())) << QString("a\uFFFDb");
    }
    void base64Output()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(Client::decodeBase64Output(value), text);
    }

    void boundedOutput()
    {
        // The limit is counted in UTF-8 bytes, but the tail kept after a cut is counted in
        // characters. For plain ASCII the two agree, so the first cases use it.
        const qsizetype limit = 8 * 1024 * 1024;
        QString text;
        Client::appendBoundedOutput(QString(), text);
        QVERIFY(text.isEmpty());

        text = QString(limit - 1, u'a');
        Client::appendBoundedOutput(u"b"_s, text);
        QCOMPARE(text.size(), limit);  // exactly 8 MiB is kept whole

        Client::appendBoundedOutput(u"c"_s, text);  // one byte over
        const QString marker = u"\u2026 earlier output was dropped \u2026\n"_s;
        // Each ellipsis takes three bytes: 6 for the two, 28 for the text between them and 1 for
        // the line feed. In UTF-16 units the marker is 31 long, which is what marker.size() counts
        // below.
        QCOMPARE(marker.toUtf8().size(), 35);
        QVERIFY(text.startsWith(marker));
        // The cut goes down to 4 MiB and not just below the limit, so nearly 4 MiB more of such
        // output fits before the next cut. The text is now 31 + 4194304 units long.
        QCOMPARE(text.size(), marker.size() + 4 * 1024 * 1024);
        QVERIFY(text.endsWith(u"bc"_s));

        // The kept tail counts characters, not UTF-16 units: a surrogate pair is one.
        const QString face = u"\U0001F600"_s;  // 4 UTF-8 bytes, 2 UTF-16 units
        QString wide = face.repeated(4 * 1024 * 1024 + 10);
        Client::appendBoundedOutput(u"z"_s, wide);
        QVERIFY(wide.startsWith(marker));
        // 4194304 characters are kept: the z, one unit, and 4194303 faces of two units each,
        // 8388607 units in total. Counting units instead would keep about half as many faces and
        // could split one.
        QCOMPARE(wide.size() - marker.size(), 1 + 2 * (4 * 1024 * 1024 - 1));
        QVERIFY(wide.endsWith(face + u'z'));
    }

    // A streamed run's totals gather chunks and cut by the same rule at the
    // same chunk, with multi-byte characters counted in UTF-8 across chunks.
    void boundedOutputOfChunks()
    {
        const QString face = u"\U0001F600"_s;
        // Up to the run of b the chunks add up to 6 + 3145728 + 1228800 + 4194304 = 8568838 bytes,
        // past 8388608, so that chunk makes the cut. Counted in UTF-16 units the sum is 7954438
        // and nothing would be cut, so a running total in the wrong unit shows up there. What
        // follows, about 2 MiB, stays within the limit.
        const QList<QString> chunks{u"start "_s, QString(3 * 1024 * 1024, u'a'), QString(), face.repeated(300 * 1024),
                                    QString(4 * 1024 * 1024, u'b'), u"\u00e9nd"_s, QString(2 * 1024 * 1024, u'c'), u"!"_s};
        QString text;
        Client::BoundedOutput total;
        QVERIFY(total.isEmpty());
        for (const QString& chunk : chunks) {
            Client::appendBoundedOutput(chunk, text);
            total.append(chunk);
            QCOMPARE(total.text(), text);
        }
        QVERIFY(text.startsWith(u"\u2026 earlier output was dropped \u2026\n"_s));
        QVERIFY(!total.isEmpty());
        // Handed over without the room kept for more output.
        const QString taken = total.takeText();
        QCOMPARE(taken, text);
        QVERIFY2(taken.capacity() - taken.size() <= 1024 * 1024, qPrintable(QString::number(taken.capacity())));
        QVERIFY(total.isEmpty());
    }

    void commandExitStatus_data()
    {
        QTest::addColumn<QByteArray>("transcript");
        QTest::addColumn<std::optional<qint32>>("status");
        const QByteArray end = "__CORVEL_COMMAND_END__:";
        // A terminal echoes the typed command, so the marker first appears followed by %d. The
        // status comes from the marker that a number follows: 0 here.
        QTest::newRow("echoed then printed") << QByteArray("$ ... printf '" + end + "%d\\n'\r\n" + end + "0\r\n$ ") << std::optional<qint32>(0);
        QTest::newRow("last of two") << QByteArray(end + "3\n" + end + "7\n") << std::optional<qint32>(7);
        QTest::newRow("negative") << QByteArray(end + "-1\n") << std::optional<qint32>(-1);
        QTest::newRow("line break alone") << QByteArray(end + "\n") << std::optional<qint32>();
        QTest::newRow("echo only") << QByteArray(end + "%d\\n'") << std::optional<qint32>();
        QTest::newRow("lone minus") << QByteArray(end + "-\n") << std::optional<qint32>();
        QTest::newRow("minus inside") << QByteArray(end + "1-2\n") << std::optional<qint32>();
        // 4294967296 is 2 to the power 32. Cut to 32 bits it would become 0 and pass for a
        // successful command, so the row expects no status.
        QTest::newRow("beyond 32 bits") << QByteArray(end + "4294967296\n") << std::optional<qint32>();
        // D9 A3 is the UTF-8 form of U+0663, a digit outside ASCII; a test for digits in general
        // would accept it.
        QTest::newRow("other digits") << QByteArray(end + "\xD9\xA3\n") << std::optional<qint32>();
        QTest::newRow("no marker") << QByteArray("exit 0\n") << std::optional<qint32>();
    }
    void commandExitStatus()
    {
        QFETCH(QByteArray, transcript);
        QFETCH(std::optional<qint32>, status);
        QCOMPARE(Client::parseCommandExitStatus(transcript, u"__CORVEL_COMMAND_END__:"_s), status);
    }

    void commandOutput()
    {
        const QByteArray payload("pip output\n\xFF bytes kept");
        const QByteArray base64 = payload.toBase64();
        // The echoed command names both markers before the output does; the begin marker that
        // counts stands on a line of its own. The base64 is broken after 8 characters, as a
        // terminal may wrap it, and the line breaks must not spoil the decoding.
        const QByteArray transcript = "$ __corvel ... printf '\\n__CORVEL_COMMAND_BEGIN__\\n' ... __CORVEL_COMMAND_END__:%d\r\n"
                                      "\r\n__CORVEL_COMMAND_BEGIN__\r\n"
                                      + base64.left(8) + "\r\n" + base64.mid(8) + "\r\n__CORVEL_COMMAND_END__:0\r\n";
        const auto output = Client::extractCommandOutput(transcript, u"__CORVEL_COMMAND_BEGIN__"_s, u"__CORVEL_COMMAND_END__:"_s);
        QCOMPARE(output, std::optional<QByteArray>(payload));
        QVERIFY(!Client::extractCommandOutput("__CORVEL_COMMAND_BEGIN__\n@@@@\n__CORVEL_COMMAND_END__:0",
                                              u"__CORVEL_COMMAND_BEGIN__"_s, u"__CORVEL_COMMAND_END__:"_s));
        QVERIFY(!Client::extractCommandOutput("no markers", u"__CORVEL_COMMAND_BEGIN__"_s, u"__CORVEL_COMMAND_END__:"_s));
    }

    void gitStatusFields()
    {
        // Fields end in NUL. An entry is a two-character status, a space and a path, and a rename
        // is followed by the old path as a field of its own. The last field, "M ", is too short to
        // hold a path and is dropped, which leaves three changes.
        const QByteArray output = bytes("M  a.py\0R  new.py\0old.py\0?? b.txt\0M \0");
        const QList<Client::GitChange> changes = Client::parseGitStatus(output);
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes.at(0), (Client::GitChange{"M ", "a.py", {}}));
        // The rename is written new name first: the row names the new file.
        QCOMPARE(changes.at(1), (Client::GitChange{"R ", "new.py", "old.py"}));
        QCOMPARE(changes.at(2), (Client::GitChange{"??", "b.txt", {}}));
        // A rename with nothing after it keeps its own path.
        QCOMPARE(Client::parseGitStatus(bytes("R  last.py\0")), (QList<Client::GitChange>{{"R ", "last.py", {}}}));
    }

    void gitBranchList_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QList<Client::GitBranch>>("expected");
        // A group has four pieces: full name, short name, a star for the current branch and the
        // upstream. The line feed written after a group lands at the front of the next group's
        // first piece and must not become part of the name. An empty upstream gives none.
        QTest::newRow("two groups and the piece after the last separator")
            << bytes("refs/heads/main\0main\0*\0origin/main\0\nrefs/remotes/origin/main\0origin/main\0 \0\0\n")
            << QList<Client::GitBranch>{{"refs/heads/main", "main", false, true, "origin/main"},
                                        {"refs/remotes/origin/main", "origin/main", true, false, {}}};
        // Leaving origin/HEAD out still has to use up its four pieces, or refs/heads/x would be
        // read from the wrong place.
        QTest::newRow("origin/HEAD skipped, the next group still read")
            << bytes("refs/remotes/origin/HEAD\0origin/HEAD\0 \0\0\nrefs/heads/x\0x\0 \0\0\n")
            << QList<Client::GitBranch>{{"refs/heads/x", "x", false, false, {}}};
        QTest::newRow("empty full name skipped")
            << bytes("\0ghost\0 \0\0\nrefs/heads/y\0y\0*\0\0")
            << QList<Client::GitBranch>{{"refs/heads/y", "y", false, true, {}}};
        QTest::newRow("fewer than four pieces") << bytes("refs/heads/a\0a\0") << QList<Client::GitBranch>{};
    }

    void gitBranchList()
    {
        QFETCH(QByteArray, output);
        QFETCH(QList<Client::GitBranch>, expected);
        QCOMPARE(Client::parseGitBranches(output), expected);
    }

    void gitHistoryList()
    {
        // Five fields make a commit: hash, short hash, author, date and subject. The literals are
        // split before the dates because \0 followed by 20 would be read as the octal escape \020.
        const QByteArray output =
            bytes("h1\0s1\0Ada\0" "2024-05-01T12:34:56Z\0one\0\nh2\0s2\0Bob\0" "2024-05-01 12:34:56 +0200\0two\0\n"
                  "\0s3\0Cy\0" "2024-05-01T12:34:56Z\0three\0\nh4\0s4\0Di\0" "2024-05-01T12:34:56Z\0four\0");
        const QList<Client::GitCommit> commits = Client::parseGitHistory(output);
        // The third group's empty hash ends the list.
        QCOMPARE(commits.size(), 2);
        QCOMPARE(commits.at(0).date, std::optional<QDateTime>(QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC)));
        QCOMPARE(commits.at(1).subject, QString("two"));
        // A date in another form does not cost the commit: the second entry stays, without a date.
        QVERIFY(!commits.at(1).date);
        QVERIFY(Client::parseGitHistory(bytes("a\0b\0c\0d\0")).isEmpty());
    }

    void gitPathChecks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("basic");
        QTest::addColumn<bool>("strict");
        // The basic check refuses an empty path and control or format characters. The strict one
        // also refuses a leading slash and a .. piece; an empty piece, as in a//b, passes both.
        QTest::newRow("plain") << "a/b.py" << true << true;
        QTest::newRow("double slash") << "a//b" << true << true;
        QTest::newRow("parent piece") << "a/../b" << true << false;
        QTest::newRow("absolute") << "/etc/passwd" << true << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("control") << "a\u200Eb" << false << false;
    }

    void gitPathChecks()
    {
        QFETCH(QString, path);
        QFETCH(bool, basic);
        QFETCH(bool, strict);
        QCOMPARE(Client::passesBasicPathCheck(path), basic);
        QCOMPARE(Client::passesStrictPathCheck(path), strict);
    }

    void gitStatusOfARealRename()
    {
        if (QStandardPaths::findExecutable(u"git"_s).isEmpty()) {
            QSKIP("git is not installed");
        }
        QTemporaryDir repository;
        const QString dir = repository.path();
        QVERIFY(git(dir, {"init", "-q"}));
        QVERIFY(writeFile(dir + "/old.py", "print('moved')\n"));
        QVERIFY(writeFile(dir + "/kept.py", "x = 1\n"));
        QVERIFY(git(dir, {"add", "."}));
        QVERIFY(git(dir, {"commit", "-q", "-m", "start"}));
        // git mv stages the rename, so its letter is in the first status column: "R ". The space
        // in the new name shows that -z output carries paths unquoted.
        QVERIFY(git(dir, {"mv", "old.py", "new name.py"}));
        QVERIFY(writeFile(dir + "/kept.py", "x = 2\n"));
        const auto status = git(dir, {"status", "--porcelain=v1", "-z"});
        QVERIFY(status);
        const QList<Client::GitChange> changes = Client::parseGitStatus(*status);
        QCOMPARE(changes.size(), 2);
        const auto rename = std::find_if(changes.begin(), changes.end(), [](const auto& c) { return c.status == "R "; });
        QVERIFY(rename != changes.end());
        QCOMPARE(rename->path, QString("new name.py"));
        QCOMPARE(rename->originalPath, std::optional<QString>("old.py"));
        const auto modified = std::find_if(changes.begin(), changes.end(), [](const auto& c) { return c.status == " M"; });
        QVERIFY(modified != changes.end());
        QCOMPARE(modified->path, QString("kept.py"));
    }

    void versions_data()
    {
        QTest::addColumn<QString>("lhs");
        QTest::addColumn<QString>("rhs");
        QTest::addColumn<int>("order");
        QTest::newRow("gate passes at equal") << QString("0.5.0") << QString("0.5.0") << 0;
        QTest::newRow("gate fails below") << QString("0.5.0") << QString("0.5.1") << -1;
        // Runs of digits compare as numbers, 10 above 9; as plain text 0.4.10 would come before
        // 0.4.9.
        QTest::newRow("numeric runs") << QString("0.4.10") << QString("0.4.9") << 1;
        QTest::newRow("ten after five") << QString("0.10.0") << QString("0.5.0") << 1;
        // When one version is the start of the other, the shorter one is lower, so 0.5 does not
        // satisfy a need for 0.5.0.
        QTest::newRow("prefix first") << QString("0.5") << QString("0.5.0") << -1;
        // The v is not stripped: it ranks above a digit. With it removed, 9 against 10 would give
        // -1.
        QTest::newRow("no v handling") << QString("v0.9") << QString("0.10") << 1;
    }
    void versions()
    {
        QFETCH(QString, lhs);
        QFETCH(QString, rhs);
        QFETCH(int, order);
        QCOMPARE(CorvelHelperRecords::compareHelperVersions(lhs, rhs), order);
        // Swapping the sides must flip the sign exactly, so the two orders can never both claim
        // the higher version.
        QCOMPARE(CorvelHelperRecords::compareHelperVersions(rhs, lhs), -order);
    }

    void releaseAcceptance_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("accepted");
        // An empty field name leaves the base document as it is; each other row changes one
        // member, so a refusal can be put down to that member.
        QTest::newRow("as published") << QString() << QJsonValue() << true;
        QTest::newRow("digest of 63") << QString("sha256") << QJsonValue(QString(63, u'a')) << false;
        QTest::newRow("digest not hex") << QString("sha256") << QJsonValue(QString(63, u'a') + u'g') << false;
        QTest::newRow("digest and a line break") << QString("sha256") << QJsonValue(QString(64, u'a') + u'\n') << false;
        QTest::newRow("channel upper case") << QString("channel") << QJsonValue("STABLE") << false;
        QTest::newRow("schema 2") << QString("schemaVersion") << QJsonValue(2) << false;
        QTest::newRow("size 0") << QString("size") << QJsonValue(0) << false;
        // The download address has to match on three points, one per row: https, the expected host
        // and the releases folder on it.
        QTest::newRow("plain http") << QString("downloadURL") << QJsonValue("http://storage.example/corvel-helper-releases/releases/a.dmg") << false;
        QTest::newRow("other host") << QString("downloadURL") << QJsonValue("https://evil.example/corvel-helper-releases/releases/a.dmg") << false;
        QTest::newRow("outside releases") << QString("downloadURL") << QJsonValue("https://storage.example/corvel-helper-releases/a.dmg") << false;
    }
    void releaseAcceptance()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(bool, accepted);
        QJsonObject document{{"schemaVersion", 1},
                             {"channel", "stable"},
                             {"version", "0.6.0"},
                             {"publishedAt", "2026-01-01"},
                             {"downloadURL", "https://storage.example/corvel-helper-releases/releases/0.6.0.dmg"},
                             {"sha256", QString(32, u'a') + QString(32, u'F')},
                             {"size", 10},
                             {"minimumMacOSVersion", "13.0"}};
        if (!field.isEmpty()) {
            document.insert(field, value);
        }
        // Parsing succeeds for the refused rows too, schemaVersion 2 and size 0 included. The
        // refusal is the job of isAcceptableRelease, so a caller has to ask it after fromJson.
        const auto release = Client::HelperRelease::fromJson(document);
        QVERIFY(release);
        QCOMPARE(Client::isAcceptableRelease(*release, u"storage.example"_s), accepted);
    }

    void dockerStatusText()
    {
        // Listed as web10 and then web9, the containers must come out as web9, web10: numbers
        // inside names compare by value.
        const QByteArray container1 =
            R"({"ID":"a1","Image":"nginx","Command":"c","CreatedAt":"t","RunningFor":"r","Ports":"","State":"running","Status":"Up","Names":"web10"})";
        const QByteArray container2 =
            R"({"ID":"a2","Image":"nginx","Command":"c","CreatedAt":"t","RunningFor":"r","Ports":"","State":"running","Status":"Up","Names":"web9"})";
        // With neither repository nor tag, the image is shown by its identifier: the sha256:
        // prefix is dropped and the first 12 digits are kept.
        const QByteArray image =
            R"({"Containers":"1","CreatedAt":"t","CreatedSince":"s","Digest":"d","ID":"sha256:0123456789abcdef","Repository":"<none>","Size":"1","Tag":"<none>"})";
        // The output is one text divided by marker lines, here with CRLF endings. The line "not
        // json" is skipped, whereas a JSON row that lacks a needed key, as in broken below, fails
        // the whole reply.
        Client::DockerCommandResponse response{true, 0,
                                               QString::fromUtf8("__CORVEL_DOCKER_CONTEXT__default\r\n__CORVEL_DOCKER_VERSION__27.0\r\n"
                                                                 "__CORVEL_DOCKER_CONTAINERS__\r\n" + container1 + "\r\n" + container2
                                                                 + "\r\nnot json\r\n__CORVEL_DOCKER_IMAGES__\r\n" + image
                                                                 + "\r\n__CORVEL_DOCKER_NETWORKS__\r\n__CORVEL_DOCKER_VOLUMES__\r\n"),
                                               QString()};
        const auto snapshot = Client::DockerSnapshot::fromStatusResponse(response);
        QVERIFY(snapshot);
        QCOMPARE(snapshot->context, QString("default"));
        QCOMPARE(snapshot->serverVersion, QString("27.0"));
        QCOMPARE(snapshot->containers.size(), 2);
        QCOMPARE(snapshot->containers.at(0).name, QString("web9"));
        QCOMPARE(snapshot->images.at(0).displayReference(), QString("0123456789ab"));
        QVERIFY(snapshot->networks.isEmpty() && snapshot->volumes.isEmpty());

        // Rows with escapes and text past ASCII read as the Qt classes read them.
        const QByteArray container3 =
            "{\"ID\":\"a3\",\"Image\":\"py\",\"Command\":\"\\\"python app.py\\\"\\t\",\"CreatedAt\":\"t\",\"RunningFor\":\"r\","
            "\"Ports\":\"\",\"State\":\"exited\",\"Status\":\"Exited\",\"Names\":\"caf\xc3\xa9\\u00e9-1\"}";
        Client::DockerCommandResponse escaped = response;
        // The added row has the same accented letter twice in its name, once as raw UTF-8 and once
        // escaped, and both must read alike. Its name sorts before web9, so it is found at index
        // 0.
        escaped.stdoutText.replace(QString::fromUtf8(container1), QString::fromUtf8(container1 + "\n" + container3));
        const auto withEscapes = Client::DockerSnapshot::fromStatusResponse(escaped);
        QVERIFY(withEscapes);
        QCOMPARE(withEscapes->containers.size(), 3);
        QCOMPARE(withEscapes->containers.at(0).name, QString::fromUtf8("caf\xc3\xa9\xc3\xa9-1"));
        QCOMPARE(withEscapes->containers.at(0).command, QStringLiteral("\"python app.py\"\t"));

        Client::DockerCommandResponse broken = response;
        broken.stdoutText.replace(u"\"Names\":\"web9\""_s, u"\"Other\":\"x\""_s);
        QCOMPARE(Client::DockerSnapshot::fromStatusResponse(broken).error().kind(), CorvelExternalHelperError::Kind::underlying);

        // Success with exit code 0 is not enough: a reply without the version marker is refused.
        const auto noVersion = Client::DockerSnapshot::fromStatusResponse({true, 0, u"__CORVEL_DOCKER_CONTEXT__x\n"_s, {}});
        QCOMPARE(noVersion.error(), CorvelExternalHelperError::dockerFailed(u"Docker returned an invalid service response."_s));
        const auto failed = Client::DockerSnapshot::fromStatusResponse({false, 1, u" \n"_s, u"\t"_s});
        QCOMPARE(failed.error().message(), QString("Docker could not list its containers."));
        // ok is true here, but exit code 1 still makes it a failure. The message joins the trimmed
        // error text and the trimmed output, in that order, with a line feed.
        const auto failedWithText = Client::DockerSnapshot::fromStatusResponse({true, 1, u" out \n"_s, u" err "_s});
        QCOMPARE(failedWithText.error().message(), QString("err\nout"));

        // The reply's body read straight gives what its decoded response
        // gives, the usual body and any other alike, and so does the body
        // with the output as bytes after its JSON.
        Client::DockerCommandResponse spaced = escaped;
        spaced.stdoutText = u"\u00a0\u2003 "_s + spaced.stdoutText + u"\u3000"_s;
        for (const Client::DockerCommandResponse& each :
             {response, escaped, broken, spaced, Client::DockerCommandResponse{true, 0, u"__CORVEL_DOCKER_CONTEXT__x\n"_s, {}},
              Client::DockerCommandResponse{false, 1, u" \n"_s, u"\t"_s},
              Client::DockerCommandResponse{true, 1, u" out \n"_s, u" err "_s}}) {
            // Compact output with just the response's own members is the body in its usual form.
            // The extra member and the indented layout that follow make it differ from that, and
            // the result must not change.
            QJsonObject body = each.toJson();
            QCOMPARE(Client::DockerSnapshot::fromStatusBody(QJsonDocument(body).toJson(QJsonDocument::Compact)),
                     Client::DockerSnapshot::fromStatusResponse(each));
            body.insert(u"extra"_s, 1);
            QCOMPARE(Client::DockerSnapshot::fromStatusBody(QJsonDocument(body).toJson()),
                     Client::DockerSnapshot::fromStatusResponse(each));
            CorvelXPCWire::JsonObjectWriter head;
            head.add(u"exitCode"_s, each.exitCode);
            head.add(u"ok"_s, each.ok);
            head.add(u"extra"_s, 1);
            // write() ends the JSON head with the byte counts of the two texts and puts their
            // bytes after a line feed; the literals below show the form.
            QCOMPARE(Client::DockerSnapshot::fromStatusBody(
                         CorvelHelperRecords::OutputBytes::write(head, each.stdoutText.toUtf8(), each.stderrText.toUtf8())),
                     Client::DockerSnapshot::fromStatusResponse(each));
        }
        // In turn: no JSON, stderr missing, stdout as a number, ok as text, a fractional exit
        // code, and a head that announces five bytes when one follows. The last must fail rather
        // than read past the end.
        for (const QByteArray& body : {QByteArray("not json"), QByteArray(R"({"ok":true,"exitCode":0,"stdout":"x"})"),
                                       QByteArray(R"({"ok":true,"exitCode":0,"stdout":1,"stderr":""})"),
                                       QByteArray("{\"exitCode\":0,\"ok\":\"yes\",\"stderrBytes\":0,\"stdoutBytes\":1}\nx"),
                                       QByteArray("{\"exitCode\":0.5,\"ok\":true,\"stderrBytes\":0,\"stdoutBytes\":1}\nx"),
                                       QByteArray("{\"exitCode\":0,\"ok\":true,\"stderrBytes\":0,\"stdoutBytes\":5}\nx")}) {
            QCOMPARE(Client::DockerSnapshot::fromStatusBody(body).error().kind(), CorvelExternalHelperError::Kind::underlying);
        }
    }

    // Thousands of containers are read in slices side by side: the snapshot
    // is the one that reading every line with the Qt classes and sorting
    // the whole list once gives, equal names in line order, and a bad line
    // in any slice fails the whole reply.
    void aLargeInventoryReadsAsOneList_data()
    {
        QTest::addColumn<int>("containers");
        QTest::addColumn<int>("distinctNames");
        QTest::addColumn<int>("badLine");  // -1: none
        QTest::newRow("one slice") << 7 << 7 << -1;
        QTest::newRow("names spread over every slice") << 2003 << 2003 << -1;
        QTest::newRow("equal names across slices") << 1700 << 9 << -1;
        QTest::newRow("bad line in the first slice") << 1700 << 1700 << 3;
        QTest::newRow("bad line in the last slice") << 1700 << 1700 << 1699;
    }
    void aLargeInventoryReadsAsOneList()
    {
        QFETCH(int, containers);
        QFETCH(int, distinctNames);
        QFETCH(int, badLine);
        QByteArray out = "__CORVEL_DOCKER_CONTEXT__default\n__CORVEL_DOCKER_VERSION__27.0\n__CORVEL_DOCKER_CONTAINERS__\n";
        QList<Client::DockerContainer> expected;
        for (int i = 0; i < containers; ++i) {
            // Names out of order, numbers inside them, some past ASCII or escaped.
            const int n = (i * 7919) % containers % distinctNames;
            const QString name = (n % 5 == 0 ? u"Web-%1"_s : n % 5 == 1 ? u"caf\u00e9-%1"_s : u"web-%1"_s).arg(n);
            const QString id = u"%1"_s.arg(i, 12, 16, QLatin1Char('0'));
            const QJsonObject row{{"Command", u"\"python app.py\" %1"_s.arg(i)}, {"CreatedAt", "t"}, {"ID", id},
                                  {"Image", "web"}, {"Names", name}, {"Ports", ""}, {"RunningFor", "r"},
                                  {"State", "running"}, {"Status", "Up"}, {"Labels", "a=b"}};
            // Valid JSON without the needed keys; a line that is no JSON would merely be skipped
            // and fail nothing.
            out += i == badLine ? QByteArray(R"({"ID":"x","Names":"no other keys"})")
                                : QJsonDocument(row).toJson(QJsonDocument::Compact);
            out += '\n';
            expected.append(Client::DockerContainer::fromRow(*Client::DockerPSRow::fromJson(row)));
        }
        out += "__CORVEL_DOCKER_IMAGES__\n"
               R"({"Containers":"1","CreatedAt":"t","CreatedSince":"s","Digest":"d","ID":"sha256:0123456789abcdef","Repository":"py","Size":"1","Tag":"3.12"})"
               "\n"
               R"({"Containers":"1","CreatedAt":"t","CreatedSince":"s","Digest":"d","ID":"sha256:0123456789abcdef","Repository":"py","Size":"1","Tag":"3.9"})"
               "\n__CORVEL_DOCKER_NETWORKS__\n__CORVEL_DOCKER_VOLUMES__\n";
        // The sort must be stable, since equal names are expected in line order. Slices read side
        // by side have to keep that order when they are joined, earlier slice first.
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return CorvelHelperRecords::localizedStandardCompare(a.name, b.name) < 0;
        });
        const Client::DockerCommandResponse response{true, 0, QString::fromUtf8(out), QString()};
        const auto snapshot =
            Client::DockerSnapshot::fromStatusBody(QJsonDocument(response.toJson()).toJson(QJsonDocument::Compact));
        if (badLine >= 0) {
            QVERIFY(!snapshot);
            QCOMPARE(snapshot.error().kind(), CorvelExternalHelperError::Kind::underlying);
            return;
        }
        QVERIFY(snapshot);
        QCOMPARE(snapshot->containers.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(snapshot->containers.at(i), expected.at(i));
        }
        QCOMPARE(snapshot->images.size(), 2);
        QCOMPARE(snapshot->images.at(0).tag, u"3.9"_s);
        QCOMPARE(Client::DockerSnapshot::fromStatusResponse(response), snapshot);
    }

    // A large reply in the helper's own forms is read in pieces side by side,
    // cut at escaped line feeds or, with the text as bytes after the JSON,
    // after line feeds: it reads as the Qt classes read the whole body,
    // whatever the text holds near the cuts and at its ends.
    void aLargeReplyReadsInPiecesAsAWhole_data()
    {
        QTest::addColumn<QString>("value");  // each row's status, its last member
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("unescapedQuote");
        QTest::newRow("plain") << u"python app.py"_s << QString() << QString() << false;
        // Cutting at an escaped line feed means looking for a backslash and an n. Here a backslash
        // in the text stands before an ordinary n, so after escaping an even run of backslashes
        // precedes the letter and no line ends there.
        QTest::newRow("backslashes before an n, quotes, tabs, text past ASCII")
            << u"a\\nb \\\\n \"q\"\t\u00e9 \U0001F600 \\"_s << QString() << QString() << false;
        QTest::newRow("carriage returns and white space at the ends") << u"x\r\ny"_s << u" \t\n"_s << u"\r\n \n"_s << false;
        QTest::newRow("white space past ASCII at the ends") << u"x"_s << u"\u00a0 "_s << u" \u3000"_s << false;
        QTest::newRow("a quote left unescaped") << u"python app.py"_s << QString() << QString() << true;
    }
    void aLargeReplyReadsInPiecesAsAWhole()
    {
        QFETCH(QString, value);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, unescapedQuote);
        QString out = before + u"__CORVEL_DOCKER_CONTEXT__default\n__CORVEL_DOCKER_VERSION__27.0\n__CORVEL_DOCKER_CONTAINERS__\n"_s;
        // Status sorts last among the keys, so value and the row number stand right before the end
        // of the line, where cuts are made. Line endings alternate between CRLF and LF.
        for (int i = 0; i < 6000; ++i) {
            const QJsonObject row{{"Command", "python app.py"}, {"CreatedAt", "t"}, {"ID", QString::number(i, 16)},
                                  {"Image", "web"}, {"Names", u"web-%1"_s.arg(i % 97)}, {"Ports", ""},
                                  {"RunningFor", "r"}, {"State", "running"}, {"Status", value + QString::number(i)}};
            out += QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)) + (i % 2 ? u"\n"_s : u"\r\n"_s);
        }
        out += u"__CORVEL_DOCKER_IMAGES__\n__CORVEL_DOCKER_NETWORKS__\n__CORVEL_DOCKER_VOLUMES__\n"_s + after;
        QByteArray body = QJsonDocument(Client::DockerCommandResponse{true, 0, out, QString()}.toJson()).toJson(QJsonDocument::Compact);
        // Guards the test itself: if the member order or the size changed, the body might no
        // longer be read in pieces and the checks below would prove little.
        QVERIFY(body.startsWith("{\"exitCode\":0,\"ok\":true,\"stderr\":\"\",\"stdout\":\""));
        QVERIFY(body.size() > 1024 * 1024);
        if (unescapedQuote) {
            // Taking the backslash from a quote near the middle ends the stdout string early, so
            // the body is no longer JSON. The damage lies far from the head, in a piece that must
            // still report it.
            body.remove(body.indexOf("\\\"", body.size() / 2), 1);
        }
        const auto read = Client::DockerSnapshot::fromStatusBody(body);
        // Qt's own parser decides what the body is. When it refuses, the reading in pieces must
        // refuse as well, even if other pieces read without error.
        const QJsonDocument whole = QJsonDocument::fromJson(body);
        if (!whole.isObject()) {
            QVERIFY(unescapedQuote);
            QCOMPARE(read.error().kind(), CorvelExternalHelperError::Kind::underlying);
            return;
        }
        const auto response = Client::DockerCommandResponse::fromJson(whole.object());
        QVERIFY(response);
        const auto expected = Client::DockerSnapshot::fromStatusResponse(*response);
        QVERIFY(expected);
        QCOMPARE(expected->containers.size(), 6000);
        QCOMPARE(read, expected);
        CorvelXPCWire::JsonObjectWriter head;
        head.add(u"exitCode"_s, 0);
        head.add(u"ok"_s, true);
        QCOMPARE(Client::DockerSnapshot::fromStatusBody(CorvelHelperRecords::OutputBytes::write(head, out.toUtf8(), {})),
                 expected);
    }

    // A refresh takes the rows it lists again, byte for byte, as the last
    // read left them; any row that changed is read afresh, in its place in
    // the order.
    void aRefreshReadsChangedRowsAfresh_data()
    {
        QTest::addColumn<int>("changed");  // the row whose status and name change; -1: none
        QTest::addColumn<int>("gone");     // the row no longer listed; -1: none
        QTest::newRow("nothing changed") << -1 << -1;
        QTest::newRow("a row's status and name") << 700 << -1;
        QTest::newRow("a row gone, a new one first") << -1 << 5;
    }
    void aRefreshReadsChangedRowsAfresh()
    {
        QFETCH(int, changed);
        QFETCH(int, gone);
        const auto reply = [](const QList<QJsonObject>& rows) {
            QString out = u"__CORVEL_DOCKER_CONTEXT__default\n__CORVEL_DOCKER_VERSION__27.0\n__CORVEL_DOCKER_CONTAINERS__\n"_s;
            for (const QJsonObject& row : rows) {
                out += QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)) + u'\n';
            }
            out += u"__CORVEL_DOCKER_IMAGES__\n__CORVEL_DOCKER_NETWORKS__\n__CORVEL_DOCKER_VOLUMES__\n"_s;
            return QJsonDocument(Client::DockerCommandResponse{true, 0, out, QString()}.toJson()).toJson(QJsonDocument::Compact);
        };
        const auto container = [](int i, const QString& status, const QString& name) {
            return QJsonObject{{"Command", "c"}, {"CreatedAt", "t"}, {"ID", u"%1"_s.arg(i, 12, 16, QLatin1Char('0'))},
                               {"Image", "web"}, {"Names", name}, {"Ports", ""}, {"RunningFor", "r"},
                               {"State", "running"}, {"Status", status}};
        };
        QList<QJsonObject> rows;
        for (int i = 0; i < 2000; ++i) {
            rows.append(container(i, u"Up"_s, u"web-%1"_s.arg(i)));
        }
        QVERIFY(Client::DockerSnapshot::fromStatusBody(reply(rows)));
        // The rows the first read knew are kept for the next once its workers are done.
        QThreadPool::globalInstance()->waitForDone();
        if (changed >= 0) {
            // The identifier stays the same while status and name change, so a row matched by
            // identifier alone would come back stale. The new name also has to move it from place
            // 700 to the front.
            rows[changed] = container(changed, u"Exited (1)"_s, u"aaa-first"_s);
        }
        if (gone >= 0) {
            // One out and one in keeps the count at 2000, but rows 0 to 4 move down by one place.
            // Reuse by position would give them their neighbours' data.
            rows.removeAt(gone);
            rows.prepend(container(9999, u"Created"_s, u"web-new"_s));
        }
        QList<Client::DockerContainer> expected;
        for (const QJsonObject& row : rows) {
            expected.append(Client::DockerContainer::fromRow(*Client::DockerPSRow::fromJson(row)));
        }
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return CorvelHelperRecords::localizedStandardCompare(a.name, b.name) < 0;
        });
        const auto snapshot = Client::DockerSnapshot::fromStatusBody(reply(rows));
        QVERIFY(snapshot);
        QCOMPARE(snapshot->containers, expected);
    }

    void smallRules()
    {
        // An absent value leaves its key out, while an empty text is sent as it is: the helper can
        // tell no region from an empty one.
        QCOMPARE(Client::makeAWSRequestBody(std::nullopt, std::nullopt), QJsonObject());
        QCOMPARE(Client::makeAWSRequestBody(QString("dev"), std::nullopt), (QJsonObject{{"profile", "dev"}}));
        QCOMPARE(Client::makeAWSRequestBody(std::nullopt, QString()), (QJsonObject{{"region", ""}}));

        QVERIFY(Client::validateGCloudResponseStatus(200));
        QCOMPARE(Client::validateGCloudResponseStatus(401).error(), CorvelExternalHelperError::unauthorized());
        // 404 is told apart from other failures because a helper too old for the service has no
        // such path; the message asks for an update.
        QCOMPARE(Client::validateGCloudResponseStatus(404).error().message(),
                 QString("GCP Services requires Corvel Helper 0.3.2 or later. Update the Helper, then try again."));
        QCOMPARE(Client::validateGCloudResponseStatus(500).error(), CorvelExternalHelperError::invalidResponse());

        QVERIFY(!Client::containsControlCharacter(QString()));
        QVERIFY(!Client::containsControlCharacter(u"src/caf\u00E9.py"_s));
        QVERIFY(Client::containsControlCharacter(u"a\nb"_s));
        QVERIFY(Client::containsControlCharacter(u"a\u200Eb"_s));  // a format character

        QCOMPARE(Client::url(u"v1/status"_s).path(), QString("/v1/status"));
        QCOMPARE(Client::url(u"v1/status"_s).toString(), QString("x-corvel-helper://service/v1/status"));
        const QString id = Client::makeRequestID();
        // A UUID as text: 32 hex digits and 4 hyphens, without braces, in upper case.
        QCOMPARE(id.size(), 36);
        QCOMPARE(id, id.toUpper());
    }
};

CORVEL_TEST_CLASS(TestHelperUtilities)
#include "tst_helper_utilities.moc"
