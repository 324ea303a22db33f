/*
 * Builds a small widget that puts a caption over a shortened view of a program's output. The
 * constructor keeps the whole text for the hover help and passes it through the static preview(),
 * which needs no widget and so can be called alone.
 */
#include "CorvelProjectTaskOutputBlock.h"

#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

#include "CorvelProjectOverviewSection.h"

QString CorvelProjectTaskOutputBlock::preview(const QString& output)
{
    QStringList lines = output.split(QLatin1Char('\n'));
    // A final line feed ends the last line; it starts no empty one.
    if (lines.size() > 1 && lines.last().isEmpty()) {
        lines.removeLast();
    }
    if (lines.size() <= maximumLines) {
        return lines.join(QLatin1Char('\n'));
    }
    // With a maximum of eight, head is 4 and tail is 3, the ellipsis line being the eighth: twenty
    // lines show 1 to 4, "…", then 18 to 20.
    const int head = maximumLines / 2;
    const int tail = maximumLines - head - 1;
    return (lines.mid(0, head) + QStringList{QStringLiteral("…")} + lines.mid(lines.size() - tail))
        .join(QLatin1Char('\n'));
}

CorvelProjectTaskOutputBlock::CorvelProjectTaskOutputBlock(const QString& title, const QString& output, QWidget* parent)
    : QWidget(parent), m_title(title), m_output(output)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    m_titleLabel = CorvelProjectOverviewSection::captionLabel(title, this);

    m_preview = new QLabel(preview(output), this);
    // Without this, Qt guesses the format, and output containing tags could be rendered as rich
    // text.
    m_preview->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    m_preview->setFont(mono);
    m_preview->setTextInteractionFlags(Qt::NoTextInteraction);
    m_preview->setAccessibleName(title);
    m_preview->setToolTip(output);
    m_preview->setToolTipDuration(-1);

    layout->addWidget(m_titleLabel);
    layout->addWidget(m_preview);
}

#include "moc_CorvelProjectTaskOutputBlock.cpp"
