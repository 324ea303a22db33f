#pragma once

#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"

// Where the guide page and the chapter being shown are copied, so the page
// can read them through file URLs.
struct ZVKGuideUrlUtility {
    static inline QString guide_folder = QStringLiteral("Guide");
    static inline std::optional<QUrl> markdown_folder_url;

    static std::optional<QUrl> support_url(const QString& name);
    // Replaces Application Support/Guide/Markdown with a fresh copy of the
    // bundle's "Markdown" folder (a link there is removed, never followed).
    static tl::expected<void, CorvelError> setup_guide_folders();
    // The page the view may show: the copy's indexmd.html.
    static std::optional<QUrl> page_url();
};
