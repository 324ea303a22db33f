#pragma once

#include <QList>

#include "CorvelWorkspaceValueTypes.h"

// Bookmarks and breakpoints.
struct CorvelWorkspaceMarksState {
    QList<CorvelBookmark> bookmarks;  // always in the bookmark order
    bool operator==(const CorvelWorkspaceMarksState&) const = default;
};
