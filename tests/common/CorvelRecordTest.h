#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>

#include <concepts>

#include "CorvelJsonFields.h"

// Checks shared by the record tests: a record written and read back, and
// every key of its field table held to the rules for missing, null and
// mistyped keys.
namespace CorvelRecordTest {

inline QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The record's own decoder, whichever name it has.
template <typename T>
auto decoded(const QJsonValue& json)
{
    if constexpr (requires { T::decodeJson(json); }) {
        return T::decodeJson(json);
    } else {
        return T::fromJson(json);
    }
}

// The record's encoding decodes to the same record (to one written the same
// way when the record has no equality of its own).
// The record's encoding: its own toJson, else (a record that is only read)
// its field table's.
template <typename T>
QJsonObject encoded(const T& record)
{
    if constexpr (requires { record.toJson(); }) {
        return record.toJson();
    } else {
        return T::fields().encode(record);
    }
}

template <typename T>
bool readsBack(const T& record)
{
    const auto again = decoded<T>(encoded(record));
    if constexpr (std::equality_comparable<T>) {
        return again && *again == record;
    } else {
        return again && encoded(*again) == encoded(record);
    }
}

// Each key of the record's table, taken out of the record's encoding or made
// null: a required one refuses the record, an optional one reads as absent
// and is left out when written again, a defaulted one reads its default and
// is written. A written key given a value of another type (text for a
// number, a number for anything else) refuses the record. The first key that does otherwise, or
// an empty text.
template <typename T>
QString keyRulesBroken(const T& record)
{
    using CorvelJsonFields::Presence;
    const QJsonObject written = encoded(record);
    for (const auto& key : T::fields().keys()) {
        const QString name = key.name;
        for (const bool null : {false, true}) {
            QJsonObject changed = written;
            null ? void(changed.insert(name, QJsonValue::Null)) : changed.remove(name);
            const auto read = decoded<T>(changed);
            const bool again = read && encoded(*read).contains(name);
            const bool kept = key.presence == Presence::required    ? !read
                              : key.presence == Presence::optional ? read && !again
                                                                   : read && again;
            if (!kept) {
                return name + (null ? QStringLiteral(" null") : QStringLiteral(" missing"));
            }
        }
        if (written.contains(name)) {
            QJsonObject changed = written;
            changed.insert(name, written.value(name).isDouble() ? QJsonValue(QStringLiteral("1")) : QJsonValue(1));
            if (decoded<T>(changed)) {
                return name + QStringLiteral(" of another type");
            }
        }
    }
    return {};
}

// A table of records as they are written: the text a record is written as,
// the text it must be, whether that reads back as the same record, and the
// first key of its table that breaks the rules above.
inline void addWireColumns()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("readsBack");
    QTest::addColumn<QString>("brokenKey");
}

template <typename T>
void wireRow(const char* name, const T& record, const QByteArray& text, const char* expected)
{
    QTest::newRow(name) << text << QByteArray(expected) << readsBack(record) << keyRulesBroken(record);
}

// The record's compact encoding.
template <typename T>
void wireRow(const char* name, const T& record, const char* expected)
{
    wireRow(name, record, compact(encoded(record)), expected);
}

// Checks the current row of such a table.
inline void checkWireRow()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);
    QFETCH(bool, readsBack);
    QFETCH(QString, brokenKey);
    QCOMPARE(encoded, expected);
    QVERIFY2(readsBack, "the written record reads back as another");
    QCOMPARE(brokenKey, QString());
}

}  // namespace CorvelRecordTest
