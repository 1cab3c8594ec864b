/*
 * Turns a program's declared options into a parser, a folded Russian usage line and the --help
 * text, with CLI11 doing the tokenizing and the layout callbacks. The builder calls append
 * entries; parse() then makes a fresh CLI11 app from them, collects the table's own faults first,
 * and after that runs the handlers, options before words. help() builds a second app just to carry
 * names and texts to the formatter, and takes its first lines from usage(), which adds the options
 * the program's text left out. Widths are counted in letters throughout, since value names may be
 * Cyrillic.
 */
#include "command_line/option_table.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "files/printable_name.h"

namespace rad::command_line {

// One row of the table. The builder methods fill it with positional braces, so the order of the
// fields matters. Just the handler that matches `kind` is set; the other two are empty functions,
// and calling one would throw, which is why parse() switches on `kind`.
struct OptionTable::Entry {
  enum class Kind { Flag, Value, OptionalValue };
  Kind kind = Kind::Flag;
  // `name` keeps its dashes. `valueName` is empty for a flag and already carries its brackets for
  // an optional value. `text` may hold line breaks, which the formatter indents.
  std::string name, valueName, text;
  bool repeatable = false;
  OnFlag onFlag;
  OnValue onValue;
  OnOptionalValue onOptional;
};

namespace {

using Entry = OptionTable::Entry;

// CLI11's comma-separated list of names. parse() compares arguments with "-h" and "--help" spelled
// out, so another name added here has to be added there too.
constexpr const char* kHelpNames = "-h,--help";
constexpr const char* kVersionName = "--version";

// Counts UTF-8 characters by leaving out continuation bytes, those of the form 10xxxxxx: "ВЫХОД"
// is 10 bytes but 5 letters.
std::size_t letters(const std::string& s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The words of the refusals the table makes itself.
struct Words {
  OptionTable::Wording wording;
  // Whether the program accepts words. Then an unknown "-x" may have been meant as one, and the
  // refusal adds the hint about "--".
  bool takesWords;
  // Joins the wording's opening and the printable form of what the user typed, which may hold
  // control bytes. The sentence form ends in a full stop, and unknown() relies on that.
  std::string say(const char* phrase, const char* sentence, const std::string& what) const {
    const std::string shown = files::printableName(what);
    if (wording == OptionTable::Wording::Phrase) return phrase + shown;
    return sentence + shown + ".";
  }
  std::string unknown(const std::string& option) const {
    std::string s = say("неизвестный параметр ", "Неизвестный параметр: ", option);
    if (!takesWords) return s;
    const char* hint = " (аргумент, начинающийся с «-», указывают после --)";
    // The hint belongs inside the sentence, so the full stop that say() put last is cut off and
    // set again after the hint.
    return wording == OptionTable::Wording::Phrase ? s + hint : s.substr(0, s.size() - 1) + hint + ".";
  }
  std::string extra(const std::string& word) const { return say("лишний аргумент ", "Лишний аргумент: ", word); }
  std::string noValue(const std::string& option) const {
    return wording == OptionTable::Wording::Phrase ? "после " + option + " нужно значение"
                                                   : "После " + option + " нужно значение.";
  }
  std::string twice(const std::string& option) const {
    return wording == OptionTable::Wording::Phrase ? "параметр " + option + " указан дважды"
                                                   : "Параметр " + option + " указан дважды.";
  }
  std::string noValueTaken(const std::string& option) const {
    return wording == OptionTable::Wording::Phrase ? "параметр " + option + " не принимает значения"
                                                   : "Параметр " + option + " не принимает значения.";
  }
};

// --help in Russian, through CLI11's formatter: the usage first, the option column as
// wide as its longest name in letters (not bytes: the value names are Cyrillic).
class RussianFormatter : public CLI::Formatter {
 public:
  RussianFormatter(std::string about, bool endOfOptions) : about_(std::move(about)), endOfOptions_(endOfOptions) {
    label("Options", "Параметры");
  }

  // CLI11 would compose a usage of its own; here the app's description already is the finished
  // usage, set by help().
  std::string make_usage(const CLI::App* app, std::string) const override { return app->get_description(); }
  std::string make_option_name(const CLI::Option* opt, bool positional) const override {
    if (positional) return opt->get_option_text();
    std::string names = opt->get_name(false, true);
    std::replace(names.begin(), names.end(), ',', ' ');
    // Turns "-h --help" into "-h, --help". The inserted comma moves the space to at + 1, so the
    // search goes on at at + 2; from any earlier it would find the same space again without end.
    for (std::size_t at = names.find(' '); at != std::string::npos; at = names.find(' ', at + 2)) names.insert(at, ",");
    return names;
  }
  // Shows just the value name that help() stored as the option text, in place of CLI11's own type
  // and count notes. A flag has none and gets no trailing space.
  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_option_text().empty() ? std::string() : " " + opt->get_option_text();
  }
  // Collects all rows first, because the width of the left column depends on every one of them,
  // then prints usage, description, rows and footer.
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const CLI::Option* opt : app->get_options()) {
      const bool positional = opt->get_positional();
      rows.emplace_back(make_option_name(opt, positional) + (positional ? "" : make_option_opts(opt)),
                        make_option_desc(opt));
    }
    if (endOfOptions_)
      rows.emplace_back("--", "конец параметров: следующие аргументы не параметры,\nдаже если начинаются с «-»");
    std::size_t width = 0;
    // Names longer than kMostWidth do not widen the column. If "--level ВИД:ЗНАЧЕНИЕ" with its 20
    // letters is the longest that fits, every text starts at column 2 + 20 + 2 = 24.
    for (const auto& row : rows)
      if (letters(row.first) <= kMostWidth) width = std::max(width, letters(row.first));
    std::ostringstream out;
    out << make_usage(app, std::move(name)) << about_ << "\n\n" << get_label("Options") << ":\n";
    const std::string indent(2 + width + 2, ' ');
    for (const auto& [left, text] : rows) {
      out << "  " << left;
      if (letters(left) > width)
        out << "\n" << indent;
      else
        out << std::string(width - letters(left) + 2, ' ');
      // A line break inside a text is followed by the same indent, so that its further lines stay
      // in the right column.
      for (const char c : text) {
        out << c;
        if (c == '\n') out << indent;
      }
      out << "\n";
    }
    if (!app->get_footer().empty()) out << "\n" << app->get_footer();
    return out.str();
  }

 private:
  static constexpr std::size_t kMostWidth = 24;  // a longer name puts its text on the next line
  std::string about_;
  bool endOfOptions_;
};

// Where the options of the usage stand: "--name" runs in `text`.
std::vector<std::string> optionsNamed(const std::string& text) {
  std::vector<std::string> names;
  for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    // A "--" directly after another dash is the inside of a longer run, not the start of a name.
    if (at > 0 && text[at - 1] == '-') continue;
    std::size_t end = at + 2;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    if (end > at + 2) names.push_back(text.substr(at, end - at));
    // The loop adds 2 before it searches again, so this resumes exactly at the end of the name. A
    // bare "--" adds no name and is simply stepped over.
    at = end - 2;
  }
  return names;
}

// One form of the usage folded to kUsageWidth letters: a break falls between items,
// never between an option and its value; the next lines start under the first argument.
std::string folded(const std::string& form, std::size_t firstIndent) {
  constexpr std::size_t kUsageWidth = 80;
  std::vector<std::string> items;
  std::istringstream in(form);
  for (std::string word; in >> word;) {
    // Decides whether this word is the value of the item before. "[--out" ends in an option's
    // name, so "ВЫХОД]" joins it; "[--json]" ends in a bracket, so what follows is an item of its
    // own. A word that opens another option, or a "|", is not taken for a value.
    const std::vector<std::string> named = optionsNamed(items.empty() ? std::string() : items.back());
    const bool afterOption = !named.empty() && items.back().ends_with(named.back());
    if (afterOption && !word.starts_with('-') && !word.starts_with("[-") && word != "|")
      items.back() += " " + word;
    else
      items.push_back(word);
  }
  if (items.empty()) return "\n";
  // Later lines begin under the first argument: with the label's 15 letters and "prog" that is 15
  // + 4 + 1 = 20 spaces.
  const std::string indent(firstIndent + letters(items.front()) + 1, ' ');
  std::string out = items.front();
  std::size_t column = firstIndent + letters(items.front());
  for (std::size_t i = 1; i < items.size(); ++i) {
    // The first argument stays beside the program's name even when it goes past the width; a break
    // before it would gain nothing, as the indent is the same column.
    if (i > 1 && column + 1 + letters(items[i]) > kUsageWidth) {  // never the name alone
      out += "\n" + indent + items[i];
      column = indent.size() + letters(items[i]);
    } else {
      out += " " + items[i];
      column += 1 + letters(items[i]);
    }
  }
  return out + "\n";
}

// A single "-" is a word, by custom standard input or output; anything longer that starts with a
// dash is taken for an option.
bool isOptionLike(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

// Compares without the leading dashes on either side, since the name cut from a CLI11 message may
// come without them. Returns null for a name that is not in the table, such as --help.
const Entry* entryNamed(const std::vector<Entry>& entries, std::string name) {
  name.erase(0, name.find_first_not_of('-'));
  for (const Entry& e : entries)
    if (e.name.substr(e.name.find_first_not_of('-')) == name) return &e;
  return nullptr;
}

}  // namespace

OptionTable::OptionTable(std::string usage, std::string about, Wording wording)
    : usage_(std::move(usage)), about_(std::move(about)), wording_(wording) {}

// These are defaulted here and not in the header because the vector of Entry needs the complete
// type to destroy or move its elements.
OptionTable::~OptionTable() = default;
OptionTable::OptionTable(OptionTable&&) noexcept = default;
OptionTable& OptionTable::operator=(OptionTable&&) noexcept = default;

OptionTable& OptionTable::flag(const std::string& name, const std::string& text, OnFlag given, bool repeatable) {
  entries_.push_back({Entry::Kind::Flag, name, {}, text, repeatable, std::move(given), {}, {}});
  return *this;
}

OptionTable& OptionTable::value(const std::string& name, const std::string& valueName, const std::string& text,
                                OnValue given, bool repeatable) {
  entries_.push_back({Entry::Kind::Value, name, valueName, text, repeatable, {}, std::move(given), {}});
  return *this;
}

OptionTable& OptionTable::optionalValue(const std::string& name, const std::string& valueName, const std::string& text,
                                        OnOptionalValue given) {
  // The brackets become part of the value name, so the usage prints "[--archive [АРХИВ]]" and the
  // help row "--archive [АРХИВ]" with no special case.
  entries_.push_back({Entry::Kind::OptionalValue, name, "[" + valueName + "]", text, false, {}, {}, std::move(given)});
  return *this;
}

// The presence of `words_` is what tells parse() to accept words, so it and the handler are set
// together. A second call replaces the first.
OptionTable& OptionTable::words(const std::string& valueName, const std::string& text, OnValue given) {
  words_.emplace(valueName, text);
  onWord_ = std::move(given);
  return *this;
}

OptionTable& OptionTable::footer(const std::string& text) {
  footer_ = text;
  return *this;
}

Parsed OptionTable::parse(const std::vector<std::string>& args) const {
  Parsed p;
  // Help and the version win wherever they stand among the options.
  for (const std::string& a : args) {
    // The scan does not know which arguments are values: in "--out --version" the version is still
    // answered. Help beats the version in either order.
    if (a == "--") break;
    if (a == "-h" || a == "--help") p.action = Parsed::Action::Help;
    if (a == kVersionName && p.action != Parsed::Action::Help) p.action = Parsed::Action::Version;
  }
  const Words words{wording_, words_.has_value()};
  // The table's own fault, the first found; the handlers still run after one, so that
  // what they note (radlink's --json) holds for the refusal too, but their own
  // refusals then do not count.
  std::string fault;
  auto found = [&fault](std::string why) {
    if (fault.empty()) fault = std::move(why);
  };

  // Every option takes every occurrence (CLI11 keeps a value as it came only one at a
  // time: a list option would split "[a,b]"); the words come back as its extras, raw.
  CLI::App app;
  // Without arguments this removes CLI11's built-in help flag, which would end the parse with an
  // exception before the handlers had run. The names come back below as plain flags, so that they
  // are not refused as unknown.
  app.set_help_flag();
  app.allow_extras();
  std::vector<CLI::Option*> options;
  for (const Entry& e : entries_) {
    // `options` runs parallel to `entries_`, index for index; the later loops depend on it. With
    // the override disabled, "--json=1" raises ArgumentMismatch instead of setting the flag.
    CLI::Option* o =
        e.kind == Entry::Kind::Flag ? app.add_flag(e.name)->disable_flag_override() : app.add_option(e.name);
    if (e.kind == Entry::Kind::OptionalValue) o->expected(0, 1);
    o->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    options.push_back(o);
  }
  app.add_flag(kHelpNames)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag(kVersionName)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them from the back
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    // A value missing at the end, or "--flag=value"; the option opens the message.
    const std::string what = e.what();
    // The name is what stands before the first colon or space of the message. The table's spelling
    // is preferred, and dashes are put back where there is no entry to take it from.
    std::string name = what.substr(0, what.find_first_of(": "));
    const Entry* entry = entryNamed(entries_, name);
    if (entry) name = entry->name;
    if (!name.starts_with('-')) name = "--" + name;
    found(entry && entry->kind != Entry::Kind::Flag ? words.noValue(name) : words.noValueTaken(name));
  } catch (const CLI::ParseError&) {
    // Nothing else is asked of CLI11 that could fail; never silent all the same.
    found(wording_ == Wording::Phrase ? "неверный вызов" : "Неверный вызов.");
  }

  std::vector<std::string> given;
  bool optionsOver = false;
  // The first "--" is dropped and turns off the option check; a later one is a word like any
  // other. Without a words handler each leftover is a fault, so `given` stays empty and onWord_ is
  // not called.
  for (const std::string& r : app.remaining()) {
    if (!optionsOver && r == "--") {
      optionsOver = true;
    } else if (!optionsOver && isOptionLike(r)) {
      found(words.unknown(r));
    } else if (!words_) {
      found(words.extra(r));
    } else {
      given.push_back(r);
    }
  }
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (!entries_[i].repeatable && options[i]->count() > 1) found(words.twice(entries_[i].name));
  // Asked for help or the version, the fault is dropped and the error stays empty. Otherwise the
  // action is no longer Run, so refused() below returns false and every handler still gets its
  // turn.
  if (!fault.empty() && p.action == Parsed::Action::Run) p = {Parsed::Action::WrongUsage, fault};
  // A refusal counts only while nothing else has been decided.
  auto refused = [&p](const Refusal& why) {
    if (why.empty() || p.action != Parsed::Action::Run) return false;
    p = {Parsed::Action::WrongUsage, why};
    return true;
  };

  // The options in their order; an optional value is missing where CLI11 kept none.
  std::vector<std::size_t> taken(entries_.size(), 0);
  for (const CLI::Option* o : app.parse_order()) {
    const auto at = std::find(options.begin(), options.end(), o);
    // The help and version flags are not in `options`; they were dealt with by the scan at the
    // top.
    if (at == options.end()) continue;
    const std::size_t i = static_cast<std::size_t>(at - options.begin());
    const Entry& e = entries_[i];
    const std::vector<std::string>& results = o->results();
    Refusal why;
    switch (e.kind) {
      case Entry::Kind::Flag: why = e.onFlag(); break;
      case Entry::Kind::Value: why = e.onValue(taken[i] < results.size() ? results[taken[i]] : std::string()); break;
      case Entry::Kind::OptionalValue:
        // CLI11 keeps "" for a missing value: an empty one counts as none.
        why = e.onOptional(results.empty() || results.front().empty() ? std::nullopt
                                                                      : std::optional<std::string>(results.front()));
        break;
    }
    ++taken[i];
    if (refused(why)) return p;
  }
  // Words come after all options, also those typed before them, so a word's handler can rely on
  // every option having been seen.
  for (const std::string& w : given)
    if (refused(onWord_(w))) return p;
  return p;
}

std::optional<int> OptionTable::answered(const Parsed& parsed, const std::string& program, const char* version,
                                         int wrongUsageStatus) const {
  switch (parsed.action) {
    case Parsed::Action::Help: std::fputs(help().c_str(), stdout); return 0;
    case Parsed::Action::Version: std::printf("%s %s\n", program.c_str(), version); return 0;
    case Parsed::Action::WrongUsage:
      // The reason stands first and the whole help after it, on standard error, so that standard
      // output stays free for results.
      std::fprintf(stderr, "%s: %s\n\n%s", program.c_str(), parsed.error.c_str(), help().c_str());
      return wrongUsageStatus;
    case Parsed::Action::Run: break;
  }
  return std::nullopt;
}

std::string OptionTable::usage() const {
  // The forms: a line that starts with the program's name opens one, any other goes on
  // the one before.
  std::vector<std::string> forms;
  std::istringstream in(usage_);
  std::string program;
  for (std::string line; std::getline(in, line);) {
    line.erase(0, line.find_first_not_of(' '));
    if (program.empty()) program = line.substr(0, line.find(' '));
    // The name must be the whole line or be followed by a space, so a line starting with "program"
    // does not open a form for "prog". The first line opens one in any case.
    if (forms.empty() || line == program || line.starts_with(program + " "))
      forms.push_back(line);
    else
      forms.back() += " " + line;
  }
  // An empty usage still needs one form, as front() is used below.
  if (forms.empty()) forms.emplace_back();
  // Every option of the table stands in the usage: one the forms do not name goes where
  // "{}" stands, or at the end of the first form.
  std::vector<std::string> named;
  for (const std::string& form : forms)
    for (std::string& name : optionsNamed(form)) named.push_back(std::move(name));
  std::string missing;
  for (const Entry& e : entries_) {
    if (std::find(named.begin(), named.end(), e.name) != named.end()) continue;
    missing += (missing.empty() ? "[" : " [") + e.name + (e.valueName.empty() ? "" : " " + e.valueName) + "]";
  }
  bool placed = false;
  for (std::string& form : forms) {
    for (std::size_t at = form.find("{}"); at != std::string::npos; at = form.find("{}", at)) {
      // The first "{}" takes all the missing options and any further one is emptied. A double
      // space left behind does no harm, because folded() splits on white space.
      form.replace(at, 2, placed ? std::string() : missing);
      placed = true;
    }
  }
  if (!placed && !missing.empty()) forms.front() += " " + missing;

  const std::string label = "Использование: ";
  std::string out = label + folded(forms.front(), letters(label));
  // Further forms are indented by the label's width, so that the program's names stand under each
  // other.
  for (std::size_t i = 1; i < forms.size(); ++i)
    out += std::string(letters(label), ' ') + folded(forms[i], letters(label));
  return out;
}

std::string OptionTable::help() const {
  // This app parses nothing; it carries the texts to the formatter. The words are added first, so
  // their row heads the list.
  CLI::App app(usage());
  app.set_help_flag();
  if (words_) app.add_option("words", words_->second)->option_text(words_->first);
  for (const Entry& e : entries_) {
    CLI::Option* o = (e.kind == Entry::Kind::Flag ? app.add_flag(e.name) : app.add_option(e.name))->description(e.text);
    o->option_text(e.valueName);
  }
  app.add_flag(kHelpNames)->description("эта справка");
  app.add_flag(kVersionName)->description("версия программы");
  app.footer(footer_);
  // The row explaining "--" is shown just for a program that takes words, as the hint in the
  // refusals is.
  app.formatter(std::make_shared<RussianFormatter>(about_, words_.has_value()));
  return app.help();
}

std::string givenCommand(const std::vector<std::string>& args, const std::vector<std::string>& words,
                         const std::function<bool(const std::string&)>& isCommand) {
  // The first word is returned even when it is no command, so the caller can name what was typed.
  // The fallback looks through the raw arguments, values of options included.
  if (!words.empty()) return words[0];
  for (const std::string& a : args)
    if (isCommand(a)) return a;
  return {};
}

}  // namespace rad::command_line
