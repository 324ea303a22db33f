#include "CorvelThemeManager.h"

#include "CorvelUserDefaults.h"

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <array>
#include <cmath>

namespace {

// Fusion, with its toolbar and menu bar extension arrows read as the PNGs
// they are. Fusion gives them as files for QIcon to open, and an icon file
// opened without its format named has Qt load every image plugin there is
// (about ten libraries with theirs) to ask each about it: the first menu
// bar of the launch paid for that before its window could show.
class CorvelStyle : public QProxyStyle {
public:
    CorvelStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        const bool horizontal = icon == SP_ToolBarHorizontalExtensionButton;
        if (horizontal || icon == SP_ToolBarVerticalExtensionButton) {
            // Fusion's direction: the option's, else the application's.
            const bool rightToLeft =
                (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
            const QString name = horizontal ? (rightToLeft ? QStringLiteral("toolbar-ext-h-rtl-%1.png")
                                                           : QStringLiteral("toolbar-ext-h-%1.png"))
                                            : QStringLiteral("toolbar-ext-v-%1.png");
            QIcon arrows;
            static constexpr std::array<int, 3> kHorizontalSizes{8, 16, 32}, kVerticalSizes{5, 10, 20};
            for (const int size : horizontal ? kHorizontalSizes : kVerticalSizes) {
                QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + name.arg(size),
                                    "png");
                reader.setAutoDetectImageFormat(false);
                if (const QImage image = reader.read(); !image.isNull())
                    arrows.addPixmap(QPixmap::fromImage(image));
            }
            if (!arrows.isNull())
                return arrows;
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }

    // Fusion strokes a styled frame's outline as a path: several
    // microseconds for a list or a popover, a third of painting a hover's
    // popover. On a painter that places whole pixels the same ring of pixels
    // is four fills of Fusion's colour; any other painter (antialiased,
    // scaled, at a fractional offset, a patterned window) keeps the stroke.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_Frame && option && painter && fillsFrame(*option, *painter, widget)) {
            const QRect r = option->rect;
            // Fusion's outline colour, a shade lighter, as its frame draws it.
            const QColor outline = option->palette.window().color().darker(140).lighter(108);
            painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), outline);
            painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), outline);
            painter->fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), outline);
            painter->fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), outline);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    static bool fillsFrame(const QStyleOption& option, const QPainter& painter, const QWidget* widget)
    {
        if (option.rect.width() < 3 || option.rect.height() < 3 || painter.testRenderHint(QPainter::Antialiasing) ||
            option.palette.window().style() == Qt::TexturePattern ||
            (widget && widget->inherits("QComboBoxPrivateContainer"))) {
            return false;
        }
        const QTransform transform = painter.deviceTransform();
        return transform.type() <= QTransform::TxTranslate && transform.dx() == std::round(transform.dx()) &&
               transform.dy() == std::round(transform.dy());
    }
};

}  // namespace

CorvelThemeManager& CorvelThemeManager::shared()
{
    static CorvelThemeManager* manager = new CorvelThemeManager(CorvelUserDefaults::standard());
    return *manager;
}

CorvelThemeManager::CorvelThemeManager(CorvelUserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // An unknown stored value stays as it is until the user picks a theme.
    if (auto stored = defaults.string(QString::fromLatin1(kDefaultsKey)))
        m_selectedTheme = CorvelAppThemes::fromRawValue(*stored).value_or(CorvelAppTheme::midnight);
}

void CorvelThemeManager::selectTheme(CorvelAppTheme theme)
{
    if (theme == m_selectedTheme)
        return;
    m_selectedTheme = theme;
    m_defaults.setValue(QString::fromLatin1(kDefaultsKey), CorvelAppThemes::rawValue(theme));
    applyDarkAppearance();
    Q_EMIT selectedThemeChanged(theme);
}

QString CorvelThemeManager::aceThemeName(bool isDark, const QString& preferredDark,
                                         const QString& preferredLight) const
{
    if (isDark) {
        switch (m_selectedTheme) {
        case CorvelAppTheme::obsidian: return QStringLiteral("ace/theme/dracula");
        case CorvelAppTheme::pythonBlue: return QStringLiteral("ace/theme/cobalt");
        case CorvelAppTheme::warmGraphite: return QStringLiteral("ace/theme/gruvbox");
        case CorvelAppTheme::midnight: break;
        }
        return preferredDark;
    }
    return preferredLight;
}

void CorvelThemeManager::applyDarkAppearance()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    QApplication::setStyle(new CorvelStyle);
    QPalette dark;
    const QColor window(0x2b, 0x2b, 0x2e), base(0x1e, 0x1e, 0x20), text(0xe6, 0xe6, 0xe6);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Link, QColor(0x4c, 0x9a, 0xff));
    dark.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8e));
    // Disabled menu items, their icons and labels read as disabled.
    const QColor disabled(0x7a, 0x7a, 0x7e);
    dark.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    dark.setColor(QPalette::Disabled, QPalette::Text, disabled);
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    // No light "etched" copy under disabled text: on a dark ground it reads
    // as a bright ghost of the item.
    dark.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    QApplication::setPalette(dark);
}

#include "moc_CorvelThemeManager.cpp"
