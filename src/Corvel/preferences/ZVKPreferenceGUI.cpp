/*
 * Creates the single settings window on first use, brings it to the front and passes requests for
 * a section on to it. shared() builds the owner, whose constructor builds the window; the window
 * restores its stored frame before it is shown and writes the frame back when it is moved, resized
 * or hidden. A section request travels as a notification posted once the window is up, and a
 * request for an AI provider follows one event loop turn later.
 */
#include "ZVKPreferenceGUI.h"

#include "CorvelNotificationCenter.h"
#include "CorvelUserDefaults.h"
#include "KoLogger.h"
#include "ZVKPreferenceAIProvidersView.h"
#include "ZVKPreferenceView.h"
#include "ZVKPreferenceWrapper.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Hands out the pointer itself by reference, so shared() can fill it in while exists() can test it
// without creating a window.
ZVKPreferenceGUI*& sharedInstance()
{
    static ZVKPreferenceGUI* instance = nullptr;
    return instance;
}

}  // namespace

ZVKStickerPreferenceWindowController::ZVKStickerPreferenceWindowController() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(tr("Settings", "Window title for the application settings panel"));
    // At least 700 × 600; larger when the user makes it so (Linux fonts can
    // set a section's rows wider than the fixed frame had room for).
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = new ZVKPreferenceView(ZVKPreferenceWrapper::shared(), {ZVKPrefListItem{zvk_pref_item::generalx}}, this);
    layout->addWidget(m_root);
    // Centred, then wherever the user last left it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
    restoreFrame();
    // Set last: until then moveEvent() and resizeEvent() ignore the placing done above, which
    // would otherwise overwrite the stored frame.
    m_placed = true;
}

void ZVKStickerPreferenceWindowController::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_placed && isVisible())
        saveFrame();
}

void ZVKStickerPreferenceWindowController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_placed && isVisible())
        saveFrame();
}

void ZVKStickerPreferenceWindowController::hideEvent(QHideEvent* event)
{
    saveFrame();
    QWidget::hideEvent(event);
}

void ZVKStickerPreferenceWindowController::saveFrame()
{
    const QPoint at = pos();
    CorvelUserDefaults::standard().setValue(
        kFrameKey, QStringLiteral("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(width()).arg(height()));
}

// Reads "x y width height" as saveFrame() writes it. Position and size are checked separately, so
// a missing or unreadable pair leaves the constructor's default for that pair alone.
void ZVKStickerPreferenceWindowController::restoreFrame()
{
    const std::optional<QString> stored = CorvelUserDefaults::standard().string(kFrameKey);
    if (!stored)
        return;
    const QStringList parts = stored->split(QLatin1Char(' '));
    bool xOk = false;
    bool yOk = false;
    const int x = parts.value(0).toInt(&xOk);
    const int y = parts.value(1).toInt(&yOk);
    if (xOk && yOk)
        move(x, y);
    bool widthOk = false;
    bool heightOk = false;
    const int w = parts.value(2).toInt(&widthOk);
    const int h = parts.value(3).toInt(&heightOk);
    // Never below the minimum, nor beyond the screen it comes back on.
    if (widthOk && heightOk) {
        // With a stored size of 500 × 400 this gives 700 × 600; 2000 × 900 on a screen with 1280 ×
        // 720 available gives 1280 × 720. The minimum is applied again at the end, so it wins on a
        // screen smaller than the window.
        QSize size = QSize(w, h).expandedTo(minimumSize());
        const QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            size = size.boundedTo(screen->availableGeometry().size()).expandedTo(minimumSize());
        resize(size);
    }
}

ZVKPreferenceGUI& ZVKPreferenceGUI::shared()
{
    ZVKPreferenceGUI*& instance = sharedInstance();
    if (!instance)
        instance = new ZVKPreferenceGUI;
    return *instance;
}

bool ZVKPreferenceGUI::exists()
{
    return sharedInstance() != nullptr;
}

// The constructor reads this hook, so it has to be set before the first call to shared() to
// receive the window.
std::function<void(QWidget*)>& ZVKPreferenceGUI::windowMade()
{
    static std::function<void(QWidget*)> hook;
    return hook;
}

ZVKPreferenceGUI::ZVKPreferenceGUI()
{
    m_windowController = new ZVKStickerPreferenceWindowController;
    if (windowMade())
        windowMade()(m_windowController);
}

void ZVKPreferenceGUI::showWindow()
{
    m_windowController->show();
    m_windowController->raise();
    m_windowController->activateWindow();
}

void ZVKPreferenceGUI::show_pref_window(QObject*, zvk_pref_item section)
{
    showWindow();
    CorvelNotificationCenter::defaultCenter().post(ZVKPreferenceView::kSectionRequestedNotification,
                                                   {{QStringLiteral("object"), ZVKPrefItems::rawValue(section)}});
}

void ZVKPreferenceGUI::show_pref_window(QObject*)
{
    shared().showWindow();
}

void openAIProviderSettings(const QString& provider)
{
    ZVKPreferenceGUI::shared().show_pref_window(nullptr, zvk_pref_item::aiProvidersx);
    // Waits for the event loop, so the section request above goes out first. The provider is
    // captured by value because the caller's string may be gone by then.
    QTimer::singleShot(0, qApp, [provider] { postAIProviderSettingsRequest(provider); });
}

#include "moc_ZVKPreferenceGUI.cpp"
