#include "CorvelUserDefaults.h"

#include "CorvelDamagedFile.h"
#include "CorvelFileWriter.h"
#include "CorvelStandardPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const QString kDateTag = QStringLiteral("$date");
const QString kDataTag = QStringLiteral("$data");

QJsonValue encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return QJsonObject{{kDateTag, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QByteArray:
        return QJsonObject{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            object.insert(it.key(), encode(it.value()));
        }
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant& item : value.toList()) {
            array.append(encode(item));
        }
        return array;
    }
    default:
        return QJsonValue::fromVariant(value);
    }
}

QVariant decode(const QJsonValue& value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(kDateTag) && object.value(kDateTag).isString()) {
            return QDateTime::fromString(object.value(kDateTag).toString(), Qt::ISODateWithMs);
        }
        if (object.size() == 1 && object.contains(kDataTag) && object.value(kDataTag).isString()) {
            return QByteArray::fromBase64(object.value(kDataTag).toString().toLatin1());
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            map.insert(it.key(), decode(it.value()));
        }
        return map;
    }
    if (value.isArray()) {
        QVariantList list;
        for (const QJsonValue& item : value.toArray()) {
            list.append(decode(item));
        }
        return list;
    }
    return value.toVariant();
}

}  // namespace

CorvelUserDefaults& CorvelUserDefaults::standard()
{
    static CorvelUserDefaults* instance =
        new CorvelUserDefaults(CorvelStandardPaths::configDirectory() + QStringLiteral("/defaults.json"));
    return *instance;
}

CorvelUserDefaults::CorvelUserDefaults(QString filePath, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath))
{
    reload();
}

CorvelUserDefaults::~CorvelUserDefaults()
{
    // A scheduled write still refers to this store.
    waitForPendingWrites();
}

void CorvelUserDefaults::waitForPendingWrites()
{
    CorvelFileWriter::waitForPendingWrites();
}

void CorvelUserDefaults::reload()
{
    waitForPendingWrites();
    QMutexLocker lock(&m_mutex);
    m_values.clear();
    m_recoveredFromDamage = false;
    if (m_filePath.isEmpty()) {
        return;
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    bool damaged = false;
    const std::optional<QJsonObject> object = CorvelDamagedFile::salvageObject(bytes, &damaged);
    m_values = object ? decode(*object).toMap() : QVariantMap();
    if (!damaged) {
        return;
    }
    // A file cut short or damaged keeps every value before the damage; the
    // file as it was goes aside first, and the values kept are written back.
    m_recoveredFromDamage = true;
    if (CorvelDamagedFile::setAside(m_filePath)) {
        persistLocked();
    }
}

bool CorvelUserDefaults::recoveredFromDamage() const
{
    QMutexLocker lock(&m_mutex);
    return m_recoveredFromDamage;
}

QVariant CorvelUserDefaults::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

bool CorvelUserDefaults::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QStringList CorvelUserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

void CorvelUserDefaults::setValue(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        const auto current = m_values.constFind(key);
        const bool unchanged = current != m_values.constEnd() && *current == value && current->typeId() == value.typeId();
        m_values.insert(key, value);
        if (!unchanged) {
            persistLocked();
        }
    }
    Q_EMIT valueChanged(key);
}

void CorvelUserDefaults::remove(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_values.remove(key) == 0) {
            return;
        }
        persistLocked();
    }
    Q_EMIT valueChanged(key);
}

std::optional<QString> CorvelUserDefaults::string(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return v.toString();
}

std::optional<QDateTime> CorvelUserDefaults::date(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QDateTime || !v.toDateTime().isValid()) {
        return std::nullopt;
    }
    return v.toDateTime();
}

std::optional<QVariantMap> CorvelUserDefaults::dictionary(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return v.toMap();
}

std::optional<QStringList> CorvelUserDefaults::stringArray(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList) {
        return std::nullopt;
    }
    QStringList result;
    for (const QVariant& item : v.toList()) {
        if (item.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        result.append(item.toString());
    }
    return result;
}

bool CorvelUserDefaults::boolValue(const QString& key) const
{
    return value(key).toBool();
}

qint64 CorvelUserDefaults::integer(const QString& key) const
{
    return value(key).toLongLong();
}

void CorvelUserDefaults::persistLocked()
{
    // One write waiting per store is enough: it takes the values as they
    // are when it runs.
    if (m_filePath.isEmpty() || m_writeScheduled) {
        return;
    }
    m_writeScheduled = true;
    CorvelFileWriter::enqueue([this] { writeSnapshot(); });
}

void CorvelUserDefaults::writeSnapshot()
{
    QVariantMap values;
    {
        QMutexLocker lock(&m_mutex);
        values = m_values;
        m_writeScheduled = false;
    }
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(encode(values).toObject()).toJson(QJsonDocument::Indented));
    file.commit();
}

#include "moc_CorvelUserDefaults.cpp"
