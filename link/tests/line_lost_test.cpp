// A line that fails under a session (the device unplugged) ends the session as the
// button does, keeps the download's bytes, and says why, whatever the session was doing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "link/tests/fakes.h"
#include "tests/support/temp_dir.h"

namespace rad::link::test {
using namespace protocol;
using namespace session;
namespace {

using ui::Field;

TEST(LineLost, EndsTheSessionInEveryStateAndSaysWhy) {
  const rad::test::TempDir tmp;
  const std::string path = tmp.pathOf("line-lost.rad");
  enum class During { Presence, Idle, Wait, Download };
  for (const During d : {During::Presence, During::Idle, During::Wait, During::Download}) {
    SCOPED_TRACE(int(d));
    FakeView view;
    FakePort port{view};
    FakeDialogs dialogs;
    LinkController c{view, view.status, port, dialogs.wording};
    c.toggleSession(1);
    if (d != During::Presence) {
      port.drain();
      c.checkPresence();
      port.drain();
      ASSERT_TRUE(c.commandButtonsEnabled());
    }
    if (d == During::Wait) {
      // The reply never comes; the line fails while the operation waits for it.
      port.answer = false;
      view.events.push_back([&] { c.lineLost("Связь с устройством /dev/ttyUSB0 прервана: Input/output error"); });
      c.showActivity();
      port.drain();
    } else if (d == During::Download) {
      port.truncate = 1001;  // the marker and 1000 bytes, then the line fails
      dialogs.saveFile = path;
      c.downloadAllData();
      port.drain();
      ASSERT_TRUE(c.download().isOpen());
    }
    if (d != During::Wait) c.lineLost("Связь с устройством /dev/ttyUSB0 прервана: Input/output error");
    EXPECT_FALSE(c.sessionOpen());
    EXPECT_FALSE(port.open);
    EXPECT_FALSE(c.download().isOpen());
    EXPECT_EQ(view.get(Field::ConnectCaption), "Начать сеанс связи");
    EXPECT_EQ(view.get(Field::Status0), "Соединение не установлено");
    EXPECT_TRUE(view.portButtons);
    EXPECT_FALSE(view.commandButtons);
    EXPECT_FALSE(view.presenceTimer);
    EXPECT_FALSE(view.clockTimer);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], d == During::Download
                                     ? "Связь с устройством /dev/ttyUSB0 прервана: Input/output error\nПередача "
                                       "данных прервана. Файл «" +
                                           path + ".partial» неполный: в нём 1000 байт."
                                     : "Связь с устройством /dev/ttyUSB0 прервана: Input/output error");
    if (d == During::Download) {
      EXPECT_FALSE(std::ifstream(path).is_open());  // only a whole download has the name
      std::ifstream in(path + ".partial", std::ios::binary);
      const std::string file{std::istreambuf_iterator<char>(in), {}};
      const auto memory = rad::programs::orissim::defaultMemory();
      EXPECT_EQ(file, std::string(memory.begin(), memory.begin() + 1000));
    }
    // A fault reported once more after the session ended changes nothing.
    c.lineLost("again");
    EXPECT_EQ(dialogs.errors.size(), 1u);
  }
}

}  // namespace
}  // namespace rad::link::test
