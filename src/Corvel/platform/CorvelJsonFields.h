#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// A record's JSON form, declared once: a table of fields, each naming its
// key, its member and whether the key is required, optional or defaulted.
// The one table decodes and encodes the record. The record names its table
// in its header (through its family's alias of `Table`) and fills it in its
// source file:
//
//   const Table<Status, Codec>& Status::fields()
//   {
//       static const Table<Status, Codec> table{
//           required("ok", &Status::ok),
//           optional("version", &Status::version),
//           defaulted("enabled", &Status::enabled, true),
//           required("kind", &Status::kind).via(kindName, kindFromName)};
//       return table;
//   }
//
// A missing or null key: a required field fails, an optional one is absent,
// a defaulted one takes its default. A present key must read with the
// codec's rules for the member's type, else decoding fails. A field marked
// `withNullAsValue()` gives a null to the codec as a value instead. Encoding writes
// every field except an absent optional one (never null).
//
// A codec supplies the rules of one family of records:
//   bool read(QLatin1StringView key, const QJsonValue& value, T& out);
//   void missing(QLatin1StringView key);   // a required key is missing or null
//   (or missing(key, std::type_identity<Member>) to word it by what the field reads)
//   void mismatch(QLatin1StringView key);  // another type; an empty key: not an object
//   QJsonValue write(const T& value) const;
// Decoding stops at the first failure, the codec having been told of it. A
// codec may also salvage (`bool salvaging() const`, `void dropped(key)`):
// then a value of an optional or defaulted field that does not read is left
// out or defaulted, a required list or map is empty, and only another
// required field that does not read fails.
namespace CorvelJsonFields {

enum class Presence { required, optional, defaulted };

// The member's own type is what its key carries.
struct AsIs {};

// A member whose key carries another type (an enum as its name, a date as
// text): `to` gives what is written; `from` gives the member's value, or
// nothing, which fails the key as a value of another type, or, for a field
// marked `orMissing()`, reads as if the key were missing.
template <typename To, typename From>
struct Conversion {
    To to;
    From from;
    bool unreadIsMissing = false;
};

template <Presence P, typename Record, typename Member, typename Convert = AsIs>
struct Field {
    static constexpr Presence presence = P;
    QLatin1StringView key;
    Member Record::*member;
    Member fallback{};  // a defaulted field's value when its key is missing or null
    Convert convert{};
    bool nullIsValue = false;

    template <typename To, typename From>
    Field<P, Record, Member, Conversion<To, From>> via(To to, From from) const
    {
        return {key, member, fallback, {to, from}, nullIsValue};
    }

    // A null is read by the codec like any value, not as a missing key.
    Field withNullAsValue() const
    {
        Field field = *this;
        field.nullIsValue = true;
        return field;
    }

    // A value the conversion does not take reads as a missing key.
    Field orMissing() const
        requires(!std::is_same_v<Convert, AsIs>)
    {
        Field field = *this;
        field.convert.unreadIsMissing = true;
        return field;
    }
};

// The values every codec reads alike: a string, true or false, any number.
inline bool read(const QJsonValue& value, QString& out)
{
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

inline bool read(const QJsonValue& value, bool& out)
{
    if (!value.isBool()) {
        return false;
    }
    out = value.toBool();
    return true;
}

inline bool read(const QJsonValue& value, double& out)
{
    if (!value.isDouble()) {
        return false;
    }
    out = value.toDouble();
    return true;
}

// An array read element by element (`readElement(value, item)`), or an
// object of elements by name; the first element that fails fails the whole,
// unless `dropped` is given: then it is left out and counted there.
template <typename T, typename ReadElement>
bool readList(const QJsonValue& value, QList<T>& out, ReadElement&& readElement, int* dropped = nullptr)
{
    if (!value.isArray()) {
        return false;
    }
    QList<T> items;
    const QJsonArray array = value.toArray();
    items.reserve(array.size());
    for (const QJsonValue& element : array) {
        T item{};
        if (readElement(element, item)) {
            items.append(std::move(item));
        } else if (dropped) {
            ++*dropped;
        } else {
            return false;
        }
    }
    out = std::move(items);
    return true;
}

template <typename T, typename ReadElement>
bool readMap(const QJsonValue& value, QMap<QString, T>& out, ReadElement&& readElement, int* dropped = nullptr)
{
    if (!value.isObject()) {
        return false;
    }
    QMap<QString, T> items;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        T item{};
        if (readElement(it.value(), item)) {
            items.insert(it.key(), std::move(item));
        } else if (dropped) {
            ++*dropped;
        } else {
            return false;
        }
    }
    out = std::move(items);
    return true;
}

template <typename T, typename WriteElement>
QJsonArray writeList(const QList<T>& values, WriteElement&& writeElement)
{
    QJsonArray array;
    for (const T& value : values) {
        array.append(writeElement(value));
    }
    return array;
}

template <typename T, typename WriteElement>
QJsonObject writeMap(const QMap<QString, T>& values, WriteElement&& writeElement)
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it) {
        object.insert(it.key(), writeElement(it.value()));
    }
    return object;
}

template <typename T>
inline constexpr bool isField = false;
template <Presence P, typename Record, typename Member, typename Convert>
inline constexpr bool isField<Field<P, Record, Member, Convert>> = true;

template <typename T>
inline constexpr bool isFieldOrTuple = isField<T>;
template <typename... Fields>
inline constexpr bool isFieldOrTuple<std::tuple<Fields...>> = (isField<Fields> && ...);

template <typename Record, typename Member>
Field<Presence::required, Record, Member> required(const char* key, Member Record::*member)
{
    return {QLatin1StringView(key), member};
}

template <typename Record, typename Value>
Field<Presence::optional, Record, std::optional<Value>> optional(const char* key, std::optional<Value> Record::*member)
{
    return {QLatin1StringView(key), member};
}

template <typename Record, typename Member>
Field<Presence::defaulted, Record, Member> defaulted(const char* key, Member Record::*member,
                                                     std::type_identity_t<Member> fallback = {})
{
    return {QLatin1StringView(key), member, std::move(fallback)};
}

namespace detail {

template <typename T>
inline constexpr bool isContainer = false;
template <typename T>
inline constexpr bool isContainer<QList<T>> = true;
template <typename T>
inline constexpr bool isContainer<QMap<QString, T>> = true;

template <typename T>
struct ValueOf {
    using type = T;
};
template <typename T>
struct ValueOf<std::optional<T>> {
    using type = T;
};

template <typename Codec, typename Convert, typename Value>
QJsonValue writeValue(const Codec& codec, const Convert& convert, const Value& value)
{
    if constexpr (std::is_same_v<Convert, AsIs>) {
        return codec.write(value);
    } else {
        return codec.write(convert.to(value));
    }
}

template <typename Codec, Presence P, typename Record, typename Member, typename Convert>
bool decodeField(Codec& codec, const QJsonObject& object, Record& record,
                 const Field<P, Record, Member, Convert>& field)
{
    Member& member = record.*field.member;
    const auto absent = [&] {
        if constexpr (P == Presence::required) {
            if constexpr (requires { codec.missing(field.key, std::type_identity<Member>{}); }) {
                codec.missing(field.key, std::type_identity<Member>{});
            } else {
                codec.missing(field.key);
            }
            return false;
        } else if constexpr (P == Presence::optional) {
            member.reset();
            return true;
        } else {
            member = field.fallback;
            return true;
        }
    };
    // A codec that salvages reads a present value that does not read as if
    // the key were missing; a required list or map is empty instead, and only
    // another required field still fails.
    const auto unread = [&] {
        if constexpr (requires { codec.salvaging(); }) {
            if (codec.salvaging()) {
                if constexpr (P != Presence::required) {
                    codec.dropped(field.key);
                    return absent();
                } else if constexpr (isContainer<Member>) {
                    // A required list or map that does not read is empty.
                    codec.dropped(field.key);
                    member = Member{};
                    return true;
                }
            }
        }
        return false;
    };
    const QJsonValue json = object.value(field.key);
    if (json.isUndefined() || (json.isNull() && !field.nullIsValue)) {
        return absent();
    }
    using Value = std::conditional_t<P == Presence::optional, typename ValueOf<Member>::type, Member>;
    Value value{};
    if constexpr (std::is_same_v<Convert, AsIs>) {
        if (!codec.read(field.key, json, value)) {
            return unread();
        }
    } else {
        std::decay_t<std::invoke_result_t<const decltype(field.convert.to)&, const Value&>> carried{};
        if (!codec.read(field.key, json, carried)) {
            return unread();
        }
        std::optional<Value> converted = field.convert.from(carried);
        if (!converted) {
            if (field.convert.unreadIsMissing) {
                return absent();
            }
            codec.mismatch(field.key);
            return unread();
        }
        value = std::move(*converted);
    }
    member = std::move(value);
    return true;
}

template <typename Codec, Presence P, typename Record, typename Member, typename Convert>
void encodeField(const Codec& codec, QJsonObject& object, const Record& record,
                 const Field<P, Record, Member, Convert>& field)
{
    const Member& member = record.*field.member;
    if constexpr (P == Presence::optional) {
        if (member) {
            object.insert(field.key, writeValue(codec, field.convert, *member));
        }
    } else {
        object.insert(field.key, writeValue(codec, field.convert, member));
    }
}

}  // namespace detail

// Reads `json` into `record` field by field; false at the first failure.
template <typename Codec, typename Record, typename... Fields>
bool decode(Codec& codec, const QJsonValue& json, Record& record, const std::tuple<Fields...>& fields)
{
    if (!json.isObject()) {
        codec.mismatch(QLatin1StringView());
        return false;
    }
    const QJsonObject object = json.toObject();
    return std::apply(
        [&](const auto&... field) { return (detail::decodeField(codec, object, record, field) && ...); }, fields);
}

template <typename Codec, typename Record, typename... Fields>
QJsonObject encode(const Codec& codec, const Record& record, const std::tuple<Fields...>& fields)
{
    QJsonObject object;
    std::apply([&](const auto&... field) { (detail::encodeField(codec, object, record, field), ...); }, fields);
    return object;
}

// A record's table with the types of its fields erased, so that the record's
// header can name it: `static const Table<Record, Codec>& fields();`.
template <typename Record, typename Codec>
class Table {
public:
    struct Key {
        QLatin1StringView name;
        Presence presence;
    };

    // Fields, or tuples of fields that several tables share, in key order.
    template <typename... Pieces>
        requires(sizeof...(Pieces) > 0 && (isFieldOrTuple<Pieces> && ...))
    Table(Pieces... pieces) : Table(Flat{}, std::tuple_cat(asTuple(std::move(pieces))...))
    {
    }

    bool decode(Codec& codec, const QJsonValue& json, Record& record) const { return m_decode(codec, json, record); }
    QJsonObject encode(const Codec& codec, const Record& record) const { return m_encode(codec, record); }
    // The keys in the table's order.
    const QList<Key>& keys() const { return m_keys; }

private:
    struct Flat {};

    template <typename T>
    static auto asTuple(T part)
    {
        if constexpr (isField<T>) {
            return std::tuple{std::move(part)};
        } else {
            return part;
        }
    }

    template <typename... Fields>
    Table(Flat, std::tuple<Fields...> fields)
        : m_keys(std::apply([](const auto&... field) { return QList<Key>{Key{field.key, field.presence}...}; },
                            fields)),
          m_decode([fields](Codec& codec, const QJsonValue& json, Record& record) {
              return CorvelJsonFields::decode(codec, json, record, fields);
          }),
          m_encode([fields](const Codec& codec, const Record& record) {
              return CorvelJsonFields::encode(codec, record, fields);
          })
    {
    }

    QList<Key> m_keys;
    std::function<bool(Codec&, const QJsonValue&, Record&)> m_decode;
    std::function<QJsonObject(const Codec&, const Record&)> m_encode;
};

}  // namespace CorvelJsonFields
