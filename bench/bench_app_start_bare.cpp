// The bare side of bench_app_start: a QApplication that shows an empty
// window of the launcher's size and, once its first frame is painted,
// prints "shown" and ends, as corvel does with CORVEL_EXIT_WHEN_SHOWN (the
// same Qt-only watcher).
#include "CorvelExitWhenShown.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(840, 700);
    new CorvelExitWhenShown(&window);
    window.show();
    return QApplication::exec();
}
