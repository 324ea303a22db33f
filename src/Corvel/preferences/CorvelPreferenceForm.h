#pragma once

#include <QColor>
#include <QLabel>
#include <QScrollArea>
#include <QString>

class QHBoxLayout;
class QVBoxLayout;

// The colours the preference sections speak in: the system's green, orange
// and red, and the chrome's white ladder for primary and secondary text.
namespace CorvelPreferenceColours {
QColor green();
QColor orange();
QColor red();
QColor primary();
QColor secondary();
}  // namespace CorvelPreferenceColours

// A symbol beside a text (either may be empty), both in one colour; the
// sections change all three in place. Plain text, wrapping.
class CorvelSymbolLabel : public QWidget {
    Q_OBJECT
public:
    CorvelSymbolLabel(const QString& symbol, const QString& text, qreal points, const QColor& colour,
                      QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setText(const QString& text);
    void setColour(const QColor& colour);
    QString symbol() const { return m_symbol; }
    QString text() const;
    QColor colour() const { return m_colour; }
    QLabel* textLabel() const { return m_text; }

private:
    void repaintSymbol();

    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QString m_symbol;
    QColor m_colour;
    qreal m_points;
};

// A grouped form: sections headed by their titles, each a rounded panel of
// rows, in a vertical scroll area that fills the page.
class CorvelPreferenceForm : public QScrollArea {
    Q_OBJECT
public:
    explicit CorvelPreferenceForm(QWidget* parent = nullptr);

    // A section under `title` (no heading for an empty one); its rows go into
    // the returned layout. The section's frame is named `objectName`.
    QVBoxLayout* addSection(const QString& title, const QString& objectName = {});
    // The frame of a section added with that name.
    QWidget* section(const QString& objectName) const;
    // Its heading (named `objectName` + "Title").
    QWidget* sectionTitle(const QString& objectName) const;
    QWidget* content() const { return m_content; }
    QVBoxLayout* contentLayout() const { return m_column; }

    // Plain, wrapping text at `points`, primary or secondary.
    static QLabel* text(const QString& text, qreal points, bool secondary, QWidget* parent = nullptr);
    // The caption font in the secondary colour.
    static QLabel* caption(const QString& text, QWidget* parent = nullptr);
    // A row that holds `left`, a flexible space and `right` (either may be null).
    static QHBoxLayout* row(QWidget* left, QWidget* right, int spacing = 12);

private:
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
};
