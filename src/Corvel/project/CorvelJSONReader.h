#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <memory>
#include <optional>

#include "CorvelError.h"
#include "CorvelJsonFields.h"

// The project family's JSON records: their field tables (`Fields<T>`) read
// and written by the decoder's rules (`Rules`), whose errors are worded as
// the desktop words them.
class CorvelJSONReader {
public:
    class Rules;
    template <typename T>
    class Fields;

    CorvelJSONReader() = delete;

    static CorvelError missingKeyError(const QString& key);
    static CorvelError typeMismatchError(const QString& key);
};

// The reader's rules as the codec of a record's field table
// (CorvelJsonFields.h): a string, a Boolean, an integer (a whole number of at
// most 2^53, for an int one that fits it), a number, and lists and objects of
// those or of records (objects read by their own decoder, `T::decodeJson`,
// whose error is kept; a record held by `std::shared_ptr` likewise, any value
// given to its decoder). The first failure is the error.
class CorvelJSONReader::Rules {
public:
    Rules() = default;
    // Salvaging: what does not read is left out (see CorvelJsonFields.h);
    // an element of a list or map that does not read is dropped, and a
    // nested record keeps whatever of it reads.
    explicit Rules(bool salvaging) : m_salvaging(salvaging) {}
    bool salvaging() const { return m_salvaging; }
    void dropped(QLatin1StringView) { ++m_dropped; }
    // How many values salvaging left out.
    int droppedCount() const { return m_dropped; }

    template <typename T>
    bool read(QLatin1StringView key, const QJsonValue& value, T& out)
    {
        if (readValue(value, out)) {
            return true;
        }
        mismatch(key);
        return false;
    }
    void missing(QLatin1StringView key) { fail(missingKeyError(key)); }
    void mismatch(QLatin1StringView key) { fail(typeMismatchError(key)); }

    static QJsonValue write(const QString& value) { return value; }
    static QJsonValue write(bool value) { return value; }
    static QJsonValue write(qint64 value) { return value; }
    static QJsonValue write(int value) { return value; }
    static QJsonValue write(double value) { return value; }

    // A record by its field table (also one that is only ever read, for the
    // tables that hold it), else by its own toJson.
    template <typename T>
        requires requires(const T& v) { T::fields().encode(v); } || requires(const T& v) { v.toJson(); }
    static QJsonValue write(const T& value)
    {
        if constexpr (requires { T::fields().encode(value); }) {
            return T::fields().encode(value);
        } else {
            return value.toJson();
        }
    }

    template <typename T>
    static QJsonValue write(const std::shared_ptr<T>& value)
    {
        return write(*value);
    }

    template <typename T>
    static QJsonValue write(const QList<T>& values)
    {
        return CorvelJsonFields::writeList(values, [](const T& value) { return write(value); });
    }

    template <typename T>
    static QJsonValue write(const QMap<QString, T>& values)
    {
        return CorvelJsonFields::writeMap(values, [](const T& value) { return write(value); });
    }

    const std::optional<CorvelError>& error() const { return m_error; }

    // The rules for one value; false when it is of another type.
    static bool readValue(const QJsonValue& value, QString& out) { return CorvelJsonFields::read(value, out); }
    static bool readValue(const QJsonValue& value, bool& out) { return CorvelJsonFields::read(value, out); }
    static bool readValue(const QJsonValue& value, double& out) { return CorvelJsonFields::read(value, out); }
    static bool readValue(const QJsonValue& value, qint64& out);
    static bool readValue(const QJsonValue& value, int& out);

    // A record: an object its own decoder reads (its table with these rules
    // while salvaging).
    template <typename T>
        requires requires(const QJsonValue& v) { T::decodeJson(v); }
    bool readValue(const QJsonValue& value, T& out)
    {
        if (!value.isObject()) {
            return false;
        }
        if constexpr (requires(Rules& rules, T& record) { T::fields().decodeWith(rules, value, record); }) {
            if (m_salvaging) {
                T record{};
                if (!T::fields().decodeWith(*this, value, record)) {
                    return false;
                }
                out = std::move(record);
                return true;
            }
        }
        return byOwnDecoder<T>(value, out);
    }

    // A record held by pointer, always by its own decoder: a value that is not
    // an object fails with the decoder's error, not the key's.
    template <typename T>
        requires requires(const QJsonValue& v) { T::decodeJson(v); }
    bool readValue(const QJsonValue& value, std::shared_ptr<T>& out)
    {
        return byOwnDecoder<T>(value, out);
    }

    // While salvaging, an element that does not read is left out.
    template <typename T>
    bool readValue(const QJsonValue& value, QList<T>& out)
    {
        return CorvelJsonFields::readList(value, out, [&](const QJsonValue& v, T& item) { return readValue(v, item); },
                                          m_salvaging ? &m_dropped : nullptr);
    }

    template <typename T>
    bool readValue(const QJsonValue& value, QMap<QString, T>& out)
    {
        return CorvelJsonFields::readMap(value, out, [&](const QJsonValue& v, T& item) { return readValue(v, item); },
                                         m_salvaging ? &m_dropped : nullptr);
    }

private:
    void fail(const CorvelError& error)
    {
        if (!m_error) {
            m_error = error;
        }
    }

    // `T::decodeJson`'s result into `out`; its error kept.
    template <typename T, typename Out>
    bool byOwnDecoder(const QJsonValue& value, Out& out)
    {
        auto decoded = T::decodeJson(value);
        if (!decoded) {
            fail(decoded.error());
            return false;
        }
        out = std::move(*decoded);
        return true;
    }

    bool m_salvaging = false;
    int m_dropped = 0;
    std::optional<CorvelError> m_error;
};

// A record's field table read and written by the reader's rules. A record
// names it in its header and defines it in its source file:
//   static const CorvelJSONReader::Fields<Link>& fields();
//   QJsonObject toJson() const { return fields().encode(*this); }
//   static tl::expected<Link, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }
template <typename T>
class CorvelJSONReader::Fields : public CorvelJsonFields::Table<T, Rules> {
    using Table = CorvelJsonFields::Table<T, Rules>;

public:
    using Table::Table;

    tl::expected<T, CorvelError> decode(const QJsonValue& json) const
    {
        T record{};
        Rules rules;
        if (!Table::decode(rules, json, record)) {
            return tl::unexpected(*rules.error());
        }
        return record;
    }

    // Into a record the caller made (one held by pointer, or without a
    // default constructor); on failure the fields read so far are set.
    tl::expected<void, CorvelError> decodeInto(const QJsonValue& json, T& record) const
    {
        Rules rules;
        if (!Table::decode(rules, json, record)) {
            return tl::unexpected(*rules.error());
        }
        return {};
    }

    QJsonObject encode(const T& record) const { return Table::encode(Rules{}, record); }

    // Every field of `json` that reads: a value that does not read is left
    // out or defaulted, a list or map keeps the elements that read. Nothing
    // when a required field does not read. `dropped` counts what was left out.
    std::optional<T> salvage(const QJsonValue& json, int* dropped = nullptr) const
    {
        T record{};
        Rules rules(true);
        const bool read = Table::decode(rules, json, record);
        if (dropped) {
            *dropped = rules.droppedCount();
        }
        if (!read) {
            return std::nullopt;
        }
        return record;
    }

    // The table read with the caller's rules (a nested record while salvaging).
    bool decodeWith(Rules& rules, const QJsonValue& json, T& record) const { return Table::decode(rules, json, record); }
};
