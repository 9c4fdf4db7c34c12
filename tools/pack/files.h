// Small file helpers for the pack generator.
#pragma once

#include <string>

namespace raro::pack {

// Writes bytes to path, creating its folders; throws std::runtime_error when it cannot.
void writeBytes(const std::string& path, const std::string& bytes);

}
