#include "CorvelFontWarmUp.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <fontconfig/fontconfig.h>

#include <future>

namespace CorvelFontWarmUp {
namespace {

// Their destructors wait for a worker still running at exit.
std::future<void>& configuration()
{
    static std::future<void> held;
    return held;
}

std::future<void>& database()
{
    static std::future<void> held;
    return held;
}

}  // namespace

void start()
{
    if (!configuration().valid())
        configuration() = std::async(std::launch::async, [] { FcInit(); });
}

void applicationMade()
{
    if (database().valid())
        return;
    database() = std::async(std::launch::async, [] {
        if (configuration().valid())
            configuration().wait();
        QFontDatabase::families();
        // Measuring a font finds its fallback families, which the database
        // keeps for every thread; the font engine made here stays on this
        // thread.
        for (const QFontDatabase::SystemFont role : {QFontDatabase::GeneralFont, QFontDatabase::FixedFont})
            QFontMetricsF(QFontDatabase::systemFont(role)).height();
    });
}

void finish()
{
    for (std::future<void>* worker : {&configuration(), &database()}) {
        if (worker->valid())
            worker->wait();
    }
}

}  // namespace CorvelFontWarmUp
