// The network's archive: libpq directly.
#include <libpq-fe.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "archive/core/database.h"

namespace rad::archive {

namespace {

// A failure without an SQLSTATE was raised by libpq and not by the server, such as a lost
// connection, so it counts as Connection; a null result falls there too.
DbError::Kind kindOf(const PGresult* r) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  if (!state) return DbError::Kind::Connection;
  const std::string s = state;
  if (s == "42501") return DbError::Kind::NotAllowed;
  // Serialization failure, deadlock and a lock not available: failures that a later try may get
  // past.
  if (s == "40001" || s == "40P01" || s == "55P03") return DbError::Kind::Busy;
  if (s.starts_with("08")) return DbError::Kind::Connection;
  if (s == "XX001" || s == "XX002") return DbError::Kind::Corrupt;
  return DbError::Kind::Other;
}

std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// `?` → `$1`, `$2`, … outside quoted text.
std::string numberPlaceholders(const std::string& sql) {
  std::string out;
  int n = 0;
  // A doubled quote inside a literal flips `quoted` twice and so changes nothing. In a = ? AND b =
  // '?' AND c = ? the outer marks become $1 and $2, the middle one stays.
  bool quoted = false;
  for (char c : sql) {
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) {
      out += '$' + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// Has to follow the same quote rule as numberPlaceholders, because its count sizes the parameter
// arrays sent with the numbered statement.
int placeholderCount(const std::string& sql) {
  int n = 0;
  bool quoted = false;
  for (char c : sql) {
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) ++n;
  }
  return n;
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// One prepared statement with its bound values and the whole result of its last run. The first
// step sends the values and fetches all rows at once; later steps only move `row_`, and after a
// successful run nothing runs again until reset. The column readers need a step that returned
// true.
class PgStatement final : public Statement {
 public:
  PgStatement(PGconn* conn, std::string name, int params)
      : conn_(conn), name_(std::move(name)), values_(params), formats_(params, 0), isNull_(params, true) {}

  void bind(int i, int64_t v) override { set(i, std::to_string(v), 0); }
  void bindText(int i, std::string_view v) override { set(i, std::string(v), 0); }
  // Format 1 is binary: the raw bytes go out with their length, so zero bytes survive and no
  // escaping is needed.
  void bindBlob(int i, std::string_view v) override { set(i, std::string(v), 1); }
  void bindNull(int i) override { isNull_.at(static_cast<std::size_t>(i - 1)) = true; }

  bool step() override {
    if (!result_) {
      std::vector<const char*> values(values_.size());
      std::vector<int> lengths(values_.size());
      for (std::size_t i = 0; i < values_.size(); ++i) {
        values[i] = isNull_[i] ? nullptr : values_[i].data();
        lengths[i] = static_cast<int>(values_[i].size());
      }
      result_.reset(PQexecPrepared(conn_, name_.c_str(), static_cast<int>(values.size()), values.data(), lengths.data(),
                                   formats_.data(), 0));
      const ExecStatusType st = PQresultStatus(result_.get());
      if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        const DbError::Kind kind = kindOf(result_.get());
        // The text is copied before the result that owns it is freed.
        const std::string text = trimmed(PQresultErrorMessage(result_.get()));
        result_.reset();
        throw DbError(PQstatus(conn_) == CONNECTION_OK ? kind : DbError::Kind::Connection, text);
      }
      row_ = -1;
    }
    // Two rows give true, true, false; an INSERT without RETURNING has no rows and gives false at
    // once, though it has run.
    return ++row_ < PQntuples(result_.get());
  }
  bool isNull(int c) const override { return PQgetisnull(result_.get(), row_, c) != 0; }
  int64_t integer(int c) const override {
    // Results come as text, so a boolean is t or f. NULL reads as an empty text and gives 0;
    // isNull tells it from a real 0.
    const char* v = PQgetvalue(result_.get(), row_, c);
    if (v[0] == 't') return 1;  // a boolean
    if (v[0] == 'f') return 0;
    return std::strtoll(v, nullptr, 10);
  }
  std::string text(int c) const override {
    return std::string(PQgetvalue(result_.get(), row_, c),
                       static_cast<std::size_t>(PQgetlength(result_.get(), row_, c)));
  }
  std::string blob(int c) const override {
    std::size_t n = 0;
    unsigned char* raw =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row_, c)), &n);
    if (!raw) throw DbError(DbError::Kind::Other, "bytea value cannot be decoded");
    std::string out(reinterpret_cast<const char*>(raw), n);
    PQfreemem(raw);
    return out;
  }
  int64_t insertedId() const override { throw DbError(DbError::Kind::Other, "insertedId needs RETURNING here"); }
  // Forgets the bindings too: a parameter not bound again is sent as NULL.
  void reset() override {
    result_.reset();
    std::fill(isNull_.begin(), isNull_.end(), true);
  }

 private:
  void set(int i, std::string v, int format) {
    const auto k = static_cast<std::size_t>(i - 1);
    values_.at(k) = std::move(v);
    formats_[k] = format;
    isNull_[k] = false;
  }
  PGconn* conn_;
  std::string name_;
  std::vector<std::string> values_;
  std::vector<int> formats_;
  std::vector<char> isNull_;
  Result result_;
  int row_ = -1;
};

class PgDatabase final : public Database {
 public:
  explicit PgDatabase(const std::string& conninfo) {
    conn_ = PQconnectdb(conninfo.c_str());
    // libpq hands back a connection object even on failure, and a constructor that throws runs no
    // destructor, so both failure paths here call PQfinish themselves.
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string text = trimmed(PQerrorMessage(conn_));
      PQfinish(conn_);
      throw DbError(DbError::Kind::Connection, text);
    }
    where_ = std::string("postgresql://") + PQuser(conn_) + "@" + PQhost(conn_) + "/" + PQdb(conn_);
    try {
      exec("SET client_min_messages = warning");
    } catch (...) {
      PQfinish(conn_);
      throw;
    }
  }
  ~PgDatabase() override {
    statements_.clear();
    PQfinish(conn_);
  }

  Dialect dialect() const override { return Dialect::Postgres; }
  void exec(std::string_view sql) override {
    // The view need not end in a zero, so it is copied. With several statements, the result
    // checked is that of the last one run.
    Result r(PQexec(conn_, std::string(sql).c_str()));
    const ExecStatusType st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
      throw DbError(kindOf(r.get()), trimmed(PQresultErrorMessage(r.get())));
  }
  // The statement belongs to this object and lives as long as it. Preparing the same text again
  // resets the same statement, so rows still being read from it are lost; finish one use before
  // the next.
  Statement& prepare(const std::string& sql) override {
    auto& slot = statements_[sql];
    if (!slot) {
      // The new slot is already counted, so the first name is s1. A failed prepare removes its
      // slot, which frees the number for the next text.
      const std::string name = "s" + std::to_string(statements_.size());
      Result r(PQprepare(conn_, name.c_str(), numberPlaceholders(sql).c_str(), 0, nullptr));
      if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        statements_.erase(sql);
        throw DbError(kindOf(r.get()), trimmed(PQresultErrorMessage(r.get())));
      }
      slot = std::make_unique<PgStatement>(conn_, name, placeholderCount(sql));
    }
    slot->reset();
    return *slot;
  }
  void begin() override { exec("BEGIN"); }
  void commit() override { exec("COMMIT"); }
  void rollback() noexcept override {
    // The outcome is ignored, since ~Transaction calls this and cannot report it; when no
    // transaction is open nothing is sent.
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(PQexec(conn_, "ROLLBACK"));
  }
  bool tableExists(const std::string& name) override {
    // to_regclass gives NULL for an unknown name, where a cast to regclass would raise an error
    // and abort an open transaction.
    Statement& s = prepare("SELECT to_regclass(?) IS NOT NULL");
    s.bindText(1, name);
    return s.step() && s.integer(0) == 1;
  }
  std::string quoteIdentifier(std::string_view name) override {
    char* q = PQescapeIdentifier(conn_, name.data(), name.size());
    if (!q) throw DbError(DbError::Kind::Other, trimmed(PQerrorMessage(conn_)));
    std::string out = q;
    PQfreemem(q);
    return out;
  }
  std::string where() const override { return where_; }

  PGconn* connection() const { return conn_; }

 private:
  PGconn* conn_ = nullptr;
  std::string where_;
  std::map<std::string, std::unique_ptr<PgStatement>> statements_;
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& conninfo) { return std::make_unique<PgDatabase>(conninfo); }

}  // namespace rad::archive
