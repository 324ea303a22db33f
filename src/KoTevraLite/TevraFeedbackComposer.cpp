/*
 * Gathers a feedback text with its attachments, sends them through KoTevraLite and draws the form
 * for it. A paste, a file choice or a click in the view calls the model, which checks its busy
 * flags and limits and runs file and network work on a worker thread. The result comes back to the
 * main thread, changes the model's state and emits changed, and the view then redraws itself from
 * the model in refresh. A prepared submission is held between attempts so that Retry can send the
 * same one, and an edit to the content drops it. Previews are temporary files whose folder lives
 * as long as the object that owns it.
 */
#include "TevraFeedbackComposer.h"
#include "CorvelMainThreadContext.h"

#include "CorvelInk.h"
#include "CorvelSpinner.h"
#include "CorvelStandardPaths.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

bool TevraPasteboardItem::has(const QString& type) const
{
    for (const auto& [t, bytes] : data)
        if (t == type)
            return true;
    return false;
}

// An absent type and a type with no bytes both give an empty array, so a caller that must tell
// them apart asks has first.
QByteArray TevraPasteboardItem::value(const QString& type) const
{
    for (const auto& [t, bytes] : data)
        if (t == type)
            return bytes;
    return {};
}

namespace {
// Hands out a reference to the one shared slot, so setGeneral can replace the board that general
// returns.
std::shared_ptr<TevraPasteboard>& generalPasteboard()
{
    static std::shared_ptr<TevraPasteboard> board;
    return board;
}

// Gives null when no GUI application is running, since QGuiApplication::clipboard needs one; the
// callers check for it. The clipboard owns the returned object and may drop it when its contents
// change, so it is fetched for each call and not stored.
const QMimeData* clipboardData()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard()->mimeData();
}

// The fixed MIME ↔ extension table of the feature.
const QList<std::pair<QString, QString>>& mimeExtensions()
{
    // TIFF has a row here but is not in pasteableTypes: a pasted TIFF is turned into a PNG first.
    // Each type and each extension occurs once, which lets showPreviewIfNeeded go back from a file
    // suffix to its type.
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("application/pdf"), QStringLiteral("pdf")}, {QStringLiteral("image/heic"), QStringLiteral("heic")},
        {QStringLiteral("image/heif"), QStringLiteral("heif")},     {QStringLiteral("image/jpeg"), QStringLiteral("jpeg")},
        {QStringLiteral("image/png"), QStringLiteral("png")},       {QStringLiteral("text/plain"), QStringLiteral("txt")},
        {QStringLiteral("text/html"), QStringLiteral("html")},      {QStringLiteral("image/tiff"), QStringLiteral("tiff")},
    };
    return table;
}

const QString copyFirst = QStringLiteral("Copy an image or PDF before pasting an attachment.");
}  // namespace

// Makes the clipboard-backed board on first use. After setGeneral with a null pointer the slot is
// empty again, so the next call makes a new one. The reference is good only while that board stays
// installed.
TevraPasteboard& TevraPasteboard::general()
{
    if (!generalPasteboard())
        generalPasteboard() = std::make_shared<TevraClipboardPasteboard>();
    return *generalPasteboard();
}

void TevraPasteboard::setGeneral(std::shared_ptr<TevraPasteboard> pasteboard)
{
    generalPasteboard() = std::move(pasteboard);
}

QStringList TevraClipboardPasteboard::types() const
{
    const QMimeData* data = clipboardData();
    return data ? data->formats() : QStringList();
}

// Keeps just the addresses that name local files, as plain paths. A copied web link therefore
// gives an empty list and is not taken for an attachment.
QStringList TevraClipboardPasteboard::fileURLs() const
{
    const QMimeData* data = clipboardData();
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

// Reads the bytes of every format at once, so the item no longer depends on the clipboard after
// the call.
QList<TevraPasteboardItem> TevraClipboardPasteboard::items() const
{
    // The desktop clipboard holds one item with its formats.
    const QMimeData* data = clipboardData();
    if (!data || data->formats().isEmpty())
        return {};
    TevraPasteboardItem item;
    for (const QString& format : data->formats())
        item.data.append({format, data->data(format)});
    return {item};
}

// The order is a ranking: pasteboardAttachments takes the first type that an item offers. An item
// with both PDF and PNG data is attached as the PDF.
const QStringList& TevraFeedbackPaste::pasteableTypes()
{
    static const QStringList types{QStringLiteral("application/pdf"), QStringLiteral("image/heic"),
                                   QStringLiteral("image/heif"), QStringLiteral("image/jpeg"),
                                   QStringLiteral("image/png")};
    return types;
}

// An empty result means the type is not in the table. makePastedAttachment and the preview file
// each test for that and choose their own fallback.
QString TevraFeedbackPaste::preferredExtension(const QString& mimeType)
{
    for (const auto& [mime, ext] : mimeExtensions())
        if (mime == mimeType)
            return ext;
    return {};
}

// Decides from the type names and paths alone, without decoding anything, so it is cheap enough
// for a key press. A true result does not promise that pasteboardAttachments will succeed, as the
// data may still be empty or unreadable.
bool TevraFeedbackPaste::pasteboardHasAttachment()
{
    const QStringList types = TevraPasteboard::general().types();
    for (const QString& type : types) {
        // Only local files count among the addresses.
        if (type == QStringLiteral("text/uri-list") && !TevraPasteboard::general().fileURLs().isEmpty())
            return true;
        // TIFF is named apart because it can be pasted only by way of PNG. Plain text and HTML do
        // not count, so pasting them stays an ordinary text paste.
        if (type == QStringLiteral("image/tiff") || pasteableTypes().contains(type))
            return true;
    }
    return false;
}

// Builds a name from the zero-based index: index 0 with image/png gives Attachment-1.png. An
// unknown type becomes .dat with application/octet-stream, and TevraFeedbackAttachment::make
// decides whether the result is accepted.
TevraFeedbackResult<TevraFeedbackAttachment> TevraFeedbackPaste::makePastedAttachment(const QByteArray& data,
                                                                                      const QString& type, int index)
{
    QString extension = preferredExtension(type);
    if (extension.isEmpty())
        extension = QStringLiteral("dat");
    const QString mime = preferredExtension(type).isEmpty() ? QStringLiteral("application/octet-stream") : type;
    return TevraFeedbackAttachment::make(QStringLiteral("Attachment-%1.%2").arg(index + 1).arg(extension), mime, data);
}

// Copied files win over raw data, so a file that also comes with an image of itself is attached
// once, from disk. Otherwise each item gives at most one attachment, and the first error ends the
// whole paste.
TevraFeedbackResult<QList<TevraFeedbackAttachment>> TevraFeedbackPaste::pasteboardAttachments()
{
    TevraPasteboard& board = TevraPasteboard::general();
    const QStringList files = board.fileURLs();
    if (!files.isEmpty()) {
        // Refuses a fourth file before any file is read.
        if (files.size() > 3)
            return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::tooManyAttachments));
        return TevraFeedbackAttachment::load(files, TevraFeedbackAttachment::maximumTotalDecodedBytes);
    }
    const QList<TevraPasteboardItem> items = board.items();
    if (items.isEmpty())
        return tl::unexpected(TevraFeedbackError::invalidAttachment(copyFirst));
    QList<TevraFeedbackAttachment> result;
    for (const TevraPasteboardItem& item : items) {
        QString found;
        for (const QString& type : pasteableTypes())
            if (item.has(type)) {
                found = type;
                break;
            }
        // This error only fills the variable until an attachment is made; the added flag keeps it
        // from being returned for an item that gave nothing.
        TevraFeedbackResult<TevraFeedbackAttachment> made = tl::unexpected(TevraFeedbackError{});
        bool added = false;
        // A type that is listed but has no bytes does not count, and the TIFF branch gets its
        // turn. The number comes from the result size, so skipped items leave no gap in the names.
        if (!found.isEmpty() && !item.value(found).isEmpty()) {
            made = makePastedAttachment(item.value(found), found, int(result.size()));
            added = true;
        } else if (item.has(QStringLiteral("image/tiff"))) {
            // Decodes the TIFF and encodes it again as PNG in memory. If either step fails the
            // item is passed over, and the paste fails only when no other item gave an attachment.
            QImage image;
            if (image.loadFromData(item.value(QStringLiteral("image/tiff")), "TIFF")) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                if (image.save(&buffer, "PNG")) {
                    made = makePastedAttachment(png, QStringLiteral("image/png"), int(result.size()));
                    added = true;
                }
            }
        }
        if (added) {
            if (!made)
                return tl::unexpected(made.error());
            result.append(*made);
        }
        // Checked after each item, so the loop stops at the fourth attachment and does not convert
        // the rest.
        if (result.size() > 3)
            return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::tooManyAttachments));
    }
    if (result.isEmpty())
        return tl::unexpected(TevraFeedbackError::invalidAttachment(copyFirst));
    return result;
}

TevraFeedbackTextEditor::TevraFeedbackTextEditor(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setAccessibleName(QStringLiteral("Feedback message"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // With no document margin and no frame, the text starts exactly at the viewport margins, 5
    // across and 8 down. TevraFeedbackView moves its placeholder to the same point, so the two
    // places must change together.
    document()->setDocumentMargin(0);
    setViewportMargins(5, 8, 5, 8);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Returns true when the paste was taken over as an attachment. It reads no data itself: the signal
// leads through the view to the model's pasteAttachments. On false the caller goes on with the
// normal text paste.
bool TevraFeedbackTextEditor::pasteFromShortcut()
{
    if (!TevraFeedbackPaste::pasteboardHasAttachment())
        return false;
    Q_EMIT pasteAttachmentRequested();
    return true;
}

void TevraFeedbackTextEditor::keyPressEvent(QKeyEvent* event)
{
    // The read-only test must come before pasteFromShortcut, because that call already emits the
    // paste request.
    if (event == QKeySequence::Paste && !isReadOnly() && pasteFromShortcut()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Swaps the standard Paste entry for one that also accepts attachments. The standard entry is
// enabled only when the editor itself could paste, which would leave it grey for a clipboard that
// holds just an image.
void TevraFeedbackTextEditor::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    // actions returns a copy of the list, so adding and removing entries inside the loop does not
    // disturb it.
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QStringLiteral("edit-paste")) {
            // The menu's Paste follows the shortcut's rule.
            QAction* paste = new QAction(action->text(), menu);
            paste->setShortcut(action->shortcut());
            paste->setEnabled(!isReadOnly());
            connect(paste, &QAction::triggered, this, [this] {
                if (!pasteFromShortcut())
                    QPlainTextEdit::paste();
            });
            // The new entry goes in before the old one is taken out, as the old one marks the
            // position.
            menu->insertAction(action, paste);
            menu->removeAction(action);
        }
    }
    // popup returns at once while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// The signal follows the base class, so listeners run when the editor has already handled the
// focus change. The view uses it to hide the placeholder while the user is in the editor.
void TevraFeedbackTextEditor::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void TevraFeedbackTextEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

// Writes the attachment into a folder of its own and returns the object that owns that folder. The
// folder is removed with the last reference to the object.
tl::expected<std::shared_ptr<TevraFeedbackPreviewFile>, QString> TevraFeedbackPreviewFile::make(
    const TevraFeedbackAttachment& attachment)
{
    // A fresh private folder in our runtime folder, not the shared temp.
    const QString runtime = CorvelStandardPaths::runtimeDirectory();
    const QString folder = runtime + QStringLiteral("/TevraFeedbackPreview-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QString base = QFileInfo(attachment.name()).completeBaseName();
    // Cuts at the last dot only, so notes.v2.txt keeps notes.v2 as its base.
    if (attachment.name().lastIndexOf(QLatin1Char('.')) >= 0)
        base = attachment.name().left(attachment.name().lastIndexOf(QLatin1Char('.')));
    // These bases cannot serve as file names. A name such as .png has nothing before its dot and
    // becomes Attachment.png.
    if (base.isEmpty() || base == QStringLiteral(".") || base == QStringLiteral(".."))
        base = QStringLiteral("Attachment");
    // The suffix comes from the type, not from the given name: photo.JPG with image/jpeg is
    // written as photo.jpeg. The view later reads the type back from this suffix.
    QString extension = TevraFeedbackPaste::preferredExtension(attachment.mimeType());
    if (extension.isEmpty())
        extension = QStringLiteral("txt");
    // The empty runtime path is tested first; without that the folder would be created at the root
    // of the file system. mkdir also fails when the folder exists, so an existing folder is never
    // taken over. The permissions are narrowed before any content is written.
    if (runtime.isEmpty() || !QDir().mkdir(folder) ||
        !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return tl::unexpected(QStringLiteral("Could not create the preview folder"));
    auto file = std::shared_ptr<TevraFeedbackPreviewFile>(new TevraFeedbackPreviewFile);
    // Set before the write, so that if the write fails the destructor still removes the folder.
    file->m_directory = folder;
    file->m_url = folder + QLatin1Char('/') + base + QLatin1Char('.') + extension;
    if (auto written = tevraWritePrivateFile(file->m_url, attachment.data()); !written)
        return tl::unexpected(written.error());
    return file;
}

TevraFeedbackPreviewFile::~TevraFeedbackPreviewFile()
{
    // An empty path means the current directory to QDir, so without this test an object that never
    // got a folder would delete the working directory.
    if (!m_directory.isEmpty())
        QDir(m_directory).removeRecursively();
}

// Takes the initial attachments as they come, without checking their number;
// exceedsAttachmentLimit and canSend deal with a list that is too long. Whether a log provider
// exists is asked once, here.
TevraFeedbackComposerModel::TevraFeedbackComposerModel(KoTevraLite& client, QString initialText,
                                                       QList<TevraFeedbackAttachment> initialAttachments,
                                                       std::optional<TevraFeedbackContext> context, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_text(std::move(initialText))
    , m_attachments(std::move(initialAttachments))
    , m_hasDiagnosticLogs(client.hasDiagnosticLogProvider())
    , m_context(std::move(context))
{
}

TevraFeedbackComposerModel::~TevraFeedbackComposerModel() = default;

// One gate for all three background jobs. The methods that change content or start work test it
// first, so two jobs do not run side by side and a result is not applied over another one.
bool TevraFeedbackComposerModel::isBusy() const
{
    return m_state.kind == StateKind::sending || m_isImporting || m_isPreparingPreview;
}

// Included logs use up one of the three places. With logs on and one attachment, 2 - 1 leaves one
// slot. The clamp at 0 covers an initial list that is already longer than the limit.
int TevraFeedbackComposerModel::remainingAttachmentSlots() const
{
    return std::max(0, (m_includeDiagnosticLogs ? 2 : 3) - int(m_attachments.size()));
}

bool TevraFeedbackComposerModel::exceedsAttachmentLimit() const
{
    return m_attachments.size() + (m_includeDiagnosticLogs ? 1 : 0) > 3;
}

// The text needs at least one visible character and at most 8000 units as counted by QString,
// which holds UTF-16, so an emoji outside the basic plane counts as two. The counter in refresh
// turns red at the same border. A sent report must go through startNewReport before sending again.
bool TevraFeedbackComposerModel::canSend() const
{
    return !isBusy() && m_state.kind != StateKind::sent && !exceedsAttachmentLimit() && !m_text.trimmed().isEmpty() &&
           m_text.size() < 8001;
}

void TevraFeedbackComposerModel::setState(State state)
{
    m_state = std::move(state);
    Q_EMIT changed();
}

void TevraFeedbackComposerModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    contentDidChange();
    // contentDidChange returns without a signal while a report is being sent, so the new text is
    // announced here as well.
    Q_EMIT changed();
}

// Must follow every change to what a submission contains. It drops the prepared submission, so the
// next send builds a new one from the current content, and it clears an old failure. During a send
// it does nothing, because the running job sets both when it ends.
void TevraFeedbackComposerModel::contentDidChange()
{
    if (m_state.kind == StateKind::sending)
        return;
    m_submission.reset();
    if (m_state.kind != StateKind::sent)
        m_state = State{};
    Q_EMIT changed();
}

// Turning logs on is refused with three attachments, as the logs would be a fourth; turning them
// off is not limited by that count. A refused call emits nothing, so the checkbox has to be
// refreshed by its caller.
void TevraFeedbackComposerModel::setIncludeDiagnosticLogs(bool include)
{
    if (isBusy() || !m_hasDiagnosticLogs || (include && m_attachments.size() > 2))
        return;
    if (m_includeDiagnosticLogs != include) {
        m_includeDiagnosticLogs = include;
        contentDidChange();
    }
}

void TevraFeedbackComposerModel::removeAttachment(int index)
{
    if (isBusy() || index < 0 || index >= m_attachments.size())
        return;
    m_attachments.removeAt(index);
    contentDidChange();
}

// Takes the whole list or none of it. The size is counted over the old and new attachments
// together: 10 MiB already held plus 6 MiB new is over the 15 MiB limit. An empty list succeeds
// without a change or a signal.
TevraFeedbackResult<void> TevraFeedbackComposerModel::appendAttachments(const QList<TevraFeedbackAttachment>& added)
{
    if (remainingAttachmentSlots() < added.size())
        return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::tooManyAttachments));
    qint64 total = 0;
    for (const auto& list : {m_attachments, added})
        for (const TevraFeedbackAttachment& a : list)
            total += a.data().size();
    if (total > TevraFeedbackAttachment::maximumTotalDecodedBytes)
        return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::attachmentsTooLarge));
    if (added.isEmpty())
        return {};
    m_attachments.append(added);
    contentDidChange();
    return {};
}

// Shared path for file choices and pastes: marks the model as importing, runs load on a worker and
// adds the result on the main thread. load must carry all it needs by value, since the model may
// be gone before it ends.
void TevraFeedbackComposerModel::addLoaded(std::function<TevraFeedbackResult<QList<TevraFeedbackAttachment>>()> load)
{
    if (isBusy())
        return;
    if (remainingAttachmentSlots() == 0) {
        setState({StateKind::failed, TevraFeedbackError::of(TevraFeedbackError::Case::tooManyAttachments).errorDescription()});
        return;
    }
    m_isImporting = true;
    Q_EMIT changed();
    // The guard turns null if the model is deleted in the meantime, and the result is then
    // dropped.
    QPointer<TevraFeedbackComposerModel> self(this);
    QtConcurrent::run(std::move(load)).then(corvelMainThreadContext(), [self](TevraFeedbackResult<QList<TevraFeedbackAttachment>> loaded) {
        if (!self)
            return;
        // Cleared before the result is applied, so the signals sent below already show the form as
        // usable again.
        self->m_isImporting = false;
        if (!loaded) {
            self->setState({StateKind::failed, loaded.error().errorDescription()});
            return;
        }
        if (auto appended = self->appendAttachments(*loaded); !appended)
            self->setState({StateKind::failed, appended.error().errorDescription()});
        else
            Q_EMIT self->changed();
    });
}

// An error outcome means the selection itself failed, so no loading starts.
void TevraFeedbackComposerModel::importFiles(const tl::expected<QStringList, QString>& outcome)
{
    if (isBusy())
        return;
    if (!outcome) {
        setState({StateKind::failed, QStringLiteral("The selected files could not be opened.")});
        return;
    }
    const QStringList paths = *outcome;
    const int slots = remainingAttachmentSlots();
    qint64 used = 0;
    for (const TevraFeedbackAttachment& a : m_attachments)
        used += a.data().size();
    // Slots and budget are worked out here and copied, so the worker does not touch the model.
    // With 5 MiB held, files of up to 10 MiB in total may still be loaded.
    const qint64 budget = TevraFeedbackAttachment::maximumTotalDecodedBytes - used;
    addLoaded([paths, slots, budget]() -> TevraFeedbackResult<QList<TevraFeedbackAttachment>> {
        if (slots < paths.size())
            return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::tooManyAttachments));
        return TevraFeedbackAttachment::load(paths, budget);
    });
}

// Tests for a free slot before the pasteboard is read, so a full list costs no image conversion.
void TevraFeedbackComposerModel::pasteAttachments()
{
    if (isBusy())
        return;
    if (remainingAttachmentSlots() == 0) {
        setState({StateKind::failed, TevraFeedbackError::of(TevraFeedbackError::Case::tooManyAttachments).errorDescription()});
        return;
    }
    // The pasteboard is read here, on the main thread; only files are read
    // on the worker.
    TevraPasteboard& board = TevraPasteboard::general();
    const QStringList files = board.fileURLs();
    if (!files.isEmpty()) {
        addLoaded([files]() -> TevraFeedbackResult<QList<TevraFeedbackAttachment>> {
            if (files.size() > 3)
                return tl::unexpected(TevraFeedbackError::of(TevraFeedbackError::Case::tooManyAttachments));
            // The files may use the full limit here; appendAttachments counts them again together
            // with those already held.
            return TevraFeedbackAttachment::load(files, TevraFeedbackAttachment::maximumTotalDecodedBytes);
        });
        return;
    }
    const TevraFeedbackResult<QList<TevraFeedbackAttachment>> pasted = TevraFeedbackPaste::pasteboardAttachments();
    // The finished result, or its error, goes through addLoaded just so that the slot check, the
    // size check and the failure message are the same as for files.
    addLoaded([pasted] { return pasted; });
}

// Writes the file on a worker and then publishes its path, on which the view opens the dialog. If
// the model is gone by then, the last reference falls away and takes the folder with it.
void TevraFeedbackComposerModel::preview(const TevraFeedbackAttachment& attachment)
{
    if (isBusy())
        return;
    m_isPreparingPreview = true;
    Q_EMIT changed();
    QPointer<TevraFeedbackComposerModel> self(this);
    QtConcurrent::run([attachment] { return TevraFeedbackPreviewFile::make(attachment); })
        .then(corvelMainThreadContext(), [self](tl::expected<std::shared_ptr<TevraFeedbackPreviewFile>, QString> file) {
            if (!self)
                return;
            self->m_isPreparingPreview = false;
            if (!file) {
                self->setState({StateKind::failed, QStringLiteral("The attachment could not be previewed. Please try again.")});
                return;
            }
            self->m_previewFile = *file;
            self->m_previewURL = (*file)->url();
            Q_EMIT self->changed();
        });
}

// Forgets the path and gives up the model's hold on the file, which removes the preview folder
// when no one else holds it.
void TevraFeedbackComposerModel::clearPreview()
{
    m_previewURL.clear();
    m_previewFile.reset();
    Q_EMIT changed();
}

// Prepares a submission, or takes the kept one, and delivers it on a worker. The client is passed
// as a plain pointer, so it must outlive the running job even if this model does not.
void TevraFeedbackComposerModel::send()
{
    if (!canSend())
        return;
    setState({StateKind::sending, {}});
    QPointer<TevraFeedbackComposerModel> self(this);
    KoTevraLite* client = &m_client;
    // The worker gets copies of everything, so it reads nothing from the model while the main
    // thread may use it.
    const std::optional<TevraFeedbackSubmission> kept = m_submission;
    const QString text = m_text;
    const QList<TevraFeedbackAttachment> attachments = m_attachments;
    const bool logs = m_includeDiagnosticLogs;
    const std::optional<TevraFeedbackContext> context = m_context;
    struct Outcome {
        std::optional<TevraFeedbackSubmission> prepared;
        std::optional<QString> failure;
        bool keep = false;
    };
    QtConcurrent::run([client, kept, text, attachments, logs, context]() {
        Outcome outcome;
        TevraFeedbackSubmission submission;
        // On Retry the same submission goes out again with the same requestID, and nothing is
        // prepared or gathered a second time.
        if (kept) {
            submission = *kept;
        } else {
            auto prepared = client->makeFeedbackSubmission(text, attachments, logs, context);
            if (!prepared) {
                outcome.failure = tevraDescription(prepared.error());
                return outcome;
            }
            submission = *prepared;
        }
        // Recorded before delivery, so a failed delivery can hand the submission back for the next
        // attempt. When preparing fails it stays empty and nothing is kept.
        outcome.prepared = submission;
        auto receipt = client->sendFeedback(submission);
        if (!receipt) {
            outcome.failure = tevraDescription(receipt.error());
            // A submission that cannot succeed as it is is not kept for Retry.
            const auto* feedback = std::get_if<TevraFeedbackError>(&receipt.error());
            using C = TevraFeedbackError::Case;
            // Errors of another kind than TevraFeedbackError are kept too. For example,
            // retryExhausted keeps the submission and the button reads Retry, while conflict drops
            // it and the next Send prepares a new one.
            outcome.keep = !feedback || !(feedback->kind == C::staleSubmission || feedback->kind == C::conflict ||
                                          feedback->kind == C::requestTooLarge || feedback->kind == C::rejected);
        }
        return outcome;
    }).then(corvelMainThreadContext(), [self](Outcome outcome) {
        if (!self)
            return;
        // The submission is settled before setState, since that signal makes the view choose
        // between Send and Retry from it.
        if (outcome.prepared && (!outcome.failure || outcome.keep))
            self->m_submission = outcome.prepared;
        else
            self->m_submission.reset();
        if (outcome.failure)
            self->setState({StateKind::failed, *outcome.failure});
        else
            self->setState({StateKind::sent, {}});
    });
}

// Works only after a successful send; in the other states it returns at once, so a draft is not
// lost. The context stays for the next report.
void TevraFeedbackComposerModel::startNewReport()
{
    if (m_state.kind != StateKind::sent)
        return;
    m_previewURL.clear();
    m_previewFile.reset();
    m_text.clear();
    m_attachments.clear();
    m_includeDiagnosticLogs = false;
    m_submission.reset();
    setState(State{});
}

TevraAttachmentPreviewDialog::TevraAttachmentPreviewDialog(const QString& path, const QString& mimeType, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QFileInfo(path).fileName());
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    // The file is read completely here, within the attachment limit, so the dialog needs it no
    // longer afterwards. A failed read gives empty data and not an error.
    auto bytes = tevraReadBoundedFile(path, TevraFeedbackAttachment::maximumTotalDecodedBytes);
    const QByteArray data = bytes && *bytes ? **bytes : QByteArray();
    QImage image;
    // An image that Qt cannot decode falls through to the last branch, which shows the name, type
    // and size instead.
    if (mimeType.startsWith(QStringLiteral("image/")) && image.loadFromData(data)) {
        auto* scroll = new QScrollArea(this);
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(image));
        scroll->setWidget(label);
        layout->addWidget(scroll);
    } else if (mimeType.startsWith(QStringLiteral("text/"))) {
        auto* text = new QPlainTextEdit(this);
        text->setReadOnly(true);
        text->setPlainText(QString::fromUtf8(data));
        layout->addWidget(text);
    } else {
        layout->addWidget(new QLabel(QFileInfo(path).fileName() + QStringLiteral("\n") + mimeType +
                                     QStringLiteral(" · ") + tevraByteCount(data.size())));
    }
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(640, 480);
}

// Counts in decimal units, 1000 and not 1024. 1500 bytes give 2 KB because whole kilobytes are
// rounded, and 15728640 bytes give 15.7 MB.
QString tevraByteCount(qint64 bytes)
{
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1000 * 1000)
        return QStringLiteral("%1 KB").arg(qRound64(double(bytes) / 1000.0));
    const double megabytes = double(bytes) / 1e6;
    if (megabytes < 1000)
        return QStringLiteral("%1 MB").arg(QString::number(megabytes, 'f', 1));
    return QStringLiteral("%1 GB").arg(QString::number(megabytes / 1000.0, 'f', 2));
}

// Any type without a branch of its own gets the plain document symbol, so the result is never
// empty.
QString tevraAttachmentSymbol(const QString& mimeType)
{
    if (mimeType.startsWith(QStringLiteral("image/")))
        return QStringLiteral("photo");
    if (mimeType == QStringLiteral("application/pdf"))
        return QStringLiteral("doc.richtext");
    if (mimeType == QStringLiteral("text/html"))
        return QStringLiteral("doc.text.magnifyingglass");
    return QStringLiteral("doc.plaintext");
}

namespace {
const QColor red = QColor::fromRgb(0xFF, 0x45, 0x3A);
const QColor green = QColor::fromRgb(0x32, 0xD7, 0x4B);

QLabel* symbolLabel(const QString& symbol, qreal points, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(CorvelSymbols::pixmap(symbol, points, colour, QFont::Normal, parent ? parent->devicePixelRatioF() : 1.0));
    return label;
}

// The text colour at an opacity: secondary lines, tiles and chips in any
// appearance.
QColor textAt(const QWidget* widget, qreal opacity)
{
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(float(opacity));
    return colour;
}

// Writes the alpha as a fraction from 0 to 1. The red above gives rgba(255,69,58,1).
QString colourCss(const QColor& colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alphaF());
}

// A rounded tile behind the message area and the chips.
class TevraRoundedTile : public QWidget {
public:
    TevraRoundedTile(QColor fill, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_fill(fill)
    {
    }

protected:
    // Paints the fill itself and leaves the corners outside the path untouched, so whatever lies
    // behind the tile shows there.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, m_fill);
    }

private:
    QColor m_fill;
};
}  // namespace

// Builds both pages once, connects them to the model and leaves all visible state to refresh. The
// model is a child of the view and is deleted with it.
TevraFeedbackView::TevraFeedbackView(KoTevraLite& client, QString initialText,
                                     QList<TevraFeedbackAttachment> initialAttachments,
                                     bool includeDiagnosticLogsByDefault, std::optional<QString> accountName,
                                     std::optional<TevraFeedbackContext> context, std::function<void()> onDismiss,
                                     QWidget* parent)
    : QWidget(parent)
    , m_model(new TevraFeedbackComposerModel(client, std::move(initialText), std::move(initialAttachments),
                                             std::move(context), this))
    , m_onDismiss(std::move(onDismiss))
{
    // The switch always starts off, whatever the host asks.
    (void)includeDiagnosticLogsByDefault;
    // A name made of blanks counts as none, and the account line is then left out.
    if (accountName && !accountName->trimmed().isEmpty())
        m_accountName = accountName->trimmed();
    setMinimumSize(560, 440);
    const QColor tint = CorvelThemeManager::shared().palette().blue;
    const QColor secondary = textAt(this, CorvelWhite::secondary);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // The order of the pages matters: the composer is added first as index 0 and the sent page
    // second as index 1, and refresh selects them by these numbers.
    m_stack = new QStackedWidget(this);
    root->addWidget(m_stack);

    m_composer = new QWidget;
    auto* composer = new QVBoxLayout(m_composer);
    composer->setContentsMargins(0, 0, 0, 0);
    composer->setSpacing(0);

    auto* header = new QWidget;
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 12, 16, 12);
    headerLayout->setSpacing(6);
    if (m_accountName) {
        auto* account = new QWidget;
        auto* accountLayout = new QHBoxLayout(account);
        accountLayout->setContentsMargins(0, 0, 0, 0);
        accountLayout->setSpacing(5);
        accountLayout->addWidget(symbolLabel(QStringLiteral("person.crop.circle"), 13, textAt(this, CorvelWhite::primary), this));
        auto* name = new QLabel(QStringLiteral("Account: ") + *m_accountName);
        name->setObjectName(QStringLiteral("accountLine"));
        accountLayout->addWidget(name, 1);
        headerLayout->addWidget(account);
    }
    auto* intro = new QLabel(QStringLiteral("Describe the problem. Your account details aren't sent. Add attachments or "
                                            "logs only if you want and they are relevant."));
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(secondary)));
    QFont caption = intro->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    intro->setFont(caption);
    headerLayout->addWidget(intro);
    composer->addWidget(header);
    auto divider = [this] {
        auto* line = new QFrame;
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(colourCss(textAt(this, CorvelWhite::divider))));
        return line;
    };
    composer->addWidget(divider());

    auto* messageArea = new QWidget;
    auto* messageOuter = new QVBoxLayout(messageArea);
    messageOuter->setContentsMargins(16, 16, 16, 16);
    auto* tile = new TevraRoundedTile(textAt(this, 0.035));
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(12, 12, 12, 12);
    m_editor = new TevraFeedbackTextEditor(tile);
    m_editor->setPlainText(m_model->text());
    tileLayout->addWidget(m_editor);
    m_placeholder = new QLabel(QStringLiteral("Describe what happened"), m_editor);
    m_placeholder->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(secondary)));
    // Lets clicks pass through to the editor beneath, so clicking on the hint puts the cursor in
    // the text.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->move(5, 8);
    m_placeholder->adjustSize();
    messageOuter->addWidget(tile);
    composer->addWidget(messageArea, 1);
    composer->addWidget(divider());

    auto* bottom = new QWidget;
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 16, 16, 16);
    bottomLayout->setSpacing(12);
    auto* actions = new QHBoxLayout;
    m_attach = new QToolButton;
    m_attach->setText(QStringLiteral("Add attachment"));
    m_attach->setIcon(CorvelSymbols::icon(QStringLiteral("paperclip"), 14, textAt(this, CorvelWhite::primary),
                                          textAt(this, CorvelWhite::tertiary)));
    m_attach->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_attach->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_attach);
    connect(menu->addAction(QStringLiteral("Choose Files")), &QAction::triggered, this, &TevraFeedbackView::chooseFiles);
    connect(menu->addAction(QStringLiteral("Paste Attachment")), &QAction::triggered, this,
            [this] { m_model->pasteAttachments(); });
    m_attach->setMenu(menu);
    actions->addWidget(m_attach);
    actions->addStretch(1);
    m_spinner = new CorvelSpinner;
    actions->addWidget(m_spinner);
    m_counter = new QLabel;
    actions->addWidget(m_counter);
    m_primary = new QPushButton(QStringLiteral("Send"));
    m_primary->setDefault(true);
    m_primary->setAutoDefault(true);
    m_primary->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 4px 14px; }"
                                            "QPushButton:disabled { background: %2; color: %3; }")
                                 .arg(colourCss(tint), colourCss(textAt(this, 0.08)), colourCss(textAt(this, CorvelWhite::tertiary))));
    connect(m_primary, &QPushButton::clicked, this, [this] { m_model->send(); });
    actions->addWidget(m_primary);
    bottomLayout->addLayout(actions);

    m_chips = new QWidget;
    m_chipLayout = new QHBoxLayout(m_chips);
    m_chipLayout->setContentsMargins(1, 0, 1, 0);
    m_chipLayout->setSpacing(10);
    // This stretch stays the last item of the row and keeps the chips to the left. rebuildChips
    // relies on it when it empties the layout down to one item.
    m_chipLayout->addStretch(1);
    auto* chipScroll = new QScrollArea;
    chipScroll->setObjectName(QStringLiteral("chipScroll"));
    chipScroll->setWidget(m_chips);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(58);
    chipScroll->setStyleSheet(QStringLiteral("background: transparent;"));
    bottomLayout->addWidget(chipScroll);

    m_logs = new QCheckBox(QStringLiteral("Include logs"));
    // clicked comes only from the user, unlike toggled, so setChecked in refresh does not call
    // back into the model. The refresh after it puts the tick back when the model refused the
    // change.
    connect(m_logs, &QCheckBox::clicked, this, [this](bool on) {
        m_model->setIncludeDiagnosticLogs(on);
        refresh();
    });
    bottomLayout->addWidget(m_logs);
    m_limit = new QLabel(QStringLiteral("A maximum of three attachments can be sent, including logs. Remove an attachment "
                                        "or turn off Include logs."));
    m_limit->setWordWrap(true);
    m_limit->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(red)));
    bottomLayout->addWidget(m_limit);
    // The row is shown and hidden as a whole through the parent of m_failure, so the label must
    // stay a direct child of it.
    auto* failureRow = new QWidget;
    failureRow->setObjectName(QStringLiteral("failureRow"));
    auto* failureLayout = new QHBoxLayout(failureRow);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->setSpacing(6);
    failureLayout->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), 13, red, this), 0, Qt::AlignTop);
    m_failure = new QLabel;
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(red)));
    failureLayout->addWidget(m_failure, 1);
    bottomLayout->addWidget(failureRow);
    composer->addWidget(bottom);
    m_stack->addWidget(m_composer);

    auto* sent = new QWidget;
    auto* sentLayout = new QVBoxLayout(sent);
    sentLayout->setContentsMargins(24, 24, 24, 24);
    sentLayout->setSpacing(14);
    sentLayout->addStretch(1);
    auto* check = symbolLabel(QStringLiteral("checkmark.circle.fill"), 52, green, this);
    sentLayout->addWidget(check, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Feedback sent"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    title->setFont(titleFont);
    sentLayout->addWidget(title, 0, Qt::AlignHCenter);
    auto* thanks = new QLabel(QStringLiteral("Thank you. Your report was delivered."));
    thanks->setAlignment(Qt::AlignCenter);
    thanks->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(secondary)));
    sentLayout->addWidget(thanks, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_sendAnother = new QPushButton(QStringLiteral("Send another"));
    connect(m_sendAnother, &QPushButton::clicked, this, [this] { m_model->startNewReport(); });
    buttons->addWidget(m_sendAnother);
    m_done = new QPushButton(QStringLiteral("Done"));
    m_done->setStyleSheet(m_primary->styleSheet());
    // Both callbacks are optional, and the one given to the constructor runs first.
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
        if (m_dismiss)
            m_dismiss();
    });
    buttons->addWidget(m_done);
    buttons->addStretch(1);
    sentLayout->addLayout(buttons);
    sentLayout->addStretch(1);
    m_stack->addWidget(sent);

    // The comparison ends the circle of edit, model change and refresh: when refresh has set the
    // editor from the model, the texts are equal and nothing is sent back.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_editor->toPlainText() != m_model->text())
            m_model->setText(m_editor->toPlainText());
    });
    connect(m_editor, &TevraFeedbackTextEditor::focusChanged, this, [this](bool focused) {
        m_isMessageEditorFocused = focused;
        refresh();
    });
    connect(m_editor, &TevraFeedbackTextEditor::pasteAttachmentRequested, this, [this] { m_model->pasteAttachments(); });
    connect(m_model, &TevraFeedbackComposerModel::changed, this, &TevraFeedbackView::refresh);
    // No signal has come from the model yet, so the first state is drawn by hand.
    refresh();
}

TevraFeedbackView::~TevraFeedbackView()
{
    // The editor outlives this part of the view: closing the window moves focus
    // away from it while QWidget's destructor runs, and its signal must not
    // reach a view that is already gone.
    m_editor->disconnect(this);
}

QString TevraFeedbackView::navigationTitle() const
{
    return m_model->state().kind == TevraFeedbackComposerModel::StateKind::sent ? QStringLiteral("Feedback")
                                                                                : QStringLiteral("New Feedback");
}

// Opens the dialog without blocking. The chosen paths arrive later through filesSelected and go to
// importFiles; a cancelled dialog sends nothing.
void TevraFeedbackView::chooseFiles()
{
    // Filters in both letter cases: SHOT.PNG is as choosable as shot.png.
    QStringList patterns;
    for (const QString& ext : TevraFeedbackAttachment::allowedExtensions())
        patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
    auto* dialog = new QFileDialog(this, QStringLiteral("Choose Files"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("Attachments (%1)").arg(patterns.join(QLatin1Char(' '))));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) { m_model->importFiles(files); });
    dialog->open();
}

// Returns the preview and the remove buttons of all chips together; their object names,
// previewChip and removeChip, tell them apart.
QList<QAbstractButton*> TevraFeedbackView::chipButtons() const
{
    return m_chips->findChildren<QAbstractButton*>();
}

// Showing the view again after a sent report starts with an empty form, while an unsent draft is
// still there.
void TevraFeedbackView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->startNewReport();
}

void TevraFeedbackView::rebuildChips()
{
    // refresh runs at each keystroke, so the chips are built again only when the attachments
    // differ from those shown.
    if (m_shownChips == m_model->attachments())
        return;
    m_shownChips = m_model->attachments();
    // Takes items from the front until just the trailing stretch is left. takeAt hands over the
    // item but does not delete the widget in it, so both are deleted here.
    while (m_chipLayout->count() > 1) {
        QLayoutItem* item = m_chipLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    const QColor tint = CorvelThemeManager::shared().palette().blue;
    const QColor secondary = textAt(this, CorvelWhite::secondary);
    for (int i = 0; i < m_shownChips.size(); ++i) {
        const TevraFeedbackAttachment attachment = m_shownChips.at(i);
        auto* chip = new TevraRoundedTile(textAt(this, 0.1));
        auto* layout = new QHBoxLayout(chip);
        layout->setContentsMargins(12, 9, 12, 9);
        layout->setSpacing(9);
        auto* open = new QPushButton(chip);
        open->setFlat(true);
        open->setAccessibleName(QStringLiteral("Preview ") + attachment.name());
        open->setObjectName(QStringLiteral("previewChip"));
        open->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
        auto* openLayout = new QHBoxLayout(open);
        openLayout->setContentsMargins(0, 0, 0, 0);
        openLayout->setSpacing(9);
        openLayout->addWidget(symbolLabel(tevraAttachmentSymbol(attachment.mimeType()), 16, tint, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel;
        QFont nameFont = name->font();
        nameFont.setPointSizeF(nameFont.pointSizeF() * 0.85);
        nameFont.setWeight(QFont::DemiBold);
        name->setFont(nameFont);
        name->setFixedWidth(150);
        // Shortens long names in the middle, so the beginning and the extension stay readable. The
        // 146 leaves a little room within the fixed width of 150.
        name->setText(QFontMetrics(nameFont).elidedText(attachment.name(), Qt::ElideMiddle, 146));
        auto* detail = new QLabel(attachment.mimeType() + QStringLiteral(" \u00B7 ") + tevraByteCount(attachment.data().size()));
        QFont detailFont = detail->font();
        detailFont.setPointSizeF(detailFont.pointSizeF() * 0.78);
        detail->setFont(detailFont);
        detail->setFixedWidth(150);
        detail->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(secondary)));
        texts->addWidget(name);
        texts->addWidget(detail);
        openLayout->addLayout(texts);
        // A push button sizes itself by its own text and icon and not by the labels laid out in
        // it, so the width is given: 150 for the texts, 16 for the symbol and 9 for the gap, 175
        // in all.
        open->setMinimumSize(150 + 16 + 9, 36);
        connect(open, &QPushButton::clicked, this, [this, attachment] { m_model->preview(attachment); });
        layout->addWidget(open);
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("removeChip"));
        remove->setAutoRaise(true);
        remove->setAccessibleName(QStringLiteral("Remove ") + attachment.name());
        remove->setIcon(CorvelSymbols::icon(QStringLiteral("xmark.circle.fill"), 14, secondary, secondary));
        // The index is fixed when the chip is made. It stays right because any change to the list
        // rebuilds all chips with new numbers.
        connect(remove, &QToolButton::clicked, this, [this, i] { m_model->removeAttachment(i); });
        layout->addWidget(remove);
        m_chipLayout->insertWidget(i, chip);
    }
}

// Called from each refresh, so it must do nothing while a dialog is open or when there is no
// preview path.
void TevraFeedbackView::showPreviewIfNeeded()
{
    if (m_model->previewURL().isEmpty() || m_previewDialog)
        return;
    // The model publishes just a path, so the type is found again from the suffix: .png matches an
    // attachment with image/png. Without a match it stays empty, and the dialog shows the name and
    // size.
    QString mime;
    for (const TevraFeedbackAttachment& a : m_model->attachments())
        if (TevraFeedbackPaste::preferredExtension(a.mimeType()) == QFileInfo(m_model->previewURL()).suffix())
            mime = a.mimeType();
    m_previewDialog = new TevraAttachmentPreviewDialog(m_model->previewURL(), mime, this);
    // Clearing the path when the dialog finishes keeps the next refresh from opening it again, and
    // lets the temporary file go.
    connect(m_previewDialog, &QDialog::finished, this, [this] { m_model->clearPreview(); });
    m_previewDialog->open();
}

// Sets each widget from the model and keeps no state of its own, so it can run at any time and any
// number of times. What the model emits through changed becomes visible here.
void TevraFeedbackView::refresh()
{
    using Kind = TevraFeedbackComposerModel::StateKind;
    const TevraFeedbackComposerModel& m = *m_model;
    m_stack->setCurrentIndex(m.state().kind == Kind::sent ? 1 : 0);
    // The title is set only when the view is a window of its own; inside another window the host
    // can ask navigationTitle.
    if (window() == this || parentWidget() == nullptr)
        setWindowTitle(navigationTitle());
    m_composer->setEnabled(!m.isBusy());
    m_editor->setReadOnly(m.isBusy());
    // setPlainText moves the cursor to the start and clears the undo history, so it runs only when
    // the model's text really differs, as after startNewReport.
    if (m_editor->toPlainText() != m.text())
        m_editor->setPlainText(m.text());
    m_placeholder->setVisible(m.text().isEmpty() && !m_isMessageEditorFocused);
    m_attach->setEnabled(m.remainingAttachmentSlots() > 0);
    m_spinner->setVisible(m.isBusy());
    const qsizetype n = m.text().size();
    // The counter appears for the last 1000 units before the limit. At 8000 it is still grey and
    // Send is allowed; at 8001 it turns red and canSend refuses.
    m_counter->setVisible(n >= 7001);
    m_counter->setText(QStringLiteral("%1 / %2").arg(QLocale().toString(n), QLocale().toString(8000)));
    m_counter->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;")
                                 .arg(colourCss(n >= 8001 ? red : textAt(this, CorvelWhite::secondary))));
    // Retry needs a kept submission besides the failure. If preparing failed, or an edit dropped
    // the submission, the button reads Send.
    m_primary->setText(m.state().kind == Kind::failed && m.submission() ? QStringLiteral("Retry") : QStringLiteral("Send"));
    m_primary->setEnabled(m.canSend());
    rebuildChips();
    // The parent of m_chips is the viewport of the scroll area, and that one's parent is the
    // scroll area itself, which is hidden with its fixed height when there are no attachments.
    m_chips->parentWidget()->parentWidget()->setVisible(!m.attachments().isEmpty());
    m_logs->setVisible(m.hasDiagnosticLogs());
    m_logs->setChecked(m.includeDiagnosticLogs());
    // Blocks just the step from off to on when three attachments are present. A ticked box stays
    // usable, so the user can always free the place the logs take.
    m_logs->setEnabled(!(!m.includeDiagnosticLogs() && m.attachments().size() > 2));
    m_limit->setVisible(m.exceedsAttachmentLimit());
    m_failure->parentWidget()->setVisible(m.state().kind == Kind::failed);
    m_failure->setText(m.state().message);
    showPreviewIfNeeded();
}
#include "moc_TevraFeedbackComposer.cpp"
