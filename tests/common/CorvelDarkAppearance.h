#pragma once

// Pictures drawn as the application draws them.
#include "CorvelThemeManager.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

// The application's style and dark palette for as long as this lives; the
// test's own come back afterwards.
class DarkAppearance {
public:
    DarkAppearance() : m_palette(QApplication::palette()), m_style(QApplication::style()->name())
    {
        CorvelThemeManager::applyDarkAppearance();
    }
    ~DarkAppearance()
    {
        QApplication::setStyle(QStyleFactory::create(m_style));
        QApplication::setPalette(m_palette);
    }
    DarkAppearance(const DarkAppearance&) = delete;
    DarkAppearance& operator=(const DarkAppearance&) = delete;

private:
    QPalette m_palette;
    QString m_style;
};
