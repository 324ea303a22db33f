// The native editor against a bare QPlainTextEdit, side by side in one run,
// on a generated 100,000-line Python file:
//   (a) opening it: load, the first highlight pass, the gutter and the fold
//       work on the main thread, and the first paint;
//   (b) one keystroke: the typed character, the highlight pass over the
//       damaged (visible) range, the decoration refresh and the fold update
//       (for a long text, re-arming the worker's timer); the paint that
//       follows is printed apart, since the window system coalesces it.
// Prints each side's median, their ratio, and the 99th-percentile keystroke.
//
//   QT_QPA_PLATFORM=offscreen bench_editor [--lines N] [--keys N]
#include "CorvelLayoutAttributes.h"
#include "CorvelLineNumberRulerView.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeFoldGlyphFilter.h"
#include "CorvelNativeFolding.h"
#include "CorvelNativeSyntaxColors.h"
#include "CorvelNativeSyntaxHighlighter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Python that looks like a project's code: classes, methods, strings, comments.
QString generatePython(int lines)
{
    QStringList out;
    out.reserve(lines);
    int n = 0;
    while (out.size() < lines) {
        out.append(QStringLiteral("class Widget%1(Base):").arg(n));
        out.append(QStringLiteral("    \"\"\"A widget of kind %1.\"\"\"").arg(n));
        out.append(QString());
        out.append(QStringLiteral("    def update(self, value, *, scale=1.5):"));
        out.append(QStringLiteral("        # keep the old value for undo"));
        out.append(QStringLiteral("        previous = self.values.get('key_%1', None)").arg(n));
        out.append(QStringLiteral("        if previous is not None and value > 0x%1:").arg(n % 4096, 0, 16));
        out.append(QStringLiteral("            self.history.append((previous, \"changed\"))"));
        out.append(QStringLiteral("        return value * scale + %1").arg(n));
        out.append(QString());
        ++n;
    }
    out.resize(lines);
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

void typeCharacter(QWidget* target, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &release);
}

// What the editor does around its text view, main-thread work only: the
// coordinator's highlight pass (visible paragraphs of a long text),
// decorations, bracket-free gutter updates and fold application.
struct NativeEditor {
    QWidget container;
    CorvelNativeCodeTextView* view = nullptr;
    CorvelLineNumberRulerView* ruler = nullptr;
    CorvelNativeFoldGlyphFilter foldFilter;
    CorvelNativeSyntaxColors colors = CorvelNativeSyntaxColors::defaults();
    QList<CorvelNativeFoldRegion> regions;
    QSet<QString> foldedKeys;

    NativeEditor()
    {
        view = new CorvelNativeCodeTextView;
        ruler = new CorvelLineNumberRulerView(view);
        auto* layout = new QHBoxLayout(&container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(ruler);
        layout->addWidget(view);
        view->setLanguage(CorvelNativeLanguage::python);
        container.resize(1000, 800);
        container.show();
    }

    void highlightPass()
    {
        CorvelLayoutAttributes* attributes = view->layoutAttributes();
        const int length = view->textLength();
        const CorvelTextRange range = length <= 300000 ? CorvelTextRange{0, length} : view->visibleParagraphRange();
        const QString text = view->textInRange(range);
        attributes->beginUpdate();
        attributes->remove(CorvelLayoutAttributes::Kind::foreground, range);
        // The range's text stands for the whole text: positions are shifted by its start.
        const auto matches = CorvelNativeSyntaxHighlighter::matches(view->language(), text, {0, int(text.size())});
        for (const auto& match : matches) {
            attributes->add(CorvelLayoutAttributes::Kind::foreground, colors.color(match.role),
                            {range.location + match.range.location, match.range.length});
        }
        attributes->endUpdate();
    }

    void decorations(int revision)
    {
        // A diagnostic underline and the debugger's line, re-applied as after an edit.
        CorvelLayoutAttributes* attributes = view->layoutAttributes();
        const int length = view->textLength();
        attributes->beginUpdate();
        attributes->remove(CorvelLayoutAttributes::Kind::underline, {0, length});
        attributes->remove(CorvelLayoutAttributes::Kind::background, {0, length});
        const QTextBlock block = view->document()->findBlockByNumber(40);
        attributes->add(CorvelLayoutAttributes::Kind::underline, QColor(255, 69, 58), {block.position() + 8, 1});
        attributes->add(CorvelLayoutAttributes::Kind::background, QColor(255, 214, 10, 36),
                        {block.next().position(), block.next().length()});
        attributes->endUpdate();
        ruler->setDiagnosticLines({{41, CorvelProjectDiagnosticSeverity::error}});
        ruler->setDebugLine(42);
        ruler->setBreakpointLines({revision % 2 ? 30 : 31});
    }

    // The regions of a long text arrive from a worker; applying them is main-thread work.
    void applyFolds(const QList<CorvelNativeFoldRegion>& newRegions)
    {
        regions = newRegions;
        QSet<QString> keys;
        QSet<int> starts;
        QSet<int> folded;
        QList<CorvelTextRange> hidden;
        for (const CorvelNativeFoldRegion& region : regions) {
            starts.insert(region.startLine);
            if (!foldedKeys.isEmpty() && foldedKeys.contains(region.key())) {
                keys.insert(region.key());
                folded.insert(region.startLine);
                hidden.append(region.hiddenCharacterRange);
            }
        }
        foldedKeys = keys;
        ruler->setFoldStartLines(starts);
        ruler->setFoldedLines(folded);
        foldFilter.setHiddenCharacterRanges(hidden, view->document());
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int lines = 100000;
    int keys = 400;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--lines")) {
            lines = arguments[i + 1].toInt();
        } else if (arguments[i] == QLatin1String("--keys")) {
            keys = arguments[i + 1].toInt();
        }
    }
    const QString text = generatePython(lines);
    std::printf("file: %d lines, %lld UTF-16 units\n", lines, static_cast<long long>(text.size()));

    QElapsedTimer timer;
    QPlainTextEdit bare;
    bare.setLineWrapMode(QPlainTextEdit::NoWrap);
    bare.resize(1000, 800);
    bare.show();
    NativeEditor editor;
    QCoreApplication::processEvents();

    // (a) Opening, alternating the two sides.
    std::vector<double> bareOpen;
    std::vector<double> nativeOpen;
    double foldCompute = 0;
    for (int round = 0; round < 7; ++round) {
        timer.start();
        bare.setPlainText(text);
        bare.viewport()->repaint();
        bareOpen.push_back(double(timer.nsecsElapsed()) / 1e6);

        timer.start();
        editor.view->loadText(text);
        editor.ruler->recomputeLineStarts();
        editor.highlightPass();
        editor.decorations(0);
        editor.view->viewport()->repaint();
        editor.ruler->repaint();
        nativeOpen.push_back(double(timer.nsecsElapsed()) / 1e6);

        // Off the main thread in the editor (the text is longer than 300,000 units).
        timer.start();
        const auto regions = CorvelNativeFolding::regions(CorvelNativeLanguage::python, editor.view->string());
        foldCompute = double(timer.nsecsElapsed()) / 1e6;
        timer.start();
        editor.applyFolds(regions);
        nativeOpen.back() += double(timer.nsecsElapsed()) / 1e6;
    }
    const double openRatio = median(nativeOpen) / median(bareOpen);
    std::printf("(a) open:      bare %.1f ms, native %.1f ms, ratio %.2f\n", median(bareOpen), median(nativeOpen),
                openRatio);
    std::printf("    fold regions on the worker thread: %.1f ms\n", foldCompute);

    // (b) One keystroke in the middle of the visible text.
    const auto placeCaret = [](QPlainTextEdit* view) {
        QTextCursor cursor(view->document()->findBlockByNumber(20));
        cursor.movePosition(QTextCursor::EndOfBlock);
        view->setTextCursor(cursor);
    };
    placeCaret(&bare);
    placeCaret(editor.view);
    const auto regions = CorvelNativeFolding::regions(CorvelNativeLanguage::python, editor.view->string());
    QTimer foldTimer;
    foldTimer.setSingleShot(true);
    foldTimer.setInterval(180);
    std::vector<double> bareKeys;
    std::vector<double> nativeKeys;
    std::vector<double> barePaints;
    std::vector<double> nativePaints;
    for (int i = 0; i < keys; ++i) {
        timer.start();
        typeCharacter(&bare, QLatin1Char('x'));
        bareKeys.push_back(double(timer.nsecsElapsed()) / 1e3);
        timer.start();
        bare.viewport()->repaint();
        barePaints.push_back(double(timer.nsecsElapsed()) / 1e3);

        timer.start();
        typeCharacter(editor.view, QLatin1Char('x'));
        editor.ruler->recomputeLineStarts();
        editor.highlightPass();
        editor.decorations(i);
        foldTimer.start();  // a long text is folded on a worker 180 ms after the last edit
        nativeKeys.push_back(double(timer.nsecsElapsed()) / 1e3);
        timer.start();
        editor.view->viewport()->repaint();
        editor.ruler->repaint();
        nativePaints.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    timer.start();
    editor.applyFolds(CorvelNativeFolding::regions(CorvelNativeLanguage::python, editor.view->string()));
    std::printf("    after a pause: fold regions applied in %.1f ms (worker time not included)\n",
                double(timer.nsecsElapsed()) / 1e6);
    const double keyRatio = median(nativeKeys) / median(bareKeys);
    std::printf("(b) keystroke: bare %.0f us, native %.0f us, ratio %.2f\n", median(bareKeys), median(nativeKeys),
                keyRatio);
    std::printf("    99th percentile: bare %.0f us, native %.0f us\n", percentile(bareKeys, 0.99),
                percentile(nativeKeys, 0.99));
    std::printf("    the paint that follows (not part of the keystroke): bare %.0f us, native with gutter %.0f us\n",
                median(barePaints), median(nativePaints));
    std::printf("goal <= 2x: open %s, keystroke %s\n", openRatio <= 2 ? "met" : "missed",
                keyRatio <= 2 ? "met" : "missed");
    return 0;
}
