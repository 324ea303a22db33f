#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

#include "CorvelInk.h"
#include "CorvelNativeLanguage.h"
#include "CorvelNativeOutlineSymbol.h"
#include "CorvelWorkspaceValueTypes.h"

class CorvelActionEmptyState;
class CorvelNativeWorkspaceModel;
class CorvelThemedScrollView;
class QStackedLayout;

// What the structure panel shows for the selected file: a message, or the
// file's outline symbols in the parser's order.
struct CorvelStructureContent {
    std::optional<QString> message;
    QList<CorvelNativeOutlineSymbol> symbols;

    static CorvelStructureContent saying(const QString& message) { return {message, {}}; }
    bool operator==(const CorvelStructureContent&) const = default;
};

// The sidebar panel `structure`: the classes and functions, tags, selectors,
// keys or headings of the file selected in the window, as stored on disk
// (unsaved edits are not seen). Pressing a symbol marks it and opens the
// file at the symbol's line.
//
// The file is read and outlined on a worker, and only when the selected
// file, its recorded kind or the file on disk (its identity, size and
// modification and change times) differ from the last outline's, not on
// every change the model publishes. Outlines that were overtaken are
// dropped. The marked symbol is forgotten when another file is selected
// and kept, by its id, while the same file is outlined again.
class CorvelStructurePanel : public QWidget {
    Q_OBJECT
public:
    CorvelStructurePanel(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);
    ~CorvelStructurePanel() override;

    // Has the project window's left column show this panel for
    // `structure`, after the panel views registered before. Once per process.
    static void install();

    // What a file selection and its kind give without reading the file:
    // the messages for no file, a large file, an image and a binary file;
    // none for a text file.
    static std::optional<QString> messageWithoutReading(const std::optional<QUrl>& file, CorvelDocumentKind kind);
    // A text file's content: read from disk (a regular file only, so that
    // a FIFO cannot hang the read), decoded as UTF-8 and outlined by its
    // language. Safe on any thread.
    static CorvelStructureContent outlineFile(const QUrl& file);
    // "Python", "HTML", …; empty for plain text.
    static QString languageName(CorvelNativeLanguage language);

    // Row geometry, in points.
    static constexpr qreal rowHeight = 21;
    static constexpr qreal rowSpacing = 1;
    static constexpr qreal listInset = 3;      // above the first row and below the last
    static constexpr qreal rowOuterInset = 5;  // left and right of a row
    static constexpr qreal labelInset = 6;     // the label within the row, plus the depth's
    static constexpr qreal depthIndent = 18;
    static constexpr qreal badgeWidth = 13;
    static constexpr qreal badgeSpacing = 5;

    void setInk(const CorvelInk& ink);

    // What is shown; while the first outline of a newly selected file is
    // being made, an empty list.
    const CorvelStructureContent& content() const { return m_content; }
    const std::optional<QString>& selectedSymbolID() const { return m_selected; }
    // An outline is being made on a worker.
    bool isOutlining() const { return m_pendingOutlines > 0; }
    // How many outlines were started (each reads the file once).
    int outlinesStarted() const { return m_outlinesStarted; }

    CorvelActionEmptyState* emptyState() const { return m_emptyState; }
    CorvelThemedScrollView* scrollView() const { return m_scrollView; }
    // The list's drawing surface, inside the scroll view.
    QWidget* rowsView() const;
    // The row of `index` in the rows view's coordinates (the part that
    // takes clicks: the full width less the outer insets).
    QRectF rowRect(qsizetype index) const;
    // The help text of a row: its detail, " — line " and its line.
    QString rowHelp(qsizetype index) const;
    // What pressing a row does: marks the symbol and opens the selected
    // file at its line.
    void reveal(qsizetype index);

Q_SIGNALS:
    // The shown content was replaced (a message or a list).
    void contentChanged();

private:
    class Rows;
    struct Source;

    void modelChanged();
    void present(CorvelStructureContent content);

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    QStackedLayout* m_stack = nullptr;
    CorvelActionEmptyState* m_emptyState = nullptr;
    CorvelThemedScrollView* m_scrollView = nullptr;
    Rows* m_rows = nullptr;
    CorvelStructureContent m_content;
    std::optional<QString> m_selected;
    std::unique_ptr<Source> m_source;  // what the shown or coming content was made from
    int m_generation = 0;
    // The editor slice's dirty flag and revision at its last change seen.
    std::pair<bool, int> m_editorSeen{false, 0};
    int m_pendingOutlines = 0;
    int m_outlinesStarted = 0;
};
