/*
 * Checks the option table from outside: what the handlers receive and in which order, how refusals
 * are worded, when help and version win, and the exact text of usage and help. Most tests run a
 * list of cases, each on a fresh Recorder, whose handlers write what they are given into one list
 * that is compared with the expected one. The usage tests build their own tables, since there only
 * the layout counts.
 */
#include "command_line/option_table.h"

#include <gtest/gtest.h>

namespace rad::command_line {
namespace {

using Action = Parsed::Action;

// A table of every kind of entry that notes what its handlers were given, in order.
struct Recorder {
  // What the handlers took, in the order of their calls, as "name=value" or just the name for a
  // flag or a missing optional value.
  std::vector<std::string> seen;
  OptionTable table;
  // The handlers capture `this`, so a Recorder has to stay where it was built; a moved one would
  // still write to the old address.
  explicit Recorder(OptionTable::Wording wording = OptionTable::Wording::Phrase)
      : table("prog {} ФАЙЛ…", "Что делает программа.", wording) {
    table.flag("--json", "одним объектом JSON", [this] { return note("json"); })
        .value("--out", "ВЫХОД", "куда писать", [this](const std::string& v) { return note("out=" + v); })
        .value(
            "--level", "ВИД:ЗНАЧЕНИЕ", "уровень;\nможно несколько раз",
            [this](const std::string& v) { return note("level=" + v); }, true)
        .value("--size", "ШxВ", "размер",
               [this](const std::string& v) { return v == "bad" ? Refusal("неверный размер") : note("size=" + v); })
        .optionalValue(
            "--archive", "АРХИВ", "архив",
            [this](const std::optional<std::string>& v) { return note("archive" + (v ? "=" + *v : std::string())); })
        .words("ФАЙЛ", "файл измерений", [this](const std::string& w) { return note("word=" + w); })
        .footer("Код выхода: 0 успех, 2 неверный вызов.\n");
  }
  // Notes and accepts: the empty Refusal lets the parse go on. Just "--size bad" is refused, and
  // it is not noted, so a test can tell a refused value from a taken one.
  Refusal note(std::string s) {
    seen.push_back(std::move(s));
    return {};
  }
};

// Whatever a word or value holds, it arrives as it was typed.
TEST(OptionTable, TakesEveryArgumentByteForByte) {
  // Among the cases: invalid UTF-8, an empty word, a bracketed list that must not be split, values
  // that look like options, and an optional value that gives way to the option after it. Words are
  // expected after the options, even when they were typed first.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> seen;
  } cases[] = {
      {{"bad\xff\xfe.rad"}, {"word=bad\xff\xfe.rad"}},
      {{"[a,b]", "", "-", "a b", "%%"}, {"word=[a,b]", "word=", "word=-", "word=a b", "word=%%"}},
      {{"--", "-reverse", "--help", "--"}, {"word=-reverse", "word=--help", "word=--"}},
      {{"--out", "[c,d]", "--level", "", "--level", "-x", "--size", "--json"},
       {"out=[c,d]", "level=", "level=-x", "size=--json"}},
      {{"--out=\xc3\x28", "x", "--json"}, {"out=\xc3\x28", "json", "word=x"}},
      {{"--archive", "--json"}, {"archive", "json"}},
      {{"--archive", "a.sqlite", "f.rad"}, {"archive=a.sqlite", "word=f.rad"}},
      {{"f.rad", "--archive"}, {"archive", "word=f.rad"}},
  };
  for (const auto& c : cases) {
    // Names the failing case in the output, as all of them share the same expectations below.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Recorder r;
    const Parsed p = r.table.parse(c.args);
    EXPECT_EQ(p.action, Action::Run) << p.error;
    EXPECT_EQ(r.seen, c.seen);
  }
}

TEST(OptionTable, RefusesWrongUsageInRussian) {
  // Each case is run in both wordings. The last one reads the same in both, because a handler's
  // refusal is passed on as it is.
  const struct {
    std::vector<std::string> args;
    const char* phrase;
    const char* sentence;
  } cases[] = {
      {{"--no-such-option"},
       "неизвестный параметр --no-such-option (аргумент, начинающийся с «-», указывают после --)",
       "Неизвестный параметр: --no-such-option (аргумент, начинающийся с «-», указывают после --)."},
      {{"f.rad", "-x\x1b[2J"}, "неизвестный параметр -x?[2J", "Неизвестный параметр: -x?[2J"},
      {{"--out"}, "после --out нужно значение", "После --out нужно значение."},
      {{"--json", "--json"}, "параметр --json указан дважды", "Параметр --json указан дважды."},
      {{"--out", "a", "--out", "b"}, "параметр --out указан дважды", "Параметр --out указан дважды."},
      {{"--archive", "--archive", "b"}, "параметр --archive указан дважды", "Параметр --archive указан дважды."},
      {{"--json=1"}, "параметр --json не принимает значения", "Параметр --json не принимает значения."},
      {{"--size", "bad"}, "неверный размер", "неверный размер"},  // the program's own words
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    for (const auto wording : {OptionTable::Wording::Phrase, OptionTable::Wording::Sentence}) {
      Recorder r(wording);
      const Parsed p = r.table.parse(c.args);
      EXPECT_EQ(p.action, Action::WrongUsage);
      const std::string want = wording == OptionTable::Wording::Phrase ? c.phrase : c.sentence;
      // Compares just the beginning, so that a case may leave out the hint that follows an unknown
      // option. An escape byte in the argument has to come out as "?" and not reach the terminal.
      EXPECT_EQ(p.error.substr(0, want.size()), want);
    }
  }
  // A table without words refuses them; the first refusal stops the handlers.
  OptionTable bare("prog", "");
  bool given = false;
  bare.flag("--a", "", [&] {
    given = true;
    return Refusal();
  });
  // These compare the whole message: this table takes no words, so the hint about "--" must be
  // missing after an unknown option. After "--" the same "-x" is an extra argument, no longer an
  // unknown option.
  EXPECT_EQ(bare.parse({"word"}).error, "лишний аргумент word");
  EXPECT_EQ(bare.parse({"--", "-x"}).error, "лишний аргумент -x");
  EXPECT_EQ(bare.parse({"--b"}).error, "неизвестный параметр --b");
  Recorder r;
  EXPECT_EQ(r.table.parse({"--size", "bad", "--out", "x", "f"}).error, "неверный размер");
  // The refusal of "--size" ends the parse, so neither "--out" nor the word behind it reaches a
  // handler.
  EXPECT_EQ(r.seen, std::vector<std::string>{});
  // After a fault of the table's own the handlers still note what they were given
  // (radlink's --json shapes its refusal), but only the fault is told.
  Recorder noted;
  // rfind with position 0 asks whether the message starts with this text; the hint after it is
  // left open. The unknown option is told although "--size bad" stands before it, since the
  // table's faults are collected before any handler runs.
  EXPECT_EQ(noted.table.parse({"--json", "--size", "bad", "--bogus"}).error.rfind("неизвестный параметр --bogus", 0),
            0u);
  EXPECT_EQ(noted.seen, std::vector<std::string>{"json"});
}

// Help, then the version, answer wherever they stand before "--", also beside a wrong
// option; the handlers still see the rest.
TEST(OptionTable, HelpAndVersionWinAmongTheOptions) {
  // Two cases show the limits of the scan: "--version" wins even where it stands as the value of
  // "--out", and after "--" a "--help" is an ordinary word.
  const struct {
    std::vector<std::string> args;
    Action action;
  } cases[] = {
      {{"--help"}, Action::Help},
      {{"-h"}, Action::Help},
      {{"f.rad", "--version"}, Action::Version},
      {{"--version", "--help"}, Action::Help},
      {{"--bogus", "--help"}, Action::Help},
      {{"--out", "--version"}, Action::Version},
      {{"--size", "bad", "--version"}, Action::Version},
      {{"--", "--help"}, Action::Run},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Recorder r;
    const Parsed p = r.table.parse(c.args);
    EXPECT_EQ(p.action, c.action);
    // Neither the unknown option nor the refused size may leave a message behind once help or the
    // version is the answer.
    EXPECT_EQ(p.error, "");
  }
  Recorder r;
  r.table.parse({"f.rad", "--version"});
  // The word is still handed over although the program will just print its version.
  EXPECT_EQ(r.seen, std::vector<std::string>{"word=f.rad"});
}

TEST(OptionTable, HelpListsEveryOptionUnderTheUsage) {
  Recorder r;
  // The usage breaks before "[--archive [АРХИВ]]": the first line is 78 letters wide, and a space
  // and 19 more would make 98. The longest name has 20 letters, which puts the texts at column 24,
  // the second line of "--level" and of "--" included.
  EXPECT_EQ(r.table.help(),
            "Использование: prog [--json] [--out ВЫХОД] [--level ВИД:ЗНАЧЕНИЕ] [--size ШxВ]\n"
            "                    [--archive [АРХИВ]] ФАЙЛ…\n"
            "Что делает программа.\n"
            "\n"
            "Параметры:\n"
            "  ФАЙЛ                  файл измерений\n"
            "  --json                одним объектом JSON\n"
            "  --out ВЫХОД           куда писать\n"
            "  --level ВИД:ЗНАЧЕНИЕ  уровень;\n"
            "                        можно несколько раз\n"
            "  --size ШxВ            размер\n"
            "  --archive [АРХИВ]     архив\n"
            "  -h, --help            эта справка\n"
            "  --version             версия программы\n"
            "  --                    конец параметров: следующие аргументы не параметры,\n"
            "                        даже если начинаются с «-»\n"
            "\n"
            "Код выхода: 0 успех, 2 неверный вызов.\n");
}

// The usage cannot leave an option out: the table puts what the forms do not name
// where "{}" stands, or at the end of the first form; an option the forms name stays
// as written, once.
TEST(OptionTable, UsageNamesEveryOptionOfTheTable) {
  // Handlers that accept everything; nothing is parsed here, they just fill the table.
  auto none = [] { return Refusal(); };
  auto any = [](const std::string&) { return Refusal(); };
  // The first case has a "{}" and two forms that name --out, --quiet and --list between them, so
  // just --json and --level are added. The second has no "{}", so all five options go behind ФАЙЛ.
  const struct {
    const char* usage;
    const char* expected;
  } cases[] = {
      {"prog [--out ВЫХОД|--quiet] {} ФАЙЛ\n"
       "prog --quiet --list",
       "Использование: prog [--out ВЫХОД|--quiet] [--json] [--level ВИД] ФАЙЛ\n"
       "               prog --quiet --list\n"},
      {"prog ФАЙЛ", "Использование: prog ФАЙЛ [--out ВЫХОД] [--quiet] [--json] [--level ВИД] [--list]\n"},
      // A line that does not start with the name goes on the form before it.
      {"prog [--out ВЫХОД]\n"
       "     [--quiet] ФАЙЛ",
       "Использование: prog [--out ВЫХОД] [--quiet] ФАЙЛ [--json] [--level ВИД] [--list]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usage);
    OptionTable t(c.usage, "Что делает программа.");
    t.value("--out", "ВЫХОД", "куда", any)
        .flag("--quiet", "тихо", none)
        .flag("--json", "JSON", none)
        .value("--level", "ВИД", "уровень", any)
        .flag("--list", "список", none)
        .words("ФАЙЛ", "файл", any);
    EXPECT_EQ(t.usage(), c.expected);
    // The help has to open with exactly the text that usage() returns.
    EXPECT_EQ(t.help().rfind(c.expected, 0), 0u);
  }
}

// Folded to 80 columns between items, never between an option and its value, the
// next lines under the first argument.
TEST(OptionTable, UsageFoldsAtEightyColumns) {
  // Neither "{}" nor an option is in this usage, so all seven options are appended to the bare
  // name and then folded.
  OptionTable t("prog", "Что делает программа.");
  for (const char* name : {"--alpha", "--bravo", "--charlie", "--delta", "--echo", "--foxtrot", "--golf"})
    t.value(name, "ЗНАЧЕНИЕ", "что-то", [](const std::string&) { return Refusal(); });
  // The first line ends at 78 letters; "[--delta ЗНАЧЕНИЕ]" would take it to 97. The second ends
  // at 77 and has no room for "--golf" either. Counted in bytes, the breaks would come much
  // earlier.
  EXPECT_EQ(t.usage(),
            "Использование: prog [--alpha ЗНАЧЕНИЕ] [--bravo ЗНАЧЕНИЕ] [--charlie ЗНАЧЕНИЕ]\n"
            "                    [--delta ЗНАЧЕНИЕ] [--echo ЗНАЧЕНИЕ] [--foxtrot ЗНАЧЕНИЕ]\n"
            "                    [--golf ЗНАЧЕНИЕ]\n");
  // An option and its value that reach 93 columns together: they stay on the line of the program's
  // name, unbroken, and the next item wraps.
  OptionTable narrow("prog --first-option-of-a-rather-long-name ЗНАЧЕНИЕ_С_ДЛИННЫМ_ИМЕНЕМ_ПОСЛЕ_НЕГО --x",
                     "Что делает программа.");
  EXPECT_EQ(narrow.usage(),
            "Использование: prog --first-option-of-a-rather-long-name ЗНАЧЕНИЕ_С_ДЛИННЫМ_ИМЕНЕМ_ПОСЛЕ_НЕГО\n"
            "                    --x\n");
}

}  // namespace
}  // namespace rad::command_line
