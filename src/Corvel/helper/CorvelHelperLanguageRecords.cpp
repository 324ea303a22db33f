#include "CorvelHelperLanguageRecords.h"

#include "CorvelHelperJson.h"

using namespace Qt::StringLiterals;
using CorvelHelperJson::Decoder;
using CorvelHelperJson::put;

namespace CorvelHelperRecords {

std::optional<LanguageDefinition> LanguageDefinition::fromJson(const QJsonValue& json)
{
    LanguageDefinition r;
    Decoder d(json);
    d.required("filePath"_L1, r.filePath)
        .optional("relativePath"_L1, r.relativePath)
        .required("line"_L1, r.line)
        .required("column"_L1, r.column);
    return d.finish(std::move(r));
}

QJsonObject LanguageDefinition::toJson() const
{
    QJsonObject o{{"filePath"_L1, filePath}, {"line"_L1, line}, {"column"_L1, column}};
    put(o, "relativePath"_L1, relativePath);
    return o;
}

std::optional<LanguageCompletion> LanguageCompletion::fromJson(const QJsonValue& json)
{
    LanguageCompletion r;
    Decoder d(json);
    d.required("label"_L1, r.label)
        .optional("detail"_L1, r.detail)
        .optional("kind"_L1, r.kind)
        .optional("insertText"_L1, r.insertText);
    return d.finish(std::move(r));
}

QJsonObject LanguageCompletion::toJson() const
{
    QJsonObject o{{"label"_L1, label}};
    put(o, "detail"_L1, detail);
    put(o, "kind"_L1, kind);
    put(o, "insertText"_L1, insertText);
    return o;
}

std::optional<LanguageChangedFile> LanguageChangedFile::fromJson(const QJsonValue& json)
{
    LanguageChangedFile r;
    Decoder d(json);
    d.required("filePath"_L1, r.filePath)
        .optional("relativePath"_L1, r.relativePath)
        .required("editCount"_L1, r.editCount);
    return d.finish(std::move(r));
}

QJsonObject LanguageChangedFile::toJson() const
{
    QJsonObject o{{"filePath"_L1, filePath}, {"editCount"_L1, editCount}};
    put(o, "relativePath"_L1, relativePath);
    return o;
}

std::optional<LanguageFeatureResult> LanguageFeatureResult::fromJson(const QJsonValue& json)
{
    LanguageFeatureResult r;
    Decoder d(json);
    d.defaulted("ok"_L1, r.ok, false)
        .defaulted("feature"_L1, r.feature, QString())
        .optional("hover"_L1, r.hover)
        .defaulted("definitions"_L1, r.definitions, {})
        .defaulted("references"_L1, r.references, {})
        .defaulted("completions"_L1, r.completions, {})
        .defaulted("changedFiles"_L1, r.changedFiles, {})
        .defaulted("stderr"_L1, r.stderrText, QString())
        .optional("pythonExecutable"_L1, r.pythonExecutable)
        .optional("virtualEnvironment"_L1, r.virtualEnvironment);
    return d.finish(std::move(r));
}

QJsonObject LanguageFeatureResult::toJson() const
{
    QJsonObject o{{"ok"_L1, ok}, {"feature"_L1, feature}, {"stderr"_L1, stderrText}};
    put(o, "hover"_L1, hover);
    put(o, "definitions"_L1, definitions);
    put(o, "references"_L1, references);
    put(o, "completions"_L1, completions);
    put(o, "changedFiles"_L1, changedFiles);
    put(o, "pythonExecutable"_L1, pythonExecutable);
    put(o, "virtualEnvironment"_L1, virtualEnvironment);
    return o;
}

std::optional<PyPIPackageInfo> PyPIPackageInfo::fromJson(const QJsonValue& json)
{
    PyPIPackageInfo r;
    Decoder d(json);
    d.required("name"_L1, r.name)
        .required("version"_L1, r.version)
        .optional("summary"_L1, r.summary)
        .optional("description"_L1, r.description)
        .optional("description_content_type"_L1, r.descriptionContentType)
        .optional("author"_L1, r.author)
        .optional("author_email"_L1, r.authorEmail)
        .optional("license"_L1, r.license)
        .optional("license_expression"_L1, r.licenseExpression)
        .optional("requires_python"_L1, r.requiresPython)
        .optional("package_url"_L1, r.packageURL)
        .optional("home_page"_L1, r.homePage)
        .optional("project_urls"_L1, r.projectURLs);
    return d.finish(std::move(r));
}

std::optional<PyPIPackageResponse> PyPIPackageResponse::fromJson(const QJsonValue& json)
{
    PyPIPackageResponse r;
    Decoder d(json);
    d.required("info"_L1, r.info);
    return d.finish(std::move(r));
}

}  // namespace CorvelHelperRecords
