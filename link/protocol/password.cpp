#include "password.h"

#include <cstring>
#include <random>

namespace rad::link {

namespace {

constexpr uint32_t kIterations = 100'000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

constexpr std::array<uint32_t, 64> kK = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

class Sha256State {
 public:
  void Update(const uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      block_[used_++] = data[i];
      if (used_ == 64) {
        Compress();
        used_ = 0;
      }
    }
    length_ += n;
  }
  std::array<uint8_t, 32> Final() {
    const uint64_t bits = length_ * 8;
    const uint8_t pad = 0x80, zero = 0;
    Update(&pad, 1);
    while (used_ != 56) Update(&zero, 1);
    for (int i = 7; i >= 0; --i) {
      const auto b = static_cast<uint8_t>(bits >> (i * 8));
      Update(&b, 1);
    }
    std::array<uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<uint8_t>(h_[i] >> (24 - j * 8));
    return out;
  }

 private:
  void Compress() {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(block_[i * 4]) << 24 | uint32_t(block_[i * 4 + 1]) << 16 |
             uint32_t(block_[i * 4 + 2]) << 8 | uint32_t(block_[i * 4 + 3]);
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    h_[0] += a; h_[1] += b; h_[2] += c; h_[3] += d; h_[4] += e; h_[5] += f; h_[6] += g; h_[7] += h;
  }

  uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t block_[64] = {};
  std::size_t used_ = 0;
  uint64_t length_ = 0;
};

// HMAC with the key's inner and outer states prepared once.
class Hmac {
 public:
  explicit Hmac(std::string_view key) {
    uint8_t k[64] = {};
    if (key.size() > 64) {
      const auto d = Sha256(reinterpret_cast<const uint8_t*>(key.data()), key.size());
      std::memcpy(k, d.data(), d.size());
    } else {
      std::memcpy(k, key.data(), key.size());
    }
    uint8_t ipad[64], opad[64];
    for (int i = 0; i < 64; ++i) {
      ipad[i] = static_cast<uint8_t>(k[i] ^ 0x36);
      opad[i] = static_cast<uint8_t>(k[i] ^ 0x5c);
    }
    inner_.Update(ipad, 64);
    outer_.Update(opad, 64);
  }
  std::array<uint8_t, 32> Mac(const uint8_t* data, std::size_t n) const {
    Sha256State in = inner_;
    in.Update(data, n);
    const auto d = in.Final();
    Sha256State out = outer_;
    out.Update(d.data(), d.size());
    return out.Final();
  }

 private:
  Sha256State inner_, outer_;
};

std::string Hex(const uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::optional<std::vector<uint8_t>> Unhex(std::string_view s) {
  if (s.size() % 2) return std::nullopt;
  std::vector<uint8_t> out;
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const int hi = nib(s[i]), lo = nib(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

}  // namespace

std::array<uint8_t, 32> Sha256(const uint8_t* data, std::size_t n) {
  Sha256State s;
  s.Update(data, n);
  return s.Final();
}

std::vector<uint8_t> Pbkdf2Sha256(std::string_view password, const std::vector<uint8_t>& salt,
                                  uint32_t iterations, std::size_t length) {
  const Hmac hmac(password);
  std::vector<uint8_t> out;
  for (uint32_t block = 1; out.size() < length; ++block) {
    std::vector<uint8_t> msg = salt;
    for (int i = 3; i >= 0; --i) msg.push_back(static_cast<uint8_t>(block >> (i * 8)));
    auto u = hmac.Mac(msg.data(), msg.size());
    auto t = u;
    for (uint32_t i = 1; i < iterations; ++i) {
      u = hmac.Mac(u.data(), u.size());
      for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    for (std::size_t j = 0; j < t.size() && out.size() < length; ++j) out.push_back(t[j]);
  }
  return out;
}

std::string MakePasswordHash(std::string_view password) {
  std::random_device rd;
  std::vector<uint8_t> salt(kSaltBytes);
  for (auto& b : salt) b = static_cast<uint8_t>(rd());
  const auto hash = Pbkdf2Sha256(password, salt, kIterations, kHashBytes);
  return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + Hex(salt.data(), salt.size()) + "$" +
         Hex(hash.data(), hash.size());
}

bool PasswordMatches(std::string_view typed, std::string_view stored) {
  constexpr std::string_view kScheme = "pbkdf2-sha256$";
  if (stored.substr(0, kScheme.size()) != kScheme) return false;
  stored.remove_prefix(kScheme.size());
  const auto d1 = stored.find('$');
  if (d1 == std::string_view::npos) return false;
  const auto d2 = stored.find('$', d1 + 1);
  if (d2 == std::string_view::npos) return false;
  uint32_t iterations = 0;
  for (char c : stored.substr(0, d1)) {
    if (c < '0' || c > '9' || iterations > 10'000'000) return false;
    iterations = iterations * 10 + static_cast<uint32_t>(c - '0');
  }
  const auto salt = Unhex(stored.substr(d1 + 1, d2 - d1 - 1));
  const auto want = Unhex(stored.substr(d2 + 1));
  if (iterations == 0 || !salt || !want || want->empty()) return false;
  const auto got = Pbkdf2Sha256(typed, *salt, iterations, want->size());
  uint8_t diff = 0;
  for (std::size_t i = 0; i < got.size(); ++i) diff = static_cast<uint8_t>(diff | (got[i] ^ (*want)[i]));
  return diff == 0;
}

bool ServicePassword::Matches(std::string_view typed) const {
  return PasswordMatches(typed, stored_ ? *stored_ : std::string_view(FactoryHash()));
}

}  // namespace rad::link

namespace rad::link {

// The factory service password, held only as its hash.
const char* ServicePassword::FactoryHash() {
  return "pbkdf2-sha256$100000$6f72697330312d736572766963652d31$cb6b06ecc5edeedacba382316e8e8e9ad54f50841e22cf488fd4b00cd98df40d";
}

}  // namespace rad::link
