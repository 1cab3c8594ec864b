#pragma once
// Stored service-password settings as an administrator, a user or a careless editor
// leave them, for the tests of radcomm-passwd and of the window. Hashes of 8 MiB keep
// the checks short.
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <string>

namespace rad::link::test {

inline constexpr const char* kRadonLabHash =
    "$argon2id$v=19$m=8192,t=3,p=1$QeFdvQOH6peMhTJbLD617A$UIUep3gMcdr2hvvDTD2PJqxGhW6PjiVyrnUqrHFchWA";
inline constexpr const char* kAdminHash =
    "$argon2id$v=19$m=8192,t=3,p=1$ku0TRYGw0mLCnV4qZyrbkw$RbElAb4j/1dckq/DLeW2fIdj89YIs0bc0omG6krawYs";
inline constexpr const char* kFactoryHash =
    "$argon2id$v=19$m=8192,t=3,p=1$IYplU2reGyXBUij+3X0/kw$MBwvMEHnbjvmUI1Ytu8+OZdZTqilp9qtm2csh/mXPtc";
inline constexpr const char* kFifo = "<fifo>";
inline constexpr const char* kDangling = "<dangling link>";

enum class Damaged { No, System, User };

struct StoredPasswordCase {
  const char* name;
  std::optional<std::string> system;  // the administrator's radcomm.ini, kFifo, or none
  std::optional<std::string> user;    // the user's radcomm.ini, or none
  const char* opens;                  // Damaged::No: the password in force
  const char* refused;                // Damaged::No: one it refuses
  Damaged damaged;
};

inline std::string quoted(const char* hash) { return std::string("ServicePassword=\"") + hash + "\"\n"; }

inline const StoredPasswordCase kStoredPasswordCases[] = {
    {"none", std::nullopt, std::nullopt, "7.90861", "7.9086", Damaged::No},
    {"a file without an entry", std::nullopt, "[ports]\nCOM1=/dev/ttyUSB0\n", "7.90861", "Radon.Lab", Damaged::No},
    {"factory password stored", std::nullopt, quoted(kFactoryHash), "7.90861", "7.90861 ", Damaged::No},
    {"user entry", std::nullopt, quoted(kRadonLabHash), "Radon.Lab", "7.90861", Damaged::No},
    {"system entry over a different user entry", "[General]\n" + quoted(kAdminHash), quoted(kRadonLabHash), "Admin.Pw",
     "Radon.Lab", Damaged::No},
    {"system file without an entry", "[ports]\nCOM1=/dev/ttyS0\n", quoted(kRadonLabHash), "Radon.Lab", "7.90861",
     Damaged::No},
    {"old format", std::nullopt,
     "ServicePassword=pbkdf2-sha256$4096$73616c74$c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a\n",
     "password", "7.90861", Damaged::No},
    {"garbled", std::nullopt, "ServicePassword=pbkdf2-sha256$1x$0$\n", nullptr, nullptr, Damaged::User},
    // A hash pasted without quotes: its commas make it a list.
    {"list value", std::nullopt, std::string("ServicePassword=") + kRadonLabHash + "\n", nullptr, nullptr,
     Damaged::User},
    {"huge parameters", std::nullopt, "ServicePassword=pbkdf2-sha256$99999999$00$00\n", nullptr, nullptr,
     Damaged::User},
    {"empty", std::nullopt, "ServicePassword=\n", nullptr, nullptr, Damaged::User},
    {"damaged system entry over a good user entry", "ServicePassword=\"$argon2id$v=19$m=4194304,t=9,p=1$AA$AA\"\n",
     quoted(kRadonLabHash), nullptr, nullptr, Damaged::System},
    {"system file is a FIFO", kFifo, quoted(kRadonLabHash), nullptr, nullptr, Damaged::System},
    // A link whose file is gone may stand for an entry that could not be read.
    {"system file is a dangling link", kDangling, quoted(kRadonLabHash), nullptr, nullptr, Damaged::System},
    // The hash of "password" (the older format, no commas), but as a byte array rather
    // than one string.
    {"a value that is no string", std::nullopt,
     "ServicePassword=@ByteArray(pbkdf2-sha256$4096$73616c74$"
     "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a)\n",
     nullptr, nullptr, Damaged::User},
    // A system file that does not parse cleanly refuses everything, even where what it
    // fails to say is no password at all: it may be one an editor mangled.
    {"system: the key alone on a line", "ServicePassword\n", quoted(kRadonLabHash), nullptr, nullptr, Damaged::System},
    {"system: a blank for the =", std::string("ServicePassword ") + kAdminHash + "\n", std::nullopt, nullptr, nullptr,
     Damaged::System},
    {"system: a port line without =", "[ports]\nCOM1 /dev/ttyS0\n", quoted(kRadonLabHash), nullptr, nullptr,
     Damaged::System},
    {"system: binary bytes", std::string("[ports]\nCOM1=/dev/ttyS0\n\x00\x01\xfe\xff\n", 29), std::nullopt, nullptr,
     nullptr, Damaged::System},
    {"system: the entry under another group", "[ports]\n" + quoted(kAdminHash), quoted(kRadonLabHash), nullptr, nullptr,
     Damaged::System},
    {"system: an unknown group", "[radcomm]\n" + quoted(kAdminHash), std::nullopt, nullptr, nullptr, Damaged::System},
    {"system: a misspelt key", "Servicepassword=\"" + std::string(kAdminHash) + "\"\n", std::nullopt, nullptr, nullptr,
     Damaged::System},
    {"system: the entry twice", quoted(kAdminHash) + quoted(kRadonLabHash), std::nullopt, nullptr, nullptr,
     Damaged::System},
    {"system: a value of another type", "ServicePassword=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x6mytype)\n", std::nullopt,
     nullptr, nullptr, Damaged::System},
    {"system: larger than any settings file", "; " + std::string(70000, 'x') + "\n" + quoted(kAdminHash), std::nullopt,
     nullptr, nullptr, Damaged::System},
    {"user: a value of another type", std::nullopt, "ServicePassword=@Invalid()\n", nullptr, nullptr, Damaged::User},
    // What an administrator may well write, and the settings library itself.
    {"system: comments, CRLF lines, [General] and ports",
     "; set by the administrator\r\n\r\n[General]\r\n" + std::string("ServicePassword = \"") + kAdminHash +
         "\"\r\n# ports\r\n[ports]\r\nCOM1=/dev/ttyUSB0\r\n",
     quoted(kRadonLabHash), "Admin.Pw", "Radon.Lab", Damaged::No},
};

// The case's files: <root>/etc/radcomm/radcomm.ini and <root>/home/radcomm/radcomm.ini.
struct PasswordFiles {
  QString systemDir, userHome, systemFile, userFile;
  explicit PasswordFiles(const QTemporaryDir& root, const StoredPasswordCase& c)
      : systemDir(root.filePath("etc")),
        userHome(root.filePath("home")),
        systemFile(systemDir + "/radcomm/radcomm.ini"),
        userFile(userHome + "/radcomm/radcomm.ini") {
    QDir().mkpath(systemDir + "/radcomm");
    QDir().mkpath(userHome + "/radcomm");
    QFile::remove(systemFile);
    QFile::remove(userFile);
    if (c.system == std::string(kFifo))
      ::mkfifo(QFile::encodeName(systemFile).constData(), 0644);
    else if (c.system == std::string(kDangling))
      QFile::link(systemDir + "/radcomm/gone.ini", systemFile);
    else if (c.system)
      write(systemFile, *c.system);
    if (c.user) write(userFile, *c.user);
  }
  std::string damagedFile(const StoredPasswordCase& c) const {
    return (c.damaged == Damaged::System ? systemFile : userFile).toStdString();
  }
  static void write(const QString& path, const std::string& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text.data(), qint64(text.size()));
  }
};

}  // namespace rad::link::test
