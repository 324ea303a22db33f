/*
 * Builds a window-modal dialog that shows a summary of edit proposals above a read-only diff, and
 * turns the user's decision into one of two callbacks. present() is the way in: it makes the
 * texts, constructs the sheet, connects its finished signal and opens it without blocking. The
 * buttons just end the dialog with a result code, and the callbacks run from the one handler that
 * reads this code. The sheet deletes itself when it closes, so a caller must not keep the returned
 * pointer beyond that.
 */
#include "CorvelAssistantReviewSheet.h"

#include "CorvelInk.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CorvelAssistantReviewSheet::CorvelAssistantReviewSheet(CorvelAssistantReviewTexts texts, QWidget* window)
    : QDialog(window), m_texts(std::move(texts))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(m_texts.title);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    auto* icon = new QLabel(this);
    const QStyle::StandardPixmap kind =
        m_texts.warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    icon->setPixmap(style()->standardIcon(kind).pixmap(48, 48));
    icon->setObjectName(m_texts.warning ? QStringLiteral("warningIcon") : QStringLiteral("informationIcon"));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    auto* title = new QLabel(m_texts.title, this);
    title->setFont(CorvelChromeFonts::system(13, QFont::Bold));
    auto* message = new QLabel(m_texts.message, this);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    // Plain text keeps characters such as "<" in the message visible instead of letting the label
    // read them as markup.
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setMaximumWidth(760);
    words->addWidget(title);
    words->addWidget(message);
    top->addLayout(words, 1);
    layout->addLayout(top);

    m_diff = new QPlainTextEdit(this);
    m_diff->setReadOnly(true);
    m_diff->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Each line of the diff stays on one row however long it is; the horizontal scroll bar reaches
    // the rest.
    m_diff->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_diff->setWordWrapMode(QTextOption::NoWrap);
    m_diff->setFont(CorvelChromeFonts::monospaced(11));
    m_diff->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_diff->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_diff->setFrameShape(QFrame::StyledPanel);
    m_diff->setFixedSize(760, 420);
    m_diff->setPlainText(m_texts.diffText);
    layout->addWidget(m_diff);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_reject = new QPushButton(QStringLiteral("Reject"), this);
    m_apply = new QPushButton(QStringLiteral("Apply Changes"), this);
    // Enter applies the changes. Dialog buttons are auto-default unless told otherwise, so Reject
    // has it turned off below; with it on, Reject would take over the default role whenever it
    // gets the focus.
    m_apply->setDefault(true);
    m_apply->setAutoDefault(true);
    m_reject->setAutoDefault(false);
    buttons->addWidget(m_reject);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);
    connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_reject, &QPushButton::clicked, this, &QDialog::reject);
}

CorvelAssistantReviewSheet* CorvelAssistantReviewSheet::present(const QList<CorvelAssistantEditProposal>& proposals,
                                                                 QWidget* window, std::function<void()> onApply,
                                                                 std::function<void()> onReject)
{
    // With no proposals neither callback runs, so a caller that waits for an answer must check for
    // null.
    if (proposals.isEmpty()) {
        return nullptr;
    }
    auto* sheet = new CorvelAssistantReviewSheet(CorvelAssistantReviewTexts::make(proposals), window);
    // Exactly one of the two runs: Apply accepts, every other end rejects.
    connect(sheet, &QDialog::finished, sheet, [onApply = std::move(onApply), onReject = std::move(onReject)](int result) {
        // Escape and the window's close button end a QDialog with the Rejected result, so they
        // reach the same branch as the Reject button. Either callback may be empty.
        if (result == QDialog::Accepted) {
            if (onApply) {
                onApply();
            }
        } else if (onReject) {
            onReject();
        }
    });
    sheet->open();
    return sheet;
}

#include "moc_CorvelAssistantReviewSheet.cpp"
