#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

#include <tl/expected.hpp>

#include "CorvelError.h"

// The web editor's language modes, read once at launch from "ace_mode.json".
class QelFSAceBackend {
public:
    struct QelFSAceMode {
        QString name;
        QString caption;
        QString mode;
        QString extensions;
        bool operator==(const QelFSAceMode&) const = default;
    };

    static QelFSAceBackend& shared();

    QSet<QString> supported_extension;
    QList<QelFSAceMode> modes;

    // Nothing without the launch copy of "ace"; a read or format error leaves the table as it was.
    tl::expected<void, CorvelError> loadModes();
    tl::expected<void, CorvelError> loadModes(const QByteArray& json);
};

// A file of the launch copy of "ace" ("index.html", "ace_test.html", "ace_mode.json").
std::optional<QUrl> corvelACEFolderFile(const QString& name);
