/*
 * Reports each link to the monitor, handler or not, then passes it to the one handler the process
 * holds.
 */
#include "engine/services/url_opener.h"

#include "engine/base/monitor.h"

namespace raro {

namespace {
UrlOpener::Handler& currentHandler()
{
    // Built at first use, and empty until set.
    static UrlOpener::Handler handler;
    return handler;
}
}

void UrlOpener::setHandler(Handler handler)
{
    currentHandler() = std::move(handler);
}

bool UrlOpener::open(const std::string& url)
{
    Monitor::report("open_url", { { "url", url } });
    if (!currentHandler())
        return false;
    currentHandler()(url);
    return true;
}

}
