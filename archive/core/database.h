#pragma once
// One small interface over the two databases' own C libraries (libsqlite3 and
// libpq), so that the archive's schema and merge rules are written once. SQL is
// written with `?` placeholders; the PostgreSQL side numbers them. Plain C++: no Qt.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rad::archive {

enum class Dialect { Sqlite, Postgres };

// How long PostgreSQL may keep a program waiting: a server that does not answer the
// connection (unless the address names its own connect_timeout), one statement, and a
// lock another connection holds (SET after connecting). Every program uses these.
inline constexpr int kPgConnectTimeoutS = 5;
inline constexpr int kPgStatementTimeoutS = 30;
inline constexpr int kPgLockTimeoutS = 15;

// A failure of the database; `what()` is the library's text (English, never the
// address's password), shown as the detail under a Russian text at the edge.
class DbError : public std::runtime_error {
 public:
  // The classes a person acts on differently. SQLite's by its result code:
  // Busy (locked), Corrupt (a damaged page), NotADatabase, CannotOpen, ReadOnly, Full,
  // IoError. PostgreSQL's by SQLSTATE, and a connection that failed by what libpq
  // says of it: NotAllowed (a privilege the role lacks), NoRole, Authentication
  // (password or pg_hba.conf), NoDatabase, ConnectionRefused (no server there),
  // ConnectionLost (it hung up), BadAddress (libpq cannot parse the address),
  // Connection (any other failure to connect); Timeout: no answer in time
  // (`seconds` for a connection, else a statement); LockTimeout: a lock held
  // elsewhere past kPgLockTimeoutS.
  enum class Kind {
    Other,
    Busy,
    Corrupt,
    NotADatabase,
    CannotOpen,
    ReadOnly,
    Full,
    IoError,
    NotAllowed,
    NoRole,
    Authentication,
    NoDatabase,
    Connection,
    ConnectionRefused,
    ConnectionLost,
    BadAddress,
    Timeout,
    LockTimeout,
  };
  DbError(Kind kind, const std::string& text, int seconds = 0)
      : std::runtime_error(text), kind_(kind), seconds_(seconds) {}
  Kind kind() const { return kind_; }
  int seconds() const { return seconds_; }

 private:
  Kind kind_;
  int seconds_;
};

class Statement {
 public:
  virtual ~Statement() = default;
  // Parameters are 1-based, as in SQL.
  virtual void bind(int i, int64_t v) = 0;
  virtual void bindText(int i, std::string_view v) = 0;
  virtual void bindBlob(int i, std::string_view bytes) = 0;
  virtual void bindNull(int i) = 0;
  // Runs the statement on its first call, then moves row by row; false past the last.
  virtual bool step() = 0;
  // Columns are 0-based.
  virtual bool isNull(int c) const = 0;
  virtual int64_t integer(int c) const = 0;
  virtual std::string text(int c) const = 0;
  virtual std::string blob(int c) const = 0;
  // The id of the row the last run inserted, 0 when it inserted none (SQLite only:
  // PostgreSQL says it with RETURNING).
  virtual int64_t insertedId() const = 0;
  // Ready to run again with new parameters.
  virtual void reset() = 0;

  void bindOpt(int i, const std::optional<int64_t>& v) { v ? bind(i, *v) : bindNull(i); }
  std::optional<int64_t> optInteger(int c) const {
    return isNull(c) ? std::nullopt : std::optional<int64_t>(integer(c));
  }
};

class Database {
 public:
  virtual ~Database() = default;
  virtual Dialect dialect() const = 0;
  virtual void exec(std::string_view sql) = 0;  // one or more statements, no parameters
  // Kept by the connection: the same text gives the same statement (PostgreSQL prepares
  // it on the server at its second run).
  virtual Statement& prepare(const std::string& sql) = 0;
  // A write transaction: SQLite takes the write lock at once (BEGIN IMMEDIATE), so
  // two writers queue behind the busy timeout instead of failing at their first write.
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  virtual bool tableExists(const std::string& name) = 0;
  // A name quoted for SQL: a role or table name that comes from outside.
  virtual std::string quoteIdentifier(std::string_view name) = 0;
  // A description of where the archive is, fit to show (no password).
  virtual std::string where() const = 0;
  // PostgreSQL: waits up to `timeoutMs` for a notification on a channel this
  // connection LISTENs to; true when one came. SQLite has none: false at once.
  virtual bool awaitNotification(int timeoutMs) = 0;
};

// A transaction rolled back unless committed: a failure midway leaves the archive as
// it was.
class Transaction {
 public:
  explicit Transaction(Database& db) : db_(db) { db_.begin(); }
  ~Transaction() {
    if (!done_) db_.rollback();
  }
  void commit() {
    db_.commit();
    done_ = true;
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

 private:
  Database& db_;
  bool done_ = false;
};

// SQLite at `path`, WAL, a busy timeout: to write (created when missing) when
// `create`, else read-only, which needs no write access to the file or its folder.
std::unique_ptr<Database> openSqlite(const std::string& path, bool create, int busyTimeoutMs = 30000);
// PostgreSQL by a libpq connection string or URI, with the timeouts above.
std::unique_ptr<Database> openPostgres(const std::string& conninfo);

// Whether a name given for an archive is a PostgreSQL connection string rather
// than a file path.
bool isPostgresName(std::string_view name);
// The name fit to show: a password in a URI (user:secret@ or password=) becomes "***".
std::string redactedName(std::string_view name);
// `text` (the library's, which may quote the address whole or in part, even one it
// could not parse) with every form of the address's password in it as "***".
std::string withoutSecrets(std::string_view text, std::string_view name);

}  // namespace rad::archive
