/*
 * Copies the bundle's Markdown folder into the guide's support folder and gives file URLs into
 * that copy. setup_guide_folders() has to run first: it sets markdown_folder_url, from which
 * page_url() builds its answer.
 */
#include "ZVKGuideUrlUtility.h"

#include "CorvelBundle.h"
#include "CorvelFileManager.h"
#include "CorvelStandardPaths.h"
#include "KoLogger.h"

#include <QDir>
#include <QFileInfo>

std::optional<QUrl> ZVKGuideUrlUtility::support_url(const QString& name)
{
    const QString support = CorvelStandardPaths::applicationSupportDirectory();
    if (support.isEmpty()) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(support + u'/' + name);
}

tl::expected<void, CorvelError> ZVKGuideUrlUtility::setup_guide_folders()
{
    const auto guide = support_url(guide_folder);
    // A missing support directory is no error, but it leaves the folder URL as it was, so
    // page_url() may still give nothing.
    if (!guide) {
        return {};
    }
    const QString guidePath = guide->toLocalFile();
    if (!QDir().mkpath(guidePath)) {
        return tl::unexpected(CorvelError(QStringLiteral("NSCocoaErrorDomain"), 513,
                                          QStringLiteral("The folder “%1” couldn’t be created.").arg(guide_folder)));
    }
    const QString markdown = guidePath + QStringLiteral("/Markdown");
    // The old copy goes first, so files the bundle no longer has do not linger.
    if (CorvelFileManager::fileExists(markdown)) {
        if (auto removed = CorvelFileManager::removeItem(markdown); !removed) {
            return tl::unexpected(removed.error());
        }
    }
    const QString bundled = CorvelBundle::resourceDirectory() + QStringLiteral("/Markdown");
    if (QFileInfo(bundled).isDir()) {
        // Made again at every setup: nothing waits for the disk.
        if (auto copied = CorvelFileManager::copyItem(bundled, markdown, CorvelFileManager::CopySync::none); !copied) {
            return tl::unexpected(copied.error());
        }
    }
    // Reached only when no step failed; an error return above keeps the earlier value.
    markdown_folder_url = QUrl::fromLocalFile(markdown);
    return {};
}

std::optional<QUrl> ZVKGuideUrlUtility::page_url()
{
    if (!markdown_folder_url) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(markdown_folder_url->toLocalFile() + QStringLiteral("/indexmd.html"));
}
