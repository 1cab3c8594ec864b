#pragma once
// Checks that differ for root and an ordinary user run both ways: as root, the
// ordinary user's side runs in a child that gives up root for `nobody`.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace rad::test {

inline constexpr uid_t kNobody = 65534;

// Runs `body` as an ordinary user and returns its result (false when it died). Always
// in a child, which becomes nobody when the tests run as root, so that what the body
// changes of its process (limits, signals) stays there.
inline bool asOrdinaryUser(const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace rad::test
