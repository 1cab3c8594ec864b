#pragma once
// Checks that differ for root and an ordinary user run both ways: as root, the
// ordinary user's side runs in a child that gives up root for `nobody`.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace rad::test {

inline constexpr uid_t kNobody = 65534;

// In a child about to run a program: gives up root for `nobody` (an ordinary user
// already is one); ends the child when it cannot.
inline void becomeOrdinaryUser() {
  if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
}

// Runs `body` as an ordinary user and returns its result (false when it died). Always
// in a child, which becomes nobody when the tests run as root, so that what the body
// changes of its process (limits, signals) stays there.
inline bool asOrdinaryUser(const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    becomeOrdinaryUser();
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True when `nobody` may run the program at `path` (every folder on the way searchable).
inline bool nobodyMayRun(const std::string& path) {
  if (::geteuid() != 0) return ::access(path.c_str(), X_OK) == 0;
  return asOrdinaryUser([&] { return ::access(path.c_str(), X_OK) == 0; });
}

// The program at `path` as `nobody` can start it: itself where it can, else a copy in
// a folder that everyone may enter, made once per test process and removed at its end.
// A checkout in a private folder (a clone in `mktemp -d`) is closed to `nobody`. Empty
// when no such copy can be made; the caller fails saying so.
inline std::string runnableByNobody(const std::string& path) {
  namespace fs = std::filesystem;
  if (nobodyMayRun(path)) return path;
  struct CopyFolder {
    fs::path dir;
    ~CopyFolder() {
      std::error_code ec;
      if (!dir.empty()) fs::remove_all(dir, ec);
    }
  };
  static CopyFolder folder;
  std::error_code ec;
  if (folder.dir.empty()) {
    std::string pattern = "/tmp/rad-nobody-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    folder.dir = pattern;
    fs::permissions(folder.dir,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    ec);
  }
  const fs::path copy = folder.dir / fs::path(path).filename();
  if (!fs::exists(copy, ec) && !fs::copy_file(path, copy, ec)) return {};
  fs::permissions(copy,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  ec);
  return nobodyMayRun(copy.string()) ? copy.string() : std::string();
}

}  // namespace rad::test
