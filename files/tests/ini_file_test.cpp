/*
 * Checks the ini reader and writer from single values up to whole files. The first two tests work
 * on one value at a time: a table fixes how raw text is read, then written text is fed back
 * through the reader and must return unchanged. The last two work on whole texts: parsing into
 * lines, entries and a possible fault, then applying changes to a parsed text. The tests share no
 * state, so they can run in any order.
 */
#include "files/ini_file.h"

#include <gtest/gtest.h>

#include "files/texts/file_texts.h"

namespace rad::files {
namespace {

using Form = IniValue::Form;
using ValueKind = IniValue::Kind;

// Values as the settings library reads them, and in which spelling they stand.
TEST(IniValue, ReadsTextsListsAndTypedValuesAsTheSettingsLibrary) {
  // Bare and Quoted stand only for a single value in a plain spelling; a list, a trailing comment,
  // text after a closing quote or an escape such as \n makes it Other. In the row \n\x41\101z\q
  // the hex and octal escapes both give A and the unknown \q gives nothing. A Typed value keeps
  // its raw text as the only item, quotes and escapes included.
  const struct {
    const char* raw;
    ValueKind kind;
    Form form;
    std::vector<std::string> items;
  } cases[] = {
      {"", ValueKind::Text, Form::Bare, {""}},
      {"/dev/ttyUSB0", ValueKind::Text, Form::Bare, {"/dev/ttyUSB0"}},
      {"a b", ValueKind::Text, Form::Bare, {"a b"}},
      {"\"a, b; c\"", ValueKind::Text, Form::Quoted, {"a, b; c"}},
      {"\"q\\\"uote \\\\ x\"", ValueKind::Text, Form::Quoted, {"q\"uote \\ x"}},
      {"\"  kept  \"", ValueKind::Text, Form::Quoted, {"  kept  "}},
      {"a, b ,c", ValueKind::List, Form::Other, {"a", "b", "c"}},
      {"ОА:300, ЭРОА:150.5", ValueKind::List, Form::Other, {"ОА:300", "ЭРОА:150.5"}},
      {"a,", ValueKind::List, Form::Other, {"a", ""}},
      {"\"a,b\", c", ValueKind::List, Form::Other, {"a,b", "c"}},
      {"a ; a comment", ValueKind::Text, Form::Other, {"a"}},
      {"\"x\" y", ValueKind::Text, Form::Other, {"xy"}},
      {"a\"b,c\"d", ValueKind::Text, Form::Other, {"ab,cd"}},
      {"\\n\\x41\\101z\\q", ValueKind::Text, Form::Other, {"\nAAz"}},
      {"\\x4e0a", ValueKind::Text, Form::Other, {"上"}},
      {"\"a\\nb\\tc\\x1b[2J\"", ValueKind::Text, Form::Other, {"a\nb\tc\x1b[2J"}},
      {"@@x", ValueKind::Text, Form::Bare, {"@x"}},
      {"\"@@x, y\"", ValueKind::Text, Form::Quoted, {"@x, y"}},
      {"@Invalid()", ValueKind::Typed, Form::Bare, {"@Invalid()"}},
      {"\"@Invalid()\"", ValueKind::Typed, Form::Quoted, {"\"@Invalid()\""}},
      {"@Variant(\\0\\0\\0\\x7f)", ValueKind::Typed, Form::Other, {"@Variant(\\0\\0\\0\\x7f)"}},
      {"a, @Invalid()", ValueKind::Typed, Form::Other, {"a, @Invalid()"}},
      {"\"unclosed", ValueKind::Text, Form::Other, {"unclosed"}},
      {"\"x\"y", ValueKind::Text, Form::Other, {"xy"}},
      {"\"a\\\"", ValueKind::Text, Form::Other, {"a\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    const IniValue v = readIniValue(c.raw);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.form, c.form);
    EXPECT_EQ(v.items, c.items);
  }
}

// What the writer puts on a line reads back as it was, in a form a strict reader takes.
TEST(IniValue, WhatIsWrittenReadsBackInAStrictForm) {
  // Each text holds something the reader could take for syntax if written carelessly: commas that
  // split lists, a semicolon that starts a comment, a leading @, outer blanks, quotes or
  // backslashes.
  for (const std::string text : {"", "/dev/ttyUSB0", "$argon2id$v=19$m=32768,t=3,p=1$c2FsdA$aGFzaA",
                                 "ООО «Радон», \"лаборатория\"", "Томск; пр. Ленина, 36 = угол", "Подвал \\ к. 4",
                                 "@Петров П. П.", "@@", "#не комментарий", " blanks ", "a=b"}) {
    SCOPED_TRACE(text);
    const std::optional<std::string> line = iniValueText(text);
    // Fatal on failure, because the lines below dereference the optional.
    ASSERT_TRUE(line);
    const IniValue v = readIniValue(*line);
    // Either Bare or Quoted will do, so the writer may choose when to quote.
    EXPECT_NE(v.form, Form::Other) << *line;
    EXPECT_EQ(v.kind, ValueKind::Text) << *line;
    EXPECT_EQ(v.items, std::vector<std::string>{text}) << *line;
  }
  // Only the items that need quotes get them: "a, b" would split in two and " c" would lose its
  // blank. The @ is doubled as well, since the reader turns @@ back into one.
  const std::vector<std::string> items = {"ОА:300", "a, b", "@x", " c"};
  const std::optional<std::string> list = iniListText(items);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, "ОА:300, \"a, b\", \"@@x\", \" c\"");
  EXPECT_EQ(readIniValue(*list).items, items);
  EXPECT_EQ(iniListText(std::vector<std::string>{"ОА:300", "ЭРОА:150.5"}), "ОА:300, ЭРОА:150.5");
  // No line holds a control character or a byte that is no UTF-8 without an escape.
  for (const std::string bad : {"a\nb", "tab\there", "esc\x1b", "\xff", "c1\xc2\x9b"}) {
    EXPECT_FALSE(iniValueText(bad)) << bad;
    // One bad item refuses the whole list, even after a good one.
    EXPECT_FALSE(iniListText(std::vector<std::string>{"ok", bad})) << bad;
  }
}

TEST(IniText, ParsesLinesAndStopsAtTheFirstFault) {
  // The closing newline adds no tenth line.
  const IniText t = parseIni("; comment\r\n# another\n\ntop = 1\n[General]\nalso=2\n[ports]\nCOM1 = /dev/x \nCOM1=y\n");
  ASSERT_FALSE(t.fault);
  EXPECT_EQ(t.lines.size(), 9u);
  EXPECT_EQ(t.lines[0], "; comment\r");  // kept as it was
  ASSERT_EQ(t.entries.size(), 4u);
  EXPECT_EQ(t.entries[0].group, "");
  EXPECT_EQ(t.entries[0].key, "top");
  EXPECT_EQ(t.entries[1].group, "");  // [General] is outside all groups
  EXPECT_EQ(t.entries[2].value, "/dev/x");
  // Both COM1 lines stay among the four entries; only the lookup prefers the later one.
  EXPECT_EQ(t.find("ports", "COM1")->value, "y");  // the last counts
  // An entry's line is an index from 0, so the ninth line is 8, whereas a fault's line counts from
  // 1.
  EXPECT_EQ(t.find("ports", "COM1")->line, 8u);
  EXPECT_EQ(t.find("", "COM1"), nullptr);

  using Kind = IniFault::Kind;
  // The text with a NUL is built with its length, 4, or it would end at the NUL. A null reason
  // leaves the wording unchecked.
  const struct {
    std::string text;
    Kind kind;
    std::size_t line;
    const char* reason;
  } faults[] = {
      {"a=1\n[ports\nb=2\n", Kind::BadGroupHeader, 2, "строка 2: заголовок раздела должен быть вида [имя]"},
      {"[]\n", Kind::BadGroupHeader, 1, "строка 1: заголовок раздела должен быть вида [имя]"},
      {"[p]\na=1\njust words\n", Kind::NoEquals, 3, "строка 3: нет знака «=» между именем и значением"},
      {std::string("a=\x00\n", 4), Kind::NotPlainText, 1, "строка 1: управляющие символы или байты не в UTF-8"},
      {"a=\xc3\x28\n", Kind::NotPlainText, 1, nullptr},
      {"a=\xc2\x9b\n", Kind::NotPlainText, 1, nullptr},  // C1 in UTF-8
      {"a=\xed\xa0\x80\n", Kind::NotPlainText, 1, nullptr},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.text);
    const IniText bad = parseIni(f.text);
    ASSERT_TRUE(bad.fault);
    EXPECT_EQ(bad.fault->kind, f.kind);
    EXPECT_EQ(bad.fault->line, f.line);
    if (f.reason) EXPECT_EQ(iniFaultReason(*bad.fault), f.reason);
  }
  EXPECT_EQ(parseIni("[p]\na=1\nnot an entry\n").entries.size(), 1u);  // up to the fault
}

// A save changes the lines of what it sets and keeps every other one.
TEST(IniText, WritingKeepsEveryOtherLine) {
  const std::string before =
      "; lab settings\r\n"
      "[protocol]\n"
      "# who signs\n"
      "operator=old\n"
      "room=first\n"
      "room=second\n"
      "\n"
      "[other]\n"
      "key=@Variant(\\0\\0\\0\\x7f)\n"
      "list=a, b\n";
  // Covers a key that stands twice, a new key in an existing group, a group that does not exist
  // yet and a key outside all groups.
  const IniChange changes[] = {
      {"protocol", "room", "new"},
      {"protocol", "note", "added"},
      {"verdict", "levels", "ОА:300"},
      {"verdict", "eroa_factor", "0.4"},
      {"", "Top", "1"},
  };
  // The second room line changes because the last one counts on reading. The new note goes after
  // the group's last entry, before the blank line, and Top goes ahead of everything, since after a
  // header it would belong to that group.
  EXPECT_EQ(withIniEntries(parseIni(before), changes),
            "Top=1\n"
            "; lab settings\r\n"
            "[protocol]\n"
            "# who signs\n"
            "operator=old\n"
            "room=first\n"
            "room=new\n"
            "note=added\n"
            "\n"
            "[other]\n"
            "key=@Variant(\\0\\0\\0\\x7f)\n"
            "list=a, b\n"
            "\n"
            "[verdict]\n"
            "levels=ОА:300\n"
            "eroa_factor=0.4\n");
  // A group without entries takes its first after its header; an empty file starts with it.
  EXPECT_EQ(withIniEntries(parseIni("[p]\n[q]\nx=1"), std::vector<IniChange>{{"p", "a", "1"}}), "[p]\na=1\n[q]\nx=1\n");
  // With nothing before it, the new group gets no separating blank line.
  EXPECT_EQ(withIniEntries(parseIni(""), std::vector<IniChange>{{"p", "a", "1"}}), "[p]\na=1\n");
}

}  // namespace
}  // namespace rad::files
