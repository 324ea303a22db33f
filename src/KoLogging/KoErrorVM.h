#pragma once

#include <QObject>

#include <optional>

#include "CorvelError.h"

// The error a view shows, and whether its alert is up.
// Invariant: every assignment to `currentError` sets `showErrorAlert` to
// whether an error is now held.
class KoErrorVM : public QObject {
    Q_OBJECT
public:
    explicit KoErrorVM(QObject* parent = nullptr);

    const std::optional<CorvelError>& currentError() const { return m_currentError; }
    void setCurrentError(std::optional<CorvelError> error);

    bool showErrorAlert() const { return m_showErrorAlert; }
    void setShowErrorAlert(bool show);

    // "An unknown error occurred \n " followed by the current error's sentence.
    QString errorMessage() const;

    // From any thread: logs the error and shows it, later, on the main thread.
    // No error: nothing at all.
    void handleError(const std::optional<CorvelError>& error);
    void clearError();

Q_SIGNALS:
    void currentErrorChanged();
    void showErrorAlertChanged(bool show);

private:
    std::optional<CorvelError> m_currentError;
    bool m_showErrorAlert = false;
};
