#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;

// Pieces the diff, Local History, Git log and clone views share.
namespace CorvelVCSViewParts {

// A bar of fixed height with a 1-point hairline (white at 8.5 %) along its
// bottom edge.
class HairlineBar : public QWidget {
public:
    HairlineBar(int height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label showing one symbol in a colour, `points` tall.
QLabel* symbolLabel(const QString& symbol, qreal points, const QColor& colour, QWidget* parent = nullptr,
                    QFont::Weight weight = QFont::Normal);
void setSymbol(QLabel* label, const QString& symbol, qreal points, const QColor& colour,
               QFont::Weight weight = QFont::Normal);
// A plain-text label in a font and colour.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
void setTextColour(QWidget* widget, const QColor& colour);
// A widget's background filled with a colour.
void fillBackground(QWidget* widget, const QColor& colour);

}  // namespace CorvelVCSViewParts
