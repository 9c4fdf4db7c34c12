// raro-pack: writes the demo content pack.
//   raro-pack build OUT
#include "tools/cli/command_line.h"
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
    CLI::App cli("Writes the demo content pack: the same bytes on every run.", "raro-pack");
    raro::cli::describe(cli, "Exit codes: 0 written, 1 it could not be written, 2 a bad command line.\n"
                             "Docs: README.md (\"The demo content pack\").");
    cli.require_subcommand(1);
    std::string out;
    CLI::App* build = cli.add_subcommand("build", "write the unpacked packs, their zips, the bundled resources and the promoted apps' pictures into OUT");
    build->add_option("OUT", out, "the folder to write (created when missing)")->required();
    if (auto done = raro::cli::parse(cli, argc, argv))
        return *done;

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
