// The network's archive: libpq directly.
#include <dlfcn.h>
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <vector>

#include "archive/core/database.h"

namespace rad::archive {

namespace {

// libpq, loaded on the first connection: a program that only ever opens SQLite
// archives starts without it and the libraries it brings (Kerberos, LDAP, TLS).
constexpr const char* kLibpq = "libpq.so.5";
// clang-format off
#define RAD_PQ_FUNCTIONS(X) \
  X(PQclear) \
  X(PQconnectdbParams) \
  X(PQconnectionNeedsPassword) \
  X(PQconsumeInput) \
  X(PQconninfoFree) \
  X(PQconninfoParse) \
  X(PQdb) \
  X(PQerrorMessage) \
  X(PQescapeIdentifier) \
  X(PQexec) \
  X(PQexecParams) \
  X(PQexecPrepared) \
  X(PQfinish) \
  X(PQfreemem) \
  X(PQgetisnull) \
  X(PQgetlength) \
  X(PQgetvalue) \
  X(PQhost) \
  X(PQnotifies) \
  X(PQntuples) \
  X(PQprepare) \
  X(PQresultErrorField) \
  X(PQresultErrorMessage) \
  X(PQresultStatus) \
  X(PQsocket) \
  X(PQstatus) \
  X(PQtransactionStatus) \
  X(PQunescapeBytea) \
  X(PQuser)
// clang-format on

struct Libpq {
// decltype takes only the type from libpq's header and makes no reference to the symbol, so the
// program needs no libpq at link time or at start.
#define RAD_PQ_POINTER(f) decltype(&::f) f = nullptr;
  RAD_PQ_FUNCTIONS(RAD_PQ_POINTER)
#undef RAD_PQ_POINTER
};

// The static is set up once, also when several threads come first together. When the loading
// throws it stays unset, and the next call tries again. The library is not closed, so the pointers
// stay good for the program's life.
const Libpq& pq() {
  static const Libpq functions = [] {
    Libpq l;
    // RTLD_NOW resolves the library's own needs here, so one that cannot be met is a DbError at
    // connecting and not a crash in some later call.
    void* handle = dlopen(kLibpq, RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw DbError(DbError::Kind::Connection, dlerror());
// One missing function fails the whole load, so callers may use any pointer of the struct without
// testing it.
#define RAD_PQ_LOAD(f)                                       \
  l.f = reinterpret_cast<decltype(&::f)>(dlsym(handle, #f)); \
  if (!l.f) throw DbError(DbError::Kind::Connection, std::string(kLibpq) + ": no " #f);
    RAD_PQ_FUNCTIONS(RAD_PQ_LOAD)
#undef RAD_PQ_LOAD
    return l;
  }();
  return functions;
}

// A result without SQLSTATE is libpq's own: mostly a connection that went away.
DbError::Kind kindOf(PGconn* conn, const PGresult* r) {
  const char* state = r ? pq().PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  // With the connection still good, the fault is libpq's alone and gets no class of its own.
  if (!state) return pq().PQstatus(conn) == CONNECTION_OK ? DbError::Kind::Other : DbError::Kind::ConnectionLost;
  const std::string s = state;
  if (s == "42501") return DbError::Kind::NotAllowed;
  if (s == "42704") return DbError::Kind::NoRole;  // of our statements only a GRANT names an object by name
  if (s == "55P03") return DbError::Kind::LockTimeout;
  if (s == "57014") return DbError::Kind::Timeout;  // statement_timeout
  // A serialization failure or a deadlock: the server gave this transaction up in favour of
  // another, and the same work may succeed when run again.
  if (s == "40001" || s == "40P01") return DbError::Kind::Busy;
  if (s == "53100") return DbError::Kind::Full;
  // Whole classes by prefix: 57P01, a server shut down by its administrator, matches here, while
  // 57014 has a 0 in third place and was told as a timeout above.
  if (s.starts_with("08") || s.starts_with("57P")) return DbError::Kind::ConnectionLost;
  if (s.starts_with("28")) return DbError::Kind::Authentication;
  if (s == "3D000") return DbError::Kind::NoDatabase;
  if (s == "XX001" || s == "XX002") return DbError::Kind::Corrupt;
  return DbError::Kind::Other;
}

// A connection that failed carries no SQLSTATE: told by libpq's words (untranslated
// in a program that sets no locale; the server's in its lc_messages). Words this does
// not know leave the general class, whose detail is then in the user's language.
DbError::Kind connectKind(PGconn* conn, std::string_view text) {
  const auto has = [&](std::string_view part) { return text.find(part) != std::string_view::npos; };
  // libpq's text can gather the failures of several hosts or addresses, and the first match in
  // this order wins: a refused password outranks a refused connection. PQconnectionNeedsPassword
  // depends on no wording, so it finds a missing password in any language.
  if (pq().PQconnectionNeedsPassword(conn) || has("password authentication failed") || has("no pg_hba.conf entry") ||
      has("authentication failed for user"))
    return DbError::Kind::Authentication;
  // "does not exist" alone fits roles and databases alike; the word after FATAL (two blanks, as
  // the server writes it) tells which one.
  if (has("does not exist")) {
    if (has("FATAL:  role \"")) return DbError::Kind::NoRole;
    if (has("FATAL:  database \"")) return DbError::Kind::NoDatabase;
  }
  if (has("server closed the connection unexpectedly")) return DbError::Kind::ConnectionLost;
  if (has("Connection refused") || has("Is the server running") || has("could not translate host name") ||
      has("No route to host") || has("Network is unreachable"))
    return DbError::Kind::ConnectionRefused;
  // An option's value that libpq refuses once the address has parsed: "invalid port number…".
  if (text.starts_with("invalid ")) return DbError::Kind::BadAddress;
  return DbError::Kind::Connection;
}

// libpq ends its messages with a newline, which would show in the detail. Null gives an empty
// text.
std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// `?` → `$1`, `$2`, … outside quoted text.
std::string numberPlaceholders(const std::string& sql) {
  std::string out;
  int n = 0;
  bool quoted = false;
  for (char c : sql) {
    // A doubled quote inside a literal flips the state twice and so leaves it right. `a = ? AND b
    // = '?'` becomes `a = $1 AND b = '?'`.
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) {
      out += '$' + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// Must follow the same quoting rule as numberPlaceholders: this count sizes the parameter arrays,
// and the server refuses a run whose number of values differs from the `$n` in the text.
int placeholderCount(const std::string& sql) {
  int n = 0;
  bool quoted = false;
  for (char c : sql) {
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) ++n;
  }
  return n;
}

std::string percentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits are checked before std::stoi, which would throw on others. "a%40b" gives "a@b";
    // a "%" without two hex digits after it is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Every form the address's password may take in a message: as written and decoded,
// after user: (up to the last @ before the query, so that a malformed host or an
// unencoded / cannot hide it) and as password= (a URI's query or key=value).
std::vector<std::string> secretsOf(std::string_view name) {
  std::vector<std::string> raw;
  if (const std::size_t scheme = name.find("://"); scheme != std::string_view::npos) {
    const std::size_t query = name.find('?', scheme + 3);
    // Without a query `query` is npos, and substr then takes the whole name.
    const std::size_t at = name.substr(0, query).rfind('@');
    if (at != std::string_view::npos && at > scheme) {
      const std::size_t colon = name.find(':', scheme + 3);
      // The first colon after the scheme ends the user. For user:a@b@host the secret is "a@b"; for
      // user@host:5432 the colon lies behind the @, and a name without a colon gives npos, so
      // neither yields one.
      if (colon < at) raw.emplace_back(name.substr(colon + 1, at - colon - 1));
    }
  }
  // Each place the word occurs is tried, also as the end of a longer key such as sslpassword. One
  // not followed by "=" is passed over.
  for (std::size_t p = name.find("password"); p != std::string_view::npos; p = name.find("password", p + 1)) {
    std::size_t v = p + 8;
    while (v < name.size() && name[v] == ' ') ++v;
    if (v >= name.size() || name[v] != '=') continue;
    ++v;
    while (v < name.size() && name[v] == ' ') ++v;
    // A quoted value runs to the next quote and may hold blanks and "&"; an unquoted one ends at
    // either.
    const bool quoted = v < name.size() && name[v] == '\'';
    if (quoted) ++v;
    std::size_t end = v;
    while (end < name.size() && (quoted ? name[end] != '\'' : name[end] != '&' && name[end] != ' ')) ++end;
    raw.emplace_back(name.substr(v, end - v));
  }
  std::vector<std::string> out;
  for (const std::string& r : raw) {
    out.push_back(r);
    out.push_back(percentDecoded(r));
    // A password with a delimiter in it is taken apart by libpq, which may quote a piece.
    for (std::size_t from = 0, to = 0; from < r.size(); from = to + 1) {
      to = std::min(r.find_first_of("/?#@[]:&=", from), r.size());
      // From "ab/secret" the piece "secret" is taken, but not "ab": blanking pieces under three
      // characters would riddle ordinary words with stars. The whole is in the list already.
      if (to - from >= 3 && to - from < r.size()) out.emplace_back(r.substr(from, to - from));
    }
  }
  // An empty secret would be found at every position, and the replacing in withoutSecrets would
  // never end.
  std::erase_if(out, [](const std::string& s) { return s.empty() || s == "***"; });
  // Longest first, so that a decoded form inside a written one leaves no remainder.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return out;
}

struct ResultDeleter {
  void operator()(PGresult* r) const { pq().PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Run at once on its first use (parse, bind and execute in one round trip) and prepared
// on the server for its second: a statement a program runs once costs one round trip.
class PgStatement final : public Statement {
 public:
  // `conn` and `conninfo` belong to the PgDatabase, which must outlive its statements. Parameters
  // start as null, so one left unbound is sent as NULL.
  PgStatement(PGconn* conn, std::string name, std::string sql, int params, const std::string& conninfo)
      : conn_(conn),
        name_(std::move(name)),
        sql_(std::move(sql)),
        conninfo_(conninfo),
        values_(params),
        formats_(params, 0),
        isNull_(params, true) {}

  // Integers travel as decimal text (format 0), and the server infers the parameter's type from
  // the statement.
  void bind(int i, int64_t v) override { set(i, std::to_string(v), 0); }
  void bindText(int i, std::string_view v) override { set(i, std::string(v), 0); }
  // Format 1 is binary: the bytes go with their length, so zero bytes need no escaping.
  void bindBlob(int i, std::string_view v) override { set(i, std::string(v), 1); }
  // An index of 0 wraps to a huge one, so at() throws for it as for one past the last.
  void bindNull(int i) override { isNull_.at(static_cast<std::size_t>(i - 1)) = true; }

  bool step() override {
    // No result means not run since the last reset; with one, the call only moves to the next row.
    if (!result_) {
      std::vector<const char*> values(values_.size());
      std::vector<int> lengths(values_.size());
      for (std::size_t i = 0; i < values_.size(); ++i) {
        values[i] = isNull_[i] ? nullptr : values_[i].data();
        lengths[i] = static_cast<int>(values_[i].size());
      }
      // First run: PQexecParams. Second: PQprepare, then PQexecPrepared. From the third on:
      // PQexecPrepared alone. reset() keeps both `runs_` and `prepared_`, or this would start over
      // each time.
      if (runs_ > 0 && !prepared_) {
        Result r(pq().PQprepare(conn_, name_.c_str(), sql_.c_str(), 0, nullptr));
        if (pq().PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail(r.get());
        prepared_ = true;
      }
      const int n = static_cast<int>(values.size());
      result_.reset(
          prepared_
              ? pq().PQexecPrepared(conn_, name_.c_str(), n, values.data(), lengths.data(), formats_.data(), 0)
              : pq().PQexecParams(conn_, sql_.c_str(), n, nullptr, values.data(), lengths.data(), formats_.data(), 0));
      const ExecStatusType st = pq().PQresultStatus(result_.get());
      if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        // Taken out of the member first, so that after the throw the statement counts as not run;
        // `failed` keeps the result alive while fail() reads its text.
        Result failed = std::move(result_);
        fail(failed.get());
      }
      ++runs_;
      row_ = -1;
    }
    // `row_` starts at -1, so the first call lands on row 0. A command that returns no rows has a
    // count of 0 and gives false at once.
    return ++row_ < pq().PQntuples(result_.get());
  }
  bool isNull(int c) const override { return pq().PQgetisnull(result_.get(), row_, c) != 0; }
  // Values arrive as text, a boolean as "t" or "f". NULL reads as an empty text and so as 0: only
  // isNull() tells the two apart.
  int64_t integer(int c) const override {
    const char* v = pq().PQgetvalue(result_.get(), row_, c);
    if (v[0] == 't') return 1;  // a boolean
    if (v[0] == 'f') return 0;
    return std::strtoll(v, nullptr, 10);
  }
  std::string text(int c) const override {
    return std::string(pq().PQgetvalue(result_.get(), row_, c),
                       static_cast<std::size_t>(pq().PQgetlength(result_.get(), row_, c)));
  }
  // The column arrives in bytea's text form. PQunescapeBytea returns a buffer of its own, which
  // PQfreemem must release, and the length in `n`, since the bytes may hold zeros.
  std::string blob(int c) const override {
    std::size_t n = 0;
    unsigned char* raw =
        pq().PQunescapeBytea(reinterpret_cast<const unsigned char*>(pq().PQgetvalue(result_.get(), row_, c)), &n);
    if (!raw) throw DbError(DbError::Kind::Other, "bytea value cannot be decoded");
    std::string out(reinterpret_cast<const char*>(raw), n);
    pq().PQfreemem(raw);
    return out;
  }
  int64_t insertedId() const override { throw DbError(DbError::Kind::Other, "insertedId needs RETURNING here"); }
  // Dropping the result is what makes the next step() run again. Parameters go back to null, so no
  // value of the last run slips into the next.
  void reset() override {
    result_.reset();
    std::fill(isNull_.begin(), isNull_.end(), true);
  }

 private:
  // A connection found broken overrides whatever the SQLSTATE said, since nothing more can be run
  // on it.
  [[noreturn]] void fail(const PGresult* r) {
    const DbError::Kind kind = kindOf(conn_, r);
    const std::string text = withoutSecrets(trimmed(pq().PQresultErrorMessage(r)), conninfo_);
    throw DbError(pq().PQstatus(conn_) == CONNECTION_OK ? kind : DbError::Kind::ConnectionLost, text);
  }
  // The three arrays have one size, so the check by at() covers the two unchecked accesses after
  // it.
  void set(int i, std::string v, int format) {
    const auto k = static_cast<std::size_t>(i - 1);
    values_.at(k) = std::move(v);
    formats_[k] = format;
    isNull_[k] = false;
  }
  PGconn* conn_;
  std::string name_;
  std::string sql_;  // numbered
  const std::string& conninfo_;
  std::vector<std::string> values_;
  std::vector<int> formats_;
  std::vector<char> isNull_;
  Result result_;
  int row_ = -1;
  int runs_ = 0;
  bool prepared_ = false;
};

// One connection, which it owns, with its statements kept by their SQL text. Texts from libpq
// leave through withoutSecrets, because a message may quote the address.
class PgDatabase final : public Database {
 public:
  explicit PgDatabase(const std::string& conninfo) : conninfo_(conninfo) {
    char* parseError = nullptr;
    // Parsed before connecting, so that a malformed address is told as BadAddress without touching
    // the network, and to learn whether it sets its own connect_timeout.
    PQconninfoOption* options = pq().PQconninfoParse(conninfo.c_str(), &parseError);
    if (!options) {
      const std::string text = parseError ? parseError : "out of memory";
      pq().PQfreemem(parseError);
      throw fail(DbError::Kind::BadAddress, text.c_str());
    }
    int timeoutS = 0;  // the address's own, else ours; 0 waits for ever as libpq does
    bool named = false;
    for (const PQconninfoOption* o = options; o->keyword; ++o)
      if (std::string_view(o->keyword) == "connect_timeout" && o->val && *o->val) {
        named = true;
        timeoutS = std::atoi(o->val);
      }
    pq().PQconninfoFree(options);
    if (!named) timeoutS = kPgConnectTimeoutS;
    const std::string timeout = std::to_string(kPgConnectTimeoutS);
    // The whole address goes in as dbname, which the last argument lets libpq expand. Keywords
    // after it would override the address, so when it names a timeout the list ends there with a
    // null.
    const char* keywords[] = {"dbname", named ? nullptr : "connect_timeout", nullptr};
    const char* values[] = {conninfo.c_str(), timeout.c_str(), nullptr};
    const auto started = std::chrono::steady_clock::now();
    conn_ = pq().PQconnectdbParams(keywords, values, 1);
    // A failure counts as a timeout once the limit less 200 ms has passed: with 5 s, from 4.8 s
    // on. Limits of 1 s are judged and reported as 2 s.
    if (pq().PQstatus(conn_) != CONNECTION_OK) {
      // libpq's words are translated with the locale: a timeout is told by the clock.
      const bool late =
          timeoutS > 0 && std::chrono::steady_clock::now() - started >=
                              std::chrono::seconds(std::max(timeoutS, 2)) - std::chrono::milliseconds(200);
      const std::string text = trimmed(pq().PQerrorMessage(conn_));
      // Built before PQfinish, which frees what it reads, and thrown after: a constructor that
      // throws runs no destructor, so the connection must be closed here.
      DbError e = fail(late ? DbError::Kind::Timeout : connectKind(conn_, text), text.c_str(),
                       late ? std::max(timeoutS, 2) : 0);
      pq().PQfinish(conn_);
      throw e;
    }
    where_ = std::string("postgresql://") + pq().PQuser(conn_) + "@" + pq().PQhost(conn_) + "/" + pq().PQdb(conn_);
    try {
      // The lock limit is the shorter of the two, so a wait for a lock ends as LockTimeout before
      // the statement's own limit is reached.
      exec("SET client_min_messages = warning; SET statement_timeout = '" + std::to_string(kPgStatementTimeoutS) +
           "s'; SET lock_timeout = '" + std::to_string(kPgLockTimeoutS) + "s'");
    } catch (...) {
      pq().PQfinish(conn_);
      throw;
    }
  }
  ~PgDatabase() override {
    // The statements hold the connection's pointer, so they go before it is closed.
    statements_.clear();
    pq().PQfinish(conn_);
  }

  Dialect dialect() const override { return Dialect::Postgres; }
  void exec(std::string_view sql) override {
    // Several statements sent in one PQexec run as one transaction unless the text has its own
    // BEGIN or COMMIT.
    Result r(pq().PQexec(conn_, std::string(sql).c_str()));
    const ExecStatusType st = pq().PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
      throw fail(kindOf(conn_, r.get()), pq().PQresultErrorMessage(r.get()));
  }
  Statement& prepare(const std::string& sql) override {
    // The same text shares one statement: preparing it again drops the rows and parameters of its
    // earlier use, so two loops over the same SQL cannot be interleaved. The reference stays good
    // as long as the database.
    auto& slot = statements_[sql];
    if (!slot)
      slot = std::make_unique<PgStatement>(conn_, "s" + std::to_string(statements_.size()), numberPlaceholders(sql),
                                           placeholderCount(sql), conninfo_);
    slot->reset();
    return *slot;
  }
  void begin() override { exec("BEGIN"); }
  void commit() override { exec("COMMIT"); }
  void rollback() noexcept override {
    // Idle means no transaction is open, as after a failed BEGIN. The outcome of ROLLBACK is
    // dropped, since this runs in Transaction's destructor and may not throw.
    if (pq().PQtransactionStatus(conn_) != PQTRANS_IDLE) pq().PQclear(pq().PQexec(conn_, "ROLLBACK"));
  }
  bool tableExists(const std::string& name) override {
    // to_regclass gives NULL for an unknown table, where an error would abort the transaction
    // around it. It looks along the search path.
    Statement& s = prepare("SELECT to_regclass(?) IS NOT NULL");
    s.bindText(1, name);
    return s.step() && s.integer(0) == 1;
  }
  std::string quoteIdentifier(std::string_view name) override {
    char* q = pq().PQescapeIdentifier(conn_, name.data(), name.size());
    if (!q) throw fail(DbError::Kind::Other, pq().PQerrorMessage(conn_));
    std::string out = q;
    pq().PQfreemem(q);
    return out;
  }
  std::string where() const override { return where_; }
  bool awaitNotification(int timeoutMs) override {
    // The deadline is fixed once, so signals and other traffic that wake the poll do not lengthen
    // the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (!pq().PQconsumeInput(conn_)) throw fail(DbError::Kind::ConnectionLost, pq().PQerrorMessage(conn_));
      bool came = false;
      // Takes all that are queued, so several notifications give a single true. Those that came in
      // during earlier statements are found here before any waiting.
      while (PGnotify* n = pq().PQnotifies(conn_)) {
        came = true;
        pq().PQfreemem(n);
      }
      if (came) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      // Also keeps a negative time from poll, which would then wait without limit.
      if (left <= 0) return false;
      pollfd p{pq().PQsocket(conn_), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR)
        throw fail(DbError::Kind::ConnectionLost, "poll failed");
    }
  }

 private:
  // Returns the error instead of throwing it, so that the constructor can close the connection in
  // between.
  DbError fail(DbError::Kind kind, const char* text, int seconds = 0) const {
    return DbError(kind, withoutSecrets(trimmed(text), conninfo_), seconds);
  }
  std::string conninfo_;
  PGconn* conn_ = nullptr;
  std::string where_;
  std::map<std::string, std::unique_ptr<PgStatement>> statements_;
};

}  // namespace

std::string withoutSecrets(std::string_view text, std::string_view name) {
  std::string out(text);
  for (const std::string& secret : secretsOf(name))
    for (std::size_t p = out.find(secret); p != std::string::npos; p = out.find(secret, p + 3))
      out.replace(p, secret.size(), "***");
  return out;
}

std::unique_ptr<Database> openPostgres(const std::string& conninfo) { return std::make_unique<PgDatabase>(conninfo); }

}  // namespace rad::archive
