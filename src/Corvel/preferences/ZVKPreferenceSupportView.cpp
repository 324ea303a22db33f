/*
 * Builds the support page: a row that opens the tester window, a row that removes usage data, and
 * the support resources. A removal passes from the button to a confirmation box, then to
 * confirmRemoval() and the removeData() coroutine, which records the outcome. showState()
 * translates the running flag, message and failure flag into what the widgets show and emits
 * removalStateChanged(). The tester window and the removal itself are functions looked up in
 * CorvelPreferenceSeams, and either may be unset.
 */
#include "ZVKPreferenceSupportView.h"

#include "CorvelPreferenceForm.h"
#include "CorvelPreferenceSeams.h"
#include "CorvelSpinner.h"
#include "CorvelSymbols.h"
#include "KoJotForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The fixed width is larger than the 17-point symbol, so symbols of different shapes leave the
// texts beside them aligned.
QLabel* rowIcon(const QString& symbol, const QColor& colour, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setFixedWidth(28);
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    icon->setPixmap(CorvelSymbols::pixmap(symbol, 17, colour));
    return icon;
}

}  // namespace

ZVKPreferenceSupportView::ZVKPreferenceSupportView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZVKPreferenceSupportView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new CorvelPreferenceForm(this);
    layout->addWidget(form);
    QWidget* content = form->content();

    QVBoxLayout* tickets = form->addSection(QStringLiteral("Tester Tickets"), QStringLiteral("testerTickets"));
    // Captures locals by reference, so it may be used just within this constructor. third is an
    // optional extra line and may be null; icon and control are required. The stretch on the texts
    // pushes the control to the right edge.
    const auto addRow = [&](QLabel* icon, const QString& headline, const QString& caption, QLabel* third,
                            QWidget* control) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel* title = CorvelPreferenceForm::text(headline, 13, false, content);
        title->setFont(CorvelChromeFonts::system(13, QFont::DemiBold));
        texts->addWidget(title);
        texts->addWidget(CorvelPreferenceForm::caption(caption, content));
        if (third)
            texts->addWidget(third);
        row->addLayout(texts, 1);
        row->addWidget(control, 0, Qt::AlignTop);
        tickets->addLayout(row);
    };
    m_tester = new QPushButton(tr("Open Tester Tickets…"), content);
    addRow(rowIcon(QStringLiteral("bubble.left.and.text.bubble.right"), palette().color(QPalette::Highlight), content),
           tr("Continue your tester conversations"), tr("Open tickets and reply to the support team from this computer."),
           nullptr, m_tester);
    // The function is looked up at click time, so one installed after this page was built is still
    // found. If none is set, the click does nothing.
    connect(m_tester, &QPushButton::clicked, this, [] {
        if (const auto& show = CorvelPreferenceSeams::installed().showTesterWindow)
            show();
    });

    // Button and spinner share one container so that showState() can swap them in the same spot.
    auto* control = new QWidget(content);
    auto* controlLayout = new QHBoxLayout(control);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    m_remove = new QPushButton(tr("Remove My Usage Data"), control);
    m_remove->setObjectName(QStringLiteral("removeMyUsageData"));
    auto* spinner = new CorvelSpinner(control);
    m_progress = spinner;
    controlLayout->addWidget(m_remove);
    controlLayout->addWidget(m_progress);
    m_message = CorvelPreferenceForm::caption(QString(), content);
    m_message->setObjectName(QStringLiteral("removalMessage"));
    addRow(rowIcon(QStringLiteral("trash"), CorvelPreferenceColours::secondary(), content), tr("Remove My Usage Data"),
           tr("Delete usage analytics and product feedback associated with this app."), m_message, control);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Remove Usage Data?"), tr("Remove Usage Data?"),
                                    QMessageBox::NoButton, this);
        box->setInformativeText(tr("This removes your usage data from our service and turns off usage data sharing. "
                                   "This action cannot be undone."));
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        box->addButton(tr("Cancel"), QMessageBox::RejectRole);
        QPushButton* remove = box->addButton(tr("Remove Data"), QMessageBox::DestructiveRole);
        m_confirmation = box;
        // Anything but the Remove button, including Escape, leaves the data alone. The box is
        // still emitting this signal, so it is deleted later rather than here.
        connect(box, &QMessageBox::finished, this, [this, box, remove] {
            const bool confirmed = box->clickedButton() == remove;
            m_confirmation = nullptr;
            box->deleteLater();
            if (confirmed)
                confirmRemoval();
        });
        box->open();
        // Sent separately because opening the box changes m_confirmation without going through
        // showState().
        Q_EMIT removalStateChanged();
    });

    QVBoxLayout* resources = form->addSection(tr("Support Resources"), QStringLiteral("supportResources"));
    // Without an address neither the link nor its row is created, and the section holds just the
    // hint below.
    if (const std::optional<QUrl> address = KoJotForm::feedback_url()) {
        m_supportLink = new QLabel(content);
        m_supportLink->setObjectName(QStringLiteral("supportWebsite"));
        m_supportLink->setTextFormat(Qt::RichText);
        // Escaping keeps an ampersand or quote in the address from breaking the link's HTML. Both
        // values go into a single arg() call on purpose: with chained calls, a %20 in the address
        // would be taken for a placeholder.
        m_supportLink->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                   .arg(address->toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                        tr("Open Support Website").toHtmlEscaped()));
        m_supportLink->setOpenExternalLinks(true);
        auto* row = new QHBoxLayout;
        row->addWidget(rowIcon(QStringLiteral("safari"), palette().color(QPalette::Highlight), content));
        row->addWidget(m_supportLink, 1);
        resources->addLayout(row);
    }
    resources->addWidget(new CorvelSymbolLabel(QStringLiteral("person.crop.circle.badge.questionmark"),
                                               tr("Questions about your account? Ask us through the support website."),
                                               11, CorvelPreferenceColours::secondary(), content));
    showState();
}

// The flag is set before showState() so that the button is hidden, and cannot start a second
// removal, before the work begins. Resetting the message takes the previous result off the page.
// The returned task is not kept; the coroutine runs on without it.
void ZVKPreferenceSupportView::confirmRemoval()
{
    m_isRemovingData = true;
    m_removalMessage.reset();
    showState();
    removeData();
}

QCoro::Task<> ZVKPreferenceSupportView::removeData()
{
    // This guard lives in the coroutine, not in the view, so it is still valid after the wait,
    // when the view may be gone. No member may be touched between the co_await and the check.
    QPointer<ZVKPreferenceSupportView> self = this;
    bool removed = false;
    // With no function installed there is nothing to wait for: removed stays false and the failure
    // message appears at once.
    if (const auto& remove = CorvelPreferenceSeams::installed().removeMyData) {
        auto removing = remove();
        removed = co_await removing;
    }
    // A removal still running when the section is left runs to its end unseen.
    if (!self)
        co_return;
    // All three fields are set before the single showState() call, so the result, its colour and
    // the returning button appear together. After a failure the button is there again for another
    // try.
    m_removalFailed = !removed;
    m_removalMessage = removed ? tr("Analytics and feedback data removed. Analytics is now off.")
                               : tr("We couldn't remove your data. Please try again.");
    m_isRemovingData = false;
    showState();
}

// Button and spinner are never both shown, since they follow the same flag in opposite directions.
// The signal comes last, so listeners see widgets that are already up to date.
void ZVKPreferenceSupportView::showState()
{
    m_remove->setVisible(!m_isRemovingData);
    m_progress->setVisible(m_isRemovingData);
    m_message->setVisible(m_removalMessage.has_value());
    m_message->setText(m_removalMessage.value_or(QString()));
    QPalette colours = m_message->palette();
    colours.setColor(QPalette::WindowText,
                     m_removalFailed ? CorvelPreferenceColours::red() : CorvelPreferenceColours::secondary());
    m_message->setPalette(colours);
    Q_EMIT removalStateChanged();
}

#include "moc_ZVKPreferenceSupportView.cpp"
