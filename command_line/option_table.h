#pragma once
// One option table for every program: what each option takes, what --help says of it,
// and how wrong usage is told, in Russian. The arguments are taken byte for byte (a
// file name that is no UTF-8, "", "[a,b]" or "-" included) and never reach Qt; "--"
// ends the options; -h, --help and --version answer wherever they stand among the
// options, also beside a wrong one. Each program keeps its own wrong-usage status.
// Built on CLI11, which stays inside this library. Plain C++: no Qt.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rad::command_line {

// A handler's answer: empty when what it was given is taken, otherwise why not, in
// the program's own words.
using Refusal = std::string;

struct Parsed {
  enum class Action { Run, Help, Version, WrongUsage };
  Action action = Action::Run;
  std::string error;  // WrongUsage: why, in Russian
};

class OptionTable {
 public:
  // How the table words what it refuses: as a phrase after the program's name
  // ("radplot: неизвестный параметр --x") or as a sentence ("Неизвестный параметр: --x.").
  enum class Wording { Phrase, Sentence };

  // `usage`: what follows "Использование: ", the program's name first; a line that
  // starts with the name is a form of its own, any other goes on the form before.
  // Every option of the table is in the usage: those it does not name are added where
  // "{}" stands, or at the end of the first form. `about`: what the program does. Both
  // head --help, the usage folded to 80 columns.
  OptionTable(std::string usage, std::string about, Wording wording = Wording::Phrase);
  ~OptionTable();
  OptionTable(OptionTable&&) noexcept;
  OptionTable& operator=(OptionTable&&) noexcept;

  using OnFlag = std::function<Refusal()>;
  using OnValue = std::function<Refusal(const std::string&)>;
  using OnOptionalValue = std::function<Refusal(const std::optional<std::string>&)>;

  // `--name`. Given a second time it is wrong usage, unless `repeatable`.
  OptionTable& flag(const std::string& name, const std::string& text, OnFlag given, bool repeatable = false);
  // `--name VALUE` (also `--name=VALUE`); the next argument is the value, whatever it is.
  OptionTable& value(const std::string& name, const std::string& valueName, const std::string& text, OnValue given,
                     bool repeatable = false);
  // `--name [VALUE]`: the next argument is the value unless it starts with "-"; an
  // empty value counts as none.
  OptionTable& optionalValue(const std::string& name, const std::string& valueName, const std::string& text,
                             OnOptionalValue given);
  // The arguments that are no option (and every one after "--"), in order. A table
  // without words refuses them.
  OptionTable& words(const std::string& valueName, const std::string& text, OnValue given);
  // What --help says after the options: commands, notes, exit statuses.
  OptionTable& footer(const std::string& text);

  // `args` without the program's name. The handlers are called with the options in
  // their order on the command line, then with the words; the first refusal is the
  // error. Asked for help or the version, the handlers still run, but their refusals
  // do not count.
  Parsed parse(const std::vector<std::string>& args) const;

  // The text of --help, and its first part.
  std::string help() const;
  std::string usage() const;

  // What a program that words its refusals as phrases does with `parsed`: help or the
  // version on standard output, or "program: why" and the help on standard error; the
  // status to end with, or nullopt when the program runs.
  std::optional<int> answered(const Parsed& parsed, const std::string& program, const char* version,
                              int wrongUsageStatus) const;

  struct Entry;

 private:
  std::string usage_, about_, footer_;
  Wording wording_;
  std::vector<Entry> entries_;
  std::optional<std::pair<std::string, std::string>> words_;  // value name, text
  OnValue onWord_;
};

// The command a line meant, for a program of commands to name in its --json also when
// the line is wrong: the first word, or, when an option stopped the parse before the
// words were taken, the first argument that `isCommand`; empty without one.
std::string givenCommand(const std::vector<std::string>& args, const std::vector<std::string>& words,
                         const std::function<bool(const std::string&)>& isCommand);

}  // namespace rad::command_line
