// The language server's answers as the application reads them: the one JSON
// object "lsp-request.js" writes for a feature at the caret (hover,
// definitions, references, completions, a rename's changed files) or for a
// file's diagnostics, then what the editor makes of a feature's answer (an
// empty answer, the rename's summary). Pyright reads the user's project, so
// its answers may hold any text. An answer that reads writes out as JSON
// that reads as the same answer.
#include "CorvelACELanguageFeatures.h"
#include "CorvelBundledLanguageServerClient.h"
#include "CorvelFuzzInput.h"

#include <QJsonDocument>

namespace {

using Result = CorvelHelperRecords::LanguageFeatureResult;
const QStringList kFeatures{QStringLiteral("completion"), QStringLiteral("hover"), QStringLiteral("definition"),
                            QStringLiteral("references"), QStringLiteral("rename")};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t choice = input.byte();
    const QByteArray answer = input.rest();
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject()) {
        return 0;
    }
    const bool surrogates = corvelFuzzHasSurrogateEscape(answer);
    if (choice & 0x80) {
        const auto diagnostics = CorvelBundledLanguageServerClient::DiagnosticsResponse::decodeJson(document.object());
        if (diagnostics) {
            for (const CorvelProjectDiagnostic& diagnostic : diagnostics->diagnostics) {
                CORVEL_FUZZ_CHECK(CorvelProjectDiagnostic::decodeJson(diagnostic.toJson()).has_value() || surrogates);
            }
        }
        return 0;
    }
    const std::optional<Result> result = Result::fromJson(document.object());
    if (!result) {
        return 0;
    }
    if (!surrogates) {
        const std::optional<Result> again = Result::fromJson(result->toJson());
        CORVEL_FUZZ_CHECK(again.has_value() && *again == *result);
    }
    const QString feature = kFeatures.at(choice % kFeatures.size());
    const bool empty = CorvelACELanguageFeatures::isEmptyResult(*result, feature, feature == kFeatures.first());
    if (feature == QLatin1String("rename") && !empty) {
        const QString text = CorvelACELanguageFeatures::renameText(*result, QStringLiteral("renamed"));
        CORVEL_FUZZ_CHECK(text.startsWith(QStringLiteral("Renamed to renamed")));
    }
    (void)CorvelACELanguageFeatures::failureMessage(feature, CorvelError(QStringLiteral("Fuzz"), 1, result->stderrText));
    return 0;
}
