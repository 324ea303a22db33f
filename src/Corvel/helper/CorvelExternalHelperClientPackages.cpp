// Commands typed into a helper terminal session (pip in the project's
// environment) and the package details read from the package index.
#include "CorvelExternalHelperClient.h"

#include "CorvelExternalHelperClientPrivate.h"
#include "CorvelLocalizedOrder.h"
#include "CorvelPackageIndexAddress.h"
#include "CorvelPackageIndexNetwork.h"
#include "CorvelUserDefaults.h"
#include "KoJsonable.h"
#include "KoLogger.h"
#include "KoNextSignal.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <memory>

using namespace Qt::StringLiterals;
using namespace CorvelHelperClientDetail;

namespace {

using PackagesClient = CorvelExternalHelperClient;

// Used for command output, whose encoding is not certain: invalid bytes become replacement
// characters, so an error message from pip can still be shown.
QString lossyUtf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

// Every line break a text may hold: LF, CR, CR LF, VT, FF, NEL, LS, PS.
const QRegularExpression& lineBreaks()
{
    // CR LF comes first in the alternation so that it counts as one break; matched by the class
    // alone it would give an extra empty line. The pattern is compiled once and shared.
    static const QRegularExpression pattern(u"\r\n|[\n\r\x0B\x0C\u0085\u2028\u2029]"_s);
    return pattern;
}

// The host is tested as well, since an address with a scheme but no host is still valid to QUrl.
// QUrl stores the scheme in lower case, so "HTTPS" passes too.
bool isWebURL(const QUrl& url)
{
    return url.isValid() && (url.scheme() == "https"_L1 || url.scheme() == "http"_L1) && !url.host().isEmpty();
}

// A metadata URL text that parses as an http(s) address; anything else
// (file:, custom schemes, plain words) would be opened by whatever handles it.
std::optional<QUrl> webURL(const QString& text)
{
    // StrictMode rejects text with characters that a URL must not hold, where the default mode
    // would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!isWebURL(url)) {
        return std::nullopt;
    }
    return url;
}

// Makes missing, empty and blank the same thing, so a caller can test the optional alone before it
// falls back to another field.
std::optional<QString> trimmedText(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

constexpr int kDescriptionLimit = 30000;

// The first 30,000 user-perceived characters and the cut marker, or the text whole.
QString cutDescription(const QString& text)
{
    // A shortcut: a character takes at least one UTF-16 unit, so a text of 30,000 units or fewer
    // cannot exceed the limit and needs no scan for boundaries.
    if (text.size() <= kDescriptionLimit) {
        return text;
    }
    // Cutting at a grapheme boundary keeps surrogate pairs and combined characters whole. Plain
    // text of 30,001 letters stops at position 30,000 and gets the marker; if the last two units
    // form one character, the 30,000th character ends at 30,001, which is the whole text, and
    // nothing is cut.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int characters = 0;
    qsizetype position = 0;
    while (characters < kDescriptionLimit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            return text;  // fewer characters than the limit
        }
        position = next;
        ++characters;
    }
    if (position >= text.size()) {
        return text;
    }
    return text.left(position) + u"\n\n\u2026"_s;
}

// The order of names in the desktop's file browser: case-insensitive, digits by value.
void sortLinksByTitle(QList<PackagesClient::PythonPackageLink>& links)
{
    // Stable, so links whose titles compare as equal keep the order in which they were added.
    std::stable_sort(links.begin(), links.end(), [](const auto& a, const auto& b) {
        return corvelLocalizedStandardCompare(a.title, b.title) < 0;
    });
}

// The transcript of one command: bounded, and searched for the end line
// only where new bytes arrived.
class CommandTranscript {
public:
    // What the reading loop should do next: read on, take result(), or give up because the
    // transcript has grown past its limit.
    enum class Step { more, complete, overflow };

    explicit CommandTranscript(qsizetype limitBytes) : m_limitBytes(limitBytes) {}

    // Takes the next chunk and tells whether the command has finished. The size is tested before
    // the end line, so a chunk that brings both the end and too many bytes counts as overflow.
    Step append(const QByteArray& chunk)
    {
        // The search start is computed from the size before the new bytes are added. The 16 extra
        // bytes leave room for a status and its line break; without the look back, a marker split
        // between two reads would be missed.
        static const QByteArray marker = PackagesClient::kCommandEndMarker.toLatin1();
        // The marker and a status may straddle two reads: look back that far.
        const qsizetype from = std::max<qsizetype>(0, m_bytes.size() - marker.size() - 16);
        m_bytes.append(chunk);
        if (m_bytes.size() > m_limitBytes) {
            return Step::overflow;
        }
        // A cheap test over the new part only. Parsing and decoding read the whole transcript, so
        // doing that for each chunk would cost more and more as the output grows.
        if (!hasPrintedEndLine(from)) {
            return Step::more;
        }
        const auto status = PackagesClient::parseCommandExitStatus(m_bytes, PackagesClient::kCommandEndMarker);
        auto output = PackagesClient::extractCommandOutput(m_bytes, PackagesClient::kCommandBeginMarker, PackagesClient::kCommandEndMarker);
        // Both parts are needed. If either cannot be read yet, the transcript asks for more
        // instead of reporting a half result.
        if (!status || !output) {
            return Step::more;
        }
        m_result = PackagesClient::CommandResult{*status, std::move(*output)};
        return Step::complete;
    }

    // Valid only after append has returned complete; before that the optional is empty and must
    // not be dereferenced.
    const PackagesClient::CommandResult& result() const { return *m_result; }

private:
    // An end marker followed by a status that a line break has ended (the
    // echoed "%d" is none): only then is the whole transcript read.
    bool hasPrintedEndLine(qsizetype from) const
    {
        static const QByteArray marker = PackagesClient::kCommandEndMarker.toLatin1();
        // Each marker in the range is tried, because the terminal echoes the typed command line,
        // which contains the marker as well.
        for (qsizetype at = m_bytes.indexOf(marker, from); at >= 0; at = m_bytes.indexOf(marker, at + 1)) {
            qsizetype i = at + marker.size();
            const qsizetype start = i;
            while (i < m_bytes.size() && (std::isdigit(static_cast<unsigned char>(m_bytes.at(i))) || m_bytes.at(i) == '-')) {
                ++i;
            }
            // Two conditions: at least one digit or minus sign, and one more byte after them. The
            // echoed marker is followed by "%d" and fails the first. A chunk that ends in "1"
            // fails the second, since the next read may turn it into "127".
            if (i > start && i < m_bytes.size()) {
                return true;
            }
        }
        return false;
    }

    QByteArray m_bytes;
    std::optional<PackagesClient::CommandResult> m_result;
    qsizetype m_limitBytes;
};

// pip's output of a command; a non-zero status is a failure carrying it.
PackagesClient::Result<QString> commandText(const PackagesClient::CommandResult& result)
{
    // Decoded before the status is looked at, because the text is needed either way: as the
    // result, or as the message of the error.
    QString text = lossyUtf8Text(result.output);
    if (result.status != 0) {
        return tl::unexpected(CorvelExternalHelperError::installFailed(text));
    }
    return text;
}

// All or nothing: one entry that does not decode makes the whole list fail, so a caller does not
// take a partial list for the complete one. An empty array is a valid, empty list.
std::optional<QList<PackagesClient::PipPackage>> decodePipList(const QByteArray& output)
{
    const auto json = KoJson::parse(output);
    if (!json || !json->isArray()) {
        return std::nullopt;
    }
    QList<PackagesClient::PipPackage> packages;
    for (const QJsonValue& entry : json->toArray()) {
        std::optional<PackagesClient::PipPackage> package = PackagesClient::PipPackage::fromJson(entry);
        if (!package) {
            return std::nullopt;
        }
        packages.append(std::move(*package));
    }
    return packages;
}

}  // namespace

// ---- The command runner -----------------------------------------------------------------

QString CorvelExternalHelperClient::shellQuoted(const QString& text)
{
    // Within single quotes a POSIX shell takes each character literally except the quote itself.
    // That one closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'. Line breaks are kept as they are, so text for the terminal has to be tested with
    // holdsTerminalControl first.
    QString quoted = text;
    quoted.replace(u'\'', u"'\\''"_s);
    return u'\'' + quoted + u'\'';
}

// Builds the one line typed into the terminal. The command writes to a temporary file, which is
// then printed as base64 between two markers, so prompts, echo and the terminal's line handling
// cannot mix with the output. The status is saved right after the command, since the next one
// would replace it. The parentheses make a subshell, so an "exit" in the command, as
// latestVersionsCommand has, does not end the session before the end marker. The final line break
// submits the line.
QString CorvelExternalHelperClient::wrappedCommandLine(const QString& command)
{
    // GNU mktemp wants at least three X's in a template; the helper's shells
    // are POSIX shells (bash stands in for fish and nushell).
    return u"__corvel_command_file=$(/usr/bin/mktemp -t corvel-command.XXXXXXXXXX); "_s + u"("_s + command
           + u") > \"$__corvel_command_file\" 2>&1; __corvel_command_status=$?; "_s + u"printf '\\n"_s
           + kCommandBeginMarker + u"\\n'; /usr/bin/base64 < \"$__corvel_command_file\"; "_s
           + u"/bin/rm -f \"$__corvel_command_file\"; printf '\\n"_s + kCommandEndMarker
           + u"%d\\n' \"$__corvel_command_status\""_s + u'\n';
}

// True for the C0 controls, DEL and the C1 controls, tab and line breaks included. A terminal
// would act on these instead of passing them on, even inside shell quotes: a carriage return, for
// example, would submit the line early.
bool CorvelExternalHelperClient::holdsTerminalControl(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F);
    });
}

// Runs one command in a terminal session of its own: start, type the wrapped line, read until the
// end marker, close. A command that ends with a non-zero status is still a successful result here;
// callers look at the status. Tasks are kept in named variables before they are awaited, for the
// compiler reason given in runPython.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::CommandResult>>
CorvelExternalHelperClient::runHelperCommand(QUrl projectURL, QString command, int readLimit)
{
    // Each await may outlast the client, so this pointer is tested before the next member call.
    const QPointer<CorvelExternalHelperClient> self(this);
    auto starting = startTerminal(projectURL, projectURL, 120, 24, false);
    const auto session = co_await starting;
    if (!session) {
        co_return tl::unexpected(session.error());
    }
    const QString id = session->id;
    // Closed by a task nobody waits for: the result does not wait on it.
    const auto closeSession = [&self, &id] {
        // Also called after awaits, when the client may be gone; then there is nothing left to
        // send the request with. The captures are references into this coroutine's frame, so the
        // lambda must not be stored beyond it.
        if (self) {
            QCoro::Task<> closing = self->closeTerminal(id);
            Q_UNUSED(closing)
        }
    };
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    auto writing = writeTerminal(id, wrappedCommandLine(command).toUtf8());
    const auto written = co_await writing;
    if (!written) {
        closeSession();
        co_return tl::unexpected(written.error());
    }
    // With no reads allowed the command has been typed but is not waited for, and the session is
    // closed as on a timeout.
    if (readLimit <= 0) {
        closeSession();
        co_return tl::unexpected(CorvelExternalHelperError::terminalFailed(u"The Helper command timed out."_s));
    }
    CommandTranscript transcript(self ? self->m_transcriptLimitBytes : kTranscriptLimitBytes);
    qint64 cursor = 0;
    // The limit counts reads, not seconds, so how long a command may take depends on how long one
    // read waits. With a limit of 1 there is a single read; if that does not bring the end, the
    // timeout follows.
    for (int reads = 1;; ++reads) {
        if (!self) {
            co_return tl::unexpected(CorvelExternalHelperError::unavailable());
        }
        // Each read continues from the cursor that the last one returned, so bytes are neither
        // read twice nor skipped. The transcript relies on this, as it simply appends.
        auto reading = readTerminal(id, cursor);
        const auto chunk = co_await reading;
        if (!chunk) {
            closeSession();
            co_return tl::unexpected(chunk.error());
        }
        // The data is examined before the running flag below. A session may end with the same
        // chunk that carries the end marker, and that is a finished command, not a closed
        // terminal.
        switch (transcript.append(chunk->data)) {
        case CommandTranscript::Step::complete:
            closeSession();
            co_return transcript.result();
        case CommandTranscript::Step::overflow:
            closeSession();
            co_return tl::unexpected(CorvelExternalHelperError::terminalFailed(
                u"The Helper command printed more than 64 MB, more than Corvel reads."_s));
        case CommandTranscript::Step::more:
            break;
        }
        if (!chunk->running) {
            closeSession();
            co_return tl::unexpected(CorvelExternalHelperError::terminalFailed(
                u"The Helper terminal closed before the command completed."_s));
        }
        if (reads >= readLimit) {
            closeSession();
            co_return tl::unexpected(CorvelExternalHelperError::terminalFailed(u"The Helper command timed out."_s));
        }
        // Moved on only after the chunk has been taken into the transcript.
        cursor = chunk->cursor;
    }
}

// ---- pip ----------------------------------------------------------------------------------

bool CorvelExternalHelperClient::isPackageName(const QString& name)
{
    // Anchored, so the whole name must match; otherwise a valid part inside a longer text would be
    // enough.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(kPackageNamePattern));
    return pattern.match(name).hasMatch();
}

// Begins with a space so the argument can be appended directly to a command. The address is quoted
// in the form that accepted returns, not as it was typed.
std::optional<QString> CorvelExternalHelperClient::ExtraIndexURLArguments::makeArgument(const QString& urlText)
{
    const std::optional<QString> url = CorvelPackageIndexAddress::accepted(urlText);
    if (!url) {
        return std::nullopt;
    }
    return u" --extra-index-url "_s + shellQuoted(*url);
}

// Drops the addresses that are not accepted and keeps the order of the others, duplicates
// included.
QStringList CorvelExternalHelperClient::acceptedPackageIndexURLs(const QStringList& packageIndexURLs)
{
    QStringList accepted;
    for (const QString& text : packageIndexURLs) {
        if (const std::optional<QString> url = CorvelPackageIndexAddress::accepted(text)) {
            accepted.append(*url);
        }
    }
    return accepted;
}

// Goes through the same acceptance as acceptedPackageIndexURLs, so one bad entry in the settings
// is left out and the command still runs with the rest. With no usable address the result is empty
// and pip uses its own index only.
QString CorvelExternalHelperClient::extraIndexURLArguments(const QStringList& packageIndexURLs)
{
    QString suffix;
    for (const QString& text : packageIndexURLs) {
        if (const std::optional<QString> argument = ExtraIndexURLArguments::makeArgument(text)) {
            suffix += *argument;
        }
    }
    return suffix;
}

// Returns the trimmed requirement, or nothing if it must not be typed. A leading "-" would make
// pip read it as an option, and quoting does not change that, because the shell removes the quotes
// before pip sees the word.
std::optional<QString> CorvelExternalHelperClient::acceptedRequirement(const QString& requirement)
{
    const QString trimmed = requirement.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'-') || holdsTerminalControl(trimmed)) {
        return std::nullopt;
    }
    // Counts characters as a reader sees them, not UTF-16 units, and stops at the first one too
    // many: 4,096 pass, and the 4,097th ends the loop.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    int characters = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++characters > 4096) {
            return std::nullopt;
        }
    }
    if (trimmed.startsWith("git+"_L1)) {
        // pip hands the rest to git: a host or revision that reads as an
        // option would become one.
        const QString address = trimmed.mid(4);
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || url.host().startsWith(u'-')) {
            return std::nullopt;
        }
        // Looked up in the path, so the "@" after a user name in the address is not mistaken for
        // it. The last one is taken, as the revision stands at the end: "/demo.git@v1" gives "v1",
        // while "/demo.git@-x" is refused.
        const qsizetype at = url.path().lastIndexOf(u'@');
        if (at >= 0 && url.path().mid(at + 1).startsWith(u'-')) {
            return std::nullopt;
        }
    }
    return trimmed;
}

// Asks for the interpreter of the project's environment, or the custom one if given. The path is
// later typed into a terminal as part of a command, which is why control characters are refused
// here, before a caller can build its line.
QCoro::Task<CorvelExternalHelperClient::Result<QString>>
CorvelExternalHelperClient::pythonExecutable(QUrl projectURL, std::optional<QString> customInterpreterPath)
{
    auto reading = projectEnvironment(projectURL, false, customInterpreterPath);
    const auto environment = co_await reading;
    if (!environment) {
        co_return tl::unexpected(environment.error());
    }
    if (holdsTerminalControl(environment->pythonExecutable)) {
        co_return tl::unexpected(CorvelExternalHelperError::installFailed(
            u"The Python interpreter path holds a control character, so Corvel does not type it into a terminal."_s));
    }
    co_return environment->pythonExecutable;
}

// Finds the interpreter and runs it with the given arguments. These are appended as they are: they
// must begin with a space, and values in them must already be quoted with shellQuoted.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::CommandResult>>
CorvelExternalHelperClient::runPython(QUrl projectURL, std::optional<QString> customInterpreterPath, QString arguments,
                                      int readLimit)
{
    const QPointer<CorvelExternalHelperClient> self(this);
    auto finding = pythonExecutable(projectURL, customInterpreterPath);
    const auto python = co_await finding;
    if (!python) {
        co_return tl::unexpected(python.error());
    }
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    // Awaited as a named task: g++ 12 mishandles temporaries in an awaited call.
    const QString command = shellQuoted(*python) + arguments;
    auto running = runHelperCommand(projectURL, command, readLimit);
    co_return co_await running;
}

// Expects a target that has been checked: upgradePackage tests it as a package name,
// installPackageSource as a requirement. Quoting keeps a requirement such as "demo >= 1.2" one
// word, so the shell does not take ">" for a redirection.
QCoro::Task<CorvelExternalHelperClient::Result<QString>>
CorvelExternalHelperClient::runPipInstall(QString target, QUrl projectURL,
                                          std::optional<QString> customInterpreterPath, QStringList packageIndexURLs)
{
    // An install prints little until it ends and may take long.
    auto running = runPython(projectURL, customInterpreterPath,
                             u" -m pip install --upgrade "_s + shellQuoted(target)
                                 + extraIndexURLArguments(packageIndexURLs),
                             m_installReadLimit);
    const auto result = co_await running;
    if (!result) {
        co_return tl::unexpected(result.error());
    }
    // A finished command may still be a failed install; commandText turns a non-zero status into
    // an error with pip's output as its message.
    co_return commandText(*result);
}

QCoro::Task<CorvelExternalHelperClient::Result<QString>>
CorvelExternalHelperClient::upgradePackage(QString name, QUrl projectURL, std::optional<QString> customInterpreterPath,
                                           QStringList packageIndexURLs)
{
    // Stricter than installPackageSource: only a bare name, so no version bound, address or local
    // path can be given here.
    if (!isPackageName(name)) {
        co_return tl::unexpected(CorvelExternalHelperError::installFailed(u"Invalid package name."_s));
    }
    co_return co_await runPipInstall(name, projectURL, customInterpreterPath, packageIndexURLs);
}

QCoro::Task<CorvelExternalHelperClient::Result<QString>>
CorvelExternalHelperClient::installPackageSource(QString requirement, QUrl projectURL,
                                                 std::optional<QString> customInterpreterPath,
                                                 QStringList packageIndexURLs)
{
    // The accepted form is what gets installed, not the text as typed: surrounding spaces are
    // gone.
    const std::optional<QString> accepted = acceptedRequirement(requirement);
    if (!accepted) {
        co_return tl::unexpected(CorvelExternalHelperError::installFailed(u"Invalid package source."_s));
    }
    co_return co_await runPipInstall(*accepted, projectURL, customInterpreterPath, packageIndexURLs);
}

// One attempt without versions from the index. The status is tested before the JSON, since a
// failed pip prints a message instead of a list, and that message is of more use than a decoding
// error.
QCoro::Task<CorvelExternalHelperClient::Result<QList<CorvelExternalHelperClient::PythonPackage>>>
CorvelExternalHelperClient::listInstalledPackagesOnce(QUrl projectURL, std::optional<QString> customInterpreterPath)
{
    auto listing = runPython(projectURL, customInterpreterPath, u" -m pip list --format=json --disable-pip-version-check"_s,
                             m_listReadLimit);
    const auto listed = co_await listing;
    if (!listed) {
        co_return tl::unexpected(listed.error());
    }
    if (listed->status != 0) {
        co_return tl::unexpected(CorvelExternalHelperError::installFailed(lossyUtf8Text(listed->output)));
    }
    const auto installed = decodePipList(listed->output);
    if (!installed) {
        co_return tl::unexpected(CorvelExternalHelperError::underlyingError(KoJson::decodingError()));
    }
    co_return PythonPackage::fromListings(*installed, {});
}

// The installed list is the result that counts; newer versions are added to it when asked for. A
// failure to find those does not turn the list into an error.
QCoro::Task<CorvelExternalHelperClient::Result<QList<CorvelExternalHelperClient::PythonPackage>>>
CorvelExternalHelperClient::listInstalledPackages(QUrl projectURL, bool includeLatest,
                                                  std::optional<QString> customInterpreterPath,
                                                  QStringList packageIndexURLs)
{
    const QPointer<CorvelExternalHelperClient> self(this);
    auto first = listInstalledPackagesOnce(projectURL, customInterpreterPath);
    auto packages = co_await first;
    // Only an unavailable helper or a timeout leads to a second attempt, and only to one. An error
    // from pip itself would most likely repeat, so it is returned at once.
    if (!packages && isUnavailableOrTimedOut(packages.error())) {
        co_await pauseBeforeRetry();
        if (!self) {
            co_return tl::unexpected(CorvelExternalHelperError::unavailable());
        }
        auto second = listInstalledPackagesOnce(projectURL, customInterpreterPath);
        packages = co_await second;
    }
    // A dead client also ends here with the list it already has, since the version check would
    // need the client.
    if (!packages || !includeLatest || !self) {
        co_return packages;
    }
    // The list in hand stays whatever the indexes answer.
    auto checking = latestPackageVersions(projectURL, customInterpreterPath, packageIndexURLs);
    const LatestVersions latest = co_await checking;
    co_return withLatestVersions(*packages, latest);
}

namespace {

// Separates pip's JSON from the lines of its log in one output. latestVersionsCommand prints it on
// a line of its own and latestVersionsFrom searches for exactly that form, so the two must change
// together.
const QString kPipLogMarker = u"__CORVEL_PIP_LOG__"_s;

}  // namespace

// The output holds pip's JSON, then the marker, then up to three log lines that name an index that
// failed. Stderr is dropped so it cannot mix with the JSON. The status is saved before printf,
// grep and rm replace it, and handed back with "exit", so the caller still sees pip's own status
// or the 124 of timeout. The exit only ends the subshell that wrappedCommandLine puts around the
// command.
QString CorvelExternalHelperClient::latestVersionsCommand(const QString& python, int seconds,
                                                         const QStringList& packageIndexURLs)
{
    // pip keeps quiet about an index it cannot reach (retries for minutes,
    // then no newer versions): its own log says why, and `timeout` bounds it.
    return u"__corvel_pip_log=$(/usr/bin/mktemp -t corvel-pip.XXXXXXXXXX); /usr/bin/timeout "_s
           + QString::number(seconds) + u' ' + shellQuoted(python)
           + u" -m pip list --outdated --format=json --disable-pip-version-check --retries 1 --timeout 5"
             " --log \"$__corvel_pip_log\""_s
           + extraIndexURLArguments(packageIndexURLs)
           + u" 2>/dev/null; __corvel_pip_status=$?; printf '\\n%s\\n' '"_s + kPipLogMarker
           + u"'; /bin/grep -m 3 -e 'Could not fetch URL .*: connection error' -e 'Could not fetch URL .*: timed out'"
             " -e 'Could not fetch URL .*ssl certificate' \"$__corvel_pip_log\"; /bin/rm -f \"$__corvel_pip_log\";"
             " exit \"$__corvel_pip_status\""_s;
}

// Takes the output of latestVersionsCommand apart. Versions and problem are independent: one index
// may answer while another fails, and then both are filled. Output that is no package list just
// gives no versions.
CorvelExternalHelperClient::LatestVersions CorvelExternalHelperClient::latestVersionsFrom(const CommandResult& result,
                                                                                         int seconds)
{
    LatestVersions latest;
    // The line breaks around the marker are part of the search, so the same text inside a longer
    // line does not match. If it is missing altogether, for example because timeout itself did not
    // run, the whole output is taken as pip's answer and the log is empty.
    const QByteArray marker = '\n' + kPipLogMarker.toLatin1() + '\n';
    const qsizetype at = result.output.lastIndexOf(marker);
    const QByteArray answer = at < 0 ? result.output : result.output.left(at);
    const QString log = at < 0 ? QString() : lossyUtf8Text(result.output.mid(at + marker.size()));
    if (const auto outdated = decodePipList(answer.trimmed())) {
        for (const PipPackage& package : *outdated) {
            // Keyed in lower case, and withLatestVersions looks up in the same way; "Demo" and
            // "demo" are one package.
            const QString key = package.name.toLower();
            // The first entry of a name wins when pip lists it twice.
            if (package.latestVersion && !latest.byName.contains(key)) {
                latest.byName.insert(key, *package.latestVersion);
            }
        }
    }
    // The address ends at the first colon that a space follows, so the colons after the scheme and
    // before a port stay part of it.
    static const QRegularExpression failed(u"Could not fetch URL (\\S+?): "_s);
    const QRegularExpressionMatch match = failed.match(log);
    if (match.hasMatch()) {
        const QUrl page(match.captured(1));
        // port() is -1 when the address names none; then only the host is shown. A page that
        // cannot be parsed gives an empty host, and the sentence is built without it.
        const QString where = page.port() > 0 ? page.host() + u':' + QString::number(page.port()) : page.host();
        // What the other indexes answered stays.
        latest.problem = u"The package index "_s + (where.isEmpty() ? QString() : where + u' ')
                         + u"cannot be reached; newer versions are unknown."_s;
    } else if (result.status == 124) {
        latest.problem = u"The package index did not answer within %1 seconds; newer versions are unknown."_s.arg(seconds);
    }
    return latest;
}

// Sets latestVersion for each package, also where nothing was found: an old value is cleared, so a
// version from an earlier check cannot stay behind. No value therefore means up to date or
// unknown, and latest.problem tells whether the check failed.
QList<CorvelExternalHelperClient::PythonPackage>
CorvelExternalHelperClient::withLatestVersions(QList<PythonPackage> packages, const LatestVersions& latest)
{
    for (PythonPackage& package : packages) {
        const auto found = latest.byName.constFind(package.name.toLower());
        package.latestVersion =
            found == latest.byName.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    return packages;
}

// Has no error result: whatever goes wrong is put into the problem text, with no versions, so
// listInstalledPackages can keep its list.
QCoro::Task<CorvelExternalHelperClient::LatestVersions>
CorvelExternalHelperClient::latestPackageVersions(QUrl projectURL, std::optional<QString> customInterpreterPath,
                                                  QStringList packageIndexURLs)
{
    const QPointer<CorvelExternalHelperClient> self(this);
    auto finding = pythonExecutable(projectURL, customInterpreterPath);
    const auto python = co_await finding;
    if (!python || !self) {
        co_return LatestVersions{{}, python ? CorvelExternalHelperError::unavailable().message() : python.error().message()};
    }
    // Read once and used for the command, the read limit and the message, so that the three agree
    // even if the setting changes while the command runs.
    const int seconds = self->m_latestCheckSeconds;
    const QString command = latestVersionsCommand(*python, seconds, packageIndexURLs);
    // Enough reads for the whole bound, however quiet pip is meanwhile.
    auto running = runHelperCommand(projectURL, command, std::max(self->m_listReadLimit, 2 * seconds + 20));
    const auto checked = co_await running;
    if (!checked) {
        co_return LatestVersions{{}, checked.error().message()};
    }
    co_return latestVersionsFrom(*checked, seconds);
}

// Turns the "Key: value" lines of pip show into details. Missing fields get a stand-by text or
// stay unset, so the function always has an answer; the requested name is used if pip gave none.
CorvelExternalHelperClient::PythonPackageSearchResult
CorvelExternalHelperClient::installedDetailsFromShow(const QString& requestedName, const QString& showText)
{
    QHash<QString, QString> fields;
    QList<PythonPackageLink> links;
    for (const QString& line : showText.split(lineBreaks())) {
        // Split at the first colon only, so an address in the value keeps its own: "Home-page" is
        // the key and the rest, scheme included, is the value. Lines without a colon are skipped.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) {
            continue;
        }
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 1).trimmed();
        // Some package metadata writes "UNKNOWN" for a field that was not filled in; it is treated
        // like an empty one, so the fallbacks below apply.
        if (value.isEmpty() || value.toUpper() == "UNKNOWN"_L1) {
            continue;
        }
        // This key may occur many times and holds "title, address", so it goes into the list of
        // links instead of the map. Only the first comma separates; further ones belong to the
        // address.
        if (key == "Project-URL"_L1) {
            const qsizetype comma = value.indexOf(u',');
            if (comma < 0) {
                continue;
            }
            const QString title = value.left(comma).trimmed();
            const QString address = value.mid(comma + 1).trimmed();
            if (title.isEmpty() || address.isEmpty()) {
                continue;
            }
            if (const auto url = webURL(address)) {
                links.append({title, *url});
            }
            continue;
        }
        // The first value of a key wins, so a later line of a long text that happens to look like
        // "Name: something" does not replace the real field.
        if (!fields.contains(key)) {
            fields.insert(key, value);
        }
    }
    const auto field = [&](const QString& key) -> std::optional<QString> {
        const auto it = fields.constFind(key);
        return it == fields.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    PythonPackageSearchResult result;
    result.name = field(u"Name"_s).value_or(requestedName);
    result.latestVersion = field(u"Version"_s).value_or(u"Installed"_s);
    result.summary = field(u"Summary"_s).value_or(u"Installed in the project environment."_s);
    result.author = field(u"Author"_s);
    result.authorEmail = field(u"Author-email"_s);
    // The newer License-Expression field is preferred; the free-text License is used only when the
    // former is absent.
    result.license = field(u"License-Expression"_s);
    if (!result.license) {
        result.license = field(u"License"_s);
    }
    result.requiresPython = field(u"Requires-Python"_s);
    const std::optional<QUrl> homePage = field(u"Home-page"_s) ? webURL(*field(u"Home-page"_s)) : std::nullopt;
    if (homePage) {
        result.packageURL = *homePage;
    } else {
        // Without a usable home page, the package's page on the index is shown instead; if that
        // address cannot be built either, the URL is empty.
        result.packageURL = packageProjectPage(result.name).value_or(QUrl());
    }
    // Added only if no project link leads to the same address already, under whatever title.
    if (homePage && std::none_of(links.cbegin(), links.cend(), [&](const auto& link) { return link.url == *homePage; })) {
        links.append({u"Homepage"_s, *homePage});
    }
    result.links = links;
    return result;
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::PythonPackageSearchResult>>
CorvelExternalHelperClient::installedPackageDetails(QString name, QUrl projectURL,
                                                    std::optional<QString> customInterpreterPath)
{
    // Checked before a command is built: quoting would stop the shell from reading the name, but
    // pip would still take a leading "-" as an option.
    if (!isPackageName(name)) {
        co_return tl::unexpected(CorvelExternalHelperError::installFailed(u"Invalid package name."_s));
    }
    auto showing = runPython(projectURL, customInterpreterPath,
                             u" -m pip show "_s + shellQuoted(name) + u" --disable-pip-version-check"_s,
                             m_listReadLimit);
    const auto shown = co_await showing;
    if (!shown) {
        co_return tl::unexpected(shown.error());
    }
    const auto text = commandText(*shown);
    if (!text) {
        co_return tl::unexpected(text.error());
    }
    co_return installedDetailsFromShow(name, *text);
}

// ---- The package index ---------------------------------------------------------------------

std::optional<QUrl> CorvelExternalHelperClient::packageIndexURL(const QString& path)
{
    // Put together from parts instead of one string, so the path cannot alter the host.
    // DecodedMode takes the path literally: a percent sign in it is not read as the start of an
    // escape.
    QUrl url;
    url.setScheme(u"https"_s);
    // The setting may carry a port ("localhost:8443").
    url.setAuthority(packageIndexHost(), QUrl::StrictMode);
    url.setPath(path, QUrl::DecodedMode);
    // A host setting that cannot be parsed leaves the URL without a host; callers then get nothing
    // instead of an address that leads nowhere.
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

// Does not check the name; callers that take it from a user test it with isPackageName first.
std::optional<QUrl> CorvelExternalHelperClient::packageProjectPage(const QString& name)
{
    return packageIndexURL(u"/project/"_s + name + u'/');
}

QNetworkAccessManager& CorvelExternalHelperClient::network()
{
    // Created on first use, so a client that does not ask the index has none. As a child of the
    // client it is destroyed with it.
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
    }
    return *m_network;
}

// Turns the index's answer into the same form that installedDetailsFromShow gives. Addresses come
// from the package's author, so each passes webURL, and those that are not http or https are left
// out.
CorvelExternalHelperClient::PythonPackageSearchResult
CorvelExternalHelperClient::detailsFromIndexInfo(const PyPIPackageInfo& info)
{
    PythonPackageSearchResult result;
    result.name = info.name;
    result.latestVersion = info.version;
    const std::optional<QUrl> given = info.packageURL ? webURL(*info.packageURL) : std::nullopt;
    result.packageURL = given ? *given : packageProjectPage(info.name).value_or(QUrl());

    QList<PythonPackageLink> links;
    if (info.projectURLs) {
        for (auto it = info.projectURLs->cbegin(); it != info.projectURLs->cend(); ++it) {
            if (const auto url = webURL(it.value())) {
                links.append({it.key(), *url});
            }
        }
    }
    if (info.homePage) {
        const auto home = webURL(*info.homePage);
        // Compared by address, not by title, so a home page that is also listed among the project
        // URLs appears once, under its listed title.
        if (home && std::none_of(links.cbegin(), links.cend(), [&](const auto& link) { return link.url == *home; })) {
            links.append({u"Homepage"_s, *home});
        }
    }
    // Has to come after the home page was added, since that can be the package URL as well. The
    // package URL has its own field and would otherwise be shown twice.
    links.removeIf([&](const PythonPackageLink& link) { return link.url == result.packageURL; });
    sortLinksByTitle(links);
    result.links = links;

    result.summary = info.summary.value_or(QString()).trimmed();
    // Trimmed before the cut, so that surrounding whitespace does not use up part of the 30,000
    // characters.
    result.description = cutDescription(info.description.value_or(QString()).trimmed());
    result.descriptionContentType = info.descriptionContentType;
    result.author = trimmedText(info.author);
    result.authorEmail = trimmedText(info.authorEmail);
    result.requiresPython = trimmedText(info.requiresPython);
    result.license = trimmedText(info.licenseExpression);
    if (!result.license) {
        result.license = trimmedText(info.license);
    }
    return result;
}

QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::PythonPackageSearchResult>>
CorvelExternalHelperClient::packageIndexDetails(QString name)
{
    // The name becomes part of the path, so it is checked first: a "/" or ".." in it would lead to
    // another page of the index.
    const std::optional<QUrl> url = isPackageName(name) ? packageIndexURL(u"/pypi/"_s + name + u"/json"_s)
                                                        : std::nullopt;
    if (!url) {
        co_return tl::unexpected(CorvelExternalHelperError::installFailed(u"Invalid PyPI package name."_s));
    }
    // deleteLater instead of delete, because this coroutine can resume from within the reply's own
    // finished signal, and an object must not be deleted while it is emitting. The smart pointer
    // covers each of the returns below.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network().get(CorvelPackageIndexNetwork::makeRequest(*url)), [](QNetworkReply* r) { r->deleteLater(); });
    // A reply that has already finished does not emit the signal again, so waiting for it would
    // not end.
    if (!reply->isFinished()) {
        co_await nextSignal(reply.get(), &QNetworkReply::finished);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Looked at before the network error: Qt reports a status such as 404 as an error too, and the
    // sentence about missing metadata tells the user more. Without any status, the request failed
    // on its way and the network error is the one to show.
    if (status.isValid() && status.toInt() != 200) {
        co_return tl::unexpected(
            CorvelExternalHelperError::installFailed(u"PyPI metadata is unavailable for "_s + name + u'.'));
    }
    if (reply->error() != QNetworkReply::NoError) {
        co_return tl::unexpected(
            CorvelExternalHelperError::underlyingError(CorvelPackageIndexNetwork::replyError(*reply)));
    }
    // Neither a status nor an error: there is no sign that the index answered, so the body is not
    // read as metadata.
    if (!status.isValid()) {
        co_return tl::unexpected(
            CorvelExternalHelperError::installFailed(u"PyPI metadata is unavailable for "_s + name + u'.'));
    }
    const auto document = decodeBodyOrError<PyPIPackageResponse>(reply->readAll());
    if (!document) {
        co_return tl::unexpected(document.error());
    }
    co_return detailsFromIndexInfo(document->info);
}

QString CorvelExternalHelperClient::normalizedPackageName(const QString& name)
{
    // Runs of "-", "_" and "." are one "-", letters compare without case.
    static const QRegularExpression separators(u"[-_.]+"_s);
    // Makes "Foo__Bar.baz" and "foo-bar-baz" equal. Meant for comparing only; results keep the
    // spelling that pip gave.
    return QString(name).replace(separators, u"-"_s).toLower();
}

std::optional<std::pair<QString, QString>> CorvelExternalHelperClient::parseIndexVersions(const QString& text,
                                                                                          const QString& name)
{
    // pip writes the query and its latest version on a line of their own,
    // "demo (1.2.0)"; its warnings (retries, experimental command) share
    // the output and hold parentheses too.
    static const QRegularExpression answer(
        QRegularExpression::anchoredPattern(u"[ \\t]*(\\S+)[ \\t]+\\([ \\t]*([A-Za-z0-9.+!_-]+)[ \\t]*\\)[ \\t]*"_s));
    // The name found must be the one asked for, so another package's line, or a warning that
    // happens to fit the pattern, is passed over. Asking for "my_demo" accepts "my-demo (1.2.0)"
    // and returns "my-demo" with "1.2.0".
    const QString wanted = normalizedPackageName(name);
    for (const QString& line : text.split(lineBreaks())) {
        const QRegularExpressionMatch match = answer.match(line);
        if (match.hasMatch() && isPackageName(match.captured(1)) && normalizedPackageName(match.captured(1)) == wanted) {
            return std::pair{match.captured(1), match.captured(2)};
        }
    }
    return std::nullopt;
}

// Two steps: pip says whether the name exists on any configured index and what its latest version
// is, then the package index gives the details. The second step may fail without failing the
// whole, since pip's answer is enough for a short result.
QCoro::Task<CorvelExternalHelperClient::Result<CorvelExternalHelperClient::PythonPackageSearchResult>>
CorvelExternalHelperClient::exactPackageDetails(QString name, QUrl projectURL,
                                                std::optional<QString> customInterpreterPath,
                                                QStringList packageIndexURLs)
{
    if (!isPackageName(name)) {
        co_return tl::unexpected(CorvelExternalHelperError::installFailed(u"Enter an exact PyPI package name."_s));
    }
    const QPointer<CorvelExternalHelperClient> self(this);
    auto asking = runPython(projectURL, customInterpreterPath,
                            u" -m pip index versions "_s + shellQuoted(name) + u" --disable-pip-version-check"_s
                                + extraIndexURLArguments(packageIndexURLs),
                            m_listReadLimit);
    const auto answered = co_await asking;
    if (!answered) {
        co_return tl::unexpected(answered.error());
    }
    // A non-zero status ends here with pip's text, so the warnings of a failed call are part of
    // the error and not logged again below.
    const auto text = commandText(*answered);
    if (!text) {
        co_return tl::unexpected(text.error());
    }
    // What else pip said (warnings of an index that did not answer, of an
    // experimental command) is for the log, never a package's name.
    for (const QString& line : text->split(lineBreaks(), Qt::SkipEmptyParts)) {
        if (line.startsWith("WARNING:"_L1) || line.startsWith("ERROR:"_L1) || line.startsWith("DEPRECATION:"_L1)) {
            ALog.log_warn(u"[Packages] pip index versions "_s + name + u": "_s + line);
        }
    }
    const auto found = parseIndexVersions(*text, name);
    if (!found) {
        co_return tl::unexpected(
            CorvelExternalHelperError::installFailed(u"PyPI did not return a version for "_s + name + u'.'));
    }
    if (!self) {
        co_return tl::unexpected(CorvelExternalHelperError::unavailable());
    }
    // Asks with the name as pip spelled it, not as the user typed it.
    auto reading = packageIndexDetails(found->first);
    const auto details = co_await reading;
    // The error of a failed lookup is dropped on purpose: a package that only an extra index holds
    // has no page here, yet it can be installed. It then gets the minimal entry below.
    if (details) {
        co_return *details;
    }
    const std::optional<QUrl> page = packageProjectPage(found->first);
    if (!page) {
        co_return tl::unexpected(CorvelExternalHelperError::installFailed(u"PyPI returned an invalid package name."_s));
    }
    // Holds only what pip answered, name and version, with a fixed summary. The other fields keep
    // their defaults, and the link is the project page built from the name.
    PythonPackageSearchResult minimal;
    minimal.name = found->first;
    minimal.latestVersion = found->second;
    minimal.summary = u"No package description was returned by PyPI."_s;
    minimal.packageURL = *page;
    co_return minimal;
}
