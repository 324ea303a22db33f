#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "CorvelExternalHelperClient.h"
#include "CorvelInk.h"
#include "CorvelMenuRows.h"

class CorvelActionEmptyState;
class CorvelNativeWorkspaceModel;
class CorvelPackageLinkButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The details of the selected package beside the Packages surface's lists:
// loading, nothing selected (the last fetch's status), or the package's
// header with its install control above its information, links and
// description. It keeps no state; it redraws from the model.
class CorvelPackageDetailsPane : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, empty, details };
    struct InfoRow {
        QString label;
        QString value;
        bool operator==(const InfoRow&) const = default;
    };
    struct Link {
        QString title;
        QUrl url;
        bool operator==(const Link&) const = default;
    };

    static constexpr int headerMinimumHeight = 52;
    static constexpr int labelColumn = 92;

    CorvelPackageDetailsPane(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    // "Version" always, then the present ones of "Requires Python",
    // "Author", "Author email" and "License".
    static QList<InfoRow> infoRows(const CorvelExternalHelperClient::PythonPackageSearchResult& details);
    // "PyPI" (when the project page exists), then the package's own links.
    static QList<Link> links(const CorvelExternalHelperClient::PythonPackageSearchResult& details);
    static bool showsDescription(const CorvelExternalHelperClient::PythonPackageSearchResult& details);

    State state() const { return m_state; }
    // The details view's context menu for the state now.
    QList<CorvelMenuRow> menuRows() const;

    // The parts (tests and accessibility).
    QPushButton* installButton() const { return m_installButton; }
    QWidget* installedLabel() const { return m_installed; }
    QLabel* loadingLabel() const { return m_loadingText; }
    CorvelActionEmptyState* emptyState() const { return m_empty; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* latestLabel() const { return m_latest; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* descriptionLabel() const { return m_description; }
    QList<CorvelPackageLinkButton*> linkButtons() const { return m_linkButtons; }
    QWidget* detailsView() const { return m_detailsPage; }

public Q_SLOTS:
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<CorvelExternalHelperClient::PythonPackage> record() const;
    void fillBody(const CorvelExternalHelperClient::PythonPackageSearchResult& details);
    void pressInstall();
    void showMenu(const QPoint& position);

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    State m_state = State::empty;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loadingPage = nullptr;
    QLabel* m_loadingText = nullptr;
    CorvelActionEmptyState* m_empty = nullptr;
    QWidget* m_detailsPage = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_latest = nullptr;
    QPushButton* m_installButton = nullptr;
    QWidget* m_installed = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_description = nullptr;
    QList<CorvelPackageLinkButton*> m_linkButtons;
    // The details the body was last filled from.
    std::optional<CorvelExternalHelperClient::PythonPackageSearchResult> m_shown;
};
