// orissim: a simulated ОРИС-01 on a pseudo-terminal. Prints the terminal's path on
// its first line of output, then answers the link program's commands until killed.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "command_line/option_table.h"
#include "files/printable_name.h"
#include "files/read_file.h"
#include "files/safe_file.h"
#include "files/texts/file_texts.h"
#include "programs/orissim/instrument.h"
#include "rad_version.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string image, writeImage, link, log, sentLog;
  bool empty = false, lineSpeed = false, noAnswer = false;
  long long delayMs = 0, split = 0, splitGapMs = 30, truncate = -1, clockOffset = 0;
  long long junk = 0, junkSeed = 1;
  std::vector<std::string> drop;
};

[[noreturn]] void failure(const std::string& why) {
  std::fprintf(stderr, "orissim: %s\n", why.c_str());
  std::exit(1);
}

std::string shown(const std::string& s) { return rad::files::printableName(s); }

// A whole number within [low, high]: a delay of minus one second or a million bytes
// of noise a reply is a mistake, not a test.
rad::command_line::Refusal parseNumber(const std::string& s, const std::string& opt, long long low, long long high,
                                       long long& out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno || !end || *end || end == s.c_str() || std::isspace(static_cast<unsigned char>(s[0])) || v < low ||
      v > high)
    return opt + ": нужно целое число от " + std::to_string(low) + " до " + std::to_string(high) + ", а не «" +
           shown(s) + "»";
  out = v;
  return {};
}

// orissim's options; `o` gets what they say. Each may be given again: the last counts
// (--drop adds one more).
rad::command_line::OptionTable table(Options& o) {
  using rad::command_line::Refusal;
  rad::command_line::OptionTable t(
      "orissim", "Имитатор прибора ОРИС-01 на новом псевдотерминале; первая строка вывода — его путь.");
  auto text = [&t](const char* name, const char* valueName, const char* help, std::string& target) {
    t.value(
        name, valueName, help,
        [&target](const std::string& v) {
          target = v;
          return Refusal();
        },
        true);
  };
  auto flag = [&t](const char* name, const char* help, bool& target) {
    t.flag(
        name, help,
        [&target] {
          target = true;
          return Refusal();
        },
        true);
  };
  auto number = [&t](const char* name, const char* valueName, const char* help, long long low, long long high,
                     long long& target) {
    t.value(
        name, valueName, help,
        [name = std::string(name), low, high, &target](const std::string& v) {
          return parseNumber(v, name, low, high, target);
        },
        true);
  };
  text("--image", "ФАЙЛ",
       "память прибора из файла полной памяти (*.rad), дополненного\n"
       "или обрезанного до 8195 байт (дальше файл не читается);\n"
       "без него — встроенный образ",
       o.image);
  flag("--empty", "начать с очищенной памятью", o.empty);
  text("--write-image", "ФАЙЛ", "записать образ памяти в ФАЙЛ и завершиться", o.writeImage);
  text("--link", "ПУТЬ",
       "создать также символьную ссылку ПУТЬ на терминал (ссылка,\n"
       "оставшаяся там от прошлого запуска, заменяется, другой файл — нет)",
       o.link);
  flag("--line-speed", "передавать в темпе линии: 11 битовых интервалов на байт при 9600 бод", o.lineSpeed);
  flag("--no-answer", "принимать и записывать команды, ничего не отвечая", o.noAnswer);
  number("--delay", "МС", "ждать МС миллисекунд (0 … 3600000) перед каждым ответом", 0, 3'600'000, o.delayMs);
  number("--split", "N", "посылать каждый ответ частями по N байт (1 … 65536)", 1, 65536, o.split);
  number("--split-gap", "МС", "пауза между частями (0 … 60000, по умолчанию 30)", 0, 60'000, o.splitGapMs);
  number("--truncate", "N", "прервать передачу данных после N байт (с маркером; 0 … 65536)", 0, 65536, o.truncate);
  number("--clock-offset", "С",
         "часы прибора идут на С секунд впереди часов компьютера\n"
         "(от -3153600000 до 3153600000, то есть до 100 лет)",
         -3'153'600'000LL, 3'153'600'000LL, o.clockOffset);
  number("--junk", "N",
         "перед каждым ответом от 1 до N (1 … 1000) случайных байт из тех,\n"
         "что программа связи должна пропускать в ожидании этого ответа",
         1, 1000, o.junk);
  number("--junk-seed", "S",
         "начальное значение этих байт (0 … 4294967295, по умолчанию 1):\n"
         "каждый раз тот же ход",
         0, 4'294'967'295LL, o.junkSeed);
  t.value(
      "--drop", "КОМАНДА",
      "оставить первую команду КОМАНДА (текст без CR) без ответа;\n"
      "можно указать несколько раз; \"\" — пустой CR подтверждения",
      [&o](const std::string& v) {
        o.drop.push_back(v);
        return Refusal();
      },
      true);
  text("--log", "ФАЙЛ", "дописывать каждую принятую команду в ФАЙЛ, по одной в строке", o.log);
  text("--sent-log", "ФАЙЛ", "дописывать в ФАЙЛ команду каждого ответа, ушедшего в линию целиком", o.sentLog);
  t.footer(
      "Отвечает на команды, пока его не остановят сигналом (SIGTERM, SIGINT).\n"
      "Код выхода: 0 образ записан (--write-image), 1 ошибка терминала или файла,\n"
      "2 неверный вызов.\n");
  return t;
}

Options parse(int argc, char** argv) {
  Options o;
  const rad::command_line::OptionTable options = table(o);
  const rad::command_line::Parsed parsed = options.parse(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> status = options.answered(parsed, "orissim", kRadVersion, 2)) std::exit(*status);
  return o;
}

// At most one memory's worth is read: a longer file, or one that never ends, is cut
// there. Only a regular file: a FIFO or device is refused at once rather than waited on.
std::vector<uint8_t> readImage(const std::string& path) {
  const rad::files::FileBytes f =
      rad::files::readFile(path, rad::programs::orissim::kMemoryBytes, rad::files::PastLimit::Cut);
  if (!f.ok()) failure("невозможно прочитать образ " + shown(path) + ": " + rad::files::faultReason(*f.failure));
  return {f.bytes.begin(), f.bytes.end()};
}

// A link left by an earlier run is replaced; any other file in its place is kept and
// the simulator does not start.
void makeLink(const std::string& link, const std::string& terminal) {
  struct stat st {};
  if (lstat(link.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) failure("невозможно создать ссылку " + shown(link) + ": " + rad::files::kReasonDirectory);
    if (!S_ISLNK(st.st_mode))
      failure("невозможно создать ссылку " + shown(link) + ": там уже есть файл, и это не ссылка");
    if (unlink(link.c_str()) != 0 && errno != ENOENT)
      failure("невозможно заменить ссылку " + shown(link) + ": " + rad::files::systemReason(errno));
  }
  if (symlink(terminal.c_str(), link.c_str()) != 0)
    failure("невозможно создать ссылку " + shown(link) + ": " + rad::files::systemReason(errno));
}

// The link made, and the terminal it leads to, for the ending to remove: a link that
// stays would make a later process on that terminal look busy. A link that leads
// elsewhere by then (a later simulator's) is left.
char linkMade[4096], linkTarget[256];
void removeLink() {
  if (!linkMade[0]) return;
  char now[sizeof linkTarget];
  const ssize_t n = readlink(linkMade, now, sizeof now - 1);
  if (n >= 0 && std::size_t(n) == std::strlen(linkTarget) && std::memcmp(now, linkTarget, std::size_t(n)) == 0)
    unlink(linkMade);
  linkMade[0] = 0;
}
extern "C" void endOnSignal(int sig) {
  removeLink();  // readlink and unlink only: safe in a handler
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}
// Every ending removes the link: exit, SIGTERM, SIGINT, SIGHUP (not SIGKILL).
void removeLinkAtTheEnd(const std::string& link, const std::string& terminal) {
  if (link.size() >= sizeof linkMade || terminal.size() >= sizeof linkTarget) return;
  std::memcpy(linkTarget, terminal.c_str(), terminal.size() + 1);
  std::memcpy(linkMade, link.c_str(), link.size() + 1);
  std::atexit(removeLink);
  struct sigaction sa {};
  sa.sa_handler = endOnSignal;
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

std::string printable(const std::string& line) {
  std::string s;
  for (const unsigned char c : line) {
    if (c >= 0x20 && c < 0x7F)
      s += char(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s;
}

// The computer's second, as the link program reads it: time() may still give the second
// before for a tick after the clock turned, and the link sets the instrument's seconds
// against its own.
std::time_t hostSecond() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// Bytes waiting to go out, each piece not before its time.
struct Piece {
  std::string bytes;
  Clock::time_point notBefore;
  std::string endOf;  // the last piece of the reply to this command
};

}  // namespace

int main(int argc, char** argv) {
  const Options opt = parse(argc, argv);

  rad::programs::orissim::Instrument instrument(opt.image.empty() ? rad::programs::orissim::defaultMemory()
                                                                  : readImage(opt.image));
  instrument.clockOffset = long(opt.clockOffset);
  if (opt.empty) {
    instrument.command("Z", hostSecond());
    instrument.command("", hostSecond());
  }
  if (!opt.writeImage.empty()) {
    const auto& m = instrument.memory();
    const rad::files::Saved saved =
        rad::files::saveFile(opt.writeImage, std::string_view(reinterpret_cast<const char*>(m.data()), m.size()));
    if (!saved) failure("невозможно записать образ " + shown(opt.writeImage) + ": " + rad::files::reasonOf(saved));
    return 0;
  }
  // Both journals are added to, one line an entry; -1 where none was asked for.
  auto openJournal = [](const std::string& path) {
    if (path.empty()) return -1;
    const rad::files::OpenedFile f = rad::files::openForAppending(path);
    if (!f) failure("невозможно открыть журнал " + shown(path) + ": " + rad::files::reasonOf(f));
    return *f;
  };
  auto writeJournal = [](int fd, const std::string& path, const std::string& line) {
    if (fd < 0) return;
    if (const int err = rad::files::writeAll(fd, line.data(), line.size()))
      failure("ошибка записи в журнал " + shown(path) + ": " + rad::files::systemReason(err));
  };
  const int log = openJournal(opt.log), sentLog = openJournal(opt.sentLog);

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    failure(std::string("невозможно создать псевдотерминал: ") + rad::files::systemReason(errno));
  const std::string slavePath = ptsname(master);
  // Held open so the master never sees a hang-up between the link program's sessions.
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) failure("невозможно открыть псевдотерминал " + slavePath + ": " + rad::files::systemReason(errno));
  termios tio{};
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave, TCSANOW, &tio);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  if (!opt.link.empty()) {
    removeLinkAtTheEnd(opt.link, slavePath);  // first: a signal just after the link still removes it
    makeLink(opt.link, slavePath);
  }
  std::mt19937 junkRng(static_cast<std::mt19937::result_type>(opt.junkSeed));
  std::vector<std::string> drop = opt.drop;

  std::printf("%s\n", slavePath.c_str());
  std::fflush(stdout);

  const auto byteTime = std::chrono::nanoseconds(11LL * 1'000'000'000 / 9600);
  std::deque<Piece> out;
  std::string sending;            // the piece on the line now
  std::string sendingEndOf;       // its Piece::endOf
  Clock::time_point lineStart{};  // when its first byte went out (line-speed pacing)
  std::size_t sent = 0;

  for (;;) {
    const auto now = Clock::now();
    if (sending.empty() && !out.empty() && out.front().notBefore <= now) {
      sending = std::move(out.front().bytes);
      sendingEndOf = std::move(out.front().endOf);
      out.pop_front();
      sent = 0;
      lineStart = now;
    }
    int timeoutMs = -1;
    short events = POLLIN;
    if (!sending.empty()) {
      std::size_t due = sending.size();
      if (opt.lineSpeed) due = std::min(sending.size(), std::size_t((now - lineStart) / byteTime) + 1);
      if (due > sent) {
        const ssize_t w = write(master, sending.data() + sent, due - sent);
        if (w > 0)
          sent += std::size_t(w);
        else if (w < 0 && errno != EAGAIN && errno != EINTR)
          failure(std::string("ошибка записи в псевдотерминал: ") + rad::files::systemReason(errno));
        if (w < 0 && errno == EAGAIN) events |= POLLOUT;
      }
      if (sent == sending.size()) {
        sending.clear();
        if (!sendingEndOf.empty()) writeJournal(sentLog, opt.sentLog, printable(sendingEndOf) + "\n");
      } else if (opt.lineSpeed) {
        const auto next = lineStart + byteTime * long(sent);
        timeoutMs =
            int(std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
        if (timeoutMs == 0) timeoutMs = 1;
      } else {
        timeoutMs = 5;
      }
    }
    if (sending.empty() && !out.empty()) {
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(out.front().notBefore - Clock::now()).count();
      timeoutMs = int(std::max<long>(0, wait));
    }
    pollfd p{master, events, 0};
    const int r = poll(&p, 1, timeoutMs);
    if (r < 0 && errno != EINTR)
      failure(std::string("ошибка ожидания псевдотерминала: ") + rad::files::systemReason(errno));
    if (r <= 0 || !(p.revents & POLLIN)) continue;
    uint8_t buf[512];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) continue;
    auto result = instrument.receive(buf, std::size_t(n), hostSecond());
    for (const auto& c : result.commands) {
      writeJournal(log, opt.log, printable(c) + "\n");
    }
    if (opt.noAnswer) continue;
    auto at = Clock::now() + std::chrono::milliseconds(opt.delayMs);
    for (auto& reply : result.replies) {
      if (const auto d = std::find(drop.begin(), drop.end(), reply.command); d != drop.end()) {
        drop.erase(d);
        continue;
      }
      std::string bytes = std::move(reply.bytes);
      if (reply.stream && opt.truncate >= 0 && bytes.size() > std::size_t(opt.truncate))
        bytes.resize(std::size_t(opt.truncate));
      if (opt.junk > 0 && !reply.ignorable.empty()) {
        const auto count = std::uniform_int_distribution<long long>(1, opt.junk)(junkRng);
        std::uniform_int_distribution<std::size_t> pick(0, reply.ignorable.size() - 1);
        std::string noise;
        for (long long j = 0; j < count; ++j) noise += reply.ignorable[pick(junkRng)];
        bytes.insert(0, noise);
      }
      const std::size_t piece = opt.split > 0 ? std::size_t(opt.split) : bytes.size();
      for (std::size_t i = 0; i < bytes.size(); i += piece) {
        out.push_back({bytes.substr(i, piece), at, i + piece >= bytes.size() ? reply.command : std::string()});
        if (opt.split > 0) at += std::chrono::milliseconds(opt.splitGapMs);
      }
    }
  }
  (void)slave;
}
