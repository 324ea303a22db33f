#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "CorvelInk.h"

class CorvelNativeWorkspaceModel;
class CorvelRecoveryCard;
class QLabel;

// Where a surface needs Corvel Helper and the helper is not available: the
// view the side views put in its place. Made through one function so the
// views do not depend on how the notice is drawn.
namespace CorvelHelperRequiredViews {
QWidget* make(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, const QString& feature);
}

// A small notice standing in for the window's helper-required view: while
// the first helper check runs, "Checking Corvel Helper…"; afterwards the
// feature's sentence and the recovery card that leads to the helper setup.
class CorvelHelperRequiredStandIn : public QWidget {
    Q_OBJECT
public:
    CorvelHelperRequiredStandIn(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, const QString& feature,
                                QWidget* parent = nullptr);

    QString feature() const { return m_feature; }
    QLabel* checkingLabel() const { return m_checking; }
    QLabel* explanationLabel() const { return m_explanation; }
    CorvelRecoveryCard* recoveryCard() const { return m_card; }

private:
    void refresh();

    QPointer<CorvelNativeWorkspaceModel> m_model;
    QString m_feature;
    QLabel* m_checking = nullptr;
    QLabel* m_explanation = nullptr;
    CorvelRecoveryCard* m_card = nullptr;
};
