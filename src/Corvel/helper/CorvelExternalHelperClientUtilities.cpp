// Small functions several request paths share: the run request body, the
// reading of streamed output and command transcripts, git status, the
// package-name search and the cloud request helpers.
#include "CorvelExternalHelperClient.h"

#include "CorvelExternalHelperClientPrivate.h"
#include "CorvelUserDefaults.h"
#include "CorvelXPCWire.h"
#include "CorvelXPCWireJson.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace {

// Bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
QString lossyUtf8(QByteArrayView bytes)
{
    // Stateless treats the bytes as complete: a sequence cut off at the end, such as E2 82, ends
    // as a replacement instead of being held back for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

// The limit counts UTF-8 bytes and the kept part counts graphemes. ASCII output that passes
// 8,388,608 bytes is cut to its last 4,194,304 characters, which leaves room for about as much
// again before the next cut.
constexpr qsizetype kOutputLimitBytes = 8 * 1024 * 1024;
constexpr qsizetype kKeptCharacters = 4 * 1024 * 1024;

// The UTF-8 length of a text, without converting it.
qsizetype utf8Length(const QString& text)
{
    // ASCII takes one byte per unit, so the size is already the answer and the loop is skipped.
    if (QtPrivate::isAscii(QStringView(text))) {
        return text.size();
    }
    // Worked through the loop: U+00E9 adds 2, U+20AC adds 3, and U+1F600, stored as two
    // surrogates, adds 2 + 2 = 4.
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair is 4 bytes, 2 counted for each half.
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : (u >= 0xD800 && u <= 0xDFFF) ? 2 : 3;
    }
    return bytes;
}

}  // namespace

// Builds the JSON body of a run request. With a configuration present, the arguments and
// environment variables are written even when they are empty; without one, none of its members
// appear.
QJsonObject CorvelExternalHelperClient::makeRunRequestBody(const QString& code, const QUrl& projectURL,
                                                           const std::optional<QString>& filename,
                                                           const std::optional<RunRequestConfiguration>& runConfiguration,
                                                           bool includeScriptTarget,
                                                           const std::optional<QString>& customInterpreterPath)
{
    using CorvelHelperJson::put;
    QJsonObject body{{"code"_L1, code}, {"projectPath"_L1, projectURL.toLocalFile()}};
    put(body, "filename"_L1, filename);
    if (runConfiguration) {
        body.insert("arguments"_L1, QJsonArray::fromStringList(runConfiguration->arguments));
        put(body, "workingDirectoryPath"_L1, runConfiguration->workingDirectoryPath);
        body.insert("environmentVariables"_L1, CorvelHelperJson::write(runConfiguration->environmentVariables));
        // Only the script path and module name depend on this flag; the rest of the configuration
        // is sent either way.
        if (includeScriptTarget) {
            put(body, "scriptRelativePath"_L1, runConfiguration->scriptRelativePath);
            put(body, "moduleName"_L1, runConfiguration->moduleName);
        }
    }
    put(body, "customInterpreterPath"_L1, customInterpreterPath);
    return body;
}

// A missing, non-string, empty or undecodable value gives an empty text, so a caller cannot tell a
// broken member from a program that printed nothing.
QString CorvelExternalHelperClient::decodeBase64Output(const QJsonValue& value)
{
    if (!value.isString() || value.toString().isEmpty()) {
        return {};
    }
    const std::optional<QByteArray> bytes = CorvelHelperJson::base64Decoded(value.toString());
    return bytes ? lossyUtf8(*bytes) : QString();
}

namespace {

// Cuts a text that passed the limit back to its last 4,194,304
// user-perceived characters behind the marker.
void cutToKeptOutput(QString& text)
{
    // Counting in graphemes keeps the cut from falling inside a surrogate pair or between a letter
    // and its combining accent.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype kept = 0;
    qsizetype start = text.size();
    // `start` follows each boundary passed and ends at the first kept unit. toPreviousBoundary
    // gives -1 when no boundary is left, which ends the walk early for a text with fewer graphemes
    // than the limit.
    while (kept < kKeptCharacters) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0) {
            break;
        }
        start = previous;
        ++kept;
    }
    text = u"\u2026 earlier output was dropped \u2026\n"_s + text.mid(start);
}

}  // namespace

// Keeps no count between calls, so it may have to scan the whole text, unlike BoundedOutput. The
// cheap test spares that for short texts: 2,796,202 units times 3 is 8,388,606, which cannot pass
// the limit.
void CorvelExternalHelperClient::appendBoundedOutput(const QString& chunk, QString& text)
{
    if (chunk.isEmpty()) {
        return;
    }
    text.append(chunk);
    // A UTF-16 unit is at most 3 UTF-8 bytes: only measure when the bound may be passed.
    if (text.size() * 3 <= kOutputLimitBytes || utf8Length(text) <= kOutputLimitBytes) {
        return;
    }
    cutToKeptOutput(text);
}

void CorvelExternalHelperClient::BoundedOutput::append(const QString& chunk)
{
    if (chunk.isEmpty()) {
        return;
    }
    CorvelHelperClientDetail::appendGrowing(m_text, chunk);
    // The running count stays equal to the UTF-8 length of m_text, so only the new chunk is
    // measured. As utf8Length counts 2 for each surrogate, the sum holds even when a pair is split
    // between two chunks.
    m_utf8Bytes += utf8Length(chunk);
    if (m_utf8Bytes <= kOutputLimitBytes) {
        return;
    }
    cutToKeptOutput(m_text);
    // Measured anew because the cut removed an unknown number of bytes and added the marker. With
    // the old count left in place, each later append would cut again.
    m_utf8Bytes = utf8Length(m_text);
}

// Hands the text over and leaves the object empty for further use. The count has to be reset with
// it, or the next append would be judged by output that is no longer held.
QString CorvelExternalHelperClient::BoundedOutput::takeText()
{
    CorvelHelperClientDetail::giveBackRoom(m_text);
    m_utf8Bytes = 0;
    // The exchange is sure to leave an empty string behind, which a bare move would not promise.
    return std::exchange(m_text, QString());
}

namespace {

// One output member of a read reply as text, as `decodeBase64Output` reads
// the same member from the reply object.
QString outputText(const CorvelExternalHelperClient::RunStreamReply::Output& output)
{
    // Raw bytes must be tested first: splitRunStreamRead stores them with isPlain false and an
    // empty value, so the next test would turn them into empty text.
    if (output.isBytes) {
        return lossyUtf8(output.plainText);
    }
    if (!output.isPlain) {
        return CorvelExternalHelperClient::decodeBase64Output(output.value);
    }
    // Decodes straight from the viewed bytes, without first making a QString and a QJsonValue of
    // them.
    if (const std::optional<QByteArray> bytes = CorvelXPCWire::decodeCanonicalBase64(output.plainText)) {
        return lossyUtf8(*bytes);
    }
    // Any other text is judged as the reply object's member would be.
    return CorvelExternalHelperClient::decodeBase64Output(QString::fromLatin1(output.plainText));
}

// A JSON value is built only for a string that is not plain. A plain one stays a view into the
// body, so its output is not copied here.
CorvelExternalHelperClient::RunStreamReply::Output outputMember(const CorvelXPCWire::JsonMember& member)
{
    return {member.plainString, member.isPlainString, false, member.isPlainString ? QJsonValue() : member.toValue()};
}

}  // namespace

// The Base64 and UTF-8 work of a read is done here, not in splitRunStreamRead. The views it reads
// point into `body`, which this object holds itself.
CorvelExternalHelperClient::RunStreamRead CorvelExternalHelperClient::RunStreamReply::decode() const
{
    return {reply, outputText(stdoutOutput), outputText(stderrOutput)};
}

// Separates a read reply's output from its other members without decoding the output. It knows two
// layouts: output as raw bytes beside the members, and a flat JSON object with the output in
// strings. An empty result means that neither fits or that "ok" is not true; it does not say
// which, so the caller has to find the error in another way.
std::optional<CorvelExternalHelperClient::RunStreamReply> CorvelExternalHelperClient::splitRunStreamRead(
    const QByteArray& body)
{
    RunStreamReply split;
    split.body = body;  // shared: the views below stay valid with it
    if (const auto bytes = CorvelHelperRecords::OutputBytes::split(split.body)) {
        const CorvelXPCWire::JsonMember* ok = CorvelXPCWire::findMember(bytes->members, "ok");
        // Only the JSON value true passes; the string "true" or the number 1 does not.
        if (!ok || ok->value != QJsonValue(true)) {
            return std::nullopt;
        }
        for (const CorvelXPCWire::JsonMember& member : bytes->members) {
            split.reply.insert(QString::fromLatin1(member.key), member.toValue());
        }
        // The flags mark the view as not plain and as bytes, so outputText decodes it as UTF-8
        // without a Base64 step.
        split.stdoutOutput = {bytes->stdoutBytes, false, true, {}};
        split.stderrOutput = {bytes->stderrBytes, false, true, {}};
        return split;
    }
    const auto members = CorvelXPCWire::scanFlatObject(split.body);
    if (!members) {
        return std::nullopt;
    }
    const CorvelXPCWire::JsonMember* ok = CorvelXPCWire::findMember(*members, "ok");
    if (!ok || ok->value != QJsonValue(true)) {
        return std::nullopt;
    }
    // All but the two outputs goes into `reply`. From {"ok":true,"stdout":"aGk=","cursor":2} the
    // object gets "ok" and "cursor", while "aGk=" waits for decode, which reads it as "hi".
    for (const CorvelXPCWire::JsonMember& member : *members) {
        if (member.key == "stdout") {
            split.stdoutOutput = outputMember(member);
        } else if (member.key == "stderr") {
            split.stderrOutput = outputMember(member);
        } else {
            split.reply.insert(QString::fromLatin1(member.key), member.toValue());
        }
    }
    return split;
}

// Reads the number directly behind the last end marker, so an earlier one, say in an echoed
// command, does not decide. No marker, no number or an unreadable number all give an empty result.
std::optional<qint32> CorvelExternalHelperClient::parseCommandExitStatus(const QByteArray& transcript,
                                                                         const QString& endMarker)
{
    const QString text = lossyUtf8(transcript);
    const qsizetype at = text.lastIndexOf(endMarker);
    if (at < 0) {
        return std::nullopt;
    }
    QString run;
    // Gathers every kind of numeric character, not just 0 to 9, so that "1½" is taken as a whole
    // and refused below instead of being read as 1.
    for (qsizetype i = at + endMarker.size(); i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isDigit() && c.category() != QChar::Number_Letter && c.category() != QChar::Number_Other
            && c != u'-') {
            break;
        }
        run.append(c);
    }
    if (run.isEmpty()) {
        return std::nullopt;
    }
    // A minus is accepted only in front: "-1" passes, while "3-4" was gathered as one run and
    // fails here.
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(u"-?[0-9]+"_s));
    if (!decimal.match(run).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint32 status = run.toInt(&ok, 10);
    // A number outside 32 bits, such as 4294967296, is refused rather than wrapped.
    if (!ok) {
        return std::nullopt;
    }
    return status;
}

std::optional<QByteArray> CorvelExternalHelperClient::extractCommandOutput(const QByteArray& transcript,
                                                                           const QString& beginMarker,
                                                                           const QString& endMarker)
{
    const QString text = lossyUtf8(transcript);
    // The last begin marker, and the last end marker after it: a begin
    // marker with no end line after it yet is a block still arriving.
    const qsizetype begin = text.lastIndexOf(beginMarker);
    if (begin < 0) {
        return std::nullopt;
    }
    const qsizetype end = text.lastIndexOf(endMarker);
    // One test covers an end marker that is absent (-1), lies before the begin marker or overlaps
    // it. With a begin marker of 5 characters at 100, the end marker must stand at 105 or later.
    if (end < begin + beginMarker.size()) {
        return std::nullopt;
    }
    QString block = text.mid(begin + beginMarker.size(), end - begin - beginMarker.size());
    // Line breaks inside the block, carriage returns included, are not part of the Base64 and have
    // to go before it is decoded.
    block.removeIf([](QChar c) { return c.isSpace(); });
    return CorvelHelperJson::base64Decoded(block);
}

QList<CorvelExternalHelperClient::GitChange> CorvelExternalHelperClient::parseGitStatus(const QByteArray& output)
{
    QStringList fields;
    // Splitting at NUL keeps paths with spaces or line breaks whole. The NUL that closes the last
    // entry yields an empty field, which is dropped.
    for (const QByteArray& field : output.split('\0')) {
        if (!field.isEmpty()) {
            fields.append(lossyUtf8(field));
        }
    }
    QList<GitChange> changes;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& field = fields.at(i);
        // Two status characters, a space and at least one path character make 4, as in " M a";
        // anything shorter cannot be an entry.
        if (field.size() < 4) {
            continue;
        }
        GitChange change;
        change.status = field.left(2);
        const QString pathText = field.mid(3);
        // `-z` writes a rename or copy as "XY new\0old\0": the entry's own
        // text is the new name, the field after it the name it came from.
        if ((change.status.contains(u'R') || change.status.contains(u'C')) && i + 1 < fields.size()) {
            change.path = pathText;
            change.originalPath = fields.at(i + 1);
            // The old name is not an entry of its own. Without this step "old.txt" would be read
            // next as a change with status "ol" and path ".txt".
            ++i;
        } else {
            // A rename in the last field, with no old name after it, also ends here and keeps just
            // its new path.
            change.path = pathText;
        }
        changes.append(change);
    }
    return changes;
}

// The setting is read on each call, so a change applies from the next one. A missing or blank
// value gives the default host.
QString CorvelExternalHelperClient::packageIndexHost()
{
    const std::optional<QString> host = CorvelUserDefaults::standard().string(kPackageIndexHostKey);
    return host && !host->trimmed().isEmpty() ? host->trimmed() : kDefaultPackageIndexHost;
}

QCoro::Task<CorvelExternalHelperClient::Result<QList<CorvelExternalHelperClient::PythonPackageSearchResult>>>
CorvelExternalHelperClient::searchPackageIndex(QString query, int limit)
{
    static const QRegularExpression namePattern(QRegularExpression::anchoredPattern(kPackageNamePattern));
    // The whole query must fit the pattern, so a malformed one is refused before the name list is
    // asked for.
    if (!namePattern.match(query).hasMatch()) {
        co_return tl::unexpected(
            CorvelExternalHelperError::installFailed(u"Enter a PyPI package name or prefix."_s));
    }
    if (!m_packageNameIndex.packageNames || !m_packageNameIndex.namesMatching) {
        co_return tl::unexpected(CorvelExternalHelperError::underlyingError(
            CorvelError(u"CorvelPyPIPackageIndex"_s, 1, u"The package index is not available."_s)));
    }
    // Copied before the suspension, so both callables stay alive and unchanged until the matching
    // is done, whatever happens to the member meanwhile.
    const PackageNameIndex index = m_packageNameIndex;
    const auto names = co_await index.packageNames();
    if (!names) {
        co_return tl::unexpected(CorvelExternalHelperError::underlyingError(names.error()));
    }
    QList<PythonPackageSearchResult> results;
    // The limit applies to the matches, and names without a project page are then left out, so
    // fewer results can come back.
    for (const QString& name : index.namesMatching(query, *names, limit)) {
        const std::optional<QUrl> page = packageProjectPage(name);
        if (!page) {
            continue;
        }
        PythonPackageSearchResult result;
        result.name = name;
        result.latestVersion = u"\u2014"_s;
        result.summary = u"PyPI package"_s;
        result.packageURL = *page;
        results.append(result);
    }
    co_return results;
}

CorvelExternalHelperClient::Result<void> CorvelExternalHelperClient::validateGCloudResponseStatus(qint64 status)
{
    if (const auto error = CorvelHelperClientDetail::statusError(
            status, CorvelExternalHelperError::gcloudFailed(
                        u"GCP Services requires Corvel Helper 0.3.2 or later. Update the Helper, then try again."_s))) {
        return tl::unexpected(*error);
    }
    return {};
}

QJsonObject CorvelExternalHelperClient::makeAWSRequestBody(const std::optional<QString>& profile,
                                                           const std::optional<QString>& region)
{
    QJsonObject body;
    CorvelHelperJson::put(body, "profile"_L1, profile);
    CorvelHelperJson::put(body, "region"_L1, region);
    return body;
}

bool CorvelExternalHelperClient::containsControlCharacter(const QString& text)
{
    // Surrogate pairs are joined before the lookup, because half a pair has a category of its own
    // and a format character such as U+E0001 would be missed.
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t ucs = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            ucs = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        const QChar::Category category = QChar::category(ucs);
        // Tab and line break are control characters, so text of several lines gives true. The
        // format category adds invisible ones such as U+200B.
        if (category == QChar::Other_Control || category == QChar::Other_Format) {
            return true;
        }
    }
    return false;
}

QString CorvelExternalHelperClient::makeRequestID()
{
    return CorvelXPCWire::newUpperCaseUuid();
}
