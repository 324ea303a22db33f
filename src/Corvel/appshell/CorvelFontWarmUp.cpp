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
        // keeps for every thread (by family and style, not size); the font
        // engine made here stays on this thread. A size of its own gives
        // the font a private copy: the application's fonts share theirs,
        // and the main thread may measure them meanwhile.
        for (const QFontDatabase::SystemFont role : {QFontDatabase::GeneralFont, QFontDatabase::FixedFont}) {
            QFont font = QFontDatabase::systemFont(role);
            if (font.pointSizeF() > 0)
                font.setPointSizeF(font.pointSizeF() + 1);
            else
                font.setPixelSize(font.pixelSize() + 1);
            QFontMetricsF(font).height();
        }
    });
}

bool ready()
{
    for (std::future<void>* worker : {&configuration(), &database()}) {
        if (worker->valid() && worker->wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return false;
    }
    return true;
}

void finish()
{
    for (std::future<void>* worker : {&configuration(), &database()}) {
        if (worker->valid())
            worker->wait();
    }
}

}  // namespace CorvelFontWarmUp
