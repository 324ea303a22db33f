/*
 * Turns local files and images into attachments for an assistant message, and gives the panel a
 * widget that accepts them by drag and drop. makeAttachment() takes a file through a fixed order
 * of checks (name, regular file, type, size, content) and ends in either JPEG data or UTF-8 text.
 * Images go through imageAttachment(), which can also be called directly for a picture that has no
 * file. attachmentBlocks() later wraps the text attachments in tags for the message and skips the
 * images. The drop view only sorts what was dropped into URLs or an image and passes it to onDrop;
 * it builds no attachments itself.
 */
#include "CorvelAssistantAttachments.h"

#include "CorvelAssistantText.h"
#include "CorvelRegularFile.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>

namespace CorvelAssistantAttachments {

namespace {

// Lower case and without the dot, because isCredentialFile() compares them with the lowered text
// after the last dot.
const QStringList kCredentialExtensions{QStringLiteral("key"), QStringLiteral("pem"), QStringLiteral("p12"),
                                        QStringLiteral("pfx"), QStringLiteral("mobileprovision")};

// Looks at the type's own name and then at all its ancestors, so a type outside the prefix still
// conforms when it derives from one inside it.
bool conformsTo(const QMimeType& type, const QString& prefix)
{
    if (type.name().startsWith(prefix)) {
        return true;
    }
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.cbegin(), ancestors.cend(), [&](const QString& name) { return name.startsWith(prefix); });
}

tl::unexpected<QString> refused(Error error)
{
    return tl::unexpected(errorText(error));
}

// The image a file's bytes hold; none when it cannot be decoded or would
// take more memory than the reader's allocation limit allows (a small file
// can claim an enormous picture).
std::optional<QImage> decodedImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Read from the header where the format allows it, before any pixels are decoded. An invalid
    // size skips the estimate and leaves the decision to read().
    const QSize size = reader.size();
    // The allocation limit is in megabytes, and 0 means no limit. The estimate takes 4 bytes a
    // pixel: with a limit of 256, 8192 x 8192 needs exactly 268435456 bytes and passes, while one
    // more column is refused. The qint64 casts keep the products from overflowing int.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (size.isValid() && limit > 0 && qint64(size.width()) * size.height() * 4 > limit) {
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

}  // namespace

QString errorText(Error error)
{
    // There is no default case, so compilers can warn when a new Error has no sentence.
    switch (error) {
    case Error::unsupported:
        return QStringLiteral("Only text, source-code, and image files are supported.");
    case Error::tooLarge:
        return QStringLiteral("The attachment is too large.");
    case Error::sensitive:
        return QStringLiteral("Potential credential files cannot be attached.");
    }
    return {};
}

bool isCredentialFile(const QString& fileName)
{
    const QString lower = fileName.toLower();
    // Catches ".env" and names such as ".env.local"; "my.env" is not matched here, and "env" is
    // not among the extensions either.
    if (lower == u".env" || lower.startsWith(u".env.")) {
        return true;
    }
    const qsizetype dot = lower.lastIndexOf(u'.');
    // Only the part after the last dot counts: "Server.PEM" gives "pem" and matches, while a file
    // named just "key" has no dot and does not.
    return dot >= 0 && kCredentialExtensions.contains(lower.mid(dot + 1));
}

bool isImage(const CorvelAssistantAttachment& attachment)
{
    return attachment.mediaType.startsWith(u"image/");
}

tl::expected<CorvelAssistantAttachment, QString> makeAttachment(const QUrl& fileURL)
{
    const QString path = fileURL.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    // Checked on the name alone and before the file is opened, so a refused file's content is
    // never read.
    if (isCredentialFile(name)) {
        return refused(Error::sensitive);
    }
    // Only a regular file is looked into: a FIFO would block the window.
    auto file = CorvelRegularFile::open(path);
    if (!file) {
        if (file.error().refusal == CorvelRegularFile::Refusal::notRegular) {
            return refused(Error::unsupported);
        }
        return tl::unexpected(file.error().error.localizedDescription());
    }
    const qint64 size = file->size();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // The default type, application/octet-stream, means that nothing more specific was recognised.
    if (!type.isValid() || type.isDefault()) {
        return refused(Error::unsupported);
    }
    // Tested before the text branch because a type can be both: SVG is an image type that also
    // descends from plain text through XML.
    if (conformsTo(type, QStringLiteral("image/"))) {
        if (size > maximumImageBytes) {
            return refused(Error::tooLarge);
        }
        // The limit is passed again because the file may have grown since its size was taken; that
        // case gets the same answer as the check above.
        auto bytes = CorvelRegularFile::contents(path, maximumImageBytes);
        if (!bytes) {
            if (bytes.error().refusal == CorvelRegularFile::Refusal::tooLarge) {
                return refused(Error::tooLarge);
            }
            return tl::unexpected(bytes.error().error.localizedDescription());
        }
        const std::optional<QImage> image = decodedImage(*bytes);
        if (!image) {
            return refused(Error::tooLarge);
        }
        std::optional<CorvelAssistantAttachment> attachment = imageAttachment(*image, name);
        if (!attachment) {
            return refused(Error::tooLarge);
        }
        return std::move(*attachment);
    }
    // The inheritance test admits source files whose type is not named text/, such as shell
    // scripts, which derive from text/plain.
    if (type.inherits(QStringLiteral("text/plain")) || conformsTo(type, QStringLiteral("text/"))) {
        if (size > maximumTextFileBytes) {
            return refused(Error::unsupported);
        }
        auto bytes = CorvelRegularFile::contents(path, maximumTextFileBytes);
        if (!bytes) {
            if (bytes.error().refusal == CorvelRegularFile::Refusal::tooLarge) {
                return refused(Error::unsupported);
            }
            return tl::unexpected(bytes.error().error.localizedDescription());
        }
        // The bytes decide in the end: a file with a text type that yields no UTF-8 text is
        // refused.
        const std::optional<QString> text = CorvelRegularFile::utf8Text(*bytes);
        if (!text) {
            return refused(Error::unsupported);
        }
        // Longer text is cut to the character limit rather than refused, and the media type is
        // text/plain whatever the source language.
        return CorvelAssistantAttachment{name, QStringLiteral("text/plain"),
                                         CorvelAssistantText::prefix(*text, maximumTextCharacters).toUtf8()};
    }
    return refused(Error::unsupported);
}

std::optional<CorvelAssistantAttachment> imageAttachment(const QImage& image, const QString& name)
{
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    // JPEG has no alpha channel; only the encoding changes, never the size.
    if (!writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image) || jpeg.isEmpty()) {
        return std::nullopt;
    }
    // The limit applies to the encoded JPEG, not to the source file; exactly 5000000 bytes still
    // pass.
    if (jpeg.size() > maximumImageBytes) {
        return std::nullopt;
    }
    // Drops only the last extension: "photo.v2.png" becomes "photo.v2.jpg". A name like ".png" has
    // an empty base and becomes "Image.jpg".
    QString base = QFileInfo(name).completeBaseName();
    if (base.isEmpty()) {
        base = QStringLiteral("Image");
    }
    return CorvelAssistantAttachment{base + QStringLiteral(".jpg"), QStringLiteral("image/jpeg"), jpeg};
}

QStringList attachmentBlocks(const QList<CorvelAssistantAttachment>& attachments)
{
    QStringList blocks;
    for (const CorvelAssistantAttachment& attachment : attachments) {
        if (isImage(attachment)) {
            continue;
        }
        const std::optional<QString> text = CorvelRegularFile::utf8Text(attachment.data);
        if (!text) {
            continue;
        }
        QString name = attachment.name;
        // The name goes inside a quoted attribute, where these characters could end the value or
        // the tag; a"b.txt becomes a_b.txt.
        for (const QChar c : {u'<', u'>', u'&', u'"'}) {
            name.replace(c, u'_');
        }
        blocks.append(QStringLiteral("<corvel-attachment name=\"") + name + QStringLiteral("\">\n") + *text +
                      QStringLiteral("\n</corvel-attachment>"));
    }
    return blocks;
}

}  // namespace CorvelAssistantAttachments

CorvelAssistantDropView::CorvelAssistantDropView(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

bool CorvelAssistantDropView::dropItems(const QMimeData* data, QList<QUrl>& fileURLs, QList<QImage>& images)
{
    // Cleared first, so a false result leaves both lists empty whatever the caller passed in.
    fileURLs.clear();
    images.clear();
    if (!data) {
        return false;
    }
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                fileURLs.append(url);
            }
        }
        // Local files win over image data when a drag carries both. A drag with only remote URLs
        // falls through to the image, if there is one.
        if (!fileURLs.isEmpty()) {
            return true;
        }
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            images.append(image);
            return true;
        }
    }
    return false;
}

// Runs on every drag move, so it asks only whether an image is offered and does not fetch it.
// dropItems() may still refuse the drop if the image turns out to be null.
bool CorvelAssistantDropView::canAcceptDrag(const QMimeData* data)
{
    if (!data) {
        return false;
    }
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); })) {
            return true;
        }
    }
    return data->hasImage();
}

void CorvelAssistantDropView::setHighlighted(bool highlighted)
{
    if (m_highlighted != highlighted) {
        m_highlighted = highlighted;
        // The border is drawn in the margin the content gives up meanwhile.
        if (layout()) {
            // Child widgets paint over their parent, so the layout must leave 2 pixels free for
            // the border. Ending the highlight sets the margins to 0, not to earlier values.
            const int margin = highlighted ? 2 : 0;
            layout()->setContentsMargins(margin, margin, margin, margin);
        }
        update();
    }
}

void CorvelAssistantDropView::dragEnterEvent(QDragEnterEvent* event)
{
    if (canAcceptDrag(event->mimeData())) {
        setHighlighted(true);
        // Forces a copy whatever the source proposed, because a source may delete its data after a
        // move.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CorvelAssistantDropView::dragMoveEvent(QDragMoveEvent* event)
{
    if (canAcceptDrag(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CorvelAssistantDropView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setHighlighted(false);
    QWidget::dragLeaveEvent(event);
}

void CorvelAssistantDropView::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight has to end here, even when the drop
    // is then ignored.
    setHighlighted(false);
    QList<QUrl> fileURLs;
    QList<QImage> images;
    if (!dropItems(event->mimeData(), fileURLs, images)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // An empty std::function throws when called, so a view without a handler accepts the drop and
    // does nothing.
    if (onDrop) {
        onDrop(fileURLs, images);
    }
}

void CorvelAssistantDropView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_highlighted) {
        return;
    }
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // A pen 2 wide is centred on its line, so an inset of 1 puts the stroke on the outermost 2
    // pixels, exactly the margin set in setHighlighted().
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

#include "moc_CorvelAssistantAttachments.cpp"
