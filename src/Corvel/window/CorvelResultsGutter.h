#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "CorvelInk.h"
#include "CorvelResultsSurface.h"

class CorvelHoverLabel;
class CorvelHoverLabelTracker;
class CorvelNativeWorkspaceModel;
class QVBoxLayout;

// One entry of the results dock's gutter: a button (symbol, title, tint,
// disabled, action) or a separator.
struct CorvelResultsGutterItem {
    bool isSeparator = false;
    QString symbol;
    QString title;
    QColor tint;
    bool isDisabled = false;
    std::function<void()> action;

    static CorvelResultsGutterItem separator() { return {true, {}, {}, {}, false, {}}; }
};

// The gutter's buttons for a surface from the model's state: the one
// helper set-up button while a helper-only surface has no helper, else the
// surface's own set. Each action calls one operation of the model (held
// weakly); the asynchronous ones are started and not waited for.
namespace CorvelResultsGutterRules {
// The pytest arguments of "Run tests", in order.
QStringList testArguments();
inline const QColor startGreen = QColor::fromRgbF(74 / 255.0f, 222 / 255.0f, 128 / 255.0f);
inline const QColor stopRed = QColor::fromRgbF(1.0f, 95 / 255.0f, 87 / 255.0f);
// debug, profiler, terminal, console, packages, services and gitLog.
bool isHelperOnly(CorvelResultsSurface surface);
// The surface shows the helper-required notice and the gutter its one
// install button.
bool needsHelper(CorvelResultsSurface surface, bool helperAvailable);
QList<CorvelResultsGutterItem> items(CorvelNativeWorkspaceModel& model, CorvelResultsSurface surface,
                                     const CorvelInk& ink);
}  // namespace CorvelResultsGutterRules

// One icon button of the gutter: the symbol at 11 points in a 22 × 20 frame,
// a white hover fill (0.06), its tint or white at 0.3 when disabled (then it
// ignores clicks). While the pointer is over it, even when disabled, its
// title floats beside it (CorvelHoverLabel); the title is also its tooltip
// and accessible name.
class CorvelResultsGutterButton : public QAbstractButton {
    Q_OBJECT
public:
    CorvelResultsGutterButton(const CorvelInk& ink, QWidget* parent = nullptr);

    void setItem(const CorvelResultsGutterItem& item);
    const CorvelResultsGutterItem& item() const { return m_item; }
    void setInk(const CorvelInk& ink);
    // The colour the symbol is drawn in now.
    QColor foreground() const;
    bool isHovering() const;
    // The floating title, while the pointer is over the button.
    CorvelHoverLabel* hoverLabel() const;

    QSize sizeHint() const override { return {22, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CorvelInk m_ink;
    CorvelResultsGutterItem m_item;
    CorvelHoverLabelTracker* m_hover = nullptr;
};

// The column of the gutter, 30 points wide with a hairline along its right
// edge: the buttons of `CorvelResultsGutterRules::items` at the top. It
// follows the model's state in place.
class CorvelResultsGutter : public QWidget {
    Q_OBJECT
public:
    static constexpr int gutterWidth = 30;

    CorvelResultsGutter(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, CorvelResultsSurface surface,
                        QWidget* parent = nullptr);

    void setSurface(CorvelResultsSurface surface);
    void setInk(const CorvelInk& ink);
    // The buttons shown, top to bottom (separators left out).
    QList<CorvelResultsGutterButton*> buttons() const;
    CorvelResultsGutterButton* button(const QString& title) const;
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    CorvelResultsSurface m_surface;
    QVBoxLayout* m_column = nullptr;
    // The widgets in the column: buttons and separators.
    QList<QWidget*> m_entries;
};
