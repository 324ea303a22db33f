// The bare side of bench_app_start's start to a file shown: a QApplication
// that shows a window of the project window's size holding a QWebEngineView
// and, once the view has shown the page of the file it was given, prints
// "shown" and ends, as corvel does with CORVEL_EXIT_WHEN_SHOWN=file (the
// same watcher). Without a file it shows the window only: the start of a
// bare window in a process that loads Qt WebEngine.
#include "CorvelExitWhenPageShown.h"
#include "CorvelExitWhenShown.h"

#include <QApplication>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1280, 800);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        new CorvelExitWhenShown(&window);
        window.show();
        return QApplication::exec();
    }
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QWebEngineView(&window);
    layout->addWidget(view);
    auto* exit = new CorvelExitWhenPageShown(view);
    QObject::connect(view, &QWebEngineView::loadFinished, exit, [exit](bool ok) {
        if (ok)
            exit->arm();
    });
    view->load(QUrl::fromLocalFile(arguments.at(1)));
    window.show();
    return QApplication::exec();
}
