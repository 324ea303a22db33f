// A Local History manifest as the store reads it back: the file's relative
// path and its versions, each named by a content hash that becomes a file
// name inside the history folder. The history folder is the user's, and a
// manifest may be cut short by a crash or edited, so any bytes are possible.
// A manifest that reads names only 64-digit hexadecimal versions (no path
// of another folder), with dates of whole seconds in UTC, and writes out as
// bytes that read as the same manifest.
#include "CorvelFuzzInput.h"
#include "CorvelLocalHistoryStore.h"

#include <QRegularExpression>

using Store = CorvelLocalHistoryStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const QByteArray bytes = input.rest();
    const auto index = Store::decodeIndex(bytes);
    if (!index) {
        return 0;
    }
    static const QRegularExpression hash(QStringLiteral("\\A[0-9a-fA-F]{64}\\z"));
    for (const CorvelLocalHistorySnapshot& snapshot : index->snapshots) {
        CORVEL_FUZZ_CHECK(hash.match(snapshot.contentHash).hasMatch());
        CORVEL_FUZZ_CHECK(snapshot.savedAt.isValid() && snapshot.savedAt.timeSpec() == Qt::UTC);
        CORVEL_FUZZ_CHECK(snapshot.savedAt.time().msec() == 0);
    }
    const QByteArray written = Store::encodeIndex(*index);
    if (corvelFuzzHasSurrogateEscape(bytes)) {
        return 0;
    }
    const auto again = Store::decodeIndex(written);
    CORVEL_FUZZ_CHECK(again.has_value() && *again == *index);
    CORVEL_FUZZ_CHECK(Store::encodeIndex(*again) == written);
    return 0;
}
