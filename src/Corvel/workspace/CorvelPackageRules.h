#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "CorvelExternalHelperClient.h"
#include "CorvelProject.h"

// What the Packages views derive from the model's installed list: the
// installed record of a name, its install state, the update count and the
// install and update entries of the rows' menus, the details pane's header
// and its menu. Pure functions, so the views and their tests share them.
namespace CorvelPackageRules {

using PythonPackage = CorvelExternalHelperClient::PythonPackage;

// The first installed package whose name equals `name` ignoring case.
std::optional<PythonPackage> installedPackage(const QString& name, const QList<PythonPackage>& packages);
// A newer version is known: `latestVersion` present and differing from
// `version` as text.
bool hasUpdate(const PythonPackage& package);
// The number of packages with an update.
qsizetype availableUpdateCount(const QList<PythonPackage>& packages);
// "1 update", else the count and " updates".
QString updateCountText(qsizetype count);
// "Update requests to 2.32.3".
QString updateToolTip(const QString& name, const QString& latestVersion);
// "Project .venv", or "Custom Python" in mode custom.
QString installTargetName(CorvelInterpreterMode mode);

enum class InstallState { notInstalled, current, outdated };
InstallState installState(const std::optional<PythonPackage>& record);

// One install or update entry (a menu entry, a button, or the plain
// "Installed" label that is not clickable).
struct Entry {
    enum class Kind { install, update, installedLabel };
    Kind kind = Kind::install;
    QString title;
    QString symbol;
    bool enabled = false;
    bool operator==(const Entry&) const = default;
};

// The state of the model the entries depend on.
struct Context {
    CorvelInterpreterMode mode = CorvelInterpreterMode::embedded;
    bool updating = false;  // an install or update runs
    bool canManagePackages = false;
};

// The second entry of a search row's menu: install, update or the
// "Installed" label.
Entry searchRowEntry(const std::optional<PythonPackage>& record, const Context& context);
// The update entry of an installed row's menu, only for an outdated record.
std::optional<Entry> installedRowEntry(const std::optional<PythonPackage>& record, const Context& context);
// The details pane's header control: "Install in …", "Update" or the label.
Entry detailsHeaderControl(const std::optional<PythonPackage>& record, const Context& context);
// The first entry of the details pane's menu; none for a current package.
std::optional<Entry> detailsMenuEntry(const std::optional<PythonPackage>& record, const Context& context);

}  // namespace CorvelPackageRules
