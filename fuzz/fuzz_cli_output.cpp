// What the helper reads from the command-line tools it runs for the user:
// `gh auth status` and `gh --version` text, gh's sign-in output (its
// one-time code, every token redacted before it is logged or sent), Docker's
// JSON lines cut to the keys the client reads, and the JSON of the AWS,
// Google Cloud and Azure tools. The tools talk to servers and read the
// user's configuration, so any output is possible.
#include "CorvelFuzzInput.h"
#include "CorvelHelperCloudService.h"
#include "CorvelHelperGitHubService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

using Cloud = CorvelHelperCloudService;
using GitHub = CorvelHelperGitHubService;

void readGitHub(const QString& text)
{
    for (const GitHub::Account& account : GitHub::parseAuthStatus(text)) {
        CORVEL_FUZZ_CHECK(!account.login.isEmpty());
    }
    if (const auto version = GitHub::parseVersion(text)) {
        CORVEL_FUZZ_CHECK(!version->isEmpty());
        (void)GitHub::supportsAccountSwitching(*version);
    }
    // No token form survives redaction, and redacting again changes nothing.
    static const QRegularExpression token(QStringLiteral("(gh[opusr]_|github_pat_)[A-Za-z0-9_]{8,}"));
    const QString redacted = GitHub::redactedTokens(text);
    CORVEL_FUZZ_CHECK(!token.match(redacted).hasMatch());
    CORVEL_FUZZ_CHECK(GitHub::redactedTokens(redacted) == redacted);
    if (const auto code = GitHub::oneTimeCode(text)) {
        CORVEL_FUZZ_CHECK(!code->isEmpty() && !code->contains(u'\n'));
    }
}

void readDocker(const QByteArray& output, std::uint8_t keyCount)
{
    static const QStringList allKeys{QStringLiteral("ID"), QStringLiteral("Names"), QStringLiteral("Image"),
                                     QStringLiteral("Status"), QStringLiteral("State")};
    const QStringList keys = allKeys.mid(0, 1 + keyCount % allKeys.size());
    const std::optional<QByteArray> lines = Cloud::dockerLines(output, keys);
    if (!lines) {
        return;
    }
    // One object a line, with exactly the keys asked for, each a string.
    for (const QByteArray& line : lines->split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const QJsonDocument row = QJsonDocument::fromJson(line);
        CORVEL_FUZZ_CHECK(row.isObject());
        const QStringList rowKeys = row.object().keys();
        CORVEL_FUZZ_CHECK(QSet<QString>(rowKeys.cbegin(), rowKeys.cend()) == QSet<QString>(keys.cbegin(), keys.cend()));
        for (const QJsonValue& value : row.object()) {
            CORVEL_FUZZ_CHECK(value.isString());
        }
    }
    CORVEL_FUZZ_CHECK(lines->isEmpty() || lines->endsWith('\n'));
    (void)Cloud::dockerStatusText(QStringLiteral("default"), QStringLiteral("27.0"), {*lines, *lines, {}, {}});
}

void checkResources(const std::optional<QJsonArray>& resources)
{
    if (!resources) {
        return;
    }
    for (const QJsonValue& resource : *resources) {
        CORVEL_FUZZ_CHECK(resource.isObject());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    const std::uint8_t detail = input.byte();
    const QByteArray output = input.rest();
    switch (which % 6) {
    case 0:
        readGitHub(QString::fromUtf8(output));
        break;
    case 1:
        readDocker(output, detail);
        break;
    case 2:
        checkResources(Cloud::ec2Resources(output));
        checkResources(Cloud::appRunnerResources(output));
        checkResources(Cloud::rdsResources(output));
        break;
    case 3:
        checkResources(Cloud::azureVMResources(output));
        checkResources(Cloud::azureContainerAppResources(output));
        checkResources(Cloud::azureSQLResources(output));
        break;
    case 4: {
        // The two outputs of a status: split at the first NUL.
        const qsizetype at = output.indexOf('\0');
        const Cloud::ToolResult version{true, detail & 1, at < 0 ? output : output.left(at), {}};
        const Cloud::ToolResult list{true, detail & 2, at < 0 ? QByteArray() : output.mid(at + 1), {}};
        (void)Cloud::gcloudStatusReply(version, list);
        (void)Cloud::azureStatusReply(version, list);
        break;
    }
    default: {
        const Cloud::ToolResult version{true, 0, output, output};
        if (const auto text = Cloud::awsVersion(version)) {
            CORVEL_FUZZ_CHECK(!text->contains(u'\n'));
        }
        break;
    }
    }
    return 0;
}
