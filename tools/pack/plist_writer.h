// Property lists written with libplist, in its XML form. A map becomes a dictionary with its keys
// in byte order (so the same value always gives the same bytes), a vector an array, text a string,
// bool a boolean, int an integer, float and double a real; null is left out of its container.
#pragma once

#include "engine/base/variant.h"

#include <string>

namespace raro::pack {

std::string propertyListXml(const Variant& top);

}
