/*
 * Supplies the wording for a provider's setup button and for key-store errors, and builds the
 * modal-style alert that collects an API key. The alert stores nothing itself: it ends with a
 * choice code, and the caller then reads the key out of the field. The link only emits a signal,
 * so the alert stays open while the setup page is requested.
 */
#include "CorvelAssistantKeyEntry.h"

#include "CorvelAssistantText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace CorvelAssistantKeyEntry {

QString setupButtonTitle(CorvelAssistantProviderID provider, std::optional<bool> hasStoredKey)
{
    // The first two cases ignore `hasStoredKey`; the last two leave the switch and share the
    // key-based titles below it.
    switch (provider.value()) {
    case CorvelAssistantProviderID::ollama:
        return QStringLiteral("Get Ollama");
    case CorvelAssistantProviderID::appleIntelligence:
        return QStringLiteral("Apple Intelligence…");
    case CorvelAssistantProviderID::gemini:
    case CorvelAssistantProviderID::anthropic:
        break;
    }
    // An unknown state counts as no key: both `nullopt` and `false` give "Set API Key…", and only
    // `true` gives "API Key…".
    return hasStoredKey.value_or(false) ? QStringLiteral("API Key…") : QStringLiteral("Set API Key…");
}

QString displayableErrorText(const QString& text)
{
    // Either phrase anywhere in the text, in any letter case, replaces the whole text, so details
    // around it are not shown.
    if (CorvelAssistantText::containsIgnoringCase(text, QStringLiteral("required entitlement")) ||
        CorvelAssistantText::containsIgnoringCase(text, QStringLiteral("errSecMissingEntitlement"))) {
        return credentialStorageText;
    }
    return text;
}

}  // namespace CorvelAssistantKeyEntry

CorvelAssistantKeyAlert::CorvelAssistantKeyAlert(CorvelAssistantProviderID provider, bool hasStoredKey, QWidget* parent)
    : QDialog(parent)
{
    const QString name = provider.displayName();
    setObjectName(QStringLiteral("assistantKeyAlert"));
    setWindowTitle(name + QStringLiteral(" API Key"));
    m_message = hasStoredKey ? QStringLiteral("A key is stored securely in your keyring (Secret Service). Enter a new key "
                                             "to replace it, or remove the stored key.")
                             : QStringLiteral("Paste your API key. Corvel stores it in your keyring (Secret Service) "
                                              "and sends it only to ") +
                                   name + u'.';

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 16);
    outer->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    outer->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    outer->addLayout(column, 1);

    auto* title = new QLabel(windowTitle(), this);
    // Plain text keeps QLabel from guessing the format and reading markup in the text.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* text = new QLabel(m_message, this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMaximumWidth(340);
    column->addWidget(text);

    // The accessory: the password field and the setup link.
    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setFixedWidth(320);
    m_field->setPlaceholderText(hasStoredKey ? QStringLiteral("Paste a replacement key") : QStringLiteral("Paste API key"));
    m_field->setAccessibleName(name + QStringLiteral(" API Key"));
    column->addWidget(m_field);
    m_link = new QPushButton(QStringLiteral("Create API Key"), this);
    m_link->setFlat(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // take Enter from Save.
    m_link->setAutoDefault(false);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; text-align: left; }"));
    connect(m_link, &QPushButton::clicked, this, &CorvelAssistantKeyAlert::setupPageRequested);
    column->addWidget(m_link, 0, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // Without a stored key `m_remove` stays null, so users of `removeButton()` must check it.
    if (hasStoredKey) {
        m_remove = new QPushButton(QStringLiteral("Remove Key"), this);
        m_remove->setAutoDefault(false);
        connect(m_remove, &QPushButton::clicked, this, [this] { done(removeKey); });
        buttons->addWidget(m_remove);
    }
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    // `cancel` is 0, the same value as `QDialog::Rejected`, so Escape and closing the window also
    // end as a cancel.
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(cancel); });
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    // The field is not checked here: an empty key also ends with `save`, and the caller has to
    // test what `takeKey()` returns.
    connect(m_save, &QPushButton::clicked, this, [this] { done(save); });
    buttons->addWidget(m_save);
    column->addSpacing(6);
    column->addLayout(buttons);
    m_field->setFocus();
}

QString CorvelAssistantKeyAlert::message() const
{
    return m_message;
}

QString CorvelAssistantKeyAlert::takeKey()
{
    // Copied before the field is cleared, so a second call returns an empty string. Pasted "  abc
    // " comes back as "abc", and blanks alone come back empty.
    const QString key = m_field->text().trimmed();
    m_field->clear();
    return key;
}

#include "moc_CorvelAssistantKeyEntry.cpp"
