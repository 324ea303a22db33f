#pragma once

// Helpers of the learning tests: an examples folder made of named files, and
// the parts of the Learn panel found by their names.
#include "CorvelLearnPanel.h"
#include "QelUrlUtility.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <cstdlib>

namespace LearnTest {

// Whether some pixel of `image` is `colour`, give or take a little for the
// blending of a glyph's edges.
inline bool showsColour(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= 6 && std::abs(pixel.green() - colour.green()) <= 6 &&
                std::abs(pixel.blue() - colour.blue()) <= 6) {
                return true;
            }
        }
    }
    return false;
}

inline const QStringList& lessonNames()
{
    static const QStringList names{
        QStringLiteral("L01_Output_and_Variables.py"), QStringLiteral("L02_Conditions.py"),
        QStringLiteral("L03_Loops.py"),               QStringLiteral("L04_Functions.py"),
        QStringLiteral("L05_Collections.py"),         QStringLiteral("L06_Files_and_Errors.py"),
    };
    return names;
}

// Makes `folder` hold these entries (a name ending in "/" is a folder) and
// makes it the examples folder.
inline void makeExamples(const QString& folder, const QStringList& entries)
{
    QDir().mkpath(folder);
    for (const QString& entry : entries) {
        if (entry.endsWith(u'/')) {
            QDir().mkpath(folder + u'/' + entry);
            continue;
        }
        QFile file(folder + u'/' + entry);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("print('hello')\n");
    }
    QelUrlUtility::examplesURL = QUrl::fromLocalFile(folder + u'/');
}

// The section headers' details, in order (course, guides, examples).
inline QStringList details(const QWidget& panel)
{
    QStringList result;
    for (auto* header : panel.findChildren<QAbstractButton*>(QStringLiteral("sectionHeader"))) {
        if (header->isVisibleTo(&panel)) {
            result.append(header->property("detail").toString());
        }
    }
    return result;
}

inline QAbstractButton* header(const QWidget& panel, const QString& title)
{
    for (auto* button : panel.findChildren<QAbstractButton*>(QStringLiteral("sectionHeader"))) {
        if (button->text() == title && button->isVisibleTo(&panel)) {
            return button;
        }
    }
    return nullptr;
}

inline QList<QAbstractButton*> rows(const QWidget& panel)
{
    QList<QAbstractButton*> result;
    for (auto* row : panel.findChildren<QAbstractButton*>(QStringLiteral("lessonRow"))) {
        if (row->isVisibleTo(&panel)) {
            result.append(row);
        }
    }
    return result;
}

inline QStringList rowNames(const QWidget& panel)
{
    QStringList result;
    for (auto* row : rows(panel)) {
        result.append(row->property("fileName").toString());
    }
    return result;
}

inline QAbstractButton* row(const QWidget& panel, const QString& fileName)
{
    for (auto* candidate : rows(panel)) {
        if (candidate->property("fileName").toString() == fileName) {
            return candidate;
        }
    }
    return nullptr;
}

inline QAbstractButton* button(const QWidget& panel, const QString& name)
{
    for (auto* candidate : panel.findChildren<QAbstractButton*>(name)) {
        if (candidate->isVisibleTo(&panel)) {
            return candidate;
        }
    }
    return nullptr;
}

inline bool showsText(const QWidget& panel, const QString& text)
{
    for (auto* label : panel.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&panel) && label->text() == text) {
            return true;
        }
    }
    return false;
}

}  // namespace LearnTest
