#pragma once

#include <QPointer>
#include <QWidget>

#include "CorvelInk.h"

class CorvelNativeWorkspaceModel;
class CorvelRecoveryCard;
class QLabel;
class QTimer;

// What stands in for a surface whose work needs Corvel Helper while the
// helper is not available: until the first helper status check has ended a
// small spinner and "Checking Corvel Helper…"; afterwards why the feature
// needs the helper and the recovery card that leads to the helper set-up.
// It follows the model's helper slice in place; the parent swaps it for the
// real surface once the helper is there. Content sits at the top left.
class CorvelHelperRequiredView : public QWidget {
    Q_OBJECT
public:
    static inline const QString checkingText = QStringLiteral("Checking Corvel Helper…");

    CorvelHelperRequiredView(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, const QString& feature,
                             QWidget* parent = nullptr);

    // The display name of the feature, for example "Services".
    void setFeature(const QString& feature);
    QString feature() const { return m_feature; }
    void setInk(const CorvelInk& ink);

    // The explanation under a feature's name: the name followed directly by
    // " runs project tools through Corvel Helper.".
    static QString explanation(const QString& feature);

    // The spinner page is shown (the first check has not ended).
    bool isChecking() const;
    QLabel* checkingLabel() const { return m_checkingLabel; }
    QWidget* spinner() const { return m_spinner; }
    QLabel* explanationLabel() const { return m_explanation; }
    CorvelRecoveryCard* recoveryCard() const { return m_card; }

private:
    void refresh();

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    QString m_feature;
    QWidget* m_checking = nullptr;
    QLabel* m_checkingLabel = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_explanation = nullptr;
    CorvelRecoveryCard* m_card = nullptr;
};
