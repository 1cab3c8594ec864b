#pragma once
// The service password: kept only as a salted PBKDF2-HMAC-SHA256 hash.
// Plain C++: no Qt.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rad::link {

std::array<uint8_t, 32> Sha256(const uint8_t* data, std::size_t n);
std::vector<uint8_t> Pbkdf2Sha256(std::string_view password, const std::vector<uint8_t>& salt,
                                  uint32_t iterations, std::size_t length);

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a fresh random salt.
std::string MakePasswordHash(std::string_view password);
// Exact comparison (case and every character count); false for a malformed hash.
bool PasswordMatches(std::string_view typed, std::string_view storedHash);

// The service password in force: the stored hash, or the factory one when none is stored.
class ServicePassword {
 public:
  explicit ServicePassword(std::optional<std::string> storedHash = std::nullopt)
      : stored_(std::move(storedHash)) {}
  bool Matches(std::string_view typed) const;
  static const char* FactoryHash();

 private:
  std::optional<std::string> stored_;
};

}  // namespace rad::link
