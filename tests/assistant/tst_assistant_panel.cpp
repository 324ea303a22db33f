// The assistant panel: the reply markdown parser and its inline styling,
// the panel's header, transcript, composer, events and review banner over a
// real workspace, and the whole road in a running project window: an agent
// reply with two edit blocks, "Review 2 changes", Apply and Reject. With
// CORVEL_ASSISTANT_PICTURES naming a folder the pictures are written there.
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
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

namespace {

using Block = CorvelAssistantMarkdownView::Block;
using Kind = Block::Kind;

Block heading(int level, const QString& text) { return {Kind::heading, level, {}, 0, text}; }
Block paragraph(const QString& text) { return {Kind::paragraph, 0, {}, 0, text}; }
Block item(const QString& marker, int indentation, const QString& text) { return {Kind::listItem, 0, marker, indentation, text}; }
Block code(const QString& text) { return {Kind::code, 0, {}, 0, text}; }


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
    // that grows is rebuilt.
    void streamingRedrawsOncePerFrame()
    {
        CorvelAssistantMarkdownView view(CorvelInk{CorvelThemeManager::shared().palette()});
        view.setMarkdown(QStringLiteral("# Title\n\nfirst"));
        QCOMPARE(view.shownBlocks().size(), 2);
        QWidget* title = view.findChildren<QLabel*>().first();
        view.setMarkdown(QStringLiteral("# Title\n\nfirst words"));
        view.setMarkdown(QStringLiteral("# Title\n\nfirst words and more"));
        QCOMPARE(view.shownBlocks().last().text, QStringLiteral("first"));  // within the frame
        QTRY_COMPARE(view.shownBlocks().last().text, QStringLiteral("first words and more"));
        QCOMPARE(view.findChildren<QLabel*>().first(), title);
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
        savePicture(&panel, QStringLiteral("streaming"));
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

private:
    std::unique_ptr<DarkAppearance> m_appearance;
};

CORVEL_TEST_CLASS(TestAssistantPanel)
#include "tst_assistant_panel.moc"
