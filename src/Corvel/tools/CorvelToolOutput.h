#pragma once

#include <QString>

#include <optional>

// What the tools' output says, read as text: a missing module, the summary
// line of a failed analysis, the previews' long lines. The readers never
// fail: what they do not recognise is skipped.
namespace CorvelToolOutput {

constexpr qsizetype previewLineLimit = 2048;  // characters

// The top-level module of pip's and Python's "No module named …", lower
// case; none when the output names none.
std::optional<QString> missingModuleName(const QString& output);
// The first non-empty line of the standard error, else of the standard
// output, else a sentence that points to the Run surface.
QString analysisFailureSummary(const QString& standardOutput, const QString& standardError);
QString trimmedOrFallback(const QString& text, const QString& fallback);
// Every line longer than `previewLineLimit` characters cut there, with a marker.
QString previewTruncatingLongLines(const QString& text);
// The offset just past the first `count` user-perceived characters of
// `text`; -1 when it has fewer.
qsizetype offsetAfterCharacters(const QString& text, qsizetype count);

}  // namespace CorvelToolOutput
