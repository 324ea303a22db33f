#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "CorvelInk.h"
#include "CorvelWorkspaceLayoutIdentifiers.h"
#include "CorvelWorkspaceValueTypes.h"

class CorvelNativeTextEditor;
class CorvelNativeWorkspaceModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;

// What the editor column shows under its tab bar, as pure rules.
namespace CorvelEditorColumnRules {

enum class Content { welcome, diff, localHistory, editor, split, preview, image, binary };

// The first rule that applies: no file, the diff of the selected file, its
// Local History, then the document by kind and view mode (a large file is
// always the editor). Files compare by their standardized URLs.
Content choose(const std::optional<QUrl>& selected, const std::optional<QUrl>& diffFile,
               const std::optional<QUrl>& historyFile, CorvelDocumentKind kind, CorvelEditorViewMode mode);
// md, markdown, html, htm, svg, ipynb in any case.
bool isPreviewable(const QUrl& url);
// The line the go-to-line field names: an optional sign and ASCII digits,
// nothing else, within 64 bits, at least 1; none otherwise.
std::optional<qint64> lineNumber(const QString& input);
// "48.2 MB".
QString sizeText(qint64 bytes, const QLocale& locale = QLocale());
// "1,201–2,400 / 9,876".
QString lineRangeText(const CorvelLargeFilePageInfo& page, const QLocale& locale = QLocale());
QString nonTextMessage(const std::optional<QUrl>& selected);

}  // namespace CorvelEditorColumnRules

// The editor column's content over the model: one of the welcome slot, the
// diff and Local History slots, the native editor (with the large-file bar
// for a paged file), the editor beside the preview pane, the preview pane,
// the image slot or the non-text notice. It changes in place as the model
// publishes; the one editor moves between the single and the split page.
class CorvelEditorColumnContent : public QWidget {
    Q_OBJECT
public:
    CorvelEditorColumnContent(CorvelNativeWorkspaceModel& model, CorvelNativeTextEditor* editor, const CorvelInk& ink,
                              QWidget* parent = nullptr);
    // With the editor of either engine; large files page in the native one only.
    CorvelEditorColumnContent(CorvelNativeWorkspaceModel& model, QWidget* editor, const CorvelInk& ink,
                              QWidget* parent = nullptr);

    CorvelEditorColumnRules::Content content() const { return m_content; }
    QWidget* currentPage() const;
    QWidget* largeFileBar() const { return m_bar; }
    // The native editor a web-engine column pages a large file in while
    // that file is shown; none otherwise.
    CorvelNativeTextEditor* largeFileEditor() const { return m_largeFileEditor; }
    QLineEdit* lineField() const { return m_lineField; }
    // Goes to the line the field names; nothing for any other text.
    void goToLine();
    void setInk(const CorvelInk& ink);
    // The keyboard focus into the editor shown, when one is (not the
    // welcome page, a diff or a preview alone).
    void focusEditor();

private:
    void refresh();
    // The editor for a file of `kind`: the column's own, or for a large file
    // under the web engine the native editor that pages it (the bridge follows).
    QWidget* editorFor(CorvelDocumentKind kind);
    CorvelNativeTextEditor* pagingEditor() const { return m_nativeEditor ? m_nativeEditor : m_largeFileEditor; }
    void updateLargeFileBar();
    QWidget* makeLargeFileBar();
    QWidget* makePreviewPlaceholder();

    CorvelNativeWorkspaceModel& m_model;
    QWidget* m_editor;
    CorvelNativeTextEditor* m_nativeEditor;
    CorvelNativeTextEditor* m_largeFileEditor = nullptr;
    CorvelInk m_ink;
    CorvelEditorColumnRules::Content m_content = CorvelEditorColumnRules::Content::welcome;
    std::optional<QUrl> m_shownFile;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_welcome = nullptr;
    QWidget* m_diff = nullptr;
    QWidget* m_history = nullptr;
    QWidget* m_document = nullptr;
    QVBoxLayout* m_documentEditor = nullptr;
    QSplitter* m_split = nullptr;
    QWidget* m_splitEditor = nullptr;
    QWidget* m_preview = nullptr;
    QList<QStackedWidget*> m_previewPanes;
    QWidget* m_image = nullptr;
    QWidget* m_binary = nullptr;
    QLabel* m_binaryMessage = nullptr;
    QWidget* m_bar = nullptr;
    QLabel* m_opening = nullptr;
    QWidget* m_pageControls = nullptr;
    QLabel* m_size = nullptr;
    QPushButton* m_previous = nullptr;
    QLabel* m_range = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
    QLineEdit* m_lineField = nullptr;
};
