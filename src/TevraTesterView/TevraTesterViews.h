#pragma once

#include "TesterChatModel.h"
#include "TevraTesterComposer.h"
#include "TevraTesterSupport.h"

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QMenu;
class QAction;
class QSplitter;
class CorvelElidedLabel;
class TevraTesterRenamePrompt;
class TevraTesterNamePrompt;

// A ticket's status as a tinted capsule: Open, Answered, Closed.
class TevraTesterStatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit TevraTesterStatusBadge(TevraTesterTicketStatus status, QWidget* parent = nullptr);
    void setStatus(TevraTesterTicketStatus status);
    QString text() const;
    QColor colour() const;
    QSize sizeHint() const override;
    // Draws the capsule of `status` with its top-left corner at `origin`;
    // gives its size.
    static QSize paint(QPainter& painter, QPoint origin, TevraTesterTicketStatus status, const QFont& font,
                       const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TevraTesterTicketStatus m_status;
};

// The 48-point bar over the detail pane: title, subtitle, an optional badge
// and an optional action button (shown only with a title, a symbol and an action).
class TevraTesterDetailHeader : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;
        QString subtitle;
        std::optional<TevraTesterTicketStatus> status;
        std::optional<QString> actionTitle;
        std::optional<QString> actionSystemImage;
        bool actionDisabled = false;
        std::function<void()> action;
    };
    explicit TevraTesterDetailHeader(QWidget* parent = nullptr);
    void setContent(Content content);

    CorvelElidedLabel* titleLabel() const { return m_title; }
    CorvelElidedLabel* subtitleLabel() const { return m_subtitle; }
    TevraTesterStatusBadge* badge() const { return m_badge; }
    QPushButton* actionButton() const { return m_action; }

private:
    Content m_content;
    CorvelElidedLabel* m_title = nullptr;
    CorvelElidedLabel* m_subtitle = nullptr;
    TevraTesterStatusBadge* m_badge = nullptr;
    QPushButton* m_action = nullptr;
};

// An attachment of a sent message: kind symbol, name and size.
class TevraTesterAttachmentChip : public QWidget {
    Q_OBJECT
public:
    TevraTesterAttachmentChip(const TevraTesterAttachment& attachment, bool outgoing, QWidget* parent = nullptr);
    QString iconName() const { return tevraTesterChipSymbol(m_attachment.type); }
    QString sizeText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TevraTesterAttachment m_attachment;
    bool m_outgoing;
};

// One attachment of a sent message: images fetched at once and shown as a
// cached thumbnail, other files fetched when clicked; a click previews.
class TevraTesterRemoteAttachmentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int thumbnailPixels = 480;
    TevraTesterRemoteAttachmentView(TevraTesterClient* client, const QUuid& ticketID,
                                    const TevraTesterAttachment& attachment, bool outgoing, QWidget* parent = nullptr);

    bool isImage() const { return m_attachment.type.startsWith(QLatin1String("image/")); }
    QImage thumbnail() const { return m_thumbnail; }
    std::optional<QUrl> fileURL() const { return m_fileURL; }
    std::optional<QUrl> previewURL() const { return m_preview.previewURL(); }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QWidget* placeholderTile() const { return m_tile; }
    TevraTesterAttachmentChip* chip() const { return m_chip; }
    void click();

Q_SIGNALS:
    void stateChanged();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> loadThumbnail();
    QCoro::Task<std::optional<QUrl>> fetchFile();
    QCoro::Task<> fetchAndPreview();
    void openPreview(const QUrl& url);
    void refresh();

    TevraTesterClient* m_client;
    QUuid m_ticketID;
    TevraTesterAttachment m_attachment;
    bool m_outgoing;
    QImage m_thumbnail;
    std::optional<QUrl> m_fileURL;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    TevraTesterPreviewPresenter m_preview;
    QWidget* m_tile = nullptr;
    TevraTesterAttachmentChip* m_chip = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_content = nullptr;
};

// One shown message of a conversation: the report first, then the messages.
struct TevraTesterEntry {
    QUuid id;
    bool outgoing = true;
    QString text;
    QList<TevraTesterAttachment> attachments;
    QDateTime date;
    bool operator==(const TevraTesterEntry&) const = default;
};
QList<TevraTesterEntry> tevraTesterEntries(const TevraTesterTicket& ticket);
// Whether entry `index` opens a new day (local time).
bool tevraTesterStartsDay(const QList<TevraTesterEntry>& entries, int index);

// A message's text inside its bubble: plain text wrapped at word boundaries,
// selectable with the mouse and copied with the keyboard or its menu. It lays
// its lines out itself with one text layout, since a long conversation holds
// hundreds of them and a selectable label keeps a whole text document each.
class TevraTesterMessageText : public QWidget {
    Q_OBJECT
public:
    explicit TevraTesterMessageText(const QString& text, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QString selectedText() const;
    void selectAll();
    void copy() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Measure {
        int height = 0;
        qreal naturalWidth = 0;
    };
    // Lays the text out `width` wide (the layout is kept for painting).
    Measure layOut(int width) const;
    Measure measure(int width) const;
    int cursorAt(QPointF position) const;
    void select(int anchor, int position);

    QString m_text;
    mutable QTextLayout m_layout;
    mutable int m_laidOutWidth = -1;
    mutable QHash<int, Measure> m_measures;
    mutable std::optional<QSize> m_sizeHint;
    int m_anchor = 0;
    int m_position = 0;
};

// The messages of a conversation as dated bubbles, kept at its newest end.
class TevraTesterMessageList : public QScrollArea {
    Q_OBJECT
public:
    TevraTesterMessageList(TevraTesterClient* client, QWidget* parent = nullptr);
    void setTicket(const TevraTesterTicket& ticket);
    const QList<TevraTesterEntry>& entries() const { return m_entries; }
    QList<QLabel*> separators() const { return m_separators; }
    QList<QWidget*> bubbles() const { return m_bubbles; }
    QList<TevraTesterRemoteAttachmentView*> attachmentViews() const;
    int scrollsToBottom() const { return m_scrolls; }

private:
    void rebuild();
    void scrollToBottom();

    TevraTesterClient* m_client;
    QUuid m_ticketID;
    QList<TevraTesterEntry> m_entries;
    bool m_built = false;
    QList<QLabel*> m_separators;
    QList<QWidget*> m_bubbles;
    int m_scrolls = 0;
};

// One conversation: header with its status action, messages, and the reply
// composer or the closed notice; files dropped anywhere become attachments.
class TevraTesterConversationView : public QWidget {
    Q_OBJECT
public:
    using StatusCallback = std::function<QCoro::Task<std::optional<TevraTesterTicket>>(TevraTesterUserStatus)>;
    TevraTesterConversationView(TevraTesterClient* client, const TevraTesterTicket& ticket, bool includesDiagnosticLogs,
                                StatusCallback onSetTesterStatus, std::function<void(const TevraTesterTicket&)> onUpdate,
                                QWidget* parent = nullptr);

    // A new copy of the same ticket from the list.
    void setTicket(const TevraTesterTicket& ticket);
    void setIncludesDiagnosticLogs(bool includes);
    const TevraTesterTicket& currentTicket() const { return m_detail ? *m_detail : m_ticket; }
    bool replyAllowed() const;
    struct StatusAction {
        QString title;
        QString symbol;
        TevraTesterUserStatus target;
    };
    std::optional<StatusAction> statusAction() const;
    bool isSending() const { return m_isSending; }
    bool isChangingTesterStatus() const { return m_isChangingTesterStatus; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    TevraTesterDetailHeader* header() const { return m_header; }
    TevraTesterMessageList* messageList() const { return m_messages; }
    TevraTesterComposer* composer() const { return m_composer; }
    QLabel* closedNotice() const { return m_closed; }
    TevraTesterFileDrop* fileDrop() const { return m_drop; }

    QCoro::Task<> loadTicket();
    QCoro::Task<> changeTesterStatus(TevraTesterUserStatus target);
    QCoro::Task<> sendReply();
    QCoro::Task<> restoreKeptReply();

Q_SIGNALS:
    void stateChanged();

private:
    void refresh();

    TevraTesterClient* m_client;
    TevraTesterTicket m_ticket;
    bool m_includesDiagnosticLogs;
    StatusCallback m_onSetTesterStatus;
    std::function<void(const TevraTesterTicket&)> m_onUpdate;
    std::optional<TevraTesterTicket> m_detail;
    bool m_isSending = false;
    std::optional<QString> m_errorMessage;
    bool m_isChangingTesterStatus = false;

    TevraTesterDetailHeader* m_header = nullptr;
    TevraTesterMessageList* m_messages = nullptr;
    TevraTesterComposer* m_composer = nullptr;
    QLabel* m_closed = nullptr;
    TevraTesterFileDrop* m_drop = nullptr;
};

// The form of a new conversation, or the unsent draft with Retry and Discard.
class TevraTesterNewConversationView : public QWidget {
    Q_OBJECT
public:
    TevraTesterNewConversationView(TesterChatModel* model, QWidget* parent = nullptr);

    bool isSending() const { return m_isSending; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    TevraTesterComposer* composer() const { return m_composer; }
    QWidget* unsentPanel() const { return m_unsent; }
    QLabel* unsentError() const { return m_unsentErrorText; }
    QLabel* unsentTitle() const { return m_unsentTitle; }
    QPushButton* discardButton() const { return m_discard; }
    QPushButton* retryButton() const { return m_retry; }
    TevraTesterFileDrop* fileDrop() const { return m_drop; }

    QCoro::Task<> send();
    QCoro::Task<> discardPendingDraft(TevraTesterDraft draft);

Q_SIGNALS:
    void stateChanged();

private:
    void refresh();
    int maximumAttachments() const { return m_model->includesDiagnosticLogs() ? 4 : 5; }

    QPointer<TesterChatModel> m_model;
    bool m_isSending = false;
    std::optional<QString> m_errorMessage;
    TevraTesterComposer* m_composer = nullptr;
    QWidget* m_unsent = nullptr;
    QWidget* m_unsentError = nullptr;
    QLabel* m_unsentErrorText = nullptr;
    QLabel* m_unsentTitle = nullptr;
    QPushButton* m_discard = nullptr;
    QPushButton* m_retry = nullptr;
    TevraTesterFileDrop* m_drop = nullptr;
};

// The three sections as one row of segments.
class TevraTesterSectionPicker : public QWidget {
    Q_OBJECT
public:
    explicit TevraTesterSectionPicker(QWidget* parent = nullptr);
    void setSection(TevraTesterConversationSection section);
    QAbstractButton* segment(TevraTesterConversationSection section) const;

Q_SIGNALS:
    void sectionChosen(TevraTesterConversationSection section);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QAbstractButton*> m_segments;
};

// The rows of the conversation list, drawn by one widget that paints only
// the rows in view: a list of a thousand stays cheap to fill and to filter.
class TevraTesterConversationRows : public QWidget {
    Q_OBJECT
public:
    struct Row {
        TevraTesterTicket ticket;
        bool selected = false;
        bool unread = false;
        QString timeText;
        // What the row draws as its second line.
        QString previewText() const { return ticket.textPreview.value_or(ticket.text.value_or(QString())); }
        QString badgeText() const;
    };
    TevraTesterConversationRows(TesterChatModel* model, QWidget* parent = nullptr);
    void setRows(QList<Row> rows);
    const QList<Row>& rows() const { return m_rows; }
    QRect rowRect(int index) const;
    int rowAt(QPoint position) const;
    // A row's menu as the tester gets it.
    QMenu* makeMenu(int index, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void paintRow(QPainter& painter, const QRect& frame, const Row& row) const;

    QPointer<TesterChatModel> m_model;
    QList<Row> m_rows;
};

// The menu of one conversation: rename, and archive or move back to active.
QMenu* tevraTesterConversationMenu(TesterChatModel* model, const TevraTesterTicket& ticket, QWidget* parent);

// The left pane: sections, the load error, the rows (or a spinner or an
// empty notice), and the footer with the tester's name and a new conversation.
class TevraTesterListPane : public QWidget {
    Q_OBJECT
public:
    explicit TevraTesterListPane(TesterChatModel* model, QWidget* parent = nullptr);

    TevraTesterSectionPicker* picker() const { return m_picker; }
    QLabel* errorLabel() const { return m_errorText; }
    QWidget* errorLine() const { return m_errorLine; }
    QLabel* emptyLabel() const { return m_emptyText; }
    QWidget* spinner() const { return m_spinner; }
    QAbstractButton* nameButton() const { return m_nameButton; }
    QLabel* nameLabel() const { return m_nameText; }
    QAbstractButton* newButton() const { return m_newButton; }
    // The rows shown now, in order.
    const QList<TevraTesterConversationRows::Row>& rows() const;
    TevraTesterConversationRows* rowsView() const { return m_rowsView; }
    void rebuild();

private:
    QPointer<TesterChatModel> m_model;
    TevraTesterSectionPicker* m_picker = nullptr;
    QWidget* m_errorLine = nullptr;
    QLabel* m_errorText = nullptr;
    QStackedWidget* m_middle = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    QScrollArea* m_scroll = nullptr;
    TevraTesterConversationRows* m_rowsView = nullptr;
    QAbstractButton* m_nameButton = nullptr;
    QLabel* m_nameText = nullptr;
    QAbstractButton* m_newButton = nullptr;
};

// The right pane: a spinner, the new-conversation form, one conversation, or
// a notice that it is gone, chosen by the selection alone.
class TevraTesterDetailPane : public QWidget {
    Q_OBJECT
public:
    explicit TevraTesterDetailPane(TesterChatModel* model, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }
    TevraTesterConversationView* conversationView() const;
    TevraTesterNewConversationView* newConversationView() const;
    void rebuild();

private:
    void show(QWidget* widget);
    QPointer<TesterChatModel> m_model;
    QWidget* m_content = nullptr;
    enum class Shown { none, spinner, form, conversation, notice } m_shown = Shown::none;
    QUuid m_shownID;
};

// The content of the Tester Tickets window: the toolbar with the search
// field and refresh, the list beside the detail, the two prompts; it loads at
// once when shown and every 30 seconds while it stays shown.
class TevraTesterView : public QWidget {
    Q_OBJECT
public:
    TevraTesterView(TevraTesterClient* client, std::optional<TevraTesterContext> context,
                    std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~TevraTesterView() override;

    TesterChatModel* model() const { return m_model; }
    QLineEdit* searchField() const { return m_search; }
    QAction* refreshAction() const { return m_refresh; }
    QSplitter* splitter() const { return m_splitter; }
    TevraTesterListPane* listPane() const { return m_list; }
    TevraTesterDetailPane* detailPane() const { return m_detail; }
    TevraTesterRenamePrompt* renamePrompt() const { return m_renamePrompt; }
    TevraTesterNamePrompt* namePrompt() const { return m_namePrompt; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncChrome();

    TesterChatModel* m_model = nullptr;
    std::function<void()> m_onDismiss;
    QLineEdit* m_search = nullptr;
    QAction* m_refresh = nullptr;
    QSplitter* m_splitter = nullptr;
    TevraTesterListPane* m_list = nullptr;
    TevraTesterDetailPane* m_detail = nullptr;
    TevraTesterRenamePrompt* m_renamePrompt = nullptr;
    TevraTesterNamePrompt* m_namePrompt = nullptr;
};

// Makes this view the content of the application's Tester Tickets window.
void installTevraTesterView();
