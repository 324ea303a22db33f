#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

#include <QDialog>
class QHBoxLayout;
class QLabel;
class QScrollArea;
class CorvelSpinner;
class TevraTesterMessageTextView;

// A round button: a symbol (or a spinner while busy) centred on a filled circle.
class TevraTesterRoundButton : public QAbstractButton {
    Q_OBJECT
public:
    TevraTesterRoundButton(const QString& symbol, int side, qreal points, QFont::Weight weight,
                           QWidget* parent = nullptr);
    void setFill(const QColor& fill);
    QColor fill() const { return m_fill; }
    void setSymbolColour(const QColor& colour);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_side;
    qreal m_points;
    QFont::Weight m_weight;
    QColor m_fill;
    QColor m_symbolColour = Qt::white;
    bool m_busy = false;
    CorvelSpinner* m_spinner = nullptr;
};

// Opens the shared preview dialog on a local file and clears the preview URL
// when the tester closes it.
class TevraTesterPreviewPresenter {
public:
    void open(QWidget* parent, const QString& path, const QString& mimeType);
    std::optional<QUrl> previewURL() const { return m_previewURL; }
    QDialog* dialog() const { return m_dialog; }
    void close();

private:
    std::optional<QUrl> m_previewURL;
    QPointer<QDialog> m_dialog;
    const QObject* m_shownDialog = nullptr;
};

// A picked or dropped file not yet sent: a 72-point tile with its thumbnail
// (images) or a symbol and the extension, a click previews it, the corner
// button removes it.
class TevraTesterLocalAttachmentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int thumbnailPixels = 160;
    TevraTesterLocalAttachmentView(const QUrl& url, std::function<void()> remove, QWidget* parent = nullptr);
    ~TevraTesterLocalAttachmentView() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);
    QImage thumbnail() const { return m_thumbnail; }
    QString placeholderSymbol() const;
    QString extensionText() const;
    QAbstractButton* removeButton() const { return m_removeButton; }
    std::optional<QUrl> previewURL() const { return m_preview.previewURL(); }
    void openPreview();
    QSize sizeHint() const override { return {84, 84}; }

Q_SIGNALS:
    void thumbnailChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void loadThumbnail();
    QRect tileRect() const;

    QUrl m_url;
    std::function<void()> m_remove;
    QImage m_thumbnail;
    TevraTesterPreviewPresenter m_preview;
    QAbstractButton* m_removeButton = nullptr;
};

// Lets files be dropped anywhere on a composing pane. A drag of local files
// lights the pane up (even while drops are refused); a drop runs the
// admission rule against the pane's attachments and limit.
class TevraTesterFileDrop : public QObject {
    Q_OBJECT
public:
    struct Binding {
        std::function<QList<QUrl>()> attachments;
        std::function<void(const QList<QUrl>&)> setAttachments;
        std::function<void(const std::optional<QString>&)> setErrorMessage;
        std::function<bool()> enabled;
        std::function<int()> maximumAttachments;
    };
    TevraTesterFileDrop(QWidget* pane, Binding binding);
    bool isTargeted() const { return m_targeted; }

Q_SIGNALS:
    void targetedChanged(bool targeted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTargeted(bool targeted);
    Binding m_binding;
    bool m_targeted = false;
};

// The message entry of both composing views: the error line, the strip of
// files to send, the growing message field, the attach, hint and send row.
// It keeps the text and attachments its view sends; it never calls the client.
class TevraTesterComposer : public QWidget {
    Q_OBJECT
public:
    TevraTesterComposer(const QString& placeholder, bool autofocus, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QList<QUrl> attachments() const { return m_attachments; }
    void setAttachments(const QList<QUrl>& attachments);
    void setIncludesDiagnosticLogs(bool includes);
    void setSending(bool sending);
    void setErrorMessage(const std::optional<QString>& message);
    void setPlaceholder(const QString& placeholder);
    void setDropTargeted(bool targeted);
    bool isDropTargeted() const { return m_dropTargeted; }
    // How far the box's outline has turned to the drop highlight: 0 to 1.
    qreal dropHighlight() const;

    int attachmentLimit() const { return m_includesDiagnosticLogs ? 4 : 5; }
    bool canSend() const;
    std::optional<QString> importError() const { return m_importError; }
    std::optional<QString> shownError() const { return m_errorMessage ? m_errorMessage : m_importError; }
    // The file picker's outcome (the picker itself, or tests).
    void importFiles(const QList<QUrl>& urls);

    TevraTesterMessageTextView* field() const { return m_field; }
    QLabel* placeholderLabel() const { return m_placeholder; }
    QLabel* errorLabel() const { return m_errorText; }
    QWidget* errorLine() const { return m_errorLine; }
    TevraTesterRoundButton* attachButton() const { return m_attach; }
    TevraTesterRoundButton* sendButton() const { return m_send; }
    QList<TevraTesterLocalAttachmentView*> tiles() const { return m_tiles; }
    QWidget* box() const { return m_box; }

Q_SIGNALS:
    void sendRequested();
    void textChanged(const QString& text);
    void attachmentsChanged(const QList<QUrl>& attachments);

private:
    void chooseFiles();
    void dropOnField(const QList<QUrl>& urls);
    void rebuildTiles();
    void refresh();

    QString m_text;
    QList<QUrl> m_attachments;
    bool m_includesDiagnosticLogs = false;
    bool m_sending = false;
    bool m_dropTargeted = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_importError;

    QWidget* m_errorLine = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_box = nullptr;
    QScrollArea* m_strip = nullptr;
    QHBoxLayout* m_tileRow = nullptr;
    QList<TevraTesterLocalAttachmentView*> m_tiles;
    TevraTesterMessageTextView* m_field = nullptr;
    QLabel* m_placeholder = nullptr;
    TevraTesterRoundButton* m_attach = nullptr;
    TevraTesterRoundButton* m_send = nullptr;
};
