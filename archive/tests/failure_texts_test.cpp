// The databases' own failures, each provoked for real, as people read them: a Russian
// lead naming the archive, what to do, and the library's English only on the detail
// line under it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "archive/core/archive_location.h"
#include "archive/tests/history_files.h"
#include "archive/tests/scratch_archive.h"
#include "archive/tests/silent_server.h"
#include "archive/texts/archive_texts.h"
#include "tests/support/as_user.h"

namespace rad::archive::test {
namespace {

namespace fs = std::filesystem;

// The lead first, its hint, and `english` on the one detail line alone.
void expectWorded(const std::string& text, const std::string& lead, const std::string& hint,
                  const std::string& english) {
  // ASSERT_NE leaves this function when the mark is missing, so the substr calls below never run
  // with npos. The placeholder answers of the helpers, such as "added" or "no failure", fail here.
  const std::size_t at = text.find(kDetailLine);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string words = text.substr(0, at), detail = text.substr(at + kDetailLine.size());
  // rfind from position 0 can match only at the very start, so this is a "begins with" test; the
  // hint may stand anywhere before the mark.
  EXPECT_EQ(words.rfind(lead, 0), 0u) << text;
  EXPECT_NE(words.find(hint), std::string::npos) << text;
  EXPECT_EQ(words.find('\n'), std::string::npos) << text;
  EXPECT_EQ(detail.find('\n'), std::string::npos) << text;
  EXPECT_NE(detail.find(english), std::string::npos) << text;
  // The reverse of the check above: the library's English must not leak into the words before the
  // mark.
  EXPECT_EQ(words.find(english), std::string::npos) << text;
}

// What `provoke` gave, from a child process: one that may change its own limits or
// become an ordinary user.
std::string fromChild(const std::function<std::string()>& provoke) {
  // ends[0] is read by the parent, ends[1] written by the child.
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  // The child has a copy of everything `provoke` captured by reference, and what it does to its
  // user, limits and signals ends with it.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    // An EXPECT failing in here would be counted in the child alone, so `provoke` must tell
    // everything by the string it returns.
    const std::string text = provoke();
    // The child leaves by _exit, which runs no destructors or exit handlers: the scratch archive
    // and open connections it copied stay the parent's to clean up.
    const bool written = ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(ends[1]);
  // The parent has closed its own copy of the write end; otherwise read would never come to the
  // end of the data and the loop would hang.
  std::string text;
  char buf[4096];
  // Reading goes before waitpid: a child whose text overfills the pipe waits in write until it is
  // drained.
  for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(ends[0]);
  ::waitpid(child, nullptr, 0);
  // Empty if the child died before it wrote, which expectWorded then fails on.
  return text;
}

// Takes the failure as addDownload words it. An unexpected success gives "added", which no case
// accepts. The timeout is how long a locked database is waited for; the locked case cuts it to 50
// ms.
std::string addedError(const std::string& archive, const std::string& file, int busyTimeoutMs = 30000) {
  const DownloadAdd added = addDownload({archive, NameOrigin::Option}, file, Provenance{}, 0, busyTimeoutMs);
  return added.ok ? "added" : added.error;
}

// For failures provoked on an archive already open, where addDownload is not there to turn the
// exception into text.
std::string textOf(const std::function<void()>& failing) {
  try {
    failing();
    return "no failure";
  } catch (const ArchiveError& e) {
    return errorText(e);
  }
}

// A page of the table's B-tree overwritten, as a failing disk leaves it.
void damageTable(const std::string& path, const std::string& table) {
  int64_t page = 0;
  {
    auto db = openSqlite(path, true);
    // Moves what the WAL holds into the main file, or a good copy of the page there could hide the
    // garbage. The block then closes the connection before the file is overwritten.
    db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    Statement& s = db->prepare("SELECT rootpage FROM sqlite_master WHERE name = ?");
    s.bindText(1, table);
    s.step();
    page = s.integer(0);
  }
  // Both in and out: with out alone the stream would empty the file first.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // Pages count from 1, so root page 5 begins at byte 4 * 4096 = 16384. Page 1 with the file
  // header stays whole, so the file is still taken for a database, only a malformed one.
  f.seekp((page - 1) * 4096);
  f << std::string(4096, '\xa5');
}

TEST(FailureTexts, SqliteFailuresSayWhatToDo) {
  ScratchArchive scratch(Dialect::Sqlite);
  const fs::path dir = fs::path(scratch.name()).parent_path();
  // The read-only case runs as another user, who must be able to enter this folder and read the
  // download in it.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  const std::string added = (dir / "added.rad").string();
  // 600 measurements against the 50 in each archive, so that adding them needs new pages; the full
  // case rests on this. The temporary stream closes the file at the end of the statement.
  std::ofstream(added, std::ios::binary) << hourlySeries(401, 1, {2004, 3, 1, 8, 0, 0}, 600);
  fs::permissions(added, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  const auto archiveIn = [&](const std::string& name) {
    const std::string path = (dir / name).string();
    // The temporary Archive closes at the end of the statement, so no connection is left on the
    // file when its path is returned.
    Archive(openSqlite(path, true)).addFile(hourlySeries(400, 1, {2004, 3, 1, 8, 0, 0}, 50), "a.rad", {}, 0);
    return path;
  };

  const std::string locked = archiveIn("locked.sqlite");
  auto holder = openSqlite(locked, true);
  // Takes the write lock at once, without waiting for a first write. `holder` must outlive the
  // loop, as closing it would free the archive.
  holder->exec("BEGIN IMMEDIATE");
  const std::string malformed = archiveIn("malformed.sqlite");
  damageTable(malformed, "measurement");
  const std::string junk = (dir / "junk.sqlite").string();
  // It must not be empty: SQLite takes an empty file for a new database.
  std::ofstream(junk, std::ios::binary) << std::string(8192, 'x');
  const std::string missingFolder = (dir / "no-such-folder" / "a.sqlite").string();
  // A folder that takes no new file (no WAL, no journal) around a file anyone may write.
  fs::create_directories(dir / "closed");
  // Made while the folder still takes files; the folder is closed only afterwards.
  const std::string readOnly = archiveIn("closed/a.sqlite");
  // 0777 without the execute bits is 0666, so the refusal comes from the folder and not from the
  // file's own mode.
  fs::permissions(readOnly, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::permissions(dir / "closed", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::string full = archiveIn("full.sqlite");
  const std::string failingDisk = archiveIn("failing.sqlite");

  // The lambdas hold the locals above by reference and run only in the loop below. `lead` must
  // open the message, `hint` stand somewhere before the detail line, `english` after it.
  const struct {
    std::string name;
    std::function<std::string()> provoke;
    std::string lead, hint, english;
  } cases[] = {
      {"locked", [&] { return addedError(locked, added, 50); },
       "Архив " + locked + " занят: в него сейчас пишет другая программа.", "повторите позже", "database is locked"},
      {"malformed", [&] { return addedError(malformed, added); }, "Архив " + malformed + " повреждён:",
       "Восстановите архив из резервной копии", "database disk image is malformed"},
      {"not a database", [&] { return addedError(junk, added); }, "Архив " + junk + " повреждён или это не архив",
       "Проверьте, тот ли файл назван архивом", "file is not a database"},
      {"cannot open", [&] { return addedError(missingFolder, added); }, "Архив " + missingFolder + " не открывается",
       "Проверьте, что его папка есть", "unable to open database file"},
      {"read-only",
       [&] {
         // Root passes over file permissions, so it has to step down first. The group goes before
         // the user, since after setuid the process may no longer change its group. An ordinary
         // user goes on as they are.
         if (::geteuid() == 0 && (::setgid(rad::test::kNobody) != 0 || ::setuid(rad::test::kNobody) != 0))
           return std::string("not nobody");
         return addedError(readOnly, added);
       },
       "В архив " + readOnly + " нельзя писать", "Дайте права на запись", "attempt to write a readonly database"},
      {"full",
       [&] {
         // The page limit belongs to one connection and is not kept in the file, so the add must
         // run on the connection that set it.
         return textOf([&] {
           Archive archive(openSqlite(full, true));
           Statement& pages = archive.db().prepare("PRAGMA page_count");
           pages.step();
           // The limit is the present size, so the first page the add needs beyond it fails.
           archive.db().exec("PRAGMA max_page_count = " + std::to_string(pages.integer(0)));
           std::ifstream in(added, std::ios::binary);
           archive.addFile(std::string(std::istreambuf_iterator<char>(in), {}), "added.rad", {}, 0);
         });
       },
       "Для архива " + full + " не хватило места: диск заполнен.", "Освободите место", "database or disk is full"},
      // Beyond a file size limit a write fails as on a failing disk (EFBIG, not ENOSPC).
      {"disk I/O",
       [&] {
         // By default this signal kills the process; ignored, it lets write return an error that
         // SQLite can report.
         std::signal(SIGXFSZ, SIG_IGN);
         // Soft and hard limit in bytes: nine pages of 4096 end at 36864, a tenth would end at
         // 40960 and fails. The limit is for files only, so the pipe still carries the answer
         // back.
         const rlimit limit{40000, 40000};
         ::setrlimit(RLIMIT_FSIZE, &limit);
         return addedError(failingDisk, added);
       },
       "Ошибка ввода-вывода в архиве " + failingDisk, "Проверьте диск", "disk I/O error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectWorded(fromChild(c.provoke), c.lead, c.hint, c.english);
  }
  // Files can be deleted only from a folder that may be written, so it is opened again for the
  // clean-up.
  fs::permissions(dir / "closed", fs::perms::all);
}

// A port on loopback that nothing listens on.
int freePort() {
  int fd = -1;
  const int port = listenOnLoopback(fd);
  ::close(fd);
  // With the listener closed, a connection to this port is refused at once instead of waiting for
  // an answer.
  return port;
}

// These cases run in the test's own process, as none of them changes its user or limits.
TEST(FailureTexts, PostgresFailuresSayWhatToDo) {
  ScratchArchive server(Dialect::Postgres);
  auto admin = server.open();
  // Roles belong to the whole server and not to the scratch database, so the process id keeps test
  // runs at the same time apart.
  const std::string suffix = std::to_string(getpid());
  const std::string noGrants = "no_grants_" + suffix, noRole = "no_role_" + suffix;
  // The role can log in but is granted nothing, so it gets as far as the first table it reads.
  // `noRole` is never created.
  admin->db().exec(createRole(noGrants));
  const std::string added = (fs::temp_directory_path() / ("pg_added_" + suffix + ".rad")).string();
  std::ofstream(added, std::ios::binary) << hourlySeries(401, 1, {2004, 3, 1, 8, 0, 0}, 20);
  // Scripted servers give answers the real one does not: a hang-up at once, a password request
  // with none to send, and refusals under a chosen SQLSTATE.
  const ScriptedServer hangsUp(""), asksPassword(ScriptedServer::askPassword()),
      refusesPassword(ScriptedServer::fatal("28P01", "password authentication failed for user \"st1\"")),
      // Only a server that trusts every role tells that one does not exist.
      trusting(ScriptedServer::fatal("28000", "role \"" + noRole + "\" does not exist"));
  for (const ScriptedServer* s : {&hangsUp, &asksPassword, &refusesPassword, &trusting}) ASSERT_NE(s->port(), 0);
  std::string wrongPassword = postgresUri(server.database(), noGrants);
  // The role is real and only its password is swapped. The new one is a word that occurs nowhere
  // else, so the loop can search the messages for it.
  wrongPassword.replace(wrongPassword.find(kRolePassword), std::string(kRolePassword).size(), "S3cr3tPW");
  const std::string refused = "postgresql://st1@127.0.0.1:" + std::to_string(freePort()) + "/radon";
  // The bracket of the IPv6 host is never closed, so the address fails to parse before any
  // connection is tried. It carries the password too, which must stay hidden even in an address
  // that cannot be taken apart.
  const std::string badAddress = "postgresql://st1:S3cr3tPW@[::1/radon";
  // The address as messages print it; the leads are built with it because a raw address may hold a
  // password.
  const auto shown = [](const std::string& name) { return shownName({name, NameOrigin::Option}); };

  const struct {
    std::string name;
    std::function<std::string()> provoke;
    std::string lead, hint, english;
  } cases[] = {
      {"no such role", [&] { return addedError(trusting.uri(), added); },
       "На сервере архива " + trusting.uri() + " нет такой роли.", "проверьте имя роли в адресе архива",
       "role \"" + noRole + "\" does not exist"},
      // The server of the tests asks for passwords as a real one does.
      {"a wrong password", [&] { return addedError(wrongPassword, added); },
       "Сервер архива " + shown(wrongPassword) + " не впустил роль", "~/.pgpass",
       "password authentication failed for user \"" + noGrants + "\""},
      {"no such role, behind a password", [&] { return addedError(postgresUri(server.database(), noRole), added); },
       "Сервер архива " + shown(postgresUri(server.database(), noRole)) + " не впустил роль", "pg_hba.conf",
       "password authentication failed for user \"" + noRole + "\""},
      {"no such database", [&] { return addedError(postgresUri("no_db_" + suffix), added); },
       "На сервере архива " + shown(postgresUri("no_db_" + suffix)) + " нет такой базы.", "radarchive init",
       "database \"no_db_" + suffix + "\" does not exist"},
      {"a role without grants", [&] { return addedError(postgresUri(server.database(), noGrants), added); },
       "Нет прав на это действие с архивом ", "radarchive --db АДРЕС init --grant-station РОЛЬ",
       "permission denied for table archive_meta"},
      {"refused", [&] { return addedError(refused, added); }, "Сервер архива " + shown(refused) + " недоступен",
       "что PostgreSQL там запущен", "Connection refused"},
      {"hangs up", [&] { return addedError(hangsUp.uri(), added); },
       "Сервер архива " + hangsUp.uri() + " закрыл соединение", "повторите позже",
       "server closed the connection unexpectedly"},
      {"hangs up midway",
       [&] {
         auto archive = server.open();
         Statement& pid = archive->db().prepare("SELECT pg_backend_pid()");
         pid.step();
         // The server ends this session from the admin's connection, so the archive is open and in
         // order until its next query, instruments(), finds the connection gone.
         admin->db().exec("SELECT pg_terminate_backend(" + std::to_string(pid.integer(0)) + ")");
         return textOf([&] { archive->instruments(); });
       },
       "Сервер архива " + admin->db().where() + " закрыл соединение", "повторите позже",
       "server closed the connection unexpectedly"},
      {"asks a password", [&] { return addedError(asksPassword.uri(), added); },
       "Сервер архива " + asksPassword.uri() + " не впустил роль", "~/.pgpass", "no password supplied"},
      {"refuses the password", [&] { return addedError(refusesPassword.uri(), added); },
       "Сервер архива " + refusesPassword.uri() + " не впустил роль", "pg_hba.conf",
       "password authentication failed for user \"st1\""},
      {"bad address", [&] { return addedError(badAddress, added); },
       "Адрес архива " + shown(badAddress) + " записан неверно.", "postgresql://РОЛЬ@СЕРВЕР:ПОРТ/БАЗА",
       "in IPv6 host address in URI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.provoke();
    expectWorded(text, c.lead, c.hint, c.english);
    // Checked for every case, over the whole text with its detail line, since the library's own
    // message could repeat the address.
    EXPECT_EQ(text.find("S3cr3t"), std::string::npos) << text;
  }
  fs::remove(added);
  // DROP OWNED reaches only the database it runs in, so it goes through `admin`. It clears what
  // there may still depend on the role, which would make DROP ROLE fail.
  admin->db().exec("DROP OWNED BY " + noGrants);
  admin.reset();
  // A role can be dropped from any database of the server, so this needs no connection to the
  // scratch one.
  openPostgres(postgresUri("radon"))->exec("DROP ROLE " + noGrants);
}

}  // namespace
}  // namespace rad::archive::test
