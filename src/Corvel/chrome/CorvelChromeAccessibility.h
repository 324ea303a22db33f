#pragma once

class QWidget;

namespace CorvelChromeAccessibility {
// Keeps a purely decorative widget (a divider, scroll thumbs, a selection
// edge) from being announced: assistive technology sees it as invisible
// and without a role.
void hide(QWidget* widget);
bool isHidden(const QWidget* widget);
}  // namespace CorvelChromeAccessibility
