#pragma once

#include <cstdint>

namespace plat {

// 32 bits from the system's cryptographic generator (getrandom).
std::uint32_t secureRandom32();

}
