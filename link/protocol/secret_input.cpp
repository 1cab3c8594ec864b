#include "link/protocol/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

namespace rad::link::protocol {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
termios gSaved{};

// Only async-signal-safe calls: the terminal as it was, then the signal's own end.
extern "C" void restoreEchoAndEnd(int sig) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, "\n", 1);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Echo off for as long as it lives, whatever ends the program meanwhile.
class QuietTerminal {
 public:
  QuietTerminal() {
    if (::tcgetattr(STDIN_FILENO, &gSaved) != 0) return;
    held_ = true;
    struct sigaction restore {};
    restore.sa_handler = restoreEchoAndEnd;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &restore, &previous_[i]);
    termios quiet = gSaved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~QuietTerminal() {
    if (!held_) return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    if (active_) std::fputs("\n", stderr);
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

 private:
  struct sigaction previous_[std::size(kEndingSignals)]{};
  bool held_ = false;    // the terminal's settings were read, the handlers set
  bool active_ = false;  // echo is off
};

SecretLine readBoundedLine(std::string& out) {
  out.clear();
  char c = 0;
  while (std::cin.get(c)) {
    if (c == '\n') return SecretLine::Read;
    // The rest is left unread: the program refuses and ends.
    if (out.size() == kSecretLineLimit) return SecretLine::TooLong;
    out.push_back(c);
  }
  // A last line without its newline still counts.
  return out.empty() ? SecretLine::EndOfInput : SecretLine::Read;
}

}  // namespace

SecretLine readSecretLine(const char* prompt, std::string& out) {
  SecretLine result = SecretLine::EndOfInput;
  if (::isatty(STDIN_FILENO) == 1) {
    // Echo off before the prompt shows: nothing typed at once may be echoed.
    const QuietTerminal quiet;
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    result = readBoundedLine(out);
  } else {
    result = readBoundedLine(out);
  }
  while (!out.empty() && out.back() == '\r') out.pop_back();
  return result;
}

}  // namespace rad::link::protocol
