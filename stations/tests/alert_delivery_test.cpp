// Deliveries through real processes: shell scripts stand in for the operator's command
// and for sendmail and write down what they were given.
#include "stations/core/alert_delivery.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "stations/texts/delivery_texts.h"
#include "tests/support/temp_dir.h"

namespace rad::stations {
namespace {

using Failure = DeliveryOutcome::Failure;
using namespace std::chrono_literals;

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The iterator holds a descriptor of its own while it counts. It does so in every call, so two
// counts can be compared even though each is one too high.
int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Each digit shifts six bits in, and a byte comes out once eight or more are waiting. "QUI=" has
// digits 16, 20, 8: after two, group is 1044 with 12 bits, and 1044 >> 4 is 65, 'A'; after the
// third, 66824 >> 2 masked to a byte is 66, 'B'; the padding is skipped.
std::string decodeBase64(std::string_view text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    const auto at = kDigits.find(c);
    if (at == std::string::npos) continue;  // padding, line ends
    group = (group << 6) | static_cast<uint32_t>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Bytes already given out stay in group, so the mask has to drop them. At most 12 low bits
      // matter at any time, and the older ones may fall off the top of the 32.
      out += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return out;
}

// A message that is accepted as it stands: tests change one field of a copy, so a refusal can only
// come from that field. The colons in the key matter to the Message-ID check, the Cyrillic text to
// the mail encoding, and RAD_ALERT_RULE to the case of a variable given twice.
AlertMessage sampleAlert() {
  AlertMessage m;
  m.key = "level:1234:2027-01-02T10:00:00Z:begin";
  m.json = R"({"rule":"level","instrument":1234,"text":"Превышен уровень 200 Бк/м³"})";
  m.environment = {{"RAD_ALERT_INSTRUMENT", "1234"},
                   {"RAD_ALERT_STATION", "Обнинск-2"},
                   {"RAD_ALERT_RULE", "level"},
                   {"RAD_ALERT_PHASE", "begin"},
                   {"RAD_ALERT_TIME", "2027-01-02T10:00:00Z"}};
  m.subject = "Тревога: станция «Обнинск-2», прибор 1234 — средняя за 24 ч выше уровня 200 Бк/м³";
  m.body = "Средняя за 24 ч: 310 ± 40 Бк/м³.\nУровень: 200 Бк/м³.\n";
  m.priority = 2;
  return m;
}

// GoogleTest makes a new fixture object for each test, so each has its own folder and finds no
// file left by another.
class Delivery : public ::testing::Test {
 protected:
  // A shell script of the test's own; `$1` in it is the test's folder.
  std::string script(const std::string& name, const std::string& body) {
    const std::string path = dir_.pathOf(name);
    // The stream is a temporary, closed at the end of this statement. It must be closed before the
    // script is run, because Linux refuses to execute a file that is still open for writing
    // (ETXTBSY).
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // The words after the path reach the script as `$1`, `$2` and so on: the folder first, then
  // whatever the test adds in `more`.
  DeliveryTarget command(const std::string& path, std::vector<std::string> more = {}) {
    DeliveryTarget t;
    t.kind = DeliveryTarget::Kind::Command;
    t.command = {path, dir_.path.string()};
    t.command.insert(t.command.end(), more.begin(), more.end());
    return t;
  }
  // Every delivery leaves no child and no descriptor behind, and SIGPIPE as it was.
  DeliveryOutcome run(const AlertMessage& m, const DeliveryTarget& t, std::chrono::milliseconds limit = 20s) {
    // Counted just before the delivery, so descriptors the test itself holds, such as a pipe or
    // the marker file, are in both counts and do not disturb the comparison.
    const int before = openDescriptors();
    const DeliveryOutcome outcome = deliver(m, t, limit);
    EXPECT_EQ(openDescriptors(), before);
    // With WNOHANG a child still running gives 0 and a finished but unreaped one gives its pid.
    // Only -1 with ECHILD means that there is no child at all, so errno is read next, before
    // another call can change it.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    sigset_t mask;
    // A null new set makes this a pure query of the calling thread's mask; SIG_SETMASK has no
    // effect here.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGPIPE), 0);
    return outcome;
  }
  // A file that was never written reads as empty text, so a script that did not run shows up as a
  // failed comparison and not as an exception.
  std::string file(const std::string& name) { return readAll(dir_.path / name); }

  test::TempDir dir_;
};

TEST_F(Delivery, CommandGetsTheAlertOnStdinInItsEnvironmentAndItsWordsUntouched) {
  AlertMessage m = sampleAlert();
  // More than a pipe holds, so that the writes go round the loop.
  m.json = R"({"pad":")" + std::string(300000, 'x') + R"(","text":"Ж"})";
  ::setenv("RAD_ALERT_STALE", "from the caller", 1);
  // Without O_CLOEXEC this descriptor would pass into the command unless the delivery closes it
  // there; the listing in `fds` shows whether it did.
  const int marker = ::open(dir_.pathOf("marker").c_str(), O_WRONLY | O_CREAT, 0600);  // no O_CLOEXEC
  // The script records each channel in a file of its own. `env -0` ends entries with a NUL because
  // the alert's text holds line ends. The redirection of `ls` applies to `ls` alone, so the shell
  // listed under `$$` still shows its own output as a pipe.
  const std::string path = script("notify", R"(cat > "$1/stdin"
env -0 > "$1/env"
printf '[%s]\n' "$@" > "$1/argv"
ls -l /proc/$$/fd > "$1/fds"
echo "принято"
)");
  // Each added word would change in a shell's hands: the first would split in two, the second
  // would run `touch`, the third would be expanded. They have to arrive as three arguments, letter
  // for letter.
  const DeliveryOutcome outcome = run(m, command(path, {"два слова", "; touch pwned", "$HOME"}));
  ::close(marker);
  ::unsetenv("RAD_ALERT_STALE");

  EXPECT_TRUE(outcome.delivered);
  EXPECT_EQ(outcome.failure, Failure::None);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.detail, "принято\n");
  EXPECT_EQ(file("stdin"), m.json);
  EXPECT_EQ(file("argv"), "[" + dir_.path.string() + "]\n[два слова]\n[; touch pwned]\n[$HOME]\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.path / "pwned"));

  std::map<std::string, std::string> alertVariables;
  bool pathKept = false;
  std::istringstream env(file("env"));
  // Splitting at NUL keeps RAD_ALERT_TEXT whole although it spans several lines.
  for (std::string entry; std::getline(env, entry, '\0');) {
    const std::string name = entry.substr(0, entry.find('='));
    // The value starts one past the name, over the '='. For RAD_ALERT_KEY, 13 characters long,
    // that is offset 14.
    if (name.rfind("RAD_ALERT_", 0) == 0) alertVariables[name] = entry.substr(name.size() + 1);
    pathKept = pathKept || name == "PATH";
  }
  // The message's own variables plus the four that deliver() adds from its fields. The maps must
  // be equal, so an extra RAD_ALERT_ variable fails the test just as a lost one does, while
  // variables such as PATH still have to come through.
  std::map<std::string, std::string> expected(m.environment.begin(), m.environment.end());
  expected["RAD_ALERT_KEY"] = m.key;
  expected["RAD_ALERT_PRIORITY"] = "2";
  expected["RAD_ALERT_SUBJECT"] = m.subject;
  expected["RAD_ALERT_TEXT"] = m.body;
  EXPECT_EQ(alertVariables, expected);  // and no stale one of the caller's
  EXPECT_TRUE(pathKept);

  // Only its three streams, all pipes; not the caller's descriptor.
  const std::string fds = file("fds");
  // Pipes are counted and not lines, since the shell may also hold its own script open, which is
  // no pipe.
  std::size_t pipes = 0;
  for (std::size_t at = fds.find("pipe:"); at != std::string::npos; at = fds.find("pipe:", at + 1)) ++pipes;
  EXPECT_EQ(pipes, 3u) << fds;
  EXPECT_EQ(fds.find("marker"), std::string::npos) << fds;
}

TEST_F(Delivery, CommandThatFailsIsNotDelivered) {
  // `exitStatus` is -1 when a signal ended the program, and `signal` is 0 when it exited by
  // itself; the two cases check both ways round.
  struct Case {
    const char* name;
    std::string body;
    Failure failure;
    int exitStatus;
    int signal;
    std::string detail;
  };
  // The first case writes to stderr, so that stream reaches `detail` too. Its escape byte (octal
  // 033) becomes '?', its byte 0xFF (octal 377), which UTF-8 never uses, becomes the three bytes
  // of U+FFFD, and the line end stays.
  const std::vector<Case> cases = {
      // Its words kept, made fit for a text column: no escape, no stray byte.
      {"exit3", "printf 'сломано\\033[1m\\377\\n' >&2; exit 3\n", Failure::ExitStatus, 3, 0,
       "сломано?[1m\xEF\xBF\xBD\n"},
      {"signal", "kill -USR1 $$\n", Failure::Signal, -1, SIGUSR1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeliveryOutcome outcome = run(sampleAlert(), command(script(c.name, c.body)));
    EXPECT_FALSE(outcome.delivered);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_EQ(outcome.signal, c.signal);
    EXPECT_EQ(outcome.detail, c.detail);
  }

  // A program that could not be started is told apart from one that ran and failed: the outcome
  // carries the errno of the start and no exit status is looked at.
  const DeliveryOutcome missing = run(sampleAlert(), command(dir_.pathOf("no-such-program")));
  EXPECT_EQ(missing.failure, Failure::CannotStart);
  EXPECT_EQ(missing.error, ENOENT);
  // Not looked up on PATH: a bare name is a file in the working folder.
  EXPECT_EQ(run(sampleAlert(), command("sh")).failure, Failure::CannotStart);
}

TEST_F(Delivery, CommandOrEnvironmentThatCannotBePassedOnIsRefusedUnrun) {
  // The script's only act is to leave a file, so the file's absence shows that the refusal came
  // before anything was started.
  const std::string path = script("notify", "touch \"$1/ran\"\n");
  DeliveryTarget none = command(path);
  none.command.clear();
  EXPECT_EQ(run(sampleAlert(), none).failure, Failure::BadTarget);
  // The last value is built with its length, 3, because a string made from the bare literal would
  // stop at the NUL and hold only "a". An environment entry ends at its first NUL, so such a value
  // could not arrive whole.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"PATH", "/tmp"},              // not an alert's
           {"RAD_ALERT_", "x"},           // no name after the prefix
           {"RAD_ALERT_rule", "x"},       // not capitals
           {"RAD_ALERT_A=B", "x"},        // would set another
           {"RAD_ALERT_KEY", "other"},    // deliver() sets it
           {"RAD_ALERT_RULE", "second"},  // given twice (sampleAlert has it)
           {"RAD_ALERT_X", std::string("a\0b", 3)}}) {
    SCOPED_TRACE(name);
    AlertMessage m = sampleAlert();
    // Added to a complete message, so this entry is the sole reason for the refusal;
    // RAD_ALERT_RULE becomes a repeat only because the sample already has one.
    m.environment.emplace_back(name, value);
    EXPECT_EQ(run(m, command(path)).failure, Failure::BadMessage);
    EXPECT_FALSE(std::filesystem::exists(dir_.path / "ran"));
  }
  // Has to come after the refusals, since it creates the very file they expect to be absent.
  EXPECT_TRUE(run(sampleAlert(), command(path)).delivered);  // the script itself would run
  EXPECT_TRUE(std::filesystem::exists(dir_.path / "ran"));
}

// Alive while /proc shows it and it is no zombie.
bool running(pid_t pid) {
  const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
  // The program's name stands in parentheses and may itself hold spaces or a ')', so the last one
  // is searched for; the state letter is two further on. In "42 (sleep) S" the parenthesis is at 9
  // and the state at 11. A process that is gone gives empty text and counts as not running.
  const auto close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

TEST_F(Delivery, CommandThatHangsIsKilledWithItsGroupAtTheLimit) {
  // It and its child ignore SIGTERM: only the group's SIGKILL ends them.
  const std::string path = script("hang", R"(trap '' TERM
sleep 600 &
echo $! > "$1/child"
echo waiting
wait
)");
  const auto start = std::chrono::steady_clock::now();
  const DeliveryOutcome outcome = run(sampleAlert(), command(path), 300ms);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(outcome.delivered);
  EXPECT_EQ(outcome.failure, Failure::TimeLimit);
  // The ignored SIGTERM leaves SIGKILL as the signal that ends the script. The `sleep` inherits
  // the ignoring, because an ignored signal stays ignored across exec.
  EXPECT_EQ(outcome.signal, SIGKILL);
  EXPECT_LT(took, 30s);  // the limit and the grace, far from the 600 s it would take
  const pid_t child = std::stoi(file("child"));
  // The `sleep` is a grandchild, which waitpid() here cannot wait for. Whoever inherits it reaps
  // it in its own time, so /proc is polled for a while instead of being read once.
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (running(child) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(running(child));
}

TEST_F(Delivery, OutputIsKeptUpToTheLimitAndCutBetweenCharacters) {
  // 26 bytes: twelve Cyrillic letters of two bytes, a space and the line end. With characters of
  // two bytes, a cut at a fixed size could fall inside one.
  const std::string line = "строка вывода\n";
  const DeliveryOutcome outcome =
      run(sampleAlert(), command(script("flood", "yes 'строка вывода' | head -c 5000000\n")));
  EXPECT_TRUE(outcome.delivered);
  EXPECT_TRUE(outcome.detailTruncated);
  // An assertion that stops the test, because the comparisons below index `whole` by this size and
  // `whole` is built only to the limit plus one line.
  ASSERT_LE(outcome.detail.size(), kDetailLimit);
  // A UTF-8 character has at most four bytes, so going back to a character's start gives up three
  // at most.
  EXPECT_GE(outcome.detail.size(), kDetailLimit - 3);
  std::string whole;
  while (whole.size() < kDetailLimit + line.size()) whole += line;
  EXPECT_EQ(whole.substr(0, outcome.detail.size()), outcome.detail);
  // The first byte dropped must not be a continuation byte (10xxxxxx). The letter "с" is D1 81: a
  // cut after D1 would leave 81 here, and 81 & C0 is 80.
  EXPECT_NE(static_cast<unsigned char>(whole[outcome.detail.size()]) & 0xC0, 0x80);

  // What is dropped is not kept meanwhile either: 64 MiB leave the caller's peak
  // memory as it was.
  const auto peak = [] {
    // ru_maxrss is a high-water mark that never falls, so the difference between two readings
    // shows memory taken in between even if it was freed again.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // KiB
  };
  const long before = peak();
  EXPECT_TRUE(run(sampleAlert(), command(script("zeros", "head -c 67108864 /dev/zero\n"))).delivered);
  // Both readings are in KiB, so the allowance is 16 MiB against the 64 MiB written; keeping the
  // whole output would exceed it.
  EXPECT_LT(peak() - before, 16 * 1024);

  // One that never stops writing is bounded as well, and ended at the limit.
  const DeliveryOutcome endless = run(sampleAlert(), command(script("endless", "yes\n")), 300ms);
  EXPECT_EQ(endless.failure, Failure::TimeLimit);
  EXPECT_TRUE(endless.detailTruncated);
  EXPECT_LE(endless.detail.size(), kDetailLimit);
}

TEST_F(Delivery, CommandThatClosesItsInputAtOnceDoesNotEndTheCaller) {
  AlertMessage m = sampleAlert();
  // 1 MiB, far more than a pipe holds, so the caller is still writing when the script closes its
  // end. That write then fails, yet the script exits with 0 and the delivery counts.
  m.json.assign(1 << 20, ' ');
  const DeliveryOutcome outcome = run(m, command(script("deaf", "exec 0<&-\necho closed\n")));
  EXPECT_TRUE(outcome.delivered);
  EXPECT_EQ(outcome.detail, "closed\n");
}

// Length rules apply to the lines as written and values to the joined headers, so both forms are
// kept.
struct Mail {
  std::map<std::string, std::string> headers;  // folded lines joined
  std::vector<std::string> lines;              // the header part as written
  std::string body;
};

// Headers run up to the first empty line; without one, the whole text is headers and the body is
// empty. A folded line keeps its leading space when joined, so two encoded words stay separated by
// one space.
Mail parseMail(const std::string& text) {
  Mail mail;
  const auto end = text.find("\n\n");
  std::istringstream head(text.substr(0, end));
  std::string last;
  for (std::string l; std::getline(head, l);) {
    mail.lines.push_back(l);
    if (!l.empty() && l[0] == ' ') {
      mail.headers[last] += l;
    } else {
      last = l.substr(0, l.find(':'));
      // Skips the colon and the one space after it: in "To: a@b" the name has two characters and
      // the value starts at offset 4.
      mail.headers[last] = l.substr(last.size() + 2);
    }
  }
  mail.body = end == std::string::npos ? "" : text.substr(end + 2);
  return mail;
}

// The words' text; a word that starts inside a character (RFC 2047 wants whole ones)
// marks itself.
std::string decodeWords(const std::string& value) {
  static const std::regex kWord(R"(=\?UTF-8\?B\?([A-Za-z0-9+/=]+)\?=)");
  std::string out;
  // Only the words are visited, so the space between two of them is left out of the text, as RFC
  // 2047 asks of adjacent encoded words.
  for (auto it = std::sregex_iterator(value.begin(), value.end(), kWord); it != std::sregex_iterator(); ++it) {
    const std::string word = decodeBase64((*it)[1].str());
    if (!word.empty() && (static_cast<unsigned char>(word[0]) & 0xC0) == 0x80) out += "<split>";
    out += word;
  }
  return out;
}

class MailDelivery : public Delivery {
 protected:
  DeliveryTarget mail(std::vector<std::string> recipients, int status = 0) {
    DeliveryTarget t;
    t.kind = DeliveryTarget::Kind::Mail;
    t.recipients = std::move(recipients);
    t.sender = "radon@station.example.org";
    // The delivery chooses sendmail's arguments, so the script gets no folder in `$1` and the
    // paths are written into it. Each delivery overwrites `argv` and `mail`: a test that sends
    // twice must read the first message before the second goes out. The script takes the whole
    // message before it exits with `status`.
    t.sendmail = script("sendmail", "printf '[%s]\\n' \"$@\" > '" + dir_.pathOf("argv") + "'\ncat > '" +
                                        dir_.pathOf("mail") + "'\nexit " + std::to_string(status) + "\n");
    return t;
  }
};

TEST_F(MailDelivery, SendmailGetsAWholeMessageWithItsRecipientsInTheHeaders) {
  const AlertMessage m = sampleAlert();
  const DeliveryOutcome outcome = run(m, mail({"ops@example.org", "duty.officer+radon@lab.example.net"}));
  EXPECT_TRUE(outcome.delivered);
  // No address is on the command line: `-t` has sendmail take the recipients from the headers.
  // `-oi` keeps a line with a single dot from ending the message.
  EXPECT_EQ(file("argv"), "[-t]\n[-oi]\n");
  Mail sent = parseMail(file("mail"));
  EXPECT_EQ(sent.headers["From"], "radon@station.example.org");
  EXPECT_EQ(sent.headers["To"], "ops@example.org, duty.officer+radon@lab.example.net");
  EXPECT_EQ(decodeWords(sent.headers["Subject"]), m.subject);
  EXPECT_TRUE(
      std::regex_match(sent.headers["Subject"], std::regex(R"(=\?UTF-8\?B\?[^ ?]+\?=( =\?UTF-8\?B\?[^ ?]+\?=)*)")))
      << sent.headers["Subject"];
  // Each ':' of the key becomes "_3A", its code in hexadecimal, and the part after '@' is the
  // sender's domain.
  EXPECT_EQ(sent.headers["Message-ID"],
            "<rad-alert.level_3A1234_3A2027-01-02T10_3A00_3A00Z_3Abegin@station.example.org>");
  EXPECT_TRUE(std::regex_match(
      sent.headers["Date"],
      std::regex(
          R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d \+0000)")))
      << sent.headers["Date"];
  EXPECT_EQ(sent.headers["MIME-Version"], "1.0");
  EXPECT_EQ(sent.headers["Content-Type"], "text/plain; charset=UTF-8");
  EXPECT_EQ(sent.headers["Content-Transfer-Encoding"], "base64");
  EXPECT_EQ(decodeBase64(sent.body), "Средняя за 24 ч: 310 ± 40 Бк/м³.\r\nУровень: 200 Бк/м³.\r\n");  // RFC 2045's CRLF
  // RFC 2047's lines of encoded words; the identifier, which no line end may split,
  // within RFC 5322's hard limit.
  for (const std::string& l : sent.lines) EXPECT_LE(l.size(), l.starts_with("Message-ID") ? 998u : 76u) << l;
  for (const std::string& l : sent.lines) EXPECT_EQ(l.find_first_of("\r\x80"), std::string::npos) << l;

  // Another event, another identifier, even where escaping could make them meet.
  AlertMessage other = m;
  // If only ':' were escaped, "level:1234" would turn into "level_3A1234", which is this key as it
  // stands, and two events would share an identifier. They stay apart only if '_' is changed as
  // well.
  other.key = "level_3A1234";
  run(other, mail({"ops@example.org"}));
  AlertMessage near = m;
  near.key = "level:1234";
  const std::string otherId = parseMail(file("mail")).headers["Message-ID"];
  run(near, mail({"ops@example.org"}));
  EXPECT_NE(parseMail(file("mail")).headers["Message-ID"], otherId);
}

TEST_F(MailDelivery, RecipientThatCouldAddAHeaderOrAnOptionIsRefusedUnsent) {
  for (const std::vector<std::string>& recipients :
       std::vector<std::vector<std::string>>{{},
                                             {"ops@example.org\nBcc: all@example.org"},
                                             {"ops@example.org\r"},
                                             {"-oQ/tmp/x@example.org"},
                                             {"ops@example.org, other@example.org"},
                                             {"Ops <ops@example.org>"},
                                             {"ops@"},
                                             {"оператор@example.org"},
                                             {"ops@example.org", "bad address@example.org"}}) {
    // The bad address is the last of its list, so it names the case; in the final list the good
    // one before it does not save the delivery.
    SCOPED_TRACE(recipients.empty() ? "none" : recipients.back());
    EXPECT_EQ(run(sampleAlert(), mail(recipients)).failure, Failure::BadTarget);
  }
  // The sender goes into a header as well, so a line end in it is refused just as in a recipient.
  DeliveryTarget badSender = mail({"ops@example.org"});
  badSender.sender = "radon@example.org\nBcc: all@example.org";
  EXPECT_EQ(run(sampleAlert(), badSender).failure, Failure::BadTarget);
  EXPECT_FALSE(std::filesystem::exists(dir_.path / "argv"));

  // A subject with a line end stays one header.
  AlertMessage m = sampleAlert();
  m.subject = "Тревога\nBcc: all@example.org";
  EXPECT_TRUE(run(m, mail({"ops@example.org"})).delivered);
  Mail sent = parseMail(file("mail"));
  EXPECT_EQ(sent.headers.count("Bcc"), 0u);
  EXPECT_EQ(decodeWords(sent.headers["Subject"]), "Тревога Bcc: all@example.org");
}

TEST_F(MailDelivery, SendmailThatRefusesIsNotDelivered) {
  const DeliveryOutcome outcome = run(sampleAlert(), mail({"ops@example.org"}, 75));
  EXPECT_FALSE(outcome.delivered);
  EXPECT_EQ(outcome.failure, Failure::ExitStatus);
  EXPECT_EQ(outcome.exitStatus, 75);
}

TEST_F(Delivery, JournalLinesEachCarryThePriority) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  DeliveryTarget journal;
  journal.kind = DeliveryTarget::Kind::Journal;
  // The descriptor stays the test's: it serves two deliveries and is closed here afterwards, so
  // deliver() must leave it open.
  journal.journalFd = fds[1];
  AlertMessage m = sampleAlert();
  m.subject = "Тревога: прибор 1234";
  // The line end with a CR loses it and the empty line is left out; each line that remains carries
  // its own "<2>", since the priority is read line by line.
  m.body = "Средняя 310 ± 40\nУровень 200\r\n\nКонец";
  EXPECT_TRUE(run(m, journal).delivered);
  m.priority = 12;  // beyond debug: debug
  m.subject = "второе";
  m.body = "";
  EXPECT_TRUE(run(m, journal).delivered);
  ::close(fds[1]);
  std::string got;
  char buffer[4096];
  // The loop ends when read() gives 0, which happens only once the last write end is closed; that
  // is why the close comes first. Both deliveries are small enough to wait in the pipe until then.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  EXPECT_EQ(got, "<2>Тревога: прибор 1234\n<2>Средняя 310 ± 40\n<2>Уровень 200\n<2>Конец\n<7>второе\n");

  // A reader that is gone: a failed delivery, not a dead caller.
  ::close(fds[0]);
  // A new pipe whose read end is closed before the delivery, so the first write fails with EPIPE.
  // The SIGPIPE that goes with it must not end the test.
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  journal.journalFd = fds[1];
  const DeliveryOutcome gone = run(m, journal);
  ::close(fds[1]);
  EXPECT_FALSE(gone.delivered);
  EXPECT_EQ(gone.failure, Failure::WriteFailed);
  EXPECT_EQ(gone.error, EPIPE);
}

TEST(DeliveryTexts, EveryFailureIsWorded) {
  DeliveryOutcome ok;
  ok.delivered = true;
  EXPECT_EQ(deliveryFailureText(ok), "");
  // A set keeps equal texts once, so seven entries for seven failures show that no two share their
  // words. None may be empty either, because empty text means delivered.
  std::set<std::string> texts;  // each failure its own words
  for (Failure f : {Failure::BadTarget, Failure::BadMessage, Failure::CannotStart, Failure::ExitStatus, Failure::Signal,
                    Failure::TimeLimit, Failure::WriteFailed}) {
    DeliveryOutcome o;
    o.failure = f;
    texts.insert(deliveryFailureText(o));
  }
  EXPECT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts.count(""), 0u);
  DeliveryOutcome status;
  status.failure = Failure::ExitStatus;
  status.exitStatus = 75;
  EXPECT_EQ(deliveryFailureText(status), "программа доставки завершилась с кодом 75");
  DeliveryOutcome missing;
  missing.failure = Failure::CannotStart;
  missing.error = ENOENT;
  EXPECT_EQ(deliveryFailureText(missing), "программа доставки не запустилась: нет такого файла или папки (ENOENT)");
}

}  // namespace
}  // namespace rad::stations
