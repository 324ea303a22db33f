/*
 * Opens a single top-level window around a view made by an installed factory, and takes it down
 * again from three sides: close(), the view's own onDismiss, and the user closing the window. All
 * three end in forget(), which clears m_window first, so a second pass finds nothing to do. The
 * factory sits in one function-local static, so install has to run before show, or the window
 * holds an empty widget.
 */
#include "TevraTesterPresenter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {

TevraTesterViewSlot::Factory& installedFactory()
{
    static TevraTesterViewSlot::Factory factory;
    return factory;
}

}  // namespace

void TevraTesterViewSlot::install(Factory factory)
{
    installedFactory() = std::move(factory);
}

bool TevraTesterViewSlot::isInstalled()
{
    return bool(installedFactory());
}

QWidget* TevraTesterViewSlot::makeView(TevraTesterClient* client, const std::optional<TevraTesterContext>& context,
                                       std::function<void()> onDismiss, QWidget* parent)
{
    if (const Factory& factory = installedFactory())
        if (QWidget* view = factory(client, context, std::move(onDismiss), parent))
            return view;
    // Reached without a factory and also when the factory returns null, so callers can add the
    // result to a layout untested.
    auto* empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("TevraTesterViewSlot"));
    return empty;
}

TevraTesterPresenter::TevraTesterPresenter() = default;

TevraTesterPresenter::~TevraTesterPresenter()
{
    delete m_window.data();
}

TevraTesterPresenter& TevraTesterPresenter::shared()
{
    // Allocated once and not deleted, so no widget is destroyed during static destruction, after
    // the application object has gone.
    static TevraTesterPresenter* presenter = new TevraTesterPresenter;
    return *presenter;
}

void TevraTesterPresenter::show(TevraTesterClient* client, const std::optional<TevraTesterContext>& context)
{
    if (m_window) {
        // The open window keeps its first client and context; those of this call are not used.
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("TevraTesterWindow"));
    window->setWindowTitle(QString());
    QPointer<TevraTesterPresenter> self(this);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TevraTesterViewSlot::makeView(
        client, context,
        [self] {
            if (self)
                self->close();
        },
        window));
    window->setMinimumSize(minimumSize);
    window->resize(windowSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), windowSize);
        // With an available area of 1920 by 1080 at 0,0 the centre is 959,539, which puts the 860
        // by 600 frame at 530,240.
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->installEventFilter(this);
    m_window = window;
    window->show();
    window->raise();
    window->activateWindow();
}

void TevraTesterPresenter::close()
{
    if (QWidget* window = m_window) {
        window->close();
        // The Close event has normally run forget() through the filter already; this call then
        // does nothing.
        forget();
    }
}

void TevraTesterPresenter::forget()
{
    if (QWidget* window = m_window) {
        m_window = nullptr;
        window->removeEventFilter(this);
        window->hide();
        // Deletion waits for the event loop, because forget() can run inside the window's own
        // Close event or a callback from its view.
        window->deleteLater();
    }
}

bool TevraTesterPresenter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == m_window.data())
        forget();
    return QObject::eventFilter(watched, event);
}

#include "moc_TevraTesterPresenter.cpp"
