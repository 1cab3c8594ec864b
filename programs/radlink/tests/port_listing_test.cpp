// What `radlink ports` says of a device without opening it, the stable names, and how
// every failure on the line names its device.
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "programs/radlink/device_label.h"
#include "programs/radlink/port_listing.h"
#include "tests/support/as_user.h"
#include "tests/support/temp_dir.h"

namespace rad::programs::radlink {
namespace {

using State = DeviceAccess::State;

// A pseudo-terminal: a character device of our own, as a serial adapter is one.
struct Pty {
  int master = -1, slave = -1;
  std::string path;
  // A failed openpty leaves the path empty, which is what the tests assert on before using it.
  Pty() {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
  }
  // The device node lasts while the master is open, so a Pty must outlive the checks made on its
  // path.
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
};

TEST(PortListing, ADeviceIsThereAndUsableOrSaysWhyNot) {
  rad::test::TempDir tmp;
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  std::ofstream(tmp.pathOf("plain")) << "x";
  ASSERT_EQ(::symlink(pty.path.c_str(), tmp.pathOf("adapter").c_str()), 0);
  // The link exists but its target does not, which calls for another message than a missing device
  // name.
  ASSERT_EQ(::symlink("/dev/no-such-tty", tmp.pathOf("unplugged").c_str()), 0);
  struct Case {
    std::string device;
    State state;
    std::string says;
  };
  const Case table[] = {
      {pty.path, State::Ready, ""},
      {tmp.pathOf("adapter"), State::Ready, ""},
      {"/dev/no-such-tty", State::Missing, "нет такого устройства"},
      {tmp.pathOf("unplugged"), State::Missing, "ссылка никуда не ведёт"},
      {tmp.pathOf("plain"), State::NotCharacterDevice, "не символьное устройство: это обычный файл"},
      {tmp.path.string(), State::NotCharacterDevice, "не символьное устройство: это папка"},
  };
  for (const Case& k : table) {
    SCOPED_TRACE(k.device);
    const DeviceAccess a = checkDevice(k.device);
    EXPECT_EQ(a.state, k.state);
    // A problem text is present exactly when the device is not ready.
    EXPECT_EQ(a.problem.empty(), k.state == State::Ready) << a.problem;
    EXPECT_NE(a.problem.find(k.says), std::string::npos) << a.problem;
  }
  // The resolved path is filled in for a link and stays empty for a name that is already the
  // device.
  EXPECT_EQ(checkDevice(tmp.pathOf("adapter")).resolved, pty.path);
  EXPECT_EQ(checkDevice(pty.path).resolved, "");
}

TEST(PortListing, ADeviceTheUserMayNotOpenNamesTheGroupThatWould) {
  Pty closed, groupOnly;
  ASSERT_FALSE(closed.path.empty());
  // With mode 0 no group has access either, so no group may be suggested and the message points to
  // the administrator.
  ASSERT_EQ(::chmod(closed.path.c_str(), 0), 0);
  const std::string path = closed.path;
  EXPECT_TRUE(rad::test::asOrdinaryUser([&] {
    const DeviceAccess a = checkDevice(path);
    return a.state == State::NoPermission && a.group.empty() &&
           a.problem.find("доступ должен предоставить администратор") != std::string::npos;
  }));
  // A group that may read and write it: joining it helps, and the message says how.
  const group* dialout = ::getgrnam("dialout");
  // Skips from here on; the case without a group has been checked by then.
  if (::geteuid() != 0 || !dialout) GTEST_SKIP() << "giving a device to another group needs root and a dialout group";
  ASSERT_EQ(::chown(groupOnly.path.c_str(), 0, dialout->gr_gid), 0);
  // Group members may read and write, others get nothing: an ordinary user outside dialout is
  // refused, and joining the group would be enough.
  ASSERT_EQ(::chmod(groupOnly.path.c_str(), 0660), 0);
  const std::string shared = groupOnly.path;
  EXPECT_TRUE(rad::test::asOrdinaryUser([&] {
    const DeviceAccess a = checkDevice(shared);
    return a.state == State::NoPermission && a.group == "dialout" &&
           a.problem.find("sudo usermod -aG dialout $USER") != std::string::npos;
  }));
}

TEST(PortListing, StableNamesLeadToTheirDevicesInNameOrder) {
  rad::test::TempDir tmp;
  Pty a, b;
  ASSERT_FALSE(a.path.empty());
  // B is created before A, so the order expected below must come from sorting by name.
  ASSERT_EQ(::symlink(b.path.c_str(), tmp.pathOf("usb-FTDI_B-if00-port0").c_str()), 0);
  ASSERT_EQ(::symlink(a.path.c_str(), tmp.pathOf("usb-FTDI_A-if00-port0").c_str()), 0);
  // A link that leads nowhere is left out, hence two names from three links.
  ASSERT_EQ(::symlink("/dev/gone", tmp.pathOf("usb-gone").c_str()), 0);
  const std::vector<StableName> names = stableNames(tmp.path.string());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].link, tmp.pathOf("usb-FTDI_A-if00-port0"));
  EXPECT_EQ(names[0].device, a.path);
  EXPECT_EQ(names[1].device, b.path);
  // A missing folder gives an empty list, not a failure.
  EXPECT_TRUE(stableNames(tmp.pathOf("no-such-folder")).empty());
}

// The label goes before the first line break, so a message of several lines names the device at
// once. When port and device are the same path, the label gives it once, as the device.
TEST(DeviceLabel, FailuresOnTheLineNameTheDeviceOnTheirFirstLine) {
  EXPECT_EQ(namingDevice("На выбранном Вами порту отсутствует прибор ОРИС", deviceLabel("COM1", "/dev/ttyUSB0")),
            "На выбранном Вами порту отсутствует прибор ОРИС (порт COM1, устройство /dev/ttyUSB0)");
  EXPECT_EQ(namingDevice("Невозможно.\nПопробуйте.", deviceLabel("/dev/pts/3", "/dev/pts/3")),
            "Невозможно. (устройство /dev/pts/3)\nПопробуйте.");
  // An empty device means the port has none assigned, and the label says so.
  EXPECT_EQ(deviceLabel("COM4", ""), "порт COM4, устройство не назначено");
  // ESC [2J would clear a terminal's screen. The ESC byte is replaced by "?", so the rest prints
  // as plain text.
  EXPECT_EQ(deviceLabel("COM2", "/dev/tty\x1b[2J"), "порт COM2, устройство /dev/tty?[2J");
}

}  // namespace
}  // namespace rad::programs::radlink
