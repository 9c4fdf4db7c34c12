// raro-pack: writes the demo content pack.
//   raro-pack build OUT
#include "tools/pack/pack_builder.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <string>

#ifndef RARO_FONT_SOURCE
#define RARO_FONT_SOURCE "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
#endif

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) != "build") {
        std::fprintf(stderr, "usage: raro-pack build OUT\n");
        return 2;
    }
    std::string error;
    bool built = raro::pack::buildDemoPack(argv[2], RARO_FONT_SOURCE, error);
    // Hand the font caches back, so leak checking sees a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    if (!built) {
        std::fprintf(stderr, "raro-pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("raro-pack: demo pack written to %s\n", argv[2]);
    return 0;
}
