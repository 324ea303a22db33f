// The decoders of a piped run's output: the frame stream and the input-prompt
// markers, fed bytes the running code controls. Whatever the bytes, the
// frame decoder keeps a bounded amount pending, and both decode the same
// however the bytes are split.
#include "CorvelEmbeddedOutputStream.h"
#include "CorvelInputPromptStream.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(data[0]) % (bytes.size() + 1);

    CorvelEmbeddedOutputStream whole;
    const QList<CorvelEmbeddedOutputChunk> expected = whole.consume(bytes);
    CorvelEmbeddedOutputStream split;
    QList<CorvelEmbeddedOutputChunk> chunks = split.consume(bytes.first(cut));
    chunks += split.consume(bytes.sliced(cut));
    const quint64 bound = CorvelEmbeddedOutputStream::maximumPayloadLength + CorvelEmbeddedOutputStream::headerSize;
    if (chunks != expected || quint64(whole.pendingSize()) > bound || quint64(split.pendingSize()) > bound) {
        std::abort();
    }

    CorvelInputPromptStream prompts;
    CorvelInputPromptStream splitPrompts;
    QStringList found = splitPrompts.consume(bytes.first(cut));
    found += splitPrompts.consume(bytes.sliced(cut));
    if (found != prompts.consume(bytes)) {
        std::abort();
    }
    for (const CorvelEmbeddedOutputChunk& chunk : expected) {
        (void)CorvelInputPromptStream::removingMarkers(chunk.text);
    }
    return 0;
}
