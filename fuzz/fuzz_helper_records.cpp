// The records the application reads from the helper's reply bodies (and
// from the release channel), through the client's own decoding: the first
// byte picks the record, the rest is the body. A record that decodes writes
// out as JSON that decodes to the same record; the two orders of names the
// client sorts with are orders.
#include "CorvelExternalHelperClient.h"
#include "CorvelExternalHelperClientPrivate.h"
#include "CorvelFuzzInput.h"
#include "CorvelHelperCloudRecords.h"
#include "CorvelHelperDockerRecords.h"
#include "CorvelHelperGitRecords.h"
#include "CorvelHelperLanguageRecords.h"
#include "CorvelHelperManagementRecords.h"
#include "CorvelHelperRunRecords.h"

#include <algorithm>
#include <type_traits>

using namespace CorvelHelperRecords;
using CorvelHelperClientDetail::decodeBody;

namespace {

// A record that decodes writes out as JSON that decodes again and writes
// out the same. The records are equal too, except for a URL: its text is
// written fully encoded, which may read back as another (equivalent) QUrl.
template <typename T>
std::optional<T> decodeChecked(const QByteArray& body)
{
    std::optional<T> record = decodeBody<T>(body);
    if constexpr (requires(const T& r) { r.toJson(); }) {
        if (record) {
            const std::optional<T> again = T::fromJson(record->toJson());
            CORVEL_FUZZ_CHECK(again.has_value());
            CORVEL_FUZZ_CHECK(again->toJson() == record->toJson());
            if constexpr (!std::is_same_v<T, HelperRelease>) {
                CORVEL_FUZZ_CHECK(*again == *record);
            }
        }
    }
    return record;
}

int sign(int comparison)
{
    return (comparison > 0) - (comparison < 0);
}

// Antisymmetric and reflexive on the texts given; std::sort needs no less.
template <typename Compare>
void checkOrder(const QStringList& texts, Compare compare)
{
    for (const QString& a : texts) {
        CORVEL_FUZZ_CHECK(compare(a, a) == 0);
        for (const QString& b : texts) {
            CORVEL_FUZZ_CHECK(sign(compare(a, b)) == -sign(compare(b, a)));
        }
    }
}

template <typename Row, typename Record>
void readGCloudList(const QByteArray& stdoutText, Record (*fromRow)(const Row&))
{
    const auto json = KoJson::parse(stdoutText);
    QList<Row> rows;
    if (!json || !CorvelHelperJson::read(*json, rows)) {
        return;
    }
    QList<Record> records;
    QStringList names;
    for (const Row& row : rows) {
        records.append(fromRow(row));
    }
    for (const auto& record : records) {
        if constexpr (requires { record->name; }) {
            if (record) {
                names.append(record->name);
            }
        } else {
            names.append(record.name);
        }
    }
    checkOrder(names.mid(0, 16), CorvelHelperRecords::localizedStandardCompare);
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return localizedStandardCompare(a, b) < 0; });
}

void readSessionReply(std::uint8_t kind, const QByteArray& body)
{
    if (kind % 4 == 3) {
        // A streamed run's read reply as the client reads it first, its
        // output as bytes after the JSON or in Base64 inside it.
        if (const auto split = CorvelExternalHelperClient::splitRunStreamRead(body)) {
            const CorvelExternalHelperClient::RunStreamRead read = split->decode();
            CorvelExternalHelperClient::BoundedOutput total;
            total.append(read.stdoutText);
            total.append(read.stderrText);
            CORVEL_FUZZ_CHECK(total.text() == read.stdoutText + read.stderrText);
        }
    }
    QJsonObject object;
    if (CorvelHelperJson::parseReply(body, object) != CorvelHelperJson::ReplyShape::object) {
        return;
    }
    (void)CorvelHelperJson::boolValue(object, QLatin1StringView("ok"));
    (void)CorvelHelperJson::stringValue(object, QLatin1StringView("stderr"));
    (void)CorvelHelperJson::int32Value(object, QLatin1StringView("exitCode"));
    switch (kind % 4) {
    case 0:
        (void)TerminalSession::fromReply(object);
        break;
    case 1:
        (void)TerminalOutput::fromReply(object);
        break;
    case 2:
        (void)DebugOutput::fromReply(object);
        break;
    default: {
        // A streamed run's read reply: its output, added to bounded totals.
        QString total;
        CorvelExternalHelperClient::appendBoundedOutput(
            CorvelExternalHelperClient::decodeBase64Output(object.value(QLatin1StringView("stdout"))), total);
        (void)CorvelHelperJson::integerValue(object, QLatin1StringView("stdoutCursor"));
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    const std::uint8_t detail = input.byte();
    const QByteArray body = input.rest();

    switch (which % 24) {
    case 0:
        if (const auto status = decodeChecked<HelperStatus>(body); status && status->version) {
            (void)compareHelperVersions(*status->version, QStringLiteral("0.3.2"));
        }
        break;
    case 1:
        decodeChecked<HelperTechnicalStatus>(body);
        break;
    case 2:
        if (const auto release = decodeChecked<HelperRelease>(body)) {
            (void)CorvelExternalHelperClient::isAcceptableRelease(*release, QStringLiteral("releases.example.org"));
        }
        break;
    case 3:
        decodeChecked<HelperUninstallResponse>(body);
        break;
    case 4:
        decodeChecked<HelperRestartResponse>(body);
        break;
    case 5:
        decodeChecked<MCPControlResponse>(body);
        break;
    case 6:
        decodeChecked<HelperErrorResponse>(body);
        break;
    case 7:
        decodeChecked<InstallResponse>(body);
        break;
    case 8:
        if (const auto response = decodeChecked<RunResponse>(body)) {
            (void)ProjectTaskResult::make(*response, detail & 1);
            (void)CoverageRunResult::make(*response, detail & 2, QStringLiteral("/usr/bin/python3"));
        }
        break;
    case 9:
        decodeChecked<StopResponse>(body);
        break;
    case 10:
        decodeChecked<ProjectEnvironment>(body);
        break;
    case 11:
        if (const auto response = decodeChecked<DockerCommandResponse>(body)) {
            (void)dockerFailureText(*response);
        }
        break;
    case 12: {
        // The status command's output, as a successful reply carries it.
        const DockerCommandResponse response{true, 0, QString::fromUtf8(body), QString()};
        if (const auto snapshot = DockerSnapshot::fromStatusResponse(response)) {
            QStringList names;
            for (const DockerContainer& container : snapshot->containers) {
                names.append(container.name);
            }
            checkOrder(names.mid(0, 16), localizedStandardCompare);
        }
        break;
    }
    case 13:
        decodeChecked<GCloudStatus>(body);
        break;
    case 14:
        readGCloudList<GCloudProject, std::optional<GCloudProject>>(
            body, [](const GCloudProject& row) { return std::optional<GCloudProject>(row); });
        break;
    case 15:
        readGCloudList<GCloudRunRow, std::optional<GCloudRunService>>(body, &GCloudRunService::fromRow);
        break;
    case 16:
        readGCloudList<GCloudComputeRow, GCloudComputeInstance>(body, &GCloudComputeInstance::fromRow);
        break;
    case 17:
        readGCloudList<GCloudSQLRow, GCloudSQLInstance>(body, &GCloudSQLInstance::fromRow);
        break;
    case 18:
        decodeChecked<AWSStatus>(body);
        decodeChecked<AzureStatus>(body);
        break;
    case 19:
        decodeChecked<CloudResourceListResponse>(body);
        break;
    case 20:
        decodeChecked<GitCommandResponse>(body);
        decodeChecked<GitHubAccountsStatus>(body);
        (void)GitCommit::parseDate(QString::fromUtf8(body));
        break;
    case 21:
        decodeChecked<LanguageFeatureResult>(body);
        break;
    case 22:
        readSessionReply(detail, body);
        break;
    default: {
        // Versions and names as the helper and the tools print them.
        const QStringList texts = QString::fromUtf8(body).split(u'\n').mid(0, 8);
        checkOrder(texts, compareHelperVersions);
        checkOrder(texts, localizedStandardCompare);
        break;
    }
    }
    return 0;
}
