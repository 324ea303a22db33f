#pragma once

#include <QDir>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "CorvelControllerTestAccess.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelInk.h"
#include "CorvelPixelTestSupport.h"
#include "CorvelMenuRows.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelPackageRows.h"
#include "CorvelThemeManager.h"

Q_DECLARE_METATYPE(CorvelPackageEntry)
Q_DECLARE_METATYPE(CorvelExternalHelperClient::PythonPackageSearchResult)
Q_DECLARE_METATYPE(std::optional<CorvelExternalHelperClient::PythonPackage>)

namespace PackagesViewTest {

using Package = CorvelExternalHelperClient::PythonPackage;
using Result = CorvelExternalHelperClient::PythonPackageSearchResult;

inline CorvelInk ink()
{
    return CorvelInk{CorvelThemeManager::shared().palette()};
}

inline Package package(const QString& name, const QString& version, std::optional<QString> latest = std::nullopt)
{
    return Package{name, version, std::move(latest)};
}

inline Result result(const QString& name, const QString& latest = QStringLiteral("1.0"), const QString& summary = {})
{
    Result found;
    found.name = name;
    found.latestVersion = latest;
    found.summary = summary;
    return found;
}

inline void setPackages(CorvelNativeWorkspaceModel& model,
                        const std::function<void(CorvelWorkspacePackagesState&)>& change)
{
    updatePackages(model, change);
}

// A project environment with demo 1.0 (1.1 out) and pip, a search for
// "dem" with demo selected and its details loaded.
inline void fillDemo(CorvelWorkspacePackagesState& packages)
{
    packages.packageEnvironmentReady = true;
    packages.environmentStatus = QStringLiteral("Project .venv · Python 3.11.2");
    packages.installedPackages = {"demo 1.0", "pip 23.0.1"};
    packages.pythonPackages = {package("demo", "1.0", QStringLiteral("1.1")), package("pip", "23.0.1")};
    packages.packageSearchText = QStringLiteral("dem");
    packages.packageSearchStatus = QStringLiteral("2 packages found for dem.");
    packages.packageSearchResults = {result("demo", "1.1", QStringLiteral("A demo package")),
                                     result("demo-extras", "0.3")};
    packages.selectedPackageName = QStringLiteral("demo");
    Result details = result("demo", "1.1", QStringLiteral("A demo package"));
    details.description = QStringLiteral("Longer words about the demo package.");
    details.requiresPython = QStringLiteral(">=3.9");
    details.author = QStringLiteral("Demo Team");
    details.license = QStringLiteral("MIT");
    details.links = {{QStringLiteral("Source"), QUrl(QStringLiteral("https://git.example.com/demo"))}};
    packages.packageDetails = details;
}

// The widget as drawn, also written as packages-<name>.png to the folder
// CORVEL_PACKAGES_PICTURES names.
inline QImage save(QWidget* widget, const QString& name)
{
    const QImage picture = widget->grab().toImage();
    const QString folder = qEnvironmentVariable("CORVEL_PACKAGES_PICTURES");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        picture.save(folder + QStringLiteral("/packages-") + name + QStringLiteral(".png"));
    }
    return picture;
}

// A widget on the canvas ground, shown.
struct Framed {
    std::unique_ptr<QWidget> frame;
    Framed(QWidget* content, QSize size) : frame(std::make_unique<QWidget>())
    {
        frame->setObjectName(QStringLiteral("frame"));
        frame->setStyleSheet(
            QStringLiteral("QWidget#frame { background: %1; }").arg(corvelStyleColour(ink().palette.canvas)));
        auto* layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        frame->resize(size);
        frame->show();
    }
};

// Some pixel of `area` is within `tolerance` of `colour` in every channel.
inline bool shows(const QImage& picture, const QRect& area, const QColor& colour, int tolerance = 16)
{
    const QList<int> distances = channelDistances(picture, area, colour);
    return std::any_of(distances.cbegin(), distances.cend(), [tolerance](int d) { return d <= tolerance; });
}

// A menu's rows as shown: titles, "-" for separators, " (off)" when
// disabled, a section's title with ":" before its rows.
inline QStringList titles(const QList<CorvelMenuRow>& rows)
{
    QStringList shown;
    for (const CorvelMenuRow& row : CorvelMenuRows::tidied(rows)) {
        if (row.kind == CorvelMenuRow::Kind::section) {
            shown.append(row.title + QStringLiteral(":"));
            for (const CorvelMenuRow& inner : row.rows) {
                shown.append(inner.title + (inner.enabled ? "" : " (off)"));
            }
            continue;
        }
        shown.append(row.kind == CorvelMenuRow::Kind::separator ? QStringLiteral("-")
                                                                : row.title + (row.enabled ? "" : " (off)"));
    }
    return shown;
}

}  // namespace PackagesViewTest
