// The helper socket's byte stream as either end reads it: split into frames
// (however the bytes arrive), each frame decoded as a request (the helper's
// side) and as a reply (the application's side), and a request's body read
// as the helper's router and its request paths read it.
#include "CorvelFuzzInput.h"
#include "CorvelHelperRequestBody.h"
#include "CorvelXPCWire.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

struct Split {
    QList<QByteArray> payloads;
    bool failed = false;
};

Split readFrames(const QList<QByteArrayView>& pieces)
{
    Split split;
    CorvelXPCWire::FrameReader reader;
    for (const QByteArrayView piece : pieces) {
        reader.append(piece.toByteArray());
        while (const std::optional<QByteArray> payload = reader.next()) {
            split.payloads.append(*payload);
        }
    }
    split.failed = reader.failed();
    CORVEL_FUZZ_CHECK(!reader.next());
    return split;
}

// A frame written for a decoded one reads back as the same frame. Texts
// with a lone surrogate are left out: UTF-8 cannot carry one.
template <typename Frame, typename Encode, typename Decode>
void checkRoundTrip(const Frame& frame, Encode encode, Decode decode)
{
    const QByteArray written = encode(frame);
    CorvelXPCWire::FrameReader reader;
    reader.append(written);
    const std::optional<QByteArray> payload = reader.next();
    CORVEL_FUZZ_CHECK(payload && !reader.next() && !reader.failed());
    const auto again = decode(*payload);
    CORVEL_FUZZ_CHECK(again.has_value());
    CORVEL_FUZZ_CHECK(*again == frame);
}

template <typename T>
struct One {
    T value{};
};

// `field` read alone from `object`: whether it reads; a failure names `key`.
template <typename T, typename Field>
bool readsAlone(const QJsonObject& object, const QString& key, const Field& field)
{
    const auto read = CorvelHelperRequestBody::decode(CorvelHelperRequestBody::Fields<One<T>>{field}, object);
    if (!read) {
        CORVEL_FUZZ_CHECK(read.error().startsWith(QStringLiteral("The request key \"%1\" ").arg(key)));
    }
    return read.has_value();
}

void readBody(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return;
    }
    const QJsonObject object = document.object();
    using Body = CorvelHelperRequestBody;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        // A table names its keys in Latin-1 without NUL, as the services' keys are.
        const QByteArray name = key.toLatin1();
        if (QString::fromLatin1(name) == key && !name.contains('\0')) {
            // Each kind of key read alone: it reads exactly when its value is of
            // its kind, and a failure names the key.
            const bool none = value.isNull();
            const double number = value.toDouble();
            const bool whole = value.isDouble() && std::trunc(number) == number && std::abs(number) <= 9e15;
            const char* k = name.constData();
            CORVEL_FUZZ_CHECK(readsAlone<QString>(object, key, Body::required(k, &One<QString>::value)) ==
                              value.isString());
            CORVEL_FUZZ_CHECK(readsAlone<bool>(object, key, Body::required(k, &One<bool>::value)) == value.isBool());
            using Text = std::optional<QString>;
            CORVEL_FUZZ_CHECK(readsAlone<Text>(object, key, Body::optionalText(k, &One<Text>::value)) ==
                              (none || value.isString()));
            CORVEL_FUZZ_CHECK(readsAlone<qint64>(object, key, Body::defaulted(k, &One<qint64>::value)) == (none || whole));
            using Integer = std::optional<qint64>;
            CORVEL_FUZZ_CHECK(readsAlone<Integer>(object, key, Body::requiredOrNull(k, &One<Integer>::value)) ==
                              (none || whole));
            const bool list = readsAlone<QStringList>(object, key, Body::defaulted(k, &One<QStringList>::value));
            CORVEL_FUZZ_CHECK(!list || none || value.isArray());
            using Texts = QMap<QString, QString>;
            const bool map = readsAlone<Texts>(object, key, Body::defaulted(k, &One<Texts>::value));
            CORVEL_FUZZ_CHECK(!map || none || value.isObject());
            const bool bytes = readsAlone<QByteArray>(object, key, Body::required(k, &One<QByteArray>::value));
            CORVEL_FUZZ_CHECK(!bytes || value.isString());
        }
        if (it.value().isString()) {
            const QString text = it.value().toString();
            if (const auto path = CorvelHelperRequestBody::absolutePath(text)) {
                CORVEL_FUZZ_CHECK(path->startsWith(u'/') && !path->contains(QChar(0)));
            }
            (void)CorvelHelperRequestBody::folderProblem(text, QStringLiteral("folder"));
            if (const auto requirement = CorvelHelperRequestBody::packageRequirement(text)) {
                CORVEL_FUZZ_CHECK(!requirement->isEmpty() && !requirement->startsWith(u'-'));
            }
            (void)CorvelHelperRequestBody::isModuleName(text);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint16_t cut = input.word();
    const QByteArray stream = input.rest();

    const Split whole = readFrames({QByteArrayView(stream)});
    const qsizetype at = stream.isEmpty() ? 0 : cut % (stream.size() + 1);
    const QByteArrayView view(stream);
    const Split pieces = readFrames({view.first(at), view.sliced(at)});
    CORVEL_FUZZ_CHECK(whole.payloads == pieces.payloads && whole.failed == pieces.failed);

    for (const QByteArray& payload : whole.payloads) {
        CORVEL_FUZZ_CHECK(payload.size() <= qsizetype(CorvelXPCWire::kMaxFrameBytes));
        if (const auto request = CorvelXPCWire::decodeRequest(payload)) {
            if (request->id.isValidUtf16() && request->method.isValidUtf16() && request->path.isValidUtf16()) {
                checkRoundTrip(*request, CorvelXPCWire::encodeRequest, CorvelXPCWire::decodeRequest);
            }
            readBody(request->body);
        }
        if (const auto reply = CorvelXPCWire::decodeReply(payload)) {
            if (reply->id.isValidUtf16()) {
                // Either way of writing its body.
                for (const auto form : {CorvelXPCWire::ReplyBody::base64, CorvelXPCWire::ReplyBody::bytes}) {
                    checkRoundTrip(
                        *reply, [form](const CorvelXPCReplyFrame& frame) { return CorvelXPCWire::encodeReply(frame, form); },
                        [](const QByteArray& payload) { return CorvelXPCWire::decodeReply(payload); });
                }
            }
        }
    }
    return 0;
}
