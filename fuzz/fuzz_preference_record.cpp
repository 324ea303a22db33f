// The preference record ("settings1" in the user defaults, also handed to
// the web editor page) as the preferences read it back: strictly, a key of
// the wrong type failing the whole document. The defaults file is the
// user's to edit, so any JSON is possible. A record that reads writes out as
// a document that reads as the same record, with the same bytes again.
#include "CorvelFuzzInput.h"
#include "ZVKPreferenceWrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const QByteArray document = input.rest();
    const auto record = ZVKPrefDataModel::fromJsonData(document);
    if (!record) {
        CORVEL_FUZZ_CHECK(!record.error().isEmpty());
        return 0;
    }
    CORVEL_FUZZ_CHECK(record->fontSize == record->fontSize);
    const QByteArray written = record->toJsonData();
    const auto again = ZVKPrefDataModel::fromJsonData(written);
    CORVEL_FUZZ_CHECK(again.has_value());
    CORVEL_FUZZ_CHECK(again->sameAs(*record));
    CORVEL_FUZZ_CHECK(again->toJsonData() == written);
    CORVEL_FUZZ_CHECK(record->toJson().size() == 15);
    return 0;
}
