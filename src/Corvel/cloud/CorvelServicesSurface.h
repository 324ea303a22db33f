#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

#include "CorvelCloudServiceLink.h"
#include "CorvelInk.h"
#include "CorvelMenuRows.h"
#include "CorvelWorkspaceLayoutIdentifiers.h"

class CorvelNativeWorkspaceModel;
class CorvelServicesSidebar;
class QSplitter;
class QVBoxLayout;

// A project window's services: the local Docker engine and the Google Cloud,
// AWS and Azure browsers. A sidebar lists the services (Docker as a tree of
// its resources, the project's linked services) and the pane beside or below
// it shows the selected one. Everything shown comes from the workspace
// model's cloud and helper slices; the surface keeps only its view state.
class CorvelServicesSurface : public QWidget {
    Q_OBJECT
public:
    enum class ServiceKind { docker, gcp, aws, azure };
    enum class DockerGroup { containers, images, networks, volumes };
    struct DockerSelection {
        enum class Kind { overview, container, image, network, volume };
        Kind kind = Kind::overview;
        QString payload;
        bool operator==(const DockerSelection&) const = default;
    };

    CorvelServicesSurface(CorvelNativeWorkspaceModel& model, const CorvelInk& ink, CorvelToolSurfaceLayout layout,
                          QWidget* parent = nullptr);

    // The right column's Services (vertical) and the results dock's
    // (horizontal) for every project window.
    static void install();

    // ---- Rules ---------------------------------------------------------------------------
    static QString rawValue(ServiceKind kind);
    static std::optional<ServiceKind> serviceKind(const QString& raw);
    static QString rawValue(DockerGroup group);
    // Green exactly when the kind's status is known and nothing is wrong.
    static bool isStatusGreen(ServiceKind kind, const CorvelNativeWorkspaceModel& model);
    // A message that says Docker is not installed.
    static bool isDockerMissingMessage(const QString& message);
    // Scope and region, the absent or empty ones left out, joined by " · ".
    static QString linkDetail(const CorvelCloudServiceLink& link);
    static QString linkTitle(const CorvelCloudServiceLink& link);
    static ServiceKind serviceKind(CorvelCloudServiceLink::Provider provider);
    // The Docker status line's texts.
    static QString dockerContextText(const CorvelNativeWorkspaceModel& model);
    static std::optional<QString> dockerEngineText(const CorvelNativeWorkspaceModel& model);
    static inline const QString dockerDesktopIdentifier = QStringLiteral("com.docker.docker");
    // The settings: where Docker Desktop is when no desktop entry names it,
    // and the page "Get Docker Desktop" opens.
    static QString dockerDesktopFallbackPath();
    static QString dockerDesktopPageAddress();
    static constexpr int dockerLaunchGraceMilliseconds = 5000;

    // ---- View state ----------------------------------------------------------------------
    CorvelToolSurfaceLayout layout() const { return m_layout; }
    ServiceKind selectedService() const { return m_selectedService; }
    void setSelectedService(ServiceKind kind);
    const DockerSelection& dockerSelection() const { return m_dockerSelection; }
    // Docker, then the selection, then `then`.
    void selectDocker(const DockerSelection& selection);
    bool dockerRootExpanded() const { return m_dockerRootExpanded; }
    void setDockerRootExpanded(bool expanded);
    bool isGroupExpanded(DockerGroup group) const { return m_expandedDockerGroups.contains(group); }
    void setGroupExpanded(DockerGroup group, bool expanded);
    bool dockerLaunching() const { return m_dockerLaunching; }
    bool dockerInventoryIsEmpty() const;

    // ---- Actions ---------------------------------------------------------------------------
    void connectSelectedServiceIfNeeded();
    void openDockerDesktop();
    void finishDockerLaunch();
    void unlinkCloudService(const CorvelCloudServiceLink& link);
    void showContainerDetails(const QString& containerID);

    // The context menus, as shown when they open.
    QList<CorvelMenuRow> dockerRootMenu();
    QList<CorvelMenuRow> dockerGroupMenu(DockerGroup group);
    QList<CorvelMenuRow> dockerResourceMenu(const DockerSelection& resource);
    QList<CorvelMenuRow> linkMenu(const CorvelCloudServiceLink& link);
    CorvelMenuRow refreshDockerItem();

    CorvelServicesSidebar* sidebar() const { return m_sidebar; }
    QWidget* detailPane() const { return m_detail; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleDetail();
    void rebuildDetail();
    QWidget* dockerDetail();
    QWidget* dockerSelectionContent();
    QWidget* dockerOverview();
    QWidget* dockerConnectionFailed(const QString& message);
    QWidget* dockerStatusBar();
    void scheduleAutomaticConnection();
    bool isBusy() const;

    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    CorvelToolSurfaceLayout m_layout;
    ServiceKind m_selectedService = ServiceKind::docker;
    bool m_dockerRootExpanded = true;
    QSet<DockerGroup> m_expandedDockerGroups{DockerGroup::containers, DockerGroup::images};
    DockerSelection m_dockerSelection;
    bool m_dockerLaunching = false;

    QSplitter* m_splitter = nullptr;
    CorvelServicesSidebar* m_sidebar = nullptr;
    QWidget* m_helperFooter = nullptr;
    QWidget* m_detail = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QWidget* m_detailContent = nullptr;
    std::optional<ServiceKind> m_detailService;
    bool m_detailPending = false;
    bool m_connectPending = false;
};

// The sidebar's list: every row painted by one widget, so thousands of
// Docker resources cost no widget each; only visible rows are drawn.
class CorvelServicesSidebar : public QWidget {
    Q_OBJECT
public:
    struct Row {
        enum class Kind { dockerRoot, group, container, image, network, volume, section, service, link };
        Kind kind = Kind::section;
        int height = 0;
        int index = -1;  // of the group, the resource list, the service kind or the link
        QString title;
        QString subtitle;
    };

    CorvelServicesSidebar(CorvelServicesSurface& surface, CorvelNativeWorkspaceModel& model, const CorvelInk& ink);

    void rebuildRows();
    const QList<Row>& rows() const { return m_rows; }
    // The row under a point; -1 for none.
    int rowAt(int y) const;
    QRect rowRect(int row) const;
    // What a click at `point` does.
    void activate(int row, QPoint point);
    QList<CorvelMenuRow> menuRows(int row);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintRow(QPainter& painter, const Row& row, const QRect& frame);
    CorvelServicesSurface::DockerSelection selectionOf(const Row& row) const;

    CorvelServicesSurface& m_surface;
    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    QList<Row> m_rows;
    QList<int> m_offsets;  // top of each row, then the total height
};
