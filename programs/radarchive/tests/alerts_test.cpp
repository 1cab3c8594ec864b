// radarchive alerts as the timer runs it, on both archive backends: scenarios of
// downloads and measurements judged at given moments, every alert delivered to a real
// script that keeps what it received; begin and end once each over repeated and
// concurrent runs; a failed delivery delivered at the next run; a damaged archive; the
// settings file refused with its line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>
#include <csignal>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/tests/damaged_archives.h"
#include "archive/tests/scratch_archive.h"
#include "measurement/calendar.h"
#include "measurement/rad_writer.h"

namespace rad::archive::test {
namespace {

namespace fs = std::filesystem;
using Result = DownloadAttempt::Result;

constexpr int64_t kHour = 3600, kDay = 86400;
// 2026-03-02 00:00 UTC: the scenarios' moment, the programs run with TZ=UTC.
constexpr int64_t kT0 = 1772409600;
constexpr int64_t kEpoch2000 = 946684800;
constexpr uint16_t kSensitivity = 2500;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One series of measurements of `activity` Bq/m³ from `from` to `to` (Unix seconds,
// UTC); `spikeAt`: one short measurement there of `spike`.
struct Block {
  int64_t from, to, activity;
  std::optional<int64_t> spikeAt = std::nullopt;
  int64_t spike = 0;
};

// The instrument's memory as the writer of the generator lays it out: its series one
// after the other, numbered from 1.
std::string memory(uint16_t instrument, const std::vector<Block>& blocks) {
  measurement::RadWriter w(instrument, kSensitivity);
  uint16_t number = 0;
  for (const Block& b : blocks) {
    const int64_t step = 1'280'000'000 / (kSensitivity * b.activity);
    std::vector<int64_t> stamps;
    bool spiked = false;
    for (int64_t t = b.from; t <= b.to;) {
      stamps.push_back(t);
      if (b.spikeAt && t >= *b.spikeAt && !spiked) {
        t += 1'280'000'000 / (kSensitivity * b.spike);
        spiked = true;
      } else {
        t += step;
      }
    }
    w.beginBlock(++number, measurement::fromSeconds(stamps.front() - kEpoch2000).year);
    for (const int64_t t : stamps) w.record(measurement::fromSeconds(t - kEpoch2000));
    w.endBlock();
  }
  return {w.bytes().begin(), w.bytes().end()};
}

std::string series(uint16_t instrument, int64_t from, int64_t to, int64_t activity) {
  return memory(instrument, {{from, to, activity}});
}

struct Ran {
  int status = -1;
  std::string out, err;
  QJsonObject json;
};

// The test's rules; `clock` false switches the clock's off.
std::string rules(int silentH = 36, int idleH = 48, bool clock = true) {
  return "[level]\nlevels_bq_m3=200\n[silent]\nafter_h=" + std::to_string(silentH) +
         "\n[idle]\nafter_h=" + std::to_string(idleH) + "\n" +
         (clock ? "[clock]\noffset_s=60\ndrift_s_per_day=2\n" : "[clock]\non=false\n") +
         "[failed]\nin_a_row=3\n[gap]\nlonger_than_h=6\n";
}

class AlertsTest : public ::testing::TestWithParam<Dialect> {
 public:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("radarchive_alerts_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "got");
    // The operator's command: what it received, a file each; it fails while "fail" is there.
    script_ = dir_ / "deliver.sh";
    std::ofstream(script_) << "#!/bin/sh\n"
                              "[ -e \"$1/fail\" ] && { echo refused; exit 3; }\n"
                              "f=$(mktemp \"$1/got/XXXXXX\")\n"
                              "cat > \"$f.json\"\n"
                              "echo \"$RAD_ALERT_RULE $RAD_ALERT_PHASE $RAD_ALERT_INSTRUMENT\" > \"$f.env\"\n"
                              "rm \"$f\"\n";
    fs::permissions(script_, fs::perms::owner_all);
    writeSettings(rules());
  }
  void TearDown() override { fs::remove_all(dir_); }

  void writeSettings(const std::string& rules) {
    std::ofstream(dir_ / "alerts.ini") << rules << "[command]\nprogram=" << script_.string() << ", " << dir_.string()
                                       << "\n";
  }

  // With the test's settings file unless `extra` names one; `ownSettings` false: none,
  // the default place (an empty folder).
  pid_t start(int64_t now, const std::vector<std::string>& extra = {}, const std::string& tag = "",
              bool ownSettings = true) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open((dir_ / ("stdout" + tag)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open((dir_ / ("stderr" + tag)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      setenv("TZ", "UTC", 1);
      setenv("RADON_ALERTS_NOW", std::to_string(now).c_str(), 1);
      setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
      const auto named = std::find(extra.begin(), extra.end(), "--db");
      std::vector<std::string> args = {RADARCHIVE, "--db", named == extra.end() ? db() : *(named + 1), "--json",
                                       "alerts"};
      bool settings = false;
      for (const std::string& a : extra) settings = settings || a == "--settings";
      if (!settings && ownSettings) args.insert(args.end(), {"--settings", (dir_ / "alerts.ini").string()});
      for (auto a = extra.begin(); a != extra.end(); ++a)
        if (*a == "--db")
          ++a;
        else
          args.push_back(*a);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(RADARCHIVE, argv.data());
      _exit(127);
    }
    return pid;
  }
  Ran finish(pid_t pid, const std::string& tag = "") {
    int status = 0;
    waitpid(pid, &status, 0);
    Ran r{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          slurp(dir_ / ("stdout" + tag)),
          slurp(dir_ / ("stderr" + tag)),
          {}};
    r.json = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    return r;
  }
  Ran alerts(int64_t now, const std::vector<std::string>& extra = {}) { return finish(start(now, extra)); }

  // What the command received since the last call, as "rule phase instrument", sorted.
  std::vector<std::string> received() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_ / "got")) {
      if (e.path().extension() != ".env") continue;
      std::string line = slurp(e.path());
      line.erase(line.find_last_not_of('\n') + 1);
      // The alert on standard input says the same as the variables.
      fs::path json = e.path();
      json.replace_extension(".json");
      const QJsonObject a = QJsonDocument::fromJson(QByteArray::fromStdString(slurp(json))).object();
      EXPECT_EQ(line, a["rule"].toString().toStdString() + " " + a["phase"].toString().toStdString() + " " +
                          std::to_string(a["instrument"].toInt()))
          << slurp(json);
      EXPECT_FALSE(a["text"].toString().isEmpty());
      // The subject's first word is the state the alert gives a status row.
      const QString rule = a["rule"].toString(), phase = a["phase"].toString();
      const bool alarm = rule == "level" || rule == "silent" || rule == "failed";
      const QString word = phase == "end" ? "отбой" : phase == "notice" ? "событие" : alarm ? "тревога" : "внимание";
      EXPECT_TRUE(a["subject"].toString().startsWith("[радон] " + word + ":")) << slurp(json);
      out.push_back(line);
      fs::remove(e.path());
      fs::remove(json);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::unique_ptr<Archive> archive() { return scratch_->open(); }
  std::string db() const { return scratch_->name(); }
  // A new archive for the next scenario.
  void fresh() {
    scratch_.reset();
    scratch_ = std::make_unique<ScratchArchive>(GetParam());
    archive();
  }

  // A download written straight into the archive, for what radlink cannot make.
  void seedDownload(uint16_t instrument, int64_t at, const std::string& bytes, std::optional<int64_t> offset = 0) {
    auto a = archive();
    Provenance p;
    p.origin = Provenance::Origin::Download;
    p.port = "/dev/ttyUSB0";
    p.computerTime = at;
    p.clockOffsetS = offset;
    const AddResult r = a->addFile(bytes, "oris-" + std::to_string(at) + ".rad", p, at);
    attempt(instrument, at, r.measurementsNew ? Result::NewData : Result::NothingNew, 0, offset);
  }
  void attempt(uint16_t instrument, int64_t at, Result result, int status = 0, std::optional<int64_t> offset = 0) {
    DownloadAttempt a;
    a.attemptedAt = at;
    a.port = "/dev/ttyUSB0";
    a.instrument = instrument;
    a.result = result;
    a.exitStatus = status;
    a.clockOffsetS = offset;
    archive()->recordAttempt(a);
  }

  // A download as the timer makes one: radlink from orissim over its pty, orissim with
  // the memory `image` (empty: its own) and `simArgs`; radlink's exit status.
  int link(const std::string& image, std::vector<std::string> simArgs = {}) {
    const std::string tag = std::to_string(links_++);
    if (!image.empty()) {
      const fs::path file = dir_ / ("image" + tag + ".rad");
      std::ofstream(file, std::ios::binary) << image;
      simArgs.insert(simArgs.end(), {"--image", file.string()});
    }
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    const pid_t sim = fork();
    if (sim == 0) {
      dup2(out[1], 1);
      close(out[0]);
      setenv("TZ", "UTC", 1);
      std::vector<std::string> a = {ORISSIM};
      a.insert(a.end(), simArgs.begin(), simArgs.end());
      std::vector<char*> argv;
      for (std::string& w : a) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(ORISSIM, argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string tty;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') tty += c;
    close(out[0]);
    const std::string file = (dir_ / ("d" + tag + ".rad")).string();
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      setenv("TZ", "UTC", 1);
      const std::string name = db();
      execl(RADLINK, RADLINK, "--port", tty.c_str(), "--db", name.c_str(), "--force", "all", file.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::unique_ptr<ScratchArchive> scratch_ = std::make_unique<ScratchArchive>(GetParam());
  fs::path dir_, script_;
  int links_ = 0;
};

// A download of a scenario's step: the memory orissim holds (empty: its own), its
// further arguments, radlink's exit status; `nextSecond`: not before the computer's
// clock has moved on a second, so that offsets read in one go still lie apart in time.
struct Download {
  Download(std::function<std::string()> i, std::vector<std::string> a = {}, int e = 0, bool next = false)
      : image(std::move(i)), args(std::move(a)), exit(e), nextSecond(next) {}
  std::function<std::string()> image;
  std::vector<std::string> args;
  int exit;
  bool nextSecond;
};

// One step of a scenario: the downloads by radlink in order, or what is written straight
// into the archive where no download can make it; then runs at `at` after the scenario's
// start (two at once, then once more), and what the command must have received.
struct Step {
  std::vector<Download> downloads;
  std::function<void(AlertsTest&)> seeded;
  int64_t at;
  std::vector<std::string> expected;
  int status;  // of each run
};

// radlink stamps each attempt with the computer's clock, so a scenario starts at the
// real `b` and its images are laid out from there; the alerts are judged later with
// RADON_ALERTS_NOW, five minutes on at the least (a scenario's downloads take seconds),
// hours or days on where the rule needs it. The downloads thus all lie seconds apart,
// well before the moments judged: a rise's later series are already in the memory the
// link reads, and a silent station's return cannot be a download (its attempt would be
// older than the silence). The clock's offset is read in whole seconds from downloads
// seconds apart, so one second's jitter fits thousands of s/day: the clock rule is on
// only in the clock's scenarios, and a drift of seconds a day over days is seeded.
TEST_P(AlertsTest, EachScenarioGivesItsAlertsOnceEach) {
  struct Scenario {
    const char* name;
    std::string rules;
    std::vector<Step> steps;
  };
  const uint16_t n = 3001;
  const std::string num = std::to_string(n);
  int64_t b = 0;
  // A quiet day up to ten minutes ago.
  const auto quiet = [&] { return memory(n, {{b - kDay, b - 600, 100}}); };
  // A rise over the day up to ten minutes ago, then the series `then` (from `b`).
  const auto risen = [&](std::vector<Block> then) {
    return [&, then] {
      std::vector<Block> all = {{b - kDay, b - 600, 500}};
      for (const Block& x : then) all.push_back({b + x.from, b + x.to, x.activity});
      return memory(n, all);
    };
  };
  const std::vector<Scenario> scenarios = {
      {"a spike above the level, the mean below it",
       rules(36, 48, false),
       {{{{[&] {
           return memory(n, {{b - kDay, b - 600, 100, b - 12 * kHour, 3000}});
         }}},
         {},
         300,
         {},
         0}}},
      // Silent after three days: the fall is judged two days on.
      {"a sustained rise, then a fall",
       rules(72, 48, false),
       {{{{risen({})}}, {}, 300, {"level begin " + num}, 8},
        {{}, {}, 900, {}, 8},
        // Just above the level, within U of it: not over it, but not ended either.
        {{{risen({{-400, kDay - 600, 220}})}}, {}, kDay, {}, 8},
        {{{risen({{-400, kDay - 600, 220}, {kDay - 300, 54 * kHour - 600, 50}})}},
         {},
         54 * kHour,
         {"level end " + num},
         0},
        {{}, {}, 55 * kHour, {}, 0}}},
      // Seeded: a drift of seconds a day needs days between downloads.
      {"a clock that drifts slowly, then is set",
       rules(),
       {{{},
         [&](AlertsTest& t) {
           for (int d = 10; d >= 1; --d) t.attempt(n, b - d * kDay, Result::NewData, 0, (10 - d) * 3);
         },
         300,
         {"clock begin " + num},
         8},
        {{},
         [&](AlertsTest& t) {
           for (int d = 0; d <= 2; ++d) t.attempt(n, b + d * kDay + kHour, Result::NewData, 0, 0);
         },
         2 * kDay + 2 * kHour,
         {"clock end " + num},
         0}}},
      {"a clock that runs away between downloads, is set, then is ahead",
       rules(),
       {{{{quiet}, {quiet, {"--clock-offset", "20"}, 0, true}, {quiet, {"--clock-offset", "40"}, 0, true}},
         {},
         300,
         {"clock begin " + num},
         8},
        {{{quiet}}, {}, 600, {"clock end " + num}, 0},
        {{{quiet, {"--clock-offset", "120"}}}, {}, 900, {"clock begin " + num}, 8},
        {{}, {}, 1200, {}, 8}}},
      {"a station silent, then back",
       rules(36, 48, false),
       {{{{quiet}}, {}, 40 * kHour, {"silent begin " + num}, 8},
        {{}, {}, 41 * kHour, {}, 8},
        // Seeded: back after the silence judged, later than the computer's clock.
        {{},
         [&](AlertsTest& t) { t.attempt(n, b + 42 * kHour, Result::NewData); },
         42 * kHour + 60,
         {"silent end " + num},
         0}}},
      // Idle after an hour: judged two hours on, well before the silence.
      {"an idle instrument, then measuring again",
       rules(36, 1, false),
       {{{{quiet}, {quiet}}, {}, 2 * kHour, {"idle begin " + num}, 8},
        // The same memory once more: still nothing new.
        {{{quiet}}, {}, 2 * kHour + 600, {}, 8},
        {{{[&] {
           return memory(n, {{b - kDay, b - 600, 100}, {b - 500, b - 100, 2000}});
         }}},
         {},
         2 * kHour + 1200,
         {"idle end " + num},
         0}}},
      {"a failed download run, then a good one",
       rules(36, 48, false),
       {{{{quiet}, {quiet, {"--truncate", "1001"}, 5}, {quiet, {"--truncate", "1001"}, 5}}, {}, 300, {}, 0},
        {{{quiet, {"--truncate", "1001"}, 5}}, {}, 600, {"failed begin " + num}, 8},
        {{{quiet}}, {}, 900, {"failed end " + num}, 0}}},
      {"a conflict",
       rules(36, 48, false),
       {{{{quiet}}, {}, 300, {}, 0},
        // The same hours again, as a clock set back would give them: other values.
        {{{[&] {
           return memory(n, {{b - kDay + 1500, b - 600, 120}});
         }}},
         {},
         600,
         {"conflict notice " + num},
         0},
        {{}, {}, 900, {}, 0}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    fresh();
    writeSettings(s.rules);
    b = static_cast<int64_t>(std::time(nullptr));
    for (const Step& step : s.steps) {
      for (const Download& d : step.downloads) {
        if (d.nextSecond)
          for (const std::time_t was = std::time(nullptr); std::time(nullptr) == was;) usleep(20'000);
        EXPECT_EQ(link(d.image(), d.args), d.exit);
      }
      if (step.seeded) step.seeded(*this);
      // Twice at once, then once more: the same alerts, once.
      const pid_t x = start(b + step.at, {}, "a"), y = start(b + step.at, {}, "b");
      const Ran rx = finish(x, "a"), ry = finish(y, "b");
      const Ran again = alerts(b + step.at);
      for (const Ran* r : {&rx, &ry, &again}) EXPECT_EQ(r->status, step.status) << r->out << r->err;
      EXPECT_EQ(received(), step.expected) << rx.out << "\n" << ry.out << "\n" << again.out;
      EXPECT_EQ(again.json["alerts"].toArray().size(), 0) << again.out;
    }
  }
}

TEST_P(AlertsTest, AFailedDeliveryIsDeliveredAtTheNextRunOnce) {
  const uint16_t n = 3002;
  seedDownload(n, kT0 - 300, series(n, kT0 - kDay, kT0 - 600, 500));
  std::ofstream(dir_ / "fail") << "";
  Ran r = alerts(kT0);
  EXPECT_EQ(r.status, 10) << r.out << r.err;
  EXPECT_NE(r.err.find("не доставлено (command)"), std::string::npos) << r.err;
  EXPECT_EQ(r.json["undelivered"].toInt(), 1) << r.out;
  EXPECT_TRUE(received().empty());
  fs::remove(dir_ / "fail");
  r = alerts(kT0 + 600);
  EXPECT_EQ(r.status, 8) << r.out << r.err;
  EXPECT_EQ(r.json["undelivered"].toInt(), 0) << r.out;
  EXPECT_EQ(received(), std::vector<std::string>{"level begin 3002"});
  EXPECT_EQ(alerts(kT0 + 1200).status, 8);
  EXPECT_TRUE(received().empty());
  // Both tries are recorded, the failed with the command's status.
  auto a = archive();
  Statement& s = a->db().prepare("SELECT delivered, exit_status FROM alert_delivery ORDER BY id");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.integer(0), 0);
  EXPECT_EQ(s.integer(1), 3);
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.integer(0), 1);
  EXPECT_FALSE(s.step());
}

TEST_P(AlertsTest, ASettingsFileThatDoesNotParseIsRefusedWithItsLine) {
  const struct {
    std::string text;
    const char* words;
  } cases[] = {
      {"[level]\nlevels_bq_m3=200\nwindow=12h\n", "строка 3: «window» в [level]: нужно 24h"},
      {"[silent]\nafter_h=36\n[silence]\n", "строка 3: неизвестный раздел [silence]"},
      {"[gap]\nlonger_than_h=6\nlonger_than_h=8\n", "строка 3: «longer_than_h» в [gap] второй раз"},
  };
  for (const auto& c : cases) {
    std::ofstream(dir_ / "bad.ini") << c.text;
    const Ran r = alerts(kT0, {"--settings", (dir_ / "bad.ini").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.json["error"].toString().toStdString().find(c.words), std::string::npos) << r.err;
  }
  const Ran missing = alerts(kT0, {"--settings", (dir_ / "none.ini").string()});
  EXPECT_EQ(missing.status, 1) << missing.err;
  // No file at the default place: the default rules, nothing to deliver to; an
  // instrument the archive does not know is named.
  seedDownload(3003, kT0 - 300, series(3003, kT0 - kDay, kT0 - 600, 500));
  Ran defaults = finish(start(kT0, {}, "", false));
  EXPECT_EQ(defaults.status, 8) << defaults.out << defaults.err;
  EXPECT_TRUE(defaults.json["settings_file"].isNull()) << defaults.out;
  EXPECT_EQ(defaults.json["active"].toArray().size(), 1) << defaults.out;
  defaults = finish(start(kT0, {"--instrument", "77"}, "", false));
  EXPECT_EQ(defaults.status, 7) << defaults.out << defaults.err;
  EXPECT_NE(defaults.err.find("нет прибора 77"), std::string::npos) << defaults.err;
}

// status judges by the same settings file: its thresholds, and its refusals.
TEST_P(AlertsTest, StatusTakesTheAlertSettingsFile) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  attempt(3004, now - 2 * kHour, Result::NewData);
  auto status = [&](const std::string& settings) {
    std::ofstream(dir_ / "status.ini") << settings;
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
      const std::string file = (dir_ / "status.ini").string(), name = db();
      execl(RADARCHIVE, RADARCHIVE, "--db", name.c_str(), "--json", "status", "--settings", file.c_str(), nullptr);
      _exit(127);
    }
    return finish(pid);
  };
  Ran r = status("[silent]\nafter_h=1\n");
  EXPECT_EQ(r.status, 8) << r.out;
  EXPECT_NE(r.out.find("\"silent\""), std::string::npos) << r.out;
  r = status("[silent]\nafter_h=3\n");
  EXPECT_NE(r.status, 8) << r.out;
  r = status("[silent]\nafter_h=3\nafter_h=4\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.json["error"].toString().toStdString().find("строка 3"), std::string::npos) << r.out;
}

// On PostgreSQL the alerts are the owner's: a station's role is refused, before it
// reads or writes a row of them.
TEST_P(AlertsTest, OnPostgresOnlyTheOwnerRunsThem) {
  if (GetParam() != Dialect::Postgres) GTEST_SKIP() << "roles are PostgreSQL's";
  const std::string role = "alerts_station_" + std::to_string(getpid());
  openPostgres(postgresUri("radon"))->exec(createRole(role));
  archive()->grantStation(role);
  const std::string uri = postgresUri(scratch_->database(), role);
  const Ran r = alerts(kT0, {"--db", uri});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("ведёт только его владелец"), std::string::npos) << r.err;
  scratch_.reset();
  openPostgres(postgresUri("radon"))->exec("DROP ROLE " + role);
}

INSTANTIATE_TEST_SUITE_P(Backends, AlertsTest, ::testing::Values(Dialect::Sqlite, Dialect::Postgres), backendName);

// A damaged archive is an alert of its own, delivered once however often the timer
// runs, and its end once when the archive is whole again.
TEST(AlertsOnADamagedArchive, TheDamageIsAnAlertOnceAndItsEndOnce) {
  const fs::path dir = fs::temp_directory_path() / ("radarchive_alerts_damage_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "got");
  const std::string db = (dir / "a.sqlite").string();
  makeGoodArchive(db);
  const std::string good = fileBytes(db);
  damageRootPages(db, {"measurement"});
  const fs::path script = dir / "deliver.sh";
  std::ofstream(script) << "#!/bin/sh\ncat > \"$(mktemp \"$1/got/XXXXXX\")\"\n";
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(dir / "alerts.ini") << "[command]\nprogram=" << script.string() << ", " << dir.string() << "\n";
  auto run = [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
      const std::string settings = (dir / "alerts.ini").string();
      execl(RADARCHIVE, RADARCHIVE, "--db", db.c_str(), "alerts", "--settings", settings.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  auto got = [&] {
    std::vector<std::string> phases;
    for (const auto& e : fs::directory_iterator(dir / "got")) {
      const QJsonObject a = QJsonDocument::fromJson(QByteArray::fromStdString(slurp(e.path()))).object();
      EXPECT_EQ(a["rule"].toString(), "archive");
      phases.push_back(a["phase"].toString().toStdString());
      fs::remove(e.path());
    }
    return phases;
  };
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(got(), std::vector<std::string>{"begin"});
  std::ofstream(db, std::ios::binary | std::ios::trunc) << good;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(got(), std::vector<std::string>{"end"});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace rad::archive::test
