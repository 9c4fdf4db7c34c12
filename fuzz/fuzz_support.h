// What every fuzz target shares: a fresh writable folder for the app, bytes written to a file in
// it, and a quiet monitor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace raro::fuzz {

// Sets up the engine once (writable folder, stage, class "HD") and returns the writable folder.
const std::string& world();
// Writes the bytes to path (creating folders) and returns path.
std::string writeInput(const std::string& path, const uint8_t* data, std::size_t size);

}
