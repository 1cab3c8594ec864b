#include "measurement/sha256.h"

#include <sodium.h>

namespace rad::measurement {

Sha256 sha256(std::string_view bytes) {
  static const bool sodiumReady = sodium_init() >= 0;
  (void)sodiumReady;  // hashing needs no random source; the call only picks the fast code
  Sha256 digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return digest;
}

std::string sha256Hex(const Sha256& digest) {
  std::array<char, 2 * std::tuple_size_v<Sha256> + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return hex.data();
}

}  // namespace rad::measurement
