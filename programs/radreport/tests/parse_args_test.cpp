/*
 * Hands argument lists to parseArgs and examines the ParseResult that comes back, without running
 * the parsed command. Accepted lines must yield options with the expected fields, and refused ones
 * must yield no options and a message. The tests go from the choice of mode through the output,
 * statistics and protocol options to a long table of wrong usage. They share no state, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "programs/radreport/radreport_cli.h"

using namespace rad::programs::radreport;

// Each row pairs a command line with the mode, file and series it must give. Help and version
// requests leave the file empty even when one was typed.
TEST(ParseArgs, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    std::string file;
    uint64_t series;
  };
  // The long row of nines is far above 18446744073709551615, the largest uint64_t, and must come
  // back as that maximum instead of wrapping round or being refused.
  const uint64_t kHuge = std::numeric_limits<uint64_t>::max();
  // The rows fix the precedence: --help beats --version in spite of coming second, and beats an
  // unknown option that would otherwise be an error. After "--" a word is a file name even if it
  // starts with a dash, and a lone "-" is a file name too. Leading zeros do no harm: "007" is 7.
  const Case cases[] = {
      {{"a.rad"}, Mode::List, "a.rad", 0},
      {{"a.rad", "--series", "3"}, Mode::Series, "a.rad", 3},
      {{"--series", "12", "dir/a.rad"}, Mode::Series, "dir/a.rad", 12},
      {{"a.rad", "--series", "0"}, Mode::Series, "a.rad", 0},
      {{"a.rad", "--series", "007"}, Mode::Series, "a.rad", 7},
      {{"a.rad", "--series", "99999999999999999999999"}, Mode::Series, "a.rad", kHuge},
      {{"--help"}, Mode::Help, "", 0},
      {{"a.rad", "--help"}, Mode::Help, "", 0},
      {{"--bogus", "--help"}, Mode::Help, "", 0},
      {{"a.rad", "--version"}, Mode::Version, "", 0},
      {{"--version", "--help"}, Mode::Help, "", 0},
      {{"--", "--version"}, Mode::List, "--version", 0},
      {{"--", "--help"}, Mode::List, "--help", 0},
      {{"--", "-x.rad"}, Mode::List, "-x.rad", 0},
      {{"-"}, Mode::List, "-", 0},
  };
  for (const Case& c : cases) {
    // Names the row in any failure message, since all rows share the same checks.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParseResult r = parseArgs(c.args);
    // ASSERT leaves the test at once, so the lines below never dereference an empty optional; the
    // rows after a failing one are then not tried.
    ASSERT_TRUE(r.options.has_value()) << r.error;
    EXPECT_EQ(r.options->mode, c.mode);
    EXPECT_EQ(r.options->file, c.file);
    EXPECT_EQ(r.options->series, c.series);
  }
}

// Several outputs may be asked for in one command, and one range serves them all. The bounds are
// kept 1-based as typed: "3-17" gives 3 and 17, not 2 and 16.
TEST(ParseArgs, OutputFilesAndRange) {
  const ParseResult r = parseArgs({"a.rad", "--series", "2", "--report", "r.txt", "--csv", "r.csv", "--range", "3-17"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->reportOut, "r.txt");
  EXPECT_EQ(r.options->csvOut, "r.csv");
  EXPECT_TRUE(r.options->haveRange);
  EXPECT_EQ(r.options->rangeFirst, 3u);
  EXPECT_EQ(r.options->rangeLast, 17u);
  // Without --range only haveRange tells that the whole series is meant; the bounds keep their
  // initial 0, which is not a valid position.
  const ParseResult whole = parseArgs({"a.rad", "--series", "2", "--csv", "r.csv"});
  ASSERT_TRUE(whole.options);
  EXPECT_FALSE(whole.options->haveRange);
}

// The format follows the suffix regardless of case: "G.SVG" selects Svg, while the name itself
// keeps its capitals. In --size the width comes first.
TEST(ParseArgs, PictureFormatAndSize) {
  const ParseResult r =
      parseArgs({"a.rad", "--series", "2", "--plot", "G.SVG", "--size", "1200x500", "--range", "3-9"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->plotOut, "G.SVG");
  EXPECT_EQ(r.options->plotFormat, rad::viewer::graph::PictureFormat::Svg);
  EXPECT_EQ(r.options->plotWidth, 1200);
  EXPECT_EQ(r.options->plotHeight, 500);
  // With no --size the picture falls back to the default 707 x 328, whatever its format.
  const ParseResult plain = parseArgs({"a.rad", "--series", "2", "--plot", "g.pdf"});
  ASSERT_TRUE(plain.options) << plain.error;
  EXPECT_EQ(plain.options->plotFormat, rad::viewer::graph::PictureFormat::Pdf);
  EXPECT_EQ(plain.options->plotWidth, kDefaultPlotWidth);
  EXPECT_EQ(plain.options->plotHeight, kDefaultPlotHeight);
}

// Covers the defaults, then replaced values, then the sources and annual coefficients. Units
// differ between options: factors are taken as typed, while the instrument uncertainty and the
// variation are typed in percent and stored as fractions.
TEST(ParseArgs, StatisticsOptions) {
  const ParseResult plain = parseArgs({"a.rad", "--series", "1", "--stats"});
  ASSERT_TRUE(plain.options) << plain.error;
  EXPECT_TRUE(plain.options->stats);
  EXPECT_FALSE(plain.options->json);
  // With no --level the settings hold the default reference levels, so an empty list never stands
  // for "use the defaults".
  EXPECT_EQ(plain.options->statsSettings.levels, rad::viewer::reports::defaultReferenceLevels());
  EXPECT_DOUBLE_EQ(plain.options->statsSettings.eroaFactor, 0.5);
  EXPECT_DOUBLE_EQ(plain.options->statsSettings.instrumentUncertainty, 0.15);

  const ParseResult r = parseArgs({"a.rad", "--series", "1", "--stats", "--json", "--range", "2-5", "--level", "ОА:300",
                                   "--level", "eroa:150.5", "--factor", "0.4", "--instrument-uncertainty", "20"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_TRUE(r.options->json);
  EXPECT_EQ(r.options->rangeFirst, 2u);
  // Levels given replace the defaults, in their order.
  const std::vector<rad::viewer::reports::ReferenceLevel> want{{rad::viewer::reports::LevelKind::Activity, 300},
                                                               {rad::viewer::reports::LevelKind::Eroa, 150.5}};
  // Compares the whole list, so a default left in front of the given levels would fail, as would a
  // changed order. The Russian and the English spelling of a kind can be mixed in one command, and
  // a level may have decimals.
  EXPECT_EQ(r.options->statsSettings.levels, want);
  EXPECT_DOUBLE_EQ(r.options->statsSettings.eroaFactor, 0.4);
  // 20 percent becomes 20 / 100 = 0.2.
  EXPECT_DOUBLE_EQ(r.options->statsSettings.instrumentUncertainty, 0.2);
  // The annual coefficients stay unset unless asked for; there is no default for them.
  EXPECT_FALSE(r.options->statsSettings.annual);

  // What the figures rest on, each as given.
  const ParseResult src = parseArgs({"a.rad",
                                     "--series",
                                     "1",
                                     "--stats",
                                     "--level",
                                     "КУ:ОА:300",
                                     "--instrument-kind",
                                     "limit",
                                     "--instrument-source",
                                     "свидетельство\n№ 7",
                                     "--factor-uncertainty",
                                     "0.1",
                                     "--factor-source",
                                     "методика",
                                     "--seasonal",
                                     "0.8",
                                     "--variation",
                                     "30",
                                     "--annual-source",
                                     "МУ лаборатории"});
  ASSERT_TRUE(src.options) << src.error;
  const rad::viewer::reports::StatsSettings& st = src.options->statsSettings;
  // The prefix "КУ:" turns the level into a control level. The levels compared earlier have no
  // prefix and leave the purpose at its default.
  EXPECT_EQ(st.levels,
            (std::vector<rad::viewer::reports::ReferenceLevel>{
                {rad::viewer::reports::LevelKind::Activity, 300, rad::viewer::reports::LevelPurpose::ControlLevel}}));
  EXPECT_EQ(st.instrumentKind, rad::viewer::reports::InstrumentErrorKind::PermissibleLimit);
  EXPECT_EQ(st.instrumentSource, "свидетельство № 7");  // one line on the page
  // Unlike the instrument uncertainty this is no percentage: 0.1 stays 0.1.
  EXPECT_EQ(st.eroaFactorUncertainty, 0.1);
  EXPECT_EQ(st.eroaFactorSource, "методика");
  // The three annual options together make one value: the seasonal factor 0.8 as typed, the
  // variation 30 / 100 = 0.3, and the source text.
  EXPECT_EQ(st.annual, (rad::viewer::reports::AnnualCoefficients{0.8, 0.3, "МУ лаборатории"}));
}

// The field names are given in English and in Russian, and --level is accepted here without
// --stats because the protocol uses the statistics settings too.
TEST(ParseArgs, ProtocolAndItsFields) {
  const ParseResult r =
      parseArgs({"a.rad", "--series", "1", "--protocol", "p.pdf", "--field", "organization=ООО «Р»", "--field",
                 "помещение=к. 3=север", "--field", "note=две\nстроки", "--level", "ОА:300"});
  ASSERT_TRUE(r.options) << r.error;
  using namespace rad::viewer::reports;
  EXPECT_EQ(r.options->protocolOut, "p.pdf");
  EXPECT_EQ(r.options->fields[kLabName], "ООО «Р»");  // the lab's name, as it was called before
  // A field that was not given reads as an empty string, the same as one given empty; fieldsGiven
  // is what tells them apart.
  EXPECT_EQ(r.options->fields[kObject], "");
  EXPECT_EQ(r.options->fields[kRoom], "к. 3=север");  // only the first '=' separates
  EXPECT_EQ(r.options->fields[kNote], "две строки");  // no control character reaches the page
  // Only the fields given replace the settings file's.
  std::array<bool, kProtocolFieldCount> given{};
  // The array starts all false, so the comparison also fails if a field nobody typed is marked as
  // given.
  given[kLabName] = given[kRoom] = given[kNote] = true;
  EXPECT_EQ(r.options->fieldsGiven, given);
  EXPECT_TRUE(r.options->settingsFile.empty());
  // Asking for a protocol does not switch on the statistics on standard output.
  EXPECT_FALSE(r.options->stats);
  // Every field has its English and its Russian name; --settings names the lab's file.
  for (const ProtocolFieldInfo& entry : protocolFieldTable())
    for (const std::string name : {entry.key, entry.russian}) {
      const ParseResult one =
          parseArgs({"a.rad", "--series", "1", "--protocol", "p.pdf", "--field", name + "=x", "--settings", "lab.ini"});
      ASSERT_TRUE(one.options) << name << ": " << one.error;
      // The position of an entry in the table is also its index in fields, so the two orders must
      // stay in step. The subtraction works only because the loop takes entries by reference; a
      // copy would lie outside the table.
      EXPECT_EQ(one.options->fields[static_cast<std::size_t>(&entry - protocolFieldTable().data())], "x") << name;
      EXPECT_EQ(one.options->settingsFile, "lab.ini");
    }
  // A very long value is cut at 200 letters, never inside a letter.
  std::string cyrillic;
  // Each letter takes two bytes in UTF-8, so the value is 300 letters but 600 bytes long.
  for (int i = 0; i < 300; ++i) cyrillic += "ж";
  const ParseResult cut =
      parseArgs({"a.rad", "--series", "1", "--protocol", "p.pdf", "--field", "operator=" + cyrillic});
  ASSERT_TRUE(cut.options) << cut.error;
  // 200 letters of two bytes are 400 bytes. A limit counted in bytes would keep only 100 letters,
  // and an odd one would split a letter.
  EXPECT_EQ(cut.options->fields[kOperator], cyrillic.substr(0, 400));
}

// Only the refusal and a non-empty message are checked, not which rule refused. A new row should
// therefore be valid apart from the one fault it is about, or it may pass for another reason.
TEST(ParseArgs, WrongUsage) {
  // Many rows sit just past a limit: 15 and 10001 for sides allowed from 16 to 10000, 101 percent,
  // a factor of 1.5, and a range starting at 0 when counting starts at 1. Numbers must be plain
  // decimals, so "1e3", "nan", "0,5" and "15%" are refused. Repeating an option is an error even
  // with the same value, and a field counts as repeated when its English and Russian names are
  // both used.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--series", "2"},
      {"a.rad", "--series"},
      {"a.rad", "--series", ""},
      {"a.rad", "--series", "abc"},
      {"a.rad", "--series", "-1"},
      {"a.rad", "--series", "+1"},
      {"a.rad", "--series", "1x"},
      {"a.rad", "--series", "1", "--series", "2"},
      {"a.rad", "b.rad"},
      {"a.rad", "--csv"},
      {"-x", "a.rad"},
      {"a.rad", "--report", "r.txt"},                // no series
      {"a.rad", "--series", "1", "--range", "2-3"},  // range without output
      {"a.rad", "--series", "1", "--report", "r.txt", "--range", "3-2"},
      {"a.rad", "--series", "1", "--report", "r.txt", "--range", "0-2"},
      {"a.rad", "--series", "1", "--report", "r.txt", "--range", "2"},
      {"a.rad", "--series", "1", "--report", "r.txt", "--range", "a-b"},
      {"a.rad", "--series", "1", "--report", "r.txt", "--report", "s.txt"},
      {"a.rad", "--series", "1", "--report", ""},
      {"a.rad", "--plot", "g.png"},                   // no series
      {"a.rad", "--series", "1", "--plot", "g.jpg"},  // no picture format
      {"a.rad", "--series", "1", "--plot", "g"},
      {"a.rad", "--series", "1", "--size", "400x300"},  // size without a picture
      {"a.rad", "--series", "1", "--plot", "g.png", "--size", "15x300"},
      {"a.rad", "--series", "1", "--plot", "g.png", "--size", "400x10001"},
      {"a.rad", "--series", "1", "--plot", "g.png", "--size", "400"},
      {"a.rad", "--series", "1", "--plot", "g.png", "--size", "400x300", "--size", "400x300"},
      {"a.rad", "--series", "1", "--plot", "g.pdf", "--csv", "g.pdf"},  // two outputs, one file
      {"a.rad", "--stats"},                                             // no series
      {"a.rad", "--series", "1", "--json"},                             // statistics options without --stats
      {"a.rad", "--series", "1", "--level", "ОА:100"},
      {"a.rad", "--series", "1", "--factor", "0.5"},
      {"a.rad", "--series", "1", "--instrument-uncertainty", "15"},
      {"a.rad", "--series", "1", "--stats", "--stats"},
      {"a.rad", "--series", "1", "--stats", "--report", "-"},  // both on standard output
      {"a.rad", "--series", "1", "--stats", "--csv", "/dev/stdout"},
      {"a.rad", "--series", "1", "--stats", "--level", "РАДОН:100"},
      {"a.rad", "--series", "1", "--stats", "--level", "ОА:0"},
      {"a.rad", "--series", "1", "--stats", "--level", "ОА:-5"},
      {"a.rad", "--series", "1", "--stats", "--level", "ОА:1e3"},
      {"a.rad", "--series", "1", "--stats", "--level", "ОА:nan"},
      {"a.rad", "--series", "1", "--stats", "--level", "100"},
      {"a.rad", "--series", "1", "--stats", "--level"},
      {"a.rad", "--series", "1", "--stats", "--factor", "0"},
      {"a.rad", "--series", "1", "--stats", "--factor", "1.5"},
      {"a.rad", "--series", "1", "--stats", "--factor", "0,5"},
      {"a.rad", "--series", "1", "--stats", "--factor", "0.5", "--factor", "0.5"},
      {"a.rad", "--series", "1", "--stats", "--instrument-uncertainty", "101"},
      {"a.rad", "--series", "1", "--stats", "--instrument-uncertainty", "-1"},
      {"a.rad", "--series", "1", "--stats", "--instrument-uncertainty", "15%"},
      {"a.rad", "--series", "1", "--stats", "--instrument-uncertainty", "0"},  // no instrument is exact
      {"a.rad", "--series", "1", "--stats", "--instrument-kind", "typical"},
      {"a.rad", "--series", "1", "--instrument-source", "x"},  // without --stats or --protocol
      {"a.rad", "--series", "1", "--stats", "--factor-uncertainty", "0"},
      {"a.rad", "--series", "1", "--stats", "--factor-uncertainty", "1.5"},
      {"a.rad", "--series", "1", "--stats", "--seasonal", "0.8", "--variation", "30"},  // no source
      {"a.rad", "--series", "1", "--stats", "--seasonal", "0.8", "--annual-source", "МУ"},
      {"a.rad", "--series", "1", "--stats", "--variation", "30", "--annual-source", "МУ"},
      {"a.rad", "--series", "1", "--stats", "--seasonal", "0.8", "--variation", "30", "--annual-source", ""},
      {"a.rad", "--series", "1", "--stats", "--seasonal", "0", "--variation", "30", "--annual-source", "МУ"},
      {"a.rad", "--series", "1", "--stats", "--seasonal", "1", "--variation", "101", "--annual-source", "МУ"},
      {"a.rad", "--series", "1", "--stats", "--level", "уровень:ОА:5"},
      {"a.rad", "--protocol", "p.pdf"},                                // no series
      {"a.rad", "--series", "1", "--field", "note=x"},                 // a field without --protocol
      {"a.rad", "--series", "1", "--stats", "--settings", "lab.ini"},  // the lab's file is the protocol's
      {"a.rad", "--series", "1", "--protocol", "p.pdf", "--settings", ""},
      {"a.rad", "--series", "1", "--protocol", "p.pdf", "--field", "color=red"},
      {"a.rad", "--series", "1", "--protocol", "p.pdf", "--field", "note"},
      {"a.rad", "--series", "1", "--protocol", "p.pdf", "--field", "note=a", "--field", "примечание=b"},
      {"a.rad", "--series", "1", "--protocol", "p.pdf", "--json"},  // --json is for --stats
      {"a.rad", "--series", "1", "--protocol", "p.pdf", "--csv", "p.pdf"},
      {"a.rad", "--series", "1", "--protocol", "-", "--stats"},  // both on standard output
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ParseResult r = parseArgs(args);
    EXPECT_FALSE(r.options.has_value());
    // An empty message would leave the user with a failure and no reason.
    EXPECT_FALSE(r.error.empty());
  }
  // A name or value echoed in the message never carries a control character to the terminal.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"a.rad", "--series", "1", "--plot", "g\x1b[2J"},
                                             {"a.rad", "--series", "1", "--plot", "g.png", "--size", "4\x1b[2Jx3"},
                                             {"a.rad", "--series", "\x1b[2J"},
                                             {"a.rad", "--series", "1", "--report", "r.txt", "--range", "\x1b[2J"}}) {
    const ParseResult r = parseArgs(args);
    // Looks for the raw escape byte, which a terminal would obey: "\x1b[2J" clears the screen.
    EXPECT_EQ(r.error.find('\x1b'), std::string::npos) << r.error;
    // The escape byte is replaced by '?' and the printable rest is kept, so "\x1b[2J" shows as
    // "?[2J". This also proves that the value really is echoed; a message that left it out would
    // pass the check above without testing anything.
    EXPECT_NE(r.error.find("?[2J"), std::string::npos) << r.error;
  }
}
