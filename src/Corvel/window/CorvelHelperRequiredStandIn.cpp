/*
 * Builds a notice that switches between two states on one flag of the model's helper state,
 * helperStatusChecked. The constructor creates the widgets once and refresh() only toggles their
 * visibility, so the feature text and the card's content stay as first set. helperChanged drives
 * refresh(), and the constructor calls it once itself for the starting state.
 */
#include "CorvelHelperRequiredStandIn.h"

#include "CorvelNativeWorkspaceModel.h"
#include "CorvelRecoveryCard.h"

#include <QLabel>
#include <QVBoxLayout>

namespace CorvelHelperRequiredViews {

// The widget is made without a parent, so the caller has to place it under one or delete it.
QWidget* make(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, const QString& feature)
{
    return new CorvelHelperRequiredStandIn(model, ink, feature);
}

}  // namespace CorvelHelperRequiredViews

CorvelHelperRequiredStandIn::CorvelHelperRequiredStandIn(CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                         const QString& feature, QWidget* parent)
    : QWidget(parent), m_model(&model), m_feature(feature)
{
    setObjectName(QStringLiteral("helperRequiredState"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    const auto label = [this](const QString& text, qreal points) {
        auto* made = new QLabel(text, this);
        // Plain text keeps a feature name with markup characters in it from being read as rich
        // text.
        made->setTextFormat(Qt::PlainText);
        made->setWordWrap(true);
        made->setFont(CorvelChromeFonts::system(points));
        QPalette colours = made->palette();
        colours.setColor(QPalette::WindowText, CorvelWhite::at(CorvelWhite::secondary));
        made->setPalette(colours);
        return made;
    };
    m_checking = label(QStringLiteral("Checking Corvel Helper…"), 11);
    m_explanation = label(feature + QStringLiteral(" runs project tools outside the App Sandbox."), 10.5);
    m_card = new CorvelRecoveryCard(this);
    m_card->setContent(&model, ink, CorvelProjectNeed::Helper{feature});
    // Narrower than its buttons in a side column: the layout then asks its
    // height for the width it really has.
    m_card->setMinimumWidth(1);
    layout->addWidget(m_checking);
    layout->addWidget(m_explanation);
    layout->addWidget(m_card);
    layout->addStretch(1);
    connect(&model, &CorvelNativeWorkspaceModel::helperChanged, this, &CorvelHelperRequiredStandIn::refresh);
    refresh();
}

void CorvelHelperRequiredStandIn::refresh()
{
    // A model that is already gone counts as not checked, so the notice falls back to the checking
    // line instead of reading through a null pointer.
    const bool checked = m_model && m_model->helper().helperStatusChecked;
    m_checking->setVisible(!checked);
    m_explanation->setVisible(checked);
    m_card->setVisible(checked);
}

#include "moc_CorvelHelperRequiredStandIn.cpp"
