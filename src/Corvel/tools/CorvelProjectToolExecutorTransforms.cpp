// Rope and ruff rewrites of the editor buffer, each on a private copy in a
// temporary work folder that is removed however the run ends.
#include "CorvelProjectToolExecutor.h"

#include "CorvelBundledToolchain.h"
#include "CorvelFileURL.h"
#include "CorvelJSONFile.h"
#include "KoLogger.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// The copy of the buffer in a new work folder, named like the edited file.
struct WorkCopy {
    // Nothing removes the folder when this struct goes out of scope: whoever holds the copy must
    // pass the folder to removeItemQuietly on each way out.
    QUrl folder;
    QString path;
};

// On success the folder passes to the caller. On failure nothing is left to remove, because a
// folder whose file could not be written is deleted here.
tl::expected<WorkCopy, CorvelError> writeWorkCopy(const QString& label, const QUrl& fileURL, const QString& source)
{
    const auto folder = CorvelProjectToolExecutor::makeTemporaryWorkFolder(label);
    if (!folder) {
        return tl::make_unexpected(folder.error());
    }
    // Only the last path component is kept: /p/pkg/mod.py becomes mod.py inside the work folder. A
    // URL without a file name gets buffer.py instead, so the path never ends in a bare slash.
    QString name = QFileInfo(CorvelFileURL::path(fileURL)).fileName();
    if (name.isEmpty()) {
        name = QStringLiteral("buffer.py");
    }
    const QString path = CorvelFileURL::path(*folder) + QLatin1Char('/') + name;
    const auto written = CorvelJSONFile::writePrivateAtomically(path, source.toUtf8());
    if (!written) {
        CorvelProjectToolExecutor::removeItemQuietly(*folder);
        return tl::make_unexpected(written.error());
    }
    return WorkCopy{*folder, path};
}

tl::expected<QString, CorvelError> readWorkCopy(const WorkCopy& copy)
{
    // The cause of a failed read is not passed on: each failure becomes the same FileReadUnknown
    // error with the copy's path.
    const auto text = CorvelJSONFile::readUTF8(copy.path);
    if (!text) {
        return tl::make_unexpected(CorvelError::fileError(CorvelError::FileReadUnknown, copy.path));
    }
    return *text;
}

// A tool's complaint: standard error, then standard output, the empty ones
// left out; the fallback when both are empty.
QString toolMessage(const CorvelProjectToolExecutor::ProcessOutput& output, const QString& fallback)
{
    // Standard error "E" and standard output "O" give "E" and "O" on two lines; if only one has
    // text, it stands alone without a line break.
    QStringList parts;
    for (const QString& text : {output.stderrText, output.stdoutText}) {
        if (!text.isEmpty()) {
            parts.append(text);
        }
    }
    return parts.isEmpty() ? fallback : parts.join(QLatin1Char('\n'));
}

}  // namespace

qint64 CorvelProjectToolExecutor::codePointOffset(const QString& text, qint64 utf16Offset)
{
    // Offsets outside the text are clamped: a negative one gives 0, one past the end gives the
    // count for the whole text. In "a😀b", which is 4 units long, offset 3 gives 2 and offset 4
    // gives 3. A surrogate without its partner counts as one code point.
    const qsizetype end = qBound<qsizetype>(0, utf16Offset, text.size());
    qint64 count = 0;
    for (qsizetype i = 0; i < end; ++i) {
        // The low half of a pair adds nothing: the pair is one code point.
        if (!text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate()) {
            ++count;
        }
    }
    return count;
}

// Rope sees only the copy of the buffer, not the project, which is why projectURL is unused. The
// edited text is returned to the caller, and the user's file is not written here.
QCoro::Task<CorvelProjectToolExecutor::Result<CorvelProjectToolExecutor::TransformResult>>
CorvelProjectToolExecutor::extractRefactoring(QString text, std::pair<qint64, qint64> selection, QUrl fileURL,
                                              QUrl projectURL, bool method, QString name)
{
    const auto [selectionStart, selectionLength] = selection;
    Q_UNUSED(projectURL);
    using Capability = CorvelBundledToolchain::ToolCapability;
    if (!CorvelBundledToolchain::isAvailable(Capability::refactor)) {
        co_return tl::make_unexpected(CorvelBundledToolchain::unavailableError(Capability::refactor));
    }
    const auto copy = writeWorkCopy(QStringLiteral("refactor"), fileURL, text);
    if (!copy) {
        co_return tl::make_unexpected(copy.error());
    }
    // The editor counts UTF-16 units, rope counts code points: text after an
    // emoji would otherwise be cut in the wrong place.
    const qint64 start = codePointOffset(text, selectionStart);
    // The end is converted from the UTF-16 sum, not by adding the length to the converted start.
    // For "😀ab" with selection (2, 2), start is 1 and end is 3, which covers "ab".
    const qint64 end = codePointOffset(text, selectionStart + selectionLength);
    const QStringList arguments{method ? QStringLiteral("method") : QStringLiteral("variable"), name,
                                QString::number(start), QString::number(end), copy->path};
    // The work folder is the module's project folder and stays off the
    // import path, so a file named like a rope module is never imported.
    const QUrl workFolder = copy->folder;
    const auto output = co_await runEmbeddedModule(QStringLiteral("corvel_rope_refactor"), arguments, workFolder, false);
    if (!output) {
        removeItemQuietly(copy->folder);
        co_return tl::make_unexpected(output.error());
    }
    if (output->exitCode != 0) {
        removeItemQuietly(copy->folder);
        // The module's exit code becomes the error's code, and its own output is preferred as the
        // message over the fixed text.
        co_return tl::make_unexpected(CorvelError(kRopeDomain, output->exitCode,
                                                  toolMessage(*output, QStringLiteral("Rope could not extract the selected code."))));
    }
    // The module's result is taken from the rewritten file, not from its standard output, so the
    // file must be read before the folder is removed.
    const auto extracted = readWorkCopy(*copy);
    removeItemQuietly(copy->folder);
    if (!extracted) {
        co_return tl::make_unexpected(extracted.error());
    }
    co_return TransformResult{*extracted, QStringLiteral("bundled Rope")};
}

QCoro::Task<CorvelProjectToolExecutor::Result<CorvelProjectToolExecutor::TransformResult>>
CorvelProjectToolExecutor::ruffTransform(QString source, QUrl fileURL, QUrl projectURL, bool optimizeImports,
                                         std::optional<QString> customInterpreterPath, CorvelExternalHelperClient* client)
{
    using Capability = CorvelBundledToolchain::ToolCapability;
    // The bundled ruff is required even if the helper will do the work, because it is the
    // fallback. Checking it before the copy is written leaves nothing to clean up on this exit.
    const std::optional<QString> ruff = CorvelBundledToolchain::toolPath(QStringLiteral("ruff"));
    if (!ruff) {
        co_return tl::make_unexpected(
            CorvelBundledToolchain::unavailableError(optimizeImports ? Capability::imports : Capability::format));
    }
    const auto copy = writeWorkCopy(QStringLiteral("format"), fileURL, source);
    if (!copy) {
        co_return tl::make_unexpected(copy.error());
    }

    QPointer<CorvelExternalHelperClient> helper(client ? client : &CorvelExternalHelperClient::shared());
    const auto status = co_await helper->fetchStatus();
    // The client may have been destroyed during the wait, so it is tested before the call. Without
    // a ready helper the bundled ruff does the work.
    if (helper && isHelperReady(status)) {
        const QString task = optimizeImports ? QStringLiteral("ruff") : QStringLiteral("ruffFormat");
        // Rule group "I" is ruff's import sorting, so --fix changes the order of imports and
        // leaves other lint findings alone. Formatting needs only the path.
        const QStringList arguments = optimizeImports ? QStringList{QStringLiteral("--select"), QStringLiteral("I"),
                                                                    QStringLiteral("--fix"), copy->path}
                                                      : QStringList{copy->path};
        const auto result = co_await helper->runProjectTask(task, projectURL, arguments, false, customInterpreterPath);
        // The helper's answer counts only if the run was ok and the copy can be read back.
        // Otherwise the folder is kept, since the bundled ruff then works on the same copy.
        if (result && result->ok) {
            if (const auto text = readWorkCopy(*copy)) {
                removeItemQuietly(copy->folder);
                co_return TransformResult{*text, QStringLiteral("project Ruff")};
            }
        }
        ALog.generic_log(QStringLiteral("[Tools] The helper's ruff did not rewrite the buffer; using the bundled ruff"),
                         kolog_level::debug);
    }

    // Started directly, ruff needs its subcommand, check or format, in front of the arguments.
    const QStringList arguments = optimizeImports ? QStringList{QStringLiteral("check"), QStringLiteral("--select"),
                                                                QStringLiteral("I"), QStringLiteral("--fix"), copy->path}
                                                  : QStringList{QStringLiteral("format"), copy->path};
    const auto output = co_await runProcess(*ruff, arguments, projectURL, {}, nullptr, {}, 30.0);
    if (!output) {
        removeItemQuietly(copy->folder);
        co_return tl::make_unexpected(output.error());
    }
    // Any nonzero status rejects the rewrite, whatever the copy contains by then, and the caller
    // gets ruff's message instead of text.
    if (output->exitCode != 0) {
        removeItemQuietly(copy->folder);
        co_return tl::make_unexpected(CorvelError(
            kRuffDomain, output->exitCode, toolMessage(*output, QStringLiteral("Ruff could not transform the current buffer."))));
    }
    // Read first, remove second: the folder holds the only copy of the rewritten text.
    const auto text = readWorkCopy(*copy);
    removeItemQuietly(copy->folder);
    if (!text) {
        co_return tl::make_unexpected(text.error());
    }
    co_return TransformResult{*text, QStringLiteral("bundled Ruff")};
}
