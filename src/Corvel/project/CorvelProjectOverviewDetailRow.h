#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

// One row of an overview section: the title, in the secondary style, in a
// 130-px column (wrapping there, so the values of a section line up), then
// the value in the row's colour, at most two lines, cut in the middle when
// longer. The value's tooltip is the help when there is one (even empty),
// else the value itself.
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

    static constexpr int titleWidth = 130;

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

// A label that shows its text in at most `maximumLines` lines (wrapped at
// word boundaries, or anywhere in a long word such as a path), cut in the
// middle when it needs more, so both ends stay visible.
class CorvelMiddleElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit CorvelMiddleElidedLabel(const QString& text, QWidget* parent = nullptr, int maximumLines = 1);
    QSize minimumSizeHint() const override;

    // The lines `text` shows in `width` pixels of `font`, cut in
    // the middle to `maximumLines`.
    static QStringList fittedLines(const QString& text, const QFont& font, int width, int maximumLines);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    QString m_fullText;
    int m_maximumLines;
};
