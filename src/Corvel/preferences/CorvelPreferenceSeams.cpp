/*
 * Keeps one process-wide set of hooks, which start out empty, and builds a form with a single
 * captioned section to stand in where no source accounts view is installed.
 */
#include "CorvelPreferenceSeams.h"

#include "CorvelPreferenceForm.h"

#include <QVBoxLayout>

CorvelPreferenceSeams& CorvelPreferenceSeams::installed()
{
    static CorvelPreferenceSeams seams;
    return seams;
}

QWidget* makePreferenceVersionControlPlaceholder(QWidget* parent)
{
    auto* form = new CorvelPreferenceForm(parent);
    form->setObjectName(QStringLiteral("ZVKPreferenceVersionControlView"));
    QVBoxLayout* rows = form->addSection(QObject::tr("Source Accounts"));
    rows->addWidget(CorvelPreferenceForm::caption(
        QObject::tr("GitHub accounts and the Git identity are managed here."), form->content()));
    return form;
}
