/*
 * Delivers every notification through one signal, with each observer's lambda letting through only
 * the name it was registered for.
 */
#include "CorvelNotificationCenter.h"

CorvelNotificationCenter& CorvelNotificationCenter::defaultCenter()
{
    // Never deleted, so code that runs during static destruction can still reach it.
    static CorvelNotificationCenter* center = new CorvelNotificationCenter;
    return *center;
}

void CorvelNotificationCenter::post(const QString& name, const QVariantMap& userInfo)
{
    Q_EMIT posted(name, userInfo);
}

QMetaObject::Connection CorvelNotificationCenter::observe(const QString& name, const QObject* context,
                                                          std::function<void(const QVariantMap&)> handler)
{
    // The lambda holds its own copy of the name, as the caller's string may be gone when a post
    // arrives.
    return connect(this, &CorvelNotificationCenter::posted, context,
                   [name, handler = std::move(handler)](const QString& posted, const QVariantMap& userInfo) {
                       if (posted == name) {
                           handler(userInfo);
                       }
                   });
}

#include "moc_CorvelNotificationCenter.cpp"
