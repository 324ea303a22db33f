// Git's output as the helper returns it and the client reads it: `status
// --porcelain=v1 -z`, the `for-each-ref` branch listing and the `log`
// history (NUL-ended fields). The repository is the user's, cloned from
// anywhere, so names and messages may hold any bytes. What the readers give
// writes out again in the same format and reads back as the same records.
#include "CorvelExternalHelperClient.h"
#include "CorvelFuzzInput.h"

namespace {

using Client = CorvelExternalHelperClient;

QByteArray field(const QString& text)
{
    return text.toUtf8() + '\0';
}

void readStatus(const QByteArray& output)
{
    const QList<Client::GitChange> changes = Client::parseGitStatus(output);
    QByteArray again;
    // Git writes its status letters and the blank after them in ASCII; cut
    // after other text, a field may start or end with half a character,
    // which no text writes out unchanged.
    bool writable = true;
    for (const Client::GitChange& change : changes) {
        writable = writable && change.status.at(0).unicode() < 0x80 && change.status.at(1).unicode() < 0x80 &&
                   QStringView(change.path).isValidUtf16();
        CORVEL_FUZZ_CHECK(change.status.size() == 2 && !change.path.isEmpty());
        again += field(change.status + u' ' + change.path);
        if (change.originalPath) {
            CORVEL_FUZZ_CHECK(!change.originalPath->isEmpty());
            again += field(*change.originalPath);
        }
        (void)change.isConflict();
        (void)change.id();
    }
    if (writable) {
        CORVEL_FUZZ_CHECK(Client::parseGitStatus(again) == changes);
    }
}

void readBranches(const QByteArray& output)
{
    const QList<Client::GitBranch> branches = Client::parseGitBranches(output);
    QByteArray again;
    for (const Client::GitBranch& branch : branches) {
        CORVEL_FUZZ_CHECK(!branch.fullName.isEmpty() && !branch.name.endsWith(QLatin1String("/HEAD")));
        CORVEL_FUZZ_CHECK(branch.isRemote == branch.fullName.startsWith(QLatin1String("refs/remotes/")));
        again += field(branch.fullName) + field(branch.name) + field(branch.isCurrent ? QStringLiteral("*") : QString()) +
                 field(branch.upstream.value_or(QString()));
    }
    CORVEL_FUZZ_CHECK(Client::parseGitBranches(again) == branches);
}

void readHistory(const QByteArray& output)
{
    const QList<Client::GitCommit> commits = Client::parseGitHistory(output);
    QByteArray again;
    for (const Client::GitCommit& commit : commits) {
        CORVEL_FUZZ_CHECK(!commit.hash.isEmpty());
        const QString date = commit.date ? commit.date->toString(Qt::ISODate) : QString();
        again += field(commit.hash) + field(commit.shortHash) + field(commit.author) + field(date) + field(commit.subject);
    }
    const QList<Client::GitCommit> reread = Client::parseGitHistory(again);
    CORVEL_FUZZ_CHECK(reread.size() == commits.size());
    for (qsizetype i = 0; i < commits.size(); ++i) {
        const Client::GitCommit& a = commits.at(i);
        const Client::GitCommit& b = reread.at(i);
        CORVEL_FUZZ_CHECK(a.hash == b.hash && a.shortHash == b.shortHash && a.author == b.author && a.subject == b.subject);
        // A date read once is a date in the form it is written again.
        CORVEL_FUZZ_CHECK(a.date.has_value() == b.date.has_value());
        if (a.date) {
            CORVEL_FUZZ_CHECK(*a.date == *b.date);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    const QByteArray output = input.rest();
    switch (which % 3) {
    case 0:
        readStatus(output);
        break;
    case 1:
        readBranches(output);
        break;
    default:
        readHistory(output);
        break;
    }
    return 0;
}
