#pragma once
// A fresh archive on each backend for one test: an SQLite file in a temporary folder,
// or a new database on the throwaway PostgreSQL server that ctest starts
// (scripts/postgres.sh; its state file is named by RADON_PG_STATE).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "archive/core/archive.h"

namespace rad::archive::test {

inline std::string postgresFolder() {
  const char* state = std::getenv("RADON_PG_STATE");
  if (!state) return {};
  std::ifstream in(state);
  std::string dir;
  std::getline(in, dir);
  return dir;
}

// Every role a test makes logs in with this password: the server asks every role but
// its administrator for one (scripts/postgres.sh).
inline constexpr const char* kRolePassword = "role-password";
inline std::string createRole(const std::string& name, const std::string& attributes = "") {
  return "CREATE ROLE " + name + " LOGIN PASSWORD '" + kRolePassword + "' " + attributes;
}

// The server's port, for its socket as for loopback TCP.
inline std::string postgresPort() {
  std::ifstream in(postgresFolder() + "/port");
  std::string port;
  std::getline(in, port);
  return port;
}

inline std::string postgresUri(const std::string& database, const std::string& user = "postgres") {
  return "postgresql:///" + database + "?host=" + postgresFolder() + "/sock&port=" + postgresPort() + "&user=" + user +
         (user == "postgres" ? "" : std::string("&password=") + kRolePassword);
}

class ScratchArchive {
 public:
  explicit ScratchArchive(Dialect dialect) : dialect_(dialect) {
    static std::atomic<int> counter{0};
    const std::string unique = std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
                               std::to_string(std::random_device{}() % 1000000);
    if (dialect == Dialect::Sqlite) {
      dir_ = std::filesystem::temp_directory_path() / ("radarchive_test_" + unique);
      std::filesystem::create_directories(dir_);
      name_ = (dir_ / "archive.sqlite").string();
    } else {
      if (postgresFolder().empty()) {
        ADD_FAILURE() << "RADON_PG_STATE is not set: run the PostgreSQL tests through ctest";
        return;
      }
      database_ = "t_" + unique;
      openPostgres(postgresUri("radon"))->exec("CREATE DATABASE " + database_);
      name_ = postgresUri(database_);
    }
  }
  ~ScratchArchive() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    if (!database_.empty()) {
      try {
        openPostgres(postgresUri("radon"))->exec("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
      } catch (const std::exception&) {
      }
    }
  }
  ScratchArchive(const ScratchArchive&) = delete;

  // A new connection each call, as a second program would have.
  std::unique_ptr<Database> connect() const {
    return dialect_ == Dialect::Sqlite ? openSqlite(name_, true) : openPostgres(name_);
  }
  std::unique_ptr<Archive> open() const { return std::make_unique<Archive>(connect()); }
  const std::string& name() const { return name_; }
  const std::string& database() const { return database_; }
  Dialect dialect() const { return dialect_; }

 private:
  Dialect dialect_;
  std::filesystem::path dir_;
  std::string database_;
  std::string name_;
};

inline std::string backendName(const ::testing::TestParamInfo<Dialect>& info) {
  return info.param == Dialect::Sqlite ? "Sqlite" : "Postgres";
}

// Rows in a table, to see that nothing changed.
inline int64_t rowCount(Database& db, const std::string& table) {
  Statement& s = db.prepare("SELECT count(*) FROM " + table);
  s.step();
  return s.integer(0);
}

}  // namespace rad::archive::test
