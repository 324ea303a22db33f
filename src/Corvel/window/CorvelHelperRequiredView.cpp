/*
 * Shows either a spinner row or an explanation with a recovery card, chosen by the model's
 * helperStatusChecked flag. The constructor builds both halves but leaves the explanation and the
 * card empty; refresh() fills them and picks the visible half. helperChanged, setFeature() and
 * setInk() all lead to refresh(), so feature, ink and helper state are applied in one place.
 */
#include "CorvelHelperRequiredView.h"

#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectNeeds.h"
#include "CorvelRecoveryCard.h"
#include "CorvelSpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* secondaryLabel(QWidget* parent, qreal points)
{
    auto* label = new QLabel(parent);
    // The explanation contains the caller's feature name, which must be shown literally and not
    // parsed as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(CorvelChromeFonts::system(points));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::secondary));
    label->setPalette(colours);
    return label;
}

}  // namespace

CorvelHelperRequiredView::CorvelHelperRequiredView(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                   const QString& feature, QWidget* parent)
    : QWidget(parent), m_model(&model), m_ink(ink), m_feature(feature)
{
    setObjectName(QStringLiteral("helperRequired"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Spinner and text share one widget so that a single setVisible() call swaps them together.
    m_checking = new QWidget(this);
    auto* checking = new QHBoxLayout(m_checking);
    checking->setContentsMargins(14, 14, 14, 14);
    checking->setSpacing(8);
    m_spinner = new CorvelSpinner(m_checking);
    checking->addWidget(m_spinner);
    m_checkingLabel = secondaryLabel(m_checking, 11);
    m_checkingLabel->setText(checkingText);
    checking->addWidget(m_checkingLabel);
    checking->addStretch(1);
    root->addWidget(m_checking);

    // A layout, not a page widget: the card's height for its width reaches
    // the view only through layouts.
    auto* checked = new QVBoxLayout;
    checked->setContentsMargins(12, 12, 12, 12);
    checked->setSpacing(8);
    m_explanation = secondaryLabel(this, 10.5);
    m_explanation->setWordWrap(true);
    checked->addWidget(m_explanation);
    m_card = new CorvelRecoveryCard(this);
    // Narrower than its buttons in a side column: the layout then asks its
    // height for the width it really has.
    m_card->setMinimumWidth(1);
    checked->addWidget(m_card);
    root->addLayout(checked);
    root->addStretch(1);

    connect(&model, &CorvelNativeWorkspaceModel::helperChanged, this, &CorvelHelperRequiredView::refresh);
    refresh();
}

QString CorvelHelperRequiredView::explanation(const QString& feature)
{
    return feature + QStringLiteral(" runs project tools through Corvel Helper.");
}

void CorvelHelperRequiredView::setFeature(const QString& feature)
{
    if (feature != m_feature) {
        m_feature = feature;
        refresh();
    }
}

void CorvelHelperRequiredView::setInk(const CorvelInk& ink)
{
    if (!(ink == m_ink)) {
        m_ink = ink;
        refresh();
    }
}

bool CorvelHelperRequiredView::isChecking() const
{
    // isHidden() reflects what refresh() asked for; isVisible() would also be false while the view
    // or one of its parents has not been shown yet.
    return !m_checking->isHidden();
}

void CorvelHelperRequiredView::refresh()
{
    // With the model gone, the last state stays on screen.
    if (!m_model) {
        return;
    }
    const bool checked = m_model->helper().helperStatusChecked;
    m_checking->setVisible(!checked);
    m_explanation->setVisible(checked);
    m_card->setVisible(checked);
    m_explanation->setText(explanation(m_feature));
    // Asked for again on each refresh, because the need carries the feature name and the model
    // decides the actions. This runs while the spinner shows too, so the card is already filled
    // when it appears.
    const CorvelProjectNeed need = CorvelProjectNeed::Helper{m_feature};
    m_card->setContent(m_ink, need, m_model->needs().actions(need));
}

#include "moc_CorvelHelperRequiredView.cpp"
