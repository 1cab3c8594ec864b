// The service password as the command-line programs read it: a bounded line, and a
// terminal that gets its echo back whatever ends the program at the prompt.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace {

struct Program {
  const char* name;
  const char* path;
  std::vector<std::string> args;
  int refusedStatus;  // a line too long, as wrong use
};

const Program kPrograms[] = {
    {"radcomm-passwd --check", RADCOMM_PASSWD, {"--check"}, 2},
    {"radlink set-number", RADLINK, {"--port", "/dev/null", "set-number", "400"}, 1},
};

QStringList qArgs(const Program& p) {
  QStringList out;
  for (const auto& a : p.args) out << QString::fromStdString(a);
  return out;
}

// Endless input is refused at once, with no more memory than a line: under a limit of
// 1 GiB the program must still give its own answer, not run out.
TEST(PasswordPrompt, ALineTooLongIsRefusedAtOnce) {
  QTemporaryDir dir;
  const QString longLine = dir.filePath("long"), limitLine = dir.filePath("limit");
  {
    QFile f(longLine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1025, 'a') + "\n");
    QFile g(limitLine);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(QByteArray(1024, 'a') + "\n");
  }
  for (const Program& program : kPrograms) {
    for (const QString& input : {QString("/dev/zero"), longLine, limitLine}) {
      SCOPED_TRACE(std::string(program.name) + " < " + input.toStdString());
      QProcess p;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("XDG_CONFIG_HOME", dir.filePath("home"));
      env.insert("XDG_CONFIG_DIRS", dir.filePath("etc"));
      env.insert("XDG_DATA_HOME", dir.filePath("data"));
      p.setProcessEnvironment(env);
      p.setStandardInputFile(input);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer reserves far more address space
      p.setChildProcessModifier([] {
        const rlimit oneGiB{1L << 30, 1L << 30};
        ::setrlimit(RLIMIT_AS, &oneGiB);
      });
#endif
      QElapsedTimer t;
      t.start();
      p.start(program.path, qArgs(program));
      if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "still reading after 30 s";
        continue;
      }
      const QString err = QString::fromUtf8(p.readAllStandardError());
      if (input == limitLine) {
        // 1024 bytes are a line like any other: read, and refused only as a password.
        EXPECT_FALSE(err.contains("длиннее")) << err.toStdString();
        EXPECT_TRUE(err.contains("Пароль введен неверно") || err.contains("Невозможно установить связь"))
            << err.toStdString();
        continue;
      }
      EXPECT_EQ(p.exitCode(), program.refusedStatus) << err.toStdString();
      EXPECT_TRUE(err.contains("Строка пароля длиннее 1024 байт: пароль не принят.")) << err.toStdString();
      EXPECT_LT(t.elapsed(), 10000);
    }
  }
}

// Reads what the program writes to its terminal until `text` appears or 10 s pass.
bool waitForOutput(int master, const std::string& text, std::string& seen) {
  QElapsedTimer t;
  t.start();
  while (seen.find(text) == std::string::npos && t.elapsed() < 10000) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, std::size_t(n));
  }
  return seen.find(text) != std::string::npos;
}

// Ctrl-C at a prompt ends the program as Ctrl-C does, and the terminal echoes again.
TEST(PasswordPrompt, CtrlCGivesTheTerminalItsEchoBack) {
  QTemporaryDir dir;
  const std::string home = dir.filePath("home").toStdString(), etc = dir.filePath("etc").toStdString(),
                    data = dir.filePath("data").toStdString();
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
      ::setenv("XDG_CONFIG_DIRS", etc.c_str(), 1);
      ::setenv("XDG_DATA_HOME", data.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(program.path)};
      for (const auto& a : program.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.path, argv.data());
      ::_exit(127);
    }
    std::string seen;
    EXPECT_TRUE(waitForOutput(master, "Пароль: ", seen)) << seen;
    termios tio{};
    ASSERT_EQ(::tcgetattr(master, &tio), 0);
    EXPECT_FALSE(tio.c_lflag & ECHO);  // the prompt is up, echo off
    ASSERT_EQ(::write(master, "\x03", 1), 1);
    int status = 0;
    QElapsedTimer t;
    t.start();
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && t.elapsed() < 10000) waitForOutput(master, "\x01", seen);
    if (done == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "Ctrl-C did not end the program";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    ASSERT_EQ(::tcgetattr(master, &tio), 0);
    EXPECT_TRUE(tio.c_lflag & ECHO);
    ::close(master);
  }
}

}  // namespace
