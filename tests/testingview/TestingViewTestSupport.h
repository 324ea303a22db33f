#pragma once

// What the surface tests share: results as a run publishes them, the
// application's ink, and a model that can run tests, coverage and profiles.
#include "CorvelInk.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectStore.h"
#include "CorvelThemeManager.h"

#include "CorvelPixelTestSupport.h"

#include <QListView>
#include <QTest>
#include <QImage>
#include <QWidget>

namespace TestingViewTest {

inline CorvelInk ink()
{
    return CorvelInk{CorvelThemeManager::shared().palette()};
}

inline CorvelTestCaseResult result(const QString& name, const QString& status, std::optional<double> duration = {},
                                   std::optional<qint64> line = {}, const QString& path = QStringLiteral("tests/test_app.py"))
{
    return CorvelTestCaseResult{path + QStringLiteral("::") + name, name, path, status, duration, line};
}

// Corvel Helper is there and the project's snapshot (if any) finds pytest
// and coverage.py: in the embedded mode the project lacks nothing.
inline void makeReady(CorvelNativeWorkspaceModel& model)
{
    model.updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
    model.updateProject([](CorvelWorkspaceProjectState& project) {
        if (project.projectNeedSnapshot) {
            project.projectNeedSnapshot->projectToolStatus.pytestAvailable = true;
            project.projectNeedSnapshot->projectToolStatus.coverageAvailable = true;
            project.projectNeedSnapshot->dependencyStatus.reset();
        }
    });
}

// The widget as drawn, for a state whose picture in docs/ the end-to-end
// suite takes of the real window.
inline QImage grab(QWidget* widget)
{
    return widget->grab().toImage();
}

// Some pixel of `area` is within `tolerance` of `colour` in every channel.
inline bool shows(const QImage& picture, const QRect& area, const QColor& colour, int tolerance = 20)
{
    const QList<int> distances = channelDistances(picture, area, colour);
    return std::any_of(distances.cbegin(), distances.cend(), [tolerance](int distance) { return distance <= tolerance; });
}

// Clicks a list row at its centre; `twice`: a double click (a click, then
// the second press).
inline void clickRow(QListView* list, int row, bool twice = false)
{
    const QPoint centre = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    if (twice) {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    }
}

}  // namespace TestingViewTest
