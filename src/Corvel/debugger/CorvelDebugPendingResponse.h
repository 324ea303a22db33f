#pragma once

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelDebugSessionModel.h"

// One request waiting for its adapter response. It is completed exactly
// once (response, time-out, failed write or the session's end); the waiting
// request holds it and awaits `completed`.
class CorvelDebugPendingResponse : public QObject {
    Q_OBJECT
public:
    using Outcome = tl::expected<QJsonObject, CorvelDebugSessionError>;

    CorvelDebugPendingResponse() { m_timeout.setSingleShot(true); }

    QTimer& timeout() { return m_timeout; }
    const std::optional<Outcome>& outcome() const { return m_outcome; }

    void complete(Outcome outcome)
    {
        if (m_outcome) {
            return;
        }
        m_timeout.stop();
        m_outcome = std::move(outcome);
        Q_EMIT completed();
    }

Q_SIGNALS:
    void completed();

private:
    QTimer m_timeout;
    std::optional<Outcome> m_outcome;
};
