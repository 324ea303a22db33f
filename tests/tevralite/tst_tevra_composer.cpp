// The feedback composer by QTest: pastes, the counter, Send and Retry, busy,
// sent, previews; pictures in docs/ when CORVEL_TEVRA_PICTURES names a folder.
#include "CorvelDarkAppearance.h"
#include "CorvelStandardPaths.h"
#include "TevraFeedbackComposer.h"
#include "TevraTestSupport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QToolButton>

#include <memory>

namespace {

// Answers from two public lists that a test fills after the rig is built; they are read at the
// moment of the paste.
class FakePasteboard : public TevraPasteboard {
public:
    QStringList files;
    QList<TevraPasteboardItem> list;
    // File URLs add one type however many there are, while items add theirs one by one: four PNG
    // items list "image/png" four times.
    QStringList types() const override
    {
        QStringList all;
        if (!files.isEmpty())
            all.append(QStringLiteral("text/uri-list"));
        for (const auto& item : list)
            for (const auto& [type, data] : item.data)
                all.append(type);
        return all;
    }
    QStringList fileURLs() const override { return files; }
    QList<TevraPasteboardItem> items() const override { return list; }
};

// Encodes a small plain picture. The result is empty when Qt has no writer for the format, since
// save() then fails.
QByteArray imageBytes(const char* format)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An item with a single representation; the "jpeg before png" row builds its own because it needs
// two.
TevraPasteboardItem item(const QString& type, const QByteArray& data)
{
    return TevraPasteboardItem{{{type, data}}};
}

// Writes below the test sandbox and returns the full path. The same name is truncated and written
// again, so tests can reuse names.
QString writeFile(const QString& name, const QByteArray& data)
{
    const QString path = CorvelTest::sandboxRoot() + QStringLiteral("/composer/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The data reaches the disk when file is destroyed at the return, before the caller uses the
    // path.
    file.write(data);
    return path;
}

// A shown composer on top of a facade and its fakes. The member order matters: the facade is built
// from rig, and the view from the facade. Destruction runs backwards, so the view goes first and
// the rig, whose address the collaborators hold, goes last.
struct ComposerRig {
    TevraTestRig rig;
    KoTevraLite facade{rig.collaborators()};
    std::shared_ptr<FakePasteboard> board = std::make_shared<FakePasteboard>();
    std::unique_ptr<TevraFeedbackView> view;

    // With configured false the facade never gets configure(), which is the state notConfigured()
    // needs.
    explicit ComposerRig(bool configured = true)
    {
        // The general pasteboard is global, so it is replaced before the view exists and put back
        // in the destructor.
        TevraPasteboard::setGeneral(board);
        // The default service accepts everything: a request to /f gets its own request_id back as
        // feedback_id, and any other path gets the number of events it carried. Tests that need a
        // failure replace this handler.
        rig.service->setDefault([](const TevraFakeService::Request& r) {
            if (r.path != "/f")
                return TevraFakeService::Reply{200, acceptedBody(int(batchEvents(r).size())), {}};
            const QString id = QJsonDocument::fromJson(r.body).object().value(QLatin1String("request_id")).toString();
            return TevraFakeService::Reply{200, "{\"status\":\"ok\",\"feedback\":{\"feedback_id\":\"" + id.toUtf8() + "\"}}", {}};
        });
        if (configured) {
            TevraConfiguration c = rig.configuration();
            // limits() expects diagnostic logs to be on offer, and this is where the rig supplies
            // one.
            c.diagnosticLogProvider = [] { return std::optional<QString>(QStringLiteral("log")); };
            facade.configure(c);
        }
        // The name has spaces and a line break around it on purpose of the check in
        // accountAndSymbols(), which expects the trimmed "Account: Ada Lovelace".
        view = std::make_unique<TevraFeedbackView>(facade, QString(), QList<TevraFeedbackAttachment>{}, false,
                                                   QStringLiteral("  Ada Lovelace \n"), std::nullopt, nullptr);
        view->resize(780, 620);
        // isVisible() is false for every child of a window that is not shown, so checks such as
        // those in counter() depend on this.
        view->show();
    }
    ~ComposerRig() { TevraPasteboard::setGeneral(nullptr); }
    TevraFeedbackComposerModel& model() { return view->model(); }
    // Replaces the whole text in one step instead of sending keys, so a second call does not add
    // to the first.
    void type(const QString& text)
    {
        view->editor()->setFocus();
        view->editor()->setPlainText(text);
    }
    // Sends the shortcut to the editor and so covers its choice between text and attachments,
    // which a direct pasteAttachments() call passes by.
    void pressPaste() { QTest::keySequence(view->editor(), QKeySequence::Paste); }
    bool idle() { return !model().isBusy(); }
};

// Does nothing unless the environment variable names a folder, so ordinary runs write no pictures.
void savePicture(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("CORVEL_TEVRA_PICTURES");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // The layouts take in the last changes before the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A failed QVERIFY returns from this helper only: the test is marked as failed, but the caller
    // goes on.
    QVERIFY(widget->grab().save(folder + QLatin1Char('/') + name));
}

}  // namespace

// Each test builds its own ComposerRig, so no draft, fake pasteboard or service answer carries
// over to the next one.
class TestTevraComposer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows for paste(). An empty failure means the paste is accepted; otherwise names is empty,
    // because a refused paste adds nothing. The column types must match those in the QFETCH lines.
    void paste_data()
    {
        QTest::addColumn<QList<TevraPasteboardItem>>("items");
        QTest::addColumn<int>("files");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("failure");
        const QString copyFirst = QStringLiteral("Copy an image or PDF before pasting an attachment.");
        const QString tooMany = QStringLiteral("Feedback supports at most 3 attachments, including diagnostics.");
        QTest::newRow("png") << QList<TevraPasteboardItem>{item(QStringLiteral("image/png"), imageBytes("PNG"))} << 0
                             << QStringList{QStringLiteral("Attachment-1.png")} << QString();
        // TIFF data is accepted but converted: the attachment is named .png.
        QTest::newRow("tiff only") << QList<TevraPasteboardItem>{item(QStringLiteral("image/tiff"), imageBytes("TIFF"))} << 0
                                   << QStringList{QStringLiteral("Attachment-1.png")} << QString();
        // PNG stands first in the item and the JPEG is still the one attached, so the order of the
        // representations does not decide.
        QTest::newRow("jpeg before png") << QList<TevraPasteboardItem>{TevraPasteboardItem{
                                                {{QStringLiteral("image/png"), imageBytes("PNG")},
                                                 {QStringLiteral("image/jpeg"), imageBytes("JPEG")}}}}
                                         << 0 << QStringList{QStringLiteral("Attachment-1.jpeg")} << QString();
        QList<TevraPasteboardItem> four;
        for (int i = 0; i < 4; ++i)
            four.append(item(QStringLiteral("image/png"), imageBytes("PNG")));
        // Four is one over the limit of 3, and the whole paste is refused rather than the first
        // three being kept.
        QTest::newRow("four images") << four << 0 << QStringList{} << tooMany;
        QTest::newRow("four files") << QList<TevraPasteboardItem>{} << 4 << QStringList{} << tooMany;
        QTest::newRow("two files") << QList<TevraPasteboardItem>{} << 2
                                   << QStringList{QStringLiteral("file0.txt"), QStringLiteral("file1.txt")} << QString();
        // The type claims a TIFF but the bytes do not decode, which ends in the same message as an
        // empty pasteboard.
        QTest::newRow("tiff that is not one") << QList<TevraPasteboardItem>{item(QStringLiteral("image/tiff"), "nope")} << 0
                                              << QStringList{} << copyFirst;
    }
    void paste()
    {
        QFETCH(QList<TevraPasteboardItem>, items);
        QFETCH(int, files);
        QFETCH(QStringList, names);
        QFETCH(QString, failure);
        ComposerRig c;
        c.board->list = items;
        for (int i = 0; i < files; ++i)
            c.board->files.append(writeFile(QStringLiteral("file%1.txt").arg(i), "text"));
        c.type(QStringLiteral("Before"));
        c.pressPaste();
        // The paste finishes through the event loop, so attachments and failure line may only be
        // compared once the model is idle.
        QTRY_VERIFY(c.idle());
        // No text went in with the paste.
        QCOMPARE(c.view->editor()->toPlainText(), QStringLiteral("Before"));
        QStringList got;
        for (const auto& a : c.model().attachments())
            got.append(a.name());
        QCOMPARE(got, names);
        // isVisibleTo() asks whether the line would show within the view, whatever the state of
        // the window itself.
        QCOMPARE(c.view->failureLine()->isVisibleTo(c.view.get()), !failure.isEmpty());
        QCOMPARE(c.view->failureLine()->text(), failure);
        // Each attachment chip has two buttons: two files give 4, a refused paste gives 0.
        QCOMPARE(c.view->chipButtons().size(), names.size() * 2);
    }

    // Calls the model directly, without the editor. An empty pasteboard must end in a message and
    // not in silence.
    void emptyPasteboardFromTheMenu()
    {
        ComposerRig c;
        c.model().pasteAttachments();
        QTRY_VERIFY(c.idle());
        QCOMPARE(c.model().state().message, QStringLiteral("Copy an image or PDF before pasting an attachment."));
    }

    void textPastesAsText()
    {
        ComposerRig c;
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted words"));
        TevraPasteboard::setGeneral(nullptr);  // the real clipboard: text only
        c.view->editor()->setFocus();
        // Text goes in while the key event is handled, so the comparison below needs no waiting.
        c.pressPaste();
        QCOMPARE(c.view->editor()->toPlainText(), QStringLiteral("pasted words"));
        QVERIFY(c.model().attachments().isEmpty());
    }

    // A drop brings its own data. Only a paste may look at the pasteboard, so the image lying
    // there must not turn the dropped text into an attachment.
    void dropInsertsEvenWithAnImageOnThePasteboard()
    {
        ComposerRig c;
        c.board->list = {item(QStringLiteral("image/png"), imageBytes("PNG"))};
        QMimeData dropped;
        dropped.setText(QStringLiteral("dropped text"));
        // The editor's own insertion of dropped data, reached through a member
        // pointer so the call goes to the real object and its overrides.
        struct Access : QPlainTextEdit {
            // insertFromMimeData is protected. Naming it through the derived struct is allowed,
            // and the pointer still has the type of a QPlainTextEdit member, so it can be applied
            // to an editor that is not an Access.
            static void insert(QPlainTextEdit* editor, const QMimeData* data)
            {
                (editor->*(&Access::insertFromMimeData))(data);
            }
        };
        Access::insert(c.view->editor(), &dropped);
        QCOMPARE(c.view->editor()->toPlainText(), QStringLiteral("dropped text"));
        QVERIFY(c.model().attachments().isEmpty());
    }

    // Walks the boundaries: 7000 characters hide the counter, 7001 show it, and 8001 turn it to
    // the over-limit colour and disable Send.
    void counter()
    {
        ComposerRig c;
        c.type(QString(7000, QLatin1Char('a')));
        QVERIFY(!c.view->counter()->isVisible());
        c.type(QString(7001, QLatin1Char('a')));
        QVERIFY(c.view->counter()->isVisible());
        // Both numbers are formatted with the default locale, as the view does, so the test holds
        // with any grouping: "7,001 / 8,000" in an English one.
        QCOMPARE(c.view->counter()->text(), QLocale().toString(7001) + QStringLiteral(" / ") + QLocale().toString(8000));
        QVERIFY(!c.view->counter()->styleSheet().contains(QStringLiteral("255,69,58")));
        QVERIFY(c.view->primaryButton()->isEnabled());
        c.type(QString(8001, QLatin1Char('a')));
        QVERIFY(c.view->counter()->styleSheet().contains(QStringLiteral("255,69,58")));
        QVERIFY(!c.view->primaryButton()->isEnabled());
        // Blank text counts as text for the placeholder, which stays hidden, but not for Send,
        // which stays disabled.
        c.type(QStringLiteral("   \n "));
        QVERIFY(!c.view->placeholder()->isVisible());
        QVERIFY(!c.view->primaryButton()->isEnabled());
    }

    // A delivery that keeps getting 503 fails in a way that can be repeated: the submission is
    // kept, Retry sends it under the same request id, and an edit drops it so that the next Send
    // starts anew.
    void retryThenSendAfterAnEdit()
    {
        DarkAppearance dark;
        ComposerRig c;
        // The first delivery waits for the checks of the sending state: on a
        // busy machine its retries could otherwise all be over before them.
        const auto delivery = std::make_shared<QSemaphore>();
        // Frees the handler when a check returns early, which would otherwise leave it blocked in
        // acquire(). Declared after c, it runs before the rig is destroyed. The semaphore is
        // shared by value, so it lives as long as the handler does.
        const auto deliver = qScopeGuard([delivery] { delivery->release(1000); });
        c.rig.service->setDefault([delivery](const TevraFakeService::Request& r) {
            if (r.path != "/f")
                return TevraFakeService::Reply{200, acceptedBody(int(batchEvents(r).size())), {}};
            // Takes the permit and gives it back, so the gate stays open once opened: one
            // release() in the test lets the first request through and all its retries after it.
            delivery->acquire();
            delivery->release();
            return TevraFakeService::Reply{503, "{}", {}};
        });
        c.board->list = {item(QStringLiteral("image/png"), imageBytes("PNG"))};
        c.model().pasteAttachments();
        QTRY_VERIFY(c.idle());
        c.type(QStringLiteral("It crashed"));
        QTest::mouseClick(c.view->primaryButton(), Qt::LeftButton);
        // Checked right after the click, with the service still held at the semaphore, so the
        // sending state cannot be over yet.
        QVERIFY(c.model().isBusy());
        QVERIFY(!c.view->composerPage()->isEnabled());
        QVERIFY(c.view->spinner()->isVisible());
        delivery->release();
        QTRY_VERIFY_WITH_TIMEOUT(c.idle(), 10000);
        QCOMPARE(c.view->primaryButton()->text(), QStringLiteral("Retry"));
        QCOMPARE(c.view->failureLine()->text(), QStringLiteral("Feedback could not be delivered after bounded retries."));
        savePicture(c.view.get(), QStringLiteral("feedback-composer-failed.png"));
        // Copied before Retry, to show below that the second attempt did not get a new id.
        const QUuid first = c.model().submission()->requestID;
        QTest::mouseClick(c.view->primaryButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(c.idle(), 10000);
        QCOMPARE(c.model().submission()->requestID, first);
        // The id is also compared as it went over the wire: the last request to /f must carry the
        // text form of the first id.
        const auto sent = c.rig.service->requests("/f");
        QCOMPARE(QJsonDocument::fromJson(sent.last().body).object().value(QLatin1String("request_id")).toString(),
                 tevraUUIDText(first));
        // One changed character is enough: the failure line goes, the button says Send again and
        // the kept submission is dropped.
        c.type(QStringLiteral("It crashed!"));
        QCOMPARE(c.view->primaryButton()->text(), QStringLiteral("Send"));
        QVERIFY(!c.view->failureLine()->isVisibleTo(c.view.get()));
        QVERIFY(!c.model().submission());
    }

    // A rejected submission cannot succeed as it is: Retry would only repeat it.
    void rejectedIsNotKept()
    {
        ComposerRig c;
        c.rig.service->setDefault([](const TevraFakeService::Request& r) {
            if (r.path != "/f")
                return TevraFakeService::Reply{200, acceptedBody(int(batchEvents(r).size())), {}};
            // Unlike the 503 in retryThenSendAfterAnEdit(), a 409 is final, so the state is failed
            // but no submission is left for Retry.
            return TevraFakeService::Reply{409, "{}", {}};
        });
        c.type(QStringLiteral("x"));
        c.model().send();
        QTRY_VERIFY_WITH_TIMEOUT(c.idle(), 10000);
        QCOMPARE(c.model().state().kind, TevraFeedbackComposerModel::StateKind::failed);
        QVERIFY(!c.model().submission());
        QCOMPARE(c.view->primaryButton()->text(), QStringLiteral("Send"));
    }

    // Sending without configure() must end in a visible failure and leave the model idle, not busy
    // for good.
    void notConfigured()
    {
        ComposerRig c(false);
        c.type(QStringLiteral("x"));
        c.model().send();
        QTRY_VERIFY(c.idle());
        QCOMPARE(c.view->failureLine()->text(), QStringLiteral("KoTevraLite is not configured"));
    }

    void sentAndSendAnother()
    {
        DarkAppearance dark;
        ComposerRig c;
        const QString pdf = writeFile(QStringLiteral("Invoice with a rather long name that is cut.pdf"), "%PDF-1.4 fake");
        const QString html = writeFile(QStringLiteral("page.html"), "<p>hi</p>");
        // Two files here and one pasted image below make 3 attachments, the limit, so both the
        // attach menu and the logs switch must be disabled.
        c.model().importFiles(QStringList{pdf, html});
        // The import has to finish before the paste starts, as the model handles both through its
        // busy state.
        QTRY_VERIFY(c.idle());
        c.board->list = {item(QStringLiteral("image/png"), imageBytes("PNG"))};
        c.model().pasteAttachments();
        QTRY_VERIFY(c.idle());
        QCOMPARE(c.model().attachments().size(), 3);
        QVERIFY(!c.view->attachMenuButton()->isEnabled());
        QVERIFY(!c.view->logsSwitch()->isEnabled());
        // 59 characters and 7150 dots make 7209, above 7000 and below 8000, so the picture also
        // shows the counter.
        c.type(QStringLiteral("The Run button stays grey after the interpreter restarts.\n\n") +
               QString(7150, QLatin1Char('.')));
        savePicture(c.view.get(), QStringLiteral("feedback-composer-chips.png"));
        c.type(QStringLiteral("The run button stays grey."));
        QTest::mouseClick(c.view->primaryButton(), Qt::LeftButton);
        // Waits for the sent state itself, since being idle would also be true after a failure.
        QTRY_COMPARE_WITH_TIMEOUT(c.model().state().kind, TevraFeedbackComposerModel::StateKind::sent, 10000);
        QVERIFY(c.view->doneButton()->isVisible());
        QCOMPARE(c.view->navigationTitle(), QStringLiteral("Feedback"));
        savePicture(c.view.get(), QStringLiteral("feedback-composer-sent.png"));
        // Starting another one clears text and attachments and brings back the title of a new
        // draft.
        QTest::mouseClick(c.view->sendAnotherButton(), Qt::LeftButton);
        QCOMPARE(c.view->navigationTitle(), QStringLiteral("New Feedback"));
        QVERIFY(c.model().attachments().isEmpty());
        QVERIFY(c.view->editor()->toPlainText().isEmpty());
    }

    void limits()
    {
        ComposerRig c;
        QVERIFY(c.model().hasDiagnosticLogs());
        // The logs take one of the 3 slots: logs and two files leave 3 - 1 - 2 = 0.
        c.model().setIncludeDiagnosticLogs(true);
        c.model().importFiles(QStringList{writeFile(QStringLiteral("a.txt"), "a"), writeFile(QStringLiteral("b.txt"), "b")});
        QTRY_VERIFY(c.idle());
        QCOMPARE(c.model().remainingAttachmentSlots(), 0);
        QVERIFY(!c.view->attachMenuButton()->isEnabled());
        // The refusal comes at once, without waiting for idle, and the two earlier attachments
        // stay.
        c.model().importFiles(QStringList{writeFile(QStringLiteral("c.txt"), "c")});
        QCOMPARE(c.model().state().message, QStringLiteral("Feedback supports at most 3 attachments, including diagnostics."));
        QCOMPARE(c.model().attachments().size(), 2);
        // The error case of the argument stands for files that could not be chosen or opened. Its
        // own text, "denied", is not shown; the user gets a fixed message.
        c.model().importFiles(tl::unexpected(QStringLiteral("denied")));
        QCOMPARE(c.model().state().message, QStringLiteral("The selected files could not be opened."));
    }

    void previewsAreRemoved()
    {
        ComposerRig c;
        // The name ".txt" has nothing before its suffix, so the preview copy is expected under the
        // stand-by name "Attachment.txt".
        c.model().importFiles(QStringList{writeFile(QStringLiteral(".txt"), "hidden"), writeFile(QStringLiteral("b.png"), imageBytes("PNG"))});
        QTRY_VERIFY(c.idle());
        c.model().preview(c.model().attachments().first());
        QTRY_VERIFY(!c.model().previewURL().isEmpty());
        const QString first = c.model().previewURL();
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("Attachment.txt"));
        // The mask covers owner, user, group and other. Only reading and writing by the owner may
        // remain; the user bits appear as well because Qt reports the current user's rights apart
        // from the owner's.
        QCOMPARE(QFileInfo(first).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
        QVERIFY(QFileInfo(first).absolutePath().startsWith(CorvelStandardPaths::runtimeDirectory()));
        // The preview dialog is up; closing it removes the copy.
        QTRY_VERIFY(QApplication::activeModalWidget() || c.view->findChild<TevraAttachmentPreviewDialog*>());
        auto* dialog = c.view->findChild<TevraAttachmentPreviewDialog*>();
        dialog->accept();
        // Closing the dialog clears the URL, so the path was copied into first beforehand. The
        // check after it looks at the folder, which must go along with the file.
        QTRY_VERIFY(c.model().previewURL().isEmpty());
        QVERIFY(!QFileInfo::exists(QFileInfo(first).absolutePath()));
        c.model().preview(c.model().attachments().last());
        QTRY_VERIFY(!c.model().previewURL().isEmpty());
        const QString second = c.model().previewURL();
        // The second preview is still open here: destroying the view must remove its copy too. The
        // model is reached through the view, so c.model() must not be called after this.
        c.view.reset();
        QVERIFY(!QFileInfo::exists(QFileInfo(second).absolutePath()));
    }

    void accountAndSymbols()
    {
        ComposerRig c;
        // Found by object name, so renaming the label in the view breaks this lookup.
        auto* account = c.view->findChild<QLabel*>(QStringLiteral("accountLine"));
        QVERIFY(account);
        QCOMPARE(account->text(), QStringLiteral("Account: Ada Lovelace"));
        // The symbol follows the MIME type, and text/html has one of its own apart from
        // text/plain.
        QCOMPARE(tevraAttachmentSymbol(QStringLiteral("image/heic")), QStringLiteral("photo"));
        QCOMPARE(tevraAttachmentSymbol(QStringLiteral("application/pdf")), QStringLiteral("doc.richtext"));
        QCOMPARE(tevraAttachmentSymbol(QStringLiteral("text/html")), QStringLiteral("doc.text.magnifyingglass"));
        QCOMPARE(tevraAttachmentSymbol(QStringLiteral("text/plain")), QStringLiteral("doc.plaintext"));
    }
};

// The Q_OBJECT class lives in a .cpp, which is why the .moc include has to follow it.
CORVEL_TEST_CLASS(TestTevraComposer)

#include "tst_tevra_composer.moc"
