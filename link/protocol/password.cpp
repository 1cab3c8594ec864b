/*
 * Makes and verifies password hashes, and decides which stored hashes may be verified at all. A
 * stored string has to match one of two formats strictly and stay under a cost ceiling before any
 * hashing is done for it. The parsers eat a string_view from the front, so the order of their
 * calls is the format's grammar. ServicePassword::check() asks damaged() first, then tries the
 * older format and leaves the rest to libsodium.
 */
#include "link/protocol/password.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <vector>

namespace rad::link::protocol {

namespace {

constexpr std::string_view kArgon2Prefix = "$argon2id$v=19$m=";
constexpr std::string_view kLegacyPrefix = "pbkdf2-sha256$";
// What a stored Argon2id hash may cost: twice a new hash, and no more memory than that.
constexpr uint64_t kMaxMemKiB = 2 * (kPasswordMemLimit >> 10);
// KiB times passes: 2 * 3 * 32768 = 196608, so 32768 KiB may take 6 passes but 65536 KiB only 3.
constexpr uint64_t kMaxCostKiB = 2 * kPasswordOpsLimit * (kPasswordMemLimit >> 10);
// The older tool wrote 100 000 iterations and 32 bytes; twice that is about 0.4 s here.
constexpr uint64_t kMaxLegacyIterations = 200'000;
constexpr std::size_t kLegacyDigestBytes = 32;

// The static runs sodium_init() once and keeps its answer; 1 means already initialised, so only a
// negative result is a failure.
bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// A decimal without sign or leading zero, at most `maxDigits` long.
std::optional<uint64_t> takeNumber(std::string_view& s, std::size_t maxDigits) {
  // The scan may go one digit past maxDigits, so that a number that is too long is refused instead
  // of being split in two.
  std::size_t n = 0;
  while (n < s.size() && n <= maxDigits && s[n] >= '0' && s[n] <= '9') ++n;
  if (n == 0 || n > maxDigits || (n > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v * 10 + static_cast<uint64_t>(s[i] - '0');
  s.remove_prefix(n);
  return v;
}

// On a mismatch `s` is left as it was; on a match it starts after the literal.
bool take(std::string_view& s, std::string_view literal) {
  if (s.substr(0, literal.size()) != literal) return false;
  s.remove_prefix(literal.size());
  return true;
}

std::optional<std::vector<unsigned char>> fromBase64(std::string_view s, std::size_t minBytes, std::size_t maxBytes) {
  std::vector<unsigned char> out(maxBytes + 1);
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at a foreign character without failing, so `end` must
  // be compared with the end of the text to refuse trailing characters.
  if (sodium_base642bin(out.data(), out.size(), s.data(), s.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
      end != s.data() + s.size() || len < minBytes || len > maxBytes)
    return std::nullopt;
  out.resize(len);
  return out;
}

std::optional<std::vector<unsigned char>> fromHex(std::string_view s, std::size_t minBytes, std::size_t maxBytes) {
  // Two digits make a byte, so an odd length is refused before anything is decoded.
  if (s.size() % 2 || s.size() / 2 < minBytes || s.size() / 2 > maxBytes) return std::nullopt;
  std::vector<unsigned char> out(s.size() / 2);
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_hex2bin(out.data(), out.size(), s.data(), s.size(), nullptr, &len, &end) != 0 ||
      end != s.data() + s.size() || len != out.size())
    return std::nullopt;
  return out;
}

// Exactly the shape and bounds the library writes: p=1, 8–32 bytes of salt, 16–32
// of hash, memory and passes within kMaxMemKiB and kMaxCostKiB.
bool isBoundedArgon2(std::string_view s) {
  // crypto_pwhash_STRBYTES counts the terminating zero, hence >= and not >.
  if (s.size() >= crypto_pwhash_STRBYTES || !take(s, kArgon2Prefix)) return false;
  const auto m = takeNumber(s, 9);
  if (!m || !take(s, ",t=")) return false;
  const auto t = takeNumber(s, 9);
  if (!t || !take(s, ",p=1$")) return false;
  // Both numbers have at most 9 digits, so their product stays below 10^18 and cannot overflow 64
  // bits.
  if (*m < 8 || *m > kMaxMemKiB || *t < 1 || *m * *t > kMaxCostKiB) return false;
  const auto dollar = s.find('$');
  if (dollar == std::string_view::npos) return false;
  // A further '$' needs no test of its own: it is not a base64 character, so the hash part fails
  // to decode.
  return fromBase64(s.substr(0, dollar), 8, 32) && fromBase64(s.substr(dollar + 1), 16, 32);
}

struct LegacyHash {
  uint64_t iterations = 0;
  std::vector<unsigned char> salt, digest;
};

std::optional<LegacyHash> parseLegacy(std::string_view s) {
  if (!take(s, kLegacyPrefix)) return std::nullopt;
  LegacyHash h;
  const auto iterations = takeNumber(s, 6);
  if (!iterations || *iterations < 1 || *iterations > kMaxLegacyIterations || !take(s, "$")) return std::nullopt;
  h.iterations = *iterations;
  const auto dollar = s.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  auto salt = fromHex(s.substr(0, dollar), 1, 64);
  // The fixed length matters to legacyMatches(), which compares 32 bytes without looking at the
  // digest's size.
  auto digest = fromHex(s.substr(dollar + 1), kLegacyDigestBytes, kLegacyDigestBytes);
  if (!salt || !digest) return std::nullopt;
  h.salt = std::move(*salt);
  h.digest = std::move(*digest);
  return h;
}

// The first 32-byte block of PBKDF2 over the library's HMAC-SHA-256: all the older
// format ever stored.
bool legacyMatches(std::string_view typed, const LegacyHash& h) {
  crypto_auth_hmacsha256_state keyed;
  // The password is worked into the HMAC state once; each round starts from a copy of `keyed`
  // instead of repeating the key setup.
  crypto_auth_hmacsha256_init(&keyed, reinterpret_cast<const unsigned char*>(typed.data()), typed.size());
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> u{}, t{};
  crypto_auth_hmacsha256_state st = keyed;
  // PBKDF2 appends the block number, counted from 1, as four big-endian bytes to the salt.
  const unsigned char blockIndex[4] = {0, 0, 0, 1};
  crypto_auth_hmacsha256_update(&st, h.salt.data(), h.salt.size());
  crypto_auth_hmacsha256_update(&st, blockIndex, sizeof blockIndex);
  crypto_auth_hmacsha256_final(&st, u.data());
  t = u;
  // Starts at 1 because the salted round above was the first; with one iteration the loop does not
  // run.
  for (uint64_t i = 1; i < h.iterations; ++i) {
    st = keyed;
    crypto_auth_hmacsha256_update(&st, u.data(), u.size());
    crypto_auth_hmacsha256_final(&st, u.data());
    for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
  }
  // Compares in constant time, so the duration does not tell how many leading bytes agree.
  const bool same = sodium_memcmp(t.data(), h.digest.data(), t.size()) == 0;
  sodium_memzero(&keyed, sizeof keyed);
  sodium_memzero(&st, sizeof st);
  return same;
}

}  // namespace

std::string makePasswordHash(std::string_view password) {
  if (!sodiumReady()) return {};
  char out[crypto_pwhash_STRBYTES];
  // A failure gives an empty string, which isUsablePasswordHash() refuses, so callers must test
  // for it before storing the result.
  if (crypto_pwhash_str(out, password.data(), password.size(), kPasswordOpsLimit, kPasswordMemLimit) != 0) return {};
  return out;
}

bool isUsablePasswordHash(std::string_view stored) {
  return isBoundedArgon2(stored) || parseLegacy(stored).has_value();
}

bool ServicePassword::damaged() const {
  if (entry_.source == PasswordSource::Factory) return false;
  return !entry_.value || !isUsablePasswordHash(*entry_.value);
}

PasswordCheck ServicePassword::check(std::string_view typed) const {
  // Has to come first: past this point a System or User entry is known to hold a value, which the
  // next line dereferences.
  if (damaged()) return {PasswordCheck::Result::Damaged, entry_.file, entry_.fault};
  const std::string stored = entry_.source == PasswordSource::Factory ? factoryPasswordHash() : *entry_.value;
  bool match = false;
  // An Argon2id string fails at the legacy prefix and goes to the other branch. If the library
  // cannot start or cannot compute the hash there, `match` stays false and the password is
  // refused.
  if (const auto legacy = parseLegacy(stored)) {
    match = legacyMatches(typed, *legacy);
  } else if (sodiumReady()) {
    match = crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
  }
  return {match ? PasswordCheck::Result::Accepted : PasswordCheck::Result::Refused, {}, {}};
}

const char* factoryPasswordHash() {
  return "$argon2id$v=19$m=32768,t=3,p=1$NTNb3Wo6u1nkYnx+akBfhw$wP3mp3VjbELvalrrguffv4WaegEVM2RnGAO7lI7SYoU";
}

}  // namespace rad::link::protocol
