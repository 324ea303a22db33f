#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QString>
#include <QWidget>

#include "CorvelInk.h"

// The small pieces the Ollama surface and its lists are drawn from.
namespace CorvelOllamaViewParts {

inline const QColor kConnected = QColor::fromRgbF(74 / 255.0, 222 / 255.0, 128 / 255.0, 1);
inline const QColor kError = QColor::fromRgbF(229 / 255.0, 115 / 255.0, 90 / 255.0, 1);

inline QColor white(qreal opacity)
{
    return CorvelWhite::at(opacity);
}

// A label of plain text in `colour` (server texts are never markup).
QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
void setColour(QLabel* label, const QColor& colour);
// A 1-point band of white at the hairline opacity.
QWidget* hairline(QWidget* parent = nullptr);
// A symbol of `points` in `colour`, as a fixed-size label.
QLabel* symbol(const QString& name, qreal points, const QColor& colour, QWidget* parent = nullptr,
               QFont::Weight weight = QFont::Normal);
// A byte count as the file manager shows it ("4.1 GB").
inline QString byteCount(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

}  // namespace CorvelOllamaViewParts
