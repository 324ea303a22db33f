#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <QVarLengthArray>

#include <optional>
#include <vector>

// The wire's frames and its large reply bodies, written and read without the
// detours of QJsonDocument and QByteArray::toBase64: no UTF-16 copy of a
// Base64 text, no parse tree, no second escaping pass over megabytes of
// output. Each writer gives byte for byte what the Qt classes write for the
// same object; each reader either gives what they read or declines, and the
// caller then reads with the Qt classes, so both paths agree on every input.
namespace CorvelXPCWire {

// Standard Base64 with padding, as QByteArray::toBase64 writes it.
void appendBase64(QByteArray& out, QByteArrayView bytes);

// A JSON string, quotes included, as QJsonDocument writes it.
void appendJsonString(QByteArray& out, const QString& text);
// The same from text already in UTF-8: quote, backslash and control
// characters escaped as QJsonDocument escapes them, the rest as it is.
void appendJsonUtf8(QByteArray& out, QByteArrayView utf8);
// The same without the quotes: the escaped pieces of a text joined are the
// escaped text.
void appendJsonUtf8Content(QByteArray& out, QByteArrayView utf8);

// Standard Base64 in its canonical form (a length that is a multiple of
// four, "=" only as the last one or two characters) decoded; nothing for any
// other text. What QByteArray::fromBase64Encoding with
// AbortOnBase64DecodingErrors gives for such text.
std::optional<QByteArray> decodeCanonicalBase64(QByteArrayView text);

// A JSON object written as QJsonDocument::toJson(Compact) writes the
// QJsonObject of the same members (keys in order, each key once). A Base64
// member is written from its bytes, as the object would hold their Base64.
class JsonObjectWriter {
public:
    void add(const QString& key, const QJsonValue& value);
    void addInteger(const QString& key, qint64 value);
    void addBase64(const QString& key, const QByteArray& bytes);

    // The object's text, after `prefixBytes` zero bytes (room for a frame's
    // length).
    QByteArray write(qsizetype prefixBytes = 0) const;

private:
    enum class Kind { value, integer, base64 };
    struct Member {
        QString key;
        Kind kind = Kind::value;
        QJsonValue value;
        QByteArray bytes;  // an integer's digits, a Base64 member's bytes
    };
    std::vector<Member> m_members;
};

// One member of an object read by `scanFlatObject`.
struct JsonMember {
    QByteArrayView key;
    // A string of printable ASCII without escapes, not yet copied (its text
    // between the quotes); any other string read without the Qt classes is
    // in `text` as UTF-8; every other value is in `value`.
    QByteArrayView plainString;
    bool isPlainString = false;
    std::optional<QByteArray> text;
    QJsonValue value;

    QJsonValue toValue() const;
    // A string value's UTF-8 bytes; nothing for any other value.
    std::optional<QByteArray> stringUtf8() const;
};
// Room for a Docker row's fourteen keys without a heap allocation.
using JsonMembers = QVarLengthArray<JsonMember, 16>;

// The members of a JSON object whose keys are printable ASCII without
// escapes, each once, and whose values are strings, integers of at most 15
// digits, true, false or null; nothing for any other text, valid JSON or
// not. Exactly what QJsonDocument reads from such an object.
std::optional<JsonMembers> scanFlatObject(QByteArrayView json);
// The content of a JSON string (what lies between its quotes, escapes as
// they are) read as `scanFlatObject` reads a string: its UTF-8; nothing for
// a quote in it or anything that reader leaves to the Qt classes. Content
// cut just after an escaped line feed reads as its pieces joined.
std::optional<QByteArray> readStringContent(QByteArrayView content);
const JsonMember* findMember(const JsonMembers& members, QByteArrayView key);
// The same, looked for from `next` on and then from the start, `next` then
// just after the member found: keys read in the order an object lists them
// are each found at once.
const JsonMember* findMemberFrom(const JsonMembers& members, QByteArrayView key, qsizetype& next);

}  // namespace CorvelXPCWire
