#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// A text encoding found in a block of bytes, by its IANA name
// ("UTF-8", "UTF-16LE", "windows-1252", …).
class CorvelTextEncoding {
public:
    explicit CorvelTextEncoding(QByteArray name) : m_name(std::move(name)) {}

    const QByteArray& name() const { return m_name; }
    // Strict conversion: nothing when the bytes are not valid in this encoding.
    std::optional<QString> decode(const QByteArray& bytes) const;
    // Nothing when the text has characters this encoding cannot hold.
    std::optional<QByteArray> encode(const QString& text) const;

    bool operator==(const CorvelTextEncoding&) const = default;

private:
    QByteArray m_name;
};

// The encoding of `bytes`: a byte-order mark first, then strict UTF-8, then
// the ICU charset detector. Nothing when the bytes do not look like text.
// An encoding it gives always decodes the bytes.
std::optional<CorvelTextEncoding> stringEncoding(const QByteArray& bytes);

// A file's type, as a MIME type.
class CorvelUniformType {
public:
    explicit CorvelUniformType(QString mimeName) : m_name(std::move(mimeName)) {}

    const QString& identifier() const { return m_name; }
    // Whether this type is, or derives from, `mimeName`. Every type but a
    // folder conforms to "application/octet-stream" (data).
    bool conformsTo(const QString& mimeName) const;
    bool isFolder() const;
    bool isImage() const;
    bool isSVG() const;

    bool operator==(const CorvelUniformType&) const = default;

    static inline const QString kFolder = QStringLiteral("inode/directory");
    static inline const QString kData = QStringLiteral("application/octet-stream");
    static inline const QString kSVG = QStringLiteral("image/svg+xml");

private:
    QString m_name;
};

// The type for the name's extension; the folder type when the name has no dot.
std::optional<CorvelUniformType> uniformType(const QUrl& fileUrl);
// Raster images; SVG does not count.
bool isImageFile(const QUrl& fileUrl);
