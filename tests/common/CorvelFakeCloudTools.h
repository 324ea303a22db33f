/*
 * Builds fake command line tools on disk and reads back how they were called. `set` turns a list
 * of answers into one sh script per tool plus a pair of answer files per entry, which the script
 * prints when it runs. The scripts append to one common log, so `runs` gives the calls of
 * different tools in the order they were logged. The output functions supply JSON for the answers,
 * and `installSignedInCloudTools` joins both into a complete set. The scripts keep no state
 * between runs: the same arguments get the same answer until `set` is called again.
 */
#pragma once

// Stand-ins for docker, gcloud, aws and az: small sh programs in a folder
// that becomes the helper's whole PATH. Each logs its argv (one line per
// run, every argument in brackets) and answers a run whose arguments begin
// with a recorded prefix with that answer's stdout, stderr and exit status,
// optionally after sleeping. Anything else prints "unexpected" and exits 64.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

class CorvelFakeCloudTools {
public:
    // Matching is by text, not by whole words: the prefix "ps -a" answers "ps -a --format json"
    // and would answer "ps -all" as well. It is anchored at the start, so "start" does not answer
    // "restart".
    struct Answer {
        Answer(QString prefix, QByteArray out = {}, QByteArray error = {}, int exitCode = 0, int sleepSeconds = 0)
            : prefix(std::move(prefix)), out(std::move(out)), error(std::move(error)), exitCode(exitCode), sleepSeconds(sleepSeconds)
        {
        }
        QString prefix;  // the arguments joined by spaces, as the program is run
        QByteArray out;
        QByteArray error;
        int exitCode = 0;
        // Whole seconds, spent before any output is printed. The run is logged before the sleep,
        // so a test can see a slow call in `runs` while it is still pending.
        int sleepSeconds = 0;
    };

    // The path is pasted between single quotes into the scripts, so it must not contain one, and
    // it should be absolute because the scripts run in whatever working directory their caller
    // has. Creating "answers" also creates the folder itself.
    explicit CorvelFakeCloudTools(const QString& folder)
        : m_folder(folder)
    {
        QDir().mkpath(folder + QStringLiteral("/answers"));
    }

    QString folder() const { return m_folder; }
    QString logPath() const { return m_folder + QStringLiteral("/argv.log"); }

    // Replaces `tool`'s answers (later answers win over earlier ones of a
    // shorter prefix: the longest matching prefix is tried first).
    void set(const QString& tool, QList<Answer> answers)
    {
        // The shell takes the first branch that matches, hence the order by length: "config set
        // project" has to stand before a plain "config". The stable sort keeps the caller's order
        // for equal lengths, so of two identical prefixes the first one given wins. An empty
        // prefix sorts last and matches whatever is left.
        std::stable_sort(answers.begin(), answers.end(),
                         [](const Answer& a, const Answer& b) { return a.prefix.size() > b.prefix.size(); });
        // The line is written with one write: the helper runs several tools
        // at once, and pieces written one by one would interleave.
        QString script = QStringLiteral("#!/bin/sh\nline=$(printf '%s' '") + tool +
                         QStringLiteral("'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done)\nprintf '%s\\n' \"$line\" >> '") +
                         logPath() + QStringLiteral("'\ncase \"$*\" in\n");
        // Counts positions after sorting, not the caller's order. For the docker list at the end
        // of this file, "context show" is the longest prefix, so its output lands in docker-0.out.
        int index = 0;
        for (const Answer& answer : answers) {
            // A later `set` with fewer answers leaves the higher numbered files behind; the new
            // script does not mention them, so they have no effect.
            const QString base = m_folder + QStringLiteral("/answers/%1-%2").arg(tool).arg(index++);
            // Output goes into files so that the quotes, backslashes and line breaks of JSON need
            // no shell escaping. An empty answer still gets its file, which lets the script print
            // it without an error.
            write(base + QStringLiteral(".out"), answer.out);
            write(base + QStringLiteral(".err"), answer.error);
            QString pattern = answer.prefix;
            // A quote inside a quoted shell word has to close the word, add an escaped quote and
            // reopen it: it's becomes 'it'\''s'. As the prefix stays quoted, a * or ? in it is
            // literal, and only the * added after the closing quote is a wildcard.
            pattern.replace(u'\'', QStringLiteral("'\\''"));
            script += QStringLiteral("  '") + pattern + QStringLiteral("'*)");
            if (answer.sleepSeconds > 0) {
                script += QStringLiteral(" /bin/sleep %1;").arg(answer.sleepSeconds);
            }
            // The commands are called by full path because PATH holds only the fake tools. The
            // exit status comes last, so a failing answer still delivers both of its streams.
            script += QStringLiteral(" /bin/cat '%1.out'; /bin/cat '%1.err' >&2; exit %2;;\n").arg(base).arg(answer.exitCode);
        }
        // Reached after the log line was written, so an unplanned call also shows up in `runs`.
        script += QStringLiteral("  *) echo \"unexpected: $*\" >&2; exit 64;;\nesac\n");
        const QString path = m_folder + u'/' + tool;
        write(path, script.toUtf8());
        // A newly written file is not executable, so without this the tool could not be started.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Makes the tool look uninstalled, while its logged runs and answer files stay. Calling `set`
    // installs it again.
    void remove(const QString& tool) { QFile::remove(m_folder + u'/' + tool); }

    // Every logged run, "tool [arg] [arg]…".
    QStringList runs() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly)) {
            // The log exists only once a tool has run, so no file means no runs.
            return {};
        }
        // A run of docker with the arguments ps and -a comes back as "docker [ps] [-a]". The split
        // is by line, so an argument containing a line break would spread over two entries.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The scripts open the log for appending, which creates it again at the next run.
    void clearLog() { QFile::remove(logPath()); }

private:
    static void write(const QString& path, const QByteArray& bytes)
    {
        // The file is closed when this function returns, so its bytes are written out before a
        // tool can be started.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(bytes);
        }
    }

    // There is no destructor that cleans up; the folder and its contents belong to the caller.
    QString m_folder;
};

// Recorded outputs in each tool's own JSON form.
namespace CorvelFakeCloudOutputs {

// One JSON object per line, not an array, so it has to be parsed line by line. The second record
// lacks several keys of the first, such as "Networks" and "Size", and has empty ports. The names
// are in plain text order; comparing the numbers in them would put web9 before web10.
inline QByteArray dockerContainers()
{
    return R"({"Command":"\"python app.py\"","CreatedAt":"2026-12-01 10:00:00 +0000 UTC","ID":"a1b2c3d4e5f6","Image":"web:latest","Labels":"","LocalVolumes":"0","Mounts":"","Names":"web10","Networks":"bridge","Ports":"0.0.0.0:8080->80/tcp","RunningFor":"2 hours ago","Size":"0B","State":"running","Status":"Up 2 hours"}
{"Command":"\"redis-server\"","CreatedAt":"2026-12-01 09:00:00 +0000 UTC","ID":"0f0e0d0c0b0a","Image":"redis:7","Names":"web9","Ports":"","RunningFor":"3 hours ago","State":"exited","Status":"Exited (0) 1 hour ago"}
)";
}

// Both images share a repository and differ by tag, so the repository alone does not identify a
// row. The tags 3.12 and 3.9 are again in text order, the reverse of their numeric order.
inline QByteArray dockerImages()
{
    return R"({"Containers":"N/A","CreatedAt":"2026-11-30 08:00:00 +0000 UTC","CreatedSince":"2 weeks ago","Digest":"<none>","ID":"sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","Repository":"python","SharedSize":"N/A","Size":"1.02GB","Tag":"3.12","UniqueSize":"N/A","VirtualSize":"1.02GB"}
{"Containers":"N/A","CreatedAt":"2026-11-29 08:00:00 +0000 UTC","CreatedSince":"3 weeks ago","Digest":"<none>","ID":"sha256:fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210","Repository":"python","Size":"1.01GB","Tag":"3.9"}
)";
}

// An old CLI: no "IPv4" or "IPv6".
inline QByteArray dockerNetworks()
{
    // "Internal" is the string "false" and not a JSON boolean, so a reader that expects a boolean
    // does not get one.
    return R"({"CreatedAt":"2026-11-01 08:00:00 +0000 UTC","Driver":"bridge","ID":"9a8b7c6d5e4f","Internal":"false","Labels":"","Name":"bridge","Scope":"local"}
)";
}

inline QByteArray dockerVolumes()
{
    return R"({"Availability":"N/A","Driver":"local","Group":"N/A","Labels":"","Links":"N/A","Mountpoint":"/var/lib/docker/volumes/data/_data","Name":"data","Scope":"local","Size":"N/A","Status":"N/A"}
)";
}

inline QByteArray gcloudVersion()
{
    return R"({"Google Cloud SDK": "455.0.0", "bq": "2.0.99", "core": "2023.12.01", "gcloud-crc32c": "1.0.0", "gsutil": "5.27"})";
}

// `withProject` counts only when signed in: (false, true) gives the same account-less
// configuration as (false, false). With a project, the inactive configuration comes first, so a
// reader that takes the first entry instead of checking "is_active" ends up with other-project.
inline QByteArray gcloudConfigurations(bool signedIn, bool withProject)
{
    if (!signedIn) {
        return R"([{"is_active": true, "name": "default", "properties": {"core": {}}}])";
    }
    return withProject ? QByteArray(R"([{"is_active": false, "name": "other", "properties": {"core": {"account": "x@example.com", "project": "other-project"}}},
 {"is_active": true, "name": "default", "properties": {"core": {"account": "dev@example.com", "project": "my-project-1"}}}])")
                       : QByteArray(R"([{"is_active": true, "name": "default", "properties": {"core": {"account": "dev@example.com"}}}])");
}

// The id my-project-1 belongs to the name "Project 9" and is the project of the active
// configuration above, so entries have to be matched by id and not by name.
inline QByteArray gcloudProjects()
{
    return R"([{"createTime": "2026-01-01T00:00:00Z", "lifecycleState": "ACTIVE", "name": "Project 10", "projectId": "my-project-10", "projectNumber": "10"},
 {"createTime": "2026-01-01T00:00:00Z", "lifecycleState": "ACTIVE", "name": "Project 9", "projectId": "my-project-1", "projectNumber": "9"}])";
}

inline QByteArray gcloudRunServices()
{
    return R"([{"apiVersion": "serving.knative.dev/v1", "kind": "Service", "metadata": {"name": "api", "labels": {"cloud.googleapis.com/location": "europe-west1"}}, "status": {"url": "https://api-abc-ew.a.run.app", "conditions": [{"type": "Ready", "status": "True"}]}}])";
}

// Zone and machine type are full URLs whose last segment is the short name, here europe-west1-b
// and e2-micro. The external address sits two arrays deep, under "accessConfigs".
inline QByteArray gcloudComputeInstances()
{
    return R"([{"name": "vm-1", "zone": "https://www.googleapis.com/compute/v1/projects/p/zones/europe-west1-b", "machineType": "https://www.googleapis.com/compute/v1/projects/p/zones/europe-west1-b/machineTypes/e2-micro", "status": "RUNNING", "networkInterfaces": [{"networkIP": "10.0.0.2", "accessConfigs": [{"natIP": "34.1.2.3"}]}]}])";
}

inline QByteArray gcloudSQLInstances()
{
    return R"([{"name": "db-1", "databaseVersion": "POSTGRES_15", "region": "europe-west1", "state": "RUNNABLE", "connectionName": "p:europe-west1:db-1", "settings": {"tier": "db-f1-micro"}}])";
}

inline QByteArray awsIdentity()
{
    return R"({"UserId": "AIDAEXAMPLE", "Account": "123456789012", "Arn": "arn:aws:iam::123456789012:user/dev"})";
}

// Both instances belong to one reservation, so both levels have to be walked. The second has no
// "Tags" at all, which leaves its instance id as the only thing to show as a name.
inline QByteArray awsEC2()
{
    return R"({"Reservations": [{"Instances": [{"InstanceId": "i-0abc", "InstanceType": "t3.micro", "State": {"Code": 16, "Name": "running"}, "Tags": [{"Key": "Name", "Value": "web"}]},
 {"InstanceId": "i-0def", "InstanceType": "t3.small", "State": {"Code": 80, "Name": "stopped"}}]}]})";
}

// The service URL has no scheme, unlike the one in `gcloudRunServices`.
inline QByteArray awsAppRunner()
{
    return R"({"ServiceSummaryList": [{"ServiceName": "api", "ServiceId": "abc", "ServiceArn": "arn:aws:apprunner:eu-west-1:123456789012:service/api/abc", "ServiceUrl": "abc.eu-west-1.awsapprunner.com", "Status": "RUNNING"}]})";
}

inline QByteArray awsRDS()
{
    return R"({"DBInstances": [{"DBInstanceIdentifier": "db1", "Engine": "postgres", "DBInstanceStatus": "available"}]})";
}

inline QByteArray azureVersion()
{
    return R"({"azure-cli": "2.55.0", "azure-cli-core": "2.55.0", "azure-cli-telemetry": "1.1.0", "extensions": {}})";
}

inline QByteArray azureAccounts()
{
    return R"([{"cloudName": "AzureCloud", "homeTenantId": "t", "id": "11111111-2222-3333-4444-555555555555", "isDefault": true, "name": "Production", "state": "Enabled", "tenantId": "t", "user": {"name": "dev@example.com", "type": "user"}},
 {"cloudName": "AzureCloud", "homeTenantId": "t", "id": "66666666-7777-8888-9999-000000000000", "isDefault": false, "name": "Staging", "state": "Enabled", "tenantId": "t", "user": {"name": "dev@example.com", "type": "user"}}])";
}

// The resource group has no key of its own and appears only inside the id path, here as g. The
// same holds for the container app and SQL server below.
inline QByteArray azureVMs()
{
    return R"([{"id": "/subscriptions/s/resourceGroups/g/providers/Microsoft.Compute/virtualMachines/vm1", "name": "vm1", "hardwareProfile": {"vmSize": "Standard_B1s"}, "powerState": "VM running"}])";
}

// The host name is nested under "properties", "configuration" and "ingress", and comes without a
// scheme.
inline QByteArray azureContainerApps()
{
    return R"([{"id": "/subscriptions/s/resourceGroups/g/providers/Microsoft.App/containerApps/app1", "name": "app1", "properties": {"configuration": {"ingress": {"fqdn": "app1.example.azurecontainerapps.io"}}, "runningStatus": "Running", "provisioningState": "Succeeded"}}])";
}

inline QByteArray azureSQL()
{
    return R"([{"id": "/subscriptions/s/resourceGroups/g/providers/Microsoft.Sql/servers/sql1", "name": "sql1", "fullyQualifiedDomainName": "sql1.database.windows.net", "state": "Ready"}])";
}

}  // namespace CorvelFakeCloudOutputs

// The answers of tools that are signed in everywhere with resources to list.
inline void installSignedInCloudTools(CorvelFakeCloudTools& tools)
{
    using A = CorvelFakeCloudTools::Answer;
    namespace O = CorvelFakeCloudOutputs;
    // The action answers only report success: after "stop", the container list still shows web10
    // as running.
    tools.set(QStringLiteral("docker"), {A{QStringLiteral("version"), "27.3.1\n"}, A{QStringLiteral("context show"), "default\n"},
                                         A{QStringLiteral("ps -a"), O::dockerContainers()}, A{QStringLiteral("images"), O::dockerImages()},
                                         A{QStringLiteral("network ls"), O::dockerNetworks()},
                                         A{QStringLiteral("volume ls"), O::dockerVolumes()}, A{QStringLiteral("start"), "ok\n"},
                                         A{QStringLiteral("stop"), "ok\n"}, A{QStringLiteral("restart"), "ok\n"}});
    // An empty answer means silence and exit status 0. "config set project" succeeds this way, yet
    // the configuration list goes on naming my-project-1.
    tools.set(QStringLiteral("gcloud"),
              {A{QStringLiteral("version"), O::gcloudVersion()},
               A{QStringLiteral("config configurations list"), O::gcloudConfigurations(true, true)},
               A{QStringLiteral("projects list"), O::gcloudProjects()}, A{QStringLiteral("run services list"), O::gcloudRunServices()},
               A{QStringLiteral("compute instances list"), O::gcloudComputeInstances()},
               A{QStringLiteral("sql instances list"), O::gcloudSQLInstances()}, A{QStringLiteral("config set project"), {}},
               A{QStringLiteral("auth login"), {}}, A{QStringLiteral("auth revoke"), {}}});
    // Options have to follow the subcommand to match: "configure get region --profile staging"
    // gets eu-west-1, as it would for another profile, while "--profile staging configure get
    // region" falls through to exit status 64.
    tools.set(QStringLiteral("aws"),
              {A{QStringLiteral("--version"), "aws-cli/2.15.0 Python/3.11.6 Linux/6.1 exe/x86_64.debian.12\n"},
               A{QStringLiteral("configure list-profiles"), "default\nstaging\n"},
               A{QStringLiteral("configure get region"), "eu-west-1\n"}, A{QStringLiteral("sts get-caller-identity"), O::awsIdentity()},
               A{QStringLiteral("ec2 describe-instances"), O::awsEC2()},
               A{QStringLiteral("apprunner list-services"), O::awsAppRunner()},
               A{QStringLiteral("rds describe-db-instances"), O::awsRDS()}});
    // "account set" is accepted without effect, so Production remains the default subscription in
    // the account list.
    tools.set(QStringLiteral("az"),
              {A{QStringLiteral("version"), O::azureVersion()}, A{QStringLiteral("account list"), O::azureAccounts()},
               A{QStringLiteral("vm list"), O::azureVMs()}, A{QStringLiteral("containerapp list"), O::azureContainerApps()},
               A{QStringLiteral("sql server list"), O::azureSQL()}, A{QStringLiteral("account set"), {}},
               A{QStringLiteral("login"), {}}, A{QStringLiteral("logout"), {}}});
}
