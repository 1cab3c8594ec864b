#pragma once
// SHA-256 of what was read (libsodium) and the one way it is written out. Plain C++.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rad::measurement {

using Sha256 = std::array<uint8_t, 32>;

Sha256 sha256(std::string_view bytes);
// 64 lower-case hex digits.
std::string sha256Hex(const Sha256& digest);
inline std::string sha256Hex(std::string_view bytes) { return sha256Hex(sha256(bytes)); }

}  // namespace rad::measurement
