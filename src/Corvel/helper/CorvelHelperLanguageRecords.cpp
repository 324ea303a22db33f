#include "CorvelHelperLanguageRecords.h"

#include "CorvelHelperJson.h"

using CorvelJsonFields::defaulted;
using CorvelJsonFields::optional;
using CorvelJsonFields::required;

namespace CorvelHelperRecords {

const CorvelHelperJson::Fields<LanguageDefinition>& LanguageDefinition::fields()
{
    static const CorvelHelperJson::Fields<LanguageDefinition> table{
        required("filePath", &LanguageDefinition::filePath),
        optional("relativePath", &LanguageDefinition::relativePath),
        required("line", &LanguageDefinition::line),
        required("column", &LanguageDefinition::column)};
    return table;
}

const CorvelHelperJson::Fields<LanguageCompletion>& LanguageCompletion::fields()
{
    static const CorvelHelperJson::Fields<LanguageCompletion> table{
        required("label", &LanguageCompletion::label),
        optional("detail", &LanguageCompletion::detail),
        optional("kind", &LanguageCompletion::kind),
        optional("insertText", &LanguageCompletion::insertText)};
    return table;
}

const CorvelHelperJson::Fields<LanguageChangedFile>& LanguageChangedFile::fields()
{
    static const CorvelHelperJson::Fields<LanguageChangedFile> table{
        required("filePath", &LanguageChangedFile::filePath),
        optional("relativePath", &LanguageChangedFile::relativePath),
        required("editCount", &LanguageChangedFile::editCount)};
    return table;
}

const CorvelHelperJson::Fields<LanguageFeatureResult>& LanguageFeatureResult::fields()
{
    static const CorvelHelperJson::Fields<LanguageFeatureResult> table{
        defaulted("ok", &LanguageFeatureResult::ok),
        defaulted("feature", &LanguageFeatureResult::feature),
        optional("hover", &LanguageFeatureResult::hover),
        defaulted("definitions", &LanguageFeatureResult::definitions),
        defaulted("references", &LanguageFeatureResult::references),
        defaulted("completions", &LanguageFeatureResult::completions),
        defaulted("changedFiles", &LanguageFeatureResult::changedFiles),
        defaulted("stderr", &LanguageFeatureResult::stderrText),
        optional("pythonExecutable", &LanguageFeatureResult::pythonExecutable),
        optional("virtualEnvironment", &LanguageFeatureResult::virtualEnvironment)};
    return table;
}

// The package index's own keys.
const CorvelHelperJson::Fields<PyPIPackageInfo>& PyPIPackageInfo::fields()
{
    static const CorvelHelperJson::Fields<PyPIPackageInfo> table{
        required("name", &PyPIPackageInfo::name),
        required("version", &PyPIPackageInfo::version),
        optional("summary", &PyPIPackageInfo::summary),
        optional("description", &PyPIPackageInfo::description),
        optional("description_content_type", &PyPIPackageInfo::descriptionContentType),
        optional("author", &PyPIPackageInfo::author),
        optional("author_email", &PyPIPackageInfo::authorEmail),
        optional("license", &PyPIPackageInfo::license),
        optional("license_expression", &PyPIPackageInfo::licenseExpression),
        optional("requires_python", &PyPIPackageInfo::requiresPython),
        optional("package_url", &PyPIPackageInfo::packageURL),
        optional("home_page", &PyPIPackageInfo::homePage),
        optional("project_urls", &PyPIPackageInfo::projectURLs)};
    return table;
}

const CorvelHelperJson::Fields<PyPIPackageResponse>& PyPIPackageResponse::fields()
{
    static const CorvelHelperJson::Fields<PyPIPackageResponse> table{
        required("info", &PyPIPackageResponse::info)};
    return table;
}

}  // namespace CorvelHelperRecords
