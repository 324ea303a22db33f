// Pictures of the tester window for docs/, made offscreen when
// CORVEL_TESTERVIEW_PICTURES names a folder: the list beside a conversation,
// a new conversation with files hovering, the unsent panel, a closed
// conversation, both prompts and an empty section.
#include "CorvelTest.h"
#include "CorvelTestPixels.h"
#include "TesterFakeClient.h"
#include "TevraTesterPrompts.h"
#include "TevraTesterThumbnails.h"
#include "TevraTesterViews.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QImageWriter>
#include <QLineEdit>
#include <QMimeData>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the tester window and its prompts over a fake client and saves each as a PNG. Every test
// slot makes its own Fixture with seeded tickets and, except for the prompts, puts a view on the
// fixture's client, waits for loading to end, drives the model or the widgets to the state wanted
// and calls savePicture(). The target folder is read from the environment, and init() skips a slot
// when it is empty. What must have arrived, such as a thumbnail, is waited for before the picture
// is taken.
QString pictureFolder()
{
    return qEnvironmentVariable("CORVEL_TESTERVIEW_PICTURES");
}

// A failed QVERIFY here records the failure but returns from this helper only, so the calling slot
// carries on. In prompts() the second picture is still tried after the first fails.
void savePicture(QWidget* widget, const QString& name)
{
    const QString folder = pictureFolder();
    QDir().mkpath(folder);
    const QImage shot = steadyGrab(widget);
    QVERIFY2(!shot.isNull(), qPrintable(name + QStringLiteral(" never settled")));
    // The image format is taken from the suffix, so name has to end in one, such as ".png".
    QVERIFY(shot.save(folder + QLatin1Char('/') + name));
}

QString writePicture(const QString& folder, const QString& name, QSize size, QColor colour)
{
    const QString path = folder + QLatin1Char('/') + name;
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // The pen scales with the picture: 1200 wide gives 20 pixels. A width below 60 gives 0, which
    // Qt draws as a one-pixel line.
    painter.setPen(QPen(Qt::white, size.width() / 60));
    // Six parallel slanting lines, each ending at the height where the next begins. For a height
    // of 800 the first runs from 0 down to 133 and the last from 666 to 800.
    for (int i = 0; i < 6; ++i)
        painter.drawLine(0, size.height() * i / 6, size.width(), size.height() * (i + 1) / 6);
    // Painting ends before the image goes to the writer; otherwise the painter would stay active
    // on it until the function returns.
    painter.end();
    QImageWriter(path).write(image);
    return path;
}

// Owns the temporary folder, which is deleted with it, and the client the views point to. The
// client's callback captures this, so a Fixture has to stay where it was built.
struct Fixture {
    QTemporaryDir folder;
    TesterFakeClient client;
    QList<TevraTesterTicket> tickets;
    QString screenshot;

    Fixture()
    {
        screenshot = writePicture(folder.path(), QStringLiteral("screenshot.png"), QSize(1200, 800), QColor(70, 110, 160));
        const QDateTime now = QDateTime::currentDateTime();
        auto crash = testerTicket(QStringLiteral("Editor freezes when saving a large file"));
        crash.status = TevraTesterTicketStatus::answered;
        crash.textPreview = QStringLiteral("Saving a 40 MB log file makes the window stop responding.");
        crash.text = QStringLiteral("Saving a 40 MB log file makes the window stop responding for about a minute.");
        crash.canChangeTesterStatus = true;
        // Yesterday at 23:40, while the first reply below is dated today at 00:20: 40 minutes
        // later but on another calendar day, so the conversation spans two dates.
        crash.createdAt = QDateTime(now.date().addDays(-1), QTime(23, 40));
        crash.updatedAt = now.addSecs(-2 * 3600);
        const TevraTesterAttachment shot{QUuid::createUuid(), QStringLiteral("screenshot.png"), QStringLiteral("image/png"),
                                         QFileInfo(screenshot).size()};
        const TevraTesterAttachment log{QUuid::createUuid(), QStringLiteral("console.log"), QStringLiteral("text/plain"),
                                        48213};
        crash.attachments = {shot, log};
        // The second message refers to the log by its id, which must match an entry in
        // crash.attachments. No message names the screenshot.
        crash.messages = QList<TevraTesterMessage>{
            {QUuid::createUuid(), TevraTesterMessage::Author::operator_,
             QStringLiteral("Thanks! Does it also happen with smaller files? A console log would help."), {},
             QDateTime(now.date(), QTime(0, 20))},
            {QUuid::createUuid(), TevraTesterMessage::Author::tester,
             QStringLiteral("Only above about 20 MB. Log attached."), {log.id}, QDateTime(now.date(), QTime(9, 5))},
        };
        // The tags are part of the title, so the picture shows whether they are drawn as typed or
        // turned into bold text.
        auto theme = testerTicket(QStringLiteral("Dark theme: <b>bold</b> tab titles"));
        theme.textPreview = QStringLiteral("Tab titles of modified files look blurry in the dark theme.");
        theme.updatedAt = now.addDays(-1);
        auto debugger = testerTicket(QStringLiteral("Debugger stops on a removed breakpoint"));
        debugger.textPreview = QStringLiteral("After deleting a breakpoint the run still pauses there.");
        debugger.updatedAt = now.addDays(-3);
        auto verified = testerTicket(QStringLiteral("Console loses history"), TevraTesterConversationSection::awaitingVerification);
        auto closed = testerTicket(QStringLiteral("Crash on quit"), TevraTesterConversationSection::active,
                                   TevraTesterTicketStatus::closed);
        closed.canReply = false;
        // closedConversation() looks for this ticket in the archived section.
        closed.testerStatus = TevraTesterUserStatus::archived;
        closed.messages = QList<TevraTesterMessage>{
            {QUuid::createUuid(), TevraTesterMessage::Author::operator_,
             QStringLiteral("Fixed in the next build. Thank you for the report!"), {}, closed.createdAt.addDays(1)}};
        // emptySection() and prompts() take tickets.at(0), so crash has to stay first.
        tickets = {crash, theme, debugger, verified, closed};
        client.tickets = tickets;
        client.unread = {theme.id, debugger.id};
        client.canAttach = true;
        // Any image type gets the one screenshot, whatever its name; other types get a path in the
        // folder built from their name. For console.log that is only a path, as nothing here
        // writes the file.
        client.onAttachmentFile = [this](const QUuid&, const TevraTesterAttachment& attachment) {
            return testerReady(TevraTesterResult<QUrl>(QUrl::fromLocalFile(
                attachment.type.startsWith(QLatin1String("image/")) ? screenshot : folder.filePath(attachment.name))));
        };
    }
};

// Runs the event loop until the selection is anything but loading, for at most 10 seconds. It
// doesn't say what was opened, so callers check the pane they need. A timeout fails the test but
// returns only from here.
void waitForLoad(TevraTesterView& view)
{
    QTRY_VERIFY_WITH_TIMEOUT(view.model()->selection().kind != TesterChatSelection::Kind::loading, 10000);
}

}  // namespace

class TestTesterPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each picture skips on its own: a skip in initTestCase would leave the
    // test classes run after this one with nothing to run.
    void init()
    {
        // An unset variable and an empty one both count as no folder.
        if (pictureFolder().isEmpty())
            QSKIP("CORVEL_TESTERVIEW_PICTURES names no folder");
        // The cache is shared by the whole process, so thumbnails from an earlier slot would
        // otherwise still be in it.
        TevraTesterThumbnailCache::shared().clear();
    }

    void conversation()
    {
        // Declared before the view, here and in the other slots, so that it is destroyed after it:
        // the view is given a pointer to the fixture's client.
        Fixture fixture;
        TevraTesterView view(&fixture.client, std::nullopt, {});
        view.resize(960, 660);
        view.show();
        waitForLoad(view);
        auto* shown = view.detailPane()->conversationView();
        QVERIFY(shown);
        // Thumbnails can arrive after the conversation has loaded. The empty check comes first
        // because first() must not be called on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(!shown->messageList()->attachmentViews().isEmpty() &&
                                     !shown->messageList()->attachmentViews().first()->thumbnail().isNull(),
                                 10000);
        savePicture(&view, QStringLiteral("tester-conversation.png"));
    }

    void newConversation()
    {
        Fixture fixture;
        TevraTesterView view(&fixture.client, std::nullopt, {});
        view.resize(960, 660);
        view.show();
        waitForLoad(view);
        view.model()->startNewConversation();
        auto* form = view.detailPane()->newConversationView();
        QVERIFY(form);
        form->composer()->setText(QStringLiteral("The minimap disappears after I split the editor."));
        form->composer()->importFiles({QUrl::fromLocalFile(fixture.screenshot),
                                       QUrl::fromLocalFile(fixture.folder.filePath(QStringLiteral("trace.json")))});
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(fixture.screenshot)});
        // Only the enter event is sent, with no drop or leave after it, so the form stays in its
        // hovering state while the picture is made.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &enter);
        // The screenshot was imported first, so the first tile is the one that gets a thumbnail.
        QTRY_VERIFY_WITH_TIMEOUT(!form->composer()->tiles().first()->thumbnail().isNull(), 10000);
        // The highlight eases in: pictured once it is whole.
        QTRY_COMPARE_WITH_TIMEOUT(form->composer()->dropHighlight(), 1.0, 10000);
        savePicture(&view, QStringLiteral("tester-new-conversation.png"));
    }

    void unsent()
    {
        Fixture fixture;
        // The draft and the failing onSubmit are set before the view exists, so its first load
        // already finds them. The form is therefore expected below without startNewConversation().
        fixture.client.drafts = QList<TevraTesterDraft>{
            {QUuid::createUuid(), QStringLiteral("Packages panel shows an old version after upgrading"),
             QDateTime::currentDateTimeUtc(), 1}};
        fixture.client.onSubmit = [](const TevraTesterDraft&) {
            return testerReady(TevraTesterResult<TevraTesterReceipt>(tl::unexpected(TevraTesterError::transportFailed())));
        };
        TevraTesterView view(&fixture.client, std::nullopt, {});
        view.resize(960, 660);
        view.show();
        waitForLoad(view);
        auto* form = view.detailPane()->newConversationView();
        QVERIFY(form);
        form->retryButton()->click();
        // Waits for both: an error to show and the sending to be over, so the picture has the
        // settled result of the retry.
        QTRY_VERIFY(form->errorMessage().has_value() && !form->isSending());
        savePicture(&view, QStringLiteral("tester-unsent.png"));
    }

    void closedConversation()
    {
        Fixture fixture;
        TevraTesterView view(&fixture.client, std::nullopt, {});
        view.resize(960, 660);
        view.show();
        waitForLoad(view);
        view.model()->setSelectedSection(TevraTesterConversationSection::archived);
        QVERIFY(view.detailPane()->conversationView());
        // isVisible() is true only when every parent is shown too, so this depends on view.show()
        // above.
        QTRY_VERIFY(view.detailPane()->conversationView()->closedNotice()->isVisible());
        savePicture(&view, QStringLiteral("tester-closed.png"));
    }

    void emptySection()
    {
        Fixture fixture;
        // Replaces the seeded list, whose "Console loses history" ticket would otherwise fill the
        // section selected below.
        fixture.client.tickets = QList<TevraTesterTicket>{fixture.tickets.at(0)};
        TevraTesterView view(&fixture.client, std::nullopt, {});
        view.resize(960, 660);
        view.show();
        waitForLoad(view);
        view.model()->setSelectedSection(TevraTesterConversationSection::awaitingVerification);
        savePicture(&view, QStringLiteral("tester-empty-section.png"));
    }

    void prompts()
    {
        // Needed only for a ticket title; the prompts are shown on their own, without a view or
        // client.
        Fixture fixture;
        TevraTesterRenamePrompt rename;
        rename.setDraft(fixture.tickets.at(0).title);
        rename.show();
        savePicture(&rename, QStringLiteral("tester-rename-prompt.png"));
        TevraTesterNamePrompt name;
        name.setFirstPrompt(true);
        // Has the "Tester-" prefix of the names the client makes when none is stored.
        name.setDraft(QStringLiteral("Tester-4F2A9C"));
        name.show();
        savePicture(&name, QStringLiteral("tester-name-prompt.png"));
    }
};

CORVEL_TEST_CLASS(TestTesterPictures)

#include "tst_tester_pictures.moc"
