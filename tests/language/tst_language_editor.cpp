// The language service's answers in a real native editor over a workspace
// model: popover messages and alerts, the jump to a definition, the
// references popover and the views after a rename.
#include "CorvelNativeReferencesPopover.h"
#include "CorvelTest.h"
#include "EditorHostTestSupport.h"
#include "LanguageTestSupport.h"

#include <QLabel>

namespace {

// The editor fixture with the application's language service over a
// scripted toolchain (Corvel Helper is not marked available).
struct ServiceFixture {
    // The body runs after the three members below are built, so this install comes after the fake
    // that `f` put in place, and the commands in these tests reach `service`. Installing from a
    // member's own constructor ahead of `f` would let the fake win.
    ServiceFixture() { CorvelEditorLanguageService::install(&service); }

    LanguageAnswer& next() { return toolchain.answers.emplace_back(parsedResult("{}")); }

    EditorFixture f;  // installs its own fake first; replaced above
    // Must stay above `service`, whose initialiser calls `toolchain.toolchain()`. Members are
    // built in declaration order and destroyed in reverse, so the scripted toolchain exists before
    // the service and outlives it.
    ScriptedToolchain toolchain;
    CorvelNativeEditorLanguageService service{toolchain.toolchain(), nullptr};
};

// Replaces the whole file on disk without going through the workspace model or the editor, which
// is what makes the write an outside change for an open file. The `QFile` closes on return, so a
// read straight afterwards sees the new bytes.
void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Ends the whole run at once: a test that went on with the old file contents would fail
        // later with a misleading comparison.
        qFatal("cannot write %s", qPrintable(path));
    }
    file.write(text.toUtf8());
}

// The coordinator shows text messages and reference lists through the same `languagePopover()`
// frame. The frame is returned only when it holds a references list, and null otherwise, so a test
// can poll this while there is no popover or only a message.
QFrame* referencesPopover(ServiceFixture& s)
{
    QFrame* popover = s.f.coordinator().languagePopover();
    return popover && popover->findChild<CorvelNativeReferencesPopover*>() ? popover : nullptr;
}

}  // namespace

// Tests that need the editor build a new `ServiceFixture` per row, queue an answer, run a command
// through the editor bridge and wait for the visible effect. The height and row tests build the
// references popover alone, with no service or workspace.
class TestLanguageEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What each answer shows: a message in the language popover, or the alert.
    void messages_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("answer");  // empty: the toolchain's server is missing
        // Each row fills either this column or `alert` and leaves the other empty. Both are
        // compared, so a text that turned up in the wrong place, or in both, fails the row.
        QTest::addColumn<QString>("popover");
        QTest::addColumn<QString>("alert");

        QTest::newRow("not ok, no stderr") << "projectQuickDocumentation" << QByteArray(R"({"ok":false})")
                                           << "No language result was returned." << "";
        // The error output is shown exactly as it came, with its leading spaces and final newline,
        // unlike hover text, which is trimmed. The raw string keeps `\n` as a JSON escape, so it
        // becomes a newline only when the answer is parsed.
        QTest::newRow("not ok: stderr untrimmed")
            << "projectGoToDefinition" << QByteArray(R"({"ok":false,"stderr":"  pyright crashed\n"})")
            << "  pyright crashed\n" << "";
        QTest::newRow("no definition") << "projectGoToDefinition" << QByteArray(R"({"ok":true})")
                                       << "No definition found." << "";
        // Space, newline and tab trim down to nothing, and that counts as no documentation;
        // otherwise an empty popover would appear.
        QTest::newRow("blank hover") << "projectQuickDocumentation" << QByteArray(R"({"ok":true,"hover":" \n\t"})")
                                     << "No documentation found." << "";
        QTest::newRow("hover trimmed") << "projectQuickDocumentation"
                                       << QByteArray(R"({"ok":true,"hover":"\n (function) def f() -> int\n\n"})")
                                       << "(function) def f() -> int" << "";
        QTest::newRow("no references") << "projectFindReferences" << QByteArray(R"({"ok":true})")
                                       << "No references found." << "";
        QTest::newRow("no rename edits") << "projectRenameSymbol" << QByteArray(R"({"ok":true})")
                                         << "No rename edits were returned. The symbol may not be renameable." << "";
        // The summary adds up the edit counts and counts the entries: 2 + 1 + 4 = 7 edits in 3
        // files. None of the paths is the open a.py, so its text has to stay as it was.
        QTest::newRow("renamed elsewhere")
            << "projectRenameSymbol"
            << QByteArray(R"({"ok":true,"changedFiles":[{"filePath":"/elsewhere/b.py","editCount":2},)"
                          R"({"filePath":"/elsewhere/c.py","editCount":1},{"filePath":"/elsewhere/d.py","editCount":4}]})")
            << "Renamed to label\n7 edits across 3 files" << "";
        // The three failing rows differ in the word after "Language", which follows the command:
        // hover, references or completion. The reason after the colon is the same in each.
        QTest::newRow("hover failing") << "projectQuickDocumentation" << QByteArray() << ""
                                       << "Language hover failed: The bundled Pyright language server is unavailable.";
        QTest::newRow("references failing")
            << "projectFindReferences" << QByteArray() << ""
            << "Language references failed: The bundled Pyright language server is unavailable.";
        QTest::newRow("completion failing") << "startAutocomplete" << QByteArray() << ""
                                            << "Language completion failed: The bundled Pyright language server is unavailable.";
    }

    void messages()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, answer);
        QFETCH(QString, popover);
        QFETCH(QString, alert);
        ServiceFixture s;
        s.f.workspace.write(QStringLiteral("a.py"), "name = 1\n");
        s.f.start();
        QVERIFY(s.f.open(QStringLiteral("a.py")));
        // Answers the question for the new name without a dialog. It is set for every row, and its
        // "label" is the name that the rename summary repeats.
        s.f.coordinator().renamePrompt = [](const QString&) { return std::optional<QString>(QStringLiteral("label")); };
        // An empty answer queues nothing, and that is how a row asks for the missing server.
        // Queuing an empty result instead would test the parsing of a reply.
        if (!answer.isEmpty()) {
            s.toolchain.answers.append(parsedResult(answer));
        }
        const QString before = s.f.view().string();
        // Offset 2 lies inside `name`, so the commands that work on a symbol have one at the
        // caret.
        s.f.view().setSelectedRange({2, 0});
        s.f.model->editorBridge().runEditorCommand(command);
        // Waits for the request first. In the alert rows the expected popover text is empty, as it
        // is before anything happens, so the next line alone could pass before the service was
        // asked.
        QTRY_COMPARE(s.toolchain.asked.size(), 1);
        QTRY_COMPARE(s.f.coordinator().languagePopoverText(), popover);
        // `value_or` turns "no error" into an empty string, so rows that expect no alert can leave
        // the column empty.
        QCOMPARE(s.f.model->errorMessage().value_or(QString()), alert);
        QCOMPARE(s.f.view().string(), before);
    }

    // The first definition opens at its line (at least 1), its column
    // unused, and the place left is on the Back stack.
    void definitionsOpenTheirFile_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("caretLine");
        QTest::newRow("line 3") << 3 << 3;
        QTest::newRow("line 0 opens line 1") << 0 << 1;
    }

    // The answer names b.py first and a.py second. Ending up in b.py shows that the first entry is
    // taken, and the second must not cause another jump.
    void definitionsOpenTheirFile()
    {
        QFETCH(int, line);
        QFETCH(int, caretLine);
        ServiceFixture s;
        s.f.workspace.write(QStringLiteral("a.py"), "from b import helper\nhelper()\n");
        s.f.workspace.write(QStringLiteral("b.py"), "import os\n\ndef helper():\n    return 1\n");
        s.f.start();
        QVERIFY(s.f.open(QStringLiteral("a.py")));
        const QString b = s.f.url(QStringLiteral("b.py")).toLocalFile();
        // Column 9 differs from the column 1 expected below, so a jump that used the answer's
        // column would be noticed.
        s.toolchain.answers.append(parsedResult(QJsonDocument(QJsonObject{
            {"ok", true},
            {"definitions", QJsonArray{QJsonObject{{"filePath", b}, {"line", line}, {"column", 9}},
                                       QJsonObject{{"filePath", s.f.url(QStringLiteral("a.py")).toLocalFile()}, {"line", 1}, {"column", 1}}}}})
                                                   .toJson()));
        s.f.view().setSelectedRange({22, 0});
        s.f.model->editorBridge().runEditorCommand(QStringLiteral("projectGoToDefinition"));
        // The file is awaited before the caret line, because until b.py is loaded the status can
        // still describe the caret in a.py.
        QTRY_COMPARE(s.f.coordinator().loadedURL(), s.f.url(QStringLiteral("b.py")));
        QTRY_COMPARE(s.f.model->editor().editorStatus.line, qint64(caretLine));
        QCOMPARE(s.f.model->editor().editorStatus.column, qint64(1));
        QCOMPARE(s.f.model->navigationBackStack().size(), 1);
        QCOMPARE(s.f.model->navigationBackStack().first().relativePath, QStringLiteral("a.py"));
        QCOMPARE(s.f.model->navigationBackStack().first().line, 2);
    }

    // The expected heights fit 66 plus 48 for each row, kept between 150 and 420. One place gives
    // 114 and is raised to 150, two give 162, three 210 and seven 402; eight would give 450 and
    // are cut to 420, as are twenty.
    void referencesPopoverHeights_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<int>("height");
        QTest::newRow("one") << 1 << 150;
        QTest::newRow("two") << 2 << 162;
        QTest::newRow("three") << 3 << 210;
        QTest::newRow("seven") << 7 << 402;
        QTest::newRow("eight") << 8 << 420;
        QTest::newRow("twenty") << 20 << 420;
    }

    void referencesPopoverHeights()
    {
        QFETCH(int, places);
        QFETCH(int, height);
        // The static calculation is checked by itself first, then the size of a real popover, so
        // the two cannot drift apart unnoticed.
        QCOMPARE(CorvelNativeReferencesPopover::height(places), height);
        QList<CorvelExternalHelperClient::LanguageDefinition> list;
        for (int i = 0; i < places; ++i) {
            list.append({QStringLiteral("/p/a.py"), QStringLiteral("a.py"), i + 1, 1});
        }
        CorvelNativeReferencesPopover popover(list, {});
        QCOMPARE(popover.size(), QSize(470, height));
        QCOMPARE(popover.rows().size(), places);
        // The label is looked up by its object name. Renaming "referenceCount" in the popover
        // makes `findChild` return null, and this line would then dereference it.
        QCOMPARE(popover.findChild<QLabel*>(QStringLiteral("referenceCount"))->text(), QString::number(places));
    }

    void referenceRows_data()
    {
        QTest::addColumn<QString>("filePath");
        QTest::addColumn<std::optional<QString>>("relativePath");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("relative path") << "/p/pkg/mod.py" << std::optional<QString>(QStringLiteral("pkg/mod.py")) << 12
                                       << 5 << "pkg/mod.py" << "Line 12, column 5" << "Open pkg/mod.py, line 12";
        // Without a relative path the two texts fall back differently: the title shortens to the
        // file name, while the accessible name speaks the full path, which still tells apart files
        // of the same name.
        QTest::newRow("no relative path: the file name, the full path to speak")
            << "/p/pkg/mod.py" << std::optional<QString>() << 3 << 2 << "mod.py" << "Line 3, column 2"
            << "Open /p/pkg/mod.py, line 3";
        QTest::newRow("line and column 0 read 1") << "/p/a.py" << std::optional<QString>(QStringLiteral("a.py")) << 0
                                                  << 0 << "a.py" << "Line 1, column 1" << "Open a.py, line 1";
    }

    void referenceRows()
    {
        QFETCH(QString, filePath);
        QFETCH(std::optional<QString>, relativePath);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, title);
        QFETCH(QString, location);
        QFETCH(QString, accessible);
        const CorvelExternalHelperClient::LanguageDefinition place{filePath, relativePath, line, column};
        QCOMPARE(CorvelNativeReferencesPopover::title(place), title);
        QCOMPARE(CorvelNativeReferencesPopover::location(place), location);
        // Collects what the popover passes to its callback: the file's URL and the line. The
        // column is not handed on, although the row shows it.
        QList<std::pair<QUrl, qint64>> revealed;
        // The same place twice is two rows.
        CorvelNativeReferencesPopover popover({place, place}, [&](const QUrl& url, qint64 at) { revealed.append({url, at}); });
        QCOMPARE(popover.rows().size(), 2);
        QCOMPARE(popover.rows().at(1)->accessibleName(), accessible);
        // Clicks the second of two equal rows, so a popover that merged duplicates or connected
        // only its first row would fail.
        popover.rows().at(1)->click();
        QCOMPARE(revealed, (QList<std::pair<QUrl, qint64>>{{QUrl::fromLocalFile(filePath), std::max(1, line)}}));
    }

    // References in two files: a click on a row closes the popover and
    // opens the place, and Back leads to where the caret was.
    void choosingAReference()
    {
        ServiceFixture s;
        s.f.workspace.write(QStringLiteral("a.py"), "from b import helper\nhelper()\n");
        s.f.workspace.write(QStringLiteral("b.py"), "def helper():\n    return 1\n\nhelper()\n");
        s.f.start();
        QVERIFY(s.f.open(QStringLiteral("a.py")));
        const QString a = s.f.url(QStringLiteral("a.py")).toLocalFile();
        const QString b = s.f.url(QStringLiteral("b.py")).toLocalFile();
        s.toolchain.answers.append(parsedResult(QJsonDocument(QJsonObject{
            {"ok", true},
            {"references", QJsonArray{QJsonObject{{"filePath", a}, {"relativePath", "a.py"}, {"line", 2}, {"column", 1}},
                                      QJsonObject{{"filePath", b}, {"relativePath", "b.py"}, {"line", 4}, {"column", 1}},
                                      QJsonObject{{"filePath", b}, {"relativePath", "b.py"}, {"line", 1}, {"column", 5}}}}})
                                                   .toJson()));
        s.f.view().setSelectedRange({23, 0});
        s.f.model->editorBridge().runEditorCommand(QStringLiteral("projectFindReferences"));
        QTRY_VERIFY(referencesPopover(s));
        // A `QPointer` turns null when its object is deleted, and the wait after the click relies
        // on this. A plain pointer would dangle and could not show that the popover is gone.
        QPointer<QFrame> popover = referencesPopover(s);
        auto* list = popover->findChild<CorvelNativeReferencesPopover*>();
        QCOMPARE(list->rows().size(), 3);
        QCOMPARE(popover->size(), QSize(470, 210));
        // `list` belongs to the popover that this click closes, so it must not be used after this
        // line.
        QTest::mouseClick(list->rows().at(1), Qt::LeftButton);
        QTRY_VERIFY(!popover);
        QTRY_COMPARE(s.f.coordinator().loadedURL(), s.f.url(QStringLiteral("b.py")));
        QTRY_COMPARE(s.f.model->editor().editorStatus.line, qint64(4));
        QCOMPARE(s.f.model->navigationBackStack().size(), 1);
        QCOMPARE(s.f.model->navigationBackStack().first().relativePath, QStringLiteral("a.py"));
        QCOMPARE(s.f.model->navigationBackStack().first().line, 2);
        // A new message replaces the popover.
        s.f.coordinator().showLanguagePopover(QStringLiteral("next"));
        QCOMPARE(s.f.coordinator().languagePopoverText(), QStringLiteral("next"));
    }

    // After a rename the service wrote: the open file is reloaded from disk
    // while its text is the one sent; typed into meanwhile, it is left as
    // it is and the outside-change question is put, so neither the typing
    // nor the rename is lost.
    void renameFollowUp_data()
    {
        // What is typed before the command is part of the text sent with the request; what is
        // typed during it is not. Only the second kind makes the editor differ from the text the
        // rename was worked out on.
        QTest::addColumn<QString>("typedBefore");
        QTest::addColumn<QString>("typedDuring");
        QTest::newRow("saved text") << "" << "";
        QTest::newRow("unsaved edits sent with the request") << "kept " << "";
        QTest::newRow("typed during the request") << "" << "typed ";
        QTest::newRow("both") << "kept " << "typed ";
    }

    // In the "both" row the request carries "kept total = 1…", the script writes "kept grand = 1…"
    // to a.py, and "typed " then goes in front of the editor's text. The editor holds "typed kept
    // total…" while the disk holds "kept grand…", and neither may overwrite the other by itself.
    void renameFollowUp()
    {
        QFETCH(QString, typedBefore);
        QFETCH(QString, typedDuring);
        ServiceFixture s;
        const QString original = QStringLiteral("total = 1\nprint(total)\n");
        s.f.workspace.write(QStringLiteral("a.py"), original.toUtf8());
        s.f.workspace.write(QStringLiteral("b.py"), "from a import total\n");
        s.f.start();
        QVERIFY(s.f.open(QStringLiteral("a.py")));
        const QString a = s.f.url(QStringLiteral("a.py")).toLocalFile();
        const QString b = s.f.url(QStringLiteral("b.py")).toLocalFile();
        s.f.coordinator().renamePrompt = [](const QString&) { return std::optional<QString>(QStringLiteral("grand")); };
        if (!typedBefore.isEmpty()) {
            s.f.view().setSelectedRange({0, 0});
            QTest::keyClicks(&s.f.view(), typedBefore);
            // Waits until the model counts the file as edited, so that the request is made from a
            // file with unsaved changes.
            QTRY_VERIFY(s.f.model->editor().isDirty);
        }
        // The request script: the open file's edits on the sent text, the others' on their disk text.
        s.toolchain.onAsk = [&](const CorvelEditorLanguageRequest& request) {
            // `replace` changes the string it is called on, so the constant request's text is
            // copied first. Starting from the sent text rather than the file on disk is what
            // carries "kept " into the renamed file.
            writeText(a, QString(request.text).replace(QStringLiteral("total"), QStringLiteral("grand")));
            writeText(b, readText(b).replace(QStringLiteral("total"), QStringLiteral("grand")));
            // This runs while the request is being asked: its text is already fixed and the answer
            // has not been handled yet. Typing at any other moment would not reach the case of an
            // editor that moved on.
            if (!typedDuring.isEmpty()) {
                s.f.view().setSelectedRange({0, 0});
                QTest::keyClicks(&s.f.view(), typedDuring);
            }
        };
        s.toolchain.answers.append(parsedResult(QJsonDocument(QJsonObject{
            {"ok", true},
            {"changedFiles", QJsonArray{QJsonObject{{"filePath", b}, {"editCount", 1}},
                                        QJsonObject{{"filePath", a}, {"editCount", 2}}}}})
                                                   .toJson()));
        // The offset skips what was typed in front, so the caret stays inside `total`: with "kept
        // " it is 5 + 2 = 7. A fixed offset of 2 would fall inside "kept".
        s.f.view().setSelectedRange({int(typedBefore.size()) + 2, 0});
        s.f.model->editorBridge().runEditorCommand(QStringLiteral("projectRenameSymbol"));
        QTRY_COMPARE(s.f.coordinator().languagePopoverText(), QStringLiteral("Renamed to grand\n3 edits across 2 files"));

        const QString renamed = typedBefore + QStringLiteral("grand = 1\nprint(grand)\n");
        QCOMPARE(readText(a), renamed);
        QCOMPARE(readText(b), QStringLiteral("from a import grand\n"));
        if (typedDuring.isEmpty()) {
            QCOMPARE(s.f.view().string(), renamed);
            // The reload leaves nothing to undo, even in the row that typed "kept " first, so Undo
            // cannot bring the old name back into a file that was renamed on disk.
            QVERIFY(!s.f.view().document()->isUndoAvailable());
            QVERIFY(!s.f.model->editor().isDirty);
            QVERIFY(!s.f.model->prompts().externalChangeConfirmationURL);
        } else {
            QCOMPARE(s.f.view().string(), typedDuring + typedBefore + original);
            // The typing can still be undone, so the text was left alone and not replaced by an
            // equal copy.
            QVERIFY(s.f.view().document()->isUndoAvailable());
            QTRY_COMPARE(s.f.model->prompts().externalChangeConfirmationURL, std::optional<QUrl>(s.f.url(QStringLiteral("a.py"))));
            // Reload from Disk takes the renamed text.
            s.f.model->reloadAfterExternalChange();
            // Reloading is the choice that gives up the typing: "typed " disappears and the editor
            // takes the text on disk, with "kept " where the row had it.
            QTRY_COMPARE(s.f.view().string(), renamed);
        }
    }
};

// `Q_OBJECT` in a source file needs the generated .moc included after the class, as on the next
// line; without it the class's meta-object code is missing at link time.
CORVEL_TEST_CLASS(TestLanguageEditor)
#include "tst_language_editor.moc"
