#pragma once

#include <QObject>
#include <QVariantMap>

#include <functional>

// The process-wide notification bus: a notification is a name plus a small
// map of details. Observers are called on their context object's thread,
// so a post from a worker thread reaches main-thread observers queued.
class CorvelNotificationCenter : public QObject {
    Q_OBJECT
public:
    static CorvelNotificationCenter& defaultCenter();

    void post(const QString& name, const QVariantMap& userInfo = {});

    // Calls `handler` for every later post of `name` while `context` lives.
    QMetaObject::Connection observe(const QString& name, const QObject* context,
                                    std::function<void(const QVariantMap& userInfo)> handler);

Q_SIGNALS:
    void posted(const QString& name, const QVariantMap& userInfo);
};
