#pragma once

#include <QString>

#include <optional>

#include "CorvelError.h"

// The error of every request to Corvel Helper. The first twelve kinds carry
// the sentence the feature reports; the next four have fixed texts. An error
// of another component that a request passes on unchanged (the request's
// time-out, a reply that does not decode, a body that cannot be written)
// travels as `underlying`, keeping its own domain, code and sentence.
class CorvelExternalHelperError {
public:
    enum class Kind {
        restartFailed,
        uninstallFailed,
        mcpFailed,
        terminalFailed,
        debugFailed,
        installFailed,
        githubFailed,
        gitFailed,
        dockerFailed,
        gcloudFailed,
        awsFailed,
        azureFailed,
        unavailable,
        invalidResponse,
        unauthorized,
        updateRequired,
        underlying,
    };

    CorvelExternalHelperError() = default;
    // One of the sixteen kinds of the helper client (not `underlying`).
    explicit CorvelExternalHelperError(Kind kind, QString message = {});

    static CorvelExternalHelperError restartFailed(QString message) { return CorvelExternalHelperError(Kind::restartFailed, std::move(message)); }
    static CorvelExternalHelperError uninstallFailed(QString message) { return CorvelExternalHelperError(Kind::uninstallFailed, std::move(message)); }
    static CorvelExternalHelperError mcpFailed(QString message) { return CorvelExternalHelperError(Kind::mcpFailed, std::move(message)); }
    static CorvelExternalHelperError terminalFailed(QString message) { return CorvelExternalHelperError(Kind::terminalFailed, std::move(message)); }
    static CorvelExternalHelperError debugFailed(QString message) { return CorvelExternalHelperError(Kind::debugFailed, std::move(message)); }
    static CorvelExternalHelperError installFailed(QString message) { return CorvelExternalHelperError(Kind::installFailed, std::move(message)); }
    static CorvelExternalHelperError githubFailed(QString message) { return CorvelExternalHelperError(Kind::githubFailed, std::move(message)); }
    static CorvelExternalHelperError gitFailed(QString message) { return CorvelExternalHelperError(Kind::gitFailed, std::move(message)); }
    static CorvelExternalHelperError dockerFailed(QString message) { return CorvelExternalHelperError(Kind::dockerFailed, std::move(message)); }
    static CorvelExternalHelperError gcloudFailed(QString message) { return CorvelExternalHelperError(Kind::gcloudFailed, std::move(message)); }
    static CorvelExternalHelperError awsFailed(QString message) { return CorvelExternalHelperError(Kind::awsFailed, std::move(message)); }
    static CorvelExternalHelperError azureFailed(QString message) { return CorvelExternalHelperError(Kind::azureFailed, std::move(message)); }
    static CorvelExternalHelperError unavailable() { return CorvelExternalHelperError(Kind::unavailable); }
    static CorvelExternalHelperError invalidResponse() { return CorvelExternalHelperError(Kind::invalidResponse); }
    static CorvelExternalHelperError unauthorized() { return CorvelExternalHelperError(Kind::unauthorized); }
    static CorvelExternalHelperError updateRequired() { return CorvelExternalHelperError(Kind::updateRequired); }
    // Another component's error, passed on unchanged.
    static CorvelExternalHelperError underlyingError(CorvelError error);

    // The request's time-out: the URL loading system's time-out error
    // (domain "NSURLErrorDomain", code -1001).
    static CorvelExternalHelperError timedOut();
    static CorvelError timedOutError();

    Kind kind() const { return m_kind; }
    // The error's sentence: the carried message for the twelve feature
    // kinds, the fixed text for the next four, the underlying error's sentence.
    QString message() const;
    // The underlying error, for `underlying`.
    const std::optional<CorvelError>& underlying() const { return m_underlying; }
    bool isTimedOut() const;

    CorvelError toCorvelError() const;

    bool operator==(const CorvelExternalHelperError&) const = default;

    static inline const QString kDomain = QStringLiteral("CorvelExternalHelperError");
    static inline const QString kURLErrorDomain = QStringLiteral("NSURLErrorDomain");
    static constexpr qint64 kURLTimedOutCode = -1001;

private:
    Kind m_kind = Kind::unavailable;
    QString m_message;
    std::optional<CorvelError> m_underlying;
};

inline CorvelError toCorvelError(const CorvelExternalHelperError& error)
{
    return error.toCorvelError();
}
