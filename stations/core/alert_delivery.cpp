#include "stations/core/alert_delivery.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "output/json_writer.h"

extern char** environ;

namespace rad::stations {

namespace {

using Clock = std::chrono::steady_clock;

// A program that ignores SIGTERM gets this long before SIGKILL.
constexpr std::chrono::milliseconds kKillGrace{1000};
// Without a pidfd the child's end is looked for this often.
constexpr int kExitTickMs = 20;

// SIGPIPE held back in this thread while a delivery writes to a reader that may be
// gone: the write then fails with EPIPE, and the signal it raised is taken away
// unless it was pending before. The caller's own disposition is left alone.
class SigpipeHold {
 public:
  SigpipeHold() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeHold() {
    if (!wasPending_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec none{0, 0};
      while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHold(const SigpipeHold&) = delete;
  SigpipeHold& operator=(const SigpipeHold&) = delete;

 private:
  sigset_t old_;
  bool wasPending_ = false;
};

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A pipe whose ends are close-on-exec and above 2, so that dup2 onto 0..2 in the
// child never meets an end that already is one of them (a caller without stdin).
bool makePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int& fd : fds) {
    if (fd > 2) continue;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = moved;
  }
  readEnd = Fd(fds[0]);
  writeEnd = Fd(fds[1]);
  return readEnd.open() && writeEnd.open();
}

// The program's words as an archive's text column takes them: bytes that are no
// UTF-8 become U+FFFD, control characters other than newline and tab "?", and a cut
// at the limit falls between characters.
std::string cleanDetail(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c < 0x80) {
      out += (c < 0x20 && c != '\n' && c != '\t') || c == 0x7f ? '?' : static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    bool valid = n > 0 && i + n <= raw.size();
    for (std::size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
    if (valid && n >= 3) {
      const auto c1 = static_cast<unsigned char>(raw[i + 1]);
      // No overlong forms, no UTF-16 halves, nothing above U+10FFFF.
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
          (c == 0xF4 && c1 >= 0x90))
        valid = false;
    }
    if (!valid) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(raw.substr(i, n));
    i += n;
  }
  return out;
}

struct Captured {
  std::string bytes;
  bool truncated = false;
  void add(const char* data, std::size_t n) {
    const std::size_t room = kDetailLimit - bytes.size();
    bytes.append(data, std::min(n, room));
    if (n > room) truncated = true;
  }
};

// The cleaned text at most kDetailLimit bytes long, cut between characters.
void putDetail(DeliveryOutcome& outcome, Captured& captured) {
  std::string text = cleanDetail(captured.bytes);
  if (text.size() > kDetailLimit) {
    std::size_t cut = kDetailLimit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    captured.truncated = true;
  } else if (captured.truncated && !text.empty()) {
    // The limit may have split the last character; drop its first bytes.
    std::size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) {
      const auto lead = static_cast<unsigned char>(text[start - 1]);
      const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (want > text.size() - start + 1) text.resize(start - 1);
    }
  }
  outcome.detail = std::move(text);
  outcome.detailTruncated = captured.truncated;
}

void setStatus(DeliveryOutcome& outcome, int status) {
  if (WIFEXITED(status)) {
    outcome.exitStatus = WEXITSTATUS(status);
    outcome.delivered = outcome.exitStatus == 0;
    outcome.failure = outcome.delivered ? DeliveryOutcome::Failure::None : DeliveryOutcome::Failure::ExitStatus;
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
    outcome.failure = DeliveryOutcome::Failure::Signal;
  }
}

pid_t waitFor(pid_t pid, int& status, int flags) {
  pid_t r;
  do r = ::waitpid(pid, &status, flags);
  while (r < 0 && errno == EINTR);
  return r;
}

// The program with `input` on its standard input and its output (both streams)
// captured, in a process group of its own that is killed at the limit.
DeliveryOutcome runProgram(const std::vector<std::string>& words, const std::vector<std::string>& environment,
                           std::string_view input, std::chrono::milliseconds limit) {
  DeliveryOutcome outcome;
  Fd inRead, inWrite, outRead, outWrite;
  if (!makePipe(inRead, inWrite) || !makePipe(outRead, outWrite)) {
    outcome.failure = DeliveryOutcome::Failure::CannotStart;
    outcome.error = errno;
    return outcome;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inRead.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 2);
  // Nothing of the caller's beyond the three: not its database, nor its lock.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGALRM, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  inRead.reset();
  outWrite.reset();
  if (spawned != 0) {
    outcome.failure = DeliveryOutcome::Failure::CannotStart;
    outcome.error = spawned;
    return outcome;
  }

  ::fcntl(inWrite.get(), F_SETFL, O_NONBLOCK);
  ::fcntl(outRead.get(), F_SETFL, O_NONBLOCK);
  // Through syscall(): this glibc's <sys/pidfd.h> is unfit for C++ (no extern "C").
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (input.empty()) inWrite.reset();

  Captured captured;
  std::size_t written = 0;
  auto deadline = Clock::now() + limit;
  char buffer[65536];

  // A few pipefuls at a time: a writer faster than this loop must not keep it from
  // the clock, nor a descendant that writes on after the program's end.
  auto readOutput = [&] {
    for (int round = 0; round < 16; ++round) {
      const ssize_t n = ::read(outRead.get(), buffer, sizeof buffer);
      if (n > 0) {
        captured.add(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno != EAGAIN) outRead.reset();
      return;
    }
  };

  // Its end is seen without reaping it, so that the group's id stays its own while
  // the rest of the group is killed.
  auto ended = [&](int flags) {
    siginfo_t info{};
    int r;
    do r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | flags);
    while (r < 0 && errno == EINTR);
    return r == 0 && info.si_pid == pid;
  };
  bool killed = false;
  for (;;) {
    pollfd fds[3];
    nfds_t count = 0;
    int inAt = -1, outAt = -1;
    if (inWrite.open()) {
      inAt = static_cast<int>(count);
      fds[count++] = {inWrite.get(), POLLOUT, 0};
    }
    if (outRead.open()) {
      outAt = static_cast<int>(count);
      fds[count++] = {outRead.get(), POLLIN, 0};
    }
    if (pidfd.open()) fds[count++] = {pidfd.get(), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    int wait = static_cast<int>(std::clamp<long long>(left, 0, 60000));
    if (!pidfd.open()) wait = std::min(wait, kExitTickMs);
    const int ready = ::poll(fds, count, wait);
    if (ready < 0 && errno != EINTR) {
      killed = true;  // poll itself failed: the program must not outlive the call
      break;
    }
    if (ready > 0 && inAt >= 0 && fds[inAt].revents) {
      const ssize_t n = ::write(inWrite.get(), input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // EPIPE: the program closed its input, which is its business; its status tells.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) inWrite.reset();
    }
    if (ready > 0 && outAt >= 0 && fds[outAt].revents) readOutput();
    if (ended(WNOHANG)) break;
    if (Clock::now() >= deadline) {
      if (killed) break;
      killed = true;
      ::kill(-pid, SIGTERM);
      deadline = Clock::now() + kKillGrace;
    }
  }
  if (killed) {
    ::kill(-pid, SIGKILL);  // the whole group, while the child's id still holds it
    ended(0);
  }
  int st = 0;
  waitFor(pid, st, 0);
  // What the pipe still holds; a descendant that keeps it open is not waited for.
  if (outRead.open()) readOutput();

  setStatus(outcome, st);
  if (killed) {
    outcome.delivered = false;
    outcome.failure = DeliveryOutcome::Failure::TimeLimit;
  }
  putDetail(outcome, captured);
  return outcome;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool ownVariable(std::string_view name) {
  return name == kEnvKey || name == kEnvPriority || name == kEnvSubject || name == kEnvText;
}

bool goodVariableName(std::string_view name) {
  constexpr std::string_view kPrefix = "RAD_ALERT_";
  if (!startsWith(name, kPrefix) || name.size() == kPrefix.size() || ownVariable(name)) return false;
  return std::all_of(name.begin() + kPrefix.size(), name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

// The caller's environment without any RAD_ALERT_* of its own (a stale one would
// pass for this alert's), then the alert's.
std::optional<std::vector<std::string>> commandEnvironment(const AlertMessage& message, int priority) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (!startsWith(*e, "RAD_ALERT_")) env.emplace_back(*e);
  auto put = [&](std::string_view name, std::string_view value) {
    if (value.find('\0') != std::string_view::npos) return false;
    env.push_back(std::string(name) + "=" + std::string(value));
    return true;
  };
  if (!put(kEnvKey, message.key) || !put(kEnvPriority, std::to_string(priority)) ||
      !put(kEnvSubject, message.subject) || !put(kEnvText, message.body))
    return std::nullopt;
  for (const auto& [name, value] : message.environment) {
    if (!goodVariableName(name) || !put(name, value)) return std::nullopt;
    for (std::size_t i = 0; i + 1 < env.size(); ++i)
      if (startsWith(env[i], name + "=")) return std::nullopt;  // given twice
  }
  return env;
}

std::vector<std::string> callerEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

// local@domain in plain ASCII: no blank, no line end, no comma or bracket that would
// make one value two addresses or a header of its own, no "-" first (an option).
bool plainAddress(std::string_view a) {
  const std::size_t at = a.find('@');
  if (a.empty() || a.size() > 254 || a.front() == '-' || at == 0 || at == std::string_view::npos ||
      at + 1 == a.size() || a.find('@', at + 1) != std::string_view::npos)
    return false;
  constexpr std::string_view kLocal = "!#$%&'*+-/=?^_`{|}~.";
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  const std::string_view local = a.substr(0, at), domain = a.substr(at + 1);
  return std::all_of(local.begin(), local.end(),
                     [&](char c) { return alnum(c) || kLocal.find(c) != std::string_view::npos; }) &&
         std::all_of(domain.begin(), domain.end(), [&](char c) { return alnum(c) || c == '-' || c == '.'; }) &&
         domain.front() != '.' && domain.front() != '-';
}

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || !plainAddress(std::string("x@") + name)) return "localhost";
  return name;
}

// RFC 5322's date in UTC, spelt without the locale's names.
std::string mailDate(std::time_t now) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  ::gmtime_r(&now, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[t.tm_wday], t.tm_mday,
                kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// RFC 2047 B encoded-words, each whole characters of UTF-8, on folded lines that stay
// within 76 characters, the first behind "Subject: " too. A line end in the subject
// becomes a blank: the subject is one line.
std::string encodedSubject(std::string_view subject) {
  if (subject.empty()) return "";
  std::string text(subject);
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  constexpr std::size_t kBytesPerWord = 36;  // 48 base64 digits + "=?UTF-8?B?" + "?="
  std::string out;
  std::size_t i = 0;
  do {
    std::size_t end = std::min(text.size(), i + kBytesPerWord);
    while (end < text.size() && end > i + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out += "\n ";
    out += "=?UTF-8?B?" + output::base64(std::string_view(text).substr(i, end - i)) + "?=";
    i = end;
  } while (i < text.size());
  return out;
}

// The key as a Message-ID's left part: letters, digits and "-" kept, every other byte
// "_" and two hex digits, so that two keys never give one identifier and a retry of
// the same event gives the same one.
std::string messageIdPart(std::string_view key) {
  std::string out = "rad-alert.";
  for (char c : key) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-') {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "_%02X", b);
      out += hex;
    }
  }
  return out;
}

// The text in its canonical form (RFC 2045: CRLF line ends) in base64 lines.
std::string base64Lines(std::string_view text) {
  std::string canonical;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) canonical += '\r';
    canonical += text[i];
  }
  const std::string all = output::base64(canonical);
  std::string out;
  for (std::size_t i = 0; i < all.size(); i += 76) out += all.substr(i, 76) + "\n";
  return out;
}

std::string mailText(const AlertMessage& message, const std::string& sender,
                     const std::vector<std::string>& recipients) {
  std::string to;
  for (const std::string& r : recipients) to += (to.empty() ? "" : ", ") + r;
  const std::string domain = sender.substr(sender.find('@') + 1);
  return "From: " + sender + "\nTo: " + to + "\nSubject: " + encodedSubject(message.subject) +
         "\nDate: " + mailDate(std::time(nullptr)) + "\nMessage-ID: <" + messageIdPart(message.key) + "@" + domain +
         ">\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n"
         "Auto-Submitted: auto-generated\n\n" +
         base64Lines(message.body);
}

// Every line of the subject and the body its own entry with the priority prefix;
// empty lines are left out (an empty entry tells nothing).
std::string journalLines(const AlertMessage& message, int priority) {
  const std::string prefix = "<" + std::to_string(priority) + ">";
  std::string out;
  const std::string all = message.subject + "\n" + message.body;
  std::size_t i = 0;
  while (i <= all.size()) {
    std::size_t end = all.find_first_of("\r\n", i);
    if (end == std::string::npos) end = all.size();
    if (end > i) out += prefix + all.substr(i, end - i) + "\n";
    i = end + 1;
  }
  return out;
}

// A descriptor that takes no more (a full pipe without O_NONBLOCK blocks, as any
// writer of its output would) is waited for up to the limit.
DeliveryOutcome writeJournal(int fd, const std::string& lines, std::chrono::milliseconds limit) {
  DeliveryOutcome outcome;
  const auto deadline = Clock::now() + limit;
  std::size_t done = 0;
  while (done < lines.size()) {
    const ssize_t n = ::write(fd, lines.data() + done, lines.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && Clock::now() < deadline) {
      pollfd p{fd, POLLOUT, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 60000)));
      continue;
    }
    if (n <= 0) {
      outcome.failure = DeliveryOutcome::Failure::WriteFailed;
      outcome.error = n < 0 ? errno : EIO;
      return outcome;
    }
    done += static_cast<std::size_t>(n);
  }
  outcome.delivered = true;
  return outcome;
}

DeliveryOutcome refused(DeliveryOutcome::Failure why) {
  DeliveryOutcome outcome;
  outcome.failure = why;
  return outcome;
}

}  // namespace

DeliveryOutcome deliver(const AlertMessage& message, const DeliveryTarget& target,
                        std::chrono::milliseconds timeLimit) {
  using Failure = DeliveryOutcome::Failure;
  const int priority = std::clamp(message.priority, 0, 7);
  SigpipeHold hold;
  switch (target.kind) {
    case DeliveryTarget::Kind::Command: {
      if (target.command.empty() || target.command.front().empty()) return refused(Failure::BadTarget);
      for (const std::string& w : target.command)
        if (w.find('\0') != std::string::npos) return refused(Failure::BadTarget);
      auto env = commandEnvironment(message, priority);
      if (!env) return refused(Failure::BadMessage);
      return runProgram(target.command, *env, message.json, timeLimit);
    }
    case DeliveryTarget::Kind::Mail: {
      const std::string sender = target.sender.empty() ? "radarchive@" + hostName() : target.sender;
      if (target.recipients.empty() || !plainAddress(sender) || target.sendmail.empty() ||
          !std::all_of(target.recipients.begin(), target.recipients.end(),
                       [](const std::string& r) { return plainAddress(r); }))
        return refused(Failure::BadTarget);
      // -t: the recipients come from the message's own headers, none on the command
      // line; -oi: a line of one "." is text, not the end.
      return runProgram({target.sendmail, "-t", "-oi"}, callerEnvironment(),
                        mailText(message, sender, target.recipients), timeLimit);
    }
    case DeliveryTarget::Kind::Journal:
      return writeJournal(target.journalFd, journalLines(message, priority), timeLimit);
  }
  return refused(Failure::BadTarget);
}

}  // namespace rad::stations
