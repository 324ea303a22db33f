// Feeds arbitrary bytes to the text-encoding detector, as when a file of
// unknown origin is opened, and reads them back in the encoding it names.
#include "CorvelDataHelpers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<CorvelTextEncoding> encoding = stringEncoding(bytes);
    if (!encoding) {
        return 0;
    }
    // An encoding the detector names must read the very bytes it was named for.
    const std::optional<QString> text = encoding->decode(bytes);
    if (!text) {
        std::abort();
    }
    const std::optional<QByteArray> back = encoding->encode(*text);
    // The Unicode encodings map both ways one to one; legacy ones may have
    // one-way mappings, so only the Unicode ones must give the bytes back.
    if (encoding->name().startsWith("UTF-") && back != bytes) {
        std::abort();
    }
    return 0;
}
