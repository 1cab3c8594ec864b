#pragma once
// A real mosquitto on loopback for a test: a free port of its own, a password file and
// an ACL (each user may publish only under its prefix), started and stopped (also
// killed) by its process id; and a subscriber over libmosquitto that keeps what comes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rad::stations::mqtt::test {

namespace fs = std::filesystem;

inline std::string tool(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/"})
    if (::access((std::string(dir) + name).c_str(), X_OK) == 0) return dir + name;
  return {};
}

// A port nobody listens on now (the kernel's choice, checked free once more by binding).
inline int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

inline bool accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

template <typename F>
bool waitFor(F&& done, std::chrono::milliseconds most = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + most;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

struct User {
  std::string name, password, prefix;  // prefix empty: may read everything, publish nothing
};

class Broker {
 public:
  // `dir` must be the test's own; made readable for the broker's user when run as root.
  // `listener`: the listener's own settings (TLS).
  Broker(const fs::path& dir, const std::vector<User>& users, const std::string& listener = {})
      : dir_(dir), port_(freePort()) {
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path pw = dir_ / "passwd", acl = dir_ / "acl";
    std::ofstream(pw).close();
    std::ofstream a(acl);
    for (const User& u : users) {
      const std::string cmd =
          tool("mosquitto_passwd") + " -b '" + pw.string() + "' '" + u.name + "' '" + u.password + "' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0) return;
      a << "user " << u.name << "\n";
      if (u.prefix.empty())
        a << "topic read #\n";
      else
        a << "topic readwrite " << u.prefix << "/#\ntopic readwrite homeassistant/#\n";
    }
    a.close();
    std::ofstream(dir_ / "conf") << "listener " << port_ << " 127.0.0.1\n"
                                 << listener << "allow_anonymous false\npassword_file " << pw.string() << "\nacl_file "
                                 << acl.string() << "\n";
    // Run as root it becomes the user mosquitto, which must read its files.
    if (::geteuid() == 0)
      if (const passwd* m = ::getpwnam("mosquitto"))
        for (const fs::path& f : {pw, acl, dir_ / "conf"}) (void)::chown(f.c_str(), m->pw_uid, m->pw_gid);
    ::chmod(pw.c_str(), 0600);
    ready_ = true;
  }
  ~Broker() { stop(); }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

  bool start() {
    if (!ready_) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int log = ::open((dir_ / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(log, 1);
      ::dup2(log, 2);
      const std::string bin = tool("mosquitto"), conf = (dir_ / "conf").string();
      ::execl(bin.c_str(), bin.c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return waitFor([&] { return accepts(port_); });
  }
  void kill(int signal = SIGKILL) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    if (signal == SIGKILL || signal == SIGTERM) {
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  void stop() { kill(SIGKILL); }

 private:
  fs::path dir_;
  int port_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

struct Received {
  std::string topic, payload;
  bool retained = false;
};

// Subscribes to `topics` (again after each reconnect) and keeps every message.
class Subscriber {
 public:
  Subscriber(int port, const User& user, std::vector<std::string> topics) : topics_(std::move(topics)) {
    mosquitto_lib_init();
    m_ = mosquitto_new(nullptr, true, this);
    mosquitto_username_pw_set(m_, user.name.c_str(), user.password.c_str());
    mosquitto_connect_callback_set(m_, [](mosquitto* m, void* self, int rc) {
      if (rc != 0) return;
      for (const std::string& t : static_cast<Subscriber*>(self)->topics_)
        mosquitto_subscribe(m, nullptr, t.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(m_, [](mosquitto*, void* self, int, int, const int*) {
      auto* s = static_cast<Subscriber*>(self);
      const std::lock_guard lock(s->mutex_);
      ++s->subscribed_;
    });
    mosquitto_message_callback_set(m_, [](mosquitto*, void* self, const mosquitto_message* msg) {
      auto* s = static_cast<Subscriber*>(self);
      Received r{msg->topic, std::string(static_cast<const char*>(msg->payload), msg->payloadlen), msg->retain};
      if (s->onMessage) s->onMessage(r);
      const std::lock_guard lock(s->mutex_);
      s->received_.push_back(std::move(r));
    });
    mosquitto_reconnect_delay_set(m_, 1, 1, false);
    mosquitto_connect_async(m_, "127.0.0.1", port, 30);
    mosquitto_loop_start(m_);
  }
  ~Subscriber() {
    mosquitto_disconnect(m_);
    mosquitto_loop_stop(m_, true);
    mosquitto_destroy(m_);
  }
  // Every topic subscribed, `times` connections over.
  bool subscribed(int times = 1) {
    return waitFor([&] {
      const std::lock_guard lock(mutex_);
      return subscribed_ >= static_cast<int>(topics_.size()) * times;
    });
  }
  std::vector<Received> received() {
    const std::lock_guard lock(mutex_);
    return received_;
  }
  bool has(const std::function<bool(const Received&)>& match) {
    return waitFor([&] {
      const std::lock_guard lock(mutex_);
      return std::any_of(received_.begin(), received_.end(), match);
    });
  }
  // Runs on the library's thread, before the message is kept.
  std::function<void(const Received&)> onMessage;

 private:
  mosquitto* m_ = nullptr;
  std::vector<std::string> topics_;
  std::mutex mutex_;
  std::vector<Received> received_;
  int subscribed_ = 0;
};

}  // namespace rad::stations::mqtt::test
