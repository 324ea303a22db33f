/*
 * Builds the Help menu and, in install(), adds the items from Navigate to Help to the shared
 * model. The manual's address is put together from a host name in the bundle's info dictionary
 * each time it is asked for. Tester items depend on operations that may be installed later.
 */
#include "CorvelBundle.h"
#include "CorvelCommandModel.h"
#include "CorvelMenuItemParts.h"
#include "CorvelMenuOperations.h"
#include "CorvelNavigateToHelpCommands.h"

#include <QDesktopServices>

namespace CorvelNavigateToHelpCommands {
namespace {

using namespace CorvelMenuItemParts;

const QString kManualHostKey = QStringLiteral("CorvelManualHost");

void openManual()
{
    // The help item has no rule and stays enabled, so a bundle without a usable host ends here and
    // nothing opens.
    const std::optional<QUrl> url = manualURL();
    if (!url)
        return;
    // An installed opener takes precedence over the desktop's own handler.
    if (const auto& open = CorvelMenuOperations::installed().openURL)
        open(*url);
    else
        QDesktopServices::openUrl(*url);
}

// A tester window, once its library is there.
CorvelCommandItem testerItem(const QString& id, const QString& title, const QString& symbol,
                             std::function<void()> CorvelMenuOperations::*show)
{
    // The member pointer selects the operation; rule and trigger both read it at the time they
    // run.
    return item(id, {CorvelMenus::help}, title, {}, {}, symbol,
                [show](const Context&) { return static_cast<bool>(CorvelMenuOperations::installed().*show); },
                [show](const Context&) { (CorvelMenuOperations::installed().*show)(); });
}

}  // namespace

std::optional<QUrl> manualURL()
{
    const QString host = CorvelBundle::main().infoDictionary().value(kManualHostKey).toString();
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host, QUrl::StrictMode);
    url.setPath(QStringLiteral("/manual/"));
    // A missing entry reads as an empty string. Strict mode refuses a host with characters such as
    // a space, which leaves the URL without one.
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QList<CorvelCommandItem> helpItems()
{
    const QStringList menu{CorvelMenus::help};
    // US keyboards send "?" as Shift with "/": both forms are bound.
    return {
        item(QStringLiteral("help.corvelHelp"), menu, QStringLiteral("Corvel Help"), QStringLiteral("⌘?"),
             {QStringLiteral("Ctrl+?"), QStringLiteral("Ctrl+Shift+?")}, QStringLiteral("questionmark.circle"), {},
             [](const Context&) { openManual(); }),
        divider(menu),
        testerItem(QStringLiteral("help.testerGuide"), QStringLiteral("Tester Guide…"), QStringLiteral("checklist"),
                   &CorvelMenuOperations::showTesterGuide),
        testerItem(QStringLiteral("help.openTesterTickets"), QStringLiteral("Open Tester Tickets…"),
                   QStringLiteral("bubble.left.and.text.bubble.right"), &CorvelMenuOperations::showTesterTickets),
    };
}

void install()
{
    static bool installed = false;
    if (installed)
        return;
    // Set before add(), whose signal may lead back here. One add() for the joined lists means one
    // rebuild for each bar already open.
    installed = true;
    CorvelCommandModel::shared().add(navigateItems() + codeAndRefactorItems() + runItems() + gitItems() + helpItems());
}

}  // namespace CorvelNavigateToHelpCommands
