// The web editor page's messages to the application, as the editor's
// coordinator reads them: the caret status of "editor_status", the line of
// "breakpoint_toggled" (a page number as an integer), a document record and
// a preview's content record. The page runs the editor's scripts over the
// user's files, so a message may hold any JSON. A status that reads has a
// caret in the file; a page number is an integer a double holds exactly; a
// record that reads writes out as JSON that reads as the same record.
#include "CorvelFuzzInput.h"
#include "QelACERecords.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const QByteArray message = input.rest();
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject()) {
        return 0;
    }
    const QJsonObject object = document.object();
    if (const auto status = decodeEditorStatus(object.value(QStringLiteral("editor_status")).toVariant())) {
        CORVEL_FUZZ_CHECK(status->line >= 0 && status->column >= 0);
    }
    for (const QJsonValue& value : {object.value(QStringLiteral("line")),
                                    object.value(QStringLiteral("breakpoint_toggled")).toObject().value(QStringLiteral("line"))}) {
        if (const auto line = QelACE::pageInteger(value.toVariant())) {
            CORVEL_FUZZ_CHECK(std::llabs(*line) <= (qint64(1) << 53));
        }
    }
    if (corvelFuzzHasSurrogateEscape(message)) {
        return 0;
    }
    if (const auto content = QelACEContentModel::fromJson(object)) {
        CORVEL_FUZZ_CHECK(QelACEContentModel::fromJson(content->toJson()) == content);
    }
    if (const auto bucket = QelPreviewContentBucket::fromJson(object)) {
        CORVEL_FUZZ_CHECK(QelPreviewContentBucket::fromJson(bucket->toJson()) == bucket);
    }
    return 0;
}
