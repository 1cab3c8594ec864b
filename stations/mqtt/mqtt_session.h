#pragma once
// One connection to an MQTT broker over libmosquitto, driven by its own loop with
// timeouts (no thread of its own, nothing waits for ever): QoS 1 publishes whose
// acknowledgements are counted, a last will, TLS. Plain C++: no Qt; faults typed.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "files/file_fault.h"
#include "stations/mqtt/mqtt_message.h"

struct mosquitto;

namespace rad::stations::mqtt {

struct Credentials {
  std::string user, password;
};
// The credentials file: lines "user NAME" and "password SECRET" ('#' starts a comment).
// Only its owner may read or write it (mode 0600 or 0400); anything else is refused.
enum class CredentialsFault { None, Unreadable, NotPrivate, Malformed };
struct CredentialsRead {
  Credentials credentials;
  CredentialsFault fault = CredentialsFault::None;
  files::FileFault file;  // why not, for Unreadable (a link is not followed)
  unsigned mode = 0;      // the file's permission bits, for NotPrivate
  int line = 0;           // for Malformed
};
CredentialsRead readCredentials(const std::string& path);

struct SessionSettings {
  BrokerUri uri;
  std::optional<Credentials> credentials;
  std::string caFile;                        // TLS: the broker's CA; empty: the system's
  std::string certFile, keyFile;             // TLS: a client certificate, when the broker asks for one
  std::string clientId;                      // empty: the library's own
  std::string willTopic, willPayload;        // retained, QoS 1
  std::chrono::milliseconds timeout{10000};  // for the connection, and for each wait of acknowledgements
};

enum class SessionFault {
  None,
  Resolve,        // the host name is not known
  Unreachable,    // no connection: the port is closed, the host does not answer
  Timeout,        // no answer within the timeout (connection or acknowledgements)
  NotAuthorised,  // the broker refused the user name or password
  Refused,        // the broker refused the connection otherwise: `code` its CONNACK code
  Tls,            // TLS could not be set up (a certificate, the CA file)
  Lost,           // the connection broke
  Other,
};
struct SessionError {
  SessionFault fault = SessionFault::None;
  int code = 0;
  std::string detail;  // the library's or the system's own words (English)
};

class Session {
 public:
  // Connects and waits for the broker's answer up to the timeout.
  static std::unique_ptr<Session> open(const SessionSettings& settings, SessionError& error);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Queues a QoS 1 message; its id, or nullopt when the connection is gone (`error`).
  std::optional<int> publish(const std::string& topic, const std::string& payload, bool retain, SessionError& error);
  // Runs the loop until nothing is waiting for an acknowledgement, or the connection
  // breaks, or `timeout` passes without one arriving. True when all are acknowledged.
  bool awaitAcknowledged(SessionError& error);
  // Ids whose acknowledgement has arrived (taken: the set is emptied).
  std::set<int> takeAcknowledged();
  // A clean DISCONNECT (no last will), waited for briefly.
  void close();

 private:
  Session() = default;
  bool runOnce(SessionError& error, int ms);
  mosquitto* m_ = nullptr;
  std::chrono::milliseconds timeout_{};
  std::set<int> waiting_, acknowledged_;
  int connack_ = -1;
  bool lost_ = false;
  friend struct Callbacks;
};

}  // namespace rad::stations::mqtt
