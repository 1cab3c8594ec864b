#pragma once
// A real mosquitto on loopback for a test: a free port of its own, a password file and
// an ACL (each user may publish only under its prefix), started and stopped (also
// killed) by its process id; a proxy that holds back a client's messages from a point
// on; and a subscriber over libmosquitto that keeps what comes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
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

// Between a client and the broker: passes everything both ways, but once `cutAfter(n)`
// PUBLISH packets of the client have gone to the broker, holds back the rest (still
// read, never passed on). So a test knows what the broker got: it can let the broker pass
// all of it on before killing it, and nothing the broker acknowledged dies with it.
class Proxy {
 public:
  explicit Proxy(int brokerPort) : brokerPort_(brokerPort) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 4);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~Proxy() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  int port() const { return port_; }
  void cutAfter(int publishes) { cut_ = publishes; }  // -1: never
  // Whether the cut is reached: nothing more goes to the broker.
  bool holding() const { return cut_ >= 0 && publishes_ >= cut_; }
  // The measurements' PUBLISH packets passed on to the broker.
  int measurementsPassed() const { return measurements_; }

 private:
  static bool frame(const std::string& b, std::size_t& length) {
    std::size_t remaining = 0, at = 1;
    for (int shift = 0; at < b.size() && at < 5; shift += 7) {
      const auto c = static_cast<unsigned char>(b[at++]);
      remaining |= static_cast<std::size_t>(c & 127) << shift;
      if (!(c & 128)) {
        length = at + remaining;
        return b.size() >= length;
      }
    }
    return false;
  }
  static bool writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(fd, p, n);
      if (w <= 0) return false;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }
  void run() {
    while (!stop_) {
      pollfd l{listen_, POLLIN, 0};
      if (::poll(&l, 1, 50) <= 0) continue;
      const int client = ::accept(listen_, nullptr, nullptr);
      const int up = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(brokerPort_));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (client >= 0 && ::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) pump(client, up);
      ::close(client);
      ::close(up);
    }
  }
  void pump(int client, int up) {
    std::string pending;
    char buf[65536];
    while (!stop_) {
      pollfd fds[2] = {{client, POLLIN, 0}, {up, POLLIN, 0}};
      if (::poll(fds, 2, 50) < 0) return;
      if (fds[1].revents) {
        const ssize_t n = ::read(up, buf, sizeof buf);
        if (n <= 0 || !writeAll(client, buf, static_cast<std::size_t>(n))) return;
      }
      if (fds[0].revents) {
        const ssize_t n = ::read(client, buf, sizeof buf);
        if (n <= 0) return;
        pending.append(buf, static_cast<std::size_t>(n));
      }
      for (std::size_t length = 0; frame(pending, length);) {
        const bool publish = (static_cast<unsigned char>(pending[0]) & 0xf0) == 0x30;
        if (publish && cut_ >= 0 && publishes_ >= cut_) break;
        if (publish) {
          ++publishes_;
          std::size_t at = 1;
          while (static_cast<unsigned char>(pending[at]) & 128) ++at;
          const std::size_t topicLength =
              static_cast<unsigned char>(pending[at + 1]) * 256 + static_cast<unsigned char>(pending[at + 2]);
          if (std::string_view(pending).substr(at + 3, topicLength).ends_with("/measurement")) ++measurements_;
        }
        if (!writeAll(up, pending.data(), length)) return;
        pending.erase(0, length);
      }
    }
  }
  int brokerPort_, port_ = 0, listen_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> cut_{-1}, publishes_{0}, measurements_{0};
  std::thread thread_;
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
