/*
 * Turns fenced edit blocks in a model's reply into whole-file replacement proposals, and turns
 * those proposals into the texts a user reviews. Both parsers pair the new content with the text
 * it was based on, so the diff compares against that text and not against a fresh read of the
 * disk. The review step calls the diff once per proposal and adds up its counts. Nothing here
 * writes a file, and the functions keep no state between calls.
 */
#include "CorvelAssistantEditProposal.h"

#include "CorvelAssistantFilePolicy.h"
#include "CorvelAssistantText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

const QString kLineFeed = QStringLiteral("\n");

}  // namespace

QList<CorvelAssistantEditProposal> CorvelAssistantEditProposal::proposals(
    const QString& reply, const QUrl& projectURL, const std::optional<QUrl>& currentFileURL,
    const std::optional<QString>& currentFileText, const QMap<QString, QString>& fileSnapshots)
{
    // The body is matched lazily and ends at the first line holding only three backticks and
    // optional blanks, so a line such as "```cpp" inside it does not close the block. The line
    // feed before the closing fence stays outside the capture.
    static const QRegularExpression pattern(QStringLiteral("(?ms)^```corvel-edit:([^\\n]+)\\n(.*?)\\n```[ \\t]*$"));
    if (!pattern.isValid()) {
        return {};
    }
    QList<QRegularExpressionMatch> matches;
    for (auto it = pattern.globalMatch(reply); it.hasNext();) {
        matches.append(it.next());
        // Stops at the fifth match and takes none, rather than keeping the first four.
        if (matches.size() > maximumFiles) {
            return {};
        }
    }
    if (matches.isEmpty()) {
        return {};
    }
    const QString projectPath = CorvelAssistantFilePolicy::standardizedPath(projectURL);
    const QUrl project = QUrl::fromLocalFile(projectPath);
    const std::optional<QString> editorPath =
        currentFileURL ? std::optional(CorvelAssistantFilePolicy::standardizedPath(*currentFileURL)) : std::nullopt;
    QList<CorvelAssistantEditProposal> result;
    QSet<QString> seen;
    for (const QRegularExpressionMatch& match : std::as_const(matches)) {
        const QString path = match.captured(1).trimmed();
        if (path.isEmpty() || path.startsWith(u'/')) {
            // A return inside this loop also drops the proposals already collected, so one bad
            // block voids the whole reply.
            return {};
        }
        if (path.split(u'/', Qt::SkipEmptyParts).contains(QStringLiteral(".."))) {
            return {};
        }
        const QString target = CorvelAssistantFilePolicy::standardizedPath(projectPath + u'/' + path);
        const QUrl targetURL = QUrl::fromLocalFile(target);
        // One file under two names (a link and its target) is one file.
        const QString real = CorvelAssistantFilePolicy::resolvedPath(target);
        // Both names are checked before either is inserted, because for a plain file they can be
        // equal and it would then reject itself. If link.txt points to a.txt, a block for each
        // fails here in either order.
        if (seen.contains(target) || seen.contains(real)) {
            return {};
        }
        seen.insert(target);
        seen.insert(real);
        if (!CorvelAssistantFilePolicy::isActionable(targetURL, project)) {
            return {};
        }
        // A new file may be proposed only in a folder that already exists, since no folder is
        // created here.
        if (!QFileInfo(QFileInfo(real).path()).isDir()) {
            return {};
        }
        QString replacement = match.captured(2);
        if (replacement.isEmpty() || CorvelAssistantText::exceeds(replacement, maximumReplacementCharacters)) {
            return {};
        }
        // The base text comes from the editor first, then is empty for a new file, then comes from
        // what was read earlier, looked up by the path as written and then by its project-relative
        // form. An existing file with none of these is refused, because its replacement would have
        // no known original to compare with.
        QString original;
        if (editorPath && *editorPath == target && currentFileText) {
            // The editor's text wins over a snapshot because it can hold changes not yet on disk.
            original = *currentFileText;
        } else if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
            original.clear();
        } else if (auto snapshot = fileSnapshots.constFind(path); snapshot != fileSnapshots.cend()) {
            original = *snapshot;
        } else if (auto relative = CorvelAssistantFilePolicy::relativePath(targetURL, project);
                   relative && fileSnapshots.contains(*relative)) {
            original = fileSnapshots.value(*relative);
        } else {
            return {};
        }
        // Restores the final line feed the pattern leaves out. With an original of "a\nb\n", a
        // captured "a\nb" becomes equal to it and is skipped below instead of showing a false
        // change.
        if (original.endsWith(u'\n') && !replacement.endsWith(u'\n')) {
            replacement += kLineFeed;
        }
        if (replacement == original) {
            // An unchanged file is skipped without voiding the others, so the result can be
            // shorter than the list of blocks, or empty.
            continue;
        }
        result.append({project, targetURL, original, replacement, std::nullopt, false});
    }
    return result;
}

std::optional<CorvelAssistantEditProposal> CorvelAssistantEditProposal::fromClassicReply(
    const QString& reply, const CorvelAssistantContext& context, bool includedCompleteFile)
{
    // The block replaces the whole file, so a model that saw only an excerpt could delete the part
    // it never saw.
    if (!includedCompleteFile || !context.projectURL || !context.currentFileURL || !context.currentFileText) {
        return std::nullopt;
    }
    if (!CorvelAssistantFilePolicy::isActionable(context.currentFileURL, context.projectURL)) {
        return std::nullopt;
    }
    const std::optional<QString> body = CorvelAssistantText::soleFenceBody(reply, QStringLiteral("```corvel-edit"));
    if (!body) {
        return std::nullopt;
    }
    QString replacement = *body;
    const QString& current = *context.currentFileText;
    // Matches the final line feed to the current text in both directions: for "a\nb", a body of
    // "a\nc\n" becomes "a\nc". The checks below run afterwards, since removing the line feed can
    // leave the replacement empty or equal to the current text.
    if (current.endsWith(u'\n') && !replacement.endsWith(u'\n')) {
        replacement += kLineFeed;
    } else if (!current.endsWith(u'\n') && replacement.endsWith(u'\n')) {
        replacement.chop(1);
    }
    if (replacement.isEmpty() || CorvelAssistantText::exceeds(replacement, maximumReplacementCharacters) ||
        replacement == current) {
        return std::nullopt;
    }
    return CorvelAssistantEditProposal{QUrl::fromLocalFile(CorvelAssistantFilePolicy::standardizedPath(*context.projectURL)),
                                       QUrl::fromLocalFile(CorvelAssistantFilePolicy::standardizedPath(*context.currentFileURL)),
                                       current,
                                       replacement,
                                       std::nullopt,
                                       false};
}

QString CorvelAssistantEditError::errorDescription() const
{
    // Only unsavedChanges uses the file name. There is no default case, so a compiler can warn
    // when a new kind lacks its text.
    switch (m_kind) {
    case Kind::unsavedChanges:
        return QStringLiteral("Save or discard the unsaved changes in ") + m_fileName +
               QStringLiteral(", then request a new AI edit before applying it.");
    case Kind::invalidTarget:
        return QStringLiteral("The proposed file is outside this project or is blocked from AI actions.");
    case Kind::differentProject:
        return QStringLiteral("This proposal belongs to a different project window.");
    case Kind::differentFile:
        return QStringLiteral("The current editor file changed after this proposal was generated.");
    case Kind::staleContent:
        return QStringLiteral(
            "The file changed after this proposal was generated. Review a new proposal before applying it.");
    case Kind::unchangedContent:
        return QStringLiteral("The proposed replacement does not change the current file.");
    case Kind::editorUnavailable:
        return QStringLiteral("The current editor is not ready to apply this proposal.");
    }
    return {};
}

CorvelAssistantDiff::Summary CorvelAssistantDiff::summary(const CorvelAssistantEditProposal& proposal)
{
    // A text ending in a line feed yields a last empty item, so adding or removing that line feed
    // counts as a line change.
    const QStringList before = proposal.originalContent.split(u'\n');
    const QStringList after = proposal.replacementContent.split(u'\n');
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix. Going from "a\na" to "a", the prefix takes one
    // line and the bound leaves none for the suffix, giving 1 removed and 0 added; without it the
    // added count would be -1.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    const qsizetype removedEnd = before.size() - suffix;
    const qsizetype addedEnd = after.size() - suffix;
    const QString name = CorvelAssistantFilePolicy::displayName(proposal.fileURL, proposal.projectURL);
    Summary summary;
    summary.removedLines = static_cast<int>(removedEnd - prefix);
    summary.addedLines = static_cast<int>(addedEnd - prefix);
    QStringList lines{QStringLiteral("--- a/") + name, QStringLiteral("+++ b/") + name,
                      QStringLiteral("@@ review %1 removed, %2 added @@").arg(summary.removedLines).arg(summary.addedLines)};
    // Shows up to three unchanged lines before the change; max keeps the start from going below
    // zero.
    for (qsizetype i = std::max<qsizetype>(0, prefix - 3); i < prefix; ++i) {
        lines.append(QStringLiteral("  ") + before[i]);
    }
    for (qsizetype i = prefix; i < removedEnd; ++i) {
        lines.append(QStringLiteral("- ") + before[i]);
    }
    for (qsizetype i = prefix; i < addedEnd; ++i) {
        lines.append(QStringLiteral("+ ") + after[i]);
    }
    // The lines after the change belong to the common suffix, so taking them from the old text
    // shows the new text's lines too.
    for (qsizetype i = removedEnd; i < std::min(removedEnd + 3, before.size()); ++i) {
        lines.append(QStringLiteral("  ") + before[i]);
    }
    summary.text = lines.join(u'\n');
    return summary;
}

CorvelAssistantReviewTexts CorvelAssistantReviewTexts::make(const QList<CorvelAssistantEditProposal>& proposals)
{
    CorvelAssistantReviewTexts texts;
    texts.title = proposals.size() == 1 ? QStringLiteral("Review AI Edit") : QStringLiteral("Review AI Project Edits");
    int removed = 0;
    int added = 0;
    QStringList diffs;
    QStringList unnamed;
    for (const CorvelAssistantEditProposal& proposal : proposals) {
        const CorvelAssistantDiff::Summary summary = CorvelAssistantDiff::summary(proposal);
        removed += summary.removedLines;
        added += summary.addedLines;
        diffs.append(summary.text);
        if (proposal.requiresScopeWarning) {
            unnamed.append(CorvelAssistantFilePolicy::displayName(proposal.fileURL, proposal.projectURL));
        }
    }
    texts.message = QStringLiteral("%1 file(s), %2 removed and %3 added. No command will run.")
                        .arg(proposals.size())
                        .arg(removed)
                        .arg(added);
    // Only the first proposal's request is shown, so callers need to set it there.
    if (!proposals.isEmpty() && proposals.first().requestSummary) {
        texts.message += QStringLiteral("\n\nYour request: ") + CorvelAssistantText::prefix(*proposals.first().requestSummary, 600);
    }
    // The warning is raised only by proposals flagged beforehand; both parsers above leave that
    // flag false.
    if (!unnamed.isEmpty()) {
        texts.warning = true;
        texts.message += QStringLiteral("\n\nThese files were not named in your request: ") +
                         unnamed.join(QStringLiteral(", ")) +
                         QStringLiteral(". Project text can influence a model. Apply only changes you intended.");
    }
    texts.diffText = diffs.join(QStringLiteral("\n\n"));
    return texts;
}
