#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <utility>

#include "CorvelExternalHelperClient.h"
#include "CorvelInk.h"

class CorvelNativeWorkspaceModel;
class QVBoxLayout;

// The details pane of a selected container: name and status, Start or Stop
// and Restart, the properties and the command. Busy while the model runs an
// operation on this container.
class CorvelDockerContainerDetails : public QWidget {
    Q_OBJECT
public:
    CorvelDockerContainerDetails(const CorvelExternalHelperClient::DockerContainer& container,
                                 CorvelNativeWorkspaceModel& model, const CorvelInk& ink, QWidget* parent = nullptr);

    const CorvelExternalHelperClient::DockerContainer& container() const { return m_container; }
    void setContainer(const CorvelExternalHelperClient::DockerContainer& container);

    static bool isRunning(const CorvelExternalHelperClient::DockerContainer& container);
    // The model runs an operation on this very container.
    bool isOperationRunning() const;
    // Label and value of the six property rows, in order.
    static QList<std::pair<QString, QString>> rows(const CorvelExternalHelperClient::DockerContainer& container);

private:
    void rebuild();

    CorvelExternalHelperClient::DockerContainer m_container;
    QPointer<CorvelNativeWorkspaceModel> m_model;
    CorvelInk m_ink;
    QVBoxLayout* m_content = nullptr;
    bool m_shownBusy = false;
};

// The read-only details of an image, a network or a volume: a title, a
// subtitle, a symbol and label/value rows.
class CorvelDockerResourceDetails : public QWidget {
    Q_OBJECT
public:
    using Rows = QList<std::pair<QString, QString>>;
    CorvelDockerResourceDetails(const QString& title, const QString& subtitle, const QString& symbol, const Rows& rows,
                                const CorvelInk& ink, QWidget* parent = nullptr);

    // An empty value shows as "—".
    static QString shownValue(const QString& value);
    // Values of labels holding "ID" are monospaced.
    static bool isMonospaced(const QString& label);
};

namespace CorvelDockerImageDetails {
// The repository, or the id's first 12 characters without "sha256:" when it
// is "<none>"; then ":" and the tag unless it is "<none>".
QString title(const CorvelExternalHelperClient::DockerImage& image);
CorvelDockerResourceDetails::Rows rows(const CorvelExternalHelperClient::DockerImage& image);
QWidget* make(const CorvelExternalHelperClient::DockerImage& image, const CorvelInk& ink);
}  // namespace CorvelDockerImageDetails

namespace CorvelDockerNetworkDetails {
CorvelDockerResourceDetails::Rows rows(const CorvelExternalHelperClient::DockerNetwork& network);
QWidget* make(const CorvelExternalHelperClient::DockerNetwork& network, const CorvelInk& ink);
}  // namespace CorvelDockerNetworkDetails

namespace CorvelDockerVolumeDetails {
CorvelDockerResourceDetails::Rows rows(const CorvelExternalHelperClient::DockerVolume& volume);
QWidget* make(const CorvelExternalHelperClient::DockerVolume& volume, const CorvelInk& ink);
}  // namespace CorvelDockerVolumeDetails
