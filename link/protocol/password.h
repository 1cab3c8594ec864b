#pragma once
// The service password: kept only as an Argon2id hash (libsodium). Entries of the
// older salted PBKDF2-HMAC-SHA256 format are still verified, with bounded cost.
// Plain C++: no Qt.
#include <optional>
#include <string>
#include <string_view>

namespace rad::link::protocol {

// Cost of a new hash: about 0.1 s of CPU for one check here, 0.3 s on a loaded machine.
inline constexpr unsigned long long kPasswordOpsLimit = 3;
inline constexpr std::size_t kPasswordMemLimit = std::size_t{32} << 20;  // bytes

// "$argon2id$v=19$m=…,t=…,p=1$<salt>$<hash>" with a fresh random salt; empty when
// the library cannot compute it (out of memory).
std::string makePasswordHash(std::string_view password);

// Where the entry in force was found.
enum class PasswordSource { Factory, System, User };

// The ServicePassword setting as read from its file.
struct PasswordEntry {
  PasswordSource source = PasswordSource::Factory;
  std::string file;                  // the settings file holding it; empty for the factory entry
  std::optional<std::string> value;  // empty optional: not readable as one string
  std::string fault;                 // why the file could not be read, when it could not
};

// The answer to "is this the password in force?".
struct PasswordCheck {
  enum class Result { Accepted, Refused, Damaged };
  Result result = Result::Refused;
  std::string file;   // Damaged: the settings file that holds the damaged entry
  std::string fault;  // Damaged: why the file could not be read, when that was the damage
  bool accepted() const { return result == Result::Accepted; }
};

// True when `stored` is a hash this program can verify with a bounded cost (at most
// about a second): Argon2id within twice the cost of a new hash, or the older format
// with at most 200 000 iterations and a 32-byte digest.
bool isUsablePasswordHash(std::string_view stored);

// The service password in force: one entry, or the factory password.
class ServicePassword {
 public:
  ServicePassword() = default;  // the factory password
  explicit ServicePassword(PasswordEntry entry) : entry_(std::move(entry)) {}
  // A user's entry holding `hash`, for tests and callers without a settings file.
  static ServicePassword fromHash(std::string hash) {
    return ServicePassword({PasswordSource::User, {}, std::move(hash), {}});
  }

  // Damaged entries (unreadable, not one string, unparsable, over-costly) refuse
  // every password, the factory one included, without hashing anything.
  PasswordCheck check(std::string_view typed) const;
  bool damaged() const;
  const PasswordEntry& entry() const { return entry_; }

 private:
  PasswordEntry entry_;
};

// The hash of the factory password "7.90861".
const char* factoryPasswordHash();

}  // namespace rad::link::protocol
