#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

#include "CorvelHelperJson.h"

// The answer of "v1/project/language-feature", and the package index's
// per-project document with the package detail rows made from it.
namespace CorvelHelperRecords {

struct LanguageDefinition {
    QString filePath;
    std::optional<QString> relativePath;
    qint64 line = 0;
    qint64 column = 0;

    static const CorvelHelperJson::Fields<LanguageDefinition>& fields();
    static std::optional<LanguageDefinition> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const LanguageDefinition&) const = default;
};

struct LanguageCompletion {
    QString label;
    std::optional<QString> detail;
    std::optional<qint64> kind;
    std::optional<QString> insertText;

    static const CorvelHelperJson::Fields<LanguageCompletion>& fields();
    static std::optional<LanguageCompletion> fromJson(const QJsonValue& json) { return fields().decode(json); }
    // Absent optional fields are left out (the web editor reads this form).
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const LanguageCompletion&) const = default;
};

struct LanguageChangedFile {
    QString filePath;
    std::optional<QString> relativePath;
    qint64 editCount = 0;

    static const CorvelHelperJson::Fields<LanguageChangedFile>& fields();
    static std::optional<LanguageChangedFile> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const LanguageChangedFile&) const = default;
};

// Every key may be missing or null and then takes its default; a key of
// another type, or a malformed array element, still fails.
struct LanguageFeatureResult {
    bool ok = false;
    QString feature;
    std::optional<QString> hover;
    QList<LanguageDefinition> definitions;
    QList<LanguageDefinition> references;
    QList<LanguageCompletion> completions;
    QList<LanguageChangedFile> changedFiles;
    QString stderrText;  // key "stderr"
    std::optional<QString> pythonExecutable;
    std::optional<QString> virtualEnvironment;

    static const CorvelHelperJson::Fields<LanguageFeatureResult>& fields();
    static std::optional<LanguageFeatureResult> fromJson(const QJsonValue& json) { return fields().decode(json); }
    QJsonObject toJson() const { return fields().encode(*this); }
    bool operator==(const LanguageFeatureResult&) const = default;
};

// "info" of the package index's per-project JSON document.
struct PyPIPackageInfo {
    QString name;
    QString version;
    std::optional<QString> summary;
    std::optional<QString> description;
    std::optional<QString> descriptionContentType;  // "description_content_type"
    std::optional<QString> author;
    std::optional<QString> authorEmail;  // "author_email"
    std::optional<QString> license;
    std::optional<QString> licenseExpression;  // "license_expression"
    std::optional<QString> requiresPython;     // "requires_python"
    std::optional<QString> packageURL;         // "package_url"
    std::optional<QString> homePage;           // "home_page"
    std::optional<QMap<QString, QString>> projectURLs;  // "project_urls"

    static const CorvelHelperJson::Fields<PyPIPackageInfo>& fields();
    static std::optional<PyPIPackageInfo> fromJson(const QJsonValue& json) { return fields().decode(json); }
    bool operator==(const PyPIPackageInfo&) const = default;
};

struct PyPIPackageResponse {
    PyPIPackageInfo info;

    static const CorvelHelperJson::Fields<PyPIPackageResponse>& fields();
    static std::optional<PyPIPackageResponse> fromJson(const QJsonValue& json) { return fields().decode(json); }
    bool operator==(const PyPIPackageResponse&) const = default;
};

struct PythonPackageLink {
    QString title;
    QUrl url;

    // The title in lower case, ":", the URL's absolute text.
    QString id() const { return title.toLower() + u':' + url.toString(QUrl::FullyEncoded); }
    bool operator==(const PythonPackageLink&) const = default;
};

struct PythonPackageSearchResult {
    QString name;
    QString latestVersion;
    QString summary;
    QString description;
    std::optional<QString> descriptionContentType;
    std::optional<QString> author;
    std::optional<QString> authorEmail;
    std::optional<QString> license;
    std::optional<QString> requiresPython;
    QUrl packageURL;
    QList<PythonPackageLink> links;

    QString id() const { return name.toLower(); }
    bool operator==(const PythonPackageSearchResult&) const = default;
};

}  // namespace CorvelHelperRecords
