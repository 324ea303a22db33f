#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <optional>

#include "CorvelError.h"
#include "CorvelJSONReader.h"

// What the package manager remembers for a project. Every key may be missing.
struct CorvelPackageManagerState {
    std::optional<QString> lastSearchQuery;
    std::optional<QString> lastSelectedPackageName;
    std::optional<QString> lastInstalledPackageName;
    bool lastUsedHelper = false;  // true: into the project's .venv through Corvel Helper
    QStringList additionalIndexURLs;

    static const CorvelPackageManagerState& empty();

    QString summaryText() const;
    QString helpText() const;
    std::optional<QString> lastInstallText() const;

    static const CorvelJSONReader::Fields<CorvelPackageManagerState>& fields();
    QJsonObject toJson() const { return fields().encode(*this); }
    static tl::expected<CorvelPackageManagerState, CorvelError> decodeJson(const QJsonValue& json) { return fields().decode(json); }

    bool operator==(const CorvelPackageManagerState&) const = default;
};

// Texts that describe a package-manager state to the user.
struct CorvelPackageManagerPresentation {
    QString summary;
    std::optional<QString> backendText;
    QString help;
    std::optional<CorvelPackageManagerState> state;

    explicit CorvelPackageManagerPresentation(const CorvelPackageManagerState& state);

    bool operator==(const CorvelPackageManagerPresentation&) const = default;
};
