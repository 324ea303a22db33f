#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

#include "CorvelWorkspaceValueTypes.h"

// The records the web editor's hosts exchange with the editor page. Every
// record sent travels as compact JSON, turned into standard Base64 and put
// between single quotes as a page call's argument; Base64 holds no quote or
// backslash, so nothing else is escaped.
namespace QelACE {

// The file types the page tells apart; every other extension travels as "txt".
enum class EditorFileType { html, htm, php, css, scss, sass, less, js, txt };
QString editorFileTypeRawValue(EditorFileType type);
// Exact, case-sensitive match of a raw text.
std::optional<EditorFileType> editorFileTypeFromRawValue(const QString& raw);

// Standard Base64 (RFC 4648, padding, no line breaks) of the UTF-8 bytes.
QString toBase64(const QString& text);
QString toBase64(const QByteArray& bytes);
// "main.<function>('<Base64 of each argument>',…)".
QString pageCall(const QString& function, const QList<QByteArray>& jsonArguments);
// The same for one and two arguments (coroutines cannot hold an initializer list on g++ 12).
QString pageCall(const QString& function, const QByteArray& json);
QString pageCall(const QString& function, const QByteArray& first, const QByteArray& second);

// A document's text in the encoding detected for its bytes (UTF-8 when
// none is); none when they do not decode.
std::optional<QString> documentText(const QByteArray& bytes);

// A number the page sent, as an integer: only a finite number within
// ±2^53 (where doubles still hold every integer), cut toward zero. Text,
// NaN, infinities and 1e300 give nothing.
std::optional<qint64> pageInteger(const QVariant& value);

}  // namespace QelACE

// The document handed to the page.
struct QelACEContentModel {
    QString id;        // a fresh upper-case UUID until a sender sets the file's
    QString path;
    QString contents;
    QelACE::EditorFileType file_type = QelACE::EditorFileType::txt;

    QelACEContentModel();
    // As every sender builds it: id = Base64 of the URL's absolute string,
    // path = the URL's path, file type by the exact extension.
    static QelACEContentModel forFile(const QUrl& url, const QString& contents);

    QJsonObject toJson() const;
    QByteArray toJsonData() const;
    static std::optional<QelACEContentModel> fromJson(const QJsonObject& json);
    bool operator==(const QelACEContentModel&) const = default;
};

// The caret status of the page's "editor_status": all five keys required,
// each of its type; anything else gives no status.
std::optional<QelACEEditorStatus> decodeEditorStatus(const QVariant& value);

struct QelACEProjectLanguageIntelligencePayload {
    bool enabled = false;
    QString interpreterPath;
    bool pyrightReady = false;
    QStringList completionWords;

    QJsonObject toJson() const;
    bool operator==(const QelACEProjectLanguageIntelligencePayload&) const = default;
};

struct QelACEProjectDiagnosticsPayload {
    QList<QJsonObject> diagnostics;  // each in the diagnostic record's own form
    QJsonObject toJson() const;
};

struct QelACELanguageCompletion {
    QString label;
    std::optional<QString> detail;
    std::optional<qint64> kind;
    std::optional<QString> insertText;
    QJsonObject toJson() const;
};

struct QelACEProjectLanguageCompletionsPayload {
    QString requestID;
    QList<QelACELanguageCompletion> completions;
    QJsonObject toJson() const;
};

// A content record for previews; every key optional and left out when absent.
struct QelPreviewContentBucket {
    std::optional<QString> file_mime;
    std::optional<QString> content;
    std::optional<QString> file_ext;
    std::optional<QString> file_uti;

    QJsonObject toJson() const;
    // Absent or null keys decode as absent; a key of another type fails.
    static std::optional<QelPreviewContentBucket> fromJson(const QJsonObject& json);
    bool operator==(const QelPreviewContentBucket&) const = default;
};
