#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstring>

#include <chrono>
#include <future>
#include <tuple>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include "link/host/serial_link.h"
#include "link/host/settings.h"
#include "link/protocol/password.h"
#include "link/session/port_map.h"
#include "link/tests/password_cases.h"
#include "link/texts/link_texts.h"
#include "link/ui/qt_dialogs.h"
#include "tests/support/as_user.h"

namespace {

bool writeText(const QString& path, const char* text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == qint64(std::strlen(text));
}

TEST(RadcommPortMap, DefaultsPutUsbAdaptersFirst) {
  using rad::link::session::defaultPortDevices;
  EXPECT_EQ(defaultPortDevices({}),
            (std::array<std::string, 4>{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"}));
  EXPECT_EQ(defaultPortDevices({"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB0"}),
            (std::array<std::string, 4>{"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0"}));
}

TEST(RadcommPortMap, PermissionMessageNamesTheGroupOnlyWhereJoiningHelps) {
  const std::string s =
      rad::link::texts::describeOpenFailure(rad::link::session::OpenFailure::NoPermission, "/dev/ttyS0", "dialout", "");
  EXPECT_NE(s.find("/dev/ttyS0"), std::string::npos);
  EXPECT_NE(s.find("«dialout»"), std::string::npos);
  EXPECT_EQ(rad::link::texts::describeOpenFailure(rad::link::session::OpenFailure::NoPermission, "/dev/ttyS0", "", ""),
            "Нет прав на доступ к устройству /dev/ttyS0: доступ к этому устройству должен предоставить администратор.");

  const struct {
    unsigned gid, mode;
    bool helps;
  } cases[] = {
      {20, 0660, true},   // dialout, group may read and write
      {20, 0620, false},  // group may not read
      {20, 0640, false},  // group may not write
      {0, 0660, false},   // root's group: never advised
      {0, 0600, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rad::link::session::groupMembershipHelps(c.gid, c.mode), c.helps) << c.gid << " " << c.mode;
}

// Every message that names a device shows it without control characters and without
// bytes that are no UTF-8 (a tab is one the settings file allows), in radcomm's boxes
// as in radlink's standard error.
TEST(RadcommPortMap, ADeviceNameReachesEveryMessagePrintable) {
  using rad::link::session::OpenFailure;
  namespace texts = rad::link::texts;
  const std::string name = "/dev/x\x1b[2J\t\xff\xfe";
  const std::string messages[] = {
      texts::describeOpenFailure(OpenFailure::NotFound, name, "", ""),
      texts::describeOpenFailure(OpenFailure::NoPermission, name, "dialout", ""),
      texts::describeOpenFailure(OpenFailure::NoPermission, name, "", ""),
      texts::describeOpenFailure(OpenFailure::Busy, name, "", ""),
      texts::describeOpenFailure(OpenFailure::Other, name, "", "это не последовательный порт"),
      texts::lineLostText(name, std::nullopt),
      texts::lineLostText(name, rad::link::session::PortError::Read),
  };
  for (const std::string& m : messages) {
    EXPECT_NE(m.find("/dev/x?[2J???"), std::string::npos) << m;
    EXPECT_EQ(QString::fromStdString(m).toStdString(), m) << m;  // UTF-8 through and through
  }

  // The port library takes the path as text: one that is no UTF-8 is refused, named by
  // its own bytes, never opened as the name that text would give.
  const QTemporaryDir dir;
  const std::string path = dir.filePath("tty").toStdString() + "\xff";
  ASSERT_TRUE(QFile::link("/dev/null", QString::fromStdString(path.substr(0, path.size() - 1)) + QChar(0xFFFD)));
  rad::link::host::SerialLink link([&](int) {
    return rad::link::host::PortDevice{QString::fromStdString(path), {}, false, path};
  });
  const auto opened = link.openComPort(1);
  EXPECT_FALSE(opened.ok);
  EXPECT_NE(opened.reason.find("tty?: " + std::string(texts::kDeviceNameNotUtf8)), std::string::npos) << opened.reason;
}

TEST(RadcommSettings, PortsFromTheIniFileOverrideTheDefaults) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("radcomm.ini");
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[ports]\nCOM1=/dev/ttyUSB7\nCOM3=/tmp/oris\n");
  f.close();
  const auto ports = rad::link::host::Settings(ini).portDevices();
  EXPECT_EQ(ports[0].device, "/dev/ttyUSB7");
  EXPECT_EQ(ports[2].device, "/tmp/oris");
  EXPECT_TRUE(ports[1].device.startsWith("/dev/tty"));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ports[std::size_t(i)].error, "");
    EXPECT_EQ(rad::link::host::Settings(ini).portDevice(i).device, ports[std::size_t(i)].device);
  }
}

// An entry that is there but invalid, or a file that does not parse, is an error that
// names the file and the entry: never a silent fall back to a default device, where
// `radlink clear --yes` would wipe an instrument nobody meant.
TEST(RadcommSettings, AnInvalidPortEntryIsAnErrorNamingFileAndEntry) {
  struct Case {
    const char* text;
    const char* device;  // nullptr: an error that says `says`
    const char* says;
  };
  const Case table[] = {
      {"[ports]\nCOM1=/dev/x,y\n", nullptr, "строка 2: запись «COM1»"},
      {"[ports]\nCOM1=@Invalid()\n", nullptr, "строка 2: запись «COM1»: значение вида «@…»"},
      {"[ports]\nCOM1=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x6mytype)\n", nullptr, "запись «COM1»"},
      {"[ports]\nCOM1=\"@Invalid()\"\n", nullptr, "запись «COM1»: значение вида «@…»"},
      {"[ports]\nCOM1=\nCOM2=/dev/ttyUSB3\n", "", nullptr},   // empty: the default
      {"[ports]\nCOM1=\"/dev/x,y\"\n", "/dev/x,y", nullptr},  // quoted, the comma is the name's
      {"[ports]\nCOM1 = /dev/ttyUSB3 \n", "/dev/ttyUSB3", nullptr},
      {"[ports]\nCOM5=/dev/ttyS0\nCOM1=/dev/ttyUSB3\n", nullptr, "строка 2: неизвестная запись «COM5»"},
      {"COM1=/dev/ttyUSB3\n", nullptr, "неизвестная запись «COM1» вне разделов"},
      {"[ports]\nCOM1=/dev/ttyUSB3\nCOM1=/dev/ttyUSB4\n", nullptr, "повторяется"},
      {"[ports]\nCOM1\t/dev/ttyUSB3\n", nullptr, "нет знака «=»"},
      // Damaged quotes and group headers: a lax reader would take a COM1 from each.
      {"[ports]\nCOM1=\"/dev/ttyUSB3\"x\n", nullptr, "строка 2: запись «COM1»: значение в кавычках"},
      {"[ports]\nCOM1=\"/dev/ttyUSB3\n", nullptr, "строка 2: запись «COM1»: значение в кавычках"},
      {"; mine\n[]\nCOM1=/dev/ttyUSB3\n", nullptr, "строка 2: заголовок раздела должен быть вида [имя]"},
      {"; mine\n[ports\nCOM1=/dev/ttyUSB3\n", nullptr, "строка 2: заголовок раздела должен быть вида [имя]"},
      {"AddToArchive=true\n[Ports]\nCOM1=/dev/ttyUSB3\n", nullptr, "строка 2: неизвестный раздел [Ports]"},
      {"[general]\nAddToArchive=true\n[ports]\nCOM1=/dev/ttyUSB3\n", nullptr, "строка 1: неизвестный раздел [general]"},
  };
  QTemporaryDir dir;
  const QString ini = dir.filePath("radcomm.ini");
  for (const Case& k : table) {
    SCOPED_TRACE(k.text);
    ASSERT_TRUE(writeText(ini, k.text));
    const rad::link::host::PortDevice com1 = rad::link::host::Settings(ini).portDevice(0);
    if (k.device) {
      if (*k.device) {
        EXPECT_EQ(com1.device, k.device);
      } else {
        EXPECT_TRUE(com1.device.startsWith("/dev/tty")) << com1.device.toStdString();
      }
      EXPECT_EQ(com1.error, "");
      continue;
    }
    EXPECT_EQ(com1.device, "");
    EXPECT_EQ(com1.error.rfind("Порт COM1 не назначен", 0), 0u) << com1.error;
    EXPECT_NE(com1.error.find(ini.toStdString()), std::string::npos) << com1.error;
    EXPECT_NE(com1.error.find(k.says), std::string::npos) << com1.error;
  }
}

// AddToArchive takes true or false; any other value makes the file unreadable as
// settings, as every other invalid entry does (and downloads are archived, the default).
TEST(RadcommSettings, TheArchiveEntryTakesTrueOrFalse) {
  struct Case {
    const char* text;
    bool archives;
    const char* says;  // nullptr: the file is read
  };
  const Case table[] = {
      {"", true, nullptr},
      {"AddToArchive=false\n", false, nullptr},
      {"AddToArchive=true\n[ports]\nCOM1=/dev/ttyS9\n", true, nullptr},
      {"[General]\nAddToArchive=\"false\"\n", false, nullptr},
      {"AddToArchive=no\n", true, "строка 1: запись «AddToArchive»: допустимы только true и false"},
      {"AddToArchive=FALSE\n", true, "допустимы только true и false"},
      {"AddToArchive=\n", true, "допустимы только true и false"},
      {"AddToArchive=false\nAddToArchive=false\n", true, "повторяется"},
      {"[ports]\nAddToArchive=false\n", true, "неизвестная запись «AddToArchive» в разделе [ports]"},
  };
  QTemporaryDir dir;
  const QString ini = dir.filePath("radcomm.ini");
  for (const Case& k : table) {
    SCOPED_TRACE(k.text);
    ASSERT_TRUE(writeText(ini, k.text));
    const rad::link::host::Settings settings(ini);
    EXPECT_EQ(settings.archiveDownloads(), k.archives);
    const std::string error = settings.portDevice(0).error;
    if (k.says) {
      EXPECT_NE(error.find(k.says), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
    }
  }
}

TEST(RadcommSettings, ThePasswordNeverAppearsInTheFile) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("radcomm.ini");
  ASSERT_TRUE(
      rad::link::host::Settings(ini).setServicePasswordHash(rad::link::protocol::makePasswordHash("Radon.Lab-42")).ok);
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray raw = f.readAll();
  EXPECT_TRUE(raw.contains("ServicePassword=\"$argon2id$")) << raw.constData();
  EXPECT_FALSE(raw.contains("Radon.Lab-42"));
  // The hash's commas are quoted by the settings library: it reads back as one string.
  const auto pw = rad::link::host::Settings(ini).servicePassword();
  EXPECT_FALSE(pw.damaged());
  EXPECT_TRUE(pw.check("Radon.Lab-42").accepted());
  EXPECT_FALSE(pw.check("7.90861").accepted());
}

// A settings file that is a FIFO or a folder, also behind a link, is neither read (a FIFO
// without a writer would block the program's start) nor written over; the password
// and the ports fail closed, since such a file may hide an entry. (No device here: as root, a
// regression would replace it.)
TEST(RadcommSettings, AFileThatIsNotPlainIsNeitherReadNorWritten) {
  QTemporaryDir dir;
  // No administrator's entry of this machine may stand in for the file under test.
  const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
  const bool hadDirs = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
  qputenv("XDG_CONFIG_DIRS", dir.filePath("system").toUtf8());
  const auto restoreDirs = qScopeGuard([&] {
    if (hadDirs) {
      qputenv("XDG_CONFIG_DIRS", savedDirs);
    } else {
      qunsetenv("XDG_CONFIG_DIRS");
    }
  });
  const QString fifo = dir.filePath("fifo.ini"), linkToFifo = dir.filePath("link-to-fifo.ini"),
                folder = dir.filePath("folder.ini");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(fifo, linkToFifo) && QDir().mkdir(folder));
  for (const QString& ini : {fifo, linkToFifo, folder}) {
    SCOPED_TRACE(ini.toStdString());
    auto use = std::async(std::launch::async, [&ini] {
      rad::link::host::Settings settings(ini);
      settings.setLastSaveFolder("/tmp");
      return std::tuple{settings.portDevices()[0], settings.lastSaveFolder(),
                        settings.setServicePasswordHash(rad::link::protocol::makePasswordHash("Radon.Lab")).ok,
                        settings.servicePassword().damaged(), settings.fileName()};
    });
    if (use.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      QFile unblock(fifo);  // a writer lets the blocked read end, so the test can fail
      unblock.open(QIODevice::WriteOnly);
      unblock.close();
      use.wait();
      ADD_FAILURE() << "reading the settings blocked";
      continue;
    }
    const auto [com1, lastFolder, passwordSaved, damaged, name] = use.get();
    // No device from a file that could not be read: its mapping is unknown.
    EXPECT_EQ(com1.device, "");
    EXPECT_NE(com1.error.find(ini.toStdString()), std::string::npos) << com1.error;
    EXPECT_EQ(lastFolder.toStdString(), "");
    EXPECT_FALSE(passwordSaved);
    EXPECT_TRUE(damaged);
    EXPECT_EQ(name, ini);
  }
  EXPECT_EQ(QFileInfo(fifo).isFile(), false);
  EXPECT_TRUE(QFileInfo(fifo).exists());
  EXPECT_EQ(QFileInfo(linkToFifo).symLinkTarget(), fifo);
  EXPECT_TRUE(QFileInfo(folder).isDir());
}

struct ToolRun {
  int status = -1;
  QString err, out;
};

// radcomm-passwd as an administrator or a script runs it, with its input piped and
// both settings folders inside `files` (or the system folders `configDirs`); as `nobody`
// when asked, since root reads every file.
struct ToolOptions {
  QString configDirs;
  bool asNobody = false;
  mode_t umask = 022;
};
ToolRun runTool(const rad::link::test::PasswordFiles& files, const QStringList& args, const QByteArray& input,
                const ToolOptions& options = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", files.userHome);
  env.insert("XDG_CONFIG_DIRS", options.configDirs.isEmpty() ? files.systemDir : options.configDirs);
  p.setProcessEnvironment(env);
  const bool becomeNobody = options.asNobody && ::geteuid() == 0;
  p.setChildProcessModifier([becomeNobody, mask = options.umask] {
    ::umask(mask);
    if (becomeNobody && (::setgid(rad::test::kNobody) != 0 || ::setuid(rad::test::kNobody) != 0)) ::_exit(125);
  });
  const std::string program = becomeNobody ? rad::test::runnableByNobody(RADCOMM_PASSWD) : RADCOMM_PASSWD;
  if (program.empty()) {
    ADD_FAILURE() << RADCOMM_PASSWD << " cannot be run as nobody, nor copied where it can";
    return {};
  }
  p.start(QString::fromStdString(program), args);
  p.write(input);
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(60000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()), QString::fromUtf8(p.readAllStandardOutput())};
}

// The checks themselves are timed in-process (the window's table); a process's wall
// time here is mostly its start, which a sanitized build makes slow. A stored value that
// made a check run on would end the run at waitForFinished.
TEST(RadcommPasswordTool, CheckAnswersForEveryStoredValue) {
  using rad::link::test::Damaged;
  for (const auto& c : rad::link::test::kStoredPasswordCases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir root;
    const rad::link::test::PasswordFiles files(root, c);
    if (c.damaged == Damaged::No) {
      const ToolRun right = runTool(files, {"--check"}, QByteArray(c.opens) + "\n");
      EXPECT_EQ(right.status, 0) << right.err.toStdString();
      const ToolRun wrong = runTool(files, {"--check"}, QByteArray(c.refused) + "\n");
      EXPECT_EQ(wrong.status, 1) << wrong.err.toStdString();
    } else {
      const ToolRun r = runTool(files, {"--check"}, "7.90861\n");
      EXPECT_EQ(r.status, 3);
      EXPECT_TRUE(r.err.contains(QString::fromStdString(files.damagedFile(c)))) << r.err.toStdString();
    }
  }
}

// An administrator's file that this user cannot read may hold an entry: nothing opens.
TEST(RadcommPasswordTool, UnreadableSystemEntryRefusesEveryPassword) {
  QTemporaryDir root;
  const rad::link::test::PasswordFiles files(root, rad::link::test::kStoredPasswordCases[4]);
  ASSERT_TRUE(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther));
  ASSERT_TRUE(QFile::setPermissions(files.systemFile, QFileDevice::WriteOwner));
  for (const char* typed : {"Admin.Pw", "Radon.Lab", "7.90861"}) {
    const ToolRun r = runTool(files, {"--check"}, QByteArray(typed) + "\n", {.configDirs = {}, .asNobody = true});
    EXPECT_EQ(r.status, 3) << typed << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(files.systemFile)) << r.err.toStdString();
  }
}

// The administrator's entry is that of the first folder of XDG_CONFIG_DIRS holding one.
TEST(RadcommPasswordTool, FirstSystemFolderWithAnEntryCounts) {
  using rad::link::test::quoted;
  QTemporaryDir root;
  const rad::link::test::PasswordFiles files(root, rad::link::test::kStoredPasswordCases[0]);
  for (const auto& [folder, text] : {std::pair{"none", std::string("[ports]\nCOM1=/dev/ttyS0\n")},
                                     {"admin", quoted(rad::link::test::kAdminHash)},
                                     {"lab", quoted(rad::link::test::kRadonLabHash)}}) {
    ASSERT_TRUE(QDir().mkpath(root.filePath(QString(folder) + "/radcomm")));
    rad::link::test::PasswordFiles::write(root.filePath(QString(folder) + "/radcomm/radcomm.ini"), text);
  }
  const auto dirs = [&](std::initializer_list<const char*> names) {
    QStringList l;
    for (const char* n : names) l << root.filePath(n);
    return l.join(':');
  };
  const struct {
    QString dirs;
    const char *opens, *refused;
  } table[] = {
      {dirs({"none", "admin", "lab"}), "Admin.Pw", "Radon.Lab"},
      {dirs({"lab", "admin"}), "Radon.Lab", "Admin.Pw"},
      {dirs({"missing", "none"}), "7.90861", "Admin.Pw"},
  };
  for (const auto& k : table) {
    SCOPED_TRACE(k.dirs.toStdString());
    EXPECT_EQ(runTool(files, {"--check"}, QByteArray(k.opens) + "\n", {.configDirs = k.dirs}).status, 0);
    EXPECT_EQ(runTool(files, {"--check"}, QByteArray(k.refused) + "\n", {.configDirs = k.dirs}).status, 1);
  }
}

TEST(RadcommPasswordTool, ChangesTheUsersPasswordAfterTheCurrentOne) {
  QTemporaryDir root;
  // An entry of the older format is replaced by the new one when the password is set.
  const rad::link::test::PasswordFiles files(root, rad::link::test::kStoredPasswordCases[6]);
  EXPECT_EQ(runTool(files, {}, "7.90861\nNew.One\nNew.One\n").status, 1);   // not the password in force
  EXPECT_EQ(runTool(files, {}, "password\nNew.One\nNew.Two\n").status, 2);  // the two new ones differ
  EXPECT_EQ(runTool(files, {}, "password\n\n\n").status, 2);                // empty
  EXPECT_EQ(runTool(files, {}, "password\nNew.One\nNew.One\n").status, 0);
  QFile f(files.userFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray raw = f.readAll();
  EXPECT_TRUE(raw.contains("$argon2id$v=19$m=32768,t=3,p=1$")) << raw.constData();
  EXPECT_FALSE(raw.contains("pbkdf2") || raw.contains("New.One"));
  EXPECT_EQ(runTool(files, {"--check"}, "New.One\n").status, 0);
  EXPECT_EQ(runTool(files, {"--check"}, "password\n").status, 1);
}

TEST(RadcommPasswordTool, EndOfInputIsAnsweredWithAMessage) {
  QTemporaryDir root;
  const rad::link::test::PasswordFiles files(root, rad::link::test::kStoredPasswordCases[0]);
  const std::pair<QStringList, QByteArray> table[] = {
      {{"--check"}, ""}, {{}, ""}, {{}, "7.90861\n"}, {{}, "7.90861\nNew.One\n"}};
  for (const auto& [args, input] : table) {
    const ToolRun r = runTool(files, args, input);
    EXPECT_EQ(r.status, 2) << input.constData();
    EXPECT_TRUE(r.err.contains("Конец ввода")) << r.err.toStdString();
  }
  EXPECT_FALSE(QFile::exists(files.userFile));
}

TEST(RadcommPasswordTool, DamagedOrAdministratorsEntryIsNotChangedByTheUser) {
  using rad::link::test::kStoredPasswordCases;
  QTemporaryDir root;
  const rad::link::test::PasswordFiles damaged(root, kStoredPasswordCases[9]);  // huge parameters
  ToolRun r = runTool(damaged, {}, "7.90861\nNew.One\nNew.One\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(r.err.contains(damaged.userFile)) << r.err.toStdString();
  const rad::link::test::PasswordFiles admin(root, kStoredPasswordCases[4]);  // system and user entries
  r = runTool(admin, {}, "Radon.Lab\nNew.One\nNew.One\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_TRUE(r.err.contains(admin.systemFile)) << r.err.toStdString();
  EXPECT_EQ(runTool(admin, {"--check"}, "New.One\n").status, 1);
}

// Only root writes the administrator's entry; it replaces a damaged one and stays readable by all.
TEST(RadcommPasswordTool, SystemEntryIsSetByRoot) {
  QTemporaryDir root;
  ASSERT_TRUE(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther));
  const rad::link::test::PasswordFiles files(root, rad::link::test::kStoredPasswordCases[11]);
  const ToolRun user = runTool(files, {"--system"}, "Admin.New\nAdmin.New\n", {.configDirs = {}, .asNobody = true});
  EXPECT_EQ(user.status, 4);
  EXPECT_TRUE(user.err.contains("root")) << user.err.toStdString();
  EXPECT_EQ(runTool(files, {"--check"}, "x\n").status, 3);
  if (::geteuid() != 0) return;  // the rest is root's side
  const ToolRun r = runTool(files, {"--system"}, "Admin.New\nAdmin.New\n");
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(QFileInfo(files.systemFile).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::ReadOther);
  EXPECT_EQ(runTool(files, {"--check"}, "Admin.New\n").status, 0);
  EXPECT_EQ(runTool(files, {"--check"}, "Radon.Lab\n").status, 1);  // the user's entry is ignored
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// radcomm-passwd rewrites only a file that parsed, keeping its other lines and
// comments; it says the password changed only when it was written; it never writes the
// administrator's entry through a link.
TEST(RadcommPasswordTool, RewritesOnlyAFileThatParsedKeepingItsOtherLines) {
  using rad::link::test::PasswordFiles;
  QTemporaryDir root;
  const PasswordFiles files(root, rad::link::test::kStoredPasswordCases[0]);
  const QByteArray rest = "; my ports\n[ports]\nCOM2=/dev/ttyUSB1\n";
  PasswordFiles::write(
      files.userFile, "# radon lab\r\n" + rad::link::test::quoted(rad::link::test::kRadonLabHash) + rest.toStdString());
  ToolRun r = runTool(files, {}, "Radon.Lab\nNew.One\nNew.One\n");
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  QByteArray now = fileBytes(files.userFile);
  EXPECT_TRUE(now.startsWith("# radon lab\r\nServicePassword=\"$argon2id$v=19$m=32768,t=3,p=1$")) << now.constData();
  EXPECT_TRUE(now.endsWith("\"\n" + rest)) << now.constData();
  EXPECT_EQ(runTool(files, {"--check"}, "New.One\n").status, 0);

  // A user's file that does not parse is damaged: refused before anything is asked, and
  // left as it was.
  const QByteArray bad = "; note\nServicePassword\n[ports]\nCOM1=/dev/ttyUSB0\n";
  PasswordFiles::write(files.userFile, bad.toStdString());
  r = runTool(files, {}, "7.90861\nNew.Two\nNew.Two\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(r.err.contains("строка 2: нет знака «=»")) << r.err.toStdString();
  EXPECT_EQ(fileBytes(files.userFile), bad);
  QFile::remove(files.userFile);

  if (::geteuid() != 0) GTEST_SKIP() << "the administrator's entry is written by root only";
  // The administrator's file that does not parse is not rewritten either.
  const QByteArray badSystem = QByteArray("; admin\nServicePassword ") + rad::link::test::kAdminHash + "\n";
  PasswordFiles::write(files.systemFile, badSystem.toStdString());
  r = runTool(files, {"--system"}, "Admin.New\nAdmin.New\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_TRUE(r.err.contains("не перезаписывается")) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("изменён (")) << r.err.toStdString();
  EXPECT_EQ(fileBytes(files.systemFile), badSystem);

  // Nor is it written through a link: the file the link leads to stays as it was.
  const QString elsewhere = root.filePath("elsewhere.ini");
  PasswordFiles::write(elsewhere, "; elsewhere\n");
  ASSERT_TRUE(QFile::remove(files.systemFile) && QFile::link(elsewhere, files.systemFile));
  r = runTool(files, {"--system"}, "Admin.New\nAdmin.New\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_TRUE(r.err.contains("символическая ссылка")) << r.err.toStdString();
  EXPECT_EQ(fileBytes(elsewhere), "; elsewhere\n");
  EXPECT_EQ(QFileInfo(files.systemFile).symLinkTarget(), elsewhere);

  // A clean file keeps its comments and ports and becomes readable by all; a new one is
  // readable by all whatever the umask.
  ASSERT_TRUE(QFile::remove(files.systemFile));
  PasswordFiles::write(files.systemFile, "; admin\n[ports]\nCOM1=/dev/ttyS1\n");
  ASSERT_TRUE(QFile::setPermissions(files.systemFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  r = runTool(files, {"--system"}, "Admin.New\nAdmin.New\n");
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  now = fileBytes(files.systemFile);
  EXPECT_TRUE(now.startsWith("ServicePassword=\"$argon2id$")) << now.constData();
  EXPECT_TRUE(now.endsWith("\"\n; admin\n[ports]\nCOM1=/dev/ttyS1\n")) << now.constData();
  EXPECT_TRUE(QFileInfo(files.systemFile).permissions() & QFileDevice::ReadOther);
  ASSERT_TRUE(QFile::remove(files.systemFile));
  r = runTool(files, {"--system"}, "Admin.New\nAdmin.New\n", {.configDirs = {}, .asNobody = false, .umask = 077});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(QFileInfo(files.systemFile).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::ReadOther);
  EXPECT_EQ(runTool(files, {"--check"}, "Admin.New\n").status, 0);
}

// Every line radcomm-passwd says, word for word: %U stands for the user's file, %S for
// the administrator's.
TEST(RadcommPasswordTool, SaysWhatCameOfEachRunWordForWord) {
  const struct {
    std::size_t stored;  // kStoredPasswordCases
    QStringList args;
    QByteArray input;
    int status;
    const char* says;
    bool asNobody = false;
    bool asRoot = false;
  } table[] = {
      {0, {"--check"}, "7.90861\n", 0, "Пароль верен.\n"},
      {0, {"--check"}, "7.9086\n", 1, "Пароль введен неверно.\n"},
      {0, {"--check"}, "", 2, "Конец ввода: пароль не проверен.\n"},
      {0, {}, "7.90861\n", 2, "Конец ввода: пароль не изменён.\n"},
      {0, {}, "7.9086\nNew.One\nNew.One\n", 1, "Пароль введен неверно.\n"},
      {0, {}, "7.90861\nNew.One\nNew.Two\n", 2, "Пароли не совпадают; пароль не изменён.\n"},
      {0, {}, "7.90861\n\n\n", 2, "Пустой пароль не допускается.\n"},
      {0, {}, "7.90861\nNew.One\nNew.One\n", 0, "Пароль изменён (%U).\n"},
      {4,
       {},
       "Admin.Pw\n",
       4,
       "Пароль задан администратором в %S;\nизменить его может только администратор (radcomm-passwd --system).\n"},
      {7,
       {"--check"},
       "7.90861\n",
       3,
       "Настройка пароля ServicePassword в файле %U повреждена.\n"
       "Исправьте или удалите строку ServicePassword в этом файле.\n"},
      {11,
       {"--check"},
       "7.90861\n",
       3,
       "Настройка пароля ServicePassword в файле %S повреждена.\n"
       "Задайте пароль заново от имени root: radcomm-passwd --system\n"},
      {15,
       {"--check"},
       "7.90861\n",
       3,
       "Настройка пароля ServicePassword в файле %S повреждена: строка 1: нет знака «=» между именем и значением.\n"
       "Исправьте этот файл вручную или удалите его: файл, который не читается как файл настроек,\n"
       "radcomm-passwd не перезаписывает.\n"},
      {0,
       {"--system"},
       "Admin.New\nAdmin.New\n",
       4,
       "Пароль для всех пользователей (%S) задаёт только root:\nsudo radcomm-passwd --system\n",
       true},
      {15,
       {"--system"},
       "Admin.New\nAdmin.New\n",
       4,
       "Файл %S не читается как файл настроек (строка 1: нет знака «=» между именем и значением); он не "
       "перезаписывается: исправьте его вручную или удалите.\nПароль не изменён.\n",
       false,
       true},
      {0, {"--system"}, "Admin.New\nAdmin.New\n", 0, "Пароль для всех пользователей изменён (%S).\n", false, true},
  };
  for (const auto& k : table) {
    SCOPED_TRACE(k.says);
    if (k.asRoot && ::geteuid() != 0) continue;
    QTemporaryDir root;
    ASSERT_TRUE(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                       QFileDevice::ExeOther));
    const rad::link::test::PasswordFiles files(root, rad::link::test::kStoredPasswordCases[k.stored]);
    const ToolRun r = runTool(files, k.args, k.input, {.configDirs = {}, .asNobody = k.asNobody});
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.err.toStdString(),
              QString::fromUtf8(k.says).replace("%U", files.userFile).replace("%S", files.systemFile).toStdString());
  }
}

TEST(RadcommPasswordTool, HelpListsEveryModeAndExitStatus) {
  QTemporaryDir root;
  const rad::link::test::PasswordFiles files(root, rad::link::test::kStoredPasswordCases[0]);
  const ToolRun help = runTool(files, {"--help"}, "");
  EXPECT_EQ(help.status, 0);
  for (const char* must : {"--check", "--system", "--help", "0 успех", "1 пароль неверен", "2 неверный вызов",
                           "3 запись пароля повреждена", "4 смена запрещена", "/etc/xdg/radcomm/radcomm.ini"})
    EXPECT_TRUE(help.out.contains(QString::fromUtf8(must))) << must;
  const ToolRun wrong = runTool(files, {"--chek"}, "");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_TRUE(wrong.err.contains("--check"));
}

}  // namespace

namespace {

TEST(RadcommSaveDialog, OpensInTheFolderUsedLast) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("first") && QDir(dir.path()).mkpath("second"));
  const QString ini = dir.filePath("radcomm.ini");
  rad::link::host::Settings settings(ini);
  rad::link::ui::QtDialogs dialogs(nullptr, &settings);
  QString openedIn;
  auto answer = [&](const QString& file) {
    QTimer::singleShot(0, [&openedIn, file] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      openedIn = d->directory().absolutePath();
      d->selectFile(file);
      QMetaObject::invokeMethod(d, "accept");
    });
  };
  answer(dir.filePath("first/a.rad"));
  EXPECT_EQ(dialogs.askSaveFile("t"), dir.filePath("first/a.rad").toStdString());
  answer(dir.filePath("second/b.rad"));
  EXPECT_EQ(dialogs.askSaveFile("t"), dir.filePath("second/b.rad").toStdString());
  EXPECT_EQ(openedIn, dir.filePath("first"));
  // Kept for the next run; a folder that has gone is not offered.
  EXPECT_EQ(rad::link::host::Settings(ini).lastSaveFolder(), dir.filePath("second"));
  ASSERT_TRUE(QDir(dir.filePath("second")).removeRecursively());
  answer(dir.filePath("first/c.rad"));
  dialogs.askSaveFile("t");
  EXPECT_NE(openedIn, dir.filePath("second"));
}

}  // namespace
