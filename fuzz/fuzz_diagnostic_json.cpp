// A diagnostic's JSON form: whatever decodes encodes to the same record.
#include "CorvelFuzzInput.h"
#include "CorvelProjectDiagnostic.h"

#include <QJsonArray>
#include <QJsonDocument>

// Each array element, or a lone object, is decoded, encoded and decoded again, and the two records
// must be equal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const QJsonDocument document = QJsonDocument::fromJson(input.rest());
    // Bytes that don't parse give a null document, whose object() is empty, so decodeJson still
    // gets one {}.
    QJsonArray items = document.isArray() ? document.array() : QJsonArray{document.object()};
    for (const QJsonValue& item : items) {
        const auto decoded = CorvelProjectDiagnostic::decodeJson(item);
        if (!decoded) {
            continue;
        }
        const QJsonObject encoded = decoded->toJson();
        const auto again = CorvelProjectDiagnostic::decodeJson(encoded);
        CORVEL_FUZZ_CHECK(again.has_value() && *again == *decoded);
        // An unset optional must leave its key out entirely; a null written in its place would
        // fail here.
        CORVEL_FUZZ_CHECK(encoded.contains(QStringLiteral("relativePath")) == decoded->relativePath.has_value());
        CORVEL_FUZZ_CHECK(encoded.contains(QStringLiteral("rule")) == decoded->rule.has_value());
        // Results are dropped: these calls only run the text builders on decoded values.
        decoded->locationText();
        decoded->displayMessage();
    }
    return 0;
}
