#pragma once
// PostgreSQL servers that misbehave, on loopback ports of their own: one that takes
// the connection and never answers (a listener that never accepts: the kernel
// completes the handshake on its behalf), and one that answers the start of every
// connection with bytes of the test's choosing and hangs up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace rad::archive::test {

// A socket listening on a free loopback port, in `fd`: the port, 0 when it could not.
inline int listenOnLoopback(int& fd) {
  fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 16) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    return ntohs(a.sin_port);
  return 0;
}

class SilentServer {
 public:
  SilentServer() { port_ = listenOnLoopback(fd_); }
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }  // 0 when it could not listen
  // `userinfo` as in user:password; the database is radon.
  std::string uri(const std::string& userinfo = {}) const {
    return "postgresql://" + (userinfo.empty() ? "" : userinfo + "@") + "127.0.0.1:" + std::to_string(port_) + "/radon";
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Refuses encryption ('N' to an SSL or GSS request), reads the startup packet, writes
// `reply` (nothing: it just hangs up) and closes, for every connection.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::string reply) : reply_(std::move(reply)) {
    port_ = listenOnLoopback(fd_);
    if (port_ != 0) thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return port_; }  // 0 when it could not listen
  std::string uri(const std::string& user = "st1") const {
    return "postgresql://" + user + "@127.0.0.1:" + std::to_string(port_) + "/radon";
  }

  // An ErrorResponse as the server sends it when it refuses a connection.
  static std::string fatal(const std::string& sqlstate, const std::string& message) {
    std::string fields;
    for (const auto& [code, value] : {std::pair{'S', std::string("FATAL")}, std::pair{'V', std::string("FATAL")},
                                      std::pair{'C', sqlstate}, std::pair{'M', message}})
      fields += code + value + '\0';
    return packet('E', fields + '\0');
  }
  // AuthenticationCleartextPassword: the server asks for a password.
  static std::string askPassword() { return packet('R', std::string("\0\0\0\3", 4)); }

 private:
  static std::string packet(char type, const std::string& body) {
    const uint32_t n = htonl(static_cast<uint32_t>(body.size() + 4));
    return type + std::string(reinterpret_cast<const char*>(&n), 4) + body;
  }
  static bool readAll(int fd, char* to, std::size_t n) {
    while (n > 0) {
      const ssize_t got = ::read(fd, to, n);
      if (got <= 0) return false;
      to += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // Packets: a 4-byte length (itself included), then a 4-byte code or version.
      for (;;) {
        char head[8];
        if (!readAll(c, head, 8)) break;
        uint32_t length = 0, code = 0;
        std::memcpy(&length, head, 4);
        std::memcpy(&code, head + 4, 4);
        length = ntohl(length);
        code = ntohl(code);
        if (length < 8 || length > 10000) break;
        std::string rest(length - 8, '\0');
        if (!readAll(c, rest.data(), rest.size())) break;
        if (code == 80877103 || code == 80877104) {  // SSLRequest, GSSENCRequest
          if (::write(c, "N", 1) != 1) break;
          continue;
        }
        if (!reply_.empty() && ::write(c, reply_.data(), reply_.size()) < 0) break;
        break;
      }
      ::close(c);
    }
  }
  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace rad::archive::test
