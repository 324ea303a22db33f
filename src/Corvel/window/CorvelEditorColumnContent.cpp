/*
 * Chooses what the editor column shows for the selected file and switches a stack of pages to it.
 * The rules namespace decides from plain values; the widget gathers those values from the model
 * and the Git state in refresh(), which runs at construction and on both change signals. It then
 * places the editor widget on the page that needs it, raises that page and brings the preview
 * panes and the large-file bar in line. When the column's own editor is not the native one, a
 * large file gets a separate native editor, which lasts until a document of another kind is
 * selected.
 */
#include "CorvelEditorColumnContent.h"

#include "CorvelDocumentDirtyTracker.h"
#include "CorvelGitController.h"
#include "CorvelNativeTextEditor.h"
#include "CorvelNativeTextEditorCoordinator.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelSymbols.h"
#include "CorvelThemeManager.h"
#include "CorvelWorkspaceViewFactories.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <limits>

namespace CorvelEditorColumnRules {

namespace {

// Both URLs are standardized first, so spellings that standardize alike compare equal. An absent
// `b` matches nothing, which lets a hidden diff or history be passed as none.
bool sameFile(const QUrl& a, const std::optional<QUrl>& b)
{
    return b && CorvelDocumentDirtyTracker::standardized(a) == CorvelDocumentDirtyTracker::standardized(*b);
}

}  // namespace

// Each test returns, so their order is the priority: a file with both a diff and a Local History
// open shows the diff. With main.py selected and a diff open for util.py, the diff test fails and
// main.py's own document is chosen. The kind is tested before the view mode, so an image left in
// split mode still gets the image page.
Content choose(const std::optional<QUrl>& selected, const std::optional<QUrl>& diffFile,
               const std::optional<QUrl>& historyFile, CorvelDocumentKind kind, CorvelEditorViewMode mode)
{
    if (!selected) {
        return Content::welcome;
    }
    if (sameFile(*selected, diffFile)) {
        return Content::diff;
    }
    if (sameFile(*selected, historyFile)) {
        return Content::localHistory;
    }
    switch (kind) {
    case CorvelDocumentKind::largeText:
        return Content::editor;
    case CorvelDocumentKind::image:
        return Content::image;
    case CorvelDocumentKind::binary:
        return Content::binary;
    // Text is the one kind for which the view mode counts. Preview is chosen even for a file that
    // cannot be previewed; refresh() then puts the placeholder in the pane.
    case CorvelDocumentKind::text:
        break;
    }
    if (mode == CorvelEditorViewMode::split) {
        return Content::split;
    }
    if (mode == CorvelEditorViewMode::preview) {
        return Content::preview;
    }
    return Content::editor;
}

// Goes by what follows the last dot of the URL's path, lower-cased: "Notes.v2.MD" gives "md" and
// passes, while a name without a dot gives an empty suffix and fails.
bool isPreviewable(const QUrl& url)
{
    static const QStringList kExtensions{QStringLiteral("md"),  QStringLiteral("markdown"), QStringLiteral("html"),
                                         QStringLiteral("htm"), QStringLiteral("svg"),      QStringLiteral("ipynb")};
    return kExtensions.contains(QFileInfo(url.path()).suffix().toLower());
}

// Reads the characters one by one, so spaces, group separators and a sign without digits are
// refused: "1,200" stops at the comma and gives none.
std::optional<qint64> lineNumber(const QString& input)
{
    if (input.isEmpty()) {
        return std::nullopt;
    }
    qsizetype index = 0;
    bool negative = false;
    if (input.at(0) == u'+' || input.at(0) == u'-') {
        negative = input.at(0) == u'-';
        index = 1;
    }
    if (index == input.size()) {
        return std::nullopt;
    }
    // Built up negatively so that the most negative value fits too.
    qint64 value = 0;
    for (; index < input.size(); ++index) {
        const QChar c = input.at(index);
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c.unicode() - u'0';
        // Refuses a digit that would take the value below the 64-bit minimum, before the
        // multiplication can overflow. The division truncates toward zero, which makes the limit
        // exact: at -922337203685477580 the digit 8 gives the same number as its limit and passes,
        // while the digit 9 gives a limit of -922337203685477579 and is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so negating it would overflow.
        // "9223372036854775808" without a sign gets this far and is refused here.
        if (value == std::numeric_limits<qint64>::min()) {
            return std::nullopt;
        }
        value = -value;
    }
    // Lines count from 1: "0" and "-5" parse but give none, while "+12" gives 12.
    return value >= 1 ? std::optional(value) : std::nullopt;
}

QString sizeText(qint64 bytes, const QLocale& locale)
{
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString lineRangeText(const CorvelLargeFilePageInfo& page, const QLocale& locale)
{
    return locale.toString(page.startLine) + QChar(0x2013) + locale.toString(page.endLine) + QStringLiteral(" / ") +
           locale.toString(page.totalLines);
}

// A URL without a file name, such as one ending in a slash, gets the same wording as no selection.
QString nonTextMessage(const std::optional<QUrl>& selected)
{
    const QString name = selected && !selected->fileName().isEmpty() ? selected->fileName() : QObject::tr("This file");
    return name + QObject::tr(" is not UTF-8 text, so Corvel opens it read-only.");
}

}  // namespace CorvelEditorColumnRules

namespace {

using Content = CorvelEditorColumnRules::Content;

// The text format is fixed because a QLabel otherwise guesses, and a file name that looks like
// HTML could be rendered instead of shown as typed. The label has no parent until a layout takes
// it.
QLabel* plainLabel(const QString& text, const QFont& font, qreal opacity)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, CorvelWhite::at(opacity));
    label->setPalette(colours);
    return label;
}

// A centred symbol over a headline and a secondary line.
QWidget* notice(const QString& symbol, const QString& headline, QLabel* detail, const CorvelInk&)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto* icon = new QLabel;
    icon->setPixmap(CorvelSymbols::pixmap(symbol, 28, CorvelWhite::at(CorvelWhite::secondary)));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel* title = plainLabel(headline, CorvelChromeFonts::system(13, QFont::DemiBold), CorvelWhite::primary);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    layout->addWidget(detail);
    layout->addStretch(1);
    return page;
}

// The parent widget tells whether the editor already sits on the page, so a refresh that changes
// nothing leaves it alone. Adding it to another page's layout reparents it, and Qt hides a widget
// that gets a new parent, hence the show().
void moveInto(QWidget* widget, QLayout* layout)
{
    if (widget && widget->parentWidget() != layout->parentWidget()) {
        layout->addWidget(widget);
        widget->show();
    }
}

// A page whose view is made when the page first shows. A window opens on a
// file or on the welcome page; its diff, Local History, image and preview
// views, hidden until a file or a command asks for them, took about half of
// the column's making, their symbols' drawing with it. Each view takes its
// state from the model when it is made, as it did when the column was.
class MadeWhenShown : public QWidget {
public:
    explicit MadeWhenShown(std::function<QWidget*()> make) : m_make(std::move(make))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // m_make is emptied before the factory is called, so the view is made once, even if making
        // it leads to another show event.
        if (m_make) {
            // The page's children were shown before this: the view is shown here.
            QWidget* view = std::exchange(m_make, {})();
            layout()->addWidget(view);
            view->show();
        }
        QWidget::showEvent(event);
    }

private:
    std::function<QWidget*()> m_make;
};

// The factory and the model are captured by reference and used when the page first shows, so both
// must still exist then. `objectName` is kept as a bare pointer; the callers pass string literals.
QWidget* slotMadeWhenShown(const CorvelWorkspaceViewFactories::View& factory, CorvelNativeWorkspaceModel& model,
                           const char* objectName)
{
    return new MadeWhenShown(
        [&factory, &model, objectName] { return CorvelWorkspaceViewFactories::makeSlot(factory, model, objectName); });
}

}  // namespace

// The cast picks the QWidget overload; without it the call would resolve to this same constructor.
// The native type is found again there by qobject_cast.
CorvelEditorColumnContent::CorvelEditorColumnContent(CorvelNativeWorkspaceModel& model, CorvelNativeTextEditor* editor,
                                                     const CorvelInk& ink, QWidget* parent)
    : CorvelEditorColumnContent(model, static_cast<QWidget*>(editor), ink, parent)
{
}

// m_nativeEditor is null when `editor` is null or of another engine, and that is what later routes
// large files to a separate editor. The pages are built before refresh() is connected or called,
// because it uses the pages, the bar and the line field without checking them.
CorvelEditorColumnContent::CorvelEditorColumnContent(CorvelNativeWorkspaceModel& model, QWidget* editor,
                                                     const CorvelInk& ink, QWidget* parent)
    : QWidget(parent), m_model(model), m_editor(editor), m_nativeEditor(qobject_cast<CorvelNativeTextEditor*>(editor)), m_ink(ink)
{
    setObjectName(QStringLiteral("editorColumnContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget;
    layout->addWidget(m_pages);

    const auto& factories = CorvelWorkspaceViewFactories::installed();
    m_welcome = CorvelWorkspaceViewFactories::makeSlot(factories.welcome, model, "welcomeSlot");
    m_diff = slotMadeWhenShown(factories.diff, model, "diffSlot");
    m_history = slotMadeWhenShown(factories.localHistory, model, "localHistorySlot");
    m_image = slotMadeWhenShown(factories.image, model, "imageSlot");

    m_document = new QWidget;
    m_document->setObjectName(QStringLiteral("documentPage"));
    m_documentEditor = new QVBoxLayout(m_document);
    m_documentEditor->setContentsMargins(0, 0, 0, 0);
    m_documentEditor->setSpacing(0);
    m_bar = makeLargeFileBar();
    m_documentEditor->addWidget(m_bar);

    m_split = new QSplitter(Qt::Horizontal);
    m_split->setObjectName(QStringLiteral("splitPage"));
    m_splitEditor = new QWidget;
    m_splitEditor->setMinimumWidth(280);
    auto* splitLayout = new QVBoxLayout(m_splitEditor);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    m_split->addWidget(m_splitEditor);
    // Two preview panes are made, one beside the editor and one for the full page, since a widget
    // has one parent at a time. Both are kept in m_previewPanes and switched together.
    QWidget* splitPreview = makePreviewPlaceholder();
    splitPreview->setMinimumWidth(240);
    m_split->addWidget(splitPreview);
    m_preview = makePreviewPlaceholder();

    m_binaryMessage = plainLabel(QString(), CorvelChromeFonts::system(12), CorvelWhite::secondary);
    m_binaryMessage->setObjectName(QStringLiteral("nonTextMessage"));
    m_binary = notice(QStringLiteral("doc.badge.gearshape"), tr("Not a text file"), m_binaryMessage, ink);
    m_binary->setObjectName(QStringLiteral("nonTextNotice"));

    for (QWidget* page : {m_welcome, m_diff, m_history, m_document, static_cast<QWidget*>(m_split), m_preview, m_image,
                          m_binary}) {
        m_pages->addWidget(page);
    }
    if (m_editor) {
        m_documentEditor->addWidget(m_editor, 1);
    }

    connect(&model, &CorvelNativeWorkspaceModel::documentsChanged, this, &CorvelEditorColumnContent::refresh);
    connect(&model.git(), &CorvelGitController::changed, this, &CorvelEditorColumnContent::refresh);
    // Queued: what opened the file (a palette, a prompt) gives the focus
    // back as it closes, and the editor comes after it.
    connect(&model, &CorvelNativeWorkspaceModel::editorFocusRequested, this, &CorvelEditorColumnContent::focusEditor,
            Qt::QueuedConnection);
    refresh();
    if (model.selectedFileURL()) {
        // The file a window opens with: its editor has the focus once the
        // window comes to the front.
        QMetaObject::invokeMethod(this, &CorvelEditorColumnContent::focusEditor, Qt::QueuedConnection);
    }
}

// The content may have changed between a queued request and this call, so the check is made
// against what is shown now. A paging editor comes first because the column's own editor is hidden
// while it exists.
void CorvelEditorColumnContent::focusEditor()
{
    if (m_content != Content::editor && m_content != Content::split) {
        return;
    }
    // The paging editor exists only while the large file it pages is shown.
    if (QWidget* editor = m_largeFileEditor ? m_largeFileEditor : m_editor) {
        editor->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* CorvelEditorColumnContent::currentPage() const
{
    return m_pages->currentWidget();
}

QWidget* CorvelEditorColumnContent::makePreviewPlaceholder()
{
    // A previewable file's preview view goes in the slot; any other file
    // gets the placeholder.
    auto* pane = new QStackedWidget;
    pane->setObjectName(QStringLiteral("previewPane"));
    // Index 0 is the preview view and index 1 the placeholder. refresh() selects by these numbers,
    // so the order of the two addWidget() calls matters.
    pane->addWidget(slotMadeWhenShown(CorvelWorkspaceViewFactories::installed().preview, m_model, "previewSlot"));
    pane->addWidget(new MadeWhenShown([this] {
        QLabel* detail = plainLabel(tr("Open a Markdown, HTML, SVG, or Jupyter notebook file."),
                                    CorvelChromeFonts::system(12), CorvelWhite::secondary);
        QWidget* placeholder = notice(QStringLiteral("doc.richtext"), tr("Preview unavailable"), detail, m_ink);
        placeholder->setObjectName(QStringLiteral("previewPlaceholder"));
        return placeholder;
    }));
    m_previewPanes.append(pane);
    return pane;
}

QWidget* CorvelEditorColumnContent::makeLargeFileBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("largeFileBar"));
    bar->setFixedHeight(36);
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(6);
    const QFont caption = CorvelChromeFonts::system(11);

    m_opening = plainLabel(tr("Opening large file…"), caption, CorvelWhite::secondary);
    m_opening->setObjectName(QStringLiteral("largeFileOpening"));
    row->addWidget(m_opening);

    // These controls share one widget so that updateLargeFileBar() can hide them together until
    // page details are known. The Last button stays outside it.
    m_pageControls = new QWidget;
    auto* controls = new QHBoxLayout(m_pageControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(6);
    m_size = plainLabel(QString(), caption, CorvelWhite::secondary);
    m_size->setObjectName(QStringLiteral("largeFileSize"));
    m_size->setToolTip(tr("Large file mode"));
    controls->addWidget(m_size);
    m_previous = new QPushButton(tr("Prev"));
    controls->addWidget(m_previous);
    QFont digits = CorvelChromeFonts::monospaced(11);
    m_range = plainLabel(QString(), digits, CorvelWhite::primary);
    m_range->setObjectName(QStringLiteral("largeFileRange"));
    m_range->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    controls->addWidget(m_range);
    m_next = new QPushButton(tr("Next"));
    controls->addWidget(m_next);
    controls->addSpacing(2);
    controls->addStretch(1);
    m_lineField = new QLineEdit;
    m_lineField->setPlaceholderText(tr("Line"));
    m_lineField->setFixedWidth(70);
    controls->addWidget(m_lineField);
    auto* go = new QPushButton(tr("Go"));
    controls->addWidget(go);
    row->addWidget(m_pageControls, 1);
    // Also while the file is still being indexed: its end is read back from
    // the end and shown at once.
    m_last = new QPushButton(tr("Last"));
    row->addWidget(m_last);

    // The editor is looked up at each click, not captured: a paging editor is created and
    // discarded as files change, so a stored pointer could outlive it.
    const auto page = [this](bool forward) {
        // Only a live native editor pages.
        if (CorvelNativeTextEditor* editor = pagingEditor(); editor && editor->coordinator()) {
            editor->coordinator()->showAdjacentLargeFilePage(forward);
        }
    };
    connect(m_previous, &QPushButton::clicked, this, [page] { page(false); });
    connect(m_next, &QPushButton::clicked, this, [page] { page(true); });
    connect(m_last, &QPushButton::clicked, this, [this] {
        if (CorvelNativeTextEditor* editor = pagingEditor(); editor && editor->coordinator()) {
            editor->coordinator()->showLargeFileEnd();
        }
    });
    connect(m_lineField, &QLineEdit::returnPressed, this, &CorvelEditorColumnContent::goToLine);
    connect(go, &QPushButton::clicked, this, &CorvelEditorColumnContent::goToLine);
    setInk(m_ink);
    return bar;
}

void CorvelEditorColumnContent::setInk(const CorvelInk& ink)
{
    m_ink = ink;
    if (m_bar) {
        QPalette colours = m_bar->palette();
        colours.setColor(QPalette::Window, ink.palette.panel);
        m_bar->setPalette(colours);
    }
}

void CorvelEditorColumnContent::goToLine()
{
    if (const std::optional<qint64> line = CorvelEditorColumnRules::lineNumber(m_lineField->text())) {
        m_model.goToLine(*line);
    }
}

// Recomputes everything from the current state, not from what changed, so both signals can share
// it. It chooses the content, settles which editor serves the file, places it, then sets the
// preview panes and the bar.
void CorvelEditorColumnContent::refresh()
{
    const std::optional<QUrl>& selected = m_model.selectedFileURL();
    if (selected != m_shownFile) {
        // Another file: the go-to-line text belonged to the last one.
        m_shownFile = selected;
        m_lineField->clear();
    }
    const CorvelWorkspaceVersionControlState& vcs = m_model.git().state();
    // A hidden phase counts as no file, whatever URL the state still carries, so hiding a diff
    // brings the document back.
    const std::optional<QUrl> diffFile = vcs.gitWorkingTreeDiffState.phase == CorvelGitWorkingTreeDiffState::Phase::hidden
                                             ? std::nullopt
                                             : vcs.gitWorkingTreeDiffState.fileURL;
    const std::optional<QUrl> historyFile =
        vcs.localHistoryState.phase == CorvelLocalHistoryState::Phase::hidden ? std::nullopt : vcs.localHistoryState.fileURL;
    const CorvelDocumentKind kind = m_model.documentKind(selected);
    m_content = CorvelEditorColumnRules::choose(selected, diffFile, historyFile, kind, m_model.viewMode(selected));
    // Called whatever the content is, since it also creates or retires the paging editor and tells
    // the bridge which engine is active. Behind a diff the returned editor is just not moved.
    QWidget* editor = editorFor(kind);

    switch (m_content) {
    case Content::welcome:
        m_pages->setCurrentWidget(m_welcome);
        break;
    case Content::diff:
        m_pages->setCurrentWidget(m_diff);
        break;
    case Content::localHistory:
        m_pages->setCurrentWidget(m_history);
        break;
    case Content::editor:
        moveInto(editor, m_documentEditor);
        m_pages->setCurrentWidget(m_document);
        break;
    case Content::split:
        moveInto(editor, m_splitEditor->layout());
        m_pages->setCurrentWidget(m_split);
        break;
    case Content::preview:
        m_pages->setCurrentWidget(m_preview);
        break;
    case Content::image:
        m_pages->setCurrentWidget(m_image);
        break;
    case Content::binary:
        m_binaryMessage->setText(CorvelEditorColumnRules::nonTextMessage(selected));
        m_pages->setCurrentWidget(m_binary);
        break;
    }
    // Both panes follow the selected file even while hidden: "README.md" selects 0, "main.cpp" or
    // no file selects 1. Selecting a page in a hidden pane does not build its view yet.
    const int previewPage = selected && CorvelEditorColumnRules::isPreviewable(*selected) ? 0 : 1;
    for (QStackedWidget* pane : std::as_const(m_previewPanes)) {
        pane->setCurrentIndex(previewPage);
    }
    m_bar->setVisible(m_content == Content::editor && kind == CorvelDocumentKind::largeText);
    updateLargeFileBar();
}

QWidget* CorvelEditorColumnContent::editorFor(CorvelDocumentKind kind)
{
    if (!m_editor || m_nativeEditor) {
        return m_editor;
    }
    // The web page holds a document whole; a file too large for that is
    // paged by the native editor instead, for this file only.
    const bool large = kind == CorvelDocumentKind::largeText;
    if (large && !m_largeFileEditor) {
        m_largeFileEditor = new CorvelNativeTextEditor(&m_model);
        m_largeFileEditor->setObjectName(QStringLiteral("largeFileEditor"));
        m_largeFileEditor->setDark(true);
        m_largeFileEditor->setPalette(CorvelThemeManager::shared().palette());
        // The editor is the connection's context object, so Qt drops the connection when the
        // editor is deleted and the captured pointer is not used after that.
        connect(&CorvelThemeManager::shared(), &CorvelThemeManager::selectedThemeChanged, m_largeFileEditor,
                [editor = m_largeFileEditor] { editor->setPalette(CorvelThemeManager::shared().palette()); });
    } else if (!large && m_largeFileEditor) {
        // Leaving the file was confirmed first (its edits saved or dropped).
        // Later: the change may come from inside that editor's own call.
        m_largeFileEditor->hide();
        m_largeFileEditor->deleteLater();
        // Cleared at once although the deletion is deferred, so the bar's buttons and
        // focusEditor() stop reaching for an editor on its way out.
        m_largeFileEditor = nullptr;
    }
    m_model.editorBridge().setActiveEngine(large ? CorvelEditorEngine::native : CorvelEditorEngine::ace);
    m_editor->setVisible(!large);
    return large ? m_largeFileEditor : m_editor;
}

// While there are no page details, Last is enabled explicitly, because the last page of an earlier
// file may have left it disabled.
void CorvelEditorColumnContent::updateLargeFileBar()
{
    const std::optional<CorvelLargeFilePageInfo>& page = m_model.documents().largeFilePageInfo;
    m_opening->setVisible(!page);
    m_pageControls->setVisible(page.has_value());
    if (!page) {
        m_last->setEnabled(true);
        return;
    }
    m_size->setText(CorvelEditorColumnRules::sizeText(page->totalBytes));
    m_range->setText(CorvelEditorColumnRules::lineRangeText(*page));
    // In a file of 1,000 bytes, a page from 0 to 400 disables Prev and enables Next and Last; a
    // page from 800 to 1,000 does the reverse, as its end equals the total.
    m_previous->setEnabled(page->startByte != 0);
    m_next->setEnabled(page->endByte < page->totalBytes);
    m_last->setEnabled(page->endByte < page->totalBytes);
}

#include "moc_CorvelEditorColumnContent.cpp"
