#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QMap>
#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <optional>
#include <type_traits>

#include "CorvelHelperResponder.h"
#include "CorvelJsonFields.h"

// A request body read by a table of its keys (CorvelJsonFields.h), declared
// where the route reads it, with the helper's rules: text, an integer (whole,
// at most 9e15), true or false, a list of texts, an object of texts, Base64
// text. The first key in the table's order that is missing or of another
// type fails the request; it then answers 400 with the sentence naming that
// key. Checks of what the values mean (does the folder exist, is the name
// acceptable) are the static functions below, whose sentences reach the user
// through the path's own failure reply.
//
//   struct Resize { std::optional<qint64> columns; QString sessionID; };
//   static const CorvelHelperRequestBody::Fields<Resize> fields{
//       CorvelHelperRequestBody::requiredOrNull("columns", &Resize::columns),
//       CorvelHelperRequestBody::required("sessionID", &Resize::sessionID)};
//   const auto request = CorvelHelperRequestBody::read(fields, object, responder);
class CorvelHelperRequestBody {
public:
    class Rules;
    template <typename T>
    using Fields = CorvelJsonFields::Table<T, Rules>;

    // The body read by `fields`; else the sentence for its first key that is
    // missing or of another type.
    template <typename T>
    static tl::expected<T, QString> decode(const Fields<T>& fields, const QJsonObject& object);
    // The same; on failure the request is answered 400 with the sentence.
    template <typename T>
    static std::optional<T> read(const Fields<T>& fields, const QJsonObject& object,
                                 const CorvelHelperResponder& responder);

    // The fields of a table (CorvelJsonFields.h).
    template <typename Record, typename Member>
    static auto required(const char* key, Member Record::*member)
    {
        return CorvelJsonFields::required(key, member);
    }
    // Absent or null: `fallback`.
    template <typename Record, typename Member>
    static auto defaulted(const char* key, Member Record::*member, std::type_identity_t<Member> fallback = {})
    {
        return CorvelJsonFields::defaulted(key, member, std::move(fallback));
    }
    // An optional text: absent, null or an empty text count as not given.
    template <typename Record>
    static auto optionalText(const char* key, std::optional<QString> Record::*member)
    {
        return CorvelJsonFields::optional(key, member).via(&sameText, &givenText).orMissing();
    }
    // An integer key that must be there, whose null reads as none (as the
    // helper has always read a resize's size and a language feature's place).
    template <typename Record>
    static auto requiredOrNull(const char* key, std::optional<qint64> Record::*member)
    {
        return CorvelJsonFields::required(key, member).withNullAsValue();
    }

    // A body of one text key that must be there.
    struct Text {
        QString text;
    };
    static Fields<Text> textKey(const char* key);

    // An absolute path without NUL characters, cleaned; none when not.
    static std::optional<QString> absolutePath(const QString& path);
    // The sentence for a path that is not an absolute path of an existing folder; none when it is.
    static std::optional<QString> folderProblem(const QString& path, const QString& what);
    // The same for a project folder the helper creates or changes files in
    // (its .venv, installs): also neither the root of the file system nor the
    // home folder itself.
    static std::optional<QString> projectFolderProblem(const QString& path);
    // The sentence for a terminal size outside 1 to kMaxTerminalCells
    // columns and rows; none when both are in range.
    static constexpr qint64 kMaxTerminalCells = 1000;
    static std::optional<QString> terminalSizeProblem(qint64 columns, qint64 rows);
    // One path component that names a file: not empty, "." or "..", and
    // without "/" or NUL.
    static bool isFileName(const QString& text);
    // What pip may be given as one package: a requirement by name that
    // CorvelPackageRequirement accepts, as given; none otherwise.
    static std::optional<QString> packageRequirement(const QString& text);
    // A dotted Python module name.
    static bool isModuleName(const QString& text);

private:
    static QString sameText(const QString& text) { return text; }
    static std::optional<QString> givenText(const QString& text);
};

// The helper's rules for a request's values, as the codec of its table. A
// value's type names what the sentence says it must be.
class CorvelHelperRequestBody::Rules {
public:
    bool read(QLatin1StringView key, const QJsonValue& value, QString& out);
    bool read(QLatin1StringView key, const QJsonValue& value, bool& out);
    bool read(QLatin1StringView key, const QJsonValue& value, qint64& out);
    // Null is none (a key read with `withNullAsValue`).
    bool read(QLatin1StringView key, const QJsonValue& value, std::optional<qint64>& out);
    bool read(QLatin1StringView key, const QJsonValue& value, QStringList& out);
    bool read(QLatin1StringView key, const QJsonValue& value, QMap<QString, QString>& out);
    // Standard Base64, strictly decoded.
    bool read(QLatin1StringView key, const QJsonValue& value, QByteArray& out);

    template <typename T>
    void missing(QLatin1StringView key, std::type_identity<T>)
    {
        fail(key, expected(std::type_identity<T>{}));
    }
    // Only a body that is not an object, which the router never passes.
    void mismatch(QLatin1StringView key) { fail(key, QStringLiteral("an object")); }

    // The tables also write a request (the tests' and the fuzz targets' bodies).
    static QJsonValue write(const QString& value) { return value; }
    static QJsonValue write(bool value) { return value; }
    static QJsonValue write(qint64 value) { return value; }
    static QJsonValue write(const std::optional<qint64>& value) { return value ? QJsonValue(*value) : QJsonValue(); }
    static QJsonValue write(const QStringList& value);
    static QJsonValue write(const QMap<QString, QString>& value);
    static QJsonValue write(const QByteArray& value) { return QString::fromLatin1(value.toBase64()); }

    const QString& error() const { return m_error; }

private:
    static QString expected(std::type_identity<QString>) { return QStringLiteral("text"); }
    // A Base64 key that is not there is missing text.
    static QString expected(std::type_identity<QByteArray>) { return QStringLiteral("text"); }
    static QString expected(std::type_identity<bool>) { return QStringLiteral("true or false"); }
    static QString expected(std::type_identity<qint64>) { return QStringLiteral("an integer"); }
    static QString expected(std::type_identity<std::optional<qint64>>) { return QStringLiteral("an integer"); }
    static QString expected(std::type_identity<QStringList>) { return QStringLiteral("a list of texts"); }
    static QString expected(std::type_identity<QMap<QString, QString>>) { return QStringLiteral("an object of texts"); }

    template <typename T>
    bool check(bool read, QLatin1StringView key)
    {
        if (!read) {
            fail(key, expected(std::type_identity<T>{}));
        }
        return read;
    }
    void fail(QLatin1StringView key, const QString& expected);

    QString m_error;
};

inline CorvelHelperRequestBody::Fields<CorvelHelperRequestBody::Text> CorvelHelperRequestBody::textKey(const char* key)
{
    return Fields<Text>{required(key, &Text::text)};
}

template <typename T>
tl::expected<T, QString> CorvelHelperRequestBody::decode(const Fields<T>& fields, const QJsonObject& object)
{
    T request{};
    Rules rules;
    if (!fields.decode(rules, object, request)) {
        return tl::unexpected(rules.error());
    }
    return request;
}

template <typename T>
std::optional<T> CorvelHelperRequestBody::read(const Fields<T>& fields, const QJsonObject& object,
                                               const CorvelHelperResponder& responder)
{
    auto request = decode(fields, object);
    if (!request) {
        responder.sendBadRequest(request.error());
        return std::nullopt;
    }
    return std::move(*request);
}
