#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "password.h"
#include "port_map.h"
#include "settings.h"

namespace {

TEST(RadcommPortMap, DefaultsPutUsbAdaptersFirst) {
  using rad::link::DefaultPortDevices;
  EXPECT_EQ(DefaultPortDevices({}), (std::array<std::string, 4>{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"}));
  EXPECT_EQ(DefaultPortDevices({"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB0"}),
            (std::array<std::string, 4>{"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0"}));
}

TEST(RadcommPortMap, PermissionMessageNamesTheGroup) {
  const std::string s = rad::link::DescribeOpenFailure(rad::link::OpenFailure::NoPermission, "/dev/ttyS0", "dialout", "");
  EXPECT_NE(s.find("/dev/ttyS0"), std::string::npos);
  EXPECT_NE(s.find("«dialout»"), std::string::npos);
}

TEST(RadcommSettings, PortsFromTheIniFileOverrideTheDefaults) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("radcomm.ini");
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[ports]\nCOM1=/dev/ttyUSB7\nCOM3=/tmp/oris\n");
  f.close();
  const auto ports = radcomm::Settings(ini).portDevices();
  EXPECT_EQ(ports[0], "/dev/ttyUSB7");
  EXPECT_EQ(ports[2], "/tmp/oris");
  EXPECT_TRUE(ports[1].startsWith("/dev/tty"));
}

TEST(RadcommSettings, ThePasswordNeverAppearsInTheFile) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("radcomm.ini");
  {
    radcomm::Settings s(ini);
    EXPECT_FALSE(s.servicePasswordHash().has_value());
    ASSERT_TRUE(s.setServicePasswordHash(rad::link::MakePasswordHash("Radon.Lab-42")));
  }
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray raw = f.readAll();
  EXPECT_TRUE(raw.contains("ServicePassword=pbkdf2-sha256$"));
  EXPECT_FALSE(raw.contains("Radon.Lab-42"));
  EXPECT_FALSE(raw.contains("7.90861"));
  const rad::link::ServicePassword pw(radcomm::Settings(ini).servicePasswordHash());
  EXPECT_TRUE(pw.Matches("Radon.Lab-42"));
  EXPECT_FALSE(pw.Matches("7.90861"));
}

// radcomm-passwd, run as the administrator would, with its input piped.
TEST(RadcommPasswordTool, AsksForTheCurrentPasswordFirst) {
  QTemporaryDir home;
  auto run = [&](const QByteArray& input) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.path());
    p.setProcessEnvironment(env);
    p.start(RADCOMM_PASSWD, {});
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    return p.exitCode();
  };
  const QString ini = home.filePath("radcomm/radcomm.ini");
  EXPECT_EQ(run("7.9086\nNew.One\nNew.One\n"), 1);  // wrong current password
  EXPECT_FALSE(QFile::exists(ini));
  EXPECT_EQ(run("7.90861\nNew.One\nNew.Two\n"), 2);  // the two new ones differ
  EXPECT_EQ(run("7.90861\nNew.One\nNew.One\n"), 0);
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("New.One"));
  const rad::link::ServicePassword pw(radcomm::Settings(ini).servicePasswordHash());
  EXPECT_TRUE(pw.Matches("New.One"));
  EXPECT_FALSE(pw.Matches("7.90861"));
  EXPECT_EQ(run("7.90861\nX\nX\n"), 1);  // the factory password no longer opens it
  EXPECT_EQ(run("New.One\nX\nX\n"), 0);
}

}  // namespace
