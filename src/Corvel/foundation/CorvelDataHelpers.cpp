/*
 * Works out which text encoding a block of bytes uses, converts text strictly in both directions,
 * and sorts files into types by name. Detection and conversion lean on each other: a byte-order
 * mark or an ICU guess is accepted only after a trial decode of the whole block, and that decode
 * uses a converter that refuses bad input. File types come from Qt's MIME database, looked up by
 * extension and then compared by name or by ancestry. No state is kept between calls; each
 * conversion opens its own ICU converter.
 */
#include "CorvelDataHelpers.h"

#include <QMimeDatabase>
#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <memory>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first byte or character it cannot convert.
Converter strictConverter(const QByteArray& name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.constData(), &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    // ICU's default callbacks put a substitute in place of bad input and report success. Without
    // these two calls decode and encode would hide damage, and the trial decodes during detection
    // would prove little.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

bool isStrictUtf8(const QByteArray& bytes)
{
    // Stateless treats the bytes as complete, so a sequence cut off at the end is an error and not
    // held back for a later call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder is lazy: only converting its result to a QString decodes.
    const QString decoded = utf8.decode(bytes);
    return !utf8.hasError();
}

std::optional<QByteArray> encodingFromBOM(const QByteArray& bytes)
{
    // UTF-32 first: its little-endian mark begins with UTF-16's.
    if (bytes.startsWith(QByteArrayLiteral("\xFF\xFE\x00\x00"))) {
        return QByteArrayLiteral("UTF-32LE");
    }
    // This mark begins with NUL, so it needs QByteArrayLiteral, which keeps all four bytes. As a
    // plain C string it would end at once and, being empty, match any input.
    if (bytes.startsWith(QByteArrayLiteral("\x00\x00\xFE\xFF"))) {
        return QByteArrayLiteral("UTF-32BE");
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return QByteArrayLiteral("UTF-8");
    }
    if (bytes.startsWith("\xFF\xFE")) {
        return QByteArrayLiteral("UTF-16LE");
    }
    if (bytes.startsWith("\xFE\xFF")) {
        return QByteArrayLiteral("UTF-16BE");
    }
    return std::nullopt;
}

std::optional<QByteArray> detectWithICU(const QByteArray& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector*)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // The detector refers to these bytes without copying them, and it owns the matches it returns,
    // so both must outlive the loop below.
    ucsdet_setText(detector.get(), bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    const bool hasNul = bytes.contains('\0');
    // ICU lists its matches with the most confident first, so the first one that passes both tests
    // wins.
    for (int32_t i = 0; i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        if (U_FAILURE(status) || !name) {
            return std::nullopt;
        }
        const QByteArray charset(name);
        // NUL bytes only occur in text of the wide encodings; otherwise the bytes are binary.
        if (hasNul && !charset.startsWith("UTF-16") && !charset.startsWith("UTF-32")) {
            continue;
        }
        // The guess must also convert the bytes cleanly.
        if (CorvelTextEncoding(charset).decode(bytes)) {
            return charset;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> CorvelTextEncoding::decode(const QByteArray& bytes) const
{
    Converter converter = strictConverter(m_name);
    if (!converter) {
        return std::nullopt;
    }
    // One UTF-16 unit per byte is nearly always enough; retry at the size ICU asks for.
    // A byte-order mark stays in the text as U+FEFF.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter.get());
        const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
                                             static_cast<int32_t>(text.size()), bytes.constData(),
                                             static_cast<int32_t>(bytes.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU returns the full length needed, so the second attempt fits. ICU
            // calls do nothing when handed a failed status, hence the fresh one for each attempt.
            text.resize(length + 1);
            continue;
        }
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        text.truncate(length);
        return text;
    }
    return std::nullopt;
}

std::optional<QByteArray> CorvelTextEncoding::encode(const QString& text) const
{
    Converter converter = strictConverter(m_name);
    if (!converter) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto source = reinterpret_cast<const UChar*>(text.constData());
    // A dry run with no buffer: ICU reports overflow and the byte count, which is the expected
    // outcome here. For "é" in UTF-8 that is 2. Any other failure, such as a character the
    // encoding lacks, ends the call.
    const int32_t needed = ucnv_fromUChars(converter.get(), nullptr, 0, source, static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    status = U_ZERO_ERROR;
    QByteArray out(needed, Qt::Uninitialized);
    ucnv_resetFromUnicode(converter.get());
    // The buffer has exactly the needed size, so there is no room for a terminator and ICU says so
    // with a warning, which is accepted.
    ucnv_fromUChars(converter.get(), out.data(), needed, source, static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        return std::nullopt;
    }
    return out;
}

std::optional<CorvelTextEncoding> stringEncoding(const QByteArray& bytes)
{
    // A byte-order mark decides only when the bytes after it read cleanly in
    // its encoding; a stray mark in front of other text is left to the checks below.
    if (auto bom = encodingFromBOM(bytes)) {
        CorvelTextEncoding marked(*bom);
        // For example, FF FE 41 carries a UTF-16LE mark but leaves half a unit, so the decode
        // fails and the mark is ignored.
        if (marked.decode(bytes)) {
            return marked;
        }
    }
    // NUL is valid UTF-8, so binary data made of low bytes would pass the strict test alone. Empty
    // input passes both tests and counts as UTF-8.
    if (isStrictUtf8(bytes) && !bytes.contains('\0')) {
        return CorvelTextEncoding(QByteArrayLiteral("UTF-8"));
    }
    if (auto detected = detectWithICU(bytes)) {
        return CorvelTextEncoding(*detected);
    }
    return std::nullopt;
}

bool CorvelUniformType::conformsTo(const QString& mimeName) const
{
    if (mimeName == m_name) {
        return true;
    }
    // Answered without the database, so it also holds for names the database does not know.
    if (mimeName == kData) {
        return m_name != kFolder;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForName(m_name);
    return type.isValid() && type.inherits(mimeName);
}

bool CorvelUniformType::isFolder() const
{
    return m_name == kFolder;
}

bool CorvelUniformType::isSVG() const
{
    // Compressed SVG is SVG too, though its MIME type does not say so.
    return conformsTo(kSVG) || m_name == QLatin1String("image/svg+xml-compressed");
}

bool CorvelUniformType::isImage() const
{
    // The prefix settles the common case without a lookup; the ancestors catch image formats whose
    // own name lies outside "image/".
    if (m_name.startsWith(QLatin1String("image/"))) {
        return true;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForName(m_name);
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& a) { return a.startsWith(QLatin1String("image/")); });
}

std::optional<CorvelUniformType> uniformType(const QUrl& fileUrl)
{
    // Only the name is examined, never the disk. A URL ending in a slash has an empty file name,
    // so it too gets the folder type.
    const QString name = fileUrl.fileName();
    if (!name.contains(u'.')) {
        return CorvelUniformType(CorvelUniformType::kFolder);
    }
    // An extension the database does not know gives the generic application/octet-stream type,
    // which is valid, so the caller receives plain data and not an empty result.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid()) {
        return std::nullopt;
    }
    return CorvelUniformType(type.name());
}

bool isImageFile(const QUrl& fileUrl)
{
    const auto type = uniformType(fileUrl);
    // SVG has to be ruled out first, since isImage accepts it through its "image/" prefix,
    // compressed or not.
    if (!type || type->isSVG()) {
        return false;
    }
    return type->isImage();
}
