#pragma once

#include "ZVKPrefItem.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class ZVKPreferenceView;

// The preference window: one top-level widget of at least 700 × 600, titled
// "Settings", hidden (never destroyed) when closed. Its position and size are
// kept in the user defaults under "NSWindow Frame settings1".
class ZVKStickerPreferenceWindowController : public QWidget {
    Q_OBJECT
public:
    static inline const QString kFrameKey = QStringLiteral("NSWindow Frame settings1");
    static constexpr int kWidth = 700;
    static constexpr int kHeight = 600;

    ZVKStickerPreferenceWindowController();
    ZVKPreferenceView* rootView() const { return m_root; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void saveFrame();
    void restoreFrame();

    ZVKPreferenceView* m_root = nullptr;
    bool m_placed = false;
};

// The owner of the one preference window, made on first use.
class ZVKPreferenceGUI : public QObject {
    Q_OBJECT
public:
    static ZVKPreferenceGUI& shared();
    // Whether the shared instance (and so the window) exists yet.
    static bool exists();
    // Called once with each new window (the application attaches its menus).
    static std::function<void(QWidget* window)>& windowMade();

    ZVKStickerPreferenceWindowController* pref_wc() const { return m_windowController; }

    // Shows the window, then asks it for `section`.
    void show_pref_window(QObject* sender, zvk_pref_item section);
    // Shows the window on the section it last showed.
    static void show_pref_window(QObject* sender);

private:
    ZVKPreferenceGUI();
    void showWindow();

    QPointer<ZVKStickerPreferenceWindowController> m_windowController;
};

// Shows the window on AI Providers with `provider` (its raw value) chosen.
void openAIProviderSettings(const QString& provider);
