#pragma once

#include <QWidget>

// One line of plain text (a file name, a branch or an error is never read
// as markup), cut with an ellipsis when it does not fit. It asks for its
// whole text's width but may be squeezed to nothing.
class CorvelElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit CorvelElidedLabel(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setColour(const QColor& colour);
    // Where the text is cut: at its end unless told (paths in the middle).
    void setElideMode(Qt::TextElideMode mode);
    QColor colour() const { return m_colour; }
    // The text as drawn now.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QColor m_colour = Qt::white;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
};
