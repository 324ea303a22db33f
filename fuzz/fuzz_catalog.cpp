// The catalog of known projects (catalog.json) as its store reads it. A
// catalog that decodes is written back by the store's next save: the written
// bytes must decode to the same records.
#include "CorvelFuzzInput.h"
#include "CorvelJSONFile.h"
#include "CorvelProjectCatalogStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto document = CorvelProjectCatalogDocument::fromFileData(bytes);
    if (!document) {
        return 0;
    }
    const QByteArray saved = CorvelJSONFile::prettyText(document->toJson());
    const auto again = CorvelProjectCatalogDocument::fromFileData(saved);
    CORVEL_FUZZ_CHECK(again.has_value());
    if (!corvelFuzzHasSurrogateEscape(bytes)) {
        CORVEL_FUZZ_CHECK(*again == *document);
    }
    for (const CorvelProjectCatalogRecord& record : document->projects) {
        // Dates are whole seconds in UTC, so they print back as they were read.
        CORVEL_FUZZ_CHECK(CorvelJSONFile::fromISO8601(CorvelJSONFile::iso8601(record.lastOpenedAt)) == record.lastOpenedAt);
    }
    return 0;
}
