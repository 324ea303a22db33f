/*
 * Builds a card with a bold title, a selectable message and a retry button that starts hidden.
 * setContent fills the card from a project need and stores the callback, which the button's single
 * connection looks up at each click.
 */
#include "CorvelRecoveryCard.h"

#include "CorvelNativeWorkspaceModel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CorvelRecoveryCard::CorvelRecoveryCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CorvelRecoveryCard"));
    // A QWidget subclass paints its style sheet background only with this attribute; the object
    // name above is what the sheet's selector matches.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    layout->addWidget(m_title);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);
    m_retryButton = new QPushButton(this);
    m_retryButton->setVisible(false);
    connect(m_retryButton, &QPushButton::clicked, this, [this] {
        if (m_retry) {
            // Runs a copy, since the callback may call setContent and replace m_retry while it is
            // still running.
            const std::function<void()> retry = m_retry;
            retry();
        }
    });
    layout->addWidget(m_retryButton, 0, Qt::AlignLeft);
}

void CorvelRecoveryCard::setContent(CorvelNativeWorkspaceModel* model, const CorvelInk& ink,
                                    const CorvelProjectNeed& requirement, const std::optional<QString>& retryTitle,
                                    std::function<void()> retry)
{
    m_model = model;
    m_requirement = requirement;
    m_retry = std::move(retry);
    m_title->setText(requirement.title());
    m_message->setText(requirement.message());
    m_retryButton->setText(retryTitle.value_or(QString()));
    // Tests the member, as the parameter was moved from above. A title without a callback leaves
    // the button hidden, and so does a callback without a title.
    m_retryButton->setVisible(retryTitle.has_value() && bool(m_retry));
    // HexArgb keeps each colour's alpha, and the id selector limits the border to the card itself.
    setStyleSheet(QStringLiteral("#CorvelRecoveryCard { background: %1; border: 1px solid %2; border-radius: 6px; }"
                                 " QLabel { color: rgba(255, 255, 255, 224); }")
                      .arg(ink.palette.panel.name(QColor::HexArgb), ink.palette.gold.name(QColor::HexArgb)));
}

QString CorvelRecoveryCard::title() const
{
    return m_title->text();
}

QString CorvelRecoveryCard::message() const
{
    return m_message->text();
}
