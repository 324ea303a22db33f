// The helper's request bodies, service by service, read as the services read
// them before anything runs: a run's, a project task's and a coverage run's
// plan (CorvelHelperRunService), the terminal's size and a run's label, the
// project folder of the requests that change it, Git's paths and the cloud
// tools' identifiers. A body comes from a process of the user that may be
// compromised, so any JSON is possible. A plan that is made runs an absolute
// interpreter from an argument list without NUL characters, in an absolute
// folder, with the module or script the body named.
#include "CorvelExternalHelperClient.h"
#include "CorvelFuzzInput.h"
#include "CorvelHelperCloudService.h"
#include "CorvelHelperRequestBody.h"
#include "CorvelHelperRunService.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using RunService = CorvelHelperRunService;

void checkPlan(const tl::expected<RunService::Plan, RunService::PlanError>& plan, const QJsonObject& body)
{
    if (!plan) {
        CORVEL_FUZZ_CHECK(!plan.error().message.isEmpty());
        return;
    }
    const CorvelHelperProcess::Launch& launch = plan->launch;
    CORVEL_FUZZ_CHECK(QDir::isAbsolutePath(launch.program) && !launch.program.contains(QChar(0)));
    CORVEL_FUZZ_CHECK(QDir::isAbsolutePath(launch.workingDirectory));
    for (const QString& argument : launch.arguments) {
        CORVEL_FUZZ_CHECK(!argument.contains(QChar(0)));
    }
    const QString module = body.value(QStringLiteral("moduleName")).toString();
    if (!module.isEmpty() && launch.arguments.value(0) == QLatin1String("-m") && body.contains(QStringLiteral("code"))) {
        CORVEL_FUZZ_CHECK(CorvelHelperRequestBody::isModuleName(launch.arguments.value(1)));
    }
    const auto variables = launch.environment.keys();
    for (const QString& name : variables) {
        CORVEL_FUZZ_CHECK(!name.isEmpty() && !name.contains(u'=') && !name.contains(QChar(0)));
    }
}

// The keys the services check the meaning of, each read by a table as its
// route reads it.
void readFields(const QJsonObject& object)
{
    using Body = CorvelHelperRequestBody;
    struct Keys {
        qint64 columns = 80;
        qint64 rows = 24;
        std::optional<QString> filename;
        QMap<QString, QString> variables;
    };
    static const Body::Fields<Keys> fields{
        Body::defaulted("columns", &Keys::columns, 80), Body::defaulted("rows", &Keys::rows, 24),
        Body::optionalText("filename", &Keys::filename), Body::defaulted("environmentVariables", &Keys::variables)};
    if (const auto keys = Body::decode(fields, object)) {
        if (!Body::terminalSizeProblem(keys->columns, keys->rows)) {
            CORVEL_FUZZ_CHECK(keys->columns >= 1 && keys->columns <= Body::kMaxTerminalCells);
            CORVEL_FUZZ_CHECK(keys->rows >= 1 && keys->rows <= Body::kMaxTerminalCells);
        }
        if (keys->filename) {
            CORVEL_FUZZ_CHECK(!keys->filename->isEmpty());
            if (Body::isFileName(*keys->filename)) {
                CORVEL_FUZZ_CHECK(!keys->filename->contains(u'/') && *keys->filename != QLatin1String("..") &&
                                  *keys->filename != QLatin1String("."));
            }
        }
    } else {
        CORVEL_FUZZ_CHECK(keys.error().startsWith(QLatin1String("The request key \"")));
    }
    const auto project = Body::decode(Body::textKey("projectPath"), object);
    CORVEL_FUZZ_CHECK(project.has_value() == object.value(QLatin1String("projectPath")).isString());
    if (project && !Body::projectFolderProblem(project->text)) {
        CORVEL_FUZZ_CHECK(QFileInfo(project->text).isDir() && QFileInfo(project->text).canonicalFilePath() != QLatin1String("/"));
    }
    if (const auto absolute = Body::absolutePath(project ? project->text : QString())) {
        CORVEL_FUZZ_CHECK(QDir::isAbsolutePath(*absolute) && !absolute->contains(QChar(0)));
    }
    struct Input {
        QByteArray bytes;
    };
    static const Body::Fields<Input> input{Body::required("input", &Input::bytes)};
    if (const auto read = Body::decode(input, object)) {
        CORVEL_FUZZ_CHECK(object.value(QLatin1String("input")).isString());
    }
    const auto package = Body::decode(Body::textKey("package"), object);
    if (const auto requirement = Body::packageRequirement(package ? package->text : QString())) {
        CORVEL_FUZZ_CHECK(!requirement->startsWith(u'-') && !requirement->contains(u'\n'));
    }
}

// The Git operation's paths and the cloud tools' identifiers as the services
// check them: an accepted value never reads as an option.
void readIdentifiers(const QJsonObject& object)
{
    for (const QJsonValue& path : object.value(QStringLiteral("paths")).toArray()) {
        const QString text = path.toString();
        if (CorvelExternalHelperClient::passesStrictPathCheck(text)) {
            CORVEL_FUZZ_CHECK(!text.startsWith(u'/') && !CorvelExternalHelperClient::containsControlCharacter(text));
        }
    }
    for (const QString& key : {QStringLiteral("containerID"), QStringLiteral("projectID"), QStringLiteral("subscriptionID"),
                               QStringLiteral("profile"), QStringLiteral("region")}) {
        const QString text = object.value(key).toString();
        const bool accepted = CorvelHelperCloudService::isContainerID(text) ||
                              CorvelHelperCloudService::isGCloudProjectID(text) ||
                              CorvelHelperCloudService::isAzureSubscriptionID(text) ||
                              CorvelHelperCloudService::isAWSProfile(text) || CorvelHelperCloudService::isAWSRegion(text);
        if (accepted) {
            CORVEL_FUZZ_CHECK(!text.isEmpty() && !text.startsWith(u'-') && !text.contains(u'\n') && !text.contains(QChar(0)));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t service = input.byte();
    const QJsonDocument document = QJsonDocument::fromJson(input.rest());
    if (!document.isObject()) {
        return 0;
    }
    const QJsonObject body = document.object();
    switch (service % 5) {
    case 0:
        checkPlan(RunService::planPythonRun(body), body);
        break;
    case 1:
        checkPlan(RunService::planProjectTask(body), body);
        break;
    case 2:
        checkPlan(RunService::planCoverage(body), body);
        break;
    case 3:
        readFields(body);
        break;
    default:
        readIdentifiers(body);
        break;
    }
    return 0;
}
