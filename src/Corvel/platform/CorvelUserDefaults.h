#pragma once

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QVariant>

#include <optional>

// The user defaults: one small JSON file of ours in the config folder, with
// keys exactly as the application names them ("settings1", "Corvel.…").
// QSettings is not used because it treats "/" in keys as groups, and
// bookmark identifiers (Base64) contain "/".
//
// Values are QVariant: null, bool, numbers, strings, QDateTime, QByteArray,
// lists and maps of those. Dates and bytes are stored as tagged objects so
// they read back with their type, as the platform's defaults keep them.
// Every change is written atomically, with mode 0600, by one writer thread
// shared by all stores, in the order of the changes: a change costs the
// calling thread no disk wait. Opening or re-reading a file, and destroying
// a store, first wait for the writes under way.
class CorvelUserDefaults : public QObject {
    Q_OBJECT
public:
    // The process-wide store at <config>/defaults.json.
    static CorvelUserDefaults& standard();

    // A store backed by `filePath` (tests; an empty path keeps it in memory).
    explicit CorvelUserDefaults(QString filePath, QObject* parent = nullptr);
    ~CorvelUserDefaults() override;

    // Blocks until every change made so far, by any store, is on disk.
    static void waitForPendingWrites();

    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    QStringList keys() const;

    // Typed readers: nothing when the key is missing or holds another type.
    std::optional<QString> string(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;
    std::optional<QStringList> stringArray(const QString& key) const;
    bool boolValue(const QString& key) const;  // false when missing
    qint64 integer(const QString& key) const;  // 0 when missing

    QString filePath() const { return m_filePath; }
    // Whether the file did not decode when it was read (it was set aside and
    // only the values before the damage were kept): a missing key may then be
    // a value that was lost, not one never set.
    bool recoveredFromDamage() const;
    // Re-reads the file (tests that write it from outside).
    void reload();

Q_SIGNALS:
    void valueChanged(const QString& key);

private:
    void persistLocked();
    void writeSnapshot();

    QString m_filePath;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    bool m_writeScheduled = false;
    bool m_recoveredFromDamage = false;
};
