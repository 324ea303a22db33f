#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <memory>

#include "CorvelError.h"

// The platform's security-scoped bookmarks of file URLs: making bookmark data
// for a URL, resolving data back to a URL (with a stale flag), and starting and
// stopping access on a URL. Option values are the platform's numbering.
class CorvelURLBookmarks {
public:
    enum CreationOption : quint32 {
        withSecurityScope = 1u << 11,                 // 2048
        securityScopeAllowOnlyReadAccess = 1u << 12,  // 4096
    };
    enum ResolutionOption : quint32 {
        resolveWithSecurityScope = 1u << 10,
    };
    struct Resolution {
        QUrl url;
        bool isStale = false;
    };

    virtual ~CorvelURLBookmarks() = default;

    virtual tl::expected<QByteArray, CorvelError> bookmarkData(const QUrl& url, quint32 creationOptions) = 0;
    virtual tl::expected<Resolution, CorvelError> resolveBookmarkData(const QByteArray& data,
                                                                      quint32 resolutionOptions) = 0;
    // False when the platform refuses.
    virtual bool startAccessingSecurityScopedResource(const QUrl& url) = 0;
    virtual void stopAccessingSecurityScopedResource(const QUrl& url) = 0;

    // The process's bookmark facility (the Linux form below).
    static std::shared_ptr<CorvelURLBookmarks> system();
};

// The Linux form: bookmark data is a small record of the item's absolute path
// plus its device and inode numbers. Resolving reports stale when the path now
// names another item, and fails when it names none. Access is counted, not
// enforced: Linux has no sandbox to open.
class CorvelPathBookmarks final : public CorvelURLBookmarks {
public:
    tl::expected<QByteArray, CorvelError> bookmarkData(const QUrl& url, quint32 creationOptions) override;
    tl::expected<Resolution, CorvelError> resolveBookmarkData(const QByteArray& data, quint32 resolutionOptions) override;
    bool startAccessingSecurityScopedResource(const QUrl& url) override;
    void stopAccessingSecurityScopedResource(const QUrl& url) override;

    // How many accesses are running on `url`'s path.
    int activeAccessCount(const QUrl& url) const;

private:
    mutable QMutex m_mutex;
    QHash<QString, int> m_accessCounts;
};
