/*
 * Builds a QIcon around an engine that holds functions instead of images. Painting and measuring
 * go through made(), which runs the functions when first needed and then forwards to the real
 * icon. Engines cloned from one another point at one shared Made, so the work is done once for all
 * of them. There is no lock, so uses from several threads must not overlap.
 */
#include "CorvelIconOnFirstUse.h"

#include <QIconEngine>
#include <QPainter>

#include <memory>
#include <optional>
#include <utility>

namespace CorvelIconOnFirstUse {
namespace {

struct Made {
    std::function<QIcon()> make;
    std::optional<QIcon> icon;
    std::function<bool()> isNull;
    std::function<void(QIcon&)> addDisabled;
};

class Engine : public QIconEngine {
public:
    explicit Engine(std::shared_ptr<Made> made) : m_made(std::move(made)) {}

    QIconEngine* clone() const override { return new Engine(m_made); }
    QString key() const override { return QStringLiteral("CorvelIconOnFirstUse"); }
    bool isNull() override
    {
        // Once the icon exists its own answer counts, and the quick test is no longer asked.
        if (!m_made->icon && m_made->isNull)
            return m_made->isNull();
        return made().isNull();
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        made(mode).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return made(mode).pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return made(mode).pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return made(mode).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return made(mode).availableSizes(mode, state);
    }

private:
    const QIcon& made(QIcon::Mode mode = QIcon::Normal)
    {
        // The function is taken out before it runs, so its captures are freed afterwards; it must
        // not use this same icon, which is still unset while it runs.
        if (!m_made->icon)
            m_made->icon = std::exchange(m_made->make, {})();
        // Disabled images go into the shared icon in place, but not into a null one, which would
        // stop being null.
        if (mode == QIcon::Disabled && m_made->addDisabled && !m_made->icon->isNull())
            std::exchange(m_made->addDisabled, {})(*m_made->icon);
        return *m_made->icon;
    }

    std::shared_ptr<Made> m_made;
};

}  // namespace

QIcon icon(std::function<QIcon()> make)
{
    return icon(std::move(make), {});
}

QIcon icon(std::function<QIcon()> make, std::function<bool()> isNull)
{
    return icon(std::move(make), std::move(isNull), {});
}

QIcon icon(std::function<QIcon()> make, std::function<bool()> isNull, std::function<void(QIcon&)> addDisabled)
{
    return QIcon(new Engine(
        std::make_shared<Made>(Made{std::move(make), std::nullopt, std::move(isNull), std::move(addDisabled)})));
}

}  // namespace CorvelIconOnFirstUse
