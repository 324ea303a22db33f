// A project's workspace.json as the project store reads it. A document that
// decodes is saved again by the store: the saved bytes must decode to the
// same document, or a setting would be lost or changed on the next start.
#include "CorvelFuzzInput.h"
#include "CorvelProjectWorkspaceDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto document = CorvelProjectWorkspaceDocument::fromFileData(bytes);
    if (!document) {
        return 0;
    }
    const QByteArray saved = document->fileData();
    const auto again = CorvelProjectWorkspaceDocument::fromFileData(saved);
    CORVEL_FUZZ_CHECK(again.has_value());
    if (!corvelFuzzHasSurrogateEscape(bytes)) {
        CORVEL_FUZZ_CHECK(*again == *document);
    }
    // Saving is stable: the second save writes the first one's bytes.
    CORVEL_FUZZ_CHECK(again->fileData() == saved);
    return 0;
}
