// Pictures resized by area averaging: each new pixel is the mean of the source area it covers,
// colours weighted by their alpha, so that a transparent pixel lends no colour to its neighbours.
// Computed in floating point and rounded once, the result of shrinking by an integer factor is
// the exact box average.
#pragma once

#include "tools/pack/pixels.h"

namespace raro::pack {

Pixels resamplePixels(const Pixels& pixels, int width, int height);

}
