/*
 * Declares a card widget that keeps the need it shows and an optional retry callback, both
 * replaced by each setContent call.
 */
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "CorvelInk.h"
#include "CorvelProjectNeed.h"

class CorvelNativeWorkspaceModel;
class QLabel;
class QPushButton;

// A card that presents what the project lacks and how to provide it, with
// an optional retry button.
class CorvelRecoveryCard : public QWidget {
    Q_OBJECT
public:
    explicit CorvelRecoveryCard(QWidget* parent = nullptr);

    // With the defaults the card shows no retry button; showing it takes both a title and a
    // callback.
    void setContent(CorvelNativeWorkspaceModel* model, const CorvelInk& ink, const CorvelProjectNeed& requirement,
                    const std::optional<QString>& retryTitle = std::nullopt, std::function<void()> retry = {});

    // Empty until the first setContent.
    const std::optional<CorvelProjectNeed>& requirement() const { return m_requirement; }
    QString title() const;
    QString message() const;

private:
    // Not owned; the pointer turns null when the model is destroyed.
    QPointer<CorvelNativeWorkspaceModel> m_model;
    std::optional<CorvelProjectNeed> m_requirement;
    std::function<void()> m_retry;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_retryButton = nullptr;
};
