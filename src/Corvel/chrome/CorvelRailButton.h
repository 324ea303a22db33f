#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

#include "CorvelHoverTracker.h"
#include "CorvelInk.h"

// A square icon button of a tool rail (32 points). Its look says whether
// its tool is open (blue), active (gold, with an inner tinted tile), always
// blue, or tinted; otherwise its symbol is white at 0.5, 0.88 while hovered.
// Clicking runs its action; the title is its tooltip and accessible name.
class CorvelRailButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 32;
    static constexpr int innerTileWidth = 29;
    static constexpr qreal cornerRadius = 8;

    // How a rail button is drawn in a state.
    struct Appearance {
        QColor icon;
        QColor fill;            // transparent: no fill
        bool innerTile = false; // the active button's tile (panel, then gold at 0.22)
        bool operator==(const Appearance&) const = default;
    };
    static Appearance appearance(const CorvelInk& ink, bool isOpen, bool isActive, bool alwaysBlue,
                                 const std::optional<QColor>& persistentTint, bool hovering);

    CorvelRailButton(const QString& symbol, const QString& title, const CorvelInk& ink, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTitle(const QString& title);
    void setInk(const CorvelInk& ink);
    void setOpen(bool open);
    void setActive(bool active);
    void setAlwaysBlue(bool alwaysBlue);
    void setPersistentTint(const std::optional<QColor>& tint);
    bool isOpen() const { return m_isOpen; }
    bool isActive() const { return m_isActive; }
    bool isHovering() const { return m_hover->isHovering(); }
    Appearance currentAppearance() const;

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    CorvelInk m_ink;
    bool m_isOpen = false;
    bool m_isActive = false;
    bool m_alwaysBlue = false;
    std::optional<QColor> m_tint;
    CorvelHoverTracker* m_hover = nullptr;
};

// A short line between groups of rail buttons: 24 × 1 points in white at
// 0.14, with 6 points above and below. Not announced.
class CorvelRailDivider : public QWidget {
    Q_OBJECT
public:
    explicit CorvelRailDivider(const CorvelInk& ink, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(24, 13); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
