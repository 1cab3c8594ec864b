// orissim: a simulated ОРИС-01 on a pseudo-terminal. Prints the terminal's path on
// its first line of output, then answers the link program's commands until killed.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "instrument.h"
#include "rad_version.h"

namespace {

using Clock = std::chrono::steady_clock;

// Goes to stdout for --help (exit 0) and to stderr after an unknown option (exit 2). parse()
// matches the option names on its own, so a new option has to be added in both places.
constexpr const char* kUsage = R"(Использование: orissim [ПАРАМЕТРЫ]
Имитатор прибора ОРИС-01 на новом псевдотерминале; первая строка вывода — его путь.

  --image ФАЙЛ        память прибора из файла полной памяти (*.rad), дополненного
                      или обрезанного до 8195 байт; без него — встроенный образ
  --empty             начать с очищенной памятью
  --write-image ФАЙЛ  записать образ памяти в ФАЙЛ и завершиться
  --link ПУТЬ         создать также символьную ссылку ПУТЬ на терминал
  --line-speed        передавать в темпе линии: 11 битовых интервалов на байт при 9600 бод
  --no-answer         принимать и записывать команды, ничего не отвечая
  --delay МС          ждать МС миллисекунд перед каждым ответом
  --split N           посылать каждый ответ частями по N байт
  --split-gap МС      пауза между частями (по умолчанию 30)
  --truncate N        прервать передачу данных после N байт (с маркером)
  --clock-offset С    часы прибора идут на С секунд впереди часов компьютера
  --junk N            перед каждым ответом от 1 до N случайных байт из тех, что
                      программа связи должна пропускать в ожидании этого ответа
  --junk-seed S       начальное значение этих байт (по умолчанию 1): каждый раз тот же ход
  --drop КОМАНДА      оставить первую команду КОМАНДА (текст без CR) без ответа;
                      можно указать несколько раз; "" — пустой CR подтверждения
  --log ФАЙЛ          дописывать каждую принятую команду в ФАЙЛ, по одной в строке
  --sent-log ФАЙЛ     дописывать в ФАЙЛ команду каждого ответа, ушедшего в линию целиком
  --help              эта справка
  --version           версия программы

Отвечает на команды, пока его не остановят сигналом (SIGTERM, SIGINT).
Код выхода: 0 образ записан (--write-image), 1 ошибка терминала или файла,
2 неверный вызов.
)";

// The defaults leave each effect off. truncate starts at -1 because 0 is a real cut that leaves
// nothing of the data, while 0 in split means the reply goes out whole and 0 in junk means none is
// added.
struct Options {
  std::string image, writeImage, link, log, sentLog;
  bool empty = false, lineSpeed = false, noAnswer = false;
  long delayMs = 0, split = 0, splitGapMs = 30, truncate = -1, clockOffset = 0;
  long junk = 0, junkSeed = 1;
  std::vector<std::string> drop;
};

// Takes the whole string as a decimal number or ends the program with code 2: "12x" fails on the
// leftover x, "" on having no digits. errno is zeroed first because strtol sets it on overflow but
// does not clear it on success.
long parseNumber(const char* s, const char* opt) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno || !end || *end || end == s) {
    std::fprintf(stderr, "orissim: %s needs a number, not '%s'\n", opt, s);
    std::exit(2);
  }
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps i past the value it returns, so the loop goes on at the next option. The value is
    // taken as it stands, even when empty or starting with a dash; --drop "" relies on this.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "orissim: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--image") o.image = value();
    else if (a == "--write-image") o.writeImage = value();
    else if (a == "--link") o.link = value();
    else if (a == "--log") o.log = value();
    else if (a == "--sent-log") o.sentLog = value();
    else if (a == "--empty") o.empty = true;
    else if (a == "--line-speed") o.lineSpeed = true;
    else if (a == "--no-answer") o.noAnswer = true;
    else if (a == "--delay") o.delayMs = parseNumber(value(), "--delay");
    else if (a == "--split") o.split = parseNumber(value(), "--split");
    else if (a == "--split-gap") o.splitGapMs = parseNumber(value(), "--split-gap");
    else if (a == "--truncate") o.truncate = parseNumber(value(), "--truncate");
    else if (a == "--junk") o.junk = parseNumber(value(), "--junk");
    else if (a == "--junk-seed") o.junkSeed = parseNumber(value(), "--junk-seed");
    else if (a == "--drop") o.drop.push_back(value());
    else if (a == "--clock-offset") o.clockOffset = parseNumber(value(), "--clock-offset");
    else if (a == "-h" || a == "--help") { std::fputs(kUsage, stdout); std::exit(0); }
    else if (a == "--version") { std::printf("orissim %s\n", kRadVersion); std::exit(0); }
    else {
      std::fprintf(stderr, "orissim: unknown option %s\n%s", a.c_str(), kUsage);
      std::exit(2);
    }
  }
  return o;
}

// Keeps a logged command on one line: a CR inside it would come out as \x0D. The loop variable is
// unsigned so that bytes from 0x80 up format as two hex digits instead of a sign-extended number.
std::string printable(const std::string& line) {
  std::string s;
  for (const unsigned char c : line) {
    if (c >= 0x20 && c < 0x7F) s += char(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s;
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

  std::vector<uint8_t> memory = orissim::defaultMemory();
  if (!opt.image.empty()) {
    std::ifstream in(opt.image, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "orissim: cannot read %s\n", opt.image.c_str());
      return 1;
    }
    memory.assign(std::istreambuf_iterator<char>(in), {});
  }
  orissim::Instrument instrument(memory);
  instrument.clockOffset = opt.clockOffset;
  // Clears through the instrument's own commands, Z and then the empty confirmation. It comes
  // before --write-image, so the two options together write the cleared memory.
  if (opt.empty) {
    instrument.command("Z", std::time(nullptr));
    instrument.command("", std::time(nullptr));
  }
  if (!opt.writeImage.empty()) {
    std::ofstream out(opt.writeImage, std::ios::binary);
    out.write(reinterpret_cast<const char*>(instrument.memory().data()), std::streamsize(instrument.memory().size()));
    return out ? 0 : 1;
  }

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("orissim: pseudo-terminal");
    return 1;
  }
  // ptsname returns a static buffer, hence the copy. The other side can be opened only after
  // grantpt and unlockpt.
  const std::string slavePath = ptsname(master);
  // Held open so the master never sees a hang-up between the link program's sessions.
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    std::perror("orissim: open terminal");
    return 1;
  }
  // Without raw mode the terminal would echo the replies back to the simulator as if they were
  // commands, and would translate CR and hold bytes until a line ends.
  termios tio{};
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave, TCSANOW, &tio);
  // With a full terminal buffer a write now returns EAGAIN instead of blocking the loop, which
  // must go on reading commands.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  if (!opt.link.empty()) {
    // symlink fails on an existing name, so a link left by an earlier run goes first. A failure
    // here is only reported; the terminal still works by its own path.
    unlink(opt.link.c_str());
    if (symlink(slavePath.c_str(), opt.link.c_str()) != 0) std::perror("orissim: --link");
  }
  std::mt19937 junkRng(static_cast<std::mt19937::result_type>(opt.junkSeed));
  std::vector<std::string> drop = opt.drop;
  std::ofstream log, sentLog;
  if (!opt.log.empty()) log.open(opt.log, std::ios::app);
  if (!opt.sentLog.empty()) sentLog.open(opt.sentLog, std::ios::app);

  // Printed only once the terminal is raw and the link and logs are set up, so whoever reads the
  // path can start at once. The flush matters because stdout into a pipe is buffered and the loop
  // below does not end by itself.
  std::printf("%s\n", slavePath.c_str());
  std::fflush(stdout);

  // 11 bits at 9600 baud make 1145833 ns, about 1.15 ms a byte.
  const auto byteTime = std::chrono::nanoseconds(11LL * 1'000'000'000 / 9600);
  // Strictly first in, first out: only the front's time is looked at, so a later reply cannot
  // overtake the pieces of an earlier one.
  std::deque<Piece> out;
  std::string sending;              // the piece on the line now
  std::string sendingEndOf;         // its Piece::endOf
  Clock::time_point lineStart{};    // when its first byte went out (line-speed pacing)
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
      // Counted from the start of the piece, so late wake-ups are caught up and do not add up. The
      // first byte is due at once; 10 ms in, 8 whole byte times have passed and 9 bytes are due.
      if (opt.lineSpeed) due = std::min(sending.size(), std::size_t((now - lineStart) / byteTime) + 1);
      if (due > sent) {
        const ssize_t w = write(master, sending.data() + sent, due - sent);
        if (w > 0) sent += std::size_t(w);
        else if (w < 0 && errno != EAGAIN && errno != EINTR) {
          std::perror("orissim: write");
          return 1;
        }
        if (w < 0 && errno == EAGAIN) events |= POLLOUT;
      }
      if (sent == sending.size()) {
        sending.clear();
        if (sentLog.is_open() && !sendingEndOf.empty()) sentLog << printable(sendingEndOf) << std::endl;
      } else if (opt.lineSpeed) {
        // The moment the next byte falls due. The wait is at least 1 ms, as a remainder under a
        // millisecond would round to 0 and spin the loop.
        const auto next = lineStart + byteTime * long(sent);
        timeoutMs = int(std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
        if (timeoutMs == 0) timeoutMs = 1;
      } else {
        timeoutMs = 5;
      }
    }
    // The wait until the next piece's time; a command that arrives meanwhile still wakes poll.
    if (sending.empty() && !out.empty()) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(out.front().notBefore - Clock::now()).count();
      timeoutMs = int(std::max<long>(0, wait));
    }
    pollfd p{master, events, 0};
    const int r = poll(&p, 1, timeoutMs);
    if (r < 0 && errno != EINTR) {
      std::perror("orissim: poll");
      return 1;
    }
    // A timeout, an interrupted poll or mere room for writing ends the turn here and goes back to
    // sending.
    if (r <= 0 || !(p.revents & POLLIN)) continue;
    uint8_t buf[512];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) continue;
    auto result = instrument.receive(buf, std::size_t(n), std::time(nullptr));
    // Logged before --no-answer and --drop take effect, so unanswered commands appear too. Flushed
    // line by line, since the program runs until a signal ends it.
    for (const auto& c : result.commands)
      if (log.is_open()) log << printable(c) << std::endl;
    if (opt.noAnswer) continue;
    // The delay counts once from this read, for all the replies it brought.
    auto at = Clock::now() + std::chrono::milliseconds(opt.delayMs);
    for (auto& reply : result.replies) {
      // Each entry is used up by one match, so naming a command twice drops its first two replies.
      if (const auto d = std::find(drop.begin(), drop.end(), reply.command); d != drop.end()) {
        drop.erase(d);
        continue;
      }
      std::string bytes = std::move(reply.bytes);
      // Cut before the junk goes in, so N counts data bytes only.
      if (reply.stream && opt.truncate >= 0 && bytes.size() > std::size_t(opt.truncate)) bytes.resize(std::size_t(opt.truncate));
      if (opt.junk > 0 && !reply.ignorable.empty()) {
        const auto count = std::uniform_int_distribution<long>(1, opt.junk)(junkRng);
        std::uniform_int_distribution<std::size_t> pick(0, reply.ignorable.size() - 1);
        std::string noise;
        for (long j = 0; j < count; ++j) noise += reply.ignorable[pick(junkRng)];
        bytes.insert(0, noise);
      }
      // 70 bytes with --split 30 become pieces of 30, 30 and 10, each a gap after the one before,
      // and only the last names the command. A reply cut to nothing queues no piece.
      const std::size_t piece = opt.split > 0 ? std::size_t(opt.split) : bytes.size();
      for (std::size_t i = 0; i < bytes.size(); i += piece) {
        out.push_back({bytes.substr(i, piece), at, i + piece >= bytes.size() ? reply.command : std::string()});
        if (opt.split > 0) at += std::chrono::milliseconds(opt.splitGapMs);
      }
    }
  }
  (void)slave;
}
