// A project window's window-state.json as its store reads it. A document
// that decodes is what the store saves again: the saved bytes must decode to
// the same layout values.
#include "CorvelFuzzInput.h"
#include "CorvelWorkspaceWindowStateStore.h"
#include "KoJsonable.h"

using StateDocument = CorvelWorkspaceWindowStateStore::StateDocument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<StateDocument> document = StateDocument::fromFileData(bytes);
    if (!document) {
        return 0;
    }
    for (auto it = document->strings.constBegin(); it != document->strings.constEnd(); ++it) {
        (void)CorvelWorkspaceWindowStateStore::keyFromRawValue(it.key());
    }
    // Read numbers are finite, so the store's writer takes every document read.
    const auto saved = KoJson::text(document->toJson(), true);
    CORVEL_FUZZ_CHECK(saved.has_value());
    const std::optional<StateDocument> again = StateDocument::fromFileData(*saved + '\n');
    CORVEL_FUZZ_CHECK(again.has_value());
    if (!corvelFuzzHasSurrogateEscape(bytes)) {
        CORVEL_FUZZ_CHECK(*again == *document);
    }
    return 0;
}
