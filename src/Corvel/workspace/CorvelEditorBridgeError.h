#pragma once

#include <QString>

#include "CorvelError.h"

// The two failures of reaching "the editor" through the editor bridge, the
// same whichever editor engine is active. Header-only, like the coordinator
// interfaces that report it.
class CorvelEditorBridgeError {
public:
    enum class Kind { editorUnavailable, largeFileRequiresPagedEditing };

    static inline const QString domain = QStringLiteral("CorvelACEBridgeModel.BridgeError");

    constexpr CorvelEditorBridgeError(Kind kind) : m_kind(kind) {}  // NOLINT: a case is a value
    Kind kind() const { return m_kind; }
    QString message() const
    {
        switch (m_kind) {
        case Kind::editorUnavailable:
            return QStringLiteral("The active editor is not ready. No file was saved.");
        case Kind::largeFileRequiresPagedEditing:
            return QStringLiteral("This command needs the entire file. Edit and save large files one page at a time.");
        }
        return {};
    }
    CorvelError toCorvelError() const { return CorvelError(domain, static_cast<qint64>(m_kind), message()); }

    // Whether `error` is this bridge error.
    static bool matches(const CorvelError& error, Kind kind)
    {
        return error.domain() == domain && error.code() == static_cast<qint64>(kind);
    }

    bool operator==(const CorvelEditorBridgeError&) const = default;

private:
    Kind m_kind;
};

inline CorvelError toCorvelError(const CorvelEditorBridgeError& error)
{
    return error.toCorvelError();
}
