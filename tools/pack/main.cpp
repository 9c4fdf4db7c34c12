// raro-pack: the content pack tools.
//   raro-pack build OUT           the demo pack
//   raro-pack check [--json] PATH a pack folder or data.zip, with the app's own reading rules
#include "engine/base/log.h"
#include "tools/pack/pack_builder.h"
#include "tools/pack/pack_check.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <string>
#include <vector>

#ifndef RARO_FONT_SOURCE
#define RARO_FONT_SOURCE "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
#endif

namespace {

constexpr const char* kUsage = "usage: raro-pack build OUT\n"
                               "       raro-pack check [--json] PATH\n";

int build(const std::string& out)
{
    std::string error;
    bool built = raro::pack::buildDemoPack(out, RARO_FONT_SOURCE, error);
    // Hand the font caches back, so leak checking sees a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    if (!built) {
        std::fprintf(stderr, "raro-pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("raro-pack: demo pack written to %s\n", out.c_str());
    return 0;
}

int check(const std::string& path, bool json)
{
    // The app's readers log what they cannot read; the findings say it better.
    raro::Log::setQuiet(true);
    raro::pack::Findings findings = raro::pack::checkPack(path);
    std::string report = json ? findings.json() : findings.text();
    std::fwrite(report.data(), 1, report.size(), stdout);
    return findings.errors() > 0 ? 1 : 0;
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 2 && words[0] == "build")
        return build(words[1]);
    if (!words.empty() && words[0] == "check") {
        bool json = words.size() == 3 && words[1] == "--json";
        if (words.size() == 2 || json)
            return check(words.back(), json);
    }
    std::fputs(kUsage, stderr);
    return 2;
}
