#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <optional>
#include <utility>

#include "CorvelError.h"
#include "CorvelJSONReader.h"
#include "KoJsonable.h"

// The small values a workspace model and the views around it exchange.

// What the workspace recorded about a file when it was opened: editable
// text, text too large to load whole (edited page by page), an image, or
// anything else (shown read-only). An unrecorded file counts as text.
enum class CorvelDocumentKind { text, largeText, image, binary };

// What the navigation palette lists.
enum class CorvelNavigationPaletteMode { file, symbol, recent };
QString corvelNavigationPaletteModeRawValue(CorvelNavigationPaletteMode mode);
std::optional<CorvelNavigationPaletteMode> corvelNavigationPaletteModeFromRawValue(const QString& raw);

// Integer JSON members: a number with an integral value that fits.
std::optional<qint64> corvelJsonInteger(const QJsonValue& value);

// A stored value read by its field table; any failure is the plain decoding error.
template <typename T>
tl::expected<T, CorvelError> corvelDecodeValue(const QJsonValue& json)
{
    return T::fields().decode(json).map_error([](const CorvelError&) { return KoJson::decodingError(); });
}

// The native editor's selections (location, length in UTF-16 units) and
// scroll origin of one file.
struct CorvelNativeDocumentViewState {
    QList<std::pair<qint64, qint64>> selections;
    QPointF visibleOrigin;
    bool operator==(const CorvelNativeDocumentViewState&) const = default;
};

// A node of the project tree. The path is the node's standardized file
// path (its identity); files, folders not listed and folders already shown
// elsewhere in the tree have no children list.
struct CorvelFileNode {
    QString path;
    bool isDirectory = false;
    std::optional<QList<CorvelFileNode>> children;

    QUrl url() const { return QUrl::fromLocalFile(path); }
    const QString& id() const { return path; }
    QString name() const;
    bool operator==(const CorvelFileNode&) const = default;
};

// A plain bookmark or a breakpoint in a project file.
struct CorvelBookmark {
    enum class Kind { bookmark, breakpoint };

    QString relativePath;  // inside the project, "/"-separated
    qint64 line = 1;       // 1-based
    qint64 column = 1;     // 1-based
    Kind kind = Kind::bookmark;
    std::optional<QString> condition;  // breakpoints only

    static QString kindRawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString& raw);

    // kind:relativePath:line:column; the condition takes no part.
    QString id() const;
    // Compact JSON with the keys in the order relativePath, line, column,
    // kind, condition (the last only when present).
    QByteArray toJsonBytes() const;
    // "relativePath", "line" and "column" are required; a missing "kind" is
    // a bookmark, an unknown one fails; unknown keys are ignored.
    static const CorvelJSONReader::Fields<CorvelBookmark>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<CorvelBookmark, CorvelError> fromJson(const QJsonValue& json)
    {
        return corvelDecodeValue<CorvelBookmark>(json);
    }
    // The JSON array of a whole list, each entry as toJsonBytes() writes it.
    static QByteArray arrayJsonBytes(const QList<CorvelBookmark>& bookmarks);
    static tl::expected<QList<CorvelBookmark>, CorvelError> arrayFromJson(const QByteArray& bytes);
    // The bookmark order: path (code points after canonical normalization),
    // line, column, then bookmark before breakpoint.
    static bool lessThan(const CorvelBookmark& a, const CorvelBookmark& b);

    bool operator==(const CorvelBookmark&) const = default;
};

// One entry of the navigation back and forward stacks.
struct CorvelNavigationLocation {
    QString relativePath;
    qint64 line = 1;
    qint64 column = 1;

    static const CorvelJSONReader::Fields<CorvelNavigationLocation>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<CorvelNavigationLocation, CorvelError> fromJson(const QJsonValue& json)
    {
        return corvelDecodeValue<CorvelNavigationLocation>(json);
    }
    bool operator==(const CorvelNavigationLocation&) const = default;
};

// The page of a large file the native editor shows.
struct CorvelLargeFilePageInfo {
    qint64 startLine = 1;
    qint64 endLine = 1;
    qint64 totalLines = 1;
    qint64 startByte = 0;
    qint64 endByte = 0;
    qint64 totalBytes = 0;
    bool operator==(const CorvelLargeFilePageInfo&) const = default;
};

// A variable of the Python console.
struct CorvelConsoleVariable {
    QString name;
    QString type;
    QString value;
    std::optional<QString> scope;
    std::optional<QString> category;

    // scope:name, "global" standing for no scope.
    QString id() const;
    QString scopeOrGlobal() const { return scope.value_or(QStringLiteral("global")); }
    bool isLocal() const { return scope == QStringLiteral("local"); }
    // Classes and modules (by category or by type name) are listed but
    // their values are not editable.
    bool isTypeOrModule() const;
    // A routine by its category or one of the function type names.
    bool isFunction() const;
    // Only these are offered for editing and accepted by the set call.
    bool isEditableGlobal() const { return !isLocal() && !isFunction() && !isTypeOrModule(); }
    // The JSON array of a variables block; none unless every element is a
    // record with the three required texts.
    static std::optional<QList<CorvelConsoleVariable>> decodeBlock(const QString& json);
    static const CorvelJSONReader::Fields<CorvelConsoleVariable>& fields();
    static tl::expected<CorvelConsoleVariable, CorvelError> fromJson(const QJsonValue& json)
    {
        return corvelDecodeValue<CorvelConsoleVariable>(json);
    }
    bool operator==(const CorvelConsoleVariable&) const = default;
};

// The caret and indentation the active editor reports.
struct QelACEEditorStatus {
    qint64 line = 1;
    qint64 column = 1;
    QString lineEnding = QStringLiteral("LF");
    bool usesSpaces = true;
    qint64 tabSize = 4;
    bool operator==(const QelACEEditorStatus&) const = default;
};

// One file for project-wide replace, optionally narrowed to the one match
// that starts at `line` and `column` (1-based; UTF-16 code units).
struct CorvelProjectReplaceTarget {
    QUrl url;
    std::optional<qint64> line;
    std::optional<qint64> column;
    bool operator==(const CorvelProjectReplaceTarget&) const = default;
};

// The errors of project-wide replace; the payload is a file name.
class CorvelFindReplaceError {
public:
    enum class Kind { unreadableFile, changedOnDisk, unsavedChanges, invalidQuery, invalidTarget };

    static inline const QString domain = QStringLiteral("CorvelFindReplaceError");

    CorvelFindReplaceError(Kind kind, QString fileName = {}) : m_kind(kind), m_fileName(std::move(fileName)) {}
    Kind kind() const { return m_kind; }
    const QString& fileName() const { return m_fileName; }
    QString message() const;
    CorvelError toCorvelError() const;
    bool operator==(const CorvelFindReplaceError&) const = default;

private:
    Kind m_kind;
    QString m_fileName;
};

inline CorvelError toCorvelError(const CorvelFindReplaceError& error)
{
    return error.toCorvelError();
}
