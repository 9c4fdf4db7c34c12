// Opening a link: the text is handed to the platform (the host) as it stands.
#pragma once

#include <functional>
#include <string>

namespace raro {

class UrlOpener {
public:
    using Handler = std::function<void(const std::string& url)>;
    static void setHandler(Handler handler);
    // Reports the link and hands it to the handler; false when no handler is set.
    static bool open(const std::string& url);
};

}
