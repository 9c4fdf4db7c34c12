#include "host/options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace raro::sim {

namespace {
bool parseFrame(const std::string& text, int& width, int& height)
{
    auto x = text.find('x');
    if (x == std::string::npos)
        return false;
    char* end = nullptr;
    long w = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + x)
        return false;
    long h = std::strtol(text.c_str() + x + 1, &end, 10);
    if (*end != '\0' || w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool isHttpUrl(const std::string& text)
{
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}
}

std::string usage()
{
    return "usage: raro-sim --writable DIR [--flow FILE] [--trace FILE|-] [--frame WxH] [--resources DIR]\n"
           "                [--server URL] [--store URL] [--timeout SECONDS] [--install-pack DIR]\n"
           "                [--screenshots DIR] [--window] [--ads FILE]\n"
           "                [--installed PACKAGE,...]\n";
}

bool parseOptions(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            error = "help";
            return false;
        }
        if (name == "--window") {
            options.window = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return false;
        }
        std::string value = argv[++i];
        if (name == "--writable") {
            options.writable = value;
        } else if (name == "--resources") {
            options.resources = value;
        } else if (name == "--frame") {
            if (!parseFrame(value, options.frameWidth, options.frameHeight)) {
                error = "--frame takes WIDTHxHEIGHT in pixels, for example 720x1280";
                return false;
            }
        } else if (name == "--server" || name == "--store") {
            if (!isHttpUrl(value)) {
                error = name + " takes an http:// or https:// address";
                return false;
            }
            (name == "--server" ? options.server : options.store) = value;
        } else if (name == "--flow") {
            options.flow = value;
        } else if (name == "--installed") {
            options.installed.clear();
            std::size_t start = 0;
            while (start <= value.size()) {
                std::size_t comma = value.find(',', start);
                std::string package = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!package.empty())
                    options.installed.push_back(package);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else if (name == "--ads") {
            options.ads = value;
        } else if (name == "--screenshots") {
            options.screenshots = value;
        } else if (name == "--install-pack") {
            options.installPack = value;
        } else if (name == "--trace") {
            options.trace = value;
        } else if (name == "--timeout") {
            char* end = nullptr;
            options.timeout = std::strtod(value.c_str(), &end);
            if (*end != '\0' || !std::isfinite(options.timeout) || options.timeout <= 0) {
                error = "--timeout takes a positive number of seconds";
                return false;
            }
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    if (options.writable.empty()) {
        error = "--writable DIR is required";
        return false;
    }
    if (options.flow.empty() && !options.window) {
        error = "--flow FILE is required without --window";
        return false;
    }
    return true;
}

}
