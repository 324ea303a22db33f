/*
 * Converts text to and from hashes and Base64 through its UTF-8 bytes, looks up translations
 * through Qt, and answers small questions about file URLs and colours. The functions do not call
 * each other and keep no state here.
 */
#include "KoStringUtil.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

QString md5_hash(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString trim(const QString& text)
{
    return text.trimmed();
}

QString to_base64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

std::optional<QString> from_base64(const QString& text)
{
    // Tested on the UTF-16 units, because toLatin1 below cannot represent characters beyond
    // Latin-1. An '=' passes wherever it stands; its position is left to the decoder.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool inAlphabet = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
                                || u == '/' || u == '=';
        if (!inAlphabet) {
            return std::nullopt;
        }
    }
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    // Padding must make the length a multiple of four, as the strict decoder wants.
    if (text.size() % 4 != 0) {
        // "QQ==" has four characters and yields "A"; "QQ" carries the same bits but stops here.
        // Empty text passes and yields an empty string, not nullopt.
        return std::nullopt;
    }
    // Stateless makes a multi-byte sequence cut off at the end an error instead of a remainder
    // kept for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8(*decoded);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return result;
}

QString ko_localized(const QString& key, const QString& tableName, const QString& value, const QString& comment)
{
    const QByteArray context = (tableName.isEmpty() ? QStringLiteral("Localizable") : tableName).toUtf8();
    const QByteArray source = key.toUtf8();
    const QByteArray disambiguation = comment.toUtf8();
    const QString translated = QCoreApplication::translate(context.constData(), source.constData(),
                                                           comment.isEmpty() ? nullptr : disambiguation.constData());
    // Qt returns the source text when it finds no translation, so equality with the key marks a
    // miss.
    if (translated == key && !value.isEmpty()) {
        return value;
    }
    return translated;
}

bool is_directory(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile()) {
        return false;
    }
    const QFileInfo info(fileUrl.toLocalFile());
    // QFileInfo follows links in exists() and isDir(), so a link to a folder would pass without
    // the isSymLink() test.
    return info.exists() && !info.isSymLink() && info.isDir();
}

QColor ko_random_color()
{
    QRandomGenerator* random = QRandomGenerator::global();
    return QColor::fromRgbF(static_cast<float>(random->generateDouble()), static_cast<float>(random->generateDouble()),
                            static_cast<float>(random->generateDouble()), 1.0f);
}
