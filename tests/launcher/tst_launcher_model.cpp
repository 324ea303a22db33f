// The launcher's model: descriptions from pyproject.toml, package names,
// what a search keeps and shows, and creating a new Python project.
#include "CorvelTest.h"

#include "CorvelNewProjectDialogs.h"
#include "LauncherTestSupport.h"

#include "CorvelStandardPaths.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>

#include <sys/stat.h>

using namespace LauncherTest;

// The data tables below keep std::optional<QString> values in their columns, which Qt Test stores
// by metatype, so this stands ahead of the first addColumn that uses it.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestLauncherModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before descriptionFromText() and then calls that once per row. The rows
    // pin a line-by-line reading that takes only one form of the key, so several spellings that
    // are valid TOML still expect no description.
    void descriptionFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        // A value streamed into a row must have exactly the column's type, so both helpers yield
        // std::optional<QString>, not std::nullopt or a plain QString.
        const auto none = std::optional<QString>();
        const auto some = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
        QTest::newRow("double quotes") << "[project]\nname = \"a\"\ndescription = \"A small tool\"\n" << some("A small tool");
        QTest::newRow("single quotes") << "[project]\ndescription = 'A small tool'\n" << none;
        // The closing quote has to end the line, blanks aside; anything after it, even a comment,
        // makes the line not count.
        QTest::newRow("comment after the value") << "[project]\ndescription = \"A tool\" # short\n" << none;
        // An empty text counts as no description rather than as an empty one; the next row shows
        // that a single character is enough.
        QTest::newRow("empty text") << "[project]\ndescription = \"\"\n" << none;
        QTest::newRow("one character") << "[project]\ndescription = \"x\"\n" << some("x");
        // The key counts only after the [project] line and before the next line that opens with a
        // bracket. This row has it too early, the next one too late.
        QTest::newRow("before the table") << "description = \"early\"\n[project]\nname = \"a\"\n" << none;
        QTest::newRow("after a later table") << "[project]\nname = \"a\"\n[tool.x]\ndescription = \"late\"\n" << none;
        QTest::newRow("spaces inside the brackets") << "[ project ]\ndescription = \"spaced\"\n" << none;
        // In the file the value reads "a \"b\" \\n" and the result is a \"b\" \\n: the text
        // between the outermost quotes comes back raw, with the backslashes still in it and no
        // escape resolved.
        QTest::newRow("escapes kept") << "[project]\ndescription = \"a \\\"b\\\" \\\\n\"\n" << some("a \\\"b\\\" \\\\n");
        // The second line of the array starts with a bracket and is therefore taken for a table
        // header, so the description after it no longer belongs to [project].
        QTest::newRow("array line ends the table") << "[project]\nkeywords = [\n[\"x\"]\ndescription = \"after\"\n" << none;
        // A description line in a form that is not accepted does not end the search; the next line
        // of the table still gets its turn.
        QTest::newRow("later line in the table") << "[project]\ndescription = 'skipped'\ndescription = \"second\"\n" << some("second");
        // U+3000 and U+00A0 are skipped like ordinary blanks, around the header as well as between
        // the key and the equals sign, and no space is needed before the value.
        QTest::newRow("no spaces, tabs and wide spaces")
            << QStringLiteral("\u3000[project]\t\n\tdescription\u00A0=\"Tabbed\"\u3000\n") << some("Tabbed");
        QTest::newRow("CRLF") << "[project]\r\ndescription = \"Windows\"\r\n" << some("Windows");
        // U+2028 parts two lines just as a line feed does; otherwise header and key would be one
        // line and neither would be recognised.
        QTest::newRow("line separator breaks a line") << QStringLiteral("[project]\u2028description = \"sep\"") << some("sep");
        QTest::newRow("other key") << "[project]\ndescriptions = \"no\"\n" << none;
        // The line itself ends in three quotes, so cutting at the outermost pair would leave a
        // lone quote as the description. In the next row the same cut would leave ""Short"". Both
        // have to give nothing.
        QTest::newRow("multi-line string") << "[project]\ndescription = \"\"\"\nLong\n\"\"\"\n" << none;
        QTest::newRow("triple quotes on one line") << "[project]\ndescription = \"\"\"Short\"\"\"\n" << none;
        QTest::newRow("empty file") << "" << none;
    }
    void descriptionFromText()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(CorvelProjectLauncherModel::pyprojectDescription(text), expected);
    }

    // Only a regular UTF-8 file of at most 1 MiB is read; a FIFO named
    // pyproject.toml must neither hang the read nor give a description.
    void descriptionFromFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("regular") << "regular" << std::optional<QString>(QStringLiteral("Tool"));
        // This file is padded to exactly kMaximumPyprojectSize bytes, so the limit itself still
        // counts as readable; the next row has one byte more and does not.
        QTest::newRow("just under the limit") << "limit" << std::optional<QString>(QStringLiteral("Tool"));
        QTest::newRow("over the limit") << "large" << std::optional<QString>();
        QTest::newRow("FIFO") << "fifo" << std::optional<QString>();
        QTest::newRow("folder") << "folder" << std::optional<QString>();
        QTest::newRow("missing") << "missing" << std::optional<QString>();
        QTest::newRow("not UTF-8") << "latin1" << std::optional<QString>();
    }
    // Makes the kind of pyproject.toml the row names, then asks for the description by folder URL.
    // "missing" matches no branch below, so its folder stays empty.
    void descriptionFromFile()
    {
        QFETCH(QString, kind);
        QFETCH(std::optional<QString>, expected);
        Sandbox sandbox;
        const QString folder = sandbox.root() + QStringLiteral("/p");
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/pyproject.toml");
        // The head ends in a line feed, so the '#' padding added below forms a comment line of its
        // own and leaves the description line intact. The head is 31 bytes: limit - 31 characters
        // fill the file to the limit, limit - 30 go one over.
        const QByteArray head = "[project]\ndescription = \"Tool\"\n";
        const qint64 limit = CorvelProjectLauncherModel::kMaximumPyprojectSize;
        if (kind == QLatin1String("regular"))
            writeFile(path, head);
        else if (kind == QLatin1String("limit"))
            writeFile(path, head + QByteArray(limit - head.size(), '#'));
        else if (kind == QLatin1String("large"))
            writeFile(path, head + QByteArray(limit - head.size() + 1, '#'));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("latin1"))
            writeFile(path, "[project]\ndescription = \"Caf\xe9\"\n");
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
        // clock catches a read that gives up only after a long wait.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(CorvelProjectLauncherModel::pyprojectDescription(QUrl::fromLocalFile(folder + u'/')), expected);
        QVERIFY(clock.elapsed() < 5000);
    }

    // A character that is not kept turns into one hyphen, with no merging of runs, and the ends
    // are trimmed last. "Data Tools (beta)" becomes "data-tools--beta-", where the space and the
    // opening bracket give the double hyphen, and then loses the final one.
    void packageNames_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spaces") << "My Python Project" << "my-python-project";
        QTest::newRow("brackets, runs kept") << "Data Tools (beta)" << "data-tools--beta";
        // Underscores go only at the ends; the "dots" row keeps the one inside "tools_v2".
        QTest::newRow("underscores trimmed") << "__init__" << "init";
        QTest::newRow("letters outside ASCII") << QStringLiteral("Café Über") << QStringLiteral("café-über");
        // Every character becomes a hyphen and trimming then takes them all, so the package name
        // can be empty. symbolsOnlyNameStillCreates() covers what a project gets in that case.
        QTest::newRow("only symbols") << "!!! ###" << "";
        QTest::newRow("dots") << "site.tools_v2" << "site-tools_v2";
        // The combining mark U+0308 survives as a separate character: it is neither replaced by a
        // hyphen nor composed with the letter before it, and the comparison would notice either.
        QTest::newRow("marks kept") << QStringLiteral("nai\u0308ve") << QStringLiteral("nai\u0308ve");
        QTest::newRow("emoji") << QStringLiteral("app 🚀") << "app";
    }
    void packageNames()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(CorvelProjectLauncherModel::packageName(folder), expected);
    }

    void filtering_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The order in which the launcher shows them, most recent first: filtering() records
        // notes, Gamma, beta-api and Alpha, so the list runs the other way round.
        const QStringList all{"Alpha", "beta-api", "Gamma", "notes"};
        QTest::newRow("empty") << "" << all;
        QTest::newRow("only spaces") << "   " << all;
        QTest::newRow("name, any case") << "ALPHA" << QStringList{"Alpha"};
        QTest::newRow("trimmed") << "  gamma \n" << QStringList{"Gamma"};
        // The word occurs only in beta-api's pyproject.toml, so this row depends on the
        // descriptions having been read.
        QTest::newRow("description") << "scraper" << QStringList{"beta-api"};
        // Neither name contains the word; both projects lie in the folder "clients" and match by
        // their path.
        QTest::newRow("parent folder in the path") << "clients" << QStringList{"beta-api", "Gamma"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void filtering()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Sandbox sandbox;
        sandbox.addProject(QStringLiteral("notes"));
        sandbox.addProject(QStringLiteral("clients/Gamma"), "[project]\nname = \"g\"\n");
        sandbox.addProject(QStringLiteral("clients/beta-api"), "[project]\ndescription = \"Web scraper\"\n");
        sandbox.addProject(QStringLiteral("Alpha"));
        Actions actions;
        auto model = makeModel(sandbox, actions);
        // The descriptions arrive from a worker, so the query is set only once they are in;
        // earlier, "scraper" might match nothing.
        QVERIFY(waitForSummaries(*model));
        model->setQuery(query);
        QCOMPARE(names(model->filteredProjects()), expected);
        // Four projects at most stay below the six-row cut, so here the visible rows have to equal
        // the filtered ones.
        QCOMPARE(names(model->visibleProjects()), expected);
    }

    // Without a query at most six rows show; a query lifts the cut, but one made only of spaces
    // counts as none. Twelve projects that all match "project" therefore show in full, while seven
    // with a blank query show six.
    void sixRowCut_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("visible");
        QTest::newRow("seven, no query") << 7 << "" << 6;
        QTest::newRow("six, no query") << 6 << "" << 6;
        QTest::newRow("seven, spaces") << 7 << "  " << 6;
        QTest::newRow("twelve, matching all") << 12 << "project" << 12;
    }
    void sixRowCut()
    {
        QFETCH(int, count);
        QFETCH(QString, query);
        QFETCH(int, visible);
        Sandbox sandbox;
        QStringList folders;
        for (int i = 0; i < count; ++i)
            folders.append(QStringLiteral("project-%1").arg(i));
        // addProjects() records from the last to the first, which leaves project-0 the most
        // recent. With seven projects the visible ones are then project-0 to project-5.
        sandbox.addProjects(folders);
        Actions actions;
        auto model = makeModel(sandbox, actions);
        model->setQuery(query);
        QCOMPARE(model->visibleProjects().size(), visible);
        QCOMPARE(names(model->visibleProjects()), folders.first(visible));
    }

    // Descriptions come from a worker; a FIFO among the projects costs the
    // others nothing, and a reload drops what a removed project had.
    void reloadAndRemoval()
    {
        Sandbox sandbox;
        QDir().mkpath(sandbox.root() + QStringLiteral("/pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(sandbox.root() + QStringLiteral("/pipe/pyproject.toml")).constData(), 0600), 0);
        // Recorded without pyproject contents on purpose: given any, addProject() would open the
        // FIFO for writing and block, as nothing reads it.
        sandbox.addProject(QStringLiteral("pipe"));
        const QString described = sandbox.addProject(QStringLiteral("described"), "[project]\ndescription = \"Kept\"\n");
        Actions actions;
        auto model = makeModel(sandbox, actions);
        QVERIFY(waitForSummaries(*model));
        QCOMPARE(names(model->projects()), (QStringList{"described", "pipe"}));
        // Summaries are keyed by the id that addProject() returned, and a project without a
        // description has no entry at all, rather than an empty one.
        QCOMPARE(model->summaries(), (QHash<QString, QString>{{described, QStringLiteral("Kept")}}));
        QCOMPARE(model->summary(model->projects().at(1)), std::nullopt);

        model->removeProject(described);
        QCOMPARE(actions.removed, QStringList{described});
        // The action from makeModel() only takes the project out of the store; the reload makes
        // the model read the store again. It starts another round of reading, hence the second
        // wait.
        model->reload();
        QVERIFY(waitForSummaries(*model));
        QCOMPARE(names(model->projects()), QStringList{"pipe"});
        QVERIFY(model->summaries().isEmpty());
        // The folder itself stays.
        QVERIFY(QFileInfo(sandbox.root() + QStringLiteral("/described/pyproject.toml")).isFile());
    }
};

namespace {

// The documents folder's "Corvel Projects", which the launch makes.
QString corvelProjects()
{
    // Without a closing slash, so that it can be compared with QDir::absolutePath() and have names
    // or a suffix appended.
    return CorvelStandardPaths::documentsDirectory() + QStringLiteral("/Corvel Projects");
}

}  // namespace

// Creating a project through the dialogs the launcher window uses, with the
// file dialog replaced by a chosen folder.
class TestNewPythonProject : public QObject {
    Q_OBJECT
    std::unique_ptr<Sandbox> m_sandbox;
    // The model's actions hold references to this and to the sandbox, and the model uses the
    // sandbox's store. Both are declared ahead of m_model so that they are destroyed after it.
    Actions m_actions;
    std::unique_ptr<CorvelProjectLauncherModel> m_model;
    // What the chooser was asked, one entry per prompt, noted before it answers; a cancelled
    // prompt is therefore recorded too.
    QList<CorvelNewProjectPanel> m_panels;
    // The chooser's answer. Empty stands for a cancelled dialog, which is also the state init()
    // leaves.
    std::optional<QUrl> m_choice;

    // Returns only when the prompts are answered and the files written or given up, so the tests
    // check the results right after it.
    void create() { m_model->createNewPythonProject(); }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before each row as well. A new Sandbox also clears the remembered
        // projects and the stored location, so a row starts as if no project had ever been
        // created.
        m_sandbox = std::make_unique<Sandbox>();
        m_actions = {};
        m_panels.clear();
        m_choice.reset();
        m_model = makeModel(*m_sandbox, m_actions);
        // The chooser reads m_choice when it is called, not now, so a test can set its answer
        // after init().
        m_model->setNewProjectPrompts(CorvelNewProjectDialogs::prompts(nullptr, [this](const CorvelNewProjectPanel& panel) {
            m_panels.append(panel);
            return m_choice;
        }));
    }
    void cleanup()
    {
        // The model goes first because it still refers to the sandbox and its store.
        m_model.reset();
        m_sandbox.reset();
    }

    void writesBothFilesAndOpens()
    {
        // The parent folder "new" does not exist yet, so creating the project has to make the
        // whole path.
        const QString folder = m_sandbox->root() + QStringLiteral("/new/Data Tools (beta)");
        m_choice = CorvelFileURL::fileURL(folder, true);
        create();
        QCOMPARE(m_panels.size(), 1);
        const CorvelNewProjectPanel& panel = m_panels.constFirst();
        QCOMPARE(panel.title, QStringLiteral("New Python Project"));
        QCOMPARE(panel.message, QStringLiteral("Choose a name and location for the Python project."));
        QCOMPARE(panel.prompt, QStringLiteral("Create"));
        QCOMPARE(panel.nameFieldValue, QStringLiteral("My Python Project"));
        QCOMPARE(panel.directory, std::optional(CorvelFileURL::fileURL(corvelProjects(), true)));
        // Both files are spelled out here byte for byte, including the missing line feed at the
        // end. The later tests compare with mainFileContents() and pyprojectContents(), so only
        // this one notices a change of the templates.
        QCOMPARE(readFile(folder + QStringLiteral("/main.py")),
                 QByteArray("\"\"\"Your first Corvel project.\"\"\"\n\ndef main() -> None:\n    print(\"Hello from Corvel!\")\n"
                            "\n\nif __name__ == \"__main__\":\n    main()"));
        QCOMPARE(readFile(folder + QStringLiteral("/pyproject.toml")),
                 QByteArray("[project]\nname = \"data-tools--beta\"\nversion = \"0.1.0\"\nrequires-python = \">=3.11\"\n"
                            "dependencies = []"));
        QCOMPARE(m_actions.opened, QList<QUrl>{*m_choice});
        // Opening records the project; the model itself neither records nor reloads.
        QVERIFY(m_model->projects().isEmpty());
    }

    // Without a chooser of its own the launcher shows Qt's file dialog in
    // save mode, starting in the documents folder's "Corvel Projects".
    void theFileDialog()
    {
        // Takes the place of the chooser set in init(), so m_panels stays empty in this test.
        m_model->setNewProjectPrompts(CorvelNewProjectDialogs::prompts(nullptr));
        QString title;
        QString accept;
        QString name;
        QString directory;
        bool message = false;
        QTimer answer;
        answer.setInterval(5);
        // create() blocks in the dialog's own event loop, where this timer keeps firing until the
        // dialog is up. The lambda only notes what it sees: a failing QCOMPARE in it would leave
        // the lambda, not the test, with the dialog still open.
        connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before the dialog is touched, so that no later tick handles it a second
            // time.
            answer.stop();
            title = dialog->windowTitle();
            accept = dialog->labelText(QFileDialog::Accept);
            directory = dialog->directory().absolutePath();
            // The object name of the name field in Qt's own file dialog. A native dialog has no
            // such child, and the name would then stay empty and fail the check below.
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name = field ? field->text() : QString();
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                message = message || label->text() == QLatin1String("Choose a name and location for the Python project.");
            if (field)
                field->setText(QStringLiteral("Fresh Start"));
            // What the "Create" button does.
            static_cast<QDialog*>(dialog)->accept();
        });
        answer.start();
        create();
        QCOMPARE(title, QStringLiteral("New Python Project"));
        QCOMPARE(accept, QStringLiteral("Create"));
        QCOMPARE(name, QStringLiteral("My Python Project"));
        const QString projects = corvelProjects();
        QCOMPARE(directory, projects);
        QVERIFY(message);
        const QString folder = projects + QStringLiteral("/Fresh Start");
        QCOMPARE(readFile(folder + QStringLiteral("/pyproject.toml")), CorvelProjectLauncherModel::pyprojectContents("fresh-start"));
        QCOMPARE(m_actions.opened, QList<QUrl>{CorvelFileURL::fileURL(folder, true)});
        // This project lies in the documents folder, outside the sandbox root, so the sandbox does
        // not remove it.
        QDir(folder).removeRecursively();
    }

    // A new project is proposed where the user will find it: beside the
    // last one while that folder is there, else in the documents folder's
    // "Corvel Projects", else in the home folder; never in a hidden folder.
    void proposedLocation_data()
    {
        // lastProject is a path below the sandbox root, created first unless empty; afterwards
        // says what then happens to its parent or to the stored location. proposed is a keyword,
        // because the root has a new name in every row and the real path is known only in the
        // test.
        QTest::addColumn<QString>("lastProject");
        QTest::addColumn<QString>("afterwards");
        QTest::addColumn<bool>("inDocuments");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("first project") << QString() << QString() << true << "documents";
        QTest::newRow("no Corvel Projects") << QString() << QString() << false << "home";
        QTest::newRow("beside the last one") << "work/First" << QString() << true << "work";
        QTest::newRow("beside the last one, no Corvel Projects") << "work/First" << QString() << false << "work";
        QTest::newRow("its folder removed") << "work/First" << "remove" << true << "documents";
        QTest::newRow("its folder now a file") << "work/First" << "file" << true << "documents";
        // "work" is written as the stored location without a leading slash. It has to be passed
        // over, and as Corvel Projects is away too, the home folder is left.
        QTest::newRow("a relative path stored") << QString() << "relative" << false << "home";
    }
    void proposedLocation()
    {
        QFETCH(QString, lastProject);
        QFETCH(QString, afterwards);
        QFETCH(bool, inDocuments);
        QFETCH(QString, proposed);
        const QString documents = corvelProjects();
        const QString away = documents + QStringLiteral(".away");
        if (!inDocuments)
            QVERIFY(QDir().rename(documents, away));
        // A failing check returns from the test at once, so the guard puts the folder back on each
        // way out; the tests that follow need it. It comes after the rename, so a failed rename
        // leaves nothing to undo.
        const auto restore = qScopeGuard([&] {
            if (!inDocuments)
                QDir().rename(away, documents);
        });
        // Creating work/First is what makes the model remember "work", the parent of the chosen
        // folder, as the next location.
        if (!lastProject.isEmpty()) {
            m_choice = CorvelFileURL::fileURL(m_sandbox->root() + u'/' + lastProject, true);
            create();
            QCOMPARE(m_actions.opened.size(), 1);
        }
        const QString work = m_sandbox->root() + QStringLiteral("/work");
        if (afterwards == QLatin1String("remove")) {
            QVERIFY(QDir(work).removeRecursively());
        } else if (afterwards == QLatin1String("file")) {
            // The folder has to go before a file can take its name. The stored path then still
            // exists but is no folder, which a mere check for existence would miss.
            QVERIFY(QDir(work).removeRecursively());
            writeFile(work, "not a folder");
        } else if (afterwards == QLatin1String("relative")) {
            CorvelUserDefaults::standard().setValue(CorvelProjectLauncherModel::kNewProjectLocationKey,
                                                    QStringLiteral("work"));
        }
        const QString expected = proposed == QLatin1String("documents") ? documents
                                 : proposed == QLatin1String("work")    ? work
                                                                        : QDir::homePath();
        // The second prompt is cancelled: only the folder it proposes matters, and the panel is
        // recorded before the answer.
        m_choice.reset();
        create();
        QCOMPARE(m_panels.size(), lastProject.isEmpty() ? 1 : 2);
        QCOMPARE(m_panels.constLast().directory, std::optional(CorvelFileURL::fileURL(expected, true)));
        QVERIFY(!isHiddenBelowHome(CorvelFileURL::path(*m_panels.constLast().directory)));
    }

    void symbolsOnlyNameStillCreates()
    {
        const QString folder = m_sandbox->root() + QStringLiteral("/!!!");
        m_choice = CorvelFileURL::fileURL(folder, true);
        create();
        // The second line of the file, after "[project]". value(1) gives an empty array if there
        // are fewer lines, so a short file fails the comparison instead of reading past the end.
        QCOMPARE(readFile(folder + QStringLiteral("/pyproject.toml")).split('\n').value(1), QByteArray("name = \"\""));
        QCOMPARE(m_actions.opened.size(), 1);
    }

    void cancelWritesNothing()
    {
        // m_choice is still empty from init(), so the chooser reports a cancelled dialog.
        create();
        QCOMPARE(m_panels.size(), 1);
        QVERIFY(m_actions.opened.isEmpty());
        QCOMPARE(QDir(m_sandbox->root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    }

    // A folder that holds either file is only written after "Replace";
    // Cancel, the default, leaves every byte.
    void replaceQuestion_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("main.py, cancel") << QStringList{"main.py"} << "Cancel"
                                         << "“Old” already contains “main.py”. Do you want to replace it?";
        QTest::newRow("both, cancel") << QStringList{"main.py", "pyproject.toml"} << "Cancel"
                                      << "“Old” already contains “main.py” and “pyproject.toml”. Do you want to replace them?";
        QTest::newRow("pyproject.toml, replace") << QStringList{"pyproject.toml"} << "Replace"
                                                 << "“Old” already contains “pyproject.toml”. Do you want to replace it?";
    }
    void replaceQuestion()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, answer);
        QFETCH(QString, text);
        const QString folder = m_sandbox->root() + QStringLiteral("/Old");
        // The carriage return would show up any rewriting of line ends, and the text differs from
        // both templates.
        const QByteArray old = "keep me\r\n";
        for (const QString& name : existing)
            writeFile(folder + u'/' + name, old);
        m_choice = CorvelFileURL::fileURL(folder, true);
        // Has to exist before create(), which blocks while the question is open; its timer finds
        // the box from inside that event loop and clicks the button with this text.
        MessageBoxAnswers answers({answer});
        create();
        QCOMPARE(answers.boxes.size(), 1);
        const MessageBoxAnswers::Box& question = answers.boxes.constFirst();
        QCOMPARE(question.text, text);
        // The order of buttons in a message box differs by platform, so they are sorted before the
        // comparison.
        QStringList buttons = question.buttons;
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Cancel", "Replace"}));
        QCOMPARE(question.destructive, QStringList{"Replace"});
        // Return and Escape both lead to Cancel, so that a stray key cannot overwrite files.
        QCOMPARE(question.defaultButton, QStringLiteral("Cancel"));
        QCOMPARE(question.escapeButton, QStringLiteral("Cancel"));
        if (answer == QLatin1String("Cancel")) {
            for (const QString& name : existing)
                QCOMPARE(readFile(folder + u'/' + name), old);
            // Cancelling must not add the other file either: with only main.py there, the count
            // stays at one and no pyproject.toml appears.
            QCOMPARE(QDir(folder).entryList(QDir::Files).size(), existing.size());
            QVERIFY(m_actions.opened.isEmpty());
        } else {
            // Only pyproject.toml was there in this row, yet both files are checked: "Replace"
            // covers the whole project, so main.py is written as well. The folder "Old" gives the
            // package name "old".
            QCOMPARE(readFile(folder + QStringLiteral("/main.py")), CorvelProjectLauncherModel::mainFileContents());
            QCOMPARE(readFile(folder + QStringLiteral("/pyproject.toml")), CorvelProjectLauncherModel::pyprojectContents("old"));
            QCOMPARE(m_actions.opened.size(), 1);
        }
    }

    // main.py is written first: when it cannot be, pyproject.toml is not
    // either; when pyproject.toml cannot be, main.py stays. Nothing opens.
    void failureAlert_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<bool>("mainWritten");
        QTest::newRow("main.py is a folder") << "main.py" << false;
        QTest::newRow("pyproject.toml is a folder") << "pyproject.toml" << true;
    }
    void failureAlert()
    {
        QFETCH(QString, blocked);
        QFETCH(bool, mainWritten);
        const QString folder = m_sandbox->root() + QStringLiteral("/Blocked");
        // A folder under the file's name makes writing that file fail without any change of
        // permissions.
        QVERIFY(QDir().mkpath(folder + u'/' + blocked));
        m_choice = CorvelFileURL::fileURL(folder, true);
        // The folder named like the file is "there": the question comes first.
        MessageBoxAnswers answers({QStringLiteral("Replace"), QStringLiteral("OK")});
        create();
        // The question comes first and the alert second, so the alert is at index 1. The alert has
        // to name the file that could not be written.
        QCOMPARE(answers.boxes.size(), 2);
        const MessageBoxAnswers::Box& alert = answers.boxes.at(1);
        QCOMPARE(alert.text, QStringLiteral("Corvel could not create the project."));
        QVERIFY(alert.informativeText.contains(blocked));
        QCOMPARE(alert.buttons, QStringList{"OK"});
        // isFile() is false for the blocking folder, so this tells a written main.py from one that
        // is merely in the way.
        QCOMPARE(QFileInfo(folder + QStringLiteral("/main.py")).isFile(), mainWritten);
        if (mainWritten)
            QCOMPARE(readFile(folder + QStringLiteral("/main.py")), CorvelProjectLauncherModel::mainFileContents());
        // Holds in both rows for different reasons: after a failed main.py it is never attempted,
        // and in the other row its name still belongs to the folder.
        QVERIFY(!QFileInfo(folder + QStringLiteral("/pyproject.toml")).isFile());
        QVERIFY(m_actions.opened.isEmpty());
    }
};

CORVEL_TEST_CLASS(TestLauncherModel)
CORVEL_TEST_CLASS(TestNewPythonProject)

#include "tst_launcher_model.moc"
