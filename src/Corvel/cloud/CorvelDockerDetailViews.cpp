#include "CorvelDockerDetailViews.h"

#include "CorvelCloudViewParts.h"
#include "CorvelCloudController.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelSpinner.h"
#include "CorvelThemedScrollView.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace CorvelCloudParts;
using Operation = CorvelExternalHelperClient::DockerContainerOperation;

namespace {

// The card of label/value rows both details views draw.
QFrame* propertiesCard(const CorvelInk& ink, const CorvelDockerResourceDetails::Rows& rows)
{
    QFrame* frame = card(ink, 0.55);
    frame->setObjectName(u"cloudCard"_s);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto& [label, value] : rows) {
        auto* row = new QWidget;
        row->setObjectName(u"propertyRow"_s);
        row->setAccessibleName(label);
        row->setMinimumHeight(31);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 6, 10, 6);
        layout->setSpacing(12);
        QLabel* name = text(label, 10.5, CorvelWhite::at(CorvelWhite::tertiary));
        name->setFixedWidth(86);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(name, 0, Qt::AlignTop);
        QLabel* shown = text(value, 10.5, CorvelWhite::at(CorvelWhite::primary), QFont::Normal,
                             CorvelDockerResourceDetails::isMonospaced(label));
        shown->setObjectName(u"value"_s);
        shown->setWordWrap(true);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(shown, 1);
        column->addWidget(row);
        column->addWidget(rule());
    }
    return frame;
}

QWidget* scrolled(QWidget* content)
{
    auto* scroll = new CorvelThemedScrollView(CorvelThemedScrollView::Vertical, content);
    return scroll;
}

}  // namespace

// ---- Container ------------------------------------------------------------------------

CorvelDockerContainerDetails::CorvelDockerContainerDetails(const CorvelExternalHelperClient::DockerContainer& container,
                                                           CorvelNativeWorkspaceModel& model, const CorvelInk& ink,
                                                           QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_model(&model)
    , m_ink(ink)
{
    setObjectName(u"containerDetails"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(14, 14, 14, 14);
    m_content->setSpacing(14);
    outer->addWidget(scrolled(content));
    connect(&model.cloud(), &CorvelCloudController::changed, this, [this] {
        if (isOperationRunning() != m_shownBusy) {
            rebuild();
        }
    });
    rebuild();
}

void CorvelDockerContainerDetails::setContainer(const CorvelExternalHelperClient::DockerContainer& container)
{
    if (container == m_container) {
        return;
    }
    m_container = container;
    rebuild();
}

bool CorvelDockerContainerDetails::isRunning(const CorvelExternalHelperClient::DockerContainer& container)
{
    return container.state.compare(u"running"_s, Qt::CaseInsensitive) == 0;
}

bool CorvelDockerContainerDetails::isOperationRunning() const
{
    return m_model && m_model->cloud().state().dockerOperationContainerID == m_container.id;
}

QList<std::pair<QString, QString>> CorvelDockerContainerDetails::rows(const CorvelExternalHelperClient::DockerContainer& container)
{
    QString state = container.state;
    if (!state.isEmpty()) {
        state = state.left(1).toUpper() + state.mid(1);
    }
    return {{u"Image"_s, container.image},
            {u"Container ID"_s, container.id},
            {u"State"_s, state},
            {u"Created"_s, container.createdAt},
            {u"Age"_s, container.runningFor},
            {u"Ports"_s, container.ports.isEmpty() ? u"None published"_s : container.ports}};
}

void CorvelDockerContainerDetails::rebuild()
{
    clear(m_content);
    m_shownBusy = isOperationRunning();
    const bool running = isRunning(m_container);
    const QColor accent = running ? helperGreen() : CorvelWhite::at(CorvelWhite::secondary);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(symbol(u"shippingbox.fill"_s, 22, accent), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* name = text(m_container.name, 16, CorvelWhite::at(CorvelWhite::primary), QFont::DemiBold);
    name->setObjectName(u"title"_s);
    titles->addWidget(name);
    QLabel* status = text(m_container.status, 10.5, accent);
    status->setObjectName(u"status"_s);
    titles->addWidget(status);
    header->addLayout(titles, 1);
    if (m_shownBusy) {
        auto* spinner = new CorvelSpinner;
        spinner->setObjectName(u"busySpinner"_s);
        header->addWidget(spinner, 0, Qt::AlignTop);
    }
    const QPointer<CorvelNativeWorkspaceModel> model = m_model;
    const auto container = m_container;
    auto act = [model, container](Operation operation) {
        return [model, container, operation] {
            if (model) {
                model->cloud().performDockerContainerAction(operation, container);
            }
        };
    };
    const QList<std::tuple<QString, Operation, bool>> buttons =
        running ? QList<std::tuple<QString, Operation, bool>>{{u"Stop"_s, Operation::stop, false},
                                                             {u"Restart"_s, Operation::restart, false}}
                : QList<std::tuple<QString, Operation, bool>>{{u"Start"_s, Operation::start, true}};
    for (const auto& [title, operation, prominent] : buttons) {
        QPushButton* push = button(title, prominent, act(operation));
        push->setObjectName(title.toLower() + u"Button"_s);
        push->setEnabled(!m_shownBusy);
        header->addWidget(push, 0, Qt::AlignTop);
    }
    m_content->addLayout(header);
    m_content->addWidget(propertiesCard(m_ink, rows(m_container)));

    auto* command = new QVBoxLayout;
    command->setSpacing(5);
    QLabel* caption = text(u"COMMAND"_s, 9.5, CorvelWhite::at(CorvelWhite::tertiary), QFont::DemiBold);
    command->addWidget(caption);
    QLabel* commandText = text(m_container.command, 10.5, CorvelWhite::at(CorvelWhite::secondary), QFont::Normal, true);
    commandText->setObjectName(u"command"_s);
    commandText->setWordWrap(true);
    commandText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    commandText->setContentsMargins(9, 9, 9, 9);
    commandText->setStyleSheet(u"background: %1; border-radius: 6px;"_s.arg(
        corvelStyleColour(corvelFaded(m_ink.palette.panel, 0.55))));
    command->addWidget(commandText);
    m_content->addLayout(command);
    m_content->addStretch(1);
}

// ---- Images, networks and volumes ---------------------------------------------------

CorvelDockerResourceDetails::CorvelDockerResourceDetails(const QString& title, const QString& subtitle,
                                                         const QString& symbolName, const Rows& rows,
                                                         const CorvelInk& ink, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"resourceDetails"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(symbol(symbolName, 22, ink.palette.blue), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* titleLabel = text(title, 16, CorvelWhite::at(CorvelWhite::primary), QFont::DemiBold);
    titleLabel->setObjectName(u"title"_s);
    titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(titleLabel);
    QLabel* subtitleLabel = text(subtitle, 10.5, CorvelWhite::at(CorvelWhite::secondary));
    subtitleLabel->setObjectName(u"subtitle"_s);
    titles->addWidget(subtitleLabel);
    header->addLayout(titles, 1);
    column->addLayout(header);
    Rows shown;
    for (const auto& [label, value] : rows) {
        shown.append({label, shownValue(value)});
    }
    column->addWidget(propertiesCard(ink, shown));
    column->addStretch(1);
    outer->addWidget(scrolled(content));
}

QString CorvelDockerResourceDetails::shownValue(const QString& value)
{
    return value.isEmpty() ? u"—"_s : value;
}

bool CorvelDockerResourceDetails::isMonospaced(const QString& label)
{
    return label.contains(u"ID"_s, Qt::CaseSensitive);
}

QString CorvelDockerImageDetails::title(const CorvelExternalHelperClient::DockerImage& image)
{
    return image.displayReference();
}

CorvelDockerResourceDetails::Rows CorvelDockerImageDetails::rows(const CorvelExternalHelperClient::DockerImage& image)
{
    return {{u"Image ID"_s, image.imageID},     {u"Repository"_s, image.repository}, {u"Tag"_s, image.tag},
            {u"Digest"_s, image.digest},        {u"Created"_s, image.createdAt},     {u"Size"_s, image.size},
            {u"Containers"_s, image.containers}};
}

QWidget* CorvelDockerImageDetails::make(const CorvelExternalHelperClient::DockerImage& image, const CorvelInk& ink)
{
    return new CorvelDockerResourceDetails(title(image), image.createdSince, u"circle.grid.2x2.fill"_s, rows(image), ink);
}

CorvelDockerResourceDetails::Rows CorvelDockerNetworkDetails::rows(const CorvelExternalHelperClient::DockerNetwork& network)
{
    return {{u"Network ID"_s, network.networkID}, {u"Driver"_s, network.driver},
            {u"Scope"_s, network.scope},          {u"IPv4"_s, network.ipv4},
            {u"IPv6"_s, network.ipv6},            {u"Internal"_s, network.internalNetwork},
            {u"Created"_s, network.createdAt}};
}

QWidget* CorvelDockerNetworkDetails::make(const CorvelExternalHelperClient::DockerNetwork& network, const CorvelInk& ink)
{
    return new CorvelDockerResourceDetails(network.name, network.driver, u"point.3.connected.trianglepath.dotted"_s,
                                           rows(network), ink);
}

CorvelDockerResourceDetails::Rows CorvelDockerVolumeDetails::rows(const CorvelExternalHelperClient::DockerVolume& volume)
{
    return {{u"Driver"_s, volume.driver},
            {u"Scope"_s, volume.scope},
            {u"Mountpoint"_s, volume.mountpoint},
            {u"Size"_s, volume.size},
            {u"Labels"_s, volume.labels.isEmpty() ? u"None"_s : volume.labels}};
}

QWidget* CorvelDockerVolumeDetails::make(const CorvelExternalHelperClient::DockerVolume& volume, const CorvelInk& ink)
{
    return new CorvelDockerResourceDetails(volume.name, volume.driver, u"cylinder.fill"_s, rows(volume), ink);
}

#include "moc_CorvelDockerDetailViews.cpp"
