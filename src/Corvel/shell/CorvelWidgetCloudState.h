#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// What the quick-start widget shows: the project the user worked on last.
// "widget-state.json" is written in the "Documents" folder of the
// configured container folder (the user default "Corvel.WidgetContainerFolder";
// without one there is no container and nothing is written), then the
// widget is told to reload through the notification centre.
struct CorvelWidgetCloudState {
    QString projectName;
    QDateTime updatedAt;

    static inline const QString containerDefaultsKey = QStringLiteral("Corvel.WidgetContainerFolder");
    static inline const QString fileName = QStringLiteral("widget-state.json");
    static inline const QString widgetKind = QStringLiteral("CorvelQuickStartWidget");
    // Posted on the main thread after each write, with {"kind": widgetKind}.
    static inline const QString reloadTimelinesNotification = QStringLiteral("CorvelWidgetReloadTimelines");

    // Hands the state of `projectName` at this moment to the one writer
    // thread and returns at once. Writes land in the order they were
    // published, so the last project opened is the one the file keeps.
    static void publish(const QString& projectName);
    // Writes the file (on the writer thread): logs "container_unavailable"
    // without a container, "write_failed" when a step fails.
    static void write(const CorvelWidgetCloudState& state);
    static std::optional<QString> fileURL();
    static void reloadWidgetTimelines();

    // {"projectName", "updatedAt"}: seconds since 1 January 2001 UTC.
    QByteArray toJson() const;
    static std::optional<CorvelWidgetCloudState> fromJson(const QByteArray& bytes);

    bool operator==(const CorvelWidgetCloudState&) const = default;
};
