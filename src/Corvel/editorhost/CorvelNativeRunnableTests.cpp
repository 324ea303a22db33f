/*
 * Finds pytest classes and functions from the text of the lines alone. lineFacts() boils a line
 * down to its indentation and what it opens, and tests() walks these facts in order, remembering
 * the latest open test class, to build the node ids. The index keeps one record per document
 * block, so a record's place in the vector gives its line number. After an edit, update() reads
 * the changed blocks again and splices them in, and falls back to reset() when the edit can't be
 * worked out or the counts disagree.
 */
#include "CorvelNativeRunnableTests.h"

#include <QTextBlock>

#include <optional>

#include "CorvelBlockEdit.h"

namespace CorvelNativeRunnableTests {

namespace {

// The leading run of spaces and tabs, a tab counting 4.
int indentation(QStringView line)
{
    int width = 0;
    for (const QChar c : line) {
        if (c == u' ') {
            width += 1;
        } else if (c == u'\t') {
            // A flat 4 rather than the next tab stop: a space and a tab make 5.
            width += 4;
        } else {
            break;
        }
    }
    return width;
}

// The name after a keyword, up to the first of `stops` or white space.
QString nameUntil(QStringView rest, QStringView stops)
{
    // With the stop "(", "test_a(self)" gives "test_a"; if nothing stops the scan, the whole rest
    // is the name.
    qsizetype end = 0;
    while (end < rest.size() && !stops.contains(rest.at(end)) && !rest.at(end).isSpace()) {
        ++end;
    }
    return rest.left(end).toString();
}

}  // namespace

LineFacts lineFacts(QStringView line)
{
    // The trimming below removes spaces and tabs but not a CR, so a line holding just "\r" would
    // count as code and could end a class in tests().
    if (line.endsWith(u'\r')) {
        line.chop(1);
    }
    LineFacts facts;
    facts.indentation = indentation(line);
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && (line.at(start) == u' ' || line.at(start) == u'\t')) {
        ++start;
    }
    while (end > start && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t')) {
        --end;
    }
    const QStringView trimmed = line.mid(start, end - start);
    // Comments and decorators don't count as code, so a "# note" at column 0 between two methods
    // leaves their class open in tests().
    facts.code = !trimmed.isEmpty() && !trimmed.startsWith(u'#') && !trimmed.startsWith(u'@');
    if (trimmed.startsWith(QLatin1String("class "))) {
        facts.isClass = true;
        facts.classRest = trimmed.mid(6).toString();
        return facts;
    }
    QStringView definition = trimmed;
    if (definition.startsWith(QLatin1String("async def "))) {
        // Drops "async " (6 characters) and keeps "def ", so both kinds of function go through the
        // test below.
        definition = definition.mid(6);
    }
    if (definition.startsWith(QLatin1String("def "))) {
        const QString name = nameUntil(definition.mid(4), u"(");
        if (name.startsWith(QLatin1String("test_"))) {
            facts.testName = name;
        }
    }
    return facts;
}

QHash<int, QString> tests(const std::vector<LineFacts>& facts, const QString& modulePath)
{
    struct TestClass {
        QString name;
        int indentation = 0;
    };
    QHash<int, QString> found;
    std::optional<TestClass> current;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const LineFacts& line = facts[i];
        const int lineNumber = int(i) + 1;
        // A line of code at the class's indentation ends it, unless it
        // starts the class again ("class " and its name).
        if (current && line.code && line.indentation <= current->indentation &&
            !(line.isClass && line.classRest.startsWith(current->name))) {
            current.reset();
        }
        if (line.isClass) {
            const QString name = nameUntil(line.classRest, u"(:");
            if (name.startsWith(QLatin1String("Test"))) {
                found.insert(lineNumber, modulePath + QStringLiteral("::") + name);
                current = TestClass{name, line.indentation};
            }
            continue;
        }
        if (!line.testName.isEmpty()) {
            // With "class TestA:" at indentation 0, a "def test_b" at 4 becomes
            // "<modulePath>::TestA::test_b"; at 0 it has already closed the class above and
            // becomes "<modulePath>::test_b".
            const bool inClass = current && line.indentation > current->indentation;
            found.insert(lineNumber, modulePath + QStringLiteral("::") +
                                         (inClass ? current->name + QStringLiteral("::") : QString()) + line.testName);
        }
    }
    return found;
}

}  // namespace CorvelNativeRunnableTests

void CorvelNativeRunnableTestIndex::reset(const QTextDocument& document)
{
    m_facts.clear();
    m_facts.reserve(std::size_t(document.blockCount()));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        m_facts.push_back(CorvelNativeRunnableTests::lineFacts(block.text()));
    }
}

void CorvelNativeRunnableTestIndex::update(const QTextDocument& document, int position, int added)
{
    // The index has not changed yet, so its size is the block count from before the edit.
    const auto edit = CorvelBlockEdit::of(document, int(m_facts.size()), position, added);
    if (!edit) {
        reset(document);
        return;
    }
    std::vector<CorvelNativeRunnableTests::LineFacts> fresh;
    QTextBlock block = document.findBlockByNumber(edit->first);
    for (int b = edit->first; b <= edit->last && block.isValid(); ++b, block = block.next()) {
        fresh.push_back(CorvelNativeRunnableTests::lineFacts(block.text()));
    }
    edit->splice(m_facts, std::move(fresh));
    // tests() takes line numbers from positions in the vector, so one record too many or too few
    // would shift the ids of the lines after it.
    if (m_facts.size() != std::size_t(document.blockCount())) {
        reset(document);  // the edit was not what the document says
    }
}
