#pragma once

#include <QString>

#include <optional>

class ZVKPreferenceView;
class QWidget;

// The application's settings window: the one preference window, with the
// application's menus attached. Main thread only.
class CorvelSettingsWindow {
public:
    CorvelSettingsWindow() = delete;

    static constexpr int kWidth = 700;
    static constexpr int kHeight = 600;
    static inline const QString kIdentifier = QStringLiteral("settings");

    // Shows the window and brings it to the front, on `section` when that
    // is a preference section's raw value; otherwise on the section it showed.
    static void show(const std::optional<QString>& section = std::nullopt);
    // The window and its content, when they have been made.
    static QWidget* window();
    static ZVKPreferenceView* view();
};
