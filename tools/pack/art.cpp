/*
 * Draws pictures with cairo and returns them as encoded bytes in memory, without touching the
 * disk. The draw functions take sizes in unscaled units and a scale; a Canvas turns these into a
 * pixel surface and a matching transform, the shapes are painted through its context, and png()
 * encodes the result. JPEGs take a longer way, from PNG bytes back to pixels and then through
 * SDL_image. decodePicture goes the other way, from encoded bytes to tightly packed RGBA rows.
 */
#include "tools/pack/art.h"

#include "tools/pack/png_codec.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <cairo.h>

#include <cmath>
#include <cstring>

namespace raro::pack {

namespace {

// Owns one cairo surface and its context for the length of a drawing. Copying is deleted because
// two copies would destroy the same pair twice. A new ARGB32 surface starts fully transparent, so
// whatever a drawing leaves uncovered stays see-through.
struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;

    Canvas(double width, double height, double scale)
    {
        // Rounded to the nearest pixel and never below 1: a width of 101 at scale 0.5 gives 50.5,
        // so 51 pixels, and a width of 1 at 0.25 still gives 1. scaledSize rounds the same way;
        // the two must stay in step.
        int w = std::max(1, static_cast<int>(std::lround(width * scale)));
        int h = std::max(1, static_cast<int>(std::lround(height * scale)));
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
    }
    ~Canvas()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    std::string png()
    {
        cairo_surface_flush(surface);
        std::string out;
        // cairo hands over the PNG in several pieces, so the callback appends to the string that
        // arrives as its closure.
        cairo_surface_write_to_png_stream(
            surface,
            [](void* closure, const unsigned char* data, unsigned int length) {
                static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
                return CAIRO_STATUS_SUCCESS;
            },
            &out);
        return out;
    }
};

// Leaves a closed path for the caller to fill or stroke. The radius is cut to half the shorter
// side: 100 by 20 with radius 30 becomes 10. cairo_arc draws a straight line from the current
// point to each arc's start, which makes the sides; the new sub-path keeps such a line from being
// drawn to the first corner.
void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double r)
{
    r = std::min(r, std::min(w, h) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void centredText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Colour colour)
{
    if (text.empty())
        return;
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    // Centres the inked box rather than the text origin, so the bearings are taken off. With cx
    // 100, ink 40 wide and a bearing of 2, the origin lands at 78 and the ink runs from 80 to 120.
    cairo_move_to(cr, cx - extents.width / 2 - extents.x_bearing, cy - extents.height / 2 - extents.y_bearing);
    cairo_show_text(cr, text.c_str());
}

void paintBackground(cairo_t* cr, double width, double height, Colour top, Colour bottom, const std::string& caption)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    // Six faint circles step to the right in two alternating rows: (i * 3) % 6 is 0 for even i and
    // 3 for odd, giving 0.2 and 0.53 of the height.
    for (int i = 0; i < 6; ++i) {
        double x = width * (0.15 + 0.14 * i), y = height * (0.2 + 0.11 * ((i * 3) % 6));
        cairo_arc(cr, x, y, width * (0.08 + 0.02 * (i % 3)), 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
        cairo_fill(cr);
    }
    centredText(cr, caption, width / 2, height * 0.3, width * 0.12, { 1, 1, 1 });
}

}

std::string drawBackground(double width, double height, Colour top, Colour bottom, const std::string& caption, double scale)
{
    Canvas canvas(width, height, scale);
    paintBackground(canvas.cr, width, height, top, bottom, caption);
    return canvas.png();
}

// The band goes on last and is opaque, so it hides the gradient and the circles beneath it.
// bandHeight is in unscaled units, like the height.
std::string drawBackgroundUnderBand(double width, double height, Colour band, double bandHeight, Colour top, Colour bottom, double scale)
{
    Canvas canvas(width, height, scale);
    paintBackground(canvas.cr, width, height, top, bottom, "");
    cairo_rectangle(canvas.cr, 0, 0, width, bandHeight);
    cairo_set_source_rgb(canvas.cr, band.r, band.g, band.b);
    cairo_fill(canvas.cr);
    return canvas.png();
}

std::string drawBackgroundJpeg(double width, double height, Colour top, Colour bottom, const std::string& caption, double scale)
{
    const Result<Pixels> drawn = readPng(drawBackground(width, height, top, bottom, caption, scale));
    return encodeJpeg(drawn ? *drawn : Pixels {}, 85);
}

std::string encodeJpeg(const Pixels& pixels, int quality)
{
    // SDL wants a writable pointer and does not copy the pixels, so this copy has to outlive the
    // surface.
    std::string rgba = pixels.rgba;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), pixels.width, pixels.height, 32, pixels.width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    std::string out;
    // A stream that writes into the string. Its callbacks are plain function pointers and cannot
    // capture, so the sink travels in data1.
    SDL_RWops* memory = SDL_AllocRW();
    struct Sink {
        std::string* out;
    } sink { &out };
    memory->hidden.unknown.data1 = &sink;
    memory->write = [](SDL_RWops* context, const void* data, size_t size, size_t count) -> size_t {
        static_cast<Sink*>(context->hidden.unknown.data1)->out->append(static_cast<const char*>(data), size * count);
        // SDL counts objects written, not bytes; returning anything less than count would read as
        // a failed write.
        return count;
    };
    memory->close = [](SDL_RWops* context) -> int {
        SDL_FreeRW(context);
        return 0;
    };
    // The 1 makes SDL_image close the stream, and the close callback frees it, so it must not be
    // freed again here.
    IMG_SaveJPG_RW(surface, memory, 1, quality);
    SDL_FreeSurface(surface);
    return out;
}

std::string drawButton(double width, double height, Colour fill, const std::string& caption, double scale)
{
    Canvas canvas(width, height, scale);
    cairo_t* cr = canvas.cr;
    // The outline is 6 wide, 3 on either side of the path, so an inset of 4 leaves its outer edge
    // 1 unit inside the picture instead of clipped.
    roundedRectangle(cr, 4, 4, width - 8, height - 8, height * 0.3);
    cairo_set_source_rgb(cr, fill.r, fill.g, fill.b);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 6);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_stroke(cr);
    centredText(cr, caption, width / 2, height / 2, height * 0.38, { 1, 1, 1 });
    return canvas.png();
}

std::string drawIcon(double size, Colour fill, const std::string& symbol, double scale)
{
    Canvas canvas(size, size, scale);
    cairo_t* cr = canvas.cr;
    cairo_arc(cr, size / 2, size / 2, size / 2 - 4, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, fill.r, fill.g, fill.b);
    cairo_fill(cr);
    centredText(cr, symbol, size / 2, size / 2, size * 0.42, { 1, 1, 1 });
    return canvas.png();
}

std::string drawArrow(double size, double scale)
{
    Canvas canvas(size, size, scale);
    cairo_t* cr = canvas.cr;
    cairo_arc(cr, size / 2, size / 2, size / 2 - 4, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.1, 0.2, 0.3, 0.85);
    cairo_fill(cr);
    cairo_move_to(cr, size * 0.3, size * 0.5);
    cairo_line_to(cr, size * 0.62, size * 0.25);
    cairo_line_to(cr, size * 0.62, size * 0.75);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    return canvas.png();
}

std::string drawBar(double width, double height, Colour fill, double scale)
{
    Canvas canvas(width, height, scale);
    roundedRectangle(canvas.cr, 0, 0, width, height, height / 2);
    cairo_set_source_rgb(canvas.cr, fill.r, fill.g, fill.b);
    cairo_fill(canvas.cr);
    return canvas.png();
}

std::string drawBlank(double width, double height, double scale)
{
    Canvas canvas(width, height, scale);
    return canvas.png();
}

// One frame of a looping stick figure, fixed by its arguments alone. The phase divides a full turn
// by the number of frames, so frame 2 of 8 is a quarter turn and the last frame stops one step
// short of repeating frame 0. A count of 0 is taken as 1 to avoid dividing by zero.
std::string drawFigure(double size, int exercise, int frame, int frames, double scale)
{
    Canvas canvas(size, size, scale);
    cairo_t* cr = canvas.cr;
    const double phase = 2 * M_PI * frame / std::max(1, frames);
    const Colour colour { 0.2 + 0.6 * ((exercise * 37) % 10) / 10.0, 0.3 + 0.5 * ((exercise * 53) % 7) / 7.0, 0.75 };
    // A floor mat and a shadow, so the figure reads as standing on something.
    roundedRectangle(cr, size * 0.1, size * 0.86, size * 0.8, size * 0.06, size * 0.03);
    cairo_set_source_rgba(cr, 0.25, 0.55, 0.45, 0.8);
    cairo_fill(cr);

    const double hipX = size * 0.5, hipY = size * (0.6 + 0.04 * std::sin(phase));
    const double lean = 0.35 * std::sin(phase + exercise);
    const double neckX = hipX + size * 0.22 * std::sin(lean), neckY = hipY - size * 0.22 * std::cos(lean);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, size * 0.05);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    // Angles are measured from straight down, since y grows downwards: 0 points to the floor,
    // positive angles swing right and M_PI points up.
    auto limb = [&](double x, double y, double angle, double length) {
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + length * std::sin(angle), y + length * std::cos(angle));
        cairo_stroke(cr);
    };
    cairo_move_to(cr, hipX, hipY);
    cairo_line_to(cr, neckX, neckY);
    cairo_stroke(cr);
    const double arms = 1.2 + 1.3 * std::sin(phase);
    limb(neckX, neckY, M_PI - arms, size * 0.2);
    limb(neckX, neckY, M_PI + arms, size * 0.2);
    // The half phase still loops without a jump, because the absolute value of a sine repeats
    // every half turn.
    const double legs = 0.25 + 0.35 * std::fabs(std::sin(phase / 2 + exercise));
    limb(hipX, hipY, legs, size * 0.27);
    limb(hipX, hipY, -legs, size * 0.27);
    cairo_arc(cr, neckX + size * 0.06 * std::sin(lean), neckY - size * 0.08, size * 0.07, 0, 2 * M_PI);
    cairo_fill(cr);
    return canvas.png();
}

Result<Pixels> decodePicture(const std::string& bytes)
{
    if (bytes.rfind("\x89PNG", 0) == 0)
        return readPng(bytes);
    // The 1 closes the memory stream even when loading fails.
    SDL_Surface* loaded = IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    SDL_Surface* rgba = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    SDL_FreeSurface(loaded);
    if (!rgba)
        return Error { SDL_GetError() };
    Pixels pixels;
    pixels.width = rgba->w;
    pixels.height = rgba->h;
    pixels.rgba.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    // SDL may pad its rows to a longer pitch, so they are copied one by one into rows of exactly
    // width * 4 bytes.
    for (int row = 0; row < rgba->h; ++row)
        std::memcpy(pixels.at(0, row), static_cast<const char*>(rgba->pixels) + static_cast<std::size_t>(row) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    SDL_FreeSurface(rgba);
    return pixels;
}

int scaledSize(int size, double scale)
{
    return std::max(1, static_cast<int>(std::lround(size * scale)));
}

}
