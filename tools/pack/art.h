// The demo pack's art, drawn by code with Cairo: every picture is drawn in design points and
// rendered at a scale (1, 0.5 or 0.25 for "HDR", "HD", "SD"), so each class gets the same picture
// at its own size. The results are encoded pictures (PNG, or JPEG where asked), the same bytes on
// every run.
#pragma once

#include "engine/base/result.h"
#include "tools/pack/pixels.h"

#include <cstdint>
#include <string>

namespace raro::pack {

struct Colour {
    double r, g, b;
};

// A full-screen background: a vertical gradient with soft circles and an optional caption.
std::string drawBackground(double width, double height, Colour top, Colour bottom, const std::string& caption, double scale);
// The same without a caption, under a band of one colour across its top (bandHeight points high).
std::string drawBackgroundUnderBand(double width, double height, Colour band, double bandHeight, Colour top, Colour bottom, double scale);
// A rounded button with a centred caption (empty: no caption).
std::string drawButton(double width, double height, Colour fill, const std::string& caption, double scale);
// A round icon holding a short symbol text.
std::string drawIcon(double size, Colour fill, const std::string& symbol, double scale);
// An arrow pointing left, on a round plate.
std::string drawArrow(double size, double scale);
// Frame `frame` (0-based) of `frames` of an exercise: a figure whose pose moves through the cycle.
std::string drawFigure(double size, int exercise, int frame, int frames, double scale);
// A bar: a rounded strip of one colour.
std::string drawBar(double width, double height, Colour fill, double scale);
// A fully transparent picture.
std::string drawBlank(double width, double height, double scale);
// The same background encoded as JPEG.
std::string drawBackgroundJpeg(double width, double height, Colour top, Colour bottom, const std::string& caption, double scale);

// The pixels of a PNG (read with libpng, png_codec.h) or a JPEG (read with SDL_image), or the
// reason when the bytes do not decode.
Result<Pixels> decodePicture(const std::string& bytes);
std::string encodeJpeg(const Pixels& pixels, int quality);
// The size of a picture of `size` pixels at a scale: rounded, at least one.
int scaledSize(int size, double scale);

}
