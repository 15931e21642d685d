#pragma once

#include <cstdint>
#include <vector>

// The byte array that carries a request payload, the frame built from it and finally the answer
// payload. The frame layer rewrites it in place.
using DynByteArray = std::vector<std::uint8_t>;
