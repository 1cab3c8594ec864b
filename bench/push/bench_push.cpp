// A station's push of 1000 whole-memory files to the central PostgreSQL archive, side
// by side with psql's \copy of the same rows into a table like the one the push fills
// (and of the measurement rows the server derives from them), first on the server's Unix
// socket, then over loopback TCP through a proxy that holds every chunk 20 ms each way;
// then the owner's ingest of what came in. The proxy counts round trips: each time the
// client speaks again after the server answered.
// RADON_ARCHIVE names a scratch server's database as its superuser (scripts/bench.sh
// runs this under scripts/postgres.sh run).
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/core/archive.h"
#include "bench/whole_memory_files.h"
#include "measurement/calendar.h"
#include "measurement/rad_writer.h"
#include "measurement/sha256.h"
#include "programs/radgen/sample_set.h"

namespace {

using namespace rad::archive;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Read once, before main starts. The push and ingest checks and the per-file figures all use this
// count.
const int kFiles = std::getenv("RAD_BENCH_FILES") ? std::atoi(std::getenv("RAD_BENCH_FILES")) : 1000;
constexpr int kInstruments = 10;
using rad::bench::kMeasurementsPerFile;
// Applied once in each direction, so a question and its answer take at least 2 x 20 = 40 ms.
constexpr int kDelayMs = 20;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_push: %s\n", what.c_str());
  std::exit(1);
}

// Round trips and bytes through the proxy since the last reset.
struct Traffic {
  // Atomic because the pump threads of every connection add to them while main reads and resets
  // them between runs.
  std::atomic<int64_t> turns{0}, up{0}, down{0};
  void reset() {
    turns = 0;
    up = 0;
    down = 0;
  }
};

// One direction of one connection: what comes in is written out kDelayMs later.
void pump(int from, int to, bool clientSide, Traffic& traffic, std::atomic<bool>& serverSpoke, int delayMs) {
  struct Chunk {
    // The time is fixed when the chunk arrives, so delays overlap as on a real link: chunks read
    // at 0 and 5 ms are due at 20 and 25 ms, not at 20 and 40.
    Clock::time_point due;
    std::string bytes;
  };
  // The queue has no limit. The reader never waits for the writer, so the proxy adds latency
  // without holding the sender back.
  std::deque<Chunk> queue;
  std::mutex m;
  std::condition_variable cv;
  bool closed = false;
  // Sending has its own thread so that reading, and with it the stamping of due times, goes on
  // while a chunk waits.
  std::thread writer([&] {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      // After the reader has closed the queue the writer still sends what is left, and stops only
      // once it is empty. Only then is the end of the stream passed on, by shutting down the
      // sending side.
      cv.wait(lock, [&] { return closed || !queue.empty(); });
      if (queue.empty()) break;
      Chunk c = std::move(queue.front());
      queue.pop_front();
      // The lock is released for the sleep and the send; held, it would stop the reader from
      // queueing and spoil the due times of later chunks.
      lock.unlock();
      std::this_thread::sleep_until(c.due);
      // send may take only part of a chunk, hence the loop. MSG_NOSIGNAL turns a closed peer into
      // an error return instead of a SIGPIPE that would end the process; the rest of that chunk is
      // then dropped.
      for (std::size_t off = 0; off < c.bytes.size();) {
        const ssize_t n = ::send(to, c.bytes.data() + off, c.bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
      }
      lock.lock();
    }
    ::shutdown(to, SHUT_WR);
  });
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::recv(from, buf, sizeof buf, 0);
    if (n <= 0) break;
    if (clientSide) {
      // A turn is the first client chunk after a server answer; exchange clears the flag, so
      // further chunks of the same request do not count. The test on up counts the opening chunk
      // after a reset, before any answer. Three client chunks, an answer, then one more chunk make
      // 2 turns.
      if (serverSpoke.exchange(false) || traffic.up == 0) ++traffic.turns;
      traffic.up += n;
    } else {
      serverSpoke = true;
      traffic.down += n;
    }
    std::lock_guard<std::mutex> lock(m);
    queue.push_back({Clock::now() + std::chrono::milliseconds(delayMs), std::string(buf, static_cast<std::size_t>(n))});
    cv.notify_one();
  }
  {
    std::lock_guard<std::mutex> lock(m);
    closed = true;
  }
  cv.notify_one();
  // The writer uses the queue, mutex and flag on this stack frame, so it must end before the
  // function returns.
  writer.join();
}

// Loopback TCP to the server's Unix socket, each way delayed.
class DelayingProxy {
 public:
  DelayingProxy(std::string socketPath, int delayMs) : socketPath_(std::move(socketPath)), delayMs_(delayMs) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is left at zero, so the system picks a free one and getsockname
    // reads it back.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      die("the proxy cannot listen");
    port_ = ntohs(a.sin_port);
    // Started last, when the listener is ready and all the members the thread uses are
    // initialised.
    accepting_ = std::thread([this] { acceptLoop(); });
  }
  ~DelayingProxy() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // Only the accepting thread adds to connections_, so it must have ended before the vector is
    // walked. Joining the connections waits until both sides have closed, so clients have to
    // disconnect before the proxy is destroyed.
    accepting_.join();
    for (std::thread& t : connections_) t.join();
  }
  int port() const { return port_; }
  Traffic& traffic() { return traffic_; }

 private:
  void acceptLoop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 100 ms timeout makes the loop look at stop_ regularly even when no client comes.
      if (::poll(&p, 1, 100) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      // Without TCP_NODELAY small writes to the client could be held back by the kernel, adding
      // waits beyond the chosen delay.
      const int one = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un u{};
      u.sun_family = AF_UNIX;
      std::snprintf(u.sun_path, sizeof u.sun_path, "%s", socketPath_.c_str());
      if (::connect(server, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) die("the proxy cannot reach the server");
      connections_.emplace_back([this, client, server] {
        // Shared by the two directions of this connection only: the server side sets it, the
        // client side clears it. It lives on this thread's stack, so back is joined before the
        // thread ends.
        std::atomic<bool> serverSpoke{false};
        std::thread back(pump, server, client, false, std::ref(traffic_), std::ref(serverSpoke), delayMs_);
        pump(client, server, true, traffic_, serverSpoke, delayMs_);
        back.join();
        ::close(client);
        ::close(server);
      });
    }
  }
  std::string socketPath_;
  int delayMs_;
  int listener_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  Traffic traffic_;
  std::thread accepting_;
  std::vector<std::thread> connections_;
};

// Returns the value set in the connection string, or an empty string when the key is absent.
// PQconninfoParse does not fill in defaults, so the caller supplies its own, such as port 5432.
std::string option(const char* conninfo, const std::string& key) {
  char* error = nullptr;
  PQconninfoOption* opts = PQconninfoParse(conninfo, &error);
  if (!opts) die("cannot read RADON_ARCHIVE");
  std::string out;
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (key == o->keyword && o->val) out = o->val;
  PQconninfoFree(opts);
  return out;
}

void run(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) die(PQerrorMessage(c));
  PQclear(r);
}

// psql's \copy of `file` into `table` (cols) at `conninfo`: the whole process's time.
double psqlCopy(const std::string& conninfo, const std::string& table, const std::string& file) {
  // The connection string and the file name are put inside single quotes unescaped, so neither may
  // contain one. ON_ERROR_STOP makes a failed copy show in psql's exit status, and -X keeps a
  // personal psqlrc out of the timing.
  const std::string command =
      "psql -X -q -v ON_ERROR_STOP=1 '" + conninfo + "' -c \"\\copy " + table + " FROM '" + file + "'\" >/dev/null";
  const auto t = Clock::now();
  if (std::system(command.c_str()) != 0) die("psql failed: " + command);
  return secondsSince(t);
}

std::string hexEscaped(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  // This is two backslashes and an x in the file. COPY's text format reads the pair as one
  // backslash, which leaves PostgreSQL's hex form for bytea: the bytes 0a ff are written \\x0aff
  // and arrive as \x0aff.
  std::string out = "\\\\x";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

int main() {
  const char* uri = std::getenv("RADON_ARCHIVE");
  // Having no server counts as a skipped benchmark, not a failure, hence the exit status 0.
  if (!uri || !isPostgresName(uri)) {
    std::printf("bench_push: RADON_ARCHIVE names no PostgreSQL server; run it through scripts/bench.sh\n");
    return 0;
  }
  const std::string host = option(uri, "host"), port = option(uri, "port").empty() ? "5432" : option(uri, "port");
  const std::string superuser = option(uri, "user").empty() ? "postgres" : option(uri, "user");
  // The process id keeps the names of concurrent runs on one machine apart.
  const std::string database = "bench_push_" + std::to_string(getpid());
  const std::string station = "bench_station_" + std::to_string(getpid());
  PGconn* admin = PQconnectdb(uri);
  if (PQstatus(admin) != CONNECTION_OK) die(PQerrorMessage(admin));
  run(admin, "CREATE DATABASE " + database);
  run(admin, "CREATE ROLE " + station + " LOGIN PASSWORD 'bench'");  // the server asks a station's
  // Builds the connection string for a role, either straight to the server or to the proxy's port
  // on loopback. The host and port of RADON_ARCHIVE are used only for the direct way.
  auto at = [&](const std::string& role, bool overProxy, int proxyPort) {
    const std::string who = " user=" + role + (role == station ? " password=bench" : "") + " dbname=" + database;
    return overProxy ? "host=127.0.0.1 port=" + std::to_string(proxyPort) + who
                     : "host=" + host + " port=" + port + who;
  };
  const auto dir = std::filesystem::temp_directory_path() / ("bench_push_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  std::printf("generating %d whole-memory files of %d measurements, %d instruments\n", kFiles, kMeasurementsPerFile,
              kInstruments);
  const std::vector<std::string> files = rad::bench::wholeMemoryFiles(kFiles, kInstruments);
  Archive local(openSqlite((dir / "station.sqlite").string(), true));
  // The name and the time are the same as in files.tsv below, so that both ways load like rows.
  for (const std::string& f : files) local.addFile(f, "w.rad", Provenance{}, 1'700'000'000);
  int64_t measurements = 0;
  {
    // The same rows for psql: the files as the push sends them, and the measurements
    // the server derives from them.
    std::ofstream fileRows(dir / "files.tsv"), measurementRows(dir / "measurements.tsv");
    // The order of the fields must follow the column lists in fileCols and measurementCols, since
    // \copy matches them by position.
    for (const std::string& f : files) {
      fileRows << rad::measurement::sha256Hex(f) << '\t' << f.size() << "\tw.rad\t1700000000\tmanual\t0\t"
               << hexEscaped(f) << '\n';
      for (const auto& m : rad::measurement::measurementsOf(f).rows) {
        // Every row gets file_id 1. CREATE TABLE LIKE does not copy foreign keys, so the copy
        // table needs no file with that id.
        measurementRows << m.instrument << '\t' << m.sensitivity << '\t' << m.series << '\t' << m.seriesIndex << '\t'
                        << m.startCode << '\t' << m.endCode << '\t' << *m.startS << '\t' << *m.endS << '\t'
                        << m.exposureS << '\t' << m.activity << '\t' << m.flags << "\t1\n";
        ++measurements;
      }
    }
  }
  // The total takes every file to be as long as the first.
  std::printf("%lld measurements, %zu bytes of files\n\n", (long long)measurements, files.size() * files[0].size());

  {
    // Comes before the copy tables, which take their definitions from incoming_file and
    // measurement, and before the station first connects, since it needs its grants.
    Archive owner(openPostgres(at(superuser, false, 0)));
    owner.grantStation(station);
  }
  PGconn* db = PQconnectdb(at(superuser, false, 0).c_str());
  // Hides the notices that DROP TABLE IF EXISTS gives when the tables are not there yet.
  run(db, "SET client_min_messages = warning");
  // Tables like the ones the push and the ingest fill, with their constraints and keys.
  auto freshCopyTables = [&] {
    // Dropping the tables gives each round of copies empty ones; rows left from the socket round
    // would clash with the same keys in the proxy round.
    run(db, "DROP TABLE IF EXISTS copy_file, copy_measurement");
    run(db, "CREATE TABLE copy_file (LIKE incoming_file INCLUDING ALL)");
    run(db, "CREATE TABLE copy_measurement (LIKE measurement INCLUDING ALL)");
  };
  const std::string fileCols = "copy_file (sha256, size, name, added_at, origin, incomplete, bytes)";
  const std::string measurementCols =
      "copy_measurement (instrument, sensitivity, series, series_index, start_code, end_code, start_s, end_s,"
      " exposure_s, activity, flags, file_id)";

  auto push = [&](const std::string& conninfo) {
    // The clock starts before connecting because psqlCopy also pays for its connection. A push
    // that sends fewer than all files stops the benchmark instead of giving a time that looks
    // good.
    const auto t = Clock::now();
    Archive server(openPostgres(conninfo), false);
    const Archive::PushResult r = local.pushTo(server);
    if (r.sent != kFiles) die("the push sent " + std::to_string(r.sent));
    return secondsSince(t);
  };
  // Files still waiting from the last push would not be sent again, and push() would then stop on
  // its count.
  auto clearIncoming = [&] { run(db, "DELETE FROM incoming_file"); };

  freshCopyTables();
  const double copyFiles = psqlCopy(at(superuser, false, 0), fileCols, (dir / "files.tsv").string());
  const double copyMeasurements =
      psqlCopy(at(superuser, false, 0), measurementCols, (dir / "measurements.tsv").string());
  const double pushSocket = push(at(station, false, 0));
  std::printf("PostgreSQL on its Unix socket, the station's role (connection included)\n");
  std::printf("  push: %d files into the incoming table, %d a statement   %7.2f s\n", kFiles, Archive::kPushBatch,
              pushSocket);
  std::printf("  psql \\copy of the same file rows (same checks)           %7.2f s  push/copy %.2f (goal <= 1.5)\n",
              copyFiles, pushSocket / copyFiles);
  std::printf("  psql \\copy of the %lld measurement rows                %7.2f s  push/copy %.2f\n",
              (long long)measurements, copyMeasurements, pushSocket / copyMeasurements);
  {
    const auto t = Clock::now();
    const Archive::PushResult again =
        local.pushTo(*std::make_unique<Archive>(openPostgres(at(station, false, 0)), false));
    std::printf("  pushing again (all waiting: %lld sent)                   %7.2f s\n\n", (long long)again.sent,
                secondsSince(t));
  }

  // The same over a link of 40 ms round trip.
  const std::string socketPath = host + "/.s.PGSQL." + port;
  {
    // The path is the server's socket directory plus the name PostgreSQL gives its socket, for
    // example /tmp/.s.PGSQL.5432, so RADON_ARCHIVE must give the directory as its host. The block
    // ends only after psql and the push have closed their connections, which the proxy's
    // destructor waits for.
    DelayingProxy proxy(socketPath, kDelayMs);
    clearIncoming();
    freshCopyTables();
    // The counters cover the whole proxy, so they are reset before each client and read before the
    // next reset.
    proxy.traffic().reset();
    const double copyFilesFar = psqlCopy(at(superuser, true, proxy.port()), fileCols, (dir / "files.tsv").string());
    const int64_t copyTurns = proxy.traffic().turns;
    proxy.traffic().reset();
    const double pushFar = push(at(station, true, proxy.port()));
    const int64_t pushTurns = proxy.traffic().turns, pushUp = proxy.traffic().up;
    proxy.traffic().reset();
    const double copyMeasurementsFar =
        psqlCopy(at(superuser, true, proxy.port()), measurementCols, (dir / "measurements.tsv").string());
    std::printf("Loopback TCP through a proxy holding each chunk %d ms each way (40 ms round trip)\n", kDelayMs);
    std::printf("  push                                      %7.2f s  %lld round trips, %.3f a file, %.1f MB sent\n",
                pushFar, (long long)pushTurns, double(pushTurns) / kFiles, double(pushUp) / 1e6);
    std::printf("  psql \\copy of the same file rows          %7.2f s  %lld round trips; push/copy %.2f (goal <= 2)\n",
                copyFilesFar, (long long)copyTurns, pushFar / copyFilesFar);
    std::printf("  psql \\copy of the measurement rows        %7.2f s  push/copy %.2f\n\n", copyMeasurementsFar,
                pushFar / copyMeasurementsFar);
  }

  {
    Archive owner(openPostgres(at(superuser, false, 0)));
    // The connection is already open here, so unlike the push times this one covers the ingest
    // alone.
    const auto t = Clock::now();
    const Archive::IngestResult in = owner.ingest();
    const double ingest = secondsSince(t);
    // The files waiting are those of the push through the proxy. All must be new, and the
    // measurements derived must equal the number counted while writing measurements.tsv.
    if (in.newFiles != kFiles || in.measurementsNew != measurements) die("the ingest took in too little");
    std::printf("The owner's ingest on the server's socket (the rules of add, 32 files a transaction)\n");
    std::printf(
        "  %lld files, %lld measurements derived      %7.2f s  %9.0f measurements/s; %.2f x the \\copy of the rows\n",
        (long long)in.files, (long long)in.measurementsNew, ingest, double(measurements) / ingest,
        ingest / copyMeasurements);
  }

  PQfinish(db);
  // Sent over admin, which is connected to another database, since PostgreSQL does not drop the
  // one a session is using. FORCE ends sessions that may still be open there.
  run(admin, "DROP DATABASE " + database + " WITH (FORCE)");
  // The role goes after the database, because it cannot be dropped while it still holds privileges
  // on objects in it.
  run(admin, "DROP ROLE " + station);
  PQfinish(admin);
  std::filesystem::remove_all(dir);
  return 0;
}
