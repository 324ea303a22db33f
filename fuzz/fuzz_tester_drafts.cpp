// The tester's kept drafts as the tester client reads them back: a ticket
// draft ("draft-v1.json") or a reply draft ("reply-v1.json") with their
// attachment records, whose ids and file names become paths and URL paths,
// and the attachment types by file extension. The files sit in the user's
// folder and may be cut short or edited. An attachment that reads names a
// lower-case UUID file inside its draft's folder; a draft that reads writes
// out as a record that reads as the same draft.
#include "CorvelFuzzInput.h"
#include "TevraTesterStores.h"

#include <QJsonDocument>
#include <QUuid>

namespace {

void checkAttachments(const QList<StoredTevraTesterAttachment>& attachments)
{
    for (const StoredTevraTesterAttachment& attachment : attachments) {
        CORVEL_FUZZ_CHECK(!QUuid::fromString(attachment.attachmentID).isNull());
        CORVEL_FUZZ_CHECK(attachment.relativeFileName.startsWith(attachment.attachmentID));
        CORVEL_FUZZ_CHECK(!attachment.relativeFileName.contains(u'/') && !attachment.relativeFileName.contains(QLatin1String("..")));
        const QJsonObject declaration = attachment.declaration();
        CORVEL_FUZZ_CHECK(!declaration.contains(QStringLiteral("relativeFileName")));
    }
}

template <typename Draft>
void readDraft(const QJsonObject& object)
{
    const std::optional<Draft> draft = Draft::fromJson(object);
    if (!draft) {
        return;
    }
    checkAttachments(draft->attachments);
    const QJsonObject written = draft->toJson();
    const std::optional<Draft> again = Draft::fromJson(written);
    CORVEL_FUZZ_CHECK(again.has_value());
    CORVEL_FUZZ_CHECK(again->toJson() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    const QByteArray bytes = input.rest();
    if (which % 3 == 2) {
        // A picked file's extension and a type the service answers with.
        const QString text = QString::fromUtf8(bytes);
        if (const auto type = TevraTesterStaging::typeForExtension(text)) {
            CORVEL_FUZZ_CHECK(!type->isEmpty());
            CORVEL_FUZZ_CHECK(!TevraTesterStaging::fileExtension(*type).isEmpty());
        }
        const QString extension = TevraTesterStaging::fileExtension(text);
        CORVEL_FUZZ_CHECK(!extension.contains(u'/') && !extension.contains(QLatin1String("..")));
        return 0;
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject() || corvelFuzzHasSurrogateEscape(bytes)) {
        return 0;
    }
    if (which % 3 == 0) {
        readDraft<StoredTevraTesterDraft>(document.object());
    } else {
        readDraft<StoredTevraTesterReplyDraft>(document.object());
    }
    return 0;
}
