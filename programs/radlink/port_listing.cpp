/*
 * Examines serial devices for a listing of ports. checkDevice tells whether a device exists, is a
 * character device and can be read and written, and words the problem if not; stateCode gives the
 * resulting state a fixed name. stableNames lists the entries of a folder together with the
 * devices they lead to. Nothing here opens a device; the answers come from file status and
 * permissions.
 */
#include "programs/radlink/port_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "files/safe_file.h"
#include "files/texts/file_texts.h"
#include "link/session/port_map.h"

namespace rad::programs::radlink {

using namespace rad::link;

namespace {

// realpath() allocates the result with malloc, hence free as the deleter. A path that does not
// resolve gives an empty string.
std::string realPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// A group without an entry in the database is shown by its number.
std::string groupName(gid_t id) {
  const group* g = ::getgrgid(id);
  return g ? g->gr_name : std::to_string(id);
}

}  // namespace

DeviceAccess checkDevice(const std::string& device) {
  using State = DeviceAccess::State;
  DeviceAccess a;
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0) {
    // Saved at once, because the lstat() below may overwrite errno.
    const int err = errno;
    struct stat link {};
    // stat() follows links and lstat() does not, so if only lstat() succeeds, the name is a link
    // whose target is gone.
    if (err == ENOENT && ::lstat(device.c_str(), &link) == 0) {
      a.problem = "нет такого устройства: ссылка никуда не ведёт";
    } else if (err == ENOENT || err == ENOTDIR) {
      a.problem = "нет такого устройства";
    } else {
      a.state = State::Unreadable;
      a.problem = files::systemReason(err);
    }
    return a;
  }
  // Set only when the name leads elsewhere, as a link does; a plain device path leaves `resolved`
  // empty.
  if (const std::string real = realPath(device); !real.empty() && real != device) a.resolved = real;
  if (!S_ISCHR(st.st_mode)) {
    a.state = State::NotCharacterDevice;
    a.problem = std::string("не символьное устройство: ") +
                (S_ISREG(st.st_mode) ? "это обычный файл" : files::kindReason(st.st_mode));
    return a;
  }
  // Both reading and writing are required, and AT_EACCESS tests the effective user, as opening the
  // device would.
  if (::faccessat(AT_FDCWD, device.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
    a.state = State::NoPermission;
    // `group` stays empty when joining the group would not help, and that picks the message that
    // points to the administrator.
    if (session::groupMembershipHelps(st.st_gid, st.st_mode)) a.group = groupName(st.st_gid);
    a.problem = a.group.empty() ? "нет прав на чтение и запись: доступ должен предоставить администратор"
                                : "нет прав на чтение и запись: пользователь должен входить в группу «" + a.group +
                                      "» (sudo usermod -aG " + a.group + " $USER, затем войти в систему заново)";
    return a;
  }
  a.state = State::Ready;
  return a;
}

// There is no default case, so a compiler can warn when a new state is not handled here.
const char* stateCode(DeviceAccess::State state) {
  switch (state) {
    case DeviceAccess::State::Ready: return "ready";
    case DeviceAccess::State::Missing: return "missing";
    case DeviceAccess::State::NoPermission: return "no_permission";
    case DeviceAccess::State::NotCharacterDevice: return "not_a_device";
    case DeviceAccess::State::Unreadable: break;
  }
  return "unreadable";
}

std::vector<StableName> stableNames(const std::string& folder) {
  std::vector<StableName> out;
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
  // A folder that cannot be opened, for example a missing one, gives an empty list and no error.
  if (!dir) return out;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string link = folder + "/" + name;
    // Entries that do not resolve, such as dangling links, are left out.
    if (std::string device = realPath(link); !device.empty()) out.push_back({link, std::move(device)});
  }
  // readdir() promises no order, so sorting by link keeps the listing the same from run to run.
  std::sort(out.begin(), out.end(), [](const StableName& a, const StableName& b) { return a.link < b.link; });
  return out;
}

}  // namespace rad::programs::radlink
