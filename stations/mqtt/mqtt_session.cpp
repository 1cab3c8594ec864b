/*
 * Holds one connection to an MQTT broker through libmosquitto, and reads the credentials file for
 * it. There is no thread of its own: the socket moves only while a method runs the library's loop,
 * and the callbacks fire inside it, setting the connect answer, the lost mark and the sets of
 * message ids. A published id waits in one set until the broker acknowledges it, then moves to
 * another from which the caller collects it. The order is open, publish, await the
 * acknowledgements, take them, close.
 */
#include "stations/mqtt/mqtt_session.h"

#include <fcntl.h>
#include <mosquitto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace rad::stations::mqtt {

CredentialsRead readCredentials(const std::string& path) {
  CredentialsRead r;
  // O_NOFOLLOW makes a symbolic link fail with ELOOP, which is reported below as the wrong kind of
  // file. O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    r.fault = CredentialsFault::Unreadable;
    r.file = errno == ELOOP ? files::kindFault(S_IFLNK) : files::systemFault(errno);
    return r;
  }
  struct stat st {};
  // Asked of the open descriptor and not of the path, so the checks hold for the very file that is
  // read, even if the path is replaced meanwhile.
  const bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    r.fault = CredentialsFault::Unreadable;
    r.file = known ? files::kindFault(st.st_mode) : files::systemFault(errno);
    ::close(fd);
    return r;
  }
  // Read by nobody but its owner, as ssh and mosquitto's own tools ask of a key.
  r.mode = st.st_mode & 07777;
  // Any permission for group or others is refused: 0640 & 077 leaves 040, while 0600 leaves 0. The
  // owner must be the effective user of the process.
  if ((st.st_mode & 077) != 0 || st.st_uid != geteuid()) {
    r.fault = CredentialsFault::NotPrivate;
    ::close(fd);
    return r;
  }
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 65536;) text.append(buf, n);
  ::close(fd);
  std::istringstream in(text);
  std::string line;
  bool user = false;
  while (std::getline(in, line)) {
    // Counts blank and comment lines too, so that on a fault it is the number an editor shows.
    ++r.line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const auto space = line.find_first_of(" \t", first);
    const std::string key = line.substr(first, space == std::string::npos ? std::string::npos : space - first);
    // The value runs from its first character to the end of the line, so a password may contain
    // spaces, and spaces at its end belong to it.
    const auto value = space == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", space);
    // A key without a value and an unknown key are both faults, so a misspelt "pasword" is
    // reported and not ignored.
    if (value == std::string::npos || (key != "user" && key != "password")) {
      r.fault = CredentialsFault::Malformed;
      return r;
    }
    (key == "user" ? r.credentials.user : r.credentials.password) = line.substr(value);
    if (key == "user") user = true;
  }
  if (!user) {
    r.fault = CredentialsFault::Malformed;
    // The fault is that no line names a user, so there is no line number to point at. A missing
    // password is accepted.
    r.line = 0;
  }
  return r;
}

// The library calls these from within mosquitto_loop, on the thread that runs it. `self` is the
// Session handed to mosquitto_new, so it must stay at the same address for as long as the handle
// lives.
struct Callbacks {
  static void onConnect(mosquitto*, void* self, int rc) { static_cast<Session*>(self)->connack_ = rc; }
  static void onDisconnect(mosquitto*, void* self, int) { static_cast<Session*>(self)->lost_ = true; }
  static void onPublish(mosquitto*, void* self, int mid) {
    auto* s = static_cast<Session*>(self);
    // Sent with QoS 1, a message is reported here once the broker has acknowledged it. An id that
    // is not waiting is ignored.
    if (s->waiting_.erase(mid)) s->acknowledged_.insert(mid);
  }
};

namespace {

using Clock = std::chrono::steady_clock;

// Sorts a system error into "the broker was never reached" and "the connection broke"; anything
// not listed counts as the latter.
SessionError errnoError(int e) {
  SessionError err;
  switch (e) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EADDRNOTAVAIL:
    case ETIMEDOUT: err.fault = SessionFault::Unreachable; break;
    default: err.fault = SessionFault::Lost;
  }
  if (e == 0) err.fault = SessionFault::Unreachable;  // the library lost the system's word
  err.code = e;
  if (e) err.detail = std::strerror(e);
  return err;
}

// For MOSQ_ERR_ERRNO the reason is in errno, which is why callers set errno to 0 before the
// library call: otherwise an old value could be reported as the cause.
SessionError libraryError(int rc) {
  SessionError err;
  err.code = rc;
  err.detail = mosquitto_strerror(rc);
  switch (rc) {
    case MOSQ_ERR_ERRNO: return errnoError(errno);
    case MOSQ_ERR_EAI: err.fault = SessionFault::Resolve; break;
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE: err.fault = SessionFault::Tls; break;
    case MOSQ_ERR_NO_CONN:
    case MOSQ_ERR_CONN_LOST: err.fault = SessionFault::Lost; break;
    default: err.fault = SessionFault::Other;
  }
  return err;
}

}  // namespace

// Returns a session only after the broker has accepted it. On each failure `error` is filled and
// null returned, and the unique_ptr frees the library handle through the destructor.
std::unique_ptr<Session> Session::open(const SessionSettings& settings, SessionError& error) {
  static std::once_flag init;
  std::call_once(init, [] { mosquitto_lib_init(); });
  std::unique_ptr<Session> s(new Session());
  s->timeout_ = settings.timeout;
  // Without a client id the library makes one up, which it allows only with a clean session, the
  // `true` here. The last argument is what the callbacks receive as `self`.
  s->m_ = mosquitto_new(settings.clientId.empty() ? nullptr : settings.clientId.c_str(), true, s.get());
  if (!s->m_) {
    error = {SessionFault::Other, errno, std::strerror(errno)};
    return nullptr;
  }
  mosquitto_int_option(s->m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(s->m_, &Callbacks::onConnect);
  mosquitto_disconnect_callback_set(s->m_, &Callbacks::onDisconnect);
  mosquitto_publish_callback_set(s->m_, &Callbacks::onPublish);
  auto failed = [&](int rc) {
    error = libraryError(rc);
    return nullptr;
  };
  // Credentials replace the user in the address altogether; the two are not mixed.
  if (settings.credentials) {
    const Credentials& c = *settings.credentials;
    if (const int rc = mosquitto_username_pw_set(s->m_, c.user.c_str(), c.password.c_str()); rc != MOSQ_ERR_SUCCESS)
      return failed(rc);
  } else if (!settings.uri.user.empty()) {
    mosquitto_username_pw_set(s->m_, settings.uri.user.c_str(), nullptr);
  }
  if (!settings.willTopic.empty()) {
    // The will travels in the CONNECT packet, so it has to be set before connecting. It is sent
    // with QoS 1 and retained, so a later subscriber sees it too.
    const int rc = mosquitto_will_set(s->m_, settings.willTopic.c_str(), static_cast<int>(settings.willPayload.size()),
                                      settings.willPayload.data(), 1, true);
    if (rc != MOSQ_ERR_SUCCESS) return failed(rc);
  }
  if (settings.uri.tls) {
    // With no CA file the system's certificate directory is used. The library needs one of the
    // two.
    const char* ca = settings.caFile.empty() ? nullptr : settings.caFile.c_str();
    const int rc = mosquitto_tls_set(s->m_, ca, ca ? nullptr : "/etc/ssl/certs",
                                     settings.certFile.empty() ? nullptr : settings.certFile.c_str(),
                                     settings.keyFile.empty() ? nullptr : settings.keyFile.c_str(), nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      error = libraryError(rc);
      // Whatever code the library returns here, the trouble lies in the TLS settings, so the fault
      // is set to say so.
      error.fault = SessionFault::Tls;
      return nullptr;
    }
  }
  // Twice the keepalive is what the broker waits before it sends the last will of a
  // station that went silent without closing.
  constexpr int kKeepaliveS = 30;
  errno = 0;
  if (const int rc = mosquitto_connect_async(s->m_, settings.uri.host.c_str(), settings.uri.port, kKeepaliveS);
      rc != MOSQ_ERR_SUCCESS)
    return failed(rc);
  const auto deadline = Clock::now() + settings.timeout;
  // `connack_` is negative until the broker answers. Starting the connection only begins it; the
  // rest of the handshake happens in the loop calls below, in steps of at most 100 ms so that the
  // deadline is kept.
  while (s->connack_ < 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      error = {SessionFault::Timeout, 0, {}};
      return nullptr;
    }
    errno = 0;
    const int rc = mosquitto_loop(s->m_, static_cast<int>(std::min<int64_t>(left.count(), 100)), 1);
    // Looked at before the errors: a broker that refuses may answer and hang up in the same pass,
    // and its answer says more than the lost connection.
    if (s->connack_ >= 0) break;
    if (rc != MOSQ_ERR_SUCCESS || s->lost_) {
      error = libraryError(rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : rc);
      // Before the broker answered: nothing was ever connected. Over TLS a broker that
      // refuses the handshake (no client certificate, one it does not trust) hangs up.
      if (error.fault == SessionFault::Lost)
        error.fault = settings.uri.tls ? SessionFault::Tls : SessionFault::Unreachable;
      return nullptr;
    }
  }
  if (s->connack_ != 0) {
    // MQTT 3.1.1: 4 a bad user name or password, 5 not authorised.
    error.fault = s->connack_ == 4 || s->connack_ == 5 ? SessionFault::NotAuthorised : SessionFault::Refused;
    error.code = s->connack_;
    error.detail = mosquitto_connack_string(s->connack_);
    return nullptr;
  }
  return s;
}

Session::~Session() {
  if (m_) mosquitto_destroy(m_);
}

// Queues a message with QoS 1 and returns its id, which says nothing yet about delivery; that is
// known once the id comes out of takeAcknowledged. After nullopt the message may still have
// reached the broker.
std::optional<int> Session::publish(const std::string& topic, const std::string& payload, bool retain,
                                    SessionError& error) {
  if (lost_) {
    error = libraryError(MOSQ_ERR_CONN_LOST);
    return std::nullopt;
  }
  int mid = 0;
  errno = 0;
  const int rc =
      mosquitto_publish(m_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain);
  if (rc != MOSQ_ERR_SUCCESS) {
    error = libraryError(rc);
    return std::nullopt;
  }
  // Must come before the loop runs, since the acknowledgement may arrive in that very pass.
  // Entered later, the id would never be erased, and awaitAcknowledged would wait for it until the
  // timeout.
  waiting_.insert(mid);
  // Keeps the socket moving, so that a long run never holds its whole output queued.
  if (!runOnce(error, 0)) return std::nullopt;
  return mid;
}

// Runs the loop once, waiting up to `ms` for the socket. A failure sets `lost_` for good, so later
// calls to publish fail at once.
bool Session::runOnce(SessionError& error, int ms) {
  errno = 0;
  const int rc = mosquitto_loop(m_, ms, 1);
  if (rc != MOSQ_ERR_SUCCESS || lost_) {
    error = libraryError(rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : rc);
    // The connection was up before, so except for TLS trouble any failure means that it was lost;
    // `code` and `detail` keep the actual cause.
    if (error.fault != SessionFault::Tls) error.fault = SessionFault::Lost;
    lost_ = true;
    return false;
  }
  return true;
}

// The timeout limits the silence and not the whole wait: each acknowledgement starts it anew, so a
// long queue may take longer than timeout_ as long as it moves. On failure the ids acknowledged so
// far can still be taken.
bool Session::awaitAcknowledged(SessionError& error) {
  auto deadline = Clock::now() + timeout_;
  while (!waiting_.empty()) {
    const std::size_t before = waiting_.size();
    if (!runOnce(error, 100)) return false;
    if (waiting_.size() < before) deadline = Clock::now() + timeout_;  // progress: the broker is there
    if (Clock::now() > deadline) {
      error = {SessionFault::Timeout, 0, {}};
      return false;
    }
  }
  return true;
}

// The swap leaves the set empty, so an id is handed out once.
std::set<int> Session::takeAcknowledged() {
  std::set<int> out;
  out.swap(acknowledged_);
  return out;
}

// A proper DISCONNECT makes the broker discard the last will, so anything subscribers should see
// at the end must be published before this call.
void Session::close() {
  if (lost_) return;
  mosquitto_disconnect(m_);
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  // The disconnect has to be carried out by the loop. It runs until onDisconnect sets `lost_`, an
  // error occurs or a second has passed, so a silent broker cannot hold up the exit.
  while (!lost_ && Clock::now() < deadline)
    if (mosquitto_loop(m_, 50, 1) != MOSQ_ERR_SUCCESS) break;
}

}  // namespace rad::stations::mqtt
