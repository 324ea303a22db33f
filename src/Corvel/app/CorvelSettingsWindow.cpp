/*
 * Forwards to the one preference window: a known section name opens it on that section, and none
 * or an unknown one takes the plain show.
 */
#include "CorvelSettingsWindow.h"

#include "CorvelMenuBar.h"
#include "ZVKPreferenceGUI.h"
#include "ZVKPreferenceView.h"

void CorvelSettingsWindow::show(const std::optional<QString>& section)
{
    // Set before the first show, so the hook is there when the window is made.
    if (!ZVKPreferenceGUI::windowMade())
        ZVKPreferenceGUI::windowMade() = [](QWidget* window) { CorvelMenuBarHost::attach(window, nullptr); };
    if (section) {
        if (const std::optional<zvk_pref_item> item = ZVKPrefItems::fromRawValue(*section)) {
            ZVKPreferenceGUI::shared().show_pref_window(nullptr, *item);
            return;
        }
    }
    ZVKPreferenceGUI::show_pref_window(nullptr);
}

QWidget* CorvelSettingsWindow::window()
{
    // Null until the window exists.
    return ZVKPreferenceGUI::exists() ? ZVKPreferenceGUI::shared().pref_wc() : nullptr;
}

ZVKPreferenceView* CorvelSettingsWindow::view()
{
    return ZVKPreferenceGUI::exists() ? ZVKPreferenceGUI::shared().pref_wc()->rootView() : nullptr;
}
