// The application's release feed, read from the network: a version and an
// https release page, the only page a check may open. Any bytes may come
// (a captive portal, a compromised server). A feed that reads names an
// https page with a host, and its version compares with itself and with the
// running version as an order does.
#include "CorvelFuzzInput.h"
#include "CorvelReleaseFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CorvelFuzzInput input(data, size);
    const QString current = QString::fromUtf8(input.until('\0'));
    const QByteArray feed = input.rest();
    const auto release = CorvelReleaseFeed::parse(feed);
    if (!release) {
        return 0;
    }
    CORVEL_FUZZ_CHECK(release->releasePage.scheme() == QLatin1String("https"));
    CORVEL_FUZZ_CHECK(!release->releasePage.host().isEmpty() && release->releasePage.isValid());
    CORVEL_FUZZ_CHECK(!release->version.isEmpty());
    CORVEL_FUZZ_CHECK(!CorvelReleaseFeed::isNewer(release->version, release->version));
    CORVEL_FUZZ_CHECK(!(CorvelReleaseFeed::isNewer(release->version, current) &&
                        CorvelReleaseFeed::isNewer(current, release->version)));
    return 0;
}
