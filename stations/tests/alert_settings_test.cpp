// The alert settings file: what a whole file sets, and every refusal with its line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "stations/core/alert_settings.h"
#include "stations/texts/alert_texts.h"

namespace rad::stations {
namespace {

using Kind = AlertSettingsFault::Kind;

// Feeds whole INI texts to parseAlertSettings() and checks what comes back: the settings where
// there is no fault, the fault's kind and line where there is one. Faults also go through
// alertSettingsFaultText(), so the words shown to the operator are tested together with the
// parser. The first two tests cover accepted text, the second taking its example from the README
// on disk; the last is a table of refusals.
TEST(AlertSettings, AFileSetsWhatItSaysAndLeavesTheRestAtTheirDefaults) {
  const AlertSettingsRead r = parseAlertSettings(
      "; the north station\n"
      "[level]\nlevels_bq_m3 = 400, 200\nwindow=30d\n"
      "[clock]\ndrift_s_per_day=0.5\n"
      "[gap]\non=false\n"
      "[command]\nprogram=/usr/local/bin/radon-alert, --from, north\n"
      "[mail]\nto=ops@example.org,chief@example.org\n"
      "[journal]\non=true\n");
  // The message dereferences the fault, which works because it is built only when the assertion
  // fails, that is, when there is a fault.
  ASSERT_FALSE(r.fault) << alertSettingsFaultText(*r.fault, "f");
  const AlertSettings& s = r.settings;
  // Written as 400, 200 and read back in ascending order, with the space after the comma dropped.
  EXPECT_EQ(s.level.levelsBqM3, (std::vector<int64_t>{200, 400}));
  EXPECT_EQ(s.level.windowS, kMonthWindowS);
  EXPECT_DOUBLE_EQ(s.clock.driftSPerDay, 0.5);
  // The group gave only the drift, so the offset beside it keeps its default: defaults apply entry
  // by entry, not group by group.
  EXPECT_EQ(s.clock.offsetS, kDefaultClockOffsetS);
  EXPECT_FALSE(s.gap.on);
  EXPECT_TRUE(s.silent.on);
  EXPECT_EQ(s.silent.afterS, kDefaultSilentH * 3600);
  ASSERT_TRUE(s.command);
  EXPECT_EQ(s.command->program, (std::vector<std::string>{"/usr/local/bin/radon-alert", "--from", "north"}));
  EXPECT_EQ(s.command->timeoutS, kDefaultCommandTimeoutS);
  ASSERT_TRUE(s.mail);
  EXPECT_EQ(s.mail->to, (std::vector<std::string>{"ops@example.org", "chief@example.org"}));
  EXPECT_EQ(s.mail->sendmail, kDefaultSendmail);
  EXPECT_TRUE(s.journal);
  // No file at all: every rule on, nowhere to deliver.
  const AlertSettingsRead empty = parseAlertSettings("");
  ASSERT_FALSE(empty.fault);
  EXPECT_TRUE(empty.settings.level.on && empty.settings.idle.on && empty.settings.conflict.on);
  EXPECT_FALSE(empty.settings.command || empty.settings.mail || empty.settings.journal);
}

// The README's example is a file this reader takes, with what the README says of it.
TEST(AlertSettings, TheReadmesExampleIsTaken) {
  // RAD_README has to be defined by the build as the path of the README. If the file cannot be
  // opened the text is empty and the search below fails the test.
  std::ifstream in(RAD_README);
  const std::string readme{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The example is found by its first line, indentation included; rewording that line in the
  // README means changing it here.
  const std::size_t from = readme.find("    ; alerts of the north station\n");
  ASSERT_NE(from, std::string::npos);
  std::string example;
  // Takes the indented block line by line without its four spaces, so "    [gap]" becomes "[gap]".
  // The first line that is not indented, an empty one included, ends the example.
  for (std::size_t at = from; at < readme.size() && readme.compare(at, 4, "    ") == 0;) {
    const std::size_t end = readme.find('\n', at);
    example += readme.substr(at + 4, end - at - 4) + "\n";
    at = end + 1;
  }
  const AlertSettingsRead r = parseAlertSettings(example);
  ASSERT_FALSE(r.fault) << alertSettingsFaultText(*r.fault, "README") << "\n" << example;
  EXPECT_EQ(r.settings.level.levelsBqM3, (std::vector<int64_t>{200, 400}));
  EXPECT_TRUE(r.settings.command && r.settings.mail && r.settings.journal);
}

TEST(AlertSettings, AnythingAmissRefusesTheWholeFileWithItsLine) {
  struct Case {
    std::string text;
    Kind kind;
    // Counted from 1; 0 means that the fault belongs to the file as a whole.
    std::size_t line;
    std::string words;  // in the message
  };
  const std::vector<Case> cases = {
      {"[level]\nlevels_bq_m3=200\nwindow\n", Kind::NoEquals, 3, "строка 3: нет знака «=»"},
      {"[level\n", Kind::BadGroupHeader, 1, "строка 1: заголовок раздела"},
      {"[silent]\nafter_h=1\xff\n", Kind::NotPlainText, 2, "байты не в UTF-8"},
      {"window=24h\n", Kind::OutsideGroup, 1, "«window» вне раздела"},
      {"[level]\n[levels]\n", Kind::UnknownGroup, 2, "неизвестный раздел [levels]"},
      {"[idle]\non=true\n[idle]\n", Kind::RepeatedGroup, 3, "раздел [idle] второй раз"},
      {"[idle]\nafter=4\n", Kind::UnknownEntry, 2, "неизвестное имя «after» в [idle]"},
      {"[idle]\nafter_h=4\nafter_h=5\n", Kind::RepeatedEntry, 3, "«after_h» в [idle] второй раз"},
      {"[idle]\nafter_h=\"4\"\n", Kind::NotPlainValue, 2, "без кавычек"},
      {"[idle]\nafter_h=4 ; hours\n", Kind::NotPlainValue, 2, "«;»"},
      {"[idle]\nafter_h=4,5\n", Kind::NotPlainValue, 2, "«after_h» в [idle]"},
      {"[gap]\non=no\n", Kind::NotBoolean, 2, "нужно true или false"},
      {"[gap]\nlonger_than_h=6h\n", Kind::NotNumber, 2, "не число"},
      {"[level]\nlevels_bq_m3=200,,400\n", Kind::NotNumber, 2, "не число"},
      {"[level]\nlevels_bq_m3=\n", Kind::NotNumber, 2, "не число"},
      {"[level]\nwindow=12h\n", Kind::NotWindow, 2, "24h (последние сутки) или 30d"},
      {"[silent]\nafter_h=0\n", Kind::OutOfRange, 2, "нужно от 1 до 8784"},
      {"[clock]\ndrift_s_per_day=-1\n", Kind::NotNumber, 2, "не число"},
      {"[clock]\ndrift_s_per_day=0.01\n", Kind::OutOfRange, 2, "от 0.1 до 86400"},
      {"[failed]\nin_a_row=1001\n", Kind::OutOfRange, 2, "от 1 до 1000"},
      {"[level]\nlevels_bq_m3=200,300,200\n", Kind::RepeatedLevel, 2, "уровень указан дважды"},
      {"[command]\nprogram=radon-alert\n", Kind::NotAbsolutePath, 2, "полный путь"},
      {"[command]\ntimeout_s=5\n", Kind::NotAbsolutePath, 1, "«program» в [command]"},
      {"[mail]\nto=ops@example.org,-oQ/tmp@x\n", Kind::BadAddress, 2, "имя@узел"},
      {"[command]\nprogram=/bin/x,,y\n", Kind::EmptyWord, 2, "пустое слово"},
      {"[mail]\nto=a@b\nfrom=me\n", Kind::BadAddress, 3, "имя@узел"},
      {"[mail]\nsendmail=/usr/sbin/sendmail\n", Kind::BadAddress, 1, "«to» в [mail]"},
      // The first fault counts, whatever follows it.
      {"[silent]\nafter_h=x\n[nonsense\n", Kind::NotNumber, 2, "строка 2"},
      {std::string(kAlertSettingsLimit + 1, ';'), Kind::TooLarge, 0, "КиБ"},
  };
  for (const Case& c : cases) {
    const AlertSettingsRead r = parseAlertSettings(c.text);
    // Stops the test here when there is no fault, because the lines below dereference it.
    ASSERT_TRUE(r.fault) << c.text;
    EXPECT_EQ(r.fault->kind, c.kind) << c.text;
    EXPECT_EQ(r.fault->line, c.line) << c.text;
    // The file's name is passed in already quoted, as the caller wants it shown.
    const std::string text = alertSettingsFaultText(*r.fault, "«alerts.ini»");
    EXPECT_NE(text.find(c.words), std::string::npos) << c.text << "\n" << text;
    EXPECT_NE(text.find("не принят целиком"), std::string::npos) << text;
    // Refused whole: not one rule of the file is taken.
    EXPECT_EQ(r.settings.level.windowS, kDayWindowS);
    // This catches a partly taken file: in the case with from=me the recipient on the line before
    // is valid, and still no mail target may remain.
    EXPECT_FALSE(r.settings.command || r.settings.mail);
  }
}

}  // namespace
}  // namespace rad::stations
