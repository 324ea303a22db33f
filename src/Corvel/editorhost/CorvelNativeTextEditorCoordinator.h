#pragma once

#include <QColor>
#include <QFont>
#include <QFuture>
#include <QHash>
#include <QPalette>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "CorvelACEBridgeModel.h"
#include "CorvelEditorLanguageService.h"
#include "CorvelLargeFileDocument.h"
#include "CorvelLineNumberRulerView.h"
#include "CorvelNativeCodeTextView.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelNativeEditorCoordinator.h"
#include "CorvelNativeEditorPreferences.h"
#include "CorvelNativeFoldGlyphFilter.h"
#include "CorvelNativeFolding.h"
#include "CorvelNativeRunnableTests.h"
#include "CorvelNativeSyntaxHighlighter.h"
#include "CorvelNativeSyntaxColors.h"
#include "CorvelAppTheme.h"
#include "CorvelProjectDiagnostic.h"
#include "CorvelProjectDiagnosticSeverity.h"
#include "CorvelNativeFoldIndex.h"
#include "CorvelTextComparison.h"
#include "CorvelTextRange.h"
#include "CorvelEditorLineMarks.h"
#include "CorvelWorkspaceValueTypes.h"

class CorvelThemeManager;
class QFrame;

// The state holder of one native editor: it follows the workspace's selected
// file into the code text view (loading, decoding, paging large files),
// keeps each file's selections, scroll position and folds in the workspace,
// colours the text and paints the workspace's decorations over it, runs the
// editor commands and the language-feature actions, and reports every edit,
// load and save back to the workspace. Main thread only; late asynchronous
// results are dropped by generation counters.
class CorvelNativeTextEditorCoordinator final : public CorvelNativeEditorCoordinator {
public:
    static constexpr int longTextLength = 300000;  // UTF-16 units: above it, visible-only colouring and background folds
    static constexpr int highlightDelayMs = 55;
    static constexpr int foldDelayMs = 180;

    // Registers itself as the bridge's native coordinator.
    CorvelNativeTextEditorCoordinator(CorvelNativeWorkspaceModel* workspace, CorvelACEBridgeModel* bridge,
                                      QObject* parent = nullptr);
    ~CorvelNativeTextEditorCoordinator() override;

    // ---- The workspace's editor interface ---------------------------------
    // False also while a failed load left the view empty: the bridge then
    // hands out no text, so nothing empty can be saved over the file.
    bool hasTextView() const override { return m_textView && !m_showingFailedLoad; }
    // The text as it is saved: the view's text with the file's line breaks.
    QString text() const override;
    int bufferRevision() const override { return m_documentRevision; }
    // Compares from the edits since the last comparison with the same saved
    // text; a saved text this editor handed out as its text starts equal.
    bool isCanonicallyEqual(const QString& savedText) const override;
    std::pair<qint64, qint64> selectedRange() const override;
    std::shared_ptr<const CorvelLargeFileDocument> largeDocument() const override { return m_largeDocument; }
    std::optional<QUrl> loadedURL() const override { return m_loadedURL; }
    tl::expected<void, CorvelEditorBridgeError> insertText(const QString& text) override;
    void performCommand(const QString& name) override;
    void transferDocumentState(const QUrl& from, const QUrl& to) override;
    void saveDocumentViewState() override;
    void loadDocument(const QUrl& url, std::optional<qint64> line, qint64 column) override;
    void revealLocation(const QUrl& url, qint64 line, qint64 column) override;
    tl::expected<void, CorvelError> saveLargeFilePage(const QUrl& target) override;
    QCoro::Task<> loadLargeFilePage(PageMaker makePage) override;

    // ---- Host -------------------------------------------------------------
    CorvelNativeWorkspaceModel* workspace() const { return m_workspace; }
    void setWorkspace(CorvelNativeWorkspaceModel* workspace) { m_workspace = workspace; }
    CorvelNativeCodeTextView* textView() const { return m_textView; }
    CorvelLineNumberRulerView* ruler() const { return m_ruler; }
    // Wires the coordinator to its views once.
    void attach(CorvelNativeCodeTextView* textView, CorvelLineNumberRulerView* ruler);
    // Derives the appearance and applies it when it changed; true when applied.
    bool applyAppearance(bool isDark, const CorvelPalette& palette, const CorvelNativeEditorPreferences& preferences,
                         const CorvelThemeManager& themeManager);
    void handleScrollBoundsChange();
    QColor color(CorvelNativeSyntaxRole role) const { return m_colors.color(role); }
    const CorvelNativeSyntaxColors& syntaxColors() const { return m_colors; }
    void teardown();

    // ---- Commands ---------------------------------------------------------
    // The find bar's actions, by the tags the command table names.
    static constexpr int findTagShow = 1;
    static constexpr int findTagNext = 2;
    static constexpr int findTagPrevious = 3;
    static constexpr int findTagReplace = 12;
    std::function<void(int tag)> findPanelAction;  // set by the host

    // ---- Documents --------------------------------------------------------
    void showDocument(const std::optional<QUrl>& url);
    void saveFoldState();
    QSet<QString> foldKeys(const QUrl& url) const;
    void goToLine(qint64 line, qint64 column);
    void scheduleHighlighting(bool immediately, bool includeDecorations);
    void requestCompletionsIfAvailable();
    // 0-based line and column of the caret.
    std::pair<int, int> caretLineAndColumn() const;
    // Whether the view refuses edits because the file named by loadedURL is not shown.
    bool isShowingFailedLoad() const { return m_showingFailedLoad; }

    // ---- Folding ----------------------------------------------------------
    void scheduleFolding(bool immediately);
    void applyFoldRegions(const QList<CorvelNativeFoldRegion>& regions);
    void applyFoldPresentation();
    void toggleFold(int line);
    const QList<CorvelNativeFoldRegion>& foldRegions() const { return m_foldRegions; }
    const QSet<QString>& foldedRegionKeys() const { return m_foldedRegionKeys; }

    // ---- Paged large files ------------------------------------------------
    const std::optional<CorvelLargeFileDocument::Page>& largePage() const { return m_largePage; }
    void showLargeFilePage(const CorvelLargeFileDocument::Page& page,
                           const std::shared_ptr<const CorvelLargeFileDocument>& document);
    QCoro::Task<> showAdjacentLargeFilePage(bool forward);
    // The page that ends the file, scrolled to its end. While the file is
    // still being indexed its text is shown at once, read back from the end,
    // and its line numbers follow when the count is done.
    QCoro::Task<> showLargeFileEnd();
    static CorvelLargeFileDocument::Result<CorvelLargeFileDocument::Page> largeFilePage(
        qint64 line, const CorvelLargeFileDocument& document);
    CorvelLargeFileDocument::Result<std::optional<CorvelLargeFileDocument::Page>> adjacentLargeFilePage(
        bool forward, const CorvelLargeFileDocument& document) const;

    // ---- Decorations and brackets -----------------------------------------
    void refreshWorkspaceDecorations();
    void highlightMatchingDelimiters();
    // The pass at once: the whole text up to longTextLength units, else the visible lines.
    void applyHighlighting(bool includeDecorations);
    // The pass after edits: the visible lines of a long text at once; a
    // shorter text is read on a worker and coloured again only where its
    // colours changed.
    void highlightAfterEdits(bool includeDecorations);
    bool isHighlightPending() const { return m_highlightPending; }
    void publishCaretStatus();
    // Line → pytest node id of the test classes and functions of a Python file.
    static QHash<int, QString> runnableTests(const QString& text, const QUrl& fileURL, const QUrl& projectURL);
    // Only a Python file has runnable tests.
    static bool mayHaveRunnableTests(const QUrl& fileURL);
    // The module part of a test's node id: the file's path in the project, else its name.
    static QString testModulePath(const QUrl& fileURL, const QUrl& projectURL);
    // The runnable-test facts of the shown text, read again whole when an edit went by them (a load).
    const CorvelNativeRunnableTestIndex& currentRunnableTestIndex();
    // The diagnostics of the workspace that belong to `fileURL`, in order.
    static QList<CorvelProjectDiagnostic> fileDiagnostics(const QList<CorvelProjectDiagnostic>& diagnostics,
                                                          const QUrl& fileURL, const QUrl& projectURL);
    static CorvelProjectDiagnosticSeverity severity(const QString& text);
    const QList<CorvelTextRange>& delimiterRanges() const { return m_delimiterRanges; }
    int documentRevision() const { return m_documentRevision; }

    // ---- Language features -------------------------------------------------
    void setLanguageService(CorvelEditorLanguageService* service) { m_languageService = service; }
    void performLanguageFeature(const QString& feature, const std::optional<QString>& newName);
    void promptRenameSymbol();
    // The rename dialog; tests replace it. Answers the accepted text, none for Cancel.
    std::function<std::optional<QString>(const QString& proposedName)> renamePrompt;
    static std::optional<QString> validatedSymbolName(const QString& typed);
    std::optional<QString> symbolAtCaret() const;
    static CorvelTextRange identifierRange(int offset, const QString& text);
    // Closes the popover shown before and shows `text` read-only at the caret.
    void showLanguagePopover(const QString& text);
    // Shows `popover` below the caret line as the editor's one language
    // popover (closing the one before); it is deleted when it closes, but
    // for the text popover, which is kept for the next answer.
    void presentLanguagePopover(QFrame* popover);
    // The editor's colours for a language popover's content.
    QPalette languagePopoverPalette() const;
    // The popover on screen, if any.
    QFrame* languagePopover() const;
    QString languagePopoverText() const;
    // A references entry chosen: closes the popover and opens the file at the 1-based line.
    void openReference(const QUrl& url, qint64 line);

private:
    struct DecorationState {
        int documentRevision = 0;
        QUrl fileURL;
        QList<CorvelProjectDiagnostic> diagnostics;
        QHash<int, CorvelProjectDiagnosticSeverity> diagnosticLines;
        QSet<int> breakpointLines;
        QHash<int, QString> breakpointConditions;
        std::optional<int> debugLine;
        CorvelCoverageLineData coverage;
        QHash<int, QString> runnableTests;
        bool operator==(const DecorationState&) const = default;
    };
    struct AppearanceState {
        bool isDark = true;
        CorvelNativeEditorPreferences preferences;
        QString syntaxTheme;
        CorvelPalette palette;
        bool operator==(const AppearanceState&) const = default;
    };

    void load(std::optional<qint64> line, qint64 column);
    // An empty, read-only view: no file's text stays under another's name.
    void clearText();
    // The text, its underlines and the gutter's marks set to `state` (when it changed).
    void applyWorkspaceDecorations(const DecorationState& state);
    void startPagedLoad(const QUrl& url, std::optional<qint64> line, bool atEnd = false);
    // Whether a paged load's result is still wanted (no later load or file
    // switch) and a success; a wanted failure is reported.
    bool acceptLargeLoad(const QUrl& url, int generation, const CorvelError* failure);
    // The text of a page in the view, its undo history and folds cleared.
    void putLargeFilePageText(const CorvelLargeFileDocument::Page& page);
    // The shown page's numbers in the gutter and the workspace's page info.
    void numberLargeFilePage(const CorvelLargeFileDocument::Page& page,
                             const std::shared_ptr<const CorvelLargeFileDocument>& document);
    void scrollToLargeFilePageEnd();
    using PageOperation = std::function<CorvelLargeFileDocument::Result<std::optional<CorvelLargeFileDocument::Page>>(
        const CorvelLargeFileDocument& document)>;
    // Saves a dirty page first; none from the operation leaves the page shown.
    QCoro::Task<> runLargeFilePageOperation(PageOperation operation);
    // Empties the view and refuses edits until a load succeeds.
    void showFailedLoad(const CorvelError& error, const QUrl& url);
    void setEditable(bool editable);
    void switchTo(const std::optional<QUrl>& url);
    // `removed` units at `position` became `added` units (document positions).
    void textDidChange(int position, int removed, int added);
    void selectionDidChange();
    void fitTextView();
    QSet<int> breakpointLines(const QUrl& url) const;
    // Member coroutines (g++ 12 mishandles by-value parameters of lambda coroutines).
    QCoro::Task<> presentLanguageAnswer(CorvelEditorLanguageRequest request, int generation, int revision);
    QCoro::Task<> awaitCompletions(CorvelEditorLanguageService* service, CorvelEditorLanguageRequest request,
                                   int generation, int revision);
    QCoro::Task<> finishPagedLoad(QUrl url, std::optional<qint64> line, int generation);
    using Indexing = QFuture<CorvelLargeFileDocument::Result<std::shared_ptr<const CorvelLargeFileDocument>>>;
    // `indexing`: a load of the same file already indexing it, whose document to use.
    QCoro::Task<> finishPagedLoadAtEnd(QUrl url, int generation, std::optional<Indexing> indexing);
    // What a highlight pass on a worker found.
    struct HighlightResult {
        CorvelNativeLanguage language = CorvelNativeLanguage::plainText;
        QList<CorvelNativeSyntaxHighlighter::Match> spans;               // of the whole text
        std::shared_ptr<const std::vector<quint8>> roles;                // their role map
        CorvelTextRange changed;                                         // where the colours changed
    };
    // The colours of the last whole-text pass, one role per unit (0: none, else
    // the role's value + 1), and how far the text is unchanged since: its
    // first `prefix` and last `suffix` units.
    struct HighlightedText {
        std::shared_ptr<const std::vector<quint8>> roles;
        CorvelNativeLanguage language = CorvelNativeLanguage::plainText;
        int length = 0;
        int prefix = 0;
        int suffix = 0;
        void recordEdit(int position, int removed, int added);
        bool isUnchanged(int textLength) const;
        // The range of the text (with `newRoles`) whose colours differ from
        // those the layout shows: the edited units, and the units around
        // them whose role changed.
        CorvelTextRange changedRange(const std::vector<quint8>& newRoles) const;
    };
    // Replaces the foreground colours inside `range` by the spans' parts there.
    void colourSpans(const QList<CorvelNativeSyntaxHighlighter::Match>& spans, CorvelTextRange range);
    void colourVisibleLines();
    // Decorations (when asked) and bracket tints after a highlight pass.
    void finishHighlighting(bool includeDecorations);
    bool runnableTestsAreCurrent() const;
    QCoro::Task<> finishHighlightPass(QFuture<HighlightResult> computing, int generation, int revision,
                                      bool includeDecorations);
    QCoro::Task<> computeFoldsInBackground(std::function<QList<CorvelNativeFoldRegion>()> work, int generation,
                                           int revision);
    // The fold index of the shown text, read again whole when an edit went by it (a load).
    const CorvelNativeFoldIndex& currentFoldIndex();
    CorvelEditorLanguageRequest languageRequest(const QString& feature) const;

    QPointer<CorvelNativeWorkspaceModel> m_workspace;
    QPointer<CorvelACEBridgeModel> m_bridge;
    QPointer<CorvelNativeCodeTextView> m_textView;
    QPointer<CorvelLineNumberRulerView> m_ruler;
    CorvelEditorLanguageService* m_languageService = nullptr;

    std::optional<QUrl> m_loadedURL;
    std::shared_ptr<const CorvelLargeFileDocument> m_largeDocument;
    std::optional<CorvelLargeFileDocument::Page> m_largePage;
    // The page's text is not valid UTF-8 and was decoded with replacements: saving would corrupt it.
    bool m_largePageReadOnly = false;
    int m_largeLoadGeneration = 0;
    // The document the latest paged load is indexing, for Last to share.
    std::optional<std::pair<QUrl, Indexing>> m_largeIndexing;
    bool m_isLoading = false;
    bool m_showingFailedLoad = false;
    int m_documentRevision = 0;
    int m_foldGeneration = 0;

    QTimer m_highlightTimer;
    bool m_highlightIncludesDecorations = false;
    bool m_highlightPending = false;  // a pass after edits is scheduled or under way
    int m_highlightGeneration = 0;
    std::optional<HighlightedText> m_highlighted;
    QTimer m_foldTimer;
    std::function<void()> m_foldWork;  // what m_foldTimer runs

    std::optional<AppearanceState> m_appearanceState;
    CorvelNativeSyntaxColors m_colors = CorvelNativeSyntaxColors::defaults();
    QColor m_textColor;
    CorvelNativeEditorPreferences m_preferences;

    std::optional<DecorationState> m_decorationState;
    QHash<int, QString> m_cachedRunnableTests;
    std::optional<int> m_runnableTestsRevision;
    std::optional<QUrl> m_runnableTestsURL;
    QList<CorvelTextRange> m_delimiterRanges;

    QList<CorvelNativeFoldRegion> m_foldRegions;
    QSet<QString> m_foldedRegionKeys;
    CorvelNativeFoldIndex m_foldIndex;
    bool m_foldIndexCurrent = false;  // every edit since its last reading went through it
    std::shared_ptr<std::vector<CorvelNativeFolding::LineFacts>> m_foldSnapshot;  // what a worker walks
    CorvelNativeRunnableTestIndex m_runnableTestIndex;
    bool m_runnableTestIndexCurrent = false;
    CorvelNativeFoldGlyphFilter m_foldGlyphFilter;

    // A saved text and what is known of the view's text against it.
    struct SavedTextComparison {
        QString savedText;                // as the workspace holds it
        CorvelTextComparison comparison;  // of the view's text with the saved text's view form
        // The view form is the view's own text that savedText was made from:
        // equal view texts then give equal saved texts.
        bool madeHere = false;
    };
    mutable std::optional<SavedTextComparison> m_savedComparison;
    mutable std::optional<SavedTextComparison> m_handedOutComparison;  // of the text text() gave last

    QPointer<QFrame> m_languagePopover;
    QPointer<QFrame> m_textPopover;  // the documentation and message popover, kept for the next answer
    // What the kept popover holds, laid out for its font and chrome: the
    // same answer again (a second look at one symbol) is shown as it is.
    struct TextPopoverLayout {
        QString text;
        QFont font;
        int chrome = 0;
        int scrollBar = 0;
        QSize size;
    };
    std::optional<TextPopoverLayout> m_textPopoverLayout;
    QList<QMetaObject::Connection> m_viewConnections;
};
