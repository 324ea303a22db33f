#pragma once

#include <QString>

// A project's custom interpreter path, trimmed and classified before a run
// hands it to Corvel Helper.
struct CorvelCustomInterpreterPath {
    enum class Kind { empty, notAbsolute, notFound, folder, file };

    QString path;  // trimmed
    Kind kind = Kind::empty;

    static CorvelCustomInterpreterPath validate(const QString& path);
    // The sentence for the user; empty for a usable file.
    QString problem() const;

    bool operator==(const CorvelCustomInterpreterPath&) const = default;
};
