#include "CorvelWidgetCloudState.h"

#include "CorvelAtomicFile.h"
#include "CorvelFileWriter.h"
#include "CorvelNotificationCenter.h"
#include "CorvelUnifiedLog.h"
#include "CorvelUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

namespace {

// 1 January 2001 00:00:00 UTC, the reference date of the stored seconds.
const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

void log(CorvelLogType type, const char* message)
{
    CorvelUnifiedLog::shared().write(type, QStringLiteral("[widget-state] ") + QString::fromLatin1(message));
}

}  // namespace

void CorvelWidgetCloudState::publish(const QString& projectName)
{
    const CorvelWidgetCloudState state{projectName, QDateTime::currentDateTimeUtc()};
    // One serial writer: two projects opened in quick succession are written
    // in that order, never the older name last.
    CorvelFileWriter::enqueue([state] { write(state); });
}

std::optional<QString> CorvelWidgetCloudState::fileURL()
{
    const std::optional<QString> container = CorvelUserDefaults::standard().string(containerDefaultsKey);
    if (!container || container->isEmpty() || !QDir::isAbsolutePath(*container))
        return std::nullopt;
    return QDir(*container).filePath(QStringLiteral("Documents/") + fileName);
}

void CorvelWidgetCloudState::write(const CorvelWidgetCloudState& state)
{
    const std::optional<QString> file = fileURL();
    if (!file) {
        log(CorvelLogType::Default, "container_unavailable");
        return;
    }
    if (!QDir().mkpath(QFileInfo(*file).absolutePath())) {
        log(CorvelLogType::Error, "write_failed");
        return;
    }
    if (!CorvelAtomicFile::replace(*file, state.toJson())) {
        log(CorvelLogType::Error, "write_failed");
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &CorvelWidgetCloudState::reloadWidgetTimelines, Qt::QueuedConnection);
}

void CorvelWidgetCloudState::reloadWidgetTimelines()
{
    CorvelNotificationCenter::defaultCenter().post(reloadTimelinesNotification, {{QStringLiteral("kind"), widgetKind}});
}

QByteArray CorvelWidgetCloudState::toJson() const
{
    const double seconds = double(referenceDate().msecsTo(updatedAt)) / 1000.0;
    return QJsonDocument(QJsonObject{{QStringLiteral("projectName"), projectName},
                                     {QStringLiteral("updatedAt"), seconds}})
        .toJson(QJsonDocument::Compact);
}

std::optional<CorvelWidgetCloudState> CorvelWidgetCloudState::fromJson(const QByteArray& bytes)
{
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const QJsonValue name = object.value(QStringLiteral("projectName"));
    const QJsonValue seconds = object.value(QStringLiteral("updatedAt"));
    if (!name.isString() || !seconds.isDouble())
        return std::nullopt;
    return CorvelWidgetCloudState{name.toString(),
                                  referenceDate().addMSecs(qRound64(seconds.toDouble() * 1000.0))};
}
