/*
 * Declares three cloud provider browsers and a dialog for switching projects. The browsers share a
 * base widget that keeps the model pointer, the ink and one layout, and leaves the filling of that
 * layout to the subclass through build(). Their static functions take the cloud state by const
 * reference and need no widget, so what a browser would show can be worked out from a state value
 * alone. Addresses built from reported text go through two helpers that yield none instead of a
 * doubtful link.
 */
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include "CorvelCloudServiceLink.h"
#include "CorvelCloudState.h"
#include "CorvelCloudViewParts.h"
#include "CorvelExternalHelperClient.h"
#include "CorvelInk.h"

class CorvelNativeWorkspaceModel;
class QLineEdit;
class QVBoxLayout;

// Addresses of links made from what a provider's tool reported.
namespace CorvelCloudLinks {
// The text when it is an http or https address with a host and no user
// part; none otherwise ("httpx:…", "https://user@elsewhere").
std::optional<QString> webAddress(const QString& text);
// "https://" and the text when it is a bare host name; none otherwise.
std::optional<QString> hostAddress(const QString& text);
}  // namespace CorvelCloudLinks

// A provider browser: rebuilt from the model's cloud and helper slices
// whenever they change (once per turn of the event loop).
class CorvelCloudProviderSurface : public QWidget {
    Q_OBJECT
public:
    // build() is pure virtual at this level, so a call made while this constructor runs cannot
    // reach the subclass's version; the first content has to come after the derived object exists
    // or from its own constructor.
    CorvelCloudProviderSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

protected:
    // Header, rule, content, footer.
    virtual void build(QVBoxLayout* layout) = 0;
    // Subclasses ask for a rebuild here instead of calling rebuild(), which is private, so that
    // requests pass through the m_rebuildPending flag.
    void scheduleRebuild();

    // Turns null when the model is destroyed, so test it before each use, above all in work that
    // runs on a later turn of the event loop.
    QPointer<CorvelNativeWorkspaceModel> m_model;
    // Held by value: a later change to the ink passed to the constructor does not reach this
    // widget.
    CorvelInk m_ink;

private:
    void rebuild();
    QVBoxLayout* m_layout = nullptr;
    bool m_rebuildPending = false;
};

class CorvelGCloudServicesSurface final : public CorvelCloudProviderSurface {
    Q_OBJECT
public:
    CorvelGCloudServicesSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    static CorvelCloudParts::ContentState contentState(const CorvelWorkspaceCloudState& cloud);
    static QString statusLine(const CorvelWorkspaceCloudState& cloud);
    static QString footerCaption(const CorvelWorkspaceCloudState& cloud);
    static bool isBusy(const CorvelWorkspaceCloudState& cloud);
    // The status is optional, so a link can be asked for while no status is held; the
    // implementation must cope with nullopt.
    static CorvelCloudServiceLink cloudRunLink(const CorvelExternalHelperClient::GCloudRunService& service,
                                               const std::optional<CorvelExternalHelperClient::GCloudStatus>& status);
    static inline const QString installAddress = QStringLiteral("https://cloud.google.com/sdk/docs/install");

    void presentSignOutConfirmation();
    void presentProjectPicker();
    // Null until a picker has been presented, and null again once that dialog is destroyed.
    QDialog* projectPicker() const { return m_picker; }

protected:
    void build(QVBoxLayout* layout) override;

private:
    QWidget* connectedContent();
    // A guarded pointer, because the dialog's lifetime can end before this widget's; a plain
    // pointer would then dangle.
    QPointer<QDialog> m_picker;
};

// The sheet that switches the active Google Cloud project.
class CorvelGCloudProjectPicker final : public QDialog {
    Q_OBJECT
public:
    CorvelGCloudProjectPicker(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    // The projects whose name or id holds the trimmed search text, any case.
    static QList<CorvelExternalHelperClient::GCloudProject> filteredProjects(
        const QList<CorvelExternalHelperClient::GCloudProject>& projects, const QString& searchText);
    // Stays owned by the dialog; don't keep the pointer beyond it.
    QLineEdit* searchField() const { return m_search; }

private:
    void refreshRows();

    // The dialog guards the model for itself, since it may still be open when the model goes away.
    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    QLineEdit* m_search = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

class CorvelAWSServicesSurface final : public CorvelCloudProviderSurface {
    Q_OBJECT
public:
    CorvelAWSServicesSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    static CorvelCloudParts::ContentState contentState(const CorvelWorkspaceCloudState& cloud);
    static QString statusLine(const CorvelWorkspaceCloudState& cloud);
    static QString footerCaption(const CorvelWorkspaceCloudState& cloud);
    static CorvelCloudServiceLink appRunnerLink(const CorvelExternalHelperClient::CloudResource& resource,
                                                const std::optional<CorvelExternalHelperClient::AWSStatus>& status);
    // Being inline, the constant can be defined in the header without a duplicate definition in
    // each source that includes it.
    static inline const QString installAddress =
        QStringLiteral("https://docs.aws.amazon.com/cli/latest/userguide/getting-started-install.html");
    static inline const QString authenticationAddress =
        QStringLiteral("https://docs.aws.amazon.com/cli/latest/userguide/cli-authentication-user.html");

protected:
    void build(QVBoxLayout* layout) override;

private:
    QWidget* profileMenu();
};

class CorvelAzureServicesSurface final : public CorvelCloudProviderSurface {
    Q_OBJECT
public:
    CorvelAzureServicesSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    static CorvelCloudParts::ContentState contentState(const CorvelWorkspaceCloudState& cloud);
    static QString statusLine(const CorvelWorkspaceCloudState& cloud);
    static QString footerCaption(const CorvelWorkspaceCloudState& cloud);
    static bool isBusy(const CorvelWorkspaceCloudState& cloud);
    static CorvelCloudServiceLink containerAppLink(const CorvelExternalHelperClient::CloudResource& resource,
                                                   const std::optional<CorvelExternalHelperClient::AzureStatus>& status);
    static inline const QString installAddress =
        QStringLiteral("https://learn.microsoft.com/cli/azure/install-azure-cli-macos");

    void presentSignOutConfirmation();

protected:
    void build(QVBoxLayout* layout) override;
};
