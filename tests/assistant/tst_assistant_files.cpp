// The assistant's file side on real temporary folders: the file rule and
// relative paths (links included), the agent's tools with their limits,
// edit proposals and their diff, the current-file context, project-action
// proposals and the action log.
#include "CorvelTest.h"

#include "CorvelAssistantActionLog.h"
#include "CorvelAssistantAgentTools.h"
#include "CorvelAssistantContextBuilder.h"
#include "CorvelAssistantEditProposal.h"
#include "CorvelAssistantFilePolicy.h"
#include "CorvelAssistantProjectAction.h"
#include "CorvelAssistantText.h"
#include "QelUrlUtility.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A project folder "Project" inside a temporary folder, with files.
class ProjectFolder {
public:
    // The project sits one level below the temporary root, so a path such as "../outside.py"
    // leaves the project yet still points into a folder that is deleted with m_dir.
    ProjectFolder() { QDir().mkpath(path()); }
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative = {}) const
    {
        return relative.isEmpty() ? m_dir.filePath(QStringLiteral("Project"))
                                  : m_dir.filePath(QStringLiteral("Project/") + relative);
    }
    QUrl url(const QString& relative = {}) const { return QUrl::fromLocalFile(path(relative)); }
    // Parent folders are made first because QFile::open does not create them, and Truncate lets a
    // second write replace the first. The helper has to return void, since QVERIFY contains a bare
    // return.
    void write(const QString& relative, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The arguments follow QFile::link: first what the link points to, then the link's own name
    // inside the project. Callers pass absolute targets, as a relative one would be resolved from
    // the folder that holds the link.
    void link(const QString& target, const QString& relative) const
    {
        QVERIFY(QFile::link(target, path(relative)));
    }

private:
    // Owns everything on disk: the whole tree is removed when the object goes out of scope, so
    // paths and URLs taken from it must not outlive it.
    QTemporaryDir m_dir;
};

// The sentence before the fence is part of the case: rows built with this helper also need the
// parser to find a block that does not start the reply.
QString toolBlock(const QString& json)
{
    return QStringLiteral("Let me look.\n```corvel-tool\n") + json + QStringLiteral("\n```\n");
}

}  // namespace

// Qt Test runs each function ending in _data first and then calls its partner once per row,
// fetching the columns by name. Tests build their own folders, so they do not depend on the order
// they run in.
class TestAssistantFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileRule_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("actionable");
        QTest::newRow("a source file") << "app/main.py" << true;
        QTest::newRow(".env") << ".env" << false;
        QTest::newRow(".env.local") << ".env.local" << false;
        // This row and server.PEM below hold names that match a blocked one only when case is
        // ignored.
        QTest::newRow(".ENV in capitals") << ".ENV" << false;
        QTest::newRow(".npmrc in a subfolder") << "web/.npmrc" << false;
        QTest::newRow("a PEM certificate") << "certs/server.PEM" << false;
        QTest::newRow("under build") << "build/out.py" << false;
        QTest::newRow("under dist") << "dist/a.py" << false;
        QTest::newRow("under __pycache__") << "pkg/__pycache__/m.py" << false;
        // This row and the next keep the secret rule from growing into a prefix or substring match
        // on "env".
        QTest::newRow("env.py is not a secret") << "env.py" << true;
        QTest::newRow("environment.yml is not a secret") << "environment.yml" << true;
        QTest::newRow("the project folder itself") << "" << false;
        QTest::newRow("outside through ..") << "../outside.py" << false;
    }
    void fileRule()
    {
        QFETCH(QString, relative);
        QFETCH(bool, actionable);
        ProjectFolder project;
        // No file is written here, so the rule has to decide from the path alone, and the first
        // row must be actionable although app/main.py does not exist. Joining the text by hand
        // keeps the .. piece for the rule to deal with.
        const QUrl file = relative.isEmpty() ? project.url() : QUrl::fromLocalFile(project.path() + u'/' + relative);
        QCOMPARE(CorvelAssistantFilePolicy::isActionable(file, project.url()), actionable);
    }

    // Inside the project the file is plainly a.py, but dist stands above the project folder and
    // still blocks it. The same rule reaches the other tests: with a temporary directory below a
    // folder of that name, rows that expect an actionable file would fail.
    void fileRuleCountsFoldersAboveTheProject()
    {
        QTemporaryDir dir;
        const QString project = dir.filePath(QStringLiteral("dist/Project"));
        QDir().mkpath(project);
        QVERIFY(!CorvelAssistantFilePolicy::isActionable(QUrl::fromLocalFile(project + QStringLiteral("/a.py")),
                                                         QUrl::fromLocalFile(project)));
    }

    // A link out of the project is outside, also for a file that does not
    // exist yet below a linked folder.
    void linksAreJudgedWhereTheyLead()
    {
        ProjectFolder project;
        QTemporaryDir outside;
        QFile secret(outside.filePath(QStringLiteral("secret.py")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("x = 1\n");
        secret.close();
        project.write("inside.py", "y = 2\n");
        project.link(secret.fileName(), "out.py");
        project.link(project.path("inside.py"), "alias.py");
        project.link(outside.path(), "linked");

        QVERIFY(!CorvelAssistantFilePolicy::isActionable(project.url("out.py"), project.url()));
        // QFileInfo::canonicalFilePath is empty for a missing file, so linked/new.py cannot be
        // resolved as a whole; its existing parent has to be resolved to see that it leads
        // outside.
        QVERIFY(!CorvelAssistantFilePolicy::isActionable(project.url("linked/new.py"), project.url()));
        QVERIFY(CorvelAssistantFilePolicy::isActionable(project.url("alias.py"), project.url()));
        QCOMPARE(CorvelAssistantFilePolicy::relativePath(project.url("alias.py"), project.url()), QStringLiteral("inside.py"));
        // Neither sub nor new.py exists, and the path still reduces to new.py. Reading is
        // stricter: readFilesLimits expects a path with a .. piece to be refused there even when
        // it would end inside the project.
        QCOMPARE(CorvelAssistantFilePolicy::relativePath(project.url("sub/../new.py"), project.url()), QStringLiteral("new.py"));
        // The project folder has no relative path at all, which is nullopt and not an empty
        // string.
        QCOMPARE(CorvelAssistantFilePolicy::relativePath(project.url(), project.url()), std::nullopt);

        // The agent reads the link under its target's path.
        const auto read = CorvelAssistantAgentFileService::readFiles({QStringLiteral("alias.py"), QStringLiteral("out.py")},
                                                                     project.url(), {});
        // A refused file does not stop the others, and its error repeats the name that was asked
        // for, while a file that was read appears under its resolved name. The blank line before
        // the closing tag comes from the file's own line feed plus the one the wrapper adds.
        QCOMPARE(read.content, QStringLiteral("\n<project-file path=\"inside.py\">\ny = 2\n\n</project-file>\n"
                                              "\n<file-error path=\"out.py\">Unavailable or blocked.</file-error>\n"));
        // Snapshots hold the files whose text was handed out, keyed by resolved relative path;
        // out.py leaves no entry. agentProposals passes a map of this form back in as the texts
        // the model has seen.
        QCOMPARE(read.fileSnapshots.keys(), QStringList{QStringLiteral("inside.py")});

        // An edit through the linked folder proposes nothing.
        const QString reply = QStringLiteral("```corvel-edit:linked/new.py\nprint(1)\n```\n");
        // A new file needs no snapshot, as the pkg/new.py row in agentProposals_data shows, so the
        // empty map is not what makes this fail; the link is.
        QVERIFY(CorvelAssistantEditProposal::proposals(reply, project.url(), std::nullopt, std::nullopt, {}).isEmpty());
        // A link and its target in one reply are one file named twice.
        const QString twice = QStringLiteral("```corvel-edit:alias.py\na\n```\n```corvel-edit:inside.py\nb\n```\n");
        // Both names get a snapshot and both bodies differ from the file, so neither the rule on
        // unread files nor the skipping of unchanged blocks can explain the empty result. The
        // duplicate shows only after alias.py is resolved to inside.py.
        QVERIFY(CorvelAssistantEditProposal::proposals(twice, project.url(), std::nullopt, std::nullopt,
                                                       {{QStringLiteral("alias.py"), QStringLiteral("y = 2\n")},
                                                        {QStringLiteral("inside.py"), QStringLiteral("y = 2\n")}})
                    .isEmpty());
    }

    void toolRequests_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("parsed");
        // Rows that must not parse leave this column empty, because toolRequests compares it only
        // when a request came back.
        QTest::addColumn<QString>("tool");
        QTest::newRow("read_files") << toolBlock(R"({"tool":"read_files","paths":["a.py"]})") << true << "read_files";
        QTest::newRow("a word after the fence is ignored")
            << QStringLiteral("```corvel-tool json\n{\"tool\":\"search\",\"query\":\"x\"}\n```") << true << "search";
        // A null list counts as no list, whereas a list with an entry of the wrong type, as in the
        // row with [1], rejects the whole request.
        QTest::newRow("null paths") << toolBlock(R"({"tool":"search","paths":null,"query":"q"})") << true << "search";
        // The blocks are identical and each is valid alone, so it is their number that refuses the
        // reply; the parser does not pick the first.
        QTest::newRow("two blocks") << toolBlock(R"({"tool":"search","query":"q"})") + toolBlock(R"({"tool":"search","query":"q"})")
                                    << false << "";
        // The JSON is complete here; what is missing is the closing fence, as in a reply that was
        // cut off.
        QTest::newRow("not closed") << QStringLiteral("```corvel-tool\n{\"tool\":\"search\"}") << false << "";
        QTest::newRow("paths of numbers") << toolBlock(R"({"tool":"read_files","paths":[1]})") << false << "";
        QTest::newRow("no tool") << toolBlock(R"({"paths":["a"]})") << false << "";
        QTest::newRow("not JSON") << toolBlock("read a.py") << false << "";
    }
    void toolRequests()
    {
        QFETCH(QString, reply);
        QFETCH(bool, parsed);
        QFETCH(QString, tool);
        const auto request = CorvelAssistantAgentToolRequest::parse(reply);
        QCOMPARE(request.has_value(), parsed);
        if (request) {
            QCOMPARE(request->tool, tool);
        }
    }

    // The visible text is the trimmed prose in front of a tool or edit block. A reply that is
    // nothing but a block gives an empty string, and a reply without a block is only trimmed.
    void visibleText()
    {
        QCOMPARE(CorvelAssistantAgentToolRequest::visibleText(QStringLiteral("  Plan.\n```corvel-edit:a.py\nx\n```")),
                 QStringLiteral("Plan."));
        QCOMPARE(CorvelAssistantAgentToolRequest::visibleText(QStringLiteral("```corvel-tool\n{}\n```")), QString());
        QCOMPARE(CorvelAssistantAgentToolRequest::visibleText(QStringLiteral(" just prose \n")), QStringLiteral("just prose"));
    }

    void readFilesLimits_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("content");
        // The same path nine times: the limit counts entries, not distinct files, and the error
        // replaces the whole result, so a.py is not read even once.
        QTest::newRow("nine paths") << QStringList(9, QStringLiteral("a.py"))
                                    << "Tool error: request between one and eight paths.";
        QTest::newRow("no paths") << QStringList() << "Tool error: request between one and eight paths.";
        QTest::newRow("absolute") << QStringList{QStringLiteral("/etc/passwd")}
                                  << "\n<file-error path=\"/etc/passwd\">Unavailable or blocked.</file-error>\n";
        QTest::newRow("a .. piece") << QStringList{QStringLiteral("sub/../a.py")}
                                    << "\n<file-error path=\"sub/../a.py\">Unavailable or blocked.</file-error>\n";
        // A path piece is refused only when it is exactly "..", so a test for names that start
        // with dots would wrongly block this folder.
        QTest::newRow("three dots are a name") << QStringList{QStringLiteral(".../b.py")}
                                               << "\n<project-file path=\".../b.py\">\nb\n</project-file>\n";
        // The file has 70,000 one-byte characters. That is well under 256,000 bytes, so the
        // character limit alone refuses it.
        QTest::newRow("over 64,000 characters") << QStringList{QStringLiteral("wide.py")}
                                                << "\n<file-error path=\"wide.py\">Unavailable or blocked.</file-error>\n";
        QTest::newRow("over 256,000 bytes") << QStringList{QStringLiteral("big.py")}
                                            << "\n<file-error path=\"big.py\">Unavailable or blocked.</file-error>\n";
        QTest::newRow("a FIFO is never opened") << QStringList{QStringLiteral("pipe.py")}
                                                << "\n<file-error path=\"pipe.py\">Unavailable or blocked.</file-error>\n";
    }
    void readFilesLimits()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, content);
        ProjectFolder project;
        project.write("a.py", "a");
        project.write(".../b.py", "b");
        project.write("wide.py", QByteArray(70000, 'w'));  // 70,000 characters, 70,000 bytes
        project.write("big.py", QByteArray(300000, 'b'));
        // Opening a FIFO for reading waits until something opens it for writing. Nothing does
        // here, so code that opened the path before checking its type would hang the test instead
        // of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(project.path("pipe.py")).constData(), 0600), 0);
        QCOMPARE(CorvelAssistantAgentFileService::readFiles(paths, project.url(), {}).content, content);
    }

    void combinedReadLimitStopsReading()
    {
        ProjectFolder project;
        // Each file stays below the 64,000 characters allowed for one file, so only the sum can
        // stop the read: a.py and b.py make 100,000, and c.py would bring it to 150,000.
        for (const char* name : {"a.py", "b.py", "c.py", "d.py"}) {
            project.write(QString::fromLatin1(name), QByteArray(50000, 'x'));
        }
        const auto result = CorvelAssistantAgentFileService::readFiles(
            {QStringLiteral("a.py"), QStringLiteral("b.py"), QStringLiteral("c.py"), QStringLiteral("d.py")},
            project.url(), {});
        // Checking the end of the content also proves that d.py gets no entry of its own: the
        // first file over the combined limit is reported and the loop ends there.
        QVERIFY(result.content.endsWith(
            QStringLiteral("\n<file-error path=\"c.py\">Combined read limit reached.</file-error>\n")));
        QCOMPARE(result.fileSnapshots.keys(), (QStringList{QStringLiteral("a.py"), QStringLiteral("b.py")}));
    }

    void editorTextWinsOverTheDisk()
    {
        ProjectFolder project;
        project.write("a.py", "saved\n");
        // Open editor texts are keyed by absolute path, unlike the snapshots, which are keyed by
        // relative path. The snapshot has to hold the unsaved text, because that is what the model
        // was shown and what a later edit is measured against.
        const auto result = CorvelAssistantAgentFileService::readFiles(
            {QStringLiteral("a.py")}, project.url(), {{project.path("a.py"), QStringLiteral("unsaved\n")}});
        QCOMPARE(result.fileSnapshots.value(QStringLiteral("a.py")), QStringLiteral("unsaved\n"));
    }

    void listingSkipsHiddenBlockedAndLinkedFolders()
    {
        ProjectFolder project;
        QTemporaryDir outside;
        // The outside folder needs a file of its own, otherwise a listing that followed the link
        // would look the same as one that did not.
        QFile(outside.filePath(QStringLiteral("x.py"))).open(QIODevice::WriteOnly);
        project.write("b.py", "");
        project.write("A.py", "");
        project.write("pkg/c.py", "");
        project.write(".hidden/d.py", "");
        project.write("build/e.py", "");
        project.write(".env", "");
        project.link(outside.path(), "linked");
        // b.py was written before A.py, so the expected order comes from sorting and not from
        // creation. Files in subfolders are listed with their path from the project.
        QCOMPARE(CorvelAssistantAgentFileService::projectFilePaths(project.url()),
                 (QStringList{QStringLiteral("A.py"), QStringLiteral("b.py"), QStringLiteral("pkg/c.py")}));
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("result");
        // Each hit is path, line number counted from 1 and the line in its own spelling; hits are
        // joined by line feeds with none at the end. The blanks around the query are dropped
        // before matching.
        QTest::newRow("trimmed, case-insensitive") << "  hello  " << "a.py:1: HELLO world\nb.py:2: say hello";
        QTest::newRow("CRLF ends lines, the CR not shown") << "crlf" << "w.py:2: crlf two";
        QTest::newRow("a lone CR stays in its line") << "lone" << "m.py:1: x\rlone";
        QTest::newRow("none") << "absent" << "No matches.";
        // A query of blanks is empty once trimmed and gives an error, which differs from a valid
        // query that finds nothing.
        QTest::newRow("empty") << "   " << "Tool error: provide a search query of at most 120 characters.";
        // One character over the limit of 120.
        QTest::newRow("too long") << QString(121, u'q') << "Tool error: provide a search query of at most 120 characters.";
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QString, result);
        // All rows search the same four files, so a new file or line must not contain another
        // row's query; one more "hello" would change the first row.
        ProjectFolder project;
        project.write("a.py", "HELLO world\n");
        project.write("b.py", "x\nsay hello\n");
        project.write("w.py", "one\r\ncrlf two\r\nthree\r\n");
        project.write("m.py", "x\rlone\n");
        QCOMPARE(CorvelAssistantAgentFileService::search(query, project.url()), result);
    }

    void searchLimits()
    {
        ProjectFolder project;
        // The file has 101 matching lines. The first is 407 characters long, "needle " plus 400,
        // to meet the line limit, and the hundred short ones exceed the limit on hits.
        project.write("a.py", QByteArray("needle ") + QByteArray(400, 'n') + "\n" + QByteArray("needle\n").repeated(100));
        const QStringList lines = CorvelAssistantAgentFileService::search(QStringLiteral("needle"), project.url()).split(u'\n');
        QCOMPARE(lines.size(), 80);
        // The 300 characters count the line's text alone. The prefix "a.py:1: " comes on top,
        // which makes this hit 308 characters long.
        QCOMPARE(lines.first().size(), QStringLiteral("a.py:1: ").size() + 300);
        QCOMPARE(lines.last(), QStringLiteral("a.py:80: needle"));
    }

    // The listing stops at 1,000 paths; a search reads only the first 500
    // of the sorted listing.
    void listingAndSearchCaps()
    {
        ProjectFolder project;
        for (int i = 0; i < 1100; ++i) {
            // The numbers are padded with zeros so that sorting by name is also sorting by number.
            project.write(QStringLiteral("f%1.py").arg(i, 4, 10, QLatin1Char('0')), "x\n");
        }
        const QStringList listed = CorvelAssistantAgentFileService::projectFilePaths(project.url());
        QCOMPARE(listed.size(), 1000);
        QVERIFY(std::is_sorted(listed.cbegin(), listed.cend()));

        ProjectFolder small;
        for (int i = 0; i < 600; ++i) {
            // Counting starts at 0, so f499.py is the 500th file and the last one searched. The
            // files f500.py to f599.py also contain the word, and a cap that was off by one in
            // either direction would change the result.
            small.write(QStringLiteral("f%1.py").arg(i, 3, 10, QLatin1Char('0')), i >= 499 ? "needle\n" : "x\n");
        }
        QCOMPARE(CorvelAssistantAgentFileService::search(QStringLiteral("needle"), small.url()),
                 QStringLiteral("f499.py:1: needle"));
    }

    void agentProposals_data()
    {
        QTest::addColumn<QString>("reply");
        // The three lists run in parallel, one entry per expected proposal. All three are empty
        // where the reply as a whole is void.
        QTest::addColumn<QStringList>("files");  // expected targets, relative
        QTest::addColumn<QStringList>("originals");
        QTest::addColumn<QStringList>("replacements");
        // The line feed in front of the closing fence belongs to the fence, so a body of
        // "edited\n" leaves an empty line before it in the reply.
        const auto block = [](const QString& path, const QString& body) {
            return QStringLiteral("```corvel-edit:") + path + u'\n' + body + QStringLiteral("\n```\n");
        };
        // The replacement takes over how the original ends. The block gives "new", the original
        // "old\n" ends with a line feed, so the result is "new\n"; the next row has an empty
        // original and "x = 1" stays without one.
        QTest::newRow("read file, final line feed added")
            << block("read.py", "new") << QStringList{"read.py"} << QStringList{"old\n"} << QStringList{"new\n"};
        QTest::newRow("a new file in an existing folder")
            << block("pkg/new.py", "x = 1") << QStringList{"pkg/new.py"} << QStringList{""} << QStringList{"x = 1"};
        QTest::newRow("the editor's file uses its text")
            << block("open.py", "edited\n") << QStringList{"open.py"} << QStringList{"buffer\n"} << QStringList{"edited\n"};
        QTest::newRow("a closing fence with trailing blanks")
            << QStringLiteral("```corvel-edit:read.py\nz\n``` \t\n") << QStringList{"read.py"} << QStringList{"old\n"}
            << QStringList{"z\n"};
        // The comparison comes after the line feed is adjusted: "old" becomes "old\n", equals the
        // original and is dropped. Such a block does no harm to its neighbours, unlike the invalid
        // ones below.
        QTest::newRow("an unchanged block is skipped, the other stays")
            << block("read.py", "old") + block("pkg/new.py", "y") << QStringList{"pkg/new.py"} << QStringList{""}
            << QStringList{"y"};
        // Each of these blocks would be a valid new file in the project folder, so only their
        // number is at fault.
        QTest::newRow("five blocks void the reply")
            << block("a1.py", "1") + block("a2.py", "2") + block("a3.py", "3") + block("a4.py", "4") + block("a5.py", "5")
            << QStringList() << QStringList() << QStringList();
        // The first block is valid and is still dropped: a reply with one unacceptable target
        // yields no proposals rather than the acceptable part.
        QTest::newRow("an absolute path voids the reply")
            << block("pkg/new.py", "y") + block("/tmp/x.py", "1") << QStringList() << QStringList() << QStringList();
        QTest::newRow("a .. voids the reply") << block("pkg/../x.py", "1") << QStringList() << QStringList() << QStringList();
        QTest::newRow("a blocked file voids the reply") << block(".env", "A=1") << QStringList() << QStringList() << QStringList();
        QTest::newRow("a missing folder voids the reply") << block("nowhere/x.py", "1") << QStringList() << QStringList()
                                                           << QStringList();
        // unread.py exists on disk but has no snapshot and is not the current file, so the model
        // would be replacing text it was never shown. A path that does not exist needs no
        // snapshot.
        QTest::newRow("an unread existing file voids the reply")
            << block("unread.py", "1") << QStringList() << QStringList() << QStringList();
        QTest::newRow("a.py and ./a.py void the reply")
            << block("read.py", "1") + block("./read.py", "2") << QStringList() << QStringList() << QStringList();
        // Only a fence with nothing but blanks after it closes the block. The line with python is
        // therefore body text, and the fence after x ends the edit.
        QTest::newRow("a fence with a language inside the body does not close it")
            << QStringLiteral("```corvel-edit:read.py\n```python\nx\n```\n") << QStringList{"read.py"}
            << QStringList{"old\n"} << QStringList{"```python\nx\n"};
    }
    void agentProposals()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, files);
        QFETCH(QStringList, originals);
        QFETCH(QStringList, replacements);
        ProjectFolder project;
        project.write("read.py", "old\n");
        project.write("open.py", "disk\n");
        project.write("unread.py", "u\n");
        QDir().mkpath(project.path("pkg"));
        // open.py holds "disk\n" on disk and "buffer\n" in the editor. It has no snapshot: as the
        // current file it counts as read, and its editor text becomes the original.
        const auto proposals = CorvelAssistantEditProposal::proposals(
            reply, project.url(), project.url("open.py"), QStringLiteral("buffer\n"),
            {{QStringLiteral("read.py"), QStringLiteral("old\n")}});
        // The sizes must agree before the loop indexes proposals by the expected files; a failed
        // QCOMPARE returns here.
        QCOMPARE(proposals.size(), files.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            QCOMPARE(proposals[i].fileURL, project.url(files[i]));
            QCOMPARE(proposals[i].originalContent, originals[i]);
            QCOMPARE(proposals[i].replacementContent, replacements[i]);
            QVERIFY(!proposals[i].requestSummary);
        }
    }

    void classicProposal_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("replacement");  // empty: none
        QTest::newRow("line feed added") << "```corvel-edit\nnew\n```" << "old\n" << true << "new\n";
        // The body is "new\n" once the fence's own line feed is taken off. The original "old" has
        // no final line feed, so the body loses its own as well.
        QTest::newRow("line feed removed") << "```corvel-edit\nnew\n\n```" << "old" << true << "new";
        // The reply and the file are those of the first row. When the model saw only part of the
        // file, its block cannot stand for the whole, and applying it would lose the part it did
        // not see.
        QTest::newRow("a truncated request") << "```corvel-edit\nnew\n```" << "old\n" << false << "";
        // A path belongs to the form that agentProposals tests; the classic form always means the
        // current file and refuses one.
        QTest::newRow("a path after the fence") << "```corvel-edit:a.py\nnew\n```" << "old\n" << true << "";
        QTest::newRow("two fences") << "```corvel-edit\nnew\n```\n```corvel-edit\nx\n```" << "old\n" << true << "";
        QTest::newRow("text after the closing fence") << "```corvel-edit\nnew\n``` done" << "old\n" << true << "";
        QTest::newRow("unchanged") << "```corvel-edit\nold\n```" << "old\n" << true << "";
    }
    void classicProposal()
    {
        QFETCH(QString, reply);
        QFETCH(QString, current);
        QFETCH(bool, complete);
        QFETCH(QString, replacement);
        ProjectFolder project;
        project.write("a.py", current.toUtf8());
        const auto proposal = CorvelAssistantEditProposal::fromClassicReply(
            reply, {project.url(), project.url("a.py"), current}, complete);
        // A missing proposal is compared as an empty string, so no row can expect a proposal whose
        // replacement is empty.
        QCOMPARE(proposal ? proposal->replacementContent : QString(), replacement);
    }

    void diff_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("added");
        // Text ending in a line feed splits into one more, empty piece, which is the last context
        // line of two blanks. The @@ line carries the counts instead of line ranges.
        QTest::newRow("one line changed") << "a\nb\nc\n" << "a\nB\nc\n"
                                          << "--- a/x.py\n+++ b/x.py\n@@ review 1 removed, 1 added @@\n  a\n- b\n+ B\n  c\n  "
                                          << 1 << 1;
        // Empty text still splits into one empty piece, so a new file shows one removed line, "-
        // ", and counts it. The totals in reviewTexts rest on the same rule.
        QTest::newRow("a new file") << "" << "x" << "--- a/x.py\n+++ b/x.py\n@@ review 1 removed, 1 added @@\n- \n+ x" << 1 << 1;
    }
    void diff()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, text);
        QFETCH(int, removed);
        QFETCH(int, added);
        ProjectFolder project;
        const CorvelAssistantEditProposal proposal{project.url(), project.url("x.py"), before, after, std::nullopt, false};
        QCOMPARE(CorvelAssistantDiff::summary(proposal), (CorvelAssistantDiff::Summary{text, removed, added}));
    }

    void reviewTexts()
    {
        ProjectFolder project;
        const QString summary(1000, u's');
        // The last field is true for a file that the request did not name, so a.py appears in the
        // warning and b.py does not. Each file counts 1 removed and 1 added, b.py through its
        // empty original, which gives the totals of 2 and 2.
        QList<CorvelAssistantEditProposal> two{
            {project.url(), project.url("a.py"), "a\n", "b\n", summary, true},
            {project.url(), project.url("b.py"), "", "c", summary, false},
        };
        const auto texts = CorvelAssistantReviewTexts::make(two);
        QCOMPARE(texts.title, QStringLiteral("Review AI Project Edits"));
        // The request is shown once although both proposals carry it, and its 1,000 characters are
        // cut to 600.
        QCOMPARE(texts.message, QStringLiteral("2 file(s), 2 removed and 2 added. No command will run.\n\nYour request: ") +
                                    QString(600, u's') +
                                    QStringLiteral("\n\nThese files were not named in your request: a.py. Project text "
                                                   "can influence a model. Apply only changes you intended."));
        QVERIFY(texts.warning);
        QCOMPARE(CorvelAssistantReviewTexts::make({two[1]}).title, QStringLiteral("Review AI Edit"));
    }

    void context_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("notice");  // empty: none
        QTest::addColumn<int>("excerptCharacters");
        // The limit is inclusive: a text of exactly 24,000 characters is passed on whole and
        // without a notice.
        QTest::newRow("exactly 24,000 characters") << QString(24000, u'x') << "" << 24000;
        QString lines;
        for (int i = 0; i < 297; ++i) {
            lines += QString(100, u'a') + u'\n';
        }
        lines += QStringLiteral("end");
        QTest::newRow("297 lines and a last one") << lines << QStringLiteral("Current file truncated: included lines 1\u2013237 of 298.")
                                                  << 23937;
        // Not even the first line fits, so the cut falls inside it, at the full limit.
        QTest::newRow("one minified line") << QString(50000, u'm') << "Current file truncated within line 1." << 24000;
        QString crlf;
        for (int i = 0; i < 300; ++i) {
            crlf += QString(98, u'c') + QStringLiteral("\r\n");
        }
        QTest::newRow("CRLF lines are lines") << crlf << QStringLiteral("Current file truncated: included lines 1\u2013242 of 300.")
                                              << 23958;
        QTest::newRow("lone CR is no line end") << QString(30000, u'\r') << "Current file truncated within line 1." << 24000;
    }
    void context()
    {
        QFETCH(QString, text);
        QFETCH(QString, notice);
        QFETCH(int, excerptCharacters);
        ProjectFolder project;
        const auto result = CorvelAssistantContextBuilder::currentFileContext(project.url(), project.url("m/a.py"), text);
        QCOMPARE(result.notice.value_or(QString()), notice);
        const QString head = QStringLiteral("\n\nCurrent file (untrusted source): m/a.py\n```\n");
        QVERIFY(result.section.startsWith(head));
        // The search starts at the last character of the head, which skips the opening fence that
        // the head itself contains.
        const qsizetype close = result.section.indexOf(QStringLiteral("\n```"), head.size() - 1);
        // characterCount is needed here in place of size(), which would count two for every CRLF.
        QCOMPARE(CorvelAssistantText::characterCount(result.section.mid(head.size(), close - head.size())),
                 excerptCharacters);

        // Read from disk in pieces, the section is the same.
        ProjectFolder disk;
        disk.write("m/a.py", text.toUtf8());
        const auto read = CorvelAssistantContextBuilder::readFileText(disk.path("m/a.py"));
        QVERIFY(read);
        // The two projects lie in different temporary folders, but the section names the file only
        // by its relative path, so both results can be compared as they are.
        const auto fromDisk = CorvelAssistantContextBuilder::currentFileContext(disk.url(), disk.url("m/a.py"), read);
        QCOMPARE(fromDisk.notice, result.notice);
        QCOMPARE(fromDisk.section, result.section);
    }

    void contextRefusals()
    {
        ProjectFolder project;
        QTemporaryDir elsewhere;
        const QString omitted = QStringLiteral("Current file omitted from AI context: this file is blocked from AI actions.");
        // The text is over the length limit too, but a blocked file gets the refusal notice alone:
        // no section and no word about truncation.
        QCOMPARE(CorvelAssistantContextBuilder::currentFileContext(project.url(), project.url(".env"), QString(30000, u'x')),
                 (CorvelAssistantContextBuilder::Result{QString(), omitted}));
        QCOMPARE(CorvelAssistantContextBuilder::currentFileContext(
                     project.url(), QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("a.py"))), QStringLiteral("x")),
                 (CorvelAssistantContextBuilder::Result{QString(), omitted}));
        // With no current file there is nothing to report, so the notice stays unset as well.
        QCOMPARE(CorvelAssistantContextBuilder::currentFileContext(project.url(), std::nullopt, QStringLiteral("x")),
                 CorvelAssistantContextBuilder::Result{});
        QCOMPARE(::mkfifo(QFile::encodeName(project.path("fifo.py")).constData(), 0600), 0);
        QVERIFY(!CorvelAssistantContextBuilder::readFileText(project.path("fifo.py")));
        // The byte 0xFF never occurs in UTF-8. The whole file is refused instead of being read
        // with a replacement character.
        project.write("bad.py", "ok\xff");
        QVERIFY(!CorvelAssistantContextBuilder::readFileText(project.path("bad.py")));
        // 0xC3 opens a two-byte sequence that the file does not finish. Nothing is wrong until the
        // input ends, so the decoder has to be checked once more after the last byte.
        project.write("cut.py", "ok\xc3");
        QVERIFY(!CorvelAssistantContextBuilder::readFileText(project.path("cut.py")));
    }

    void projectActions_data()
    {
        QTest::addColumn<QString>("body");
        // The numbers are the values of the action kind's enumerators, so reordering that enum
        // means changing these rows.
        QTest::addColumn<int>("kind");  // -1: none
        QTest::newRow("test task") << R"({"action":"run-project-task","task":"test"})" << 0;
        QTest::newRow("package task") << R"({"action":"run-project-task","task":"package"})" << -1;
        QTest::newRow("Test in capitals") << R"({"action":"run-project-task","task":"Test"})" << -1;
        QTest::newRow("active configuration") << R"({"action":"run-active-configuration"})" << 1;
        // A key that the action does not take voids the block, even though its value is valid for
        // another action.
        QTest::newRow("with a task key") << R"({"action":"run-active-configuration","task":"test"})" << -1;
        QTest::newRow("dependencies with packages") << R"({"action":"install-project-dependencies","packages":["x"]})" << -1;
        QTest::newRow("dependencies") << R"({"action":"install-project-dependencies"})" << 2;
        QTest::newRow("an array") << R"([{"action":"run-active-configuration"}])" << -1;
        const QString opening = QStringLiteral("{\"action\":\"run-active-configuration\"");
        // The blanks pad the body to an exact length, 512 being the opening, the blanks and the
        // closing brace. JSON allows blanks there, so the next row fails on its length and not on
        // its syntax.
        QTest::newRow("512 characters") << opening + QString(512 - opening.size() - 1, u' ') + u'}' << 1;
        QTest::newRow("513 characters") << opening + QString(513 - opening.size() - 1, u' ') + u'}' << -1;
    }
    void projectActions()
    {
        QFETCH(QString, body);
        QFETCH(int, kind);
        // No such folder is created by the test: here the project only has to be given, and the
        // decision rests on the reply.
        const QUrl project = QUrl::fromLocalFile(QStringLiteral("/tmp/p"));
        const auto proposal = CorvelAssistantProjectActionProposal::fromReply(
            QStringLiteral("Run it.\n```corvel-action\n") + body + QStringLiteral("\n```\n"), project);
        QCOMPARE(proposal ? static_cast<int>(proposal->action.kind) : -1, kind);
    }

    void projectActionFences()
    {
        const QUrl project = QUrl::fromLocalFile(QStringLiteral("/tmp/p"));
        const QString block = QStringLiteral("```corvel-action\n{\"action\":\"run-active-configuration\"}\n```\n");
        QVERIFY(CorvelAssistantProjectActionProposal::fromReply(block, project));
        QVERIFY(!CorvelAssistantProjectActionProposal::fromReply(block, std::nullopt));
        QVERIFY(!CorvelAssistantProjectActionProposal::fromReply(block + block, project));
        // An action and an edit in one reply cancel the action, even though its own block is
        // valid.
        QVERIFY(!CorvelAssistantProjectActionProposal::fromReply(block + QStringLiteral("```corvel-edit\nx\n```"), project));
        // A word after the fence name voids an action block, while toolRequests_data expects a
        // tool block to ignore it.
        QVERIFY(!CorvelAssistantProjectActionProposal::fromReply(
            QStringLiteral("```corvel-action json\n{\"action\":\"run-active-configuration\"}\n```"), project));
    }

    void actionLogAppendsPrivateLines()
    {
        QTemporaryDir data;
        const auto previous = QelUrlUtility::appFolderURL;
        // The folder is a global setting, so it points into the temporary folder for this test and
        // is put back at the end. The test does not create the folder itself; the first record has
        // to.
        QelUrlUtility::appFolderURL = QUrl::fromLocalFile(data.filePath(QStringLiteral("RuvuziRedo")));
        ProjectFolder project;
        // The emoji takes two UTF-16 units in a QString but counts as one character, which the
        // check of replacementCharacters relies on.
        const CorvelAssistantEditProposal first{project.url(), project.url("pkg/a.py"), "", QStringLiteral("\U0001F600"),
                                                std::nullopt, false};
        const CorvelAssistantEditProposal second{project.url(), project.url("b.py"), "ab", "abc", std::nullopt, false};
        CorvelAssistantActionLog::recordApprovedEdit(first);
        CorvelAssistantActionLog::recordApprovedEdit(second);
        const QString path = data.filePath(QStringLiteral("RuvuziRedo/AssistantActions.jsonl"));
        QFile log(path);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().split('\n');
        // Two records that each end in a line feed split into three pieces, the last one empty.
        // This also shows that the second record was appended and did not replace the first.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[2].isEmpty());
        const QJsonObject entry = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(entry.value(QStringLiteral("action")).toString(), QStringLiteral("approved-file-edit"));
        // The log names the project by its folder name and the file by its relative path, so
        // neither field holds the full path.
        QCOMPARE(entry.value(QStringLiteral("project")).toString(), QStringLiteral("Project"));
        QCOMPARE(entry.value(QStringLiteral("file")).toString(), QStringLiteral("pkg/a.py"));
        QCOMPARE(entry.value(QStringLiteral("originalCharacters")).toInt(), 0);
        QCOMPARE(entry.value(QStringLiteral("replacementCharacters")).toInt(), 1);
        // The final Z marks the time as UTC.
        QVERIFY(entry.value(QStringLiteral("timestamp")).toString().endsWith(u'Z'));
        QCOMPARE(QJsonDocument::fromJson(lines[1]).object().value(QStringLiteral("file")).toString(), QStringLiteral("b.py"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask removes the file type bits from st_mode. What remains must let the owner read
        // and write and give group and others nothing.
        QCOMPARE(info.st_mode & 0777, 0600u);
        QelUrlUtility::appFolderURL = previous;
    }
};

// The .moc file below holds the meta-object code that Q_OBJECT needs when the class is defined in
// a .cpp file, and it must be included after the class.
CORVEL_TEST_CLASS(TestAssistantFiles)
#include "tst_assistant_files.moc"
