#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <tl/expected.hpp>

#include <functional>
#include <optional>

#include "CorvelAssistantProviding.h"

class QMimeData;

// Files and pictures the classic assistant panel sends with a message:
// text and source files as UTF-8 text, images re-encoded as JPEG. Files
// that look like credentials are refused by name before anything is read;
// only regular files are opened, and the size limits bound the work.
namespace CorvelAssistantAttachments {

enum class Error { unsupported, tooLarge, sensitive };
QString errorText(Error error);

constexpr int maximumPending = 4;
constexpr qint64 maximumTextFileBytes = 128000;
constexpr qsizetype maximumTextCharacters = 32000;
constexpr qint64 maximumImageBytes = 5000000;
constexpr int jpegQuality = 82;
inline const QString droppedImageName = QStringLiteral("Dropped Image.jpg");
inline const QString tooManyText = QStringLiteral("A message can include up to four attachments.");
inline const QString unreadableImageText = QStringLiteral("Dropped image could not be read.");

// ".env", ".env.*" and the key and certificate extensions, in any case.
bool isCredentialFile(const QString& fileName);
// A local file as an attachment, or the sentence why it is refused.
tl::expected<CorvelAssistantAttachment, QString> makeAttachment(const QUrl& fileURL);
// The picture as a JPEG named after `name` (its base, ".jpg"); nothing when
// it cannot be encoded or the JPEG is over the size limit. Never scaled.
std::optional<CorvelAssistantAttachment> imageAttachment(const QImage& image, const QString& name);
// The text blocks of the text attachments, in order; images are skipped.
QStringList attachmentBlocks(const QList<CorvelAssistantAttachment>& attachments);
bool isImage(const CorvelAssistantAttachment& attachment);

}  // namespace CorvelAssistantAttachments

// The panel's root: takes drops of local files, or else of image data, and
// hands them to `onDrop`; a border in the accent colour shows while a drag
// it accepts is over it.
class CorvelAssistantDropView : public QWidget {
    Q_OBJECT
public:
    explicit CorvelAssistantDropView(QWidget* parent = nullptr);

    std::function<void(const QList<QUrl>& fileURLs, const QList<QImage>& images)> onDrop;

    static bool canAcceptDrag(const QMimeData* data);
    // What a drop of `data` delivers: the local file URLs when there are
    // any, else the image; false when it carries neither.
    static bool dropItems(const QMimeData* data, QList<QUrl>& fileURLs, QList<QImage>& images);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_highlighted = false;
};
