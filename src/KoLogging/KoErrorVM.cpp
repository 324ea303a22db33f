/*
 * Holds at most one error and announces it to views through two signals. handleError copies the
 * error into a call queued on the application object's thread, which logs it and then goes through
 * setCurrentError, the setter that also raises or lowers the alert.
 */
#include "KoErrorVM.h"

#include "KoLogger.h"

#include <QCoreApplication>
#include <QPointer>

KoErrorVM::KoErrorVM(QObject* parent) : QObject(parent) {}

void KoErrorVM::setCurrentError(std::optional<CorvelError> error)
{
    m_currentError = std::move(error);
    // Emitted before the alert flag moves, so a directly connected slot still reads the old flag.
    // A second error while the alert is up emits only this signal.
    Q_EMIT currentErrorChanged();
    setShowErrorAlert(m_currentError.has_value());
}

void KoErrorVM::setShowErrorAlert(bool show)
{
    if (m_showErrorAlert == show) {
        return;
    }
    m_showErrorAlert = show;
    Q_EMIT showErrorAlertChanged(show);
}

QString KoErrorVM::errorMessage() const
{
    return QStringLiteral("An unknown error occurred \n ")
           + (m_currentError ? m_currentError->localizedDescription() : QString());
}

void KoErrorVM::handleError(const std::optional<CorvelError>& error)
{
    if (!error) {
        return;
    }
    // Queued on the application object so the log line is written even when
    // this model is gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model = QPointer<KoErrorVM>(this), error = *error] {
            ALog.generic_log(QStringLiteral("handleError ") + error.description(), kolog_level::error);
            if (model) {
                model->setCurrentError(error);
            }
        },
        Qt::QueuedConnection);
}

void KoErrorVM::clearError()
{
    setCurrentError(std::nullopt);
    setShowErrorAlert(false);
}

#include "moc_KoErrorVM.cpp"
