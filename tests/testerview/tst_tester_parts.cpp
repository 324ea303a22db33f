// The tester views' parts by QTest: the message field's keys, height and
// drops; the composer's admission rule; drops on a pane; the tiles; the
// thumbnail maker and its cache; the prompts; the title of a new ticket.
#include "CorvelTest.h"
#include "TevraTesterComposer.h"
#include "TevraTesterMessageTextView.h"
#include "TevraTesterPrompts.h"
#include "TevraTesterSupport.h"
#include "TevraTesterThumbnails.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// The caller owns the result: drag events only carry a raw pointer to their mime data, so the
// tests wrap it in a unique_ptr that outlives the drop.
QMimeData* fileDrag(const QList<QUrl>& urls)
{
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Nothing here creates these paths, so a test that uses them can rely on names and order but not
// on file contents.
QList<QUrl> fileURLs(const QStringList& names)
{
    QList<QUrl> urls;
    for (const QString& name : names)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/tmp/evidence/") + name));
    return urls;
}

// Sends a whole drag (enter, move, drop) at the centre of `target`; answers
// whether the drop was accepted.
bool dropOn(QWidget* target, QMimeData* data)
{
    const QPoint centre = target->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A refused enter ends the drag, just as Qt sends no move or drop to a widget that turned the
    // enter away. The answer is then false without any drop having been tried.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// `transformation` is an int so that a data row can carry it, and 0 means none. A failed write is
// recorded as a test failure, but QVERIFY2 returns only from this helper, so the calling test runs
// on.
void writeImage(const QString& path, QSize size, int transformation = 0)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A marker in the top-left corner shows where the picture's top ends up.
    QPainter(&image).fillRect(QRect(0, 0, size.width() / 4, size.height() / 4), Qt::red);
    // The temporary painter above ended with its own statement, so nothing is still painting on
    // the image when it is written. The writer picks the format from the path's suffix.
    QImageWriter writer(path);
    // This records an orientation beside the pixels and does not turn them: a 4000 x 3000 image is
    // still stored as 4000 x 3000, and the reader has to apply the turn.
    if (transformation)
        writer.setTransformation(QImageIOHandler::Transformations(transformation));
    QVERIFY2(writer.write(image), qPrintable(writer.errorString()));
}

// Computes the CRC-32 that PNG chunks carry, bit by bit: start from all ones, shift right, invert
// at the end. `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
// polynomial is mixed in without a branch.
quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        // The cast matters where char is signed: a byte such as 0x89 would otherwise widen to
        // 0xFFFFFF89 and disturb the upper bits of the running value.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace

// QTest runs the slots in the order they are declared and calls a test once for each row of the
// `_data` slot that shares its name. The class has no fields, so a test builds what it needs
// itself; the thumbnail cache and the global thread pool are the state that outlives a single
// test.
class TestTesterParts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The field holds "ab" with the caret between the letters. A submitting key must leave the
    // text alone, while Shift or Alt must put a break exactly at the caret, giving "a\nb", and
    // submit nothing.
    void returnKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("submits");
        QTest::addColumn<QString>("text");
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1 << "ab";
        // The keypad's Enter has its own key code and arrives with KeypadModifier set, so a
        // handler that insisted on Key_Return or on no modifiers at all would fail this row.
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1 << "ab";
        QTest::newRow("shift-return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0 << "a\nb";
        QTest::newRow("alt-return") << int(Qt::Key_Return) << int(Qt::AltModifier) << 0 << "a\nb";
        QTest::newRow("shift-alt-return") << int(Qt::Key_Return) << int(Qt::ShiftModifier | Qt::AltModifier) << 0
                                          << "a\nb";
    }
    void returnKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, submits);
        QFETCH(QString, text);
        TevraTesterMessageTextView field;
        field.setMessage(QStringLiteral("ab"));
        // textCursor() returns a copy, so moving it has no effect until it is set back on the
        // field.
        QTextCursor cursor = field.textCursor();
        cursor.setPosition(1);
        field.setTextCursor(cursor);
        QSignalSpy submitted(&field, &TevraTesterMessageTextView::submitted);
        QTest::keyClick(&field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(submitted.count(), submits);
        QCOMPARE(field.toPlainText(), text);
        QCOMPARE(field.accessibleName(), QStringLiteral("Message support"));
    }

    void controlReturnIsTheEditorsOwn()
    {
        // Ctrl-Return neither submits nor goes through the line-break path:
        // the plain editor decides (it inserts a paragraph break).
        TevraTesterMessageTextView field;
        QSignalSpy submitted(&field, &TevraTesterMessageTextView::submitted);
        QTest::keyClick(&field, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(submitted.count(), 0);
    }

    void heightFollowsTheTextBetweenItsBounds()
    {
        QWidget window;
        window.resize(300, 400);
        auto* field = new TevraTesterMessageTextView(&window);
        // The field has no layout here, so any later change of its height comes from the field
        // itself.
        field->setGeometry(0, 0, 300, 22);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        QCOMPARE(field->fieldHeight(), TevraTesterMessageTextView::minimumFieldHeight);
        // The spy starts once the window is up, so it records the changes that the messages below
        // cause.
        QSignalSpy heights(field, &TevraTesterMessageTextView::fieldHeightChanged);
        field->setMessage(QStringLiteral("one\ntwo\nthree"));
        // The new height may arrive on a later turn of the event loop, hence the polling checks
        // after each change of text.
        QTRY_VERIFY(field->fieldHeight() > TevraTesterMessageTextView::minimumFieldHeight);
        const int threeLines = field->fieldHeight();
        // Three lines have to land strictly between the bounds. Otherwise the test could not tell
        // growth with the text from a jump to the maximum.
        QVERIFY(threeLines < TevraTesterMessageTextView::maximumFieldHeight);
        QCOMPARE(field->height(), threeLines);
        QCOMPARE(field->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        // Forty breaks make 41 lines, far more than fit, so the height is held at the maximum and
        // only then may a scroll bar appear.
        field->setMessage(QStringLiteral("line\n").repeated(40));
        QTRY_COMPARE(field->fieldHeight(), TevraTesterMessageTextView::maximumFieldHeight);
        QCOMPARE(field->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

        // Cleared from outside (after a send): back to the minimum.
        field->setMessage(QString());
        QTRY_COMPARE(field->fieldHeight(), TevraTesterMessageTextView::minimumFieldHeight);
        // Every height announced on the way is checked, not just the final ones, so a passing
        // value outside 22 to 112 fails too. as_const keeps the loop from detaching the spy's
        // list.
        for (const auto& arguments : std::as_const(heights)) {
            const int height = arguments.at(0).toInt();
            QVERIFY(height >= 22 && height <= 112);
        }
    }

    // The field may ask for the focus once, after it is shown. When the user has moved to another
    // widget, a later change of text must not pull the focus back.
    void autofocusOnce()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* other = new QLineEdit(&window);
        auto* field = new TevraTesterMessageTextView(&window);
        layout->addWidget(other);
        layout->addWidget(field);
        field->setAutofocus(true);
        window.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&window));
        window.activateWindow();
        QTRY_VERIFY(field->hasRequestedFocus());
        other->setFocus();
        field->setMessage(QStringLiteral("x"));
        // Both calls let a queued focus request run before the check. Without them a late request
        // would go unnoticed and the test would pass wrongly.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QVERIFY(other->hasFocus());
    }

    void fieldTakesFileDropsAndLeavesOtherDrags()
    {
        TevraTesterMessageTextView field;
        field.resize(200, 40);
        QSignalSpy dropped(&field, &TevraTesterMessageTextView::filesDropped);
        const QList<QUrl> urls = fileURLs({QStringLiteral("a.png"), QStringLiteral("b.txt")});
        std::unique_ptr<QMimeData> files(fileDrag(urls));
        // A scroll area such as a text editor receives its drag events on the viewport, so the
        // drag is sent there and not to the field.
        QVERIFY(dropOn(field.viewport(), files.get()));
        // The files are reported in one signal and in their order. QMimeData can also offer URLs
        // as text, so the empty field shows that the editor did not insert the paths as well.
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.at(0).at(0).value<QList<QUrl>>(), urls);
        QCOMPARE(field.toPlainText(), QString());

        // Text is the editor's: it lands in the field, no files reported.
        auto text = std::make_unique<QMimeData>();
        text->setText(QStringLiteral("dropped words"));
        // The answer of the drop is not checked here; what counts is where the words end up and
        // that the signal count stays at one.
        dropOn(field.viewport(), text.get());
        QCOMPARE(dropped.count(), 1);
        QVERIFY(field.toPlainText().contains(QStringLiteral("dropped words")));
    }

    // `after` is the number of attachments once the import is over. Admission is all or nothing: 3
    // + 2 = 5 meets the limit and both go in, while 3 + 3 = 6 exceeds it and the count stays at 3
    // instead of filling up to 5.
    void admission_data()
    {
        QTest::addColumn<int>("attached");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("error");
        const QString tooMany = QStringLiteral("A tester ticket supports at most five attachments.");
        const QString unsupported = QStringLiteral("This attachment type is not supported.");
        QTest::newRow("two to five") << 3 << QStringList{"a.png", "b.txt"} << 5 << 5 << QString();
        QTest::newRow("three on three, limit 5") << 3 << QStringList{"a.png", "b.png", "c.png"} << 5 << 3 << tooMany;
        // With the lower limit 4 + 1 = 5 is already too many. The message is the same at either
        // limit.
        QTest::newRow("one on four, limit 4") << 4 << QStringList{"a.png"} << 4 << 4 << tooMany;
        // a.png alone would be admitted, but the unsupported file beside it keeps both out.
        QTest::newRow("one bad spoils all") << 0 << QStringList{"a.png", "b.exe"} << 5 << 0 << unsupported;
        QTest::newRow("no extension") << 0 << QStringList{"README"} << 5 << 0 << unsupported;
        QTest::newRow("upper-case extension") << 0 << QStringList{"SHOT.PNG", "CLIP.MOV"} << 5 << 2 << QString();
        QTest::newRow("heic and archives") << 0 << QStringList{"a.heic", "b.zip", "c.json", "d.pdf"} << 5 << 4
                                           << QString();
        // A subtype of plain text passes here; the client judges it later.
        QTest::newRow("text subtype") << 0 << QStringList{"script.py", "run.log"} << 5 << 2 << QString();
        // The name equals the one the test gives its first existing file. Duplicates are not
        // merged, so the count rises from 1 to 2.
        QTest::newRow("same file twice") << 1 << QStringList{"attached0.png"} << 5 << 2 << QString();
        // Importing nothing into a full list is no error, because the limit is only reached and
        // not passed.
        QTest::newRow("nothing") << 5 << QStringList{} << 5 << 5 << QString();
    }
    void admission()
    {
        QFETCH(int, attached);
        QFETCH(QStringList, names);
        QFETCH(int, limit);
        QFETCH(int, after);
        QFETCH(QString, error);
        TevraTesterComposer composer(QStringLiteral("Reply"), false);
        // The limit cannot be set directly: including the diagnostic log takes one of the five
        // places, so rows with a limit of 4 switch the log on.
        composer.setIncludesDiagnosticLogs(limit == 4);
        QStringList existing;
        for (int i = 0; i < attached; ++i)
            existing.append(QStringLiteral("attached%1.png").arg(i));
        composer.setAttachments(fileURLs(existing));
        composer.importFiles(fileURLs(names));
        QCOMPARE(composer.attachments().size(), after);
        QCOMPARE(composer.importError().value_or(QString()), error);
        // The label mirrors the import error and is empty when there is none.
        QCOMPARE(composer.errorLabel()->text(), error);
        // Admitted files go behind the existing ones in the order given, so the tail from
        // `attached` onwards must equal the imported list.
        if (error.isEmpty() && !names.isEmpty())
            QCOMPARE(composer.attachments().mid(attached), fileURLs(names));
    }

    // Walks one composer through its states in order, and later steps build on earlier ones: the
    // text "It crashed" stays in place, so from then on only the number of files and the sending
    // state decide whether the button is enabled.
    void sendRules()
    {
        TevraTesterComposer composer(QStringLiteral("Message support"), false);
        QSignalSpy send(&composer, &TevraTesterComposer::sendRequested);
        composer.setAttachments(fileURLs({"a.png"}));
        QVERIFY(!composer.canSend());  // files alone send nothing
        // Text of nothing but white space counts as empty. Return follows the same rule as the
        // button, so pressing it must not ask for a send either.
        composer.setText(QStringLiteral(" \n\t "));
        QVERIFY(!composer.canSend());
        QTest::keyClick(composer.field(), Qt::Key_Return);
        QCOMPARE(send.count(), 0);
        composer.setText(QStringLiteral("It crashed"));
        QVERIFY(composer.canSend());
        // isVisibleTo is needed because the composer is never shown; plain isVisible would be
        // false whatever the placeholder's own state.
        QVERIFY(!composer.placeholderLabel()->isVisibleTo(&composer));
        QTest::keyClick(composer.field(), Qt::Key_Return);
        // The total is one because the Return on blank text added nothing.
        QCOMPARE(send.count(), 1);

        // Five files: attach off, send still on; the log lowers the limit to
        // four, so both are off until a tile goes.
        composer.setAttachments(fileURLs({"1.png", "2.png", "3.png", "4.png", "5.png"}));
        // Five files fill the limit of five: there is no room for another, but what is there may
        // be sent.
        QVERIFY(!composer.attachButton()->isEnabled());
        QVERIFY(composer.sendButton()->isEnabled());
        composer.setIncludesDiagnosticLogs(true);
        QVERIFY(!composer.sendButton()->isEnabled());
        QCOMPARE(composer.tiles().size(), 5);
        // Index 1 is 2.png, so the remaining list shows that the right tile went and that the
        // others kept their order.
        composer.tiles().at(1)->removeButton()->click();
        QTRY_COMPARE(composer.attachments(), fileURLs({"1.png", "3.png", "4.png", "5.png"}));
        // Four files with the log are exactly at the lowered limit, so sending is possible again
        // while attaching stays off.
        QVERIFY(composer.sendButton()->isEnabled());
        QVERIFY(!composer.attachButton()->isEnabled());

        // While a send is running the button is off although text and files would allow it, and
        // the field is read-only so that the message can't change meanwhile. The button's
        // accessible name follows the state.
        composer.setSending(true);
        QVERIFY(!composer.sendButton()->isEnabled());
        QVERIFY(composer.sendButton()->isBusy());
        QCOMPARE(composer.sendButton()->accessibleName(), QStringLiteral("Sending"));
        QVERIFY(composer.field()->isReadOnly());
        composer.setSending(false);
        QCOMPARE(composer.sendButton()->accessibleName(), QStringLiteral("Send message"));
    }

    // The two errors are kept apart: one set from outside covers the import error without erasing
    // it, so clearing the outer one brings the import error back.
    void viewErrorHidesImportError()
    {
        TevraTesterComposer composer(QStringLiteral("Reply"), false);
        composer.importFiles(fileURLs({"x.exe"}));
        QCOMPARE(composer.errorLabel()->text(), QStringLiteral("This attachment type is not supported."));
        composer.setErrorMessage(QStringLiteral("<b>Reply</b> could not be sent."));
        QCOMPARE(composer.errorLabel()->text(), QStringLiteral("<b>Reply</b> could not be sent."));
        // Plain text format makes the label show the tags as typed; with automatic detection it
        // could render them as markup.
        QCOMPARE(composer.errorLabel()->textFormat(), Qt::PlainText);
        composer.setErrorMessage(std::nullopt);
        QCOMPARE(composer.errorLabel()->text(), QStringLiteral("This attachment type is not supported."));
    }

    // `accepted` says whether the pane took the drop, not whether the files were admitted. A drop
    // that breaks a rule is still taken, 4 + 2 = 6 over a limit of 5 for example, and then
    // answered with an error and an unchanged list.
    void paneDrops_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("attached");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("error");
        const QString tooMany = QStringLiteral("A tester ticket supports at most five attachments.");
        QTest::newRow("two files") << true << 5 << 0 << QStringList{"a.png", "b.pdf"} << true << 2 << QString();
        QTest::newRow("two on four, limit 5") << true << 5 << 4 << QStringList{"a.png", "b.png"} << true << 4 << tooMany;
        QTest::newRow("one on four, limit 4") << true << 4 << 4 << QStringList{"a.png"} << true << 4 << tooMany;
        QTest::newRow("one unsupported") << true << 5 << 0 << QStringList{"a.png", "b.exe"} << true << 0
                                         << QStringLiteral("This attachment type is not supported.");
        // A disabled pane turns the drop away without touching the state, so the error that stood
        // before is still there. A successful drop, by contrast, clears it.
        QTest::newRow("refused while sending") << false << 5 << 0 << QStringList{"a.png"} << false << 0
                                               << QStringLiteral("earlier");
    }
    void paneDrops()
    {
        QFETCH(bool, enabled);
        QFETCH(int, limit);
        QFETCH(int, attached);
        QFETCH(QStringList, names);
        QFETCH(bool, accepted);
        QFETCH(int, after);
        QFETCH(QString, error);
        QWidget pane;
        pane.resize(300, 200);
        // Makes `attached` copies of the same name; only their number matters to the limit.
        QList<QUrl> attachments = fileURLs(QStringList(attached, QStringLiteral("old.png")));
        std::optional<QString> errorMessage = QStringLiteral("earlier");
        // The drop handler reaches the list, the error, the enabled state and the limit through
        // these callbacks. They capture locals by reference, so those locals are declared before
        // `drop` and outlive it.
        TevraTesterFileDrop drop(&pane, {[&] { return attachments; }, [&](const QList<QUrl>& urls) { attachments = urls; },
                                         [&](const std::optional<QString>& message) { errorMessage = message; },
                                         [&] { return enabled; }, [&] { return limit; }});
        QSignalSpy targeted(&drop, &TevraTesterFileDrop::targetedChanged);
        std::unique_ptr<QMimeData> data(fileDrag(fileURLs(names)));
        QCOMPARE(dropOn(&pane, data.get()), accepted);
        // The hover showed even when the drop was then refused.
        QCOMPARE(targeted.count(), 2);
        // Two signals make up one whole drag: true when the drag enters, then false by the time
        // the drop is over.
        QCOMPARE(targeted.at(0).at(0).toBool(), true);
        QVERIFY(!drop.isTargeted());
        QCOMPARE(attachments.size(), after);
        QCOMPARE(errorMessage.value_or(QString()), error);
        if (after > attached)
            QCOMPARE(attachments.mid(attached), fileURLs(names));
    }

    void paneIgnoresDragsWithoutFiles()
    {
        QWidget pane;
        QList<QUrl> attachments;
        std::optional<QString> errorMessage;
        TevraTesterFileDrop drop(&pane, {[&] { return attachments; }, [&](const QList<QUrl>& urls) { attachments = urls; },
                                         [&](const std::optional<QString>& message) { errorMessage = message; },
                                         [] { return true; }, [] { return 5; }});
        auto web = std::make_unique<QMimeData>();
        // The mime data does hold a URL, but not of a local file, so a check for the mere presence
        // of URLs would wrongly take this drag.
        web->setUrls({QUrl(QStringLiteral("https://example.org/a.png"))});
        QVERIFY(!dropOn(&pane, web.get()));
        auto text = std::make_unique<QMimeData>();
        text->setText(QStringLiteral("words"));
        QVERIFY(!dropOn(&pane, text.get()));
        QVERIFY(!drop.isTargeted());
        QVERIFY(attachments.isEmpty());
    }

    // The symbol is chosen from the extension, and the label shows that extension in upper case.
    // Without an extension the generic document symbol is used and the label stays empty.
    void tileSymbols_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("extension");
        QTest::newRow("zip") << "a.zip" << "doc.zipper" << "ZIP";
        QTest::newRow("pdf") << "a.pdf" << "doc.richtext.fill" << "PDF";
        QTest::newRow("txt") << "a.txt" << "doc.text.fill" << "TXT";
        QTest::newRow("json") << "a.json" << "doc.text.fill" << "JSON";
        QTest::newRow("mov") << "a.mov" << "video.fill" << "MOV";
        QTest::newRow("png") << "a.png" << "photo.fill" << "PNG";
        QTest::newRow("none") << "Makefile" << "doc.fill" << "";
    }
    void tileSymbols()
    {
        QFETCH(QString, name);
        QFETCH(QString, symbol);
        QFETCH(QString, extension);
        // No file is expected at this path, so the symbol and the label have to come from the name
        // alone.
        TevraTesterLocalAttachmentView tile(QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name), {});
        QCOMPARE(tile.placeholderSymbol(), symbol);
        QCOMPARE(tile.extensionText(), extension);
        QCOMPARE(tile.removeButton()->accessibleName(), QStringLiteral("Remove ") + name);
    }

    void previewAndTooltip()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("<b>x.png"));
        writeImage(path, QSize(40, 20));
        QWidget owner;
        auto* tile = new TevraTesterLocalAttachmentView(QUrl::fromLocalFile(path), {}, &owner);
        // The name is shown as typed, never as markup.
        QVERIFY(tile->toolTip().contains(QStringLiteral("&lt;b&gt;x.png")));
        // Tooltips can detect and render rich text, so the name has to be escaped: a raw tag would
        // vanish from the shown name and format the rest.
        QVERIFY(!tile->toolTip().contains(QStringLiteral("<b>")));
        // No preview is recorded until one is opened. The URL then stands for the open dialog, and
        // closing that dialog resets it.
        QVERIFY(!tile->previewURL());
        tile->openPreview();
        QCOMPARE(tile->previewURL(), std::optional<QUrl>(QUrl::fromLocalFile(path)));
        // Closing the preview forgets the file.
        auto* dialog = owner.window()->findChild<QDialog*>();
        QVERIFY(dialog);
        dialog->close();
        QTRY_VERIFY(!tile->previewURL());
    }

    // A tile closed while its picture is still being decoded: the decode
    // ends on a worker after the tile has gone, and its result is dropped
    // on the main thread without reaching the tile.
    void tileClosedWhileItsThumbnailDecodes()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("large.png"));
        // A picture of nine million pixels takes long enough to decode that the tile is normally
        // deleted first, and repeating the round gives the overlap more chances to happen.
        writeImage(path, QSize(3000, 3000));
        for (int i = 0; i < 3; ++i) {
            QWidget owner;
            QPointer<TevraTesterLocalAttachmentView> tile =
                new TevraTesterLocalAttachmentView(QUrl::fromLocalFile(path), {}, &owner);
            QCOMPARE(tile->placeholderSymbol(), QStringLiteral("photo.fill"));
            // The tile is deleted by hand while its owner still lives. QPointer turns null when
            // the object is destroyed, which the next check relies on.
            delete tile;
            QVERIFY(!tile);
        }
        // The order matters: first the workers finish and post their results, then the posted
        // events are delivered. A result that still pointed at a deleted tile would be used here,
        // within the test.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // The chip's symbol comes from a MIME type and not from a file name. The comparison is
    // case-sensitive, so "Image/PNG" gets the generic document, and so does a PDF, although a tile
    // has a symbol of its own for it.
    void chipSymbols()
    {
        QCOMPARE(tevraTesterChipSymbol(QStringLiteral("video/mp4")), QStringLiteral("video.fill"));
        QCOMPARE(tevraTesterChipSymbol(QStringLiteral("image/png")), QStringLiteral("photo.fill"));
        QCOMPARE(tevraTesterChipSymbol(QStringLiteral("Image/PNG")), QStringLiteral("doc.fill"));
        QCOMPARE(tevraTesterChipSymbol(QStringLiteral("application/pdf")), QStringLiteral("doc.fill"));
        QCOMPARE(tevraTesterChipSymbol(QString()), QStringLiteral("doc.fill"));
    }

    void tileThumbnailFollowsItsUrl()
    {
        QTemporaryDir folder;
        const QString first = folder.filePath(QStringLiteral("first.png"));
        const QString second = folder.filePath(QStringLiteral("second.png"));
        const QString broken = folder.filePath(QStringLiteral("broken.png"));
        writeImage(first, QSize(400, 200));
        writeImage(second, QSize(100, 300));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        TevraTesterLocalAttachmentView tile(QUrl::fromLocalFile(first), {});
        QTRY_VERIFY_WITH_TIMEOUT(!tile.thumbnail().isNull(), 10000);
        // The longer side is brought down to 160: 400 x 200 becomes 160 x 80. Further down 100 x
        // 300 gives 100 * 160 / 300 = 53.3, hence a width of 53.
        QCOMPARE(tile.thumbnail().size(), QSize(160, 80));
        // Another file: the old picture goes at once; an unreadable one keeps
        // the placeholder.
        tile.setUrl(QUrl::fromLocalFile(broken));
        // Checked without waiting: the old picture must be gone when setUrl returns, or the tile
        // would show one file's picture under another's name.
        QVERIFY(tile.thumbnail().isNull());
        QCOMPARE(tile.placeholderSymbol(), QStringLiteral("photo.fill"));
        tile.setUrl(QUrl::fromLocalFile(second));
        QTRY_VERIFY_WITH_TIMEOUT(!tile.thumbnail().isNull(), 10000);
        QCOMPARE(tile.thumbnail().size(), QSize(53, 160));
        // A decode for a file the tile has left is dropped when it ends.
        tile.setUrl(QUrl::fromLocalFile(first));
        // The first decode succeeds but belongs to a URL the tile has already left. Waiting for
        // the pool and then delivering the posted events makes sure that its result has arrived
        // before the final check.
        tile.setUrl(QUrl::fromLocalFile(broken));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(tile.thumbnail().isNull());
    }

    // The longer side is limited to `maxPixels` and the proportions are kept: 480 / 4000 = 0.12,
    // and 3000 * 0.12 = 360. A picture already within the limit is not enlarged.
    void thumbnails_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("transformation");
        QTest::addColumn<int>("maxPixels");
        QTest::addColumn<QSize>("thumbnail");
        QTest::newRow("4000x3000 at 480") << QSize(4000, 3000) << 0 << 480 << QSize(480, 360);
        QTest::newRow("4000x3000 at 160") << QSize(4000, 3000) << 0 << 160 << QSize(160, 120);
        QTest::newRow("small stays") << QSize(100, 50) << 0 << 480 << QSize(100, 50);
        // The pixels are stored as 4000 x 3000 but stand upright as 3000 x 4000, so the limit
        // applies to the turned height and the result is 360 x 480.
        QTest::newRow("rotated by its EXIF") << QSize(4000, 3000) << int(QImageIOHandler::TransformationRotate90) << 480
                                             << QSize(360, 480);
    }
    void thumbnails()
    {
        QFETCH(QSize, size);
        QFETCH(int, transformation);
        QFETCH(int, maxPixels);
        QFETCH(QSize, thumbnail);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("photo.jpg"));
        writeImage(path, size, transformation);
        const QImage image = tevraTesterMakeThumbnail(path, maxPixels);
        QCOMPARE(image.size(), thumbnail);
        // The marker, a quarter of each side, ends up 90 wide and 120 high in the 360 x 480
        // result, so a point five pixels in from the corner lies well inside it. The thresholds
        // are loose because JPEG compression shifts colours.
        if (transformation) {
            // Turned upright: the red corner moved from the top left to the top right.
            QVERIFY(qRed(image.pixel(image.width() - 5, 5)) > 200 && qGreen(image.pixel(image.width() - 5, 5)) < 60);
            // White has a high green value and the red marker a low one, so this fails if the
            // marker is still at the top left.
            QVERIFY(qGreen(image.pixel(5, 5)) > 200);
        }
    }

    // A misleading suffix, an empty file, a missing file and a folder must each give a null image.
    void thumbnailsOfNoImage()
    {
        QTemporaryDir folder;
        const QString text = folder.filePath(QStringLiteral("notes.png"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("just words, not a picture");
        file.close();
        const QString empty = folder.filePath(QStringLiteral("empty.png"));
        // Opening for writing creates the file, and the temporary closes it at once, leaving zero
        // bytes.
        QFile(empty).open(QIODevice::WriteOnly);
        QVERIFY(tevraTesterMakeThumbnail(text, 480).isNull());
        QVERIFY(tevraTesterMakeThumbnail(empty, 480).isNull());
        QVERIFY(tevraTesterMakeThumbnail(folder.filePath(QStringLiteral("missing.png")), 480).isNull());
        QVERIFY(tevraTesterMakeThumbnail(folder.path(), 480).isNull());
    }

    void thumbnailRefusesHugeDeclaredImages()
    {
        // A few hundred bytes of PNG that declare 60,000 x 60,000 pixels.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("bomb.png"));
        // Starts from a genuine one-pixel PNG, so that only the declared size has to be changed.
        QImage tiny(1, 1, QImage::Format_RGB32);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        tiny.save(&buffer, "PNG");
        // IHDR's width and height, then its CRC over type and data.
        auto put32 = [&](int offset, quint32 value) {
            // PNG stores numbers with the highest byte first: 60000 is 0x0000EA60 and is written
            // as 00 00 EA 60.
            for (int i = 0; i < 4; ++i)
                png[offset + i] = char((value >> (24 - 8 * i)) & 0xFF);
        };
        // The signature takes 8 bytes, the chunk's length 4 and its type 4, which puts the width
        // at offset 16 and the height at 20.
        put32(16, 60000);
        put32(20, 60000);
        // Must come after both sizes are patched, since the checksum covers them: 4 bytes of type
        // and 13 of data from offset 12, with the result stored right behind at 12 + 17 = 29.
        put32(29, crc32(QByteArrayView(png.constData() + 12, 17)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png);
        file.close();
        // Proves that the header is still read and the huge size believed. Otherwise the null
        // image below might only mean that the file was rejected as damaged. At four bytes a pixel
        // this size would need 14.4 GB.
        QCOMPARE(QImageReader(path).size(), QSize(60000, 60000));
        QVERIFY(tevraTesterMakeThumbnail(path, 480).isNull());
    }

    // The cache holds 32 pictures and drops the one inserted first, not the one used least
    // recently. It is one shared object, so it is cleared before and after to keep tests apart.
    void cache()
    {
        auto& cache = TevraTesterThumbnailCache::shared();
        cache.clear();
        QList<QUuid> ids;
        // One id more than the cache holds, so that the last insertion forces exactly one picture
        // out.
        for (int i = 0; i < 33; ++i)
            ids.append(QUuid::createUuid());
        auto picture = [](int side) { return QImage(side, side, QImage::Format_RGB32); };
        for (int i = 0; i < 32; ++i)
            cache.insert(picture(10), ids.at(i));
        // Looking up and replacing the oldest keep its age.
        QVERIFY(cache.image(ids.at(0)).has_value());
        // The different side length shows that the new picture replaced the old one, while the
        // order still lists ids 0 to 31 unchanged.
        cache.insert(picture(20), ids.at(0));
        QCOMPARE(cache.image(ids.at(0))->width(), 20);
        QCOMPARE(cache.order(), ids.mid(0, 32));
        cache.insert(picture(10), ids.at(32));
        // Id 0 was looked up and replaced just before, and is dropped all the same. Ids 1 to 32
        // remain in the order of their insertion.
        QVERIFY(!cache.image(ids.at(0)).has_value());
        QCOMPARE(cache.order(), ids.mid(1, 32));
        for (int i = 1; i < 33; ++i)
            QVERIFY(cache.image(ids.at(i)).has_value());
        QVERIFY(!cache.image(QUuid::createUuid()).has_value());
        cache.clear();
    }

    // This prompt only reports what the user chose; closing it on confirmation is left to whoever
    // listens to its signals.
    void renamePrompt()
    {
        QWidget owner;
        TevraTesterRenamePrompt prompt(&owner);
        prompt.setDraft(QStringLiteral("<b>x</b>"));
        QCOMPARE(prompt.field()->text(), QStringLiteral("<b>x</b>"));
        QCOMPARE(prompt.field()->placeholderText(), QStringLiteral("Title"));
        QVERIFY(prompt.minimumWidth() >= 360);
        QSignalSpy confirmed(&prompt, &TevraTesterRenamePrompt::confirmed);
        QSignalSpy cancelled(&prompt, &TevraTesterRenamePrompt::cancelled);
        QSignalSpy edited(&prompt, &TevraTesterRenamePrompt::draftEdited);
        prompt.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&prompt));
        prompt.field()->setFocus();
        prompt.field()->clear();
        QTest::keyClicks(prompt.field(), QStringLiteral("New"));
        // keyClicks types letter by letter, so there are several signals and only the last carries
        // the whole word.
        QCOMPARE(edited.last().at(0).toString(), QStringLiteral("New"));
        // Return in the field and the button both confirm, once each, and
        // neither closes the prompt.
        QTest::keyClick(prompt.field(), Qt::Key_Return);
        QCOMPARE(confirmed.count(), 1);
        prompt.renameButton()->click();
        QCOMPARE(confirmed.count(), 2);
        QVERIFY(prompt.isVisible());
        prompt.cancelButton()->click();
        QCOMPARE(cancelled.count(), 1);
        // Escape counts as cancelling just like the button, and must not add a confirmation.
        QTest::keyClick(&prompt, Qt::Key_Escape);
        QCOMPARE(cancelled.count(), 2);
        QCOMPARE(confirmed.count(), 2);
    }

    // On the first prompt the second button offers a random name instead of a plain cancel; the
    // other texts stay the same.
    void namePrompt_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<QString>("cancelText");
        QTest::newRow("first") << true << "Use Random Name";
        QTest::newRow("later") << false << "Cancel";
    }
    void namePrompt()
    {
        QFETCH(bool, first);
        QFETCH(QString, cancelText);
        TevraTesterNamePrompt prompt;
        prompt.setFirstPrompt(first);
        prompt.setDraft(QStringLiteral("Tester-ABC123"));
        QCOMPARE(prompt.cancelButton()->text(), cancelText);
        QCOMPARE(prompt.saveButton()->text(), QStringLiteral("Save"));
        QCOMPARE(prompt.field()->placeholderText(), QStringLiteral("Name"));
        QSignalSpy confirmed(&prompt, &TevraTesterNamePrompt::confirmed);
        prompt.show();
        prompt.cancelButton()->click();
        // Unlike the rename prompt, this one hides itself on either button. Only Save emits
        // `confirmed`, and the same object can be shown again afterwards.
        QVERIFY(!prompt.isVisible());
        QCOMPARE(confirmed.count(), 0);
        prompt.show();
        prompt.saveButton()->click();
        QVERIFY(!prompt.isVisible());
        QCOMPARE(confirmed.count(), 1);
    }

    // The title is the first line of the trimmed message, cut to 120 characters as a reader counts
    // them.
    void derivedTitle_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::newRow("first line") << "Crash on save\nmore words" << "Crash on save";
        // Trimming the message removes the leading blank lines, but the spaces after "Crash" sit
        // before a line break and have to be removed from the line itself.
        QTest::newRow("blank lines first") << "\n\n  Crash  \nrest" << "Crash";
        QTest::newRow("paragraph separator") << QString::fromUtf16(u"One\u2029Two") << "One";
        QTest::newRow("cut at 120") << QString(130, u'x') << QString(120, u'x');
        // A family emoji is one character of several code points.
        const QString family = QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // One family is five code points and eight UTF-16 units, so 120 of them make 960 units.
        // Cutting at a QString length of 120 would keep only 15 families.
        QTest::newRow("graphemes") << family.repeated(121) << family.repeated(120);
        QTest::newRow("empty") << "" << "";
    }
    void derivedTitle()
    {
        QFETCH(QString, message);
        QFETCH(QString, title);
        QCOMPARE(tevraTesterDerivedTitle(tevraTesterTrimmed(message)), title);
    }

    void relativeTimes()
    {
        // The present is fixed and passed in, so the results don't depend on when the test runs.
        // At 15:00, two hours earlier is still the same day and reads as hours.
        const QDateTime now(QDate(2026, 3, 10), QTime(15, 0));
        QCOMPARE(tevraTesterRelativeTime(now.addSecs(-20), now), QStringLiteral("now"));
        QCOMPARE(tevraTesterRelativeTime(now.addSecs(-5 * 60), now), QStringLiteral("5 minutes ago"));
        QCOMPARE(tevraTesterRelativeTime(now.addSecs(-2 * 3600), now), QStringLiteral("2 hours ago"));
        QCOMPARE(tevraTesterRelativeTime(now.addDays(-1), now), QStringLiteral("yesterday"));
        QCOMPARE(tevraTesterRelativeTime(now.addDays(-3), now), QStringLiteral("3 days ago"));
        QCOMPARE(tevraTesterRelativeTime(now.addSecs(180), now), QStringLiteral("in 3 minutes"));
    }
};

// The class has Q_OBJECT but is declared in a source file, so the code that moc generates for it
// is included below, where the class is already complete.
CORVEL_TEST_CLASS(TestTesterParts)

#include "tst_tester_parts.moc"
