// Completion, go to definition, quick documentation, find references and
// rename on the symbol at the caret, through the language service; answers
// that arrive after an edit, a newer request or a file switch are dropped.
#include "CorvelNativeTextEditorCoordinator.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "CorvelEditorLanguageService.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectStore.h"

namespace {

CorvelEditorLanguageService*& installedService()
{
    static CorvelEditorLanguageService* service = nullptr;
    return service;
}

// The kept text popover: closing it (Escape, a click elsewhere, the next
// answer) only hides it, since closing a window destroys its native window
// and backing store, which the next answer would create again.
class KeptPopover : public QFrame {
public:
    explicit KeptPopover(QWidget* parent) : QFrame(parent, Qt::Popup) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        hide();
    }
};

bool isIdentifierUnit(QChar c)
{
    return !c.isSurrogate() && (c.isLetterOrNumber() || c == u'_');
}

// The modal rename question; the accepted text, none for Cancel.
std::optional<QString> askForNewName(QWidget* parent, const QString& proposed)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Rename Symbol"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* message = new QLabel(QStringLiteral("<b>Rename Symbol</b>"), &dialog);
    auto* informative = new QLabel(QStringLiteral("Rename the selected Python symbol across this project."), &dialog);
    auto* field = new QLineEdit(proposed, &dialog);
    field->setPlaceholderText(QStringLiteral("New symbol name"));
    field->setFixedSize(320, 24);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* rename = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    rename->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(message);
    layout->addWidget(informative);
    layout->addWidget(field);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return field->text();
}

// The box of the text popover for `text` in `metrics`: the text's own size
// plus `chrome` (frame and margins), at most 500 x 230; longer text scrolls,
// with room for a `scrollBar` that wide.
struct PopoverBox {
    QSize size;
    bool scrolls = false;
};
PopoverBox languagePopoverBox(const QString& text, const QFontMetrics& metrics, int chrome, int scrollBar)
{
    constexpr int kMostWidth = 500;
    constexpr int kMostHeight = 230;
    constexpr int kLeastWidth = 160;
    int widest = 0;
    for (const QString& line : text.split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // A caret's width and a pixel of rounding more than the widest line, so
    // that line does not wrap.
    const int textWidth = std::clamp(widest + 4, kLeastWidth - chrome, kMostWidth - chrome);
    const int textHeight =
        metrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap | Qt::TextExpandTabs, text).height();
    const int height = textHeight + chrome + metrics.lineSpacing() / 2;
    if (height <= kMostHeight) {
        return {{textWidth + chrome, height}, false};
    }
    return {{std::min(kMostWidth, textWidth + chrome + scrollBar), kMostHeight}, true};
}

}  // namespace

CorvelEditorLanguageService* CorvelEditorLanguageService::installed()
{
    return installedService();
}

void CorvelEditorLanguageService::install(CorvelEditorLanguageService* service)
{
    installedService() = service;
}

CorvelEditorLanguageRequest CorvelNativeTextEditorCoordinator::languageRequest(const QString& feature) const
{
    CorvelEditorLanguageRequest request;
    request.feature = feature;
    const auto [line, column] = caretLineAndColumn();
    request.line = line;
    request.column = column;
    // With the file's own line breaks: a rename writes this text back with
    // its edits, and the server counts CR LF as one break as the view does.
    request.text = m_textView ? m_textView->fileText() : QString();
    request.fileURL = m_loadedURL.value_or(QUrl());
    request.documentRevision = m_documentRevision;
    if (m_workspace) {
        request.projectURL = m_workspace->projectURL();
        request.helperAvailable = m_workspace->helper().helperAvailable;
        request.customInterpreterPath = m_workspace->projectStore().selectedCustomInterpreterPath();
    }
    return request;
}

void CorvelNativeTextEditorCoordinator::requestCompletionsIfAvailable()
{
    if (!m_textView) {
        return;
    }
    const bool serverEnabled = m_workspace && m_workspace->projectStore().project.languageServerEnabled;
    if (m_largeDocument || !serverEnabled || !m_loadedURL || !m_languageService) {
        m_textView->complete();
        return;
    }
    const CorvelEditorLanguageRequest request = languageRequest(QStringLiteral("completion"));
    setCompletionGeneration(completionGeneration() + 1);
    const int generation = completionGeneration();
    const int revision = m_documentRevision;
    awaitCompletions(m_languageService, request, generation, revision);
}

QCoro::Task<> CorvelNativeTextEditorCoordinator::awaitCompletions(CorvelEditorLanguageService* service,
                                                                  CorvelEditorLanguageRequest request, int generation,
                                                                  int revision)
{
    const QPointer<CorvelNativeTextEditorCoordinator> self(this);
    auto asking = service->requestCompletions(request);
    const auto words = co_await asking;
    if (!self || !m_textView || completionGeneration() != generation || m_documentRevision != revision ||
        m_loadedURL != request.fileURL) {
        co_return;
    }
    if (!words) {
        // The editor's own words still help; the alert says why the server's are missing.
        m_textView->complete();
        if (m_workspace) {
            m_workspace->setErrorMessage(QStringLiteral("Language completion failed: ") +
                                         words.error().localizedDescription());
        }
        co_return;
    }
    m_textView->setLanguageCompletionWords(*words);
    m_textView->complete();
}

void CorvelNativeTextEditorCoordinator::performLanguageFeature(const QString& feature,
                                                               const std::optional<QString>& newName)
{
    if (m_largeDocument) {
        showLanguagePopover(QStringLiteral("Project language features are unavailable in large-file mode."));
        return;
    }
    const bool serverEnabled = m_workspace && m_workspace->projectStore().project.languageServerEnabled;
    if (!m_textView || !serverEnabled || !m_loadedURL) {
        showLanguagePopover(QStringLiteral("Enable the project language server to use language intelligence."));
        return;
    }
    if (!m_languageService) {
        // The server is switched on but none is there to ask: saying it is
        // off would send the user to a switch that changes nothing.
        showLanguagePopover(QStringLiteral("The bundled Pyright language server is unavailable."));
        return;
    }
    CorvelEditorLanguageRequest request = languageRequest(feature);
    request.newName = newName;
    setLanguageFeatureGeneration(languageFeatureGeneration() + 1);
    presentLanguageAnswer(std::move(request), languageFeatureGeneration(), m_documentRevision);
}

QCoro::Task<> CorvelNativeTextEditorCoordinator::presentLanguageAnswer(CorvelEditorLanguageRequest request,
                                                                       int generation, int revision)
{
    const QPointer<CorvelNativeTextEditorCoordinator> self(this);
    CorvelEditorLanguageService* service = m_languageService;
    auto asking = service->requestLanguageFeature(request);
    const auto answer = co_await asking;
    if (!self) {
        co_return;
    }
    // A failure is reported however late it comes; a rename answer is
    // shown too, since the service has already changed the files.
    const bool current = languageFeatureGeneration() == generation && m_documentRevision == revision &&
                         m_loadedURL == request.fileURL;
    if (!current && answer && request.feature != QLatin1String("rename")) {
        co_return;
    }
    service->presentLanguageFeature(request, answer, *this);
}

void CorvelNativeTextEditorCoordinator::promptRenameSymbol()
{
    if (!m_textView) {
        return;
    }
    const QString proposed = symbolAtCaret().value_or(QString());
    const std::optional<QString> typed = renamePrompt ? renamePrompt(proposed) : askForNewName(m_textView, proposed);
    if (!typed) {
        return;
    }
    if (const auto name = validatedSymbolName(*typed)) {
        performLanguageFeature(QStringLiteral("rename"), *name);
    }
}

std::optional<QString> CorvelNativeTextEditorCoordinator::validatedSymbolName(const QString& typed)
{
    static const QRegularExpression identifier(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    const QString name = typed.trimmed();
    if (!identifier.match(name).hasMatch()) {
        return std::nullopt;
    }
    return name;
}

CorvelTextRange CorvelNativeTextEditorCoordinator::identifierRange(int offset, const QString& text)
{
    const int start = std::clamp<int>(offset, 0, text.size());
    int first = start;
    while (first > 0 && isIdentifierUnit(text.at(first - 1))) {
        --first;
    }
    int last = start;
    while (last < text.size() && isIdentifierUnit(text.at(last))) {
        ++last;
    }
    return CorvelTextRange::fromBounds(first, last);
}

std::optional<QString> CorvelNativeTextEditorCoordinator::symbolAtCaret() const
{
    if (!m_textView) {
        return std::nullopt;
    }
    const CorvelTextRange selection = m_textView->selectedRange();
    if (!selection.isEmpty()) {
        return m_textView->textInRange(selection);
    }
    const QString string = m_textView->string();
    const CorvelTextRange range = identifierRange(selection.location, string);
    if (range.isEmpty()) {
        return std::nullopt;
    }
    return string.mid(range.location, range.length);
}

void CorvelNativeTextEditorCoordinator::showLanguagePopover(const QString& text)
{
    if (text.isEmpty() || !m_textView) {
        return;
    }
    // One text popover per view, kept hidden between answers: building a
    // window and its text view again took longer than the answer itself.
    if (!m_textPopover || m_textPopover->parentWidget() != m_textView) {
        if (m_textPopover) {
            m_textPopover->deleteLater();
        }
        auto* popover = new KeptPopover(m_textView);
        popover->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(popover);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* content = new QPlainTextEdit(popover);
        content->setReadOnly(true);
        content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        content->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        content->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        content->setFrameShape(QFrame::NoFrame);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(12);
        content->setFont(font);
        content->document()->setDocumentMargin(10);
        layout->addWidget(content);
        m_textPopover = popover;
        m_textPopoverLayout.reset();
    }
    m_textPopover->setPalette(languagePopoverPalette());
    auto* content = m_textPopover->findChild<QPlainTextEdit*>();
    // As large as the text, up to a box that scrolls what is longer.
    const int chrome = 2 * (m_textPopover->frameWidth() + int(content->document()->documentMargin()));
    const int scrollBar = content->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, content);
    const TextPopoverLayout* kept = m_textPopoverLayout ? &*m_textPopoverLayout : nullptr;
    bool fits = false;
    if (kept && kept->text == text && kept->font == content->font() && kept->chrome == chrome &&
        kept->scrollBar == scrollBar) {
        // The same text laid out for the same box: only what setting it
        // again would reset, the caret (and a selection) and the scrolling.
        content->setTextCursor(QTextCursor(content->document()));
        content->verticalScrollBar()->setValue(0);
        m_textPopover->resize(kept->size);
    } else {
        content->setPlainText(text);
        // The text is laid out to be measured, drawn, and drawn again each
        // time the same answer shows: its first lines keep their glyphs
        // rather than being shaped again for each.
        constexpr int kKeptBlocks = 256;
        int kept = 0;
        for (QTextBlock block = content->document()->begin(); block.isValid() && kept < kKeptBlocks;
             block = block.next(), ++kept) {
            block.layout()->setCacheEnabled(true);
        }
        const PopoverBox box = languagePopoverBox(text, content->fontMetrics(), chrome, scrollBar);
        // Text that fits its box is laid out in it without a scroll bar: one
        // still shown from the box before (or from the popover's first,
        // smaller size) narrowed the text, wrapped a line that fits, and the
        // text then did not fit, so the bar stayed.
        fits = !box.scrolls;
        if (fits) {
            content->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        m_textPopoverLayout = TextPopoverLayout{text, content->font(), chrome, scrollBar, box.size};
        m_textPopover->resize(box.size);
    }
    presentLanguagePopover(m_textPopover);
    if (fits) {
        // Laid out in its box on showing: the bar comes back only for text
        // that turned out longer than measured.
        content->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

QPalette CorvelNativeTextEditorCoordinator::languagePopoverPalette() const
{
    if (!m_textView) {
        return {};
    }
    QPalette colours = m_textView->palette();
    const QColor background = colours.color(QPalette::Base);
    const QColor text = m_textColor.isValid() ? m_textColor : colours.color(QPalette::Text);
    colours.setColor(QPalette::Window, background);
    colours.setColor(QPalette::Button, background);
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::Text, text);
    colours.setColor(QPalette::ButtonText, text);
    return colours;
}

void CorvelNativeTextEditorCoordinator::presentLanguagePopover(QFrame* popover)
{
    if (!m_textView) {
        delete popover;
        return;
    }
    if (m_languagePopover && m_languagePopover != popover) {
        m_languagePopover->close();
    }
    if (popover->parentWidget() != m_textView || !popover->isWindow()) {
        popover->setParent(m_textView, Qt::Popup);
    }
    // The kept text popover only hides.
    popover->setAttribute(Qt::WA_DeleteOnClose, popover != m_textPopover);
    // Below the caret line.
    const QRect caret = m_textView->cursorRect();
    popover->move(m_textView->viewport()->mapToGlobal(caret.bottomLeft()));
    popover->show();
    CorvelNativeCodeTextView::takeShowUpdates();
    m_languagePopover = popover;
}

QFrame* CorvelNativeTextEditorCoordinator::languagePopover() const
{
    return m_languagePopover && m_languagePopover->isVisible() ? m_languagePopover.data() : nullptr;
}

QString CorvelNativeTextEditorCoordinator::languagePopoverText() const
{
    if (!m_languagePopover) {
        return {};
    }
    const auto* content = m_languagePopover->findChild<QPlainTextEdit*>();
    return content ? content->toPlainText() : QString();
}

void CorvelNativeTextEditorCoordinator::openReference(const QUrl& url, qint64 line)
{
    if (m_languagePopover) {
        m_languagePopover->close();
    }
    if (m_workspace) {
        m_workspace->openFile(url, line);
    }
}
