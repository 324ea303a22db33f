#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>

#include "CorvelInk.h"

// Small pieces the package views and sheets are made of.
namespace CorvelPackageViewParts {

// The warning red of refusals and unmanaged targets; the healthy green.
inline QColor warning()
{
    return QColor(229, 115, 90);
}
inline QColor healthy()
{
    return QColor(74, 222, 128);
}

// A label that shows its text as it is (names, summaries and URLs are never
// rendered as markup).
QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
void setColour(QLabel* label, const QColor& colour);
QColor colour(const QLabel* label);
// A symbol drawn into a label of its own.
QLabel* symbol(const QString& name, qreal points, const QColor& colour, QWidget* parent = nullptr);
// A 1-point line in white at 8.5 %, horizontal or vertical.
QWidget* separator(Qt::Orientation orientation, QWidget* parent = nullptr);

}  // namespace CorvelPackageViewParts

// A link row: its title and the "arrow.up.right.square" symbol in blue; the
// address's text is its tooltip.
class CorvelPackageLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    CorvelPackageLinkButton(const QString& title, const QUrl& url, const CorvelInk& ink, QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QUrl m_url;
    CorvelInk m_ink;
};
