#pragma once
// TZ set for a test while the object lives, the one before put back after it.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace rad::test {

class ScopedZone {
 public:
  ScopedZone() {
    if (const char* tz = std::getenv("TZ")) before_ = tz;
  }
  explicit ScopedZone(const char* zone) : ScopedZone() { set(zone); }
  ~ScopedZone() {
    if (before_)
      setenv("TZ", before_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

  void set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::optional<std::string> before_;
};

}  // namespace rad::test
