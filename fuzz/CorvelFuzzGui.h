#pragma once

// A target that lays out text or decodes pictures needs a (headless) GUI
// application, made once for the run.
#include <QApplication>

inline void corvelFuzzEnsureGuiApplication()
{
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "corvel-fuzz";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)application;
}
