#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A titled preview of a program's output in an overview section: the title
// in caption size and the secondary colour over at most eight lines of the
// output in an 11-point monospaced font. A longer output keeps its first
// and last lines with an ellipsis line between them; the whole output is
// the hover help. Nothing in it is selectable.
class CorvelProjectTaskOutputBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumLines = 8;

    CorvelProjectTaskOutputBlock(const QString& title, const QString& output, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& output() const { return m_output; }
    // The lines shown for `output`: all of them up to eight, else the
    // beginning, "…" and the end, eight lines in all.
    static QString preview(const QString& output);
    QLabel* previewLabel() const { return m_preview; }
    QLabel* titleLabel() const { return m_titleLabel; }

private:
    QString m_title;
    QString m_output;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_preview = nullptr;
};
