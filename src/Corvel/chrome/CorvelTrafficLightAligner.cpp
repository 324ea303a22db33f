/*
 * Computes button origins that centre each button on the bar's middle line, with y counted upwards
 * from the container's bottom.
 */
#include "CorvelTrafficLightAligner.h"

QList<std::optional<QPointF>> CorvelTrafficLightAligner::alignedOrigins(
    qreal containerHeight, qreal barHeight, qreal leading, const std::array<std::optional<QSizeF>, 3>& buttons)
{
    QList<std::optional<QPointF>> origins;
    // A container of 100 with a bar of 46 gives 77, so a button 14 tall starts at 70.
    const qreal centreLine = containerHeight - barHeight * 0.5;
    int position = 0;
    bool any = false;
    for (const auto& button : buttons) {
        if (!button) {
            origins.append(std::nullopt);
            continue;
        }
        any = true;
        origins.append(QPointF(leading + position * pitch, centreLine - button->height() * 0.5));
        // Only existing buttons advance the position, so a missing one keeps its list entry but
        // takes no space.
        ++position;
    }
    if (!any) {
        return {};
    }
    return origins;
}

CorvelTrafficLightAligner::CorvelTrafficLightAligner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

#include "moc_CorvelTrafficLightAligner.cpp"
