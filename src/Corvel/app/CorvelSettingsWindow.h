#pragma once

#include <QString>

#include <optional>

class CorvelSettingsView;
class QWidget;

// The settings window: one per process, made the first time it is shown
// and kept (closing it hides it). It opens on the general section and is
// never smaller than 700 × 600. Main thread only.
class CorvelSettingsWindow {
public:
    CorvelSettingsWindow() = delete;

    static constexpr int kMinimumWidth = 700;
    static constexpr int kMinimumHeight = 600;
    static inline const QString kIdentifier = QStringLiteral("settings");

    // Shows the window and brings it to the front, on `section` when that
    // names a preference section; otherwise on the section it showed.
    static void show(const std::optional<QString>& section = std::nullopt);
    // The window and its content, when they have been made.
    static QWidget* window();
    static CorvelSettingsView* view();
};
