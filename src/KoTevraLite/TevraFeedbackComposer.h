#pragma once

#include "KoTevraLite.h"

#include <QDialog>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QMimeData;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The feedback composer: the pasteboard it reads, the message editor, the
// model and the view.

// One item of the pasteboard: its data by MIME type.
struct TevraPasteboardItem {
    QList<std::pair<QString, QByteArray>> data;
    bool has(const QString& type) const;
    QByteArray value(const QString& type) const;
};

// The general pasteboard as items and file URLs. The shipped one reads the
// desktop clipboard; tests put items of their own.
class TevraPasteboard {
public:
    virtual ~TevraPasteboard() = default;
    virtual QStringList types() const = 0;
    virtual QStringList fileURLs() const = 0;  // local paths
    virtual QList<TevraPasteboardItem> items() const = 0;

    static TevraPasteboard& general();
    // Replaces the general pasteboard (tests; null restores the clipboard's).
    static void setGeneral(std::shared_ptr<TevraPasteboard> pasteboard);
};

class TevraClipboardPasteboard : public TevraPasteboard {
public:
    QStringList types() const override;
    QStringList fileURLs() const override;
    QList<TevraPasteboardItem> items() const override;
};

namespace TevraFeedbackPaste {
// The image and PDF types a paste turns into attachments, in this order.
const QStringList& pasteableTypes();
bool pasteboardHasAttachment();
// Runs on the main thread; file URLs are read by `loadFiles` (off it).
TevraFeedbackResult<QList<TevraFeedbackAttachment>> pasteboardAttachments();
TevraFeedbackResult<TevraFeedbackAttachment> makePastedAttachment(const QByteArray& data, const QString& type,
                                                                  int index);
// The fixed extension of a MIME type ("txt" when it has none).
QString preferredExtension(const QString& mimeType);
}  // namespace TevraFeedbackPaste

// The message field: plain text; a paste (the shortcut or the menu item)
// while the pasteboard holds attachment content asks for attachments instead
// of inserting text. Drops and the middle button insert as usual.
class TevraFeedbackTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TevraFeedbackTextEditor(QWidget* parent = nullptr);
    // Intercepted paste: true when it became an attachment request.
    bool pasteFromShortcut();

Q_SIGNALS:
    void focusChanged(bool focused);
    void pasteAttachmentRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A temporary copy of an attachment for the preview, in a private folder of
// its own that goes with it.
class TevraFeedbackPreviewFile {
public:
    static tl::expected<std::shared_ptr<TevraFeedbackPreviewFile>, QString> make(const TevraFeedbackAttachment& attachment);
    ~TevraFeedbackPreviewFile();
    QString url() const { return m_url; }
    QString directory() const { return m_directory; }

private:
    QString m_url;
    QString m_directory;
};

class TevraFeedbackComposerModel : public QObject {
    Q_OBJECT
public:
    enum class StateKind { editing, sending, sent, failed };
    struct State {
        StateKind kind = StateKind::editing;
        QString message;
        bool operator==(const State&) const = default;
    };

    TevraFeedbackComposerModel(KoTevraLite& client, QString initialText = {},
                               QList<TevraFeedbackAttachment> initialAttachments = {},
                               std::optional<TevraFeedbackContext> context = {}, QObject* parent = nullptr);
    ~TevraFeedbackComposerModel() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    const QList<TevraFeedbackAttachment>& attachments() const { return m_attachments; }
    bool includeDiagnosticLogs() const { return m_includeDiagnosticLogs; }
    State state() const { return m_state; }
    bool isImporting() const { return m_isImporting; }
    bool isPreparingPreview() const { return m_isPreparingPreview; }
    QString previewURL() const { return m_previewURL; }
    bool hasDiagnosticLogs() const { return m_hasDiagnosticLogs; }
    const std::optional<TevraFeedbackSubmission>& submission() const { return m_submission; }

    bool isBusy() const;
    int remainingAttachmentSlots() const;
    bool exceedsAttachmentLimit() const;
    bool canSend() const;

    void contentDidChange();
    void setIncludeDiagnosticLogs(bool include);
    void removeAttachment(int index);
    // The file dialog's outcome: paths, or a failure.
    void importFiles(const tl::expected<QStringList, QString>& outcome);
    void pasteAttachments();
    void preview(const TevraFeedbackAttachment& attachment);
    void clearPreview();
    void send();
    void startNewReport();

Q_SIGNALS:
    void changed();

private:
    void setState(State state);
    TevraFeedbackResult<void> appendAttachments(const QList<TevraFeedbackAttachment>& added);
    void addLoaded(std::function<TevraFeedbackResult<QList<TevraFeedbackAttachment>>()> load);

    KoTevraLite& m_client;
    QString m_text;
    QList<TevraFeedbackAttachment> m_attachments;
    bool m_includeDiagnosticLogs = false;
    State m_state;
    bool m_isImporting = false;
    bool m_isPreparingPreview = false;
    QString m_previewURL;
    bool m_hasDiagnosticLogs = false;
    std::optional<TevraFeedbackContext> m_context;
    std::optional<TevraFeedbackSubmission> m_submission;
    std::shared_ptr<TevraFeedbackPreviewFile> m_previewFile;
};

// Shows an attachment's preview copy: an image, a text, or the file's facts.
class TevraAttachmentPreviewDialog : public QDialog {
    Q_OBJECT
public:
    TevraAttachmentPreviewDialog(const QString& path, const QString& mimeType, QWidget* parent = nullptr);
};

// "1 KB", "2.4 MB": sizes as the file browser writes them.
QString tevraByteCount(qint64 bytes);
QString tevraAttachmentSymbol(const QString& mimeType);

class TevraFeedbackView : public QWidget {
    Q_OBJECT
public:
    TevraFeedbackView(KoTevraLite& client, QString initialText, QList<TevraFeedbackAttachment> initialAttachments,
                      bool includeDiagnosticLogsByDefault, std::optional<QString> accountName,
                      std::optional<TevraFeedbackContext> context, std::function<void()> onDismiss,
                      QWidget* parent = nullptr);
    ~TevraFeedbackView() override;

    TevraFeedbackComposerModel& model() { return *m_model; }
    // What "Done" calls after onDismiss (the host closes its window).
    void setDismissAction(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }
    QString navigationTitle() const;
    // The file dialog's outcome, as it would arrive (tests).
    void chooseFiles();

    // Parts the tests reach.
    TevraFeedbackTextEditor* editor() const { return m_editor; }
    QPushButton* primaryButton() const { return m_primary; }
    QToolButton* attachMenuButton() const { return m_attach; }
    QLabel* counter() const { return m_counter; }
    QLabel* failureLine() const { return m_failure; }
    QLabel* limitLine() const { return m_limit; }
    QLabel* placeholder() const { return m_placeholder; }
    QCheckBox* logsSwitch() const { return m_logs; }
    QWidget* chipStrip() const { return m_chips; }
    QList<QAbstractButton*> chipButtons() const;
    QPushButton* sendAnotherButton() const { return m_sendAnother; }
    QPushButton* doneButton() const { return m_done; }
    QWidget* spinner() const { return m_spinner; }
    QWidget* composerPage() const { return m_composer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildChips();
    void showPreviewIfNeeded();

    QPointer<TevraFeedbackComposerModel> m_model;
    std::optional<QString> m_accountName;
    std::function<void()> m_onDismiss;
    std::function<void()> m_dismiss;
    bool m_isMessageEditorFocused = false;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_composer = nullptr;
    TevraFeedbackTextEditor* m_editor = nullptr;
    QLabel* m_placeholder = nullptr;
    QToolButton* m_attach = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_primary = nullptr;
    QWidget* m_chips = nullptr;
    QHBoxLayout* m_chipLayout = nullptr;
    QCheckBox* m_logs = nullptr;
    QLabel* m_limit = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_sendAnother = nullptr;
    QPushButton* m_done = nullptr;
    QList<TevraFeedbackAttachment> m_shownChips;
    QPointer<TevraAttachmentPreviewDialog> m_previewDialog;
};
