// The embedded archive: libsqlite3 directly.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "archive/core/database.h"

namespace rad::archive {

namespace {

// By the primary result code: the extended ones (SQLITE_IOERR_WRITE…) share its class.
DbError::Kind kindOf(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DbError::Kind::Busy;
    case SQLITE_CORRUPT: return DbError::Kind::Corrupt;
    case SQLITE_NOTADB: return DbError::Kind::NotADatabase;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: return DbError::Kind::CannotOpen;
    case SQLITE_READONLY: return DbError::Kind::ReadOnly;
    case SQLITE_FULL: return DbError::Kind::Full;
    case SQLITE_IOERR: return DbError::Kind::IoError;
    default: return DbError::Kind::Other;
  }
}

// What a reader opens. A WAL database is read through its -shm file, which a
// read-only connection still makes beside the archive. Where the folder takes no new
// file of ours and there is no WAL, no writer is at work: the file is read as
// immutable (no locks, no -shm), and a writer that starts meanwhile goes unseen.
std::string readOnlyTarget(const std::string& path, int& flags) {
  const std::filesystem::path p(path);
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  if (::access(folder.c_str(), W_OK) == 0 || ::access((path + "-wal").c_str(), F_OK) == 0) return path;
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    } else {
      uri += static_cast<char>(c);
    }
  }
  flags |= SQLITE_OPEN_URI;
  return uri + "?immutable=1";
}

[[noreturn]] void fail(sqlite3* db, int code) {
  throw DbError(kindOf(code), db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

class SqliteStatement final : public Statement {
 public:
  SqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
    // The persistent flag suits statements kept as long as the connection. With no tail pointer,
    // only the first statement in sql is compiled; several at once go through exec.
    const int rc =
        sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) fail(db, rc);
  }
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }

  void bind(int i, int64_t v) override { check(sqlite3_bind_int64(stmt_, i, v)); }
  void bindText(int i, std::string_view v) override {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may die before step. Parameters
    // count from 1, columns from 0.
    check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  void bindBlob(int i, std::string_view v) override {
    check(sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  void bindNull(int i) override { check(sqlite3_bind_null(stmt_, i)); }
  bool step() override {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(stmt_);
    fail(db_, rc);
  }
  bool isNull(int c) const override { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
  int64_t integer(int c) const override { return sqlite3_column_int64(stmt_, c); }
  std::string text(int c) const override {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c))) : std::string();
  }
  std::string blob(int c) const override {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, c));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c))) : std::string();
  }
  // An ignored insert changes 0 rows and gives 0, where the connection would still report an
  // earlier row's id. Ask right after the step: both values belong to the connection, not to this
  // statement.
  int64_t insertedId() const override { return sqlite3_changes(db_) == 1 ? sqlite3_last_insert_rowid(db_) : 0; }
  void reset() override {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bound values; once cleared, a parameter left unbound next time is
    // NULL, not a leftover.
    sqlite3_clear_bindings(stmt_);
  }
  void rewind() noexcept { sqlite3_reset(stmt_); }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(db_, rc);
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(const std::string& path, bool create, int busyTimeoutMs) : path_(path) {
    int flags = (create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    const std::string target = create ? path : readOnlyTarget(path, flags);
    const int rc = sqlite3_open_v2(target.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      const std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      throw DbError(kindOf(rc), text);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // Reading the schema here makes a file that is no database fail now, not later.
    // Statement journals stay in memory: on disk they cost a write per row. Each page's
    // cells are checked as it is read, so damage is met where it is, not built upon.
    // Nothing here writes: the archive sets WAL mode once it knows the database is its own.
    try {
      exec(std::string(create ? "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; " : "") +
           "PRAGMA temp_store=MEMORY; PRAGMA cell_size_check=ON; SELECT count(*) FROM sqlite_master;");
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
  ~SqliteDatabase() override {
    statements_.clear();
    sqlite3_close(db_);
  }

  Dialect dialect() const override { return Dialect::Sqlite; }
  void exec(std::string_view sql) override {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      const std::string text = message ? message : sqlite3_errstr(rc);
      sqlite3_free(message);
      throw DbError(kindOf(rc), text);
    }
  }
  Statement& prepare(const std::string& sql) override {
    // Kept only once prepared: a statement that failed to prepare leaves no entry
    // behind for the next reset to meet.
    auto it = statements_.find(sql);
    if (it == statements_.end()) it = statements_.emplace(sql, std::make_unique<SqliteStatement>(db_, sql)).first;
    it->second->reset();
    return *it->second;
  }
  // A statement left on a row holds its read open: a stale snapshot would refuse the
  // write lock, and COMMIT refuses to run beside it.
  void begin() override {
    resetAll();
    exec("BEGIN IMMEDIATE");
  }
  void commit() override {
    resetAll();
    exec("COMMIT");
  }
  void rollback() noexcept override {
    resetAll();
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool tableExists(const std::string& name) override {
    Statement& s = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    s.bindText(1, name);
    return s.step();
  }
  std::string quoteIdentifier(std::string_view name) override {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  }
  std::string where() const override { return path_; }
  bool awaitNotification(int) override { return false; }

 private:
  void resetAll() noexcept {
    for (auto& [sql, st] : statements_) st->rewind();
  }
  std::string path_;
  sqlite3* db_ = nullptr;
  std::map<std::string, std::unique_ptr<SqliteStatement>> statements_;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& path, bool create, int busyTimeoutMs) {
  return std::make_unique<SqliteDatabase>(path, create, busyTimeoutMs);
}

bool isPostgresName(std::string_view name) {
  return name.starts_with("postgresql://") || name.starts_with("postgres://");
}

std::string redactedName(std::string_view name) {
  std::string s(name);
  if (!isPostgresName(s)) return s;
  const std::size_t scheme = s.find("://") + 3;
  const std::size_t at = s.find('@', scheme);
  const std::size_t slash = s.find('/', scheme);
  if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
    const std::size_t colon = s.find(':', scheme);
    if (colon != std::string::npos && colon < at) s.replace(colon + 1, at - colon - 1, "***");
  }
  for (std::size_t p = s.find("password="); p != std::string::npos; p = s.find("password=", p + 1)) {
    const std::size_t end = s.find('&', p);
    s.replace(p + 9, (end == std::string::npos ? s.size() : end) - p - 9, "***");
  }
  return withoutSecrets(s, name);  // the password repeated elsewhere in it
}

}  // namespace rad::archive
