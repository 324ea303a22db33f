#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <QTextDocument>

#include <vector>

// The pytest node ids of a Python file's test classes and functions, by line.
// Found in two steps, as folds are: what each line says (its indentation and
// whether it opens a class or a test function), then a walk over those
// facts. A text view keeps the facts from edit to edit
// (CorvelNativeRunnableTestIndex), so after an edit only the walk is repeated.
namespace CorvelNativeRunnableTests {

struct LineFacts {
    int indentation = 0;  // the leading spaces and tabs, a tab counting 4
    bool code = false;    // not blank, no comment, no decorator
    bool isClass = false;
    QString classRest;  // a class line: the text after "class "
    QString testName;   // a "def test_…" line: the function's name
    bool operator==(const LineFacts&) const = default;
};

// The facts of one line, without its line break.
LineFacts lineFacts(QStringView line);
// Line (1-based) → node id, for lines with these facts in a module at `modulePath`.
QHash<int, QString> tests(const std::vector<LineFacts>& facts, const QString& modulePath);

}  // namespace CorvelNativeRunnableTests

// The facts of every line (block) of a document, following its edits.
class CorvelNativeRunnableTestIndex {
public:
    void reset(const QTextDocument& document);
    // After the document changed: `added` units at `position` replaced `removed` ones.
    void update(const QTextDocument& document, int position, int added);
    const std::vector<CorvelNativeRunnableTests::LineFacts>& facts() const { return m_facts; }

private:
    std::vector<CorvelNativeRunnableTests::LineFacts> m_facts;
};
