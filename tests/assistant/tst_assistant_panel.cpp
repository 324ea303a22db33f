// The assistant panel: the reply markdown parser and its inline styling,
// the panel's header, transcript, composer, events and review banner over a
// real workspace, and the whole road in a running project window: an agent
// reply with two edit blocks, "Review 2 changes", Apply and Reject.
#include "CorvelTest.h"

#include "AssistantTestSupport.h"
#include "CorvelAssistantChip.h"
#include "CorvelAssistantWorkspace.h"
#include "CorvelAssistantMarkdownView.h"
#include "CorvelAssistantReviewSheet.h"
#include "CorvelDarkAppearance.h"
#include "CorvelElidedLabel.h"
#include "CorvelNativeAssistantView.h"
#include "CorvelNotificationCenter.h"
#include "WorkspaceTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QScopeGuard>
#include <QTest>

namespace {

using Block = CorvelAssistantMarkdownView::Block;
using Kind = Block::Kind;

Block heading(int level, const QString& text) { return {Kind::heading, level, {}, 0, text}; }
Block paragraph(const QString& text) { return {Kind::paragraph, 0, {}, 0, text}; }
Block item(const QString& marker, int indentation, const QString& text) { return {Kind::listItem, 0, marker, indentation, text}; }
Block code(const QString& text) { return {Kind::code, 0, {}, 0, text}; }


// What a markdown view draws, block by block from the top: each block's
// kind, text, marker, indentation, font and margin, its height at the
// view's width and its place. A block left stale, misplaced or measured for
// an earlier text shows here.
QStringList rendering(CorvelAssistantMarkdownView& view)
{
    view.flush();
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();  // new widgets shown, layouts done
        view.resize(view.width(), view.heightForWidth(view.width()));  // as tall as a card makes it
    }
    QStringList drawn;
    const int width = view.width();
    for (QWidget* block : view.blockWidgets()) {
        const QPoint at = block->mapTo(&view, QPoint(0, 0));
        QString shown;
        if (auto* code = block->findChild<QLabel*>(QStringLiteral("code"))) {
            shown = QStringLiteral("code %1 [%2]").arg(block->maximumHeight()).arg(code->text());
        } else if (auto* marker = block->findChild<QLabel*>(QStringLiteral("marker"))) {
            auto* text = block->findChild<QLabel*>(QStringLiteral("text"));
            shown = QStringLiteral("item %1 %2 %3 [%4]")
                        .arg(marker->text())
                        .arg(block->contentsMargins().left())
                        .arg(block->heightForWidth(width))
                        .arg(text->text());
        } else {
            auto* label = qobject_cast<QLabel*>(block);
            shown = QStringLiteral("text %1 %2 %3 [%4]")
                        .arg(label->font().toString())
                        .arg(label->contentsMargins().top())
                        .arg(label->heightForWidth(width))
                        .arg(label->text());
        }
        drawn << QStringLiteral("@%1,%2 %3x%4 ").arg(at.x()).arg(at.y()).arg(block->width()).arg(block->height()) + shown;
    }
    drawn << QStringLiteral("height %1").arg(view.heightForWidth(width));
    return drawn;
}

QAction* menuAction(QToolButton* button, const QString& text)
{
    for (QAction* action : button->menu()->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}


}  // namespace

Q_DECLARE_METATYPE(QList<Block>)

class TestAssistantPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        CorvelNativeAssistantView::install();
        m_appearance = std::make_unique<DarkAppearance>();
    }
    void cleanupTestCase() { m_appearance.reset(); }

    void parseBlocks_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QList<Block>>("blocks");
        QTest::newRow("empty") << "" << QList<Block>{};
        QTest::newRow("# before a letter is text") << "#tag" << QList<Block>{paragraph("#tag")};
        QTest::newRow("seven # are text") << "####### word" << QList<Block>{paragraph("####### word")};
        QTest::newRow("an indented level-2 heading") << "  ## word" << QList<Block>{heading(2, "word")};
        QTest::newRow("two spaces keep one") << "##  word" << QList<Block>{heading(2, " word")};
        QTest::newRow("- before a word is text") << "-word" << QList<Block>{paragraph("-word")};
        QTest::newRow("a bullet") << "- word" << QList<Block>{item("•", 0, "word")};
        QTest::newRow("four spaces are level 2") << "    - word" << QList<Block>{item("•", 2, "word")};
        QTest::newRow("a tab is level 2") << "\t* word" << QList<Block>{item("•", 2, "word")};
        QTest::newRow("eight spaces and more are level 4") << "          + word" << QList<Block>{item("•", 4, "word")};
        QTest::newRow("a numbered item keeps its number") << "12. word" << QList<Block>{item("12.", 0, "word")};
        QTest::newRow("digits and a dot alone") << "12." << QList<Block>{paragraph("12.")};
        QTest::newRow("a decimal number") << "3.5 apples" << QList<Block>{paragraph("3.5 apples")};
        QTest::newRow("a letter and a dot") << "a. word" << QList<Block>{paragraph("a. word")};
        QTest::newRow("digits and a parenthesis") << "1) word" << QList<Block>{paragraph("1) word")};
        QTest::newRow("two lines are one paragraph") << "one\ntwo" << QList<Block>{paragraph("one two")};
        QTest::newRow("a blank line makes two") << "one\n\ntwo" << QList<Block>{paragraph("one"), paragraph("two")};
        QTest::newRow("no paragraph across a list item")
            << "- a\nafter" << QList<Block>{item("•", 0, "a"), paragraph("after")};
        QTest::newRow("a fence ends a paragraph, its language is not shown")
            << "text\n```python\n  # x\n- y\n\n```" << QList<Block>{paragraph("text"), code("  # x\n- y\n")};
        QTest::newRow("an opened fence with no code") << "```" << QList<Block>{code("")};
        QTest::newRow("an unclosed fence shows its code so far") << "```\na\nb" << QList<Block>{code("a\nb")};
        QTest::newRow("CRLF makes empty lines") << "a\r\nb" << QList<Block>{paragraph("a"), paragraph("b")};
        QTest::newRow("CRLF code shows empty lines") << "```\r\na\r\nb\r\n```" << QList<Block>{code("\na\n\nb\n")};
    }
    void parseBlocks()
    {
        QFETCH(QString, markdown);
        QFETCH(QList<Block>, blocks);
        QCOMPARE(CorvelAssistantMarkdownView::parseBlocks(markdown), blocks);
    }

    void inlineStyling()
    {
        const QString styled = CorvelAssistantMarkdownView::inlineHtml(QStringLiteral("**bold** and `code`"));
        QVERIFY(styled.contains(QStringLiteral("font-weight")));
        QVERIFY(!styled.contains(QStringLiteral("**")));
        // An image shows its text and is never an image.
        const QString image = CorvelAssistantMarkdownView::inlineHtml(QStringLiteral("see ![the plot](file:///etc/passwd)"));
        QVERIFY(!image.contains(QStringLiteral("<img")));
        QVERIFY(image.contains(QStringLiteral("the plot")));
        QVERIFY(!image.contains(QStringLiteral("passwd")));
        // A block marker at the start is the line's text, not a quote or a rule.
        for (const QString& text : {QStringLiteral("> quoted"), QStringLiteral("1) first"), QStringLiteral("---")}) {
            QTextDocument shown;
            shown.setHtml(CorvelAssistantMarkdownView::inlineHtml(text));
            QCOMPARE(shown.toPlainText(), text);
        }
        // Raw HTML stays text.
        QTextDocument html;
        html.setHtml(CorvelAssistantMarkdownView::inlineHtml(QStringLiteral("<b>x</b>")));
        QCOMPARE(html.toPlainText(), QStringLiteral("<b>x</b>"));
    }

    // Images the text-level pattern does not see whole, as a model could
    // write them: none reaches the label as an image.
    void noImageSurvives_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("nested brackets") << "![a ![b](file:///etc/passwd)](file:///etc/passwd)";
        QTest::newRow("a parenthesis in the title") << "![a](file:///etc/passwd \"t)\")";
        QTest::newRow("an angle-bracketed target") << "![a](<file:///etc/pass)wd>)";
        QTest::newRow("an escaped bracket in the text") << "![a\\]](file:///etc/passwd)";
        QTest::newRow("an image in a link") << "[![a](file:///etc/passwd)](https://example.org)";
        QTest::newRow("a line of a fuzzed reply")
            << "![picture ![picture](file:///etc/passwd) afd <img src=x onerror=alert(1)> and [b]ad(javascript:x)";
    }
    void noImageSurvives()
    {
        QFETCH(QString, text);
        const QString html = CorvelAssistantMarkdownView::inlineHtml(text);
        QVERIFY2(!html.contains(QStringLiteral("<img"), Qt::CaseInsensitive), qPrintable(html));
    }

    void openableLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.org/a" << true;
        QTest::newRow("http") << "http://example.org" << true;
        QTest::newRow("a file") << "file:///usr/bin/xterm" << false;
        QTest::newRow("the app's scheme") << "corvel://open?path=/etc" << false;
        QTest::newRow("a program") << "/usr/bin/env" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
    }
    void openableLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QCOMPARE(CorvelAssistantMarkdownView::isOpenableLink(QUrl(link)), opens);
    }

    // A streaming reply is drawn at most once per frame and only the block
    // that grows is rebuilt; a text with more blocks than a frame can make
    // is drawn over several frames.
    void streamingRedrawsOncePerFrame()
    {
        CorvelAssistantMarkdownView view(CorvelInk{CorvelThemeManager::shared().palette()});
        view.setMarkdown(QStringLiteral("# Title\n\nfirst"));
        view.flush();
        QCOMPARE(view.shownBlocks().size(), 2);
        QWidget* title = view.blockWidgets().first();
        view.setMarkdown(QStringLiteral("# Title\n\nfirst words"));
        view.setMarkdown(QStringLiteral("# Title\n\nfirst words and more"));
        QCOMPARE(view.shownBlocks().last().text, QStringLiteral("first"));  // within the frame
        QTRY_COMPARE(view.shownBlocks().last().text, QStringLiteral("first words and more"));
        QCOMPARE(view.blockWidgets().first(), title);

        QString many = QStringLiteral("# Title\n\nfirst words and more\n");
        for (int i = 0; i < 3000; ++i) {
            many += QStringLiteral("- item %1\n").arg(i);
        }
        const QList<Block> blocks = CorvelAssistantMarkdownView::parseBlocks(many);
        view.setMarkdown(many);
        QTRY_VERIFY(view.shownBlocks().size() > 2);
        QVERIFY(view.shownBlocks().size() < blocks.size());  // not all in one frame
        QTRY_COMPARE_WITH_TIMEOUT(view.shownBlocks(), blocks, 60000);
        QCOMPARE(view.blockWidgets().first(), title);
    }

    // A reply streamed piece by piece, laid out after every frame, ends up
    // drawn exactly as the whole text drawn at once; so does a text that
    // replaces it rather than growing it.
    void streamedEqualsWhole_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("a code fence split mid-fence")
            << "Intro with **bold** text\nthat goes on and on, wrapping over several lines as it grows.\n```python\n"
               "def f(x):\n    return x  # done\n```\nAfter the code.";
        QTest::newRow("lists") << "- one\n- two `code`\n    - nested\n1. first\n12. twelfth\nplain after\n\n* star\n+ plus";
        QTest::newRow("quotes and rules") << "> quoted *line*\n> second\n\n---\n\nnormal [link](https://example.org)";
        QTest::newRow("headings and paragraphs")
            << "# Title\nline one\nline two\n\n## Sub  heading\ntext **bold** and `code`\n####### not a heading";
        QTest::newRow("a table is paragraph text") << "| a | b |\n|---|---|\n| 1 | 2 |\n\nafter";
        QTest::newRow("CRLF line ends") << "a\r\nb\r\n```\r\nx\r\n```\r\nend";
        QTest::newRow("an unclosed fence at the end") << "text\n```\ncode line\n  indented";
        QTest::newRow("a line that becomes a fence") << "``not yet\n```\n# code\n```\n3.5 apples";
        QString many;
        for (int i = 1; i <= 45; ++i) {
            many += QStringLiteral("%1. item with some words to wrap, number %1\n").arg(i);
        }
        QTest::newRow("more blocks than a group holds") << many + QStringLiteral("\nA closing paragraph.");
    }
    void streamedEqualsWhole()
    {
        QFETCH(QString, markdown);
        const CorvelInk ink{CorvelThemeManager::shared().palette()};
        const auto whole = [&](const QString& text) {
            auto view = std::make_unique<CorvelAssistantMarkdownView>(ink);
            view->setFixedWidth(160);
            view->setMarkdown(text);
            view->show();
            return view;
        };
        const auto expected = whole(markdown);
        const QStringList drawn = rendering(*expected);
        QVERIFY(drawn.size() > 1);
        for (const int piece : {1, 3, 7}) {
            CorvelAssistantMarkdownView streamed(ink);
            streamed.setFixedWidth(160);
            streamed.show();
            for (qsizetype at = 0; at < markdown.size(); at += piece) {
                streamed.setMarkdown(markdown.left(at + piece));
                streamed.flush();
                QCoreApplication::processEvents();
                (void)streamed.heightForWidth(160);  // measured as the transcript measures it
            }
            QCOMPARE(streamed.shownBlocks(), CorvelAssistantMarkdownView::parseBlocks(markdown));
            QCOMPARE(rendering(streamed), drawn);

            // A text that is not the shown one grown is read from its start.
            const QString other = QStringLiteral("- replaced\n\n") + markdown.mid(markdown.size() / 2);
            streamed.setMarkdown(other);
            streamed.flush();
            QCOMPARE(rendering(streamed), rendering(*whole(other)));
        }
    }

    void panelHeaderAndEvents()
    {
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        providers.script->models = QStringList{};
        fixture.write("a.py", "x\n");
        auto workspace = fixture.makeModel();
        CorvelNativeAssistantView panel(*workspace, false);
        CorvelNativeAssistantModel& model = panel.model();
        QCOMPARE(CorvelAssistantWorkspace::assistantModel(*workspace), &model);
        panel.resize(360, 600);
        panel.show();
        waitIdle(model);
        QVERIFY(panel.emptyState()->isVisible());
        QCOMPARE(panel.providerChip()->title(), QStringLiteral("Ollama"));
        QCOMPARE(panel.modelChip()->title(), QStringLiteral("No model"));
        QVERIFY(!panel.modelChip()->isEnabled());
        QCOMPARE(panel.modeChip()->title(), QStringLiteral("Chat"));
        QCOMPARE(panel.statusLabel()->text(), QStringLiteral("No models"));
        QVERIFY(!panel.sendButton()->isEnabled());

        // "Manage Ollama Models" shows the Ollama surface in the right column.
        QAction* manage = menuAction(panel.actionsButton(), QStringLiteral("Manage Ollama Models"));
        QVERIFY(manage);
        manage->trigger();
        QCOMPARE(workspace->layout().rightColumnSurface, CorvelRightColumnSurface::ollama);

        // The Ollama hand-over selects its model; a malformed one is ignored.
        providers.script->models = QStringList{QStringLiteral("llama3"), QStringLiteral("phi3")};
        CorvelNotificationCenter::defaultCenter().post(QStringLiteral("CorvelAssistantSelectionRequested"),
                                                       {{QStringLiteral("provider"), QStringLiteral("nobody")}});
        QVERIFY(!model.isLoading());
        CorvelNotificationCenter::defaultCenter().post(
            QStringLiteral("CorvelAssistantSelectionRequested"),
            {{QStringLiteral("provider"), QStringLiteral("ollama")}, {QStringLiteral("model"), QStringLiteral("phi3")}});
        waitIdle(model);
        QCOMPARE(model.selectedModel(), QStringLiteral("phi3"));
        QCOMPARE(panel.modelChip()->title(), QStringLiteral("phi3"));
        QVERIFY(panel.modelChip()->isEnabled());
        QCOMPARE(panel.modelChip()->menu()->actions().size(), 2);

        // "Configure Provider" goes through the settings seam.
        std::optional<CorvelAssistantProviderID> configured;
        CorvelNativeAssistantView::openAIProviderSettings() = [&](CorvelAssistantProviderID id) { configured = id; };
        model.selectProvider(CorvelAssistantProviderID::gemini);
        waitIdle(model);
        QAction* configure = menuAction(panel.actionsButton(), QStringLiteral("Configure Provider"));
        QVERIFY(configure);
        configure->trigger();
        QCOMPARE(configured, CorvelAssistantProviderID::gemini);
        CorvelNativeAssistantView::openAIProviderSettings() = nullptr;

        // A new selected file clears the context notice.
        model.setContextNotice(QStringLiteral("Current file truncated within line 1."));
        QVERIFY(panel.findChild<QLabel*>(QStringLiteral("contextNotice"))->isVisible());
        WorkspaceFixture::openLoaded(*workspace, fixture.url("a.py"), QStringLiteral("x\n"));
        QTRY_VERIFY(!model.contextNotice());
    }

    void transcriptAndComposer()
    {
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        providers.script->replies = {{{QStringLiteral("**Hi**"), QStringLiteral(" there")}, std::nullopt, true}};
        auto workspace = fixture.makeModel();
        CorvelNativeAssistantView panel(*workspace, false);
        CorvelNativeAssistantModel& model = panel.model();
        panel.resize(360, 600);
        panel.show();
        waitIdle(model);
        QCOMPARE(model.status(), QStringLiteral("Connected"));

        QTest::keyClicks(panel.promptField(), QStringLiteral("   "));
        QVERIFY(!panel.sendButton()->isEnabled());
        panel.promptField()->clear();
        QTest::keyClicks(panel.promptField(), QStringLiteral("hello"));
        QCOMPARE(model.prompt(), QStringLiteral("hello"));
        QVERIFY(panel.sendButton()->isEnabled());
        QTest::keyClick(panel.promptField(), Qt::Key_Return);
        QCOMPARE(model.entries().size(), 2);
        QVERIFY(panel.stopButton()->isVisible());
        QVERIFY(!panel.sendButton()->isVisible());
        QVERIFY(panel.promptField()->toPlainText().isEmpty());
        QTRY_COMPARE(model.entries()[1].text, QStringLiteral("**Hi** there"));
        // Its picture in docs/ is the end-to-end suite's, of the real window.
        QTest::mouseClick(panel.stopButton(), Qt::LeftButton);
        waitIdle(model);
        QWidget* reply = panel.card(model.entries()[1].id);
        QVERIFY(reply);
        const auto labels = reply->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [](QLabel* l) { return l->text() == u"Stopped" && l->isVisible(); }));
        QVERIFY(panel.card(model.entries()[0].id)->findChild<QToolButton*>(QStringLiteral("copyButton"))->isHidden());
        auto* copy = reply->findChild<QToolButton*>(QStringLiteral("copyButton"));
        QVERIFY(copy->isVisible());
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("**Hi** there"));
        QCOMPARE(panel.copiedEntryID(), model.entries()[1].id);
        QCOMPARE(copy->toolTip(), QStringLiteral("Response copied"));
        QTRY_VERIFY_WITH_TIMEOUT(!panel.copiedEntryID(), 3000);
    }

    // The empty prompt shows its whole placeholder at every width of the
    // column: two lines where it wraps, one where it fits.
    void promptShowsItsWholePlaceholder_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("the window's narrow column") << 200 << true;
        QTest::newRow("a wide column") << 600 << false;
    }
    void promptShowsItsWholePlaceholder()
    {
        QFETCH(int, width);
        QFETCH(bool, wraps);
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        auto workspace = fixture.makeModel();
        CorvelNativeAssistantView panel(*workspace, false);
        panel.resize(600, 600);
        panel.show();
        QVERIFY(CorvelTest::waitForWindowExposed(&panel));
        panel.resize(width, 600);
        QPlainTextEdit* prompt = panel.promptField();
        const QFontMetrics metrics(prompt->font());
        const int inner = prompt->viewport()->width() - int(prompt->document()->documentMargin() * 2);
        const QRect placeholder =
            metrics.boundingRect(QRect(0, 0, inner, 1 << 20), Qt::TextWordWrap, prompt->placeholderText());
        QCOMPARE(placeholder.height() > metrics.lineSpacing(), wraps);
        // Every line of it inside the field's text area.
        QTRY_VERIFY2(prompt->viewport()->height() >= placeholder.height() + int(prompt->document()->documentMargin() * 2),
                     qPrintable(QStringLiteral("text area %1 px high, placeholder %2 px")
                                    .arg(prompt->viewport()->height())
                                    .arg(placeholder.height())));
        if (!wraps) {
            QVERIFY(prompt->height() < 2 * metrics.lineSpacing() + 14);
        }
    }

    // A theme change draws the open panel again in the new palette: it
    // then looks exactly like a panel made in that theme.
    void themeChangeRedrawsThePanel()
    {
        WorkspaceFixture fixture;
        ScriptedProviders providers;
        fixture.write("a.py", "old\n");
        providers.script->replies = {
            {{QStringLiteral("```corvel-tool\n{\"tool\":\"read_files\",\"paths\":[\"a.py\"]}\n```")}, std::nullopt, false},
            {{QStringLiteral("Look:\n```\ncode\n```\n```corvel-edit:a.py\nnew\n```\n")}, std::nullopt, false}};
        auto workspace = fixture.makeModel();
        CorvelThemeManager& themes = CorvelThemeManager::shared();
        const CorvelAppTheme before = themes.selectedTheme();
        const auto restore = qScopeGuard([&] { themes.selectTheme(before); });
        const CorvelAppTheme other =
            before == CorvelAppTheme::pythonBlue ? CorvelAppTheme::warmGraphite : CorvelAppTheme::pythonBlue;
        QVERIFY(CorvelAppThemes::palette(other).blue != CorvelAppThemes::palette(before).blue);
        QVERIFY(CorvelAppThemes::palette(other).panel != CorvelAppThemes::palette(before).panel);

        const auto showPanel = [&](CorvelNativeAssistantView& panel) {
            panel.resize(360, 600);
            panel.show();
            QVERIFY(CorvelTest::waitForWindowExposed(&panel));
        };
        const auto picture = [](CorvelNativeAssistantView& panel) {
            if (QWidget* focused = panel.focusWidget()) {
                focused->clearFocus();  // no caret or focus ring in the picture
            }
            return panel.grab().toImage();
        };
        CorvelNativeAssistantView panel(*workspace, true);
        showPanel(panel);
        CorvelNativeAssistantModel& model = panel.model();
        waitIdle(model);
        sendInAgentMode(model, *workspace, QStringLiteral("edit a.py"));
        waitIdle(model);
        QVERIFY(panel.reviewBanner()->isVisible());
        const QImage old = picture(panel);

        themes.selectTheme(other);
        CorvelNativeAssistantView fresh(*workspace, true);
        showPanel(fresh);
        QTRY_VERIFY(picture(fresh) == picture(panel));
        QVERIFY(picture(fresh) != old);
    }

private:
    std::unique_ptr<DarkAppearance> m_appearance;
};

CORVEL_TEST_CLASS(TestAssistantPanel)
#include "tst_assistant_panel.moc"
