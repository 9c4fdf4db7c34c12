// Big-endian numbers read from bytes whose length the caller has checked, as picture formats store
// them.
#pragma once

#include <cstdint>

namespace raro {

// The count bytes (at most 4) from bytes on, most significant first.
inline std::uint32_t bigEndian(const unsigned char* bytes, int count = 4)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

}
