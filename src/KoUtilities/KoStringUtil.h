#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

// Text, collection, URL and colour helpers of the utility library.

// MD5 of the UTF-8 bytes, 32 lower-case hexadecimal digits.
QString md5_hash(const QString& text);
// Without leading and trailing white space and line breaks.
QString trim(const QString& text);
// Standard Base64 (with padding, no line breaks) of the UTF-8 bytes.
QString to_base64(const QString& text);
// Strict Base64 (any character outside the alphabet fails) read as UTF-8.
std::optional<QString> from_base64(const QString& text);
// The translation of `key` in `tableName` (default "Localizable"); when there
// is none, `value` when it is not empty, else the key itself.
QString ko_localized(const QString& key, const QString& tableName = {}, const QString& value = {},
                     const QString& comment = {});

// The element at `index` when the collection has it; never out of bounds.
template <typename Collection>
auto xsafe(const Collection& collection, qsizetype index) -> std::optional<typename Collection::value_type>
{
    if (index < 0 || index >= static_cast<qsizetype>(collection.size())) {
        return std::nullopt;
    }
    return collection.at(index);
}

// True only when the item at the file URL is a folder (links are not followed).
bool is_directory(const QUrl& fileUrl);

// A random opaque sRGB colour.
QColor ko_random_color();
