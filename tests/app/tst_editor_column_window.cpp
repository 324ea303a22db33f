// The editor column of a real project window: the large-file bar over a
// generated 60 MB file, the non-text notice and the preview pane.
#include "CorvelTest.h"

#include "AppTestSupport.h"

#include "CorvelEditorColumnContent.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelWorkspaceWindow.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A project window over a temporary folder.
struct ProjectWindow {
    ProjectWindow()
    {
        window = std::make_unique<CorvelWorkspaceWindow>(QUrl::fromLocalFile(root));
        window->resize(1200, 800);
        window->show();
    }
    CorvelEditorColumnContent* column() const { return window->findChild<CorvelEditorColumnContent*>(); }
    QString path(const QString& name) const { return root + u'/' + name; }
    void open(const QString& name) const { window->model().openFile(QUrl::fromLocalFile(path(name))); }

    QTemporaryDir dir;
    QString root = QDir(dir.path()).canonicalPath();
    std::unique_ptr<CorvelWorkspaceWindow> window;
};

QPushButton* button(QWidget* parent, const QString& title)
{
    for (QPushButton* push : parent->findChildren<QPushButton*>()) {
        if (push->text() == title) {
            return push;
        }
    }
    return nullptr;
}

}  // namespace

class TestEditorColumnWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A 60 MB file is paged with the bar above the editor: its size, the
    // page's lines, Prev disabled on the first page, and go-to-line.
    void largeFileBar()
    {
        ProjectWindow project;
        int lastLine = 0;
        {
            QByteArray bytes;
            bytes.reserve(61 * 1000 * 1000);
            while (bytes.size() < 60 * 1000 * 1000) {
                bytes += "line " + QByteArray::number(++lastLine) + " of a large generated file\n";
            }
            writeFile(project.path(QStringLiteral("big.log")), bytes);
        }
        const qint64 size = QFileInfo(project.path(QStringLiteral("big.log"))).size();
        project.open(QStringLiteral("big.log"));
        CorvelEditorColumnContent* column = project.column();
        QVERIFY(column);
        QTRY_VERIFY(column->largeFileBar()->isVisible());
        auto* sizeLabel = column->largeFileBar()->findChild<QLabel*>(QStringLiteral("largeFileSize"));
        QTRY_VERIFY_WITH_TIMEOUT(sizeLabel->isVisible(), 30000);
        QCOMPARE(sizeLabel->text(), QLocale().formattedDataSize(size, 1, QLocale::DataSizeSIFormat));
        QCOMPARE(sizeLabel->toolTip(), QStringLiteral("Large file mode"));
        auto* range = column->largeFileBar()->findChild<QLabel*>(QStringLiteral("largeFileRange"));
        QVERIFY2(range->text().startsWith(QStringLiteral("1\u2013")), qPrintable(range->text()));
        QVERIFY(!button(column->largeFileBar(), QStringLiteral("Prev"))->isEnabled());
        QVERIFY(button(column->largeFileBar(), QStringLiteral("Next"))->isEnabled());

        CorvelNativeCodeTextView* text = project.window->editor()->textView();
        QTRY_VERIFY(text->toPlainText().startsWith(QStringLiteral("line 1 of")));
        QTest::keyClicks(column->lineField(), QStringLiteral("+12"));
        QTest::keyClick(column->lineField(), Qt::Key_Return);
        // The page now starts at line 12.
        QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().startsWith(QStringLiteral("line 12 of")), 30000);
        QTRY_VERIFY(range->text().startsWith(QStringLiteral("12\u2013")));
        QVERIFY(button(column->largeFileBar(), QStringLiteral("Prev"))->isEnabled());
        QCOMPARE(column->lineField()->text(), QStringLiteral("+12"));  // the field keeps its text
        // Its picture in docs/ is the end-to-end suite's, of the real window.
        // Every page the model shows from here on.
        QList<qint64> pagesShown;
        CorvelNativeWorkspaceModel& model = project.window->model();
        QObject::connect(&model, &CorvelNativeWorkspaceModel::documentsChanged, column, [&] {
            if (const auto& page = model.documents().largeFilePageInfo) {
                if (pagesShown.isEmpty() || pagesShown.last() != page->startLine) {
                    pagesShown.append(page->startLine);
                }
            }
        });
        for (const QString& ignored : {QStringLiteral("0"), QStringLiteral("-3"), QStringLiteral(" 12"),
                                       QStringLiteral("12a"), QStringLiteral("12345678901234567890")}) {
            column->lineField()->setText(ignored);
            QTest::mouseClick(button(column->largeFileBar(), QStringLiteral("Go")), Qt::LeftButton);
        }
        // Line 20 as a yardstick: the ignored inputs showed no page before it.
        column->lineField()->setText(QStringLiteral("20"));
        QTest::keyClick(column->lineField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().startsWith(QStringLiteral("line 20 of")), 30000);
        QTRY_VERIFY(!pagesShown.isEmpty());
        QCOMPARE(pagesShown, QList<qint64>{20});

        // Last: the page of the file's last 1000 lines, and no page after it.
        QTest::mouseClick(button(column->largeFileBar(), QStringLiteral("Last")), Qt::LeftButton);
        const QString lastText = QStringLiteral("line %1 of a large generated file\n").arg(lastLine);
        QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().endsWith(lastText), 30000);
        QVERIFY(text->toPlainText().startsWith(QStringLiteral("line %1 of").arg(lastLine - 999)));
        QTRY_COMPARE(range->text(), CorvelEditorColumnRules::lineRangeText(
                                        {lastLine - 999, lastLine, lastLine + 1, 0, size, size}));
        QVERIFY(!button(column->largeFileBar(), QStringLiteral("Next"))->isEnabled());
        QVERIFY(!button(column->largeFileBar(), QStringLiteral("Last"))->isEnabled());

        // Another file clears the field and hides the bar.
        writeFile(project.path(QStringLiteral("small.py")), "X = 1\n");
        project.open(QStringLiteral("small.py"));
        QTRY_VERIFY(!column->largeFileBar()->isVisible());
        QVERIFY(column->lineField()->text().isEmpty());
    }

    // A file that is not UTF-8 text gets the notice instead of the editor.
    void nonTextNotice()
    {
        ProjectWindow project;
        writeFile(project.path(QStringLiteral("data.bin")), QByteArray("\xff\xfe\x00\x01 not text", 13));
        project.open(QStringLiteral("data.bin"));
        CorvelEditorColumnContent* column = project.column();
        QTRY_COMPARE(int(column->content()), int(CorvelEditorColumnRules::Content::binary));
        auto* message = column->findChild<QLabel*>(QStringLiteral("nonTextMessage"));
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("data.bin is not UTF-8 text, so Corvel opens it read-only."));
        QVERIFY(!project.window->editor()->isVisible());
    }

    // A Markdown file in split mode shows the editor beside the preview
    // pane; back in editor mode the editor is alone again. The column's
    // hidden views are made when they first show: none of them while the
    // window shows the file, the preview with the split page, and never the
    // placeholder a previewable file does not show.
    void splitAndPreview()
    {
        ProjectWindow project;
        writeFile(project.path(QStringLiteral("README.MD")), "# Title\n");
        project.open(QStringLiteral("README.MD"));
        CorvelEditorColumnContent* column = project.column();
        QTRY_VERIFY(project.window->editor()->isVisible());
        for (const QString& slot : {QStringLiteral("diffSlot"), QStringLiteral("localHistorySlot"),
                                    QStringLiteral("imageSlot"), QStringLiteral("previewSlot")})
            QVERIFY2(!column->findChild<QWidget*>(slot), qPrintable(slot));
        const QUrl readme = QUrl::fromLocalFile(project.path(QStringLiteral("README.MD")));
        project.window->model().setViewMode(CorvelEditorViewMode::split, readme);
        QTRY_COMPARE(int(column->content()), int(CorvelEditorColumnRules::Content::split));
        QVERIFY(project.window->editor()->isVisible());
        QVERIFY(column->currentPage()->isAncestorOf(project.window->editor()));
        auto* preview = column->currentPage()->findChild<QWidget*>(QStringLiteral("previewSlot"));
        QVERIFY(preview && preview->isVisible());
        QVERIFY(!column->findChild<QWidget*>(QStringLiteral("previewPlaceholder")));
        project.window->model().setViewMode(CorvelEditorViewMode::editor, readme);
        QTRY_COMPARE(int(column->content()), int(CorvelEditorColumnRules::Content::editor));
        QVERIFY(column->currentPage()->isAncestorOf(project.window->editor()));
        QVERIFY(project.window->editor()->isVisible());
    }
};

CORVEL_TEST_CLASS(TestEditorColumnWindow)
#include "tst_editor_column_window.moc"
