#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

// One row of an overview section: the title in caption size and secondary
// style above the value in an 11-point monospaced font in the row's colour,
// cut in the middle when too long; the help is the row's hover help.
class CorvelProjectOverviewDetailRow : public QWidget {
    Q_OBJECT
public:
    enum class ValueColor { primary, secondary, green, orange, red };

    struct Data {
        QString title;
        QString value;
        ValueColor valueColor = ValueColor::primary;
        std::optional<QString> help;

        bool operator==(const Data&) const = default;
    };

    explicit CorvelProjectOverviewDetailRow(const Data& data, QWidget* parent = nullptr);

    const Data& data() const { return m_data; }
    static QColor color(ValueColor color, const QPalette& palette);
    // Gives `widget` the text colour `color` taken from the palette it
    // inherits (its parent's, else the application's), now and after every
    // palette change, so a theme change brings the new theme's colour. Its
    // own palette is never the source: it holds the previous tint. A later
    // call changes the colour.
    static void followTint(QWidget* widget, ValueColor color);

private:
    Data m_data;
};

// A label that shows its text cut in the middle when it does not fit.
class CorvelMiddleElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit CorvelMiddleElidedLabel(const QString& text, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_fullText;
};
