#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// The application's own view helpers (beside the utility library's).
namespace CorvelView {

// Makes the view fill its parent; without one logs "missing superview".
bool util_fill_superview(QWidget* view);

// Sets the hidden state to `hidden` when it differs.
void hide_nsview(QWidget* view, bool hidden);
// Shows the view when `shown`, hides it otherwise.
void show_nsview(QWidget* view, bool shown);

}  // namespace CorvelView

// The image painted in `color` wherever it is opaque, with its alpha.
QImage vnt_tint(const QImage& image, const QColor& color);

// The root view of the web editor's and guide's view controllers.
class ZVKView : public QWidget {
    Q_OBJECT
public:
    explicit ZVKView(QWidget* parent = nullptr);
};
