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

// Qt asks about every object, QtWebEngine's internal items among them, whose
// type information is hidden in its library: the sanitizer's dynamic type check
// cannot see that they are QObjects and would report a valid call.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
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
