#include "CorvelChromeAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

constexpr const char* kHiddenProperty = "corvelAccessibilityHidden";

class HiddenWidget : public QAccessibleWidget {
public:
    explicit HiddenWidget(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* hiddenFactory(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && object->property(kHiddenProperty).toBool()) {
        return new HiddenWidget(static_cast<QWidget*>(object));
    }
    return nullptr;
}

}  // namespace

namespace CorvelChromeAccessibility {

void hide(QWidget* widget)
{
    static const bool installed = [] {
        QAccessible::installFactory(hiddenFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kHiddenProperty, true);
}

bool isHidden(const QWidget* widget)
{
    return widget->property(kHiddenProperty).toBool();
}

}  // namespace CorvelChromeAccessibility
