// The bookmark archive ("Bookmarks.json") as the bookmark store reads it,
// and each record's bookmark data as the platform facility resolves it. An
// archive that decodes writes out as one that decodes to the same records.
#include "CorvelFuzzInput.h"
#include "CorvelURLBookmarks.h"
#include "QelBookmark.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t mode = input.byte();
    const QByteArray bytes = input.rest();
    CorvelPathBookmarks platform;

    if (mode & 1) {
        // Bookmark data alone, as it is stored Base64-decoded.
        (void)platform.resolveBookmarkData(bytes, CorvelURLBookmarks::resolveWithSecurityScope);
        return 0;
    }
    const auto collection = QelBookmarkCollectionModel::fromFileData(bytes);
    if (!collection) {
        return 0;
    }
    const QByteArray written = QJsonDocument(collection->toJson()).toJson(QJsonDocument::Compact);
    const auto again = QelBookmarkCollectionModel::fromFileData(written);
    CORVEL_FUZZ_CHECK(again.has_value());
    CORVEL_FUZZ_CHECK(again->schemaVersion == collection->schemaVersion);
    CORVEL_FUZZ_CHECK(again->bookmarks.size() == collection->bookmarks.size());
    for (qsizetype i = 0; i < collection->bookmarks.size(); ++i) {
        const QelBookmarkModel& record = collection->bookmarks.at(i);
        const QelBookmarkModel& back = again->bookmarks.at(i);
        if (record.id.isValidUtf16() && record.data.isValidUtf16()) {
            CORVEL_FUZZ_CHECK(back.id == record.id && back.data == record.data);
        }
        if (!record.projectInstanceID || record.projectInstanceID->isValidUtf16()) {
            CORVEL_FUZZ_CHECK(back.projectInstanceID == record.projectInstanceID);
        }
        if (const std::optional<QByteArray> bookmark = record.bookmarkData()) {
            CORVEL_FUZZ_CHECK(!bookmark->isEmpty());
            (void)platform.resolveBookmarkData(*bookmark, CorvelURLBookmarks::resolveWithSecurityScope);
        }
    }
    return 0;
}
